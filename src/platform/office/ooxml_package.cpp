#include "platform/office/ooxml_package.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <libdeflate.h>
#include <zip.h>

#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace ad::office {

namespace {

const char *kContentTypesPart = "[Content_Types].xml";
const char *kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const char *kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Written parts are deflated here with libdeflate and handed to libzip as
// stored bytes, so libzip only copies them. Small parts get the level
// spreadsheet programs write; large ones (a sheet's rows) the fastest:
// deflating them was over half the time of a save, and at this level a
// sheet's rows come out about 14% larger in a seventh of zlib's time.
// Any level is plain deflate to a reader.
constexpr int kDeflateLevel = 6;
constexpr int kLargePartDeflateLevel = 1;
constexpr qsizetype kLargePart = 64 * 1024;

// libzip's own texts are English; the user reads these.
QString zipErrorText(zip_error_t *error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP: return QStringLiteral("不是 Office 文件（不是 zip 压缩包）");
    case ZIP_ER_NOENT: return QStringLiteral("文件不存在");
    case ZIP_ER_OPEN: return QStringLiteral("文件无法打开");
    case ZIP_ER_READ: return QStringLiteral("读取文件出错");
    case ZIP_ER_WRITE: return QStringLiteral("写入文件出错");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("文件已损坏");
    case ZIP_ER_EOF: return QStringLiteral("文件不完整");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("文件已加密，无法读取");
    case ZIP_ER_TMPOPEN: return QStringLiteral("无法建立临时文件，请检查文件夹是否可写");
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
        return QStringLiteral("无法替换原文件，文件可能正被其他程序使用");
    case ZIP_ER_RDONLY:
        return QStringLiteral("文件是只读的");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("文件使用了不支持的压缩方式");
    default: return QStringLiteral("文件格式错误（代码 %1）").arg(zip_error_code_zip(error));
    }
}

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString why = zipErrorText(&error);
    zip_error_fini(&error);
    return why;
}

// libzip's READ on bytes held in memory: copies what is left from `at`.
zip_int64_t readBytes(const QByteArray &bytes, qint64 &at, void *data, zip_uint64_t length)
{
    const qint64 n = std::min<qint64>(qint64(length), bytes.size() - at);
    memcpy(data, bytes.constData() + at, size_t(n));
    at += n;
    return n;
}

// A part deflated ahead, as libzip reads an entry's stored bytes: its
// size, CRC and method are known, so libzip copies it without touching it.
struct DeflatedPart {
    QByteArray bytes; // raw deflate stream
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    qint64 readAt = 0;
    zip_error_t error;
    DeflatedPart() { zip_error_init(&error); }
    ~DeflatedPart() { zip_error_fini(&error); }
};

zip_int64_t deflatedPart(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *p = static_cast<DeflatedPart *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        p->readAt = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return readBytes(p->bytes, p->readAt, data, length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_FREE:
        delete p;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &p->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = p->size;
        st->comp_size = zip_uint64_t(p->bytes.size());
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = p->crc;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = time(nullptr);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&p->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&p->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct CompressorFree {
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};

// A source for libzip holding `data` deflated at the level for its size;
// null when memory ran out (libzip's error is then set).
zip_source_t *deflatedSource(zip_t *za, const QByteArray &data)
{
    const int level = data.size() >= kLargePart ? kLargePartDeflateLevel : kDeflateLevel;
    // A compressor's tables are large; each level's is made once a thread.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressors[2];
    auto &compressor = compressors[level == kDeflateLevel ? 0 : 1];
    if (!compressor)
        compressor.reset(libdeflate_alloc_compressor(level));
    auto part = std::make_unique<DeflatedPart>();
    if (compressor) {
        const size_t bound = libdeflate_deflate_compress_bound(compressor.get(), size_t(data.size()));
        part->bytes.resize(qsizetype(bound));
        const size_t n = libdeflate_deflate_compress(compressor.get(), data.constData(), size_t(data.size()),
                                                     part->bytes.data(), bound);
        part->bytes.resize(qsizetype(n));
        part->size = zip_uint64_t(data.size());
        part->crc = zip_uint32_t(libdeflate_crc32(0, data.constData(), size_t(data.size())));
        if (n > 0) {
            zip_source_t *src = zip_source_function(za, deflatedPart, part.get());
            if (src)
                part.release(); // freed by the source
            return src;
        }
    }
    zip_error_set(zip_get_error(za), ZIP_ER_MEMORY, 0);
    return nullptr;
}

// Our reference to an archive source.
struct SourceRef {
    zip_source_t *source = nullptr;
    ~SourceRef()
    {
        if (source)
            zip_source_free(source);
    }
};

// A package rebuilt in memory, for libzip: it reads the archive as it is
// and writes the new one into another buffer, so nothing written touches
// what is still being read.
struct MemoryArchive {
    QByteArray in, out;
    qint64 readAt = 0, writeAt = 0;
    zip_error_t error;
    MemoryArchive() { zip_error_init(&error); }
    ~MemoryArchive() { zip_error_fini(&error); }
    // Moves a read or write position as libzip's seek arguments say.
    zip_int64_t seek(qint64 &at, const QByteArray &bytes, void *data, zip_uint64_t length)
    {
        const zip_int64_t to =
            zip_source_seek_compute_offset(zip_uint64_t(at), zip_uint64_t(bytes.size()), data, length, &error);
        if (to < 0)
            return -1;
        at = to;
        return 0;
    }
};

zip_int64_t memoryArchive(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *a = static_cast<MemoryArchive *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        a->readAt = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return readBytes(a->in, a->readAt, data, length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &a->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = st->comp_size = zip_uint64_t(a->in.size());
        st->comp_method = ZIP_CM_STORE;
        st->encryption_method = ZIP_EM_NONE;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&a->error, data, length);
    case ZIP_SOURCE_SEEK:
        return a->seek(a->readAt, a->in, data, length);
    case ZIP_SOURCE_TELL:
        return a->readAt;
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
        a->out.clear();
        a->writeAt = 0;
        return 0;
    case ZIP_SOURCE_WRITE:
        if (a->writeAt + qint64(length) > a->out.size())
            a->out.resize(a->writeAt + qint64(length));
        memcpy(a->out.data() + a->writeAt, data, size_t(length));
        a->writeAt += qint64(length);
        return zip_int64_t(length);
    case ZIP_SOURCE_SEEK_WRITE:
        return a->seek(a->writeAt, a->out, data, length);
    case ZIP_SOURCE_TELL_WRITE:
        return a->writeAt;
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
        zip_error_set(&a->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A package is read and written only at a regular file: never a device,
// a FIFO or a folder at its path (reading one would wait for ever), nor
// anything beside one.
void refuseNonRegular(const QString &path)
{
    if (const QString problem = sys::notRegularFileProblem(path, QStringLiteral("文件")); !problem.isEmpty())
        throw OfficeError(problem);
}

QString xmlErrorText(const pugi::xml_parse_result &r)
{
    switch (r.status) {
    case pugi::status_out_of_memory: return QStringLiteral("内存不足");
    case pugi::status_unrecognized_tag:
    case pugi::status_bad_start_element:
    case pugi::status_bad_end_element:
    case pugi::status_end_element_mismatch:
        return QStringLiteral("元素标记错误（位置 %1）").arg(r.offset);
    case pugi::status_bad_attribute: return QStringLiteral("属性错误（位置 %1）").arg(r.offset);
    case pugi::status_no_document_element: return QStringLiteral("没有内容");
    default: return QStringLiteral("格式错误（位置 %1）").arg(r.offset);
    }
}

// Readers walk elements recursively; real documents nest a few dozen deep.
constexpr int kMaxXmlDepth = 256;

bool depthBeyond(const pugi::xml_document &doc, int limit)
{
    struct Walker : pugi::xml_tree_walker {
        int limit;
        bool over = false;
        bool for_each(pugi::xml_node &) override
        {
            if (depth() > limit) {
                over = true;
                return false;
            }
            return true;
        }
    } w;
    w.limit = limit;
    const_cast<pugi::xml_document &>(doc).traverse(w);
    return w.over;
}

// Fixed bounds on what one package may make us hold, whatever its zip
// directory claims and however its parts point at each other. A real
// working paper stays far below them: a 50,000 x 20 sheet is about 40 MB
// of markup, 5 million elements and attributes, 20 MB of text and values
// and a million cells.
constexpr qint64 kMaxUnpackedBytes = qint64(256) << 20; // every read of every part
constexpr qint64 kMaxNodesPerPart = 12'000'000;         // elements and attributes
// What every read of every part of a file may build, in bytes: an element
// or attribute becomes a node of the tree and what is made of it, a byte
// of text or of an attribute value is held as UTF-16 and copied on its
// way into cells and lines. 24 million nodes, or 96 MB of text alone.
constexpr qint64 kNodeWeight = 16, kValueByteWeight = 4;
constexpr qint64 kMaxReadWeight = 24'000'000 * kNodeWeight;
// What one tree parsed whole may hold (a sheet's rows are read a stretch
// at a time and do not count here): a pugixml node is 64 bytes.
constexpr qint64 kMaxTreeNodes = 4'000'000;
// One text or attribute value, as written: a cell holds at most 32,767
// characters (under 200 KB even written as entities).
constexpr qint64 kMaxValueBytes = qint64(8) << 20;
constexpr qint64 kMaxCells = 2'000'000;                 // all sheets of a workbook
constexpr qint64 kMaxSheets = 10'000;                   // of a workbook

// What each open package has read so far, kept here rather than in the
// class so that the bounds stay a matter of this file.
struct Budget {
    QSet<QString> ours; // parts this program wrote: read again, they cost nothing new
    qint64 bytes = 0;
    qint64 nodes = 0;
    qint64 valueBytes = 0;
    qint64 cells = 0;
    qint64 weight() const { return nodes * kNodeWeight + valueBytes * kValueByteWeight; }
};
QMutex budgetLock;
QHash<const OoxmlPackage *, Budget> budgets;

// What parsing markup would build, counted before parsing: the parsed tree
// is what grows.
struct MarkupSize {
    qint64 nodes = 0;        // elements, attributes and CDATA sections
    qint64 longestValue = 0; // bytes of the longest text or attribute value
    qint64 valueBytes = 0;   // bytes of all of them
};

// Counts markup of code units Unit (UTF-8 or any ASCII-compatible bytes,
// UTF-16, UTF-32). Where it is unsure it counts more, never less, than a
// parser builds: a start tag's attributes are its quoted values, and what
// follows '<!' that is not a comment or CDATA ends at the first '>'.
template <class Unit>
MarkupSize measureMarkup(const Unit *p, const Unit *end)
{
    using View = std::basic_string_view<Unit>;
    using Traits = std::char_traits<Unit>;
    auto ascii = [](const char *text) {
        std::basic_string<Unit> s;
        for (; *text; ++text)
            s += Unit(*text);
        return s;
    };
    static const auto commentOpen = ascii("!--"), commentClose = ascii("-->"), cdataOpen = ascii("![CDATA["),
                      cdataClose = ascii("]]>"), piClose = ascii("?>"), closeTag = ascii(">");
    // Just past `what` from p on, or the end.
    auto past = [end](const Unit *from, const std::basic_string<Unit> &what) {
        const View rest(from, size_t(end - from));
        const size_t at = rest.find(what);
        return at == View::npos ? end : from + at + what.size();
    };
    auto find = [end](const Unit *from, Unit what) {
        const Unit *at = Traits::find(from, size_t(end - from), what);
        return at ? at : end;
    };
    MarkupSize m;
    auto value = [&m](const Unit *from, const Unit *to) {
        const qint64 bytes = (to - from) * qint64(sizeof(Unit));
        m.longestValue = std::max(m.longestValue, bytes);
        m.valueBytes += bytes;
    };
    const Unit *text = p;
    while (p < end) {
        const Unit *lt = find(p, Unit('<'));
        value(text, lt);
        if (lt == end)
            break;
        p = lt + 1;
        const View at(p, size_t(end - p));
        if (at.starts_with(commentOpen)) {
            p = past(p + 3, commentClose);
        } else if (at.starts_with(cdataOpen)) {
            const Unit *close = past(p + 8, cdataClose);
            ++m.nodes;
            value(p + 8, close);
            p = close;
        } else if (p < end && (*p == Unit('!') || *p == Unit('/'))) {
            p = past(p, closeTag);
        } else if (p < end && *p == Unit('?')) {
            p = past(p, piClose);
        } else {
            ++m.nodes; // an element, whose attributes are its quoted values
            for (; p < end && *p != Unit('>'); ++p) {
                if (*p == Unit('"') || *p == Unit('\'')) {
                    const Unit *close = find(p + 1, *p);
                    ++m.nodes;
                    value(p + 1, close);
                    p = close;
                    if (p == end)
                        break;
                }
            }
            if (p < end)
                ++p;
        }
        text = p;
    }
    return m;
}

// Units of another width or byte order, copied into native ones.
template <class Unit>
MarkupSize measureWide(const QByteArray &data, bool bigEndian)
{
    const auto *u = reinterpret_cast<const unsigned char *>(data.constData());
    std::basic_string<Unit> units(size_t(data.size()) / sizeof(Unit), Unit(0));
    for (size_t i = 0; i < units.size(); ++i) {
        quint32 v = 0;
        for (size_t k = 0; k < sizeof(Unit); ++k) {
            const unsigned char b = u[i * sizeof(Unit) + k];
            v |= quint32(b) << (8 * (bigEndian ? sizeof(Unit) - 1 - k : k));
        }
        units[i] = Unit(v);
    }
    return measureMarkup(units.data(), units.data() + units.size());
}

// The same for markup in any encoding the parser detects; nothing for
// bytes that are not markup (a picture).
std::optional<MarkupSize> measureXml(const QByteArray &data)
{
    const auto *u = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    auto starts = [&](std::initializer_list<unsigned char> bytes) {
        if (n < qsizetype(bytes.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char b : bytes)
            if (u[i++] != b)
                return false;
        return true;
    };
    if (starts({0, 0, 0xFE, 0xFF}) || starts({0, 0, 0, '<'}))
        return measureWide<char32_t>(data, true);
    if (starts({0xFF, 0xFE, 0, 0}) || starts({'<', 0, 0, 0}))
        return measureWide<char32_t>(data, false);
    if (starts({0xFE, 0xFF}) || starts({0, '<'}))
        return measureWide<char16_t>(data, true);
    if (starts({0xFF, 0xFE}) || starts({'<', 0}))
        return measureWide<char16_t>(data, false);
    // Markup starts with '<' after an optional mark and white space.
    qsizetype i = starts({0xEF, 0xBB, 0xBF}) ? 3 : 0;
    while (i < n && (u[i] == ' ' || u[i] == '\t' || u[i] == '\r' || u[i] == '\n'))
        ++i;
    if (i >= n || u[i] != '<')
        return std::nullopt;
    return measureMarkup(data.constData(), data.constData() + n);
}

// Parts just saved from what this program staged.
void markOwn(const OoxmlPackage *pkg, const QList<QString> &parts)
{
    QMutexLocker lock(&budgetLock);
    Budget &b = budgets[pkg];
    for (const QString &p : parts)
        b.ours.insert(p);
}

// Part names as readers take them: "/xl/a.xml", "./xl/a.xml" and
// "xl\a.xml" all name xl/a.xml.
QString normalisePart(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (;;) {
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        else if (name.startsWith(QLatin1String("./")))
            name.remove(0, 2);
        else
            return name;
    }
}

// The zip's own records, read beside libzip: libzip trusts the central
// directory alone, so a local header that says otherwise (another name,
// another checksum) would let another unzipper read another file.
struct CentralEntry {
    QByteArray name;
    quint32 crc = 0;
    quint16 flags = 0;
    quint64 localOffset = 0;
};

quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
quint64 le64(const uchar *p) { return quint64(le32(p)) | (quint64(le32(p + 4)) << 32); }

// Empty when the records agree (or the file is too broken for this check,
// which libzip then reports); else why, naming the entry.
QString zipRecordProblem(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    if (size < 22)
        return {};
    const uchar *data = f.map(0, size);
    if (!data)
        return {};
    // The end record, searched from the end past a comment of up to 64 KB.
    qint64 eocd = -1;
    for (qint64 p = size - 22; p >= 0 && p >= size - 22 - 65535; --p)
        if (le32(data + p) == 0x06054b50) {
            eocd = p;
            break;
        }
    if (eocd < 0)
        return {};
    quint64 entries = le16(data + eocd + 10);
    quint64 cdOffset = le32(data + eocd + 16);
    if (eocd >= 20 && le32(data + eocd - 20) == 0x07064b50) {
        const quint64 z = le64(data + eocd - 12);
        if (z + 56 <= quint64(size) && le32(data + z) == 0x06064b50) {
            entries = le64(data + z + 32);
            cdOffset = le64(data + z + 48);
        }
    }
    QList<CentralEntry> list;
    quint64 p = cdOffset;
    for (quint64 k = 0; k < entries; ++k) {
        if (p + 46 > quint64(size) || le32(data + p) != 0x02014b50)
            return {};
        CentralEntry e;
        e.flags = le16(data + p + 8);
        e.crc = le32(data + p + 16);
        const quint32 compressed = le32(data + p + 20), plain = le32(data + p + 24);
        const quint16 nameLen = le16(data + p + 28), extraLen = le16(data + p + 30), commentLen = le16(data + p + 32);
        e.localOffset = le32(data + p + 42);
        if (p + 46 + nameLen + extraLen > quint64(size))
            return {};
        e.name = QByteArray(reinterpret_cast<const char *>(data + p + 46), nameLen);
        if (e.localOffset == 0xFFFFFFFFu) {
            // The zip64 extra field holds the large values in this order.
            const uchar *x = data + p + 46 + nameLen, *xend = x + extraLen;
            while (x + 4 <= xend) {
                const quint16 id = le16(x), len = le16(x + 2);
                if (id == 0x0001) {
                    const uchar *v = x + 4;
                    if (plain == 0xFFFFFFFFu)
                        v += 8;
                    if (compressed == 0xFFFFFFFFu)
                        v += 8;
                    if (v + 8 <= x + 4 + len && v + 8 <= xend)
                        e.localOffset = le64(v);
                    break;
                }
                x += 4 + len;
            }
        }
        list.append(e);
        p += 46 + quint64(nameLen) + extraLen + commentLen;
    }
    for (const CentralEntry &e : list) {
        const QString shown = QString::fromUtf8(e.name);
        const quint64 l = e.localOffset;
        if (l + 30 > quint64(size) || le32(data + l) != 0x04034b50)
            return QStringLiteral("部件“%1”的本地文件头缺失").arg(shown);
        const quint16 nameLen = le16(data + l + 26);
        if (l + 30 + nameLen > quint64(size))
            return QStringLiteral("部件“%1”的本地文件头缺失").arg(shown);
        const QByteArray local(reinterpret_cast<const char *>(data + l + 30), nameLen);
        if (local != e.name)
            return QStringLiteral("部件“%1”的本地文件头写的名称是“%2”，与目录不符").arg(shown, QString::fromUtf8(local));
        // With bit 3 the checksum follows the data instead.
        if (!(le16(data + l + 6) & 0x8) && le32(data + l + 14) != e.crc)
            return QStringLiteral("部件“%1”的本地文件头中的校验码（CRC）与目录不符").arg(shown);
    }
    return {};
}

QString folderOf(const QString &part)
{
    int slash = part.lastIndexOf('/');
    return slash < 0 ? QString() : part.left(slash);
}

} // namespace

QString outOfMemoryText(const QString &path)
{
    return QStringLiteral("读取文件“%1”时内存不足，文件可能已损坏或过大。").arg(QDir::toNativeSeparators(path));
}

QByteArray xmlToBytes(const pugi::xml_document &doc)
{
    std::ostringstream out;
    bool hasDecl = doc.first_child().type() == pugi::node_declaration;
    // Without format_no_declaration pugixml would add a second declaration.
    unsigned flags = pugi::format_raw | pugi::format_no_declaration;
    doc.save(out, "", flags, pugi::encoding_utf8);
    QByteArray body = QByteArray::fromStdString(out.str());
    if (hasDecl)
        return body;
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n") + body;
}

std::unique_ptr<OoxmlPackage> OoxmlPackage::open(const QString &path)
{
    if (QFileInfo(path).isDir())
        throw OfficeError(QStringLiteral("“%1”是文件夹，不是文件。").arg(QDir::toNativeSeparators(path)));
    refuseNonRegular(path);
    if (!QFileInfo(path).isFile())
        throw OfficeError(QStringLiteral("文件“%1”不存在。").arg(QDir::toNativeSeparators(path)));
    std::unique_ptr<OoxmlPackage> pkg(new OoxmlPackage);
    pkg->m_path = path;
    pkg->openReader();
    if (!pkg->m_archived.contains(kContentTypesPart))
        throw OfficeError(QStringLiteral("文件“%1”不是 Office Open XML 文件（缺少内容类型清单）。")
                              .arg(QDir::toNativeSeparators(path)));
    return pkg;
}

std::unique_ptr<OoxmlPackage> OoxmlPackage::create(const QString &path)
{
    std::unique_ptr<OoxmlPackage> pkg(new OoxmlPackage);
    pkg->m_path = path;
    pkg->m_isNew = true;
    pkg->m_contentTypes = std::make_unique<pugi::xml_document>();
    auto types = pkg->m_contentTypes->append_child("Types");
    types.append_attribute("xmlns") = kContentTypesNs;
    pkg->m_contentTypesDirty = true;
    pkg->setDefaultContentType("rels", "application/vnd.openxmlformats-package.relationships+xml");
    pkg->setDefaultContentType("xml", "application/xml");
    return pkg;
}

OoxmlPackage::~OoxmlPackage()
{
    closeReader();
    QMutexLocker lock(&budgetLock);
    budgets.remove(this);
}

void countSheets(const OoxmlPackage &pkg, qint64 sheets)
{
    if (sheets > kMaxSheets)
        throw OfficeError(QStringLiteral("文件“%1”有 %2 张工作表，超出每个工作簿 %3 张的限度，文件可能已损坏。")
                              .arg(QDir::toNativeSeparators(pkg.path()))
                              .arg(sheets)
                              .arg(kMaxSheets));
}

void countCells(const OoxmlPackage &pkg, qint64 cells)
{
    QMutexLocker lock(&budgetLock);
    Budget &b = budgets[&pkg];
    if (cells > kMaxCells - b.cells)
        throw OfficeError(QStringLiteral("文件“%1”的单元格超过 %2 个，超出限度，文件可能已损坏。")
                              .arg(QDir::toNativeSeparators(pkg.path()))
                              .arg(kMaxCells));
    b.cells += cells;
}

void OoxmlPackage::openReader() const
{
    int err = 0;
    QByteArray native = QFile::encodeName(m_path);
    m_reader = zip_open(native.constData(), ZIP_RDONLY, &err);
    if (!m_reader) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        QString why = zipErrorText(&error);
        zip_error_fini(&error);
        throw OfficeError(QStringLiteral("无法打开文件“%1”：%2")
                              .arg(QDir::toNativeSeparators(m_path), why));
    }
    m_archived.clear();
    if (const QString why = zipRecordProblem(m_path); !why.isEmpty()) {
        zip_discard(m_reader);
        m_reader = nullptr;
        throw OfficeError(QStringLiteral("文件“%1”已损坏：%2，无法读取。").arg(QDir::toNativeSeparators(m_path), why));
    }
    // Part names are the same whatever their letter case and however a
    // writer spelt the path; two entries of one name would let each reader
    // take another part.
    QSet<QString> folded;
    zip_int64_t n = zip_get_num_entries(m_reader, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *name = zip_get_name(m_reader, i, ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString part = QString::fromUtf8(name);
        const QString key = normalisePart(part).toLower();
        if (folded.contains(key)) {
            zip_discard(m_reader);
            m_reader = nullptr;
            m_archived.clear();
            throw OfficeError(QStringLiteral("文件“%1”中有两个同名的部件“%2”，文件可能已损坏，无法读取。")
                                  .arg(QDir::toNativeSeparators(m_path), part));
        }
        folded.insert(key);
        m_archived.insert(part);
    }
}

void OoxmlPackage::closeReader()
{
    if (m_reader) {
        zip_discard(m_reader);
        m_reader = nullptr;
    }
}

QStringList OoxmlPackage::partNames() const
{
    QSet<QString> names = m_archived;
    names.subtract(m_removed);
    for (auto it = m_staged.keyBegin(); it != m_staged.keyEnd(); ++it)
        names.insert(*it);
    QStringList list(names.begin(), names.end());
    list.sort();
    return list;
}

bool OoxmlPackage::hasPart(const QString &name) const
{
    QString n = normalisePart(name);
    if (m_staged.contains(n))
        return true;
    return m_archived.contains(n) && !m_removed.contains(n);
}

QByteArray OoxmlPackage::readPart(const QString &name) const
{
    QString n = normalisePart(name);
    auto it = m_staged.constFind(n);
    if (it != m_staged.constEnd())
        return *it;
    if (!m_reader && !m_isNew && m_archived.contains(n))
        openReader();
    if (!m_reader || !m_archived.contains(n) || m_removed.contains(n))
        throw OfficeError(QStringLiteral("文件“%1”中缺少部件“%2”。")
                              .arg(QDir::toNativeSeparators(m_path), n));
    QByteArray utf8 = n.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_reader, utf8.constData(), 0, &st) != 0)
        throw OfficeError(QStringLiteral("无法读取文件“%1”中的部件“%2”。")
                              .arg(QDir::toNativeSeparators(m_path), n));
    zip_file_t *f = zip_fopen_index(m_reader, st.index, 0);
    if (!f)
        throw OfficeError(QStringLiteral("无法读取文件“%1”中的部件“%2”：%3")
                              .arg(QDir::toNativeSeparators(m_path), n, zipErrorText(zip_get_error(m_reader))));
    const QString file = QDir::toNativeSeparators(m_path);
    bool own = false;
    {
        // Every read counts: parts that several others point at are read
        // as often as they are pointed at. What this program wrote itself
        // is not the file's claim.
        QMutexLocker lock(&budgetLock);
        Budget &b = budgets[this];
        own = b.ours.contains(n);
        if (!own && qint64(st.size) > kMaxUnpackedBytes - b.bytes) {
            zip_fclose(f);
            throw OfficeError(QStringLiteral("文件“%1”中的部件“%2”解压后有 %3 MB，连同已读的部件超出 %4 MB 的限度，文件可能已损坏。")
                                  .arg(file, n)
                                  .arg(qint64(st.size) >> 20)
                                  .arg(kMaxUnpackedBytes >> 20));
        }
        if (!own)
            b.bytes += qint64(st.size);
    }
    QByteArray data;
    try {
        data.resize(qsizetype(st.size));
    } catch (const std::bad_alloc &) {
        zip_fclose(f);
        throw OfficeError(outOfMemoryText(m_path));
    }
    zip_int64_t got = st.size ? zip_fread(f, data.data(), st.size) : 0;
    zip_fclose(f);
    if (got != zip_int64_t(st.size))
        throw OfficeError(QStringLiteral("文件“%1”中的部件“%2”已损坏。")
                              .arg(QDir::toNativeSeparators(m_path), n));
    // libzip checks the checksum only when a read goes past the end; a part
    // read to its stated size is checked here.
    if ((st.valid & ZIP_STAT_CRC)
        && zip_uint32_t(libdeflate_crc32(0, data.constData(), size_t(data.size()))) != st.crc)
        throw OfficeError(QStringLiteral("文件“%1”中的部件“%2”的校验码（CRC）不符，文件已损坏，无法读取。")
                              .arg(QDir::toNativeSeparators(m_path), n));
    if (own)
        return data;
    const std::optional<MarkupSize> markup = readingFile(m_path, [&] { return measureXml(data); });
    if (!markup)
        return data;
    if (markup->longestValue > kMaxValueBytes)
        throw OfficeError(QStringLiteral("文件“%1”中的部件“%2”有一段 %3 MB 的文字或属性值，超出 %4 MB 的限度，文件可能已损坏。")
                              .arg(file, n)
                              .arg(QString::number(double(markup->longestValue) / (1 << 20), 'f', 1))
                              .arg(kMaxValueBytes >> 20));
    if (markup->nodes > kMaxNodesPerPart)
        throw OfficeError(QStringLiteral("文件“%1”中的部件“%2”有 %3 个元素和属性，超出每个部件 %4 个的限度，文件可能已损坏。")
                              .arg(file, n)
                              .arg(markup->nodes)
                              .arg(kMaxNodesPerPart));
    QMutexLocker lock(&budgetLock);
    Budget &b = budgets[this];
    b.nodes += markup->nodes;
    b.valueBytes += markup->valueBytes;
    if (b.weight() > kMaxReadWeight)
        throw OfficeError(QStringLiteral("文件“%1”读到部件“%2”时已有 %3 个元素和属性、%4 MB 文字，超出每个文件的读取限度，文件可能已损坏或过大。")
                              .arg(file, n)
                              .arg(b.nodes)
                              .arg(QString::number(double(b.valueBytes) / (1 << 20), 'f', 1)));
    return data;
}

qint64 OoxmlPackage::archiveSize() const
{
    return QFileInfo(m_path).size();
}

qint64 OoxmlPackage::maxPartSize() const
{
    // Every part read counts against one fixed budget of the package.
    return kMaxUnpackedBytes;
}

void OoxmlPackage::writePart(const QString &name, const QByteArray &data)
{
    QString n = normalisePart(name);
    m_staged[n] = data;
    m_removed.remove(n);
}

void OoxmlPackage::removePart(const QString &name)
{
    QString n = normalisePart(name);
    m_staged.remove(n);
    if (m_archived.contains(n))
        m_removed.insert(n);
    removeOverrideContentType(n);
    // A removed part takes its own relationships with it.
    QString rels = relsPartName(n);
    m_rels.remove(rels);
    m_relsDirty.remove(rels);
    m_staged.remove(rels);
    if (m_archived.contains(rels))
        m_removed.insert(rels);
}

bool OoxmlPackage::isPartChanged(const QString &name) const
{
    QString n = normalisePart(name);
    return m_staged.contains(n) || m_removed.contains(n);
}

bool OoxmlPackage::isModified() const
{
    return m_isNew || !m_staged.isEmpty() || !m_removed.isEmpty() || m_contentTypesDirty
           || !m_relsDirty.isEmpty();
}

void OoxmlPackage::loadXml(const QString &name, pugi::xml_document &doc) const
{
    loadXml(name, readPart(name), doc);
}

void checkTreeSize(const OoxmlPackage &pkg, const QString &part, const char *data, qsizetype size)
{
    // A stretch of a sheet's rows need not start as a part does.
    std::optional<MarkupSize> markup = measureXml(QByteArray::fromRawData(data, size));
    if (!markup)
        markup = measureMarkup(data, data + size);
    if (markup->nodes > kMaxTreeNodes)
        throw OfficeError(QStringLiteral("文件“%1”中的部件“%2”一次要读入 %3 个元素和属性，超出 %4 个的限度，文件可能已损坏。")
                              .arg(QDir::toNativeSeparators(pkg.path()), normalisePart(part))
                              .arg(markup->nodes)
                              .arg(kMaxTreeNodes));
}

bool OoxmlPackage::loadXmlIfWellFormed(const QString &name, const QByteArray &data, pugi::xml_document &doc,
                                       QString *why) const
{
    checkTreeSize(*this, name, data.constData(), data.size());
    pugi::xml_parse_result r = doc.load_buffer(data.constData(), size_t(data.size()), kXmlParseOptions,
                                               pugi::encoding_auto);
    if (!r) {
        if (r.status == pugi::status_out_of_memory)
            throw OfficeError(outOfMemoryText(m_path));
        doc.reset();
        if (why)
            *why = xmlErrorText(r);
        return false;
    }
    if (depthBeyond(doc, kMaxXmlDepth)) {
        doc.reset();
        throw OfficeError(QStringLiteral("文件“%1”中的部件“%2”嵌套超过 %3 层，无法读取。")
                              .arg(QDir::toNativeSeparators(m_path), normalisePart(name))
                              .arg(kMaxXmlDepth));
    }
    return true;
}

void OoxmlPackage::loadXml(const QString &name, const QByteArray &data, pugi::xml_document &doc) const
{
    QString why;
    if (!loadXmlIfWellFormed(name, data, doc, &why))
        throw OfficeError(QStringLiteral("文件“%1”中的部件“%2”不是合法的 XML：%3")
                              .arg(QDir::toNativeSeparators(m_path), normalisePart(name), why));
}

void OoxmlPackage::storeXml(const QString &name, const pugi::xml_document &doc)
{
    writePart(name, xmlToBytes(doc));
}

// ---------------------------------------------------------------- content types

pugi::xml_document &OoxmlPackage::contentTypesDoc() const
{
    if (!m_contentTypes) {
        auto doc = std::make_unique<pugi::xml_document>();
        loadXml(kContentTypesPart, *doc);
        m_contentTypes = std::move(doc);
    }
    return *m_contentTypes;
}

QString OoxmlPackage::contentType(const QString &partName) const
{
    QString n = "/" + normalisePart(partName);
    auto types = contentTypesDoc().child("Types");
    for (auto o : types.children("Override"))
        if (QString::fromUtf8(o.attribute("PartName").value()).compare(n, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(o.attribute("ContentType").value());
    QString ext = QFileInfo(n).suffix();
    for (auto d : types.children("Default"))
        if (QString::fromUtf8(d.attribute("Extension").value()).compare(ext, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(d.attribute("ContentType").value());
    return {};
}

void OoxmlPackage::setDefaultContentType(const QString &extension, const QString &type)
{
    auto types = contentTypesDoc().child("Types");
    for (auto d : types.children("Default")) {
        if (QString::fromUtf8(d.attribute("Extension").value()).compare(extension, Qt::CaseInsensitive) == 0) {
            if (QString::fromUtf8(d.attribute("ContentType").value()) != type) {
                d.attribute("ContentType").set_value(type.toUtf8().constData());
                m_contentTypesDirty = true;
            }
            return;
        }
    }
    // Defaults come before overrides, as producers write them.
    pugi::xml_node firstOverride = types.child("Override");
    auto d = firstOverride ? types.insert_child_before("Default", firstOverride) : types.append_child("Default");
    d.append_attribute("Extension") = extension.toUtf8().constData();
    d.append_attribute("ContentType") = type.toUtf8().constData();
    m_contentTypesDirty = true;
}

void OoxmlPackage::setOverrideContentType(const QString &partName, const QString &type)
{
    QString n = "/" + normalisePart(partName);
    auto types = contentTypesDoc().child("Types");
    for (auto o : types.children("Override")) {
        if (QString::fromUtf8(o.attribute("PartName").value()).compare(n, Qt::CaseInsensitive) == 0) {
            if (QString::fromUtf8(o.attribute("ContentType").value()) != type) {
                o.attribute("ContentType").set_value(type.toUtf8().constData());
                m_contentTypesDirty = true;
            }
            return;
        }
    }
    auto o = types.append_child("Override");
    o.append_attribute("PartName") = n.toUtf8().constData();
    o.append_attribute("ContentType") = type.toUtf8().constData();
    m_contentTypesDirty = true;
}

void OoxmlPackage::removeOverrideContentType(const QString &partName)
{
    if (!m_contentTypes && !hasPart(kContentTypesPart))
        return;
    QString n = "/" + normalisePart(partName);
    auto types = contentTypesDoc().child("Types");
    for (auto o = types.child("Override"); o;) {
        auto next = o.next_sibling("Override");
        if (QString::fromUtf8(o.attribute("PartName").value()).compare(n, Qt::CaseInsensitive) == 0) {
            types.remove_child(o);
            m_contentTypesDirty = true;
        }
        o = next;
    }
}

// ---------------------------------------------------------------- relationships

QString OoxmlPackage::relsPartName(const QString &source)
{
    QString s = normalisePart(source);
    if (s.isEmpty())
        return "_rels/.rels";
    QString folder = folderOf(s);
    QString file = s.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + "/") + "_rels/" + file + ".rels";
}

pugi::xml_document &OoxmlPackage::relsDoc(const QString &source) const
{
    QString name = relsPartName(source);
    auto it = m_rels.find(name);
    if (it != m_rels.end())
        return **it;
    auto doc = std::make_shared<pugi::xml_document>();
    if (hasPart(name)) {
        loadXml(name, *doc);
    } else {
        auto root = doc->append_child("Relationships");
        root.append_attribute("xmlns") = kRelsNs;
    }
    m_rels.insert(name, doc);
    return *doc;
}

void OoxmlPackage::markRelsDirty(const QString &source)
{
    m_relsDirty.insert(relsPartName(source));
}

QList<Relationship> OoxmlPackage::relationships(const QString &source) const
{
    QList<Relationship> list;
    if (!m_rels.contains(relsPartName(source)) && !hasPart(relsPartName(source)))
        return list;
    for (auto r : relsDoc(source).child("Relationships").children("Relationship")) {
        Relationship rel;
        rel.id = QString::fromUtf8(r.attribute("Id").value());
        rel.type = QString::fromUtf8(r.attribute("Type").value());
        rel.target = QString::fromUtf8(r.attribute("Target").value());
        rel.external = QString::fromUtf8(r.attribute("TargetMode").value()) == "External";
        list.append(rel);
    }
    return list;
}

QString OoxmlPackage::addRelationship(const QString &source, const QString &type, const QString &target,
                                      bool external)
{
    auto root = relsDoc(source).child("Relationships");
    QSet<QString> used;
    for (auto r : root.children("Relationship"))
        used.insert(QString::fromUtf8(r.attribute("Id").value()));
    int n = 1;
    while (used.contains(QStringLiteral("rId%1").arg(n)))
        ++n;
    QString id = QStringLiteral("rId%1").arg(n);
    auto r = root.append_child("Relationship");
    r.append_attribute("Id") = id.toUtf8().constData();
    r.append_attribute("Type") = type.toUtf8().constData();
    r.append_attribute("Target") = target.toUtf8().constData();
    if (external)
        r.append_attribute("TargetMode") = "External";
    markRelsDirty(source);
    return id;
}

void OoxmlPackage::removeRelationship(const QString &source, const QString &id)
{
    auto root = relsDoc(source).child("Relationships");
    for (auto r : root.children("Relationship")) {
        if (QString::fromUtf8(r.attribute("Id").value()) == id) {
            root.remove_child(r);
            markRelsDirty(source);
            return;
        }
    }
}

std::optional<Relationship> OoxmlPackage::relationshipById(const QString &source, const QString &id) const
{
    for (const auto &r : relationships(source))
        if (r.id == id)
            return r;
    return std::nullopt;
}

QList<Relationship> OoxmlPackage::relationshipsByType(const QString &source, const QString &type) const
{
    QList<Relationship> out;
    for (const auto &r : relationships(source))
        if (r.type == type)
            out.append(r);
    return out;
}

std::optional<Relationship> OoxmlPackage::relationshipByTarget(const QString &source,
                                                               const QString &partName) const
{
    QString want = normalisePart(partName);
    for (const auto &r : relationships(source))
        if (!r.external && resolveTarget(source, r.target).compare(want, Qt::CaseInsensitive) == 0)
            return r;
    return std::nullopt;
}

QString OoxmlPackage::resolveTarget(const QString &source, const QString &target)
{
    if (target.startsWith('/'))
        return QDir::cleanPath(target).mid(1);
    QString base = folderOf(normalisePart(source));
    QString joined = base.isEmpty() ? target : base + "/" + target;
    QString clean = QDir::cleanPath(joined);
    while (clean.startsWith("../"))
        clean.remove(0, 3);
    return normalisePart(clean);
}

QString OoxmlPackage::relativeTarget(const QString &source, const QString &partName)
{
    QString base = folderOf(normalisePart(source));
    QString part = normalisePart(partName);
    if (base.isEmpty())
        return part;
    QStringList from = base.split('/');
    QStringList to = part.split('/');
    int common = 0;
    while (common < from.size() && common < to.size() - 1 && from[common] == to[common])
        ++common;
    QStringList out;
    for (int i = common; i < from.size(); ++i)
        out << "..";
    for (int i = common; i < to.size(); ++i)
        out << to[i];
    return out.join('/');
}

void OoxmlPackage::requireTargetKind(const QString &source, const QString &relId, const QString &part,
                                     std::initializer_list<const char *> kinds) const
{
    const QString type = contentType(part);
    if (type.isEmpty() || type == QLatin1String("application/xml") || type == QLatin1String("text/xml"))
        return;
    for (const char *kind : kinds)
        if (type.endsWith(QLatin1String(kind)))
            return;
    throw OfficeError(QStringLiteral("文件“%1”已损坏：部件“%2”的关系“%3”指向的部件“%4”类型不对（%5），无法读取。")
                          .arg(QDir::toNativeSeparators(m_path), source.isEmpty() ? QStringLiteral("/") : normalisePart(source),
                               relId, normalisePart(part), type));
}

QString OoxmlPackage::freePartName(const QString &prefix, const QString &suffix) const
{
    for (int n = 1;; ++n) {
        QString name = QStringLiteral("%1%2%3").arg(normalisePart(prefix)).arg(n).arg(suffix);
        if (!hasPart(name))
            return name;
    }
}

// ---------------------------------------------------------------- saving

void OoxmlPackage::flushMetadata()
{
    if (m_contentTypesDirty && m_contentTypes) {
        writePart(kContentTypesPart, xmlToBytes(*m_contentTypes));
        m_contentTypesDirty = false;
    }
    for (const QString &name : std::as_const(m_relsDirty)) {
        auto doc = m_rels.value(name);
        if (!doc)
            continue;
        if (!doc->child("Relationships").child("Relationship")) {
            // An empty relationships part is dropped rather than written.
            m_staged.remove(name);
            if (m_archived.contains(name))
                m_removed.insert(name);
        } else {
            writePart(name, xmlToBytes(*doc));
        }
    }
    m_relsDirty.clear();
}

void OoxmlPackage::writeNewArchive(const QString &path)
{
    // Built in memory and written in one go, as save() does; the file at
    // the path, if any, stays as it was until the new one replaces it.
    MemoryArchive memory;
    zip_error_t error;
    zip_error_init(&error);
    zip_t *za = nullptr;
    SourceRef archive{zip_source_function_create(memoryArchive, &memory, &error)};
    if (archive.source)
        za = zip_open_from_source(archive.source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!za)
        throw OfficeError(QStringLiteral("无法建立文件“%1”。").arg(QDir::toNativeSeparators(path)));
    zip_source_keep(archive.source); // the archive outlives zip_close
    auto fail = [&](const QString &why) {
        zip_discard(za);
        throw OfficeError(QStringLiteral("无法保存文件“%1”：%2").arg(QDir::toNativeSeparators(path), why));
    };
    // The content-types part goes first, as Office writes it.
    QStringList names = m_staged.keys();
    names.removeAll(kContentTypesPart);
    names.prepend(kContentTypesPart);
    for (const QString &name : names) {
        zip_source_t *src = deflatedSource(za, m_staged[name]);
        const zip_int64_t idx = src ? zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            if (src)
                zip_source_free(src);
            fail(zipErrorText(zip_get_error(za)));
        }
    }
    if (zip_close(za) != 0)
        fail(zipErrorText(zip_get_error(za)));
    if (memory.out.isEmpty())
        throw OfficeError(QStringLiteral("无法保存文件“%1”：%2").arg(QDir::toNativeSeparators(path), zipErrorText(ZIP_ER_INCONS)));
    if (const QString why = sys::writeOutputFile(path, memory.out, QStringLiteral("文件")); !why.isEmpty())
        throw OfficeError(why);
}

void OoxmlPackage::save()
{
    refuseNonRegular(m_path);
    flushMetadata();
    if (m_isNew) {
        writeNewArchive(m_path);
        m_isNew = false;
        // The file holds what was staged; it is read again only when a
        // part is, like a package saved in place.
        m_archived.clear();
        markOwn(this, m_staged.keys());
        for (auto it = m_staged.keyBegin(); it != m_staged.keyEnd(); ++it)
            m_archived.insert(*it);
        m_staged.clear();
        m_removed.clear();
        return;
    }
    if (m_staged.isEmpty() && m_removed.isEmpty())
        return;
    closeReader();
    // The archive is rebuilt in memory and written in one go: libzip's
    // file writer spends a system call on every few bytes.
    zip_t *za = nullptr;
    auto fail = [&](const QString &why) {
        if (za)
            zip_discard(za);
        try {
            openReader();
        } catch (const OfficeError &) {
        }
        throw OfficeError(QStringLiteral("无法保存文件“%1”：%2").arg(QDir::toNativeSeparators(m_path), why));
    };
    MemoryArchive memory;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        fail(zipErrorText(file.exists() ? ZIP_ER_OPEN : ZIP_ER_NOENT));
    memory.in = file.readAll();
    file.close();
    zip_error_t error;
    zip_error_init(&error);
    SourceRef archive{zip_source_function_create(memoryArchive, &memory, &error)};
    if (archive.source)
        za = zip_open_from_source(archive.source, 0, &error);
    if (!za) {
        const QString why = zipErrorText(&error);
        zip_error_fini(&error);
        fail(why);
    }
    zip_error_fini(&error);
    zip_source_keep(archive.source);  // the archive outlives zip_close
    for (const QString &name : std::as_const(m_removed)) {
        zip_int64_t idx = zip_name_locate(za, name.toUtf8().constData(), 0);
        if (idx >= 0 && zip_delete(za, zip_uint64_t(idx)) != 0)
            fail(zipErrorText(zip_get_error(za)));
    }
    for (auto it = m_staged.constBegin(); it != m_staged.constEnd(); ++it) {
        zip_source_t *src = deflatedSource(za, it.value());
        if (!src)
            fail(zipErrorText(zip_get_error(za)));
        QByteArray name = it.key().toUtf8();
        zip_int64_t idx = zip_name_locate(za, name.constData(), 0);
        if (idx >= 0 ? zip_file_replace(za, zip_uint64_t(idx), src, 0) != 0
                     : (idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8)) < 0) {
            zip_source_free(src);
            fail(zipErrorText(zip_get_error(za)));
        }
    }
    if (zip_close(za) != 0)
        fail(zipErrorText(zip_get_error(za)));
    za = nullptr;
    if (memory.out.isEmpty())  // libzip removes an archive left without entries
        fail(zipErrorText(ZIP_ER_INCONS));
    if (const QString why = sys::writeOutputFile(m_path, memory.out, QStringLiteral("文件")); !why.isEmpty()) {
        try {
            openReader();
        } catch (const OfficeError &) {
        }
        throw OfficeError(why);
    }
    m_archived.subtract(m_removed);
    markOwn(this, m_staged.keys());
    for (auto it = m_staged.keyBegin(); it != m_staged.keyEnd(); ++it)
        m_archived.insert(*it);
    m_staged.clear();
    m_removed.clear();
}

void OoxmlPackage::saveAs(const QString &path)
{
    refuseNonRegular(path);
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(m_path).absoluteFilePath()) {
        save();
        return;
    }
    if (m_isNew) {
        m_path = path;
        save();
        return;
    }
    // Built in a temporary copy beside the target, which takes the
    // target's place only when the package is saved whole.
    sys::OutputFile out(path, QStringLiteral("文件"));
    const QString tmp = out.temporaryPath();
    if (tmp.isEmpty())
        throw OfficeError(out.problem());
    {
        QFile in(m_path), copy(tmp);
        if (!in.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly) || copy.write(in.readAll()) != in.size() ||
            !copy.flush())
            throw OfficeError(QStringLiteral("无法建立文件“%1”。").arg(QDir::toNativeSeparators(path)));
    }
    QString old = m_path;
    closeReader();
    m_path = tmp;
    try {
        openReader();
        save();
    } catch (const OfficeError &e) {
        closeReader();
        m_path = old;
        openReader();
        QString text = e.message();
        throw OfficeError(text.replace(QDir::toNativeSeparators(tmp), QDir::toNativeSeparators(path)));
    } catch (...) {
        closeReader();
        m_path = old;
        openReader();
        throw;
    }
    closeReader();
    if (const QString why = out.commit(); !why.isEmpty()) {
        m_path = old;
        openReader();
        throw OfficeError(why);
    }
    m_path = path;
    openReader();
}

} // namespace ad::office
