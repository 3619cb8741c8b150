#include "platform/sources/paradox_source.h"

#include "platform/sources/folder_tables.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTime>
#include <cstring>

namespace ad::sources {

namespace {

// Field type codes of the .DB header.
enum : uchar {
    PxAlpha = 0x01, PxDate = 0x02, PxShort = 0x03, PxLong = 0x04, PxCurrency = 0x05,
    PxNumber = 0x06, PxLogical = 0x09, PxMemo = 0x0C, PxBlob = 0x0D, PxFmtMemo = 0x0E,
    PxOle = 0x0F, PxGraphic = 0x10, PxTime = 0x14, PxTimestamp = 0x15, PxAutoInc = 0x16,
    PxBcd = 0x17, PxBytes = 0x18,
};

constexpr qint64 kJulianDayBeforeYear1 = 1721425;  // day 1 of the format is 0001-01-01

QString nativeName(uchar t)
{
    switch (t) {
    case PxAlpha: return "A";
    case PxDate: return "D";
    case PxShort: return "S";
    case PxLong: return "I";
    case PxCurrency: return "$";
    case PxNumber: return "N";
    case PxLogical: return "L";
    case PxMemo: return "M";
    case PxBlob: return "B";
    case PxFmtMemo: return "F";
    case PxOle: return "O";
    case PxGraphic: return "G";
    case PxTime: return "T";
    case PxTimestamp: return "@";
    case PxAutoInc: return "+";
    case PxBcd: return "#";
    case PxBytes: return "Y";
    default: return QString("?%1").arg(t);
    }
}

ValueType valueTypeOf(uchar t)
{
    switch (t) {
    case PxAlpha:
    case PxMemo:
    case PxFmtMemo:
        return ValueType::Text;
    case PxDate: return ValueType::Date;
    case PxShort:
    case PxLong:
    case PxAutoInc:
        return ValueType::Integer;
    case PxCurrency:
    case PxNumber:
        return ValueType::Number;
    case PxLogical: return ValueType::Boolean;
    case PxTime: return ValueType::Time;
    case PxTimestamp: return ValueType::DateTime;
    default: return ValueType::Unsupported;
    }
}

// Sizes fixed by the type; 0 = size given by the header (text, memo leaders, BCD, bytes).
int fixedSize(uchar t)
{
    switch (t) {
    case PxDate:
    case PxLong:
    case PxAutoInc:
    case PxTime:
        return 4;
    case PxShort: return 2;
    case PxCurrency:
    case PxNumber:
    case PxTimestamp:
        return 8;
    case PxLogical: return 1;
    default: return 0;
    }
}

quint16 le16(const char *p) { return quint16(uchar(p[0]) | (uchar(p[1]) << 8)); }
quint32 le32(const char *p) { return uchar(p[0]) | (uchar(p[1]) << 8) | (uchar(p[2]) << 16) | (quint32(uchar(p[3])) << 24); }

// Integers are big-endian with the sign bit flipped; all zero bytes are NULL.
std::optional<qint64> decodeInteger(const char *p, int n)
{
    bool zero = true;
    for (int i = 0; i < n; ++i)
        zero = zero && p[i] == 0;
    if (zero)
        return std::nullopt;
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | uchar(p[i]);
    v ^= quint64(1) << (8 * n - 1);
    const int shift = 64 - 8 * n;
    return qint64(v << shift) >> shift;
}

// Doubles are big-endian; positives have the sign bit flipped, negatives every bit.
std::optional<double> decodeDouble(const char *p)
{
    uchar b[8];
    bool zero = true;
    for (int i = 0; i < 8; ++i) {
        b[i] = uchar(p[i]);
        zero = zero && b[i] == 0;
    }
    if (zero)
        return std::nullopt;
    if (b[0] & 0x80)
        b[0] ^= 0x80;
    else
        for (uchar &x : b)
            x = uchar(~x);
    quint64 bits = 0;
    for (uchar x : b)
        bits = (bits << 8) | x;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

QDate dateFromDays(qint64 days)
{
    return QDate::fromJulianDay(kJulianDayBeforeYear1 + days);
}

} // namespace

ParadoxTable::ParadoxTable(QByteArray bytes, const QString &name) : m_bytes(std::move(bytes)), m_name(name)
{
    readHeader(m_bytes, m_bytes.size());
    checkRecordCount();
}

// Walks the block chain by the blocks' own headers: a header that claims
// other records than the blocks hold is damaged, and reading on would give
// the rows that happen to be there as if they were all.
void ParadoxTable::checkRecordCount() const
{
    const std::shared_ptr<QIODevice> in = openData();
    const qint64 size = in->size();
    qint64 held = 0;
    QSet<int> seen;
    char head[6];
    for (int block = m_firstBlock; block != 0 && !(m_records == 0 && m_fileBlocks == 0);) {
        if (seen.contains(block))
            throw SourceError(QStringLiteral("%1 的数据块链损坏（第 %2 块重复出现）").arg(m_name).arg(block));
        seen.insert(block);
        const qint64 offset = m_headerSize + qint64(block - 1) * m_blockSize;
        if (offset + 6 > size || !in->seek(offset) || in->read(head, 6) != 6)
            throw SourceError(QStringLiteral("%1 不完整：第 %2 个数据块超出文件").arg(m_name).arg(block));
        const qint16 lastOffset = qint16(le16(head + 4));
        held += lastOffset < 0 ? 0 : lastOffset / m_recordSize + 1;
        block = le16(head);
    }
    if (held != m_records)
        throw SourceError(QStringLiteral("%1 的文件头记录数为 %2，但数据块中有 %3 条记录，文件头可能已损坏")
                              .arg(m_name)
                              .arg(m_records)
                              .arg(held));
}

void ParadoxTable::readHeader(const QByteArray &head, qint64 size)
{
    const auto bad = [&](const QString &why) {
        return SourceError(QStringLiteral("%1 不是有效的 Paradox 数据表（%2）").arg(m_name, why));
    };
    const char *d = head.constData();
    if (size < 0x58 || head.size() < 0x58)
        throw bad(QStringLiteral("文件头不完整"));
    m_recordSize = le16(d);
    m_headerSize = le16(d + 2);
    const uchar fileType = uchar(d[4]);
    const uchar maxTableSize = uchar(d[5]);
    m_records = le32(d + 6);
    m_fileBlocks = le16(d + 0x0C);
    m_firstBlock = le16(d + 0x0E);
    const int fieldCount = le16(d + 0x21);
    const quint32 encryption = le32(d + 0x25);
    const uchar version = uchar(d[0x39]);

    if (fileType != 0 && fileType != 2)
        throw bad(QStringLiteral("文件类型 %1 不是数据表，不支持").arg(fileType));
    if (maxTableSize < 1 || maxTableSize > 32)
        throw bad(QStringLiteral("块大小 %1 无效").arg(maxTableSize));
    m_blockSize = maxTableSize * 0x400;
    if (m_headerSize < 0x58 || m_headerSize > size || m_headerSize > head.size())
        throw bad(QStringLiteral("文件头长度 %1 无效").arg(m_headerSize));
    if (fieldCount < 1 || fieldCount > 255 || m_recordSize < 1)
        throw bad(QStringLiteral("字段数或记录长度无效"));
    if (encryption != 0)
        throw SourceError(QStringLiteral("%1 是加密（设有口令）的 Paradox 表，不支持读取").arg(m_name));

    // Paradox 4 and later add a second header part ending at 0x78.
    const bool extended = version >= 5;
    if (extended && m_headerSize < 0x78)
        throw bad(QStringLiteral("文件头长度 %1 短于版本 %2 的文件头").arg(m_headerSize).arg(version));
    qint64 pos = extended ? 0x78 : 0x58;
    if (extended) {
        const int cp = le16(d + 0x6A);
        if (cp == 936 || cp == 950)
            m_codePage = QString::number(cp);
    }
    if (pos + 2 * fieldCount > m_headerSize)
        throw bad(QStringLiteral("字段说明超出文件头"));
    int width = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const Field f{uchar(d[pos + 2 * i]), uchar(d[pos + 2 * i + 1])};
        const int fixed = fixedSize(f.type);
        if (f.size < 1 || (fixed && f.size != fixed))
            throw bad(QStringLiteral("第 %1 个字段的长度 %2 无效").arg(i + 1).arg(f.size));
        width += f.size;
        m_fields << f;
    }
    if (width != m_recordSize)
        throw bad(QStringLiteral("字段长度之和 %1 与记录长度 %2 不符").arg(width).arg(m_recordSize));
    pos += 2 * fieldCount;

    // Table-name pointer and one pointer per field name, then the table name.
    pos += 4 + 4 * fieldCount;
    pos += version >= 0x0C ? 261 : 79;
    for (int i = 0; i < fieldCount; ++i) {
        if (pos >= m_headerSize)
            throw bad(QStringLiteral("字段名超出文件头"));
        const qint64 end = head.indexOf('\0', pos);
        if (end < 0 || end >= m_headerSize)
            throw bad(QStringLiteral("字段名超出文件头"));
        Column c;
        c.name = sys::decode(head.mid(pos, end - pos), m_codePage);
        c.type = valueTypeOf(m_fields[i].type);
        c.nativeType = nativeName(m_fields[i].type);
        c.size = m_fields[i].size;
        m_columns << c;
        pos = end + 1;
    }
    if (m_recordSize > m_blockSize - 6)
        throw bad(QStringLiteral("记录长度大于数据块"));
    // Counts the file cannot hold are a damaged or forged header: reading
    // on would give the rows that happen to be there as if they were all.
    const qint64 data = size - m_headerSize;
    const qint64 blocksHeld = (data + m_blockSize - 1) / m_blockSize;
    if (m_fileBlocks > blocksHeld)
        throw SourceError(QStringLiteral("%1 的文件头数据块数为 %2，但文件只能容纳 %3 块，文件头可能已损坏")
                              .arg(m_name).arg(m_fileBlocks).arg(blocksHeld));
    if (m_records > data / m_recordSize)
        throw SourceError(QStringLiteral("%1 的文件头记录数为 %2，但文件只能容纳 %3 条记录，文件头可能已损坏")
                              .arg(m_name).arg(m_records).arg(data / m_recordSize));
}

ParadoxTable ParadoxTable::load(const QString &file)
{
    // The header and the blocks are read through this one checked open.
    auto f = std::make_shared<QFile>();
    if (QString why; !sys::openClientFile(*f, file, &why))
        throw SourceError(why);
    ParadoxTable t(QFileInfo(file).fileName());
    t.m_file = f;
    // The header length is a 16-bit number: its first 64 KB hold it whole.
    t.readHeader(f->read(0x10000), f->size());
    t.checkRecordCount();
    return t;
}

std::shared_ptr<QIODevice> ParadoxTable::openData() const
{
    if (m_file)
        return m_file;
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(m_bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

class ParadoxCursor : public RowCursor {
public:
    explicit ParadoxCursor(const ParadoxTable &t) : m_t(t), m_in(t.openData()), m_size(m_in->size())
    {
        for (int i = 0; i < t.m_fields.size(); ++i)
            if (t.m_columns[i].type == ValueType::Unsupported)
                throw SourceError(QStringLiteral("%1 的字段 %2 为 Paradox 类型 %3，不支持读取")
                                      .arg(t.m_name, t.m_columns[i].name, t.m_columns[i].nativeType));
        m_block = t.m_firstBlock;
        m_values.resize(t.m_fields.size());
    }

    bool next() override
    {
        while (m_inBlock >= m_blockRecords) {
            if (!enterBlock())
                return false;
        }
        const char *rec = m_data.constData() + 6 + qint64(m_inBlock) * m_t.m_recordSize;
        for (int i = 0; i < m_t.m_fields.size(); ++i) {
            m_values[i] = decode(m_t.m_fields[i], rec, i);
            rec += m_t.m_fields[i].size;
        }
        ++m_inBlock;
        return true;
    }
    QVariant value(int column) const override { return m_values.value(column); }
    int columnCount() const override { return m_values.size(); }

private:
    // Moves to the next block of the chain and reads it; false at its end.
    bool enterBlock()
    {
        if (m_started)
            m_block = le16(m_data.constData());
        m_started = true;
        if (m_block == 0 || (m_t.m_records == 0 && m_t.m_fileBlocks == 0))
            return false;
        if (m_seen.contains(m_block))
            throw SourceError(QStringLiteral("%1 的数据块链损坏（第 %2 块重复出现）").arg(m_t.m_name).arg(m_block));
        m_seen.insert(m_block);
        const qint64 offset = m_t.m_headerSize + qint64(m_block - 1) * m_t.m_blockSize;
        if (offset + 6 > m_size)
            throw SourceError(QStringLiteral("%1 不完整：第 %2 个数据块超出文件").arg(m_t.m_name).arg(m_block));
        m_data.resize(qMin<qint64>(m_t.m_blockSize, m_size - offset));
        if (!m_in->seek(offset) || m_in->read(m_data.data(), m_data.size()) != m_data.size())
            throw SourceError(QStringLiteral("读取 %1 的第 %2 个数据块失败").arg(m_t.m_name).arg(m_block));
        const qint16 lastOffset = qint16(le16(m_data.constData() + 4));
        m_blockRecords = lastOffset < 0 ? 0 : lastOffset / m_t.m_recordSize + 1;
        if (6 + qint64(m_blockRecords) * m_t.m_recordSize > m_data.size())
            throw SourceError(QStringLiteral("%1 不完整：第 %2 个数据块的记录超出文件").arg(m_t.m_name).arg(m_block));
        m_inBlock = 0;
        return true;
    }

    QVariant decode(const ParadoxTable::Field &f, const char *p, int column) const
    {
        switch (f.type) {
        case PxAlpha: {
            const int len = int(qstrnlen(p, f.size));
            return len == 0 ? QVariant() : QVariant(sys::decode(QByteArray(p, len), m_t.m_codePage));
        }
        case PxShort:
        case PxLong:
        case PxAutoInc: {
            const auto v = decodeInteger(p, f.size);
            return v ? QVariant(*v) : QVariant();
        }
        case PxNumber:
        case PxCurrency: {
            const auto v = decodeDouble(p);
            return v ? QVariant(*v) : QVariant();
        }
        case PxDate: {
            const auto v = decodeInteger(p, 4);
            return v && *v > 0 ? QVariant(dateFromDays(*v)) : QVariant();
        }
        case PxTime: {
            const auto v = decodeInteger(p, 4);
            return v ? QVariant(QTime::fromMSecsSinceStartOfDay(int(*v % 86400000))) : QVariant();
        }
        case PxTimestamp: {
            const auto v = decodeDouble(p);
            if (!v || *v < 86400000.0)
                return {};
            const qint64 ms = qint64(*v);
            return QDateTime(dateFromDays(ms / 86400000), QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)));
        }
        case PxLogical:
            return uchar(*p) == 0 ? QVariant() : QVariant(uchar(*p) == 0x81);
        case PxMemo:
        case PxFmtMemo: {
            // The leader holds the start of the text; the last 10 bytes point into the .MB file.
            const int leader = f.size - 10;
            if (leader < 0)
                return {};
            const quint32 length = le32(p + leader + 4);
            if (length == 0)
                return {};
            if (length > quint32(leader))
                throw SourceError(QStringLiteral("%1 的备注字段 %2 存放在 .MB 文件中，不支持读取")
                                      .arg(m_t.m_name, m_t.m_columns[column].name));
            return sys::decode(QByteArray(p, int(length)), m_t.m_codePage);
        }
        default:
            return {};
        }
    }

    const ParadoxTable &m_t;
    std::shared_ptr<QIODevice> m_in;
    qint64 m_size;
    QByteArray m_data;  // the current block
    int m_block = 0;
    bool m_started = false;
    int m_blockRecords = 0;
    int m_inBlock = 0;
    QSet<int> m_seen;
    QVariantList m_values;
};

namespace {
// Keeps the table alive for as long as its cursor.
class OwningParadoxCursor : public RowCursor {
public:
    explicit OwningParadoxCursor(ParadoxTable t) : m_table(std::move(t)), m_cursor(m_table) {}
    bool next() override { return m_cursor.next(); }
    QVariant value(int c) const override { return m_cursor.value(c); }
    int columnCount() const override { return m_cursor.columnCount(); }
    QVector<Column> knownColumns() const override { return m_table.columns(); }
    qint64 expectedRows() const override { return m_table.headerRowCount(); }

private:
    ParadoxTable m_table;
    ParadoxCursor m_cursor;
};
} // namespace

std::unique_ptr<RowCursor> ParadoxTable::cursor() const { return std::make_unique<OwningParadoxCursor>(*this); }

ParadoxSource::ParadoxSource(const QString &folder) : m_dir(existingFolder(folder)) {}

QStringList ParadoxSource::tables() { return tablesWithSuffix(m_dir, "db"); }

QString ParadoxSource::fileOf(const QString &table) { return tableFile(m_dir, "db", table); }

QStringList ParadoxSource::leftOut() { return leftOutWithSuffix(m_dir, "db"); }

QString ParadoxSource::unreadable(const QString &table) { return unreadableWithSuffix(m_dir, "db", table); }

QVector<Column> ParadoxSource::columns(const QString &table) { return ParadoxTable::load(fileOf(table)).columns(); }

std::unique_ptr<RowCursor> ParadoxSource::open(const QString &table)
{
    return ParadoxTable::load(fileOf(table)).cursor();
}

} // namespace ad::sources
