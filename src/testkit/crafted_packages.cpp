/*
 * Writes workbooks and Word documents that strain a reader: huge parts, huge counts, long formula
 * chains, and packages whose entries contradict each other. Most writers open a Package, add the
 * fixed parts that tie the file together, add the part carrying the load and close it. A load of
 * repeated markup is compressed once and replayed to libzip, so its size costs little time or
 * memory. Some packages are written whole first and then changed, in their bytes or by opening the
 * archive again. Two tables near the end pair writers with file names and texts.
 */
#include "testkit/crafted_packages.h"

#include "platform/office/workbook.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <zip.h>
#include <zlib.h>

namespace ad::testkit {

namespace {

// A part made of head + unit repeated + tail, produced as libzip asks for it.
struct Repeated {
    QByteArray head, unit, tail;
    qint64 count = 0;
    qint64 size() const { return head.size() + unit.size() * count + tail.size(); }
    // Position in the whole run of head, units and tail, from 0 to size(). Setting it back to 0
    // replays the same bytes.
    qint64 at = 0;
    QByteArray block;

    // Copies up to len bytes from the current position; returns how many.
    qint64 read(char *out, qint64 len)
    {
        // One call may cross from head to units to tail, as the loop picks the piece anew after
        // each copy. At the end it returns fewer bytes than asked, then 0.
        qint64 done = 0;
        while (done < len && at < size()) {
            const QByteArray *piece;
            qint64 offset;
            if (at < head.size()) {
                piece = &head;
                offset = at;
            } else if (at < head.size() + unit.size() * count) {
                // From a block of whole units, so that a short unit is
                // not copied a few bytes at a time.
                if (block.isEmpty())
                    block = unit.repeated(std::max<qsizetype>(1, (64 << 10) / unit.size()));
                piece = &block;
                // The phase within one unit is enough, since the block repeats with that period.
                // With a head of 10 bytes and a unit of 3, position 17 gives (17 - 10) % 3 = 1,
                // and copying starts at byte 1 of the block. An empty unit never enters this
                // branch, so it cannot divide by zero.
                offset = (at - head.size()) % unit.size();
                const qint64 left = head.size() + unit.size() * count - at;
                // The least of the caller's room, the rest of the block and the repeated bytes
                // still due. Without the last, the copy would run past the final unit to where the
                // tail belongs.
                const qint64 n = std::min({len - done, qint64(block.size()) - offset, left});
                memcpy(out + done, block.constData() + offset, size_t(n));
                done += n;
                at += n;
                continue;
            } else {
                piece = &tail;
                offset = at - head.size() - unit.size() * count;
            }
            const qint64 n = std::min(len - done, qint64(piece->size()) - offset);
            memcpy(out + done, piece->constData() + offset, size_t(n));
            done += n;
            at += n;
        }
        return done;
    }
};

// Deflates `in` on the stream and ends with `flush`: a full flush resets
// the window, so that the bytes stand on their own and can be repeated.
QByteArray deflated(z_stream &z, const QByteArray &in, int flush)
{
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    char buffer[1 << 16];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        const int r = deflate(&z, flush);
        // Z_BUF_ERROR only means that no progress was possible, as when the call before filled the
        // buffer exactly or an empty input follows a finished flush. It adds no bytes and ends a
        // full flush below.
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            throw std::runtime_error("deflate failed");
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        // A flush is complete once deflate leaves room in the buffer, as a full buffer may mean
        // more output is waiting. Finishing is complete only at Z_STREAM_END.
        if (flush == Z_FINISH ? r == Z_STREAM_END : z.avail_out != 0)
            return out;
    }
}

quint32 crcOf(const QByteArray &bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// The checksum of `times` copies of a piece of `length` bytes whose
// checksum is `one`, by doubling.
quint32 crcOfCopies(quint32 one, qint64 length, qint64 times)
{
    // Zero is the checksum of no bytes, so times = 0 returns it. In the loop, power is the
    // checksum of length bytes, and the length doubles each round. For times = 5, binary 101, the
    // first round takes one copy, the second none and the third appends four, which makes five.
    quint32 result = 0;
    for (quint32 power = one; times > 0; times >>= 1) {
        if (times & 1)
            result = quint32(crc32_combine(result, power, z_off_t(length)));
        power = quint32(crc32_combine(power, power, z_off_t(length)));
        length *= 2;
    }
    return result;
}

// A repeated part deflated once, not unit by unit: the head, one block of
// whole units, the units left over and the tail, each compressed once; the
// block's compressed bytes stand for every block. Hundreds of MB of markup
// take milliseconds to write.
struct DeflatedRepeat {
    // Here the unit is a compressed block and count the number of blocks, so compressed.size() is
    // the length in the archive. The size and crc below describe the text after unpacking.
    Repeated compressed;
    qint64 size = 0;
    quint32 crc = 0;

    DeflatedRepeat(const QByteArray &head, const QByteArray &unit, qint64 count, const QByteArray &tail)
    {
        // As many whole units as fit in 1 MiB, and at least one for a longer unit. Forty million
        // units of 5 bytes give 209,715 units a block, 190 blocks and 154,150 units left over. The
        // inner max keeps an empty unit from dividing by zero.
        const qint64 perBlock = std::max<qint64>(1, (qint64(1) << 20) / std::max<qsizetype>(1, unit.size()));
        const QByteArray block = unit.repeated(qsizetype(std::min(perBlock, count)));
        const qint64 blocks = count / perBlock;
        const QByteArray rest = unit.repeated(qsizetype(count % perBlock));
        z_stream z{};
        // Negative window bits give raw deflate data without the zlib header and checksum, the
        // form a zip entry holds.
        if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        // These calls share one stream, so their order is the order of the text. The flush after
        // the head keeps the block from referring back into it, and the flush after the block lets
        // its bytes follow themselves. Only the tail may finish the stream: a final mark inside
        // the repeated bytes would stop a reader there.
        compressed.head = deflated(z, head, Z_FULL_FLUSH);
        compressed.unit = blocks > 0 ? deflated(z, block, Z_FULL_FLUSH) : QByteArray();
        compressed.count = blocks;
        compressed.tail = deflated(z, rest, Z_FULL_FLUSH);
        compressed.tail += deflated(z, tail, Z_FINISH);
        deflateEnd(&z);
        size = head.size() + unit.size() * count + tail.size();
        const qint64 blocksLength = block.size() * blocks;
        // The checksum covers the unpacked text, joined piece by piece in order; the last argument
        // is the length of the piece being appended. An empty piece has checksum 0 and length 0
        // and changes nothing.
        crc = quint32(crc32_combine(crcOf(head), crcOfCopies(crcOf(block), block.size(), blocks), z_off_t(blocksLength)));
        crc = quint32(crc32_combine(crc, crcOf(rest), z_off_t(rest.size())));
        crc = quint32(crc32_combine(crc, crcOf(tail), z_off_t(tail.size())));
    }
};

// Hands libzip the deflated bytes with their sizes and checksum: it stores
// them as they are.
zip_int64_t deflatedSource(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *d = static_cast<DeflatedRepeat *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        d->compressed.at = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return d->compressed.read(static_cast<char *>(data), qint64(len));
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        // This is the unpacked size, as the zip entry must record it. The method given below must
        // match the one place() sets: were the data described as stored, libzip would compress it
        // a second time.
        st->size = zip_uint64_t(d->size);
        st->comp_size = zip_uint64_t(d->compressed.size());
        st->crc = d->crc;
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        // The source owns the state made in addRepeated, and libzip sends this command when it
        // drops the source, so nothing else may delete it.
        delete d;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// An archive being written. The add calls only register parts; libzip reads their bytes in
// close(), which must come last and only once, since a successful close frees the archive.
class Package {
public:
    explicit Package(const QString &path) : m_path(path)
    {
        QFile::remove(path);
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!m_zip)
            throw std::runtime_error("cannot create " + path.toStdString());
    }
    void add(const char *name, const QByteArray &bytes, bool stored = false)
    {
        // The source below neither copies nor frees the bytes, so this list holds them until
        // close(). The list may move its elements as it grows; the bytes they point to stay where
        // they are.
        m_keep.append(bytes);
        zip_source_t *src = zip_source_buffer(m_zip, m_keep.last().constData(), zip_uint64_t(bytes.size()), 0);
        place(name, src, stored);
    }
    void addRepeated(const char *name, const QByteArray &head, const QByteArray &unit, qint64 count,
                     const QByteArray &tail)
    {
        zip_source_t *src = zip_source_function(m_zip, deflatedSource, new DeflatedRepeat(head, unit, count, tail));
        place(name, src, false);
    }
    QString close()
    {
        if (zip_close(m_zip) != 0)
            throw std::runtime_error("cannot write " + m_path.toStdString());
        return m_path;
    }

private:
    void place(const char *name, zip_source_t *src, bool stored)
    {
        // The flag replaces an entry that has the same name, so one Package cannot hold two
        // entries of one name; the writers of duplicates use a twin name instead.
        const zip_int64_t i = zip_file_add(m_zip, name, src, ZIP_FL_OVERWRITE);
        if (i < 0)
            throw std::runtime_error(std::string("cannot add ") + name);
        // Stored parts keep their text readable in the file, which the writers that patch a
        // sheet's bytes need.
        zip_set_file_compression(m_zip, zip_uint64_t(i), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : 9);
    }
    QString m_path;
    zip_t *m_zip = nullptr;
    QList<QByteArray> m_keep;
};

const char *kSheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char *kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray sheetHead()
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kSheetNs
           + "\"><sheetData>";
}
const QByteArray kSheetTail = "</sheetData></worksheet>";
// A row of a thousand empty cells, 4 bytes each.
QByteArray emptyCellRow()
{
    return "<row>" + QByteArray("<c/>").repeated(1000) + "</row>";
}

// Chooses what workbookFrame declares. The sheet parts, styles and shared strings are only
// declared there; a writer adds the parts themselves, under the names the frame uses.
struct Frame {
    int sheets = 1;
    bool sharedStrings = false;
    bool onePart = false; // every sheet's relationship points at sheet1.xml
    bool styles = false;
};

// The parts every workbook needs, with sheets sheet1..sheetN and optional
// shared strings and styles.
void workbookFrame(Package &p, const Frame &f)
{
    const int sheets = f.sheets;
    const bool sharedStrings = f.sharedStrings;
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/"
                       "vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    QByteArray book = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") + kSheetNs
                      + "\" xmlns:r=\"" + kRelNs + "\"><sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray part = f.onePart ? QByteArray("1") : n;
        // A part name may be declared only once among the content types, so with onePart just the
        // first round writes it. The sheets stay distinct all the same: with ten of them, rId1 to
        // rId10 all have sheet1.xml as target.
        if (!f.onePart || i == 1)
            types += "<Override PartName=\"/xl/worksheets/sheet" + part
                     + ".xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        book += "<sheet name=\"表" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet"
                + part + ".xml\"/>";
    }
    if (f.styles) {
        types += "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        rels += "<Relationship Id=\"rIdT\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/>";
    }
    if (sharedStrings) {
        types += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        rels += "<Relationship Id=\"rIdS\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
    }
    types += "</Types>";
    book += "</sheets></workbook>";
    rels += "</Relationships>";
    p.add("[Content_Types].xml", types);
    p.add("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                         "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    p.add("xl/workbook.xml", book);
    p.add("xl/_rels/workbook.xml.rels", rels);
}

void workbookFrame(Package &p, int sheets, bool sharedStrings)
{
    workbookFrame(p, Frame{sheets, sharedStrings});
}

const char *kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A document whose body is head + unit x count + tail.
QString repeatedDocument(const QString &path, const QByteArray &head, const QByteArray &unit, qint64 count,
                         const QByteArray &tail)
{
    Package p(path);
    p.add("[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    p.add("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                         "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    p.addRepeated("word/document.xml",
                  QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"") + kWordNs
                      + "\"><w:body>" + head,
                  unit, count, tail + "</w:body></w:document>");
    return p.close();
}

// Forty million attributes of five bytes each: 200 MB of markup.
constexpr qint64 kManyAttributes = 40'000'000;
// The leading space separates the copies when they stand in a row. A head used with this must end
// inside an open tag, and the tail must begin by closing that tag. Repeating one attribute name in
// a tag is not well-formed XML.
const QByteArray kAttribute = " a=\"\"";

} // namespace

QString writeSheetsOnOneHugeString(const QString &path)
{
    Package p(path);
    workbookFrame(p, Frame{10, false, true});
    p.addRepeated("xl/worksheets/sheet1.xml",
                  sheetHead() + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>", "a",
                  qint64(200) << 20, "</t></is></c></row>" + kSheetTail);
    return p.close();
}

QString writeSheetsOnOneLargePart(const QString &path)
{
    Package p(path);
    workbookFrame(p, Frame{10, false, true});
    // Rows of one 4 KB string each: 40 MB, 10,000 cells.
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>" + QByteArray(4096, 'a') + "</t></is></c></row>";
    // A row is 4,144 bytes, which gives 10,121 rows. No single string is long; the load comes from
    // ten sheets naming the part, about 400 MB if it is read for each.
    p.addRepeated("xl/worksheets/sheet1.xml", sheetHead(), row, (qint64(40) << 20) / row.size(), kSheetTail);
    return p.close();
}

QString writeManySheetsOnOnePart(const QString &path, int sheets)
{
    Package p(path);
    workbookFrame(p, Frame{sheets, false, true});
    p.add("xl/worksheets/sheet1.xml", sheetHead() + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + kSheetTail);
    return p.close();
}

QString writeCellWithManyAttributes(const QString &path)
{
    Package p(path);
    workbookFrame(p, 1, false);
    // The head ends inside the tag of A1 and the tail closes it, so all 200 MB belong to one tag.
    // A reader that gathers a whole tag before looking at it would hold them at once.
    p.addRepeated("xl/worksheets/sheet1.xml", sheetHead() + "<row r=\"1\"><c r=\"A1\"", kAttribute,
                  kManyAttributes, "><v>1</v></c></row>" + kSheetTail);
    return p.close();
}

namespace {

// A workbook whose one cell format has `count` attributes, its styles part
// in UTF-8 or, with a byte order mark, in UTF-16.
QString stylesWithManyAttributes(const QString &path, bool utf16, qint64 count)
{
    auto encode = [utf16](const QByteArray &ascii) {
        if (!utf16)
            return ascii;
        QByteArray out;
        // A zero byte after each character is UTF-16 with the low byte first, as the mark FF FE
        // announces. This holds for ASCII only, so no other text may be passed in.
        for (char ch : ascii)
            out.append(ch).append('\0');
        return out;
    };
    Package p(path);
    Frame f;
    f.styles = true;
    workbookFrame(p, f);
    p.add("xl/worksheets/sheet1.xml", sheetHead() + "<row r=\"1\"><c r=\"A1\" s=\"0\"><v>1</v></c></row>" + kSheetTail);
    p.addRepeated("xl/styles.xml",
                  (utf16 ? QByteArray("\xFF\xFE") : QByteArray())
                      + encode(QByteArray("<?xml version=\"1.0\" encoding=\"") + (utf16 ? "UTF-16" : "UTF-8")
                               + "\"?><styleSheet xmlns=\"" + kSheetNs
                               + "\"><cellXfs count=\"1\"><xf numFmtId=\"0\""),
                  encode(kAttribute), count, encode("/></cellXfs></styleSheet>"));
    return p.close();
}

} // namespace

QString writeStylesWithManyAttributes(const QString &path)
{
    return stylesWithManyAttributes(path, false, kManyAttributes);
}

QString writeStylesWithManyAttributesInUtf16(const QString &path)
{
    // Twenty million: 200 MB in two-byte units, within the byte bound.
    return stylesWithManyAttributes(path, true, kManyAttributes / 2);
}

QString writeDocumentRunWithManyAttributes(const QString &path)
{
    return repeatedDocument(path, "<w:p><w:r", kAttribute, kManyAttributes, "><w:t>x</w:t></w:r></w:p>");
}

QString writeDocumentWithHugeRun(const QString &path)
{
    return repeatedDocument(path, "<w:p><w:r><w:t>", "a", qint64(250) << 20, "</w:t></w:r></w:p>");
}

QString writePaddedHugeSheet(const QString &path)
{
    Package p(path);
    workbookFrame(p, 1, false);
    // Stored random-looking bytes make the archive itself large.
    QByteArray pad(13 << 20, '\0');
    quint32 x = 2463534242u;
    for (char &c : pad) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    // No relationship names this part. It adds 13 MiB that do not compress, so the 400 MB of the
    // sheet are only some thirty times the size of the archive rather than hundreds.
    p.add("xl/media/padding.bin", pad, true);
    const QByteArray row = emptyCellRow();
    p.addRepeated("xl/worksheets/sheet1.xml", sheetHead(), row, (qint64(400) << 20) / row.size(), kSheetTail);
    return p.close();
}

QString writeManyLargeSheets(const QString &path)
{
    Package p(path);
    workbookFrame(p, 24, false);
    // At 4,011 bytes a row, each sheet gets 7,842 rows of a thousand cells. One sheet stays under
    // 8 million cells; the 24 together pass 188 million.
    const QByteArray row = emptyCellRow();
    for (int i = 1; i <= 24; ++i)
        p.addRepeated(QByteArray("xl/worksheets/sheet" + QByteArray::number(i) + ".xml").constData(), sheetHead(),
                      row, (qint64(30) << 20) / row.size(), kSheetTail);
    return p.close();
}

QString writeHugeSharedStrings(const QString &path)
{
    Package p(path);
    workbookFrame(p, 1, true);
    p.add("xl/worksheets/sheet1.xml", sheetHead() + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + kSheetTail);
    // Thirteen bytes an entry give 2,419,790 empty strings, while the sheet uses only number 0.
    p.addRepeated("xl/sharedStrings.xml",
                  QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") + kSheetNs + "\">",
                  "<si><t/></si>", (qint64(30) << 20) / 13, "</sst>");
    return p.close();
}

QString writeHugeDocument(const QString &path)
{
    return repeatedDocument(path, "", "<w:p/>", (qint64(30) << 20) / 6, "");
}

namespace {

// A workbook of one sheet whose sheetData is head + unit x count + tail.
QString repeatedSheet(const QString &path, const QByteArray &head, const QByteArray &unit, qint64 count,
                      const QByteArray &tail)
{
    Package p(path);
    workbookFrame(p, 1, false);
    p.addRepeated("xl/worksheets/sheet1.xml", sheetHead() + head, unit, count, tail + kSheetTail);
    return p.close();
}

// Just under the bound of one value.
constexpr qint64 kNearLimitValue = (qint64(8) << 20) - 1024;

} // namespace

QString writeCommentDrawingBomb(const QString &path)
{
    Package p(path);
    workbookFrame(p, 1, false);
    // The sheet holds one cell, and the load lies in the drawing of its comments: legacyDrawing
    // names rId2, and the relationships below lead from there to the vml part, 47.6 MB of empty
    // elements.
    p.add("xl/worksheets/sheet1.xml",
          QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kSheetNs + "\" xmlns:r=\""
              + kRelNs + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                         "<legacyDrawing r:id=\"rId2\"/></worksheet>");
    p.add("xl/worksheets/_rels/sheet1.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
          "Target=\"../comments1.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing\" "
          "Target=\"../drawings/vmlDrawing1.vml\"/></Relationships>");
    p.add("xl/comments1.xml", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><comments xmlns=\"") + kSheetNs
                                  + "\"><authors><author>a</author></authors><commentList>"
                                    "<comment ref=\"A1\" authorId=\"0\"><text><t>批注</t></text></comment>"
                                    "</commentList></comments>");
    // Four bytes an element, within the bound of one part's elements.
    p.addRepeated("xl/drawings/vmlDrawing1.vml", "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\">", "<v/>",
                  11'900'000, "</xml>");
    return p.close();
}

QString writeManyNearLimitStrings(const QString &path)
{
    Package p(path);
    workbookFrame(p, 30, false);
    // Each value of 8,387,584 bytes is under the bound for one value, but the thirty sheets add up
    // to about 252 MB, so only a bound over the whole file catches them.
    for (int i = 1; i <= 30; ++i)
        p.addRepeated(QByteArray("xl/worksheets/sheet" + QByteArray::number(i) + ".xml").constData(),
                      sheetHead() + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>", "a", kNearLimitValue,
                      "</t></is></c></row>" + kSheetTail);
    return p.close();
}

QString writeManyNearLimitRuns(const QString &path)
{
    QByteArray run = "<w:p><w:r><w:t>" + QByteArray(kNearLimitValue, 'a') + "</w:t></w:r></w:p>";
    // The unit is longer than 1 MiB, so DeflatedRepeat makes each block of one unit: it is
    // compressed once and its bytes are used thirty times.
    return repeatedDocument(path, "", run, 30, "");
}

QString writeWholeColumnSums(const QString &path)
{
    // B1 defines shared formula 0 and the 99,999 rows after it refer to it by si. Those rows and
    // cells carry no r, so each takes the place after the one before, down to row 100,000. Every
    // sum covers the whole of column A: adding it afresh for each cell would read ten thousand
    // million values.
    return repeatedSheet(path,
                         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B100000\" "
                         "si=\"0\">SUM(A:A)</f></c></row>",
                         "<row><c><v>1</v></c><c><f t=\"shared\" si=\"0\"/></c></row>", 99'999, "");
}

QString writeDeepFormulaChain(const QString &path)
{
    // A shared formula shifts with its cell: A1 is A2+1, A2 is A3+1, and so on to A199999, while
    // A200000 holds 1. The counts must agree: the first row and 199,998 copies make the 199,999
    // cells of ref. Working out A1 by plain recursion would nest as deep.
    return repeatedSheet(path,
                         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A199999\" si=\"0\">A2+1</f></c></row>",
                         "<row><c><f t=\"shared\" si=\"0\"/></c></row>", 199'998, "<row><c><v>1</v></c></row>");
}

QString writeManyParagraphs(const QString &path)
{
    return writeParagraphs(path, 100'000);
}

QString writeParagraphs(const QString &path, int count)
{
    return repeatedDocument(path, "", "<w:p><w:r><w:t>段落</w:t></w:r></w:p>", count, "");
}

QString writeOneParagraph(const QString &path, const QByteArray &head, const QByteArray &unit, int count,
                          const QByteArray &tail)
{
    return repeatedDocument(path, "<w:p>" + head, unit, count, tail + "</w:p>");
}

QString writeLargeTable(const QString &path)
{
    // A thousand rows of a thousand cells make a million cells. Each has an empty paragraph, since
    // a table cell must contain one.
    const QByteArray row = "<w:tr>" + QByteArray("<w:tc><w:p/></w:tc>").repeated(1000) + "</w:tr>";
    return repeatedDocument(path, "<w:tbl>", row, 1000, "</w:tbl>");
}

QString writeOverlappingComments(const QString &path)
{
    QByteArray starts;
    // The starts get no matching ends, so all 10,000 ranges are still open at each of the 100,000
    // runs. Checking every open range for every run would take a thousand million steps.
    for (int i = 0; i < 10'000; ++i)
        starts += "<w:commentRangeStart w:id=\"" + QByteArray::number(i) + "\"/>";
    return repeatedDocument(path, "<w:p>" + starts, "<w:r><w:t>批注所及的文字</w:t></w:r>", 100'000, "</w:p>");
}

QString writeTenThousandSheets(const QString &path)
{
    return writeManySheetsOnOnePart(path, 10'000);
}

namespace {

// Two entries of one name: libzip writes only one, so the second name
// differs in its last letter and is patched in the written bytes.
QString withDuplicateEntry(const QString &path, const char *part)
{
    const QByteArray name(part);
    QByteArray twin = name;
    // For example, xl/worksheets/sheet1.xml gives xl/worksheets/sheet1.xm~, and the caller must
    // have added that name already. The twin has the same length, so the offsets and name lengths
    // recorded in the archive still hold after the change.
    twin[twin.size() - 1] = '~';
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        f.close();
        // The name stands in the local header and the central directory.
        bytes.replace(twin, name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    return path;
}

} // namespace

QString writeDuplicateEntries(const QString &path)
{
    Package p(path);
    workbookFrame(p, 1, false);
    p.add("xl/worksheets/sheet1.xml", sheetHead() + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + kSheetTail);
    // The two sheets hold 1 and 2, so a value read shows which entry was taken.
    p.add("xl/worksheets/sheet1.xm~", sheetHead() + "<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>" + kSheetTail);
    p.close();
    return withDuplicateEntry(path, "xl/worksheets/sheet1.xml");
}

QString writeDuplicateDocumentEntries(const QString &path)
{
    repeatedDocument(path, "", "<w:p><w:r><w:t>一</w:t></w:r></w:p>", 1, "");
    // A second main part under a twin name, then given the same name.
    {
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(path).constData(), 0, &err);
        static const QByteArray body = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"")
                                       + kWordNs + "\"><w:body><w:p><w:r><w:t>二</w:t></w:r></w:p></w:body></w:document>";
        zip_file_add(z, "word/document.xm~", zip_source_buffer(z, body.constData(), zip_uint64_t(body.size()), 0),
                     ZIP_FL_OVERWRITE);
        zip_close(z);
    }
    return withDuplicateEntry(path, "word/document.xml");
}

namespace {

// A workbook of one sheet whose A1 holds =1+1 with the result 2; the
// sheet's part is stored, so its bytes stand plainly in the file.
QString storedSheetWorkbook(const QString &path, const QByteArray &extraName = {})
{
    Package p(path);
    workbookFrame(p, 1, false);
    const QByteArray sheet = sheetHead() + "<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c></row>" + kSheetTail;
    p.add("xl/worksheets/sheet1.xml", sheet, true);
    if (!extraName.isEmpty())
        p.add(extraName.constData(),
              sheetHead() + "<row r=\"1\"><c r=\"A1\"><f>1+2</f><v>3</v></c></row>" + kSheetTail, true);
    return p.close();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Where the local header of the entry `name` starts.
qsizetype localHeaderOf(const QByteArray &zip, const QByteArray &name)
{
    // A local header begins with these four bytes, has the length of the name at offset 26, low
    // byte first, and the name itself at offset 30. The central directory uses another signature
    // and is not matched. The name is compared because each entry has such a header.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4)) {
        const int len = uchar(zip[at + 26]) | (uchar(zip[at + 27]) << 8);
        if (zip.mid(at + 30, len) == name)
            return at;
    }
    throw std::runtime_error("no local header for " + name.toStdString());
}

} // namespace

QString writeTamperedEntry(const QString &path)
{
    storedSheetWorkbook(path);
    QByteArray zip = readAll(path);
    // Another formula of the same length: the checksums still describe the old one.
    const qsizetype at = zip.indexOf("<f>1+1</f><v>2</v>");
    // The text can be found only because the sheet is stored, not deflated. Both strings are 18
    // bytes, so everything after them keeps its offset.
    zip.replace(at, 18, "<f>9+9</f><v>9</v>");
    writeAll(path, zip);
    return path;
}

QString writeLocalNameMismatch(const QString &path)
{
    storedSheetWorkbook(path);
    QByteArray zip = readAll(path);
    const qsizetype at = localHeaderOf(zip, "xl/worksheets/sheet1.xml");
    // Both names are 24 bytes. Only the local header changes: the central directory goes on saying
    // sheet1.xml.
    zip.replace(at + 30, 24, "xl/worksheets/sheet2.xml");
    writeAll(path, zip);
    return path;
}

QString writeLocalCrcMismatch(const QString &path)
{
    storedSheetWorkbook(path);
    QByteArray zip = readAll(path);
    const qsizetype at = localHeaderOf(zip, "xl/worksheets/sheet1.xml");
    // The checksum takes offsets 14 to 17 of the local header. An XOR with a nonzero value changes
    // the byte whatever it was; the data and the directory still agree with each other.
    zip[at + 14] = char(zip[at + 14] ^ 0x5a);
    writeAll(path, zip);
    return path;
}

QString writeDotSlashTwin(const QString &path)
{
    // libzip takes the two spellings for different names and keeps both entries. They become one
    // part name when a reader drops the leading ./ from the second.
    return storedSheetWorkbook(path, "./xl/worksheets/sheet1.xml");
}

QString writeBackslashTwin(const QString &path)
{
    return storedSheetWorkbook(path, "xl\\worksheets\\sheet1.xml");
}

QString writeSheetPointingAtWorkbook(const QString &path)
{
    Package p(path);
    workbookFrame(p, 1, false);
    p.close();
    // The sheet's relationship is turned to the workbook part itself.
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), 0, &err);
    static const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"workbook.xml\"/></Relationships>";
    // The frame's relationships are replaced under the same entry name and the same rId1, so the
    // workbook's one sheet now leads to xl/workbook.xml, as the target is relative to xl. No
    // worksheet part is ever added.
    zip_file_add(z, "xl/_rels/workbook.xml.rels", zip_source_buffer(z, rels.constData(), zip_uint64_t(rels.size()), 0),
                 ZIP_FL_OVERWRITE);
    zip_close(z);
    return path;
}

QString writeOverWideRow(const QString &path)
{
    Package p(path);
    workbookFrame(p, 1, false);
    // Without r the column comes from counting: cell 16,384 is the last a worksheet has room for,
    // and the next one already exceeds it, long before the million are through.
    p.addRepeated("xl/worksheets/sheet1.xml", sheetHead() + "<row r=\"1\">", "<c><v>1</v></c>", 1000000,
                  "</row>" + kSheetTail);
    return p.close();
}

const QVector<DamagedPackage> &damagedPackages()
{
    // Built on the first call and shared by later ones. The local name case gives sheet2.xml, the
    // name patched into the header, although the directory says sheet1.xml.
    static const QVector<DamagedPackage> files = {
        {"data that fails its checksum", "crc.xlsx", writeTamperedEntry, "xl/worksheets/sheet1.xml", "校验码（CRC）不符"},
        {"local header names another entry", "localname.xlsx", writeLocalNameMismatch, "xl/worksheets/sheet2.xml",
         "与目录不符"},
        {"local header with another checksum", "localcrc.xlsx", writeLocalCrcMismatch, "xl/worksheets/sheet1.xml",
         "校验码（CRC）与目录不符"},
        {"./ twin of a part", "dotslash.xlsx", writeDotSlashTwin, "./xl/worksheets/sheet1.xml", "两个同名的部件"},
        {"backslash twin of a part", "backslash.xlsx", writeBackslashTwin, "xl\\worksheets\\sheet1.xml",
         "两个同名的部件"},
        {"sheet relationship to the workbook", "wrongrel.xlsx", writeSheetPointingAtWorkbook, "xl/workbook.xml",
         "不是工作表"},
        {"a row of a million cells without r", "widerow.xlsx", writeOverWideRow, "第 1 行", "16384 列"},
    };
    return files;
}

bool CraftedFile::isDocument() const
{
    // The kind follows from the suffix alone, and the match is case-sensitive, so a document added
    // to the table needs a name ending in .docx.
    return QString::fromUtf8(name).endsWith(QLatin1String(".docx"));
}

const QVector<CraftedFile> &craftedFiles()
{
    // The strings with tabs depend on the numbers in the writers: 表1!B100000 with 100000 is the
    // last row of writeWholeColumnSums, and 表10000!A1 is on the last sheet of
    // writeTenThousandSheets. Change a count there and the entry here must change too.
    static const QVector<CraftedFile> files = {
        {"padded.xlsx", writePaddedHugeSheet, "MB 的限度"},
        {"sheets24.xlsx", writeManyLargeSheets, "单元格超过"},
        {"strings.xlsx", writeHugeSharedStrings, "共享字符串超过"},
        {"paragraphs.docx", writeHugeDocument, "一次要读入"},
        {"onestring.xlsx", writeSheetsOnOneHugeString, "文字或属性值"},
        {"onepart.xlsx", writeSheetsOnOneLargePart, "超出每个文件的读取限度"},
        {"sheets30000.xlsx", [](const QString &path) { return writeManySheetsOnOnePart(path, 30000); }, "张的限度"},
        {"cellattributes.xlsx", writeCellWithManyAttributes, "元素和属性"},
        {"styleattributes.xlsx", writeStylesWithManyAttributes, "元素和属性", true},
        {"utf16styles.xlsx", writeStylesWithManyAttributesInUtf16, "元素和属性", true},
        {"runattributes.docx", writeDocumentRunWithManyAttributes, "元素和属性"},
        {"run.docx", writeDocumentWithHugeRun, "文字或属性值"},
        {"vml.xlsx", writeCommentDrawingBomb, "一次要读入"},
        {"nearlimitstrings.xlsx", writeManyNearLimitStrings, "超出每个文件的读取限度"},
        {"nearlimitruns.docx", writeManyNearLimitRuns, "超出每个文件的读取限度"},
        {"duplicates.xlsx", writeDuplicateEntries, "两个同名的部件"},
        {"duplicates.docx", writeDuplicateDocumentEntries, "两个同名的部件"},
        {"columnsums.xlsx", writeWholeColumnSums, "", false, true, "表1!B100000\t100000\t=SUM(A:A)"},
        {"deepchain.xlsx", writeDeepFormulaChain, "无法计算", false, true, "表1!A1\t#NUM!\t=A2+1"},
        {"sheets10000.xlsx", writeTenThousandSheets, "", false, true, "表10000!A1\t1"},
        {"manyparagraphs.docx", writeManyParagraphs, "", false, true, "#p\t段落"},
        {"largetable.docx", writeLargeTable, "", false, true, ""},
        {"overlappingcomments.docx", writeOverlappingComments, "", false, true, "#p\t批注所及的文字"},
    };
    return files;
}

QString writeRealPaper(const QString &path, const QString &sheet)
{
    auto wb = office::Workbook::create(path, sheet);
    office::Worksheet *ws = wb->sheet(0);
    for (int r = 1; r <= 50000; ++r)
        for (int col = 1; col <= 20; ++col) {
            // Columns 1, 5, 9, 13 and 17 hold text and the other fifteen numbers, so the million
            // cells split into 250,000 texts and 750,000 numbers. Each value tells its cell: row
            // 2, column 3 holds 203.25, and row 2, column 5 holds 科目2-5.
            if (col % 4 == 1)
                ws->setText(r, col, QStringLiteral("科目%1-%2").arg(r).arg(col));
            else
                ws->setNumber(r, col, r * 100.0 + col + 0.25);
        }
    wb->save();
    return path;
}

} // namespace ad::testkit
