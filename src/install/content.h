#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::install {

// The content an installation ships: industries and standard charts, the
// default working-paper template set with its index rows, the blank print
// workbook and document, and the field-dictionary templates. Every writer
// only adds what is missing, so a second run changes nothing a user made.

// Industries (table hy) and the standard charts (KMSYS).
void writeIndustries(db::Database &system, QStringList &created);
// Field-dictionary template rows (zfind6) of the project template database.
void writeFieldDictionary(db::Database &sourceDb, QStringList &created);
// The default template set under SOURCE/底稿模板/ and its system index rows.
void writePaperTemplates(db::Database &system, const QString &root, QStringList &created);
// The blank workbooks and documents of SOURCE (onlyone.xlsx, pldy.xlsx,
// pldy.docx and the draft blanks).
void writeBlankOfficeFiles(const QString &root, QStringList &created);

// The blank verification table SOURCE/mhhtml1.htm and the common audit
// documents of SOURCE/常用审计文书/ (each only when missing).
void writeCommonDocuments(const QString &root, QStringList &created);

// The simple-statement templates (zjsbbmbname, zjsbbSYS, zjsbbSYSbt), one
// per industry, after the industries and charts are written.
void writeSimpleStatementTemplates(db::Database &system, QStringList &created);

// Name of the shipped working-paper template set.
QString defaultPaperSetName();

// Runs all of the above on an installation folder whose databases exist.
void writeShippedContent(const QString &root, QStringList &created);

} // namespace ad::install
