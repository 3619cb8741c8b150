#pragma once
// The blank Word documents an installation ships in SOURCE: the print
// document of batch printing and the blanks of the drafts, whose bookmark
// "表头" marks where the draft's title goes.

#include <QString>
#include <QStringList>

namespace ad::office {

// File names of the blank documents, in the order they are written.
QStringList blankDocumentNames();

// Writes one blank (a name of blankDocumentNames()) to path.
void writeBlankDocument(const QString &name, const QString &path);

// Writes the blanks missing from the folder (never overwriting one the user
// may have changed); returns the names written.
QStringList writeBlankDocuments(const QString &sourcePath);

} // namespace ad::office
