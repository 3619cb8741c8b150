#pragma once
// Where the rows of a worksheet's XML lie, found by a pass over its markup
// without building a tree. A large sheet is then parsed a stretch of rows at
// a time: a tree of the whole sheetData costs several times the sheet's
// cells in memory, and touching that memory was most of opening a paper.

#include <QByteArray>
#include <QVector>

#include <optional>

namespace ad::office {

struct SheetDataSplit {
    // The markup between <sheetData> and </sheetData>.
    qsizetype contentBegin = 0;
    qsizetype contentEnd = 0;
    // Ends of the stretches, each after a whole row; the last is contentEnd.
    QVector<qsizetype> cuts;
    qint64 cells = 0; // <c> elements of the rows
};

// Stretches of about `stretchBytes`. Nothing when the XML is not plain UTF-8
// markup this pass understands (a DOCTYPE, another encoding, prefixed
// element names, unbalanced or too deeply nested tags, no sheetData with
// rows): the caller then parses the whole part as before and reports what
// is wrong with it.
std::optional<SheetDataSplit> splitSheetData(const QByteArray &xml, qsizetype stretchBytes, int maxDepth);

} // namespace ad::office
