#pragma once
// Crafted Office files that claim far more than they hold: a few KB on disk
// that unpack to hundreds of MB of markup. A repeated part is deflated once
// as a block that stands for every copy of it, so that the test neither
// holds nor compresses the unpacked bytes.

#include <QString>
#include <QVector>

namespace ad::testkit {

// Each writes the file at path and returns path.
// 13 MB of stored padding and one sheet of 400 MB of empty cells.
QString writePaddedHugeSheet(const QString &path);
// 24 sheets of 30 MB of empty cells each.
QString writeManyLargeSheets(const QString &path);
// One sheet whose shared strings unpack to 30 MB of empty strings.
QString writeHugeSharedStrings(const QString &path);
// A document of 30 MB of empty paragraphs.
QString writeHugeDocument(const QString &path);

// Ten sheets whose relationships all point at one part holding a 200 MB
// inline string.
QString writeSheetsOnOneHugeString(const QString &path);
// Ten sheets on one part of 40 MB of 4 KB strings: each read within the
// bounds, all of them not.
QString writeSheetsOnOneLargePart(const QString &path);
// `sheets` sheets on one part of one cell.
QString writeManySheetsOnOnePart(const QString &path, int sheets);
// 40 million attributes on one cell, on one cell format of the styles, on
// one run of a document.
QString writeCellWithManyAttributes(const QString &path);
QString writeStylesWithManyAttributes(const QString &path);
// Twenty million on the cell format, the styles written in UTF-16.
QString writeStylesWithManyAttributesInUtf16(const QString &path);
QString writeDocumentRunWithManyAttributes(const QString &path);
// A document of one 250 MB run of text.
QString writeDocumentWithHugeRun(const QString &path);

// A sheet with one comment whose drawing holds 11.9 million elements.
QString writeCommentDrawingBomb(const QString &path);
// Thirty sheets of one string just under the bound of one value each;
// the same for thirty runs of a document.
QString writeManyNearLimitStrings(const QString &path);
QString writeManyNearLimitRuns(const QString &path);
// Numbers in A1:A100000 and B1:B100000 each =SUM(A:A).
QString writeWholeColumnSums(const QString &path);
// A1 = A2+1, …, A199999 = A200000+1, A200000 = 1.
QString writeDeepFormulaChain(const QString &path);
// 100,000 short paragraphs (or `count`); one table of 1000 x 1000 cells;
// 10,000 comments left open over 100,000 runs.
QString writeManyParagraphs(const QString &path);
QString writeParagraphs(const QString &path, int count);
QString writeLargeTable(const QString &path);
// One paragraph: head, `count` times unit, tail ("<w:r>", "<w:tab/>", "</w:r>").
QString writeOneParagraph(const QString &path, const QByteArray &head, const QByteArray &unit, int count,
                          const QByteArray &tail);
QString writeOverlappingComments(const QString &path);
// 10,000 sheets (as many as a workbook may have) on one part of one cell.
QString writeTenThousandSheets(const QString &path);
// A workbook, a document whose zip has two entries of one name.
QString writeDuplicateEntries(const QString &path);
QString writeDuplicateDocumentEntries(const QString &path);

// Damaged packages, each of them refused by name: an entry whose data
// fails its checksum; a local header whose name or checksum differs from
// the central directory's; an entry beside the sheet under the same name
// written "./xl/…" or with backslashes; a sheet relationship pointing at
// the workbook part; a row of 1,000,000 cells without r.
QString writeTamperedEntry(const QString &path);
QString writeLocalNameMismatch(const QString &path);
QString writeLocalCrcMismatch(const QString &path);
QString writeDotSlashTwin(const QString &path);
QString writeBackslashTwin(const QString &path);
QString writeSheetPointingAtWorkbook(const QString &path);
QString writeOverWideRow(const QString &path);
struct DamagedPackage {
    const char *what;
    const char *name;
    QString (*write)(const QString &path);
    const char *names; // the entry, part or row the message names
    const char *says;  // words of the message
};
const QVector<DamagedPackage> &damagedPackages();

// For contrast, a real paper of 50,000 rows by 20 columns on one sheet:
// every fourth column text ("科目R-C"), the rest numbers (R*100 + C + 0.25).
QString writeRealPaper(const QString &path, const QString &sheet);

// A crafted file: its name (the suffix tells a workbook from a document),
// its writer, and words of the message that names the bound it crosses.
struct CraftedFile {
    const char *name;
    QString (*write)(const QString &path);
    // Words of the message; for a file that opens, of the warning it gives
    // ("" for none).
    const char *says;
    // Only the styles are crafted: a reader that needs no cell formats
    // (a dump of the values) opens the file.
    bool inStyles = false;
    // Within every bound: every reader opens it, in bounded time.
    bool opens = false;
    // A line the dump of a file that opens holds.
    const char *dumpHas = "";
    bool isDocument() const;
};
// Every file above (30,000 sheets for the many sheets).
const QVector<CraftedFile> &craftedFiles();

} // namespace ad::testkit
