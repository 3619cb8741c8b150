#pragma once
// Crafted Office files that claim far more than they hold: a few KB on disk
// that unpack to hundreds of MB of markup. Written part by part, streamed,
// so that the test itself never holds the unpacked bytes.

#include <QString>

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

} // namespace ad::testkit
