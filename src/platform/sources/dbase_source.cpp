#include "platform/sources/dbase_source.h"

#include "platform/sources/folder_tables.h"
#include "platform/sources/bounded_reads.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <limits>
#include <cmath>
#include <cstring>

namespace ad::sources {

namespace {

quint32 le32(const uchar *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24); }
quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 be32(const uchar *p) { return (quint32(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

struct DbfHeader {
    quint32 records = 0;
    quint16 headerLength = 0;
    quint16 recordLength = 0;
    uchar ldid = 0;
};

// Checks the fixed header of the open table, so that a damaged file gives
// a message instead of undefined reads. The whole header (field
// descriptors included) goes to *head.
DbfHeader checkHeader(QFile &f, const QString &name, QByteArray *head)
{
    if (!f.seek(0))
        throw SourceError(QStringLiteral("无法读取 dBASE 文件 %1").arg(name));
    *head = f.read(32);
    if (head->size() < 32)
        throw SourceError(QStringLiteral("%1 不是有效的 dBASE 文件（文件头不完整）").arg(name));
    const auto *p = reinterpret_cast<const uchar *>(head->constData());
    DbfHeader h;
    h.records = le32(p + 4);
    h.headerLength = le16(p + 8);
    h.recordLength = le16(p + 10);
    h.ldid = p[29];
    const qint64 fieldBytes = qint64(h.headerLength) - 33;
    if (h.headerLength < 65 || fieldBytes < 32 || h.recordLength < 2)
        throw SourceError(QStringLiteral("%1 不是有效的 dBASE 文件（文件头损坏）").arg(name));
    const qint64 expected = h.headerLength + qint64(h.records) * h.recordLength;
    // Named by the first record the file does not hold whole.
    if (f.size() < expected)
        throw SourceError(QStringLiteral("%1 不完整：第 %2 条记录起缺失或不全（文件头记录数为 %3，文件只有 %4 字节）")
                              .arg(name)
                              .arg(qMax<qint64>(0, f.size() - h.headerLength) / h.recordLength + 1)
                              .arg(h.records)
                              .arg(f.size()));
    // Beyond the counted records a file may hold only the end mark (and
    // some writers pad a block); whole records more mean a wrong count.
    if (f.size() - expected - 1 >= h.recordLength)
        throw SourceError(QStringLiteral("%1 的文件头记录数为 %2，但文件中还有约 %3 条记录，文件头可能已损坏")
                              .arg(name)
                              .arg(h.records)
                              .arg((f.size() - expected) / h.recordLength));
    // Sum of field widths must fit in the record (first byte is the deletion flag).
    *head += f.read(h.headerLength - 32);
    qint64 width = 1;
    for (int off = 32; off + 32 <= head->size() && uchar(head->at(off)) != 0x0D; off += 32)
        width += uchar(head->at(off + 16));
    if (width > h.recordLength)
        throw SourceError(QStringLiteral("%1 不是有效的 dBASE 文件（字段长度与记录长度不符）").arg(name));
    return h;
}

// A table file opened once, by the checked open of client files: its header
// and records are read through this one descriptor, so what was checked is
// what is read.
struct OpenTable {
    explicit OpenTable(const QString &path) : path(path), name(QFileInfo(path).fileName())
    {
        if (QString why; !sys::openClientFile(file, path, &why))
            throw SourceError(why);
        header = checkHeader(file, name, &head);
    }
    QString path;
    QString name;
    QFile file;
    DbfHeader header;
    QByteArray head;  // the header with the field descriptors
};

// A file that goes with a table (its code page, its memos): its absence is
// normal, a link or a FIFO in its place is not.
bool openBeside(QFile &file, const QString &path)
{
    QString why;
    bool missing = false;
    if (sys::openClientFile(file, path, &why, {}, &missing))
        return true;
    if (missing)
        return false;
    throw SourceError(why);
}

QString codePageOf(const QString &file, const DbfHeader &h)
{
    const QFileInfo fi(file);
    for (const char *ext : {".cpg", ".CPG"}) {
        QFile cpg;
        if (openBeside(cpg, fi.path() + '/' + fi.completeBaseName() + ext)) {
            // A code page name is a word: the rest of a larger file is not read.
            const QString cp = QString::fromLatin1(cpg.read(64)).trimmed();
            if (!cp.isEmpty())
                return cp;
        }
    }
    return codePageFromLanguageDriver(h.ldid);
}

// Memo file beside a table: .DBT (dBASE III/IV) or .FPT (FoxPro).
class MemoFile {
public:
    MemoFile(const QString &dbf)
    {
        const QFileInfo fi(dbf);
        for (const char *ext : {".fpt", ".FPT", ".Fpt"}) {
            if (openBeside(m_file, fi.path() + '/' + fi.completeBaseName() + ext)) {
                m_name = fi.completeBaseName() + ext;
                refuseEmpty(fi.fileName());
                m_fox = true;
                const QByteArray h = m_file.read(8);
                if (h.size() == 8)
                    m_blockSize = (uchar(h[6]) << 8) | uchar(h[7]);
                if (m_blockSize == 0)
                    m_blockSize = 64;
                return;
            }
        }
        for (const char *ext : {".dbt", ".DBT", ".Dbt"}) {
            if (openBeside(m_file, fi.path() + '/' + fi.completeBaseName() + ext)) {
                m_name = fi.completeBaseName() + ext;
                refuseEmpty(fi.fileName());
                const QByteArray h = m_file.read(32);
                // dBASE IV stores the block size at offset 20; dBASE III uses 512.
                m_blockSize = h.size() >= 22 ? le16(reinterpret_cast<const uchar *>(h.constData()) + 20) : 0;
                if (m_blockSize < 64 || m_blockSize > 32768)
                    m_blockSize = 512;
                return;
            }
        }
        m_file.setFileName(QString());
    }
    bool exists() const { return m_file.isOpen(); }
    // The file the table's memos were looked for under, for messages.
    static QString expectedName(const QString &dbf) { return QFileInfo(dbf).completeBaseName() + ".DBT"; }

    // The memo text at `block` of record `record`, field `field`, read
    // only when it is at most `budget` bytes; a lying length or pointer is
    // refused by name rather than read to the end of the file.
    QByteArray read(qint64 block, qint64 budget, qint64 record, const QString &field)
    {
        if (block <= 0)
            return {};
        const qint64 size = m_file.size();
        const auto refuse = [&](const QString &why) {
            return SourceError(QStringLiteral("文件 %1 第%2条记录的备注（字段 %3）%4")
                                   .arg(m_name)
                                   .arg(record)
                                   .arg(field, why));
        };
        const auto tooLarge = [&] { return refuse(QStringLiteral("超过 %1，不予读取").arg(recordLimitText())); };
        const auto lyingLength = [&](qint64 length) {
            return refuse(QStringLiteral("长度 %1 字节超出文件末尾，文件可能已损坏").arg(length));
        };
        if (block > (size - 1) / m_blockSize || !m_file.seek(block * m_blockSize))
            throw refuse(QStringLiteral("指向文件之外（第 %1 块），文件可能已损坏").arg(block));
        const qint64 start = block * m_blockSize;
        if (m_fox) {
            const QByteArray h = m_file.read(8);
            if (h.size() < 8)
                throw lyingLength(8);
            const quint32 len = be32(reinterpret_cast<const uchar *>(h.constData()) + 4);
            if (len > size - start - 8)
                throw lyingLength(len);
            if (len > budget)
                throw tooLarge();
            return m_file.read(len);
        }
        // dBASE III: text up to 0x1A; dBASE IV blocks start with FF FF 08 00 + length.
        QByteArray first = m_file.peek(8);
        if (first.size() == 8 && uchar(first[0]) == 0xFF && uchar(first[1]) == 0xFF) {
            const auto *p = reinterpret_cast<const uchar *>(first.constData());
            const quint32 len = le32(p + 4);
            if (len < 8)
                return {};
            if (len > size - start)
                throw lyingLength(len);
            if (len - 8 > budget)
                throw tooLarge();
            m_file.read(8);
            return m_file.read(len - 8);
        }
        // A text without its end mark was cut with the file: read to the
        // file's end it would be a shorter text taken for the whole.
        QByteArray text;
        for (;;) {
            const QByteArray chunk = m_file.read(4096);
            const qsizetype end = chunk.indexOf('\x1A');
            text += end >= 0 ? chunk.left(end) : chunk;
            if (text.size() > budget)
                throw tooLarge();
            if (end >= 0)
                return text;
            if (chunk.isEmpty())
                throw refuse(QStringLiteral("在文件末尾前没有结束标记（读到 %1 字节），备注文件不完整，可能已被截断")
                                 .arg(text.size()));
        }
    }

private:
    // Even the header block is missing: every memo would read as damaged.
    void refuseEmpty(const QString &table)
    {
        if (m_file.size() == 0)
            throw SourceError(QStringLiteral("备注文件 %1 为空，无法读取 %2 的备注字段").arg(m_name, table));
    }

    QFile m_file;
    QString m_name;  // as the message names it
    bool m_fox = false;
    int m_blockSize = 512;
};

ValueType valueTypeOf(char native, int decimals)
{
    switch (native) {
    case 'N':
    case 'F':
        return decimals > 0 ? ValueType::Number : ValueType::Integer;
    case 'D':
        return ValueType::Date;
    case 'L':
        return ValueType::Boolean;
    case 'C':
    case 'M':
        return ValueType::Text;
    case 'I':
    case '+':
        return ValueType::Integer;
    default:
        return ValueType::Unsupported;
    }
}

// The field descriptors of a table header, read as shapelib reads them:
// the name up to its first NUL, a width of two bytes except for N and F
// fields, which keep their second byte for decimals.
struct FieldLayout {
    QVector<Column> columns;
    QVector<int> widths;
};

FieldLayout fieldsOf(const QByteArray &head)
{
    FieldLayout out;
    for (int at = 32; at + 32 <= head.size() && uchar(head[at]) != 0x0D; at += 32) {
        const auto *d = reinterpret_cast<const uchar *>(head.constData() + at);
        const char native = char(d[11]);
        int width = d[16], decimals = d[17];
        if (native != 'N' && native != 'F') {
            width += decimals * 256;
            decimals = 0;
        }
        Column c;
        c.name = sys::fromGb18030(head.mid(at, 11).split('\0').first()).trimmed();
        // A damaged type byte may be NUL or a control character: show its code.
        c.nativeType = uchar(native) > 0x20 && uchar(native) < 0x7F ? QString(QLatin1Char(native))
                                                                    : QStringLiteral("0x%1").arg(uchar(native), 2, 16, QLatin1Char('0'));
        c.size = width;
        c.decimals = decimals;
        c.type = valueTypeOf(native, decimals);
        out.columns << c;
        out.widths << width;
    }
    return out;
}

// Reads the records of a table in blocks, straight from the file: one
// read per block instead of a seek and read per record.
class RecordReader {
public:
    // Reads through the table's own descriptor, which it leaves where it
    // wants it: nothing else reads the file once the records are read.
    RecordReader(OpenTable &table) : m_name(table.name), m_file(table.file), m_header(table.header)
    {
        if (!m_file.seek(m_header.headerLength))
            throw SourceError(QStringLiteral("无法读取 dBASE 文件 %1").arg(m_name));
        m_perBlock = qMax(1, (1 << 20) / int(m_header.recordLength));
    }

    // The record `row` (read in order); throws when the file ends early.
    const char *record(qint64 row)
    {
        if (row < m_first || row >= m_first + m_count) {
            const qint64 n = qMin<qint64>(m_perBlock, qint64(m_header.records) - row);
            if (n <= 0 || (row != m_first + m_count && !m_file.seek(m_header.headerLength + row * m_header.recordLength)))
                fail(row);
            m_block.resize(n * m_header.recordLength);
            const qint64 got = m_file.read(m_block.data(), m_block.size());
            m_first = row;
            m_count = got < 0 ? 0 : got / m_header.recordLength;
            if (m_count == 0)
                fail(row);
        }
        return m_block.constData() + (row - m_first) * m_header.recordLength;
    }

private:
    [[noreturn]] void fail(qint64 row) const
    {
        throw SourceError(QStringLiteral("读取 dBASE 文件 %1 的第%2条记录失败，文件可能已损坏")
                              .arg(m_name)
                              .arg(row + 1));
    }

    QString m_name;
    QFile &m_file;
    DbfHeader m_header;
    QByteArray m_block;
    qint64 m_first = 0, m_count = 0;
    int m_perBlock = 1;
};

// A field's value without leading blanks and without the padding after it,
// blanks or NULs as writers pad. A NUL with value bytes after it is part of
// the value, which the conversion judges: cut there, a code 1405\0 01
// would read as 1405.
QByteArrayView fieldText(const char *p, int width)
{
    const char *end = p + width;
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    while (p < end && *p == ' ')
        ++p;
    return QByteArrayView(p, end - p);
}

bool holdsNul(QByteArrayView v)
{
    return memchr(v.data(), 0, size_t(v.size())) != nullptr;
}

QByteArrayView trimmedView(QByteArrayView v)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype b = 0, e = v.size();
    while (b < e && space(v[b]))
        ++b;
    while (e > b && space(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// A plain decimal ("-12.50", "7", ".5"): the common case, read without
// going through text.
bool plainDecimal(QByteArrayView t)
{
    qsizetype i = t.startsWith('-') || t.startsWith('+') ? 1 : 0;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            digit = true;
        else if (t[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// A plain decimal read straight from its bytes, rounded as
// QByteArray::toDouble rounds; false when it does not fit a double.
bool readPlainDecimal(QByteArrayView t, double *out)
{
    const char *b = t.data(), *e = t.data() + t.size();
    if (b < e && *b == '+')
        ++b;
    const auto [end, error] = std::from_chars(b, e, *out, std::chars_format::fixed);
    return error == std::errc() && end == e && std::isfinite(*out);
}

// A whole number of up to 18 digits with an optional sign, which always
// fits; longer ones are left to the general reading.
bool readShortInteger(QByteArrayView t, qint64 *out)
{
    qsizetype i = !t.isEmpty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (t.size() == i || t.size() - i > 18)
        return false;
    qint64 v = 0;
    for (qsizetype k = i; k < t.size(); ++k) {
        if (t[k] < '0' || t[k] > '9')
            return false;
        v = v * 10 + (t[k] - '0');
    }
    *out = t[0] == '-' ? -v : v;
    return true;
}

// Trims bytes up to 0x20 at both ends.
QByteArrayView trimmedControl(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && uchar(v[b]) <= 0x20)
        ++b;
    while (e > b && uchar(v[e - 1]) <= 0x20)
        --e;
    return v.sliced(b, e - b);
}

// yyyyMMdd of eight digits; invalid otherwise.
QDate eightDigitDate(QByteArrayView t)
{
    if (t.size() != 8)
        return {};
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return {};
        v[i] = t[i] - '0';
    }
    return QDate(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

class DbfCursor : public RowCursor {
public:
    explicit DbfCursor(const QString &file)
        : m_table(std::make_unique<OpenTable>(file)),
          m_header(m_table->header),
          m_decode(codePageOf(file, m_header)),
          m_reader(*m_table)
    {
        const FieldLayout layout = fieldsOf(m_table->head);
        m_columns = layout.columns;
        m_records = int(qMin<quint32>(m_header.records, quint32(std::numeric_limits<int>::max())));
        bool hasMemo = false;
        int offset = 1;  // after the deletion flag
        for (int i = 0; i < m_columns.size(); ++i) {
            const Column &c = m_columns[i];
            const int width = layout.widths[i];
            m_fields.push_back({offset, width, c.type, c.nativeType == "M"});
            offset += width;
            if (c.nativeType == "M")
                hasMemo = true;
            else if (c.type == ValueType::Unsupported)
                throw SourceError(QStringLiteral("%1 的字段 %2 为 dBASE 类型 %3，不支持读取")
                                      .arg(m_table->name, c.name, c.nativeType));
        }
        if (offset > m_header.recordLength)
            throw SourceError(QStringLiteral("%1 不是有效的 dBASE 文件（字段长度与记录长度不符）").arg(m_table->name));
        if (hasMemo) {
            m_memo = std::make_unique<MemoFile>(file);
            if (!m_memo->exists())
                throw SourceError(QStringLiteral("%1 含备注字段，但备注文件 %2（或 .FPT）不存在，无法读取")
                                      .arg(m_table->name, MemoFile::expectedName(file)));
        }
        m_values.resize(m_columns.size());
        m_readAt.assign(size_t(m_columns.size()), -1);
    }

    bool next() override
    {
        m_memoBytes = 0;
        while (++m_row < m_records) {
            m_record = m_reader.record(m_row);
            if (*m_record != '*')
                return true;
        }
        m_record = nullptr;
        return false;
    }
    // Only the fields asked for are decoded.
    QVariant value(int column) const override
    {
        if (!m_record || column < 0 || column >= m_columns.size())
            return {};
        if (m_readAt[size_t(column)] != m_row) {
            m_values[column] = read(column);
            m_readAt[size_t(column)] = m_row;
        }
        return m_values[column];
    }
    int columnCount() const override { return m_columns.size(); }
    QVector<Column> knownColumns() const override { return m_columns; }
    qint64 expectedRows() const override { return qint64(m_header.records); }
    qint64 sourceRecord() const override { return m_record ? m_row + 1 : -1; }

    bool plainText(int column, std::string &utf8) const override
    {
        if (!m_record || column < 0 || column >= m_columns.size())
            return false;
        const Field &f = m_fields[size_t(column)];
        const QByteArrayView bytes = fieldText(m_record + f.offset, f.width);
        const QByteArrayView t = trimmedView(bytes);
        switch (f.type) {
        case ValueType::Text:
            if (f.memo || holdsNul(t))
                return false;
            // The ends are ASCII whenever the whole decodes here, so
            // trimming the bytes trims the text.
            return t.isEmpty() || m_decode.appendUtf8(trimmedControl(bytes), utf8);
        case ValueType::Date:
            if (t.isEmpty() || t == "00000000")
                return true;
            if (!eightDigitDate(t).isValid())
                return false;
            utf8.append(t.data(), 8);
            return true;
        default:
            return false;
        }
    }

    bool plainNumber(int column, double *out) const override
    {
        if (!m_record || column < 0 || column >= m_columns.size())
            return false;
        const Field &f = m_fields[size_t(column)];
        if (f.type != ValueType::Integer && f.type != ValueType::Number)
            return false;
        const QByteArrayView t = trimmedView(fieldText(m_record + f.offset, f.width));
        if (t.isEmpty()) {
            *out = 0;
            return true;
        }
        qint64 whole = 0;
        if (f.type == ValueType::Integer && readShortInteger(t, &whole)) {
            *out = double(whole);
            return true;
        }
        return plainDecimal(t) && readPlainDecimal(t, out);
    }

private:
    struct Field {
        int offset, width;
        ValueType type;
        bool memo;
    };

    // A value that does not read stays text, so that the conversion counts
    // and shows it instead of taking 0.
    QVariant number(QByteArrayView t) const
    {
        double d = 0;
        if (plainDecimal(t) && readPlainDecimal(t, &d))
            return d;
        const QString text = m_decode(t);
        const auto client = readClientNumber(text);
        return client ? QVariant(*client) : QVariant(text);
    }

    QVariant read(int i) const
    {
        const Field &f = m_fields[size_t(i)];
        const QByteArrayView bytes = fieldText(m_record + f.offset, f.width);
        const QByteArrayView t = trimmedView(bytes);
        switch (f.type) {
        case ValueType::Text:
            if (f.memo) {
                if (t.isEmpty())
                    return {};
                // One record's memos share one budget: a table of many memo
                // fields stays within it too.
                const QByteArray memo = m_memo->read(QByteArray::fromRawData(t.data(), t.size()).toLongLong(),
                                                     kMaxRecordBytes - m_memoBytes, m_row + 1, m_columns[i].name);
                m_memoBytes += memo.size();
                return m_decode(memo);
            }
            if (t.isEmpty())
                return {};
            return QVariant(m_decode(bytes));
        case ValueType::Integer: {
            // dBASE writes asterisks where a value overflowed its width: an
            // amount that is there but cannot be read, kept as text.
            if (t.isEmpty())
                return {};
            bool ok = false;
            const qint64 v = QByteArray::fromRawData(t.data(), t.size()).toLongLong(&ok);
            if (ok)
                return v;
            return number(t);
        }
        case ValueType::Number:
            if (t.isEmpty())
                return {};
            return number(t);
        case ValueType::Date: {
            QDate d = eightDigitDate(t);
            if (!d.isValid())
                d = QDate::fromString(QString::fromLatin1(t), "yyyyMMdd");
            if (d.isValid() || t.isEmpty() || t == "00000000")
                return d.isValid() ? QVariant(d) : QVariant();
            return m_decode(t);  // unreadable: kept for the conversion to show
        }
        case ValueType::Boolean:
            if (t.isEmpty() || t == "?")
                return {};
            return QByteArray("TtYy").contains(t[0]);
        default:
            return {};
        }
    }

    std::unique_ptr<OpenTable> m_table;
    DbfHeader m_header;
    mutable sys::Decoder m_decode;
    RecordReader m_reader;
    QVector<Column> m_columns;
    std::vector<Field> m_fields;
    std::unique_ptr<MemoFile> m_memo;
    int m_records = 0;
    qint64 m_row = -1;
    const char *m_record = nullptr;
    mutable QVariantList m_values;
    mutable std::vector<qint64> m_readAt;
    mutable qint64 m_memoBytes = 0;  // memo text read of the current record
};

} // namespace

struct DbfRecords::Impl {
    // The field descriptors are read here: shapelib would open "<name>.dbf"
    // in place of a table whose name has another extension ("101.197").
    Impl(const QString &file)
        : table(std::make_unique<OpenTable>(file)), header(table->header), decode(codePageOf(file, header)),
          reader(*table)
    {
        const QByteArray &head = table->head;
        if (head.size() >= 4)
            lastUpdate = QDate(1900 + uchar(head[1]), uchar(head[2]), uchar(head[3]));
        int offset = 1;
        for (int at = 32; at + 32 <= head.size() && uchar(head[at]) != 0x0D; at += 32) {
            const QByteArray d = head.mid(at, 32);
            Column c;
            c.name = sys::fromGb18030(d.left(11).split('\0').first()).trimmed();
            const char native = d[11];
            c.nativeType = QString(QLatin1Char(native));
            c.size = uchar(d[16]);
            c.decimals = uchar(d[17]);
            c.type = valueTypeOf(native, c.decimals);
            columns << c;
            offsets << offset;
            types << native;
            offset += c.size;
        }
    }
    std::unique_ptr<OpenTable> table;
    DbfHeader header;
    mutable sys::Decoder decode;
    RecordReader reader;
    QVector<Column> columns;
    QVector<int> offsets;
    QVector<char> types;
    QDate lastUpdate;
    qint64 row = -1;
};

DbfRecords::DbfRecords(const QString &file) : m(std::make_unique<Impl>(file)) {}
DbfRecords::~DbfRecords() = default;
const QVector<Column> &DbfRecords::columns() const { return m->columns; }
const QVector<int> &DbfRecords::offsets() const { return m->offsets; }
const QVector<char> &DbfRecords::types() const { return m->types; }
int DbfRecords::recordLength() const { return m->header.recordLength; }
QDate DbfRecords::lastUpdate() const { return m->lastUpdate; }
QString DbfRecords::decode(QByteArrayView bytes) const { return m->decode(bytes); }

const char *DbfRecords::next()
{
    while (++m->row < qint64(m->header.records)) {
        const char *r = m->reader.record(m->row);
        if (*r != '*')
            return r;
    }
    return nullptr;
}

qint64 DbfRecords::recordNumber() const { return m->row + 1; }

QString codePageFromLanguageDriver(unsigned char ldid)
{
    switch (ldid) {
    case 0x4D:
    case 0x7A:
        return QStringLiteral("GB18030");
    case 0x4F:
    case 0x78:
        return QStringLiteral("Big5");
    case 0x4E:
    case 0x79:
        return QStringLiteral("EUC-KR");
    case 0x13:
    case 0x7B:
        return QStringLiteral("Shift_JIS");
    case 0x03:
    case 0x57:
        return QStringLiteral("windows-1252");
    case 0xC8:
        return QStringLiteral("windows-1250");
    case 0xC9:
        return QStringLiteral("windows-1251");
    default:
        return {};
    }
}

DbaseSource::DbaseSource(const QString &folder) : m_dir(existingFolder(folder)) {}

QStringList DbaseSource::tables() { return tablesWithSuffix(m_dir, "dbf"); }

QString DbaseSource::fileOf(const QString &table) { return tableFile(m_dir, "dbf", table); }

QVector<Column> DbaseSource::fileColumns(const QString &file)
{
    OpenTable table(file);
    // The code page beside it is part of the table: one that cannot be
    // read makes the table unreadable here as in a cursor.
    codePageOf(file, table.header);
    return fieldsOf(table.head).columns;
}

QVector<Column> DbaseSource::columns(const QString &table) { return fileColumns(fileOf(table)); }

namespace {

// The records of a table made of the client's files, each named by the
// file and record it was copied from.
class OriginRecordsCursor : public RowCursor {
public:
    OriginRecordsCursor(std::unique_ptr<RowCursor> records, QVector<OriginRun> runs)
        : m_records(std::move(records)), m_runs(std::move(runs))
    {
    }
    bool next() override
    {
        if (!m_records->next())
            return false;
        m_origin = findOrigin(m_runs, m_records->sourceRecord(), &m_at);
        return true;
    }
    QVariant value(int column) const override { return m_records->value(column); }
    int columnCount() const override { return m_records->columnCount(); }
    bool plainText(int column, std::string &utf8) const override { return m_records->plainText(column, utf8); }
    bool plainNumber(int column, double *out) const override { return m_records->plainNumber(column, out); }
    QVector<Column> knownColumns() const override { return m_records->knownColumns(); }
    qint64 expectedRows() const override { return m_records->expectedRows(); }
    qint64 sourceRecord() const override
    {
        const qint64 record = m_records->sourceRecord();
        return m_origin ? m_origin->first + (record - m_origin->firstRow) : record;
    }
    QString sourceFile() const override { return m_origin ? m_origin->file : QString(); }
    QStringList notes() const override { return m_records->notes(); }

private:
    std::unique_ptr<RowCursor> m_records;
    QVector<OriginRun> m_runs;
    const OriginRun *m_origin = nullptr;
    int m_at = -1;
};

constexpr char OriginsHead[] = "records";

} // namespace

QString RecordOrigins::fileBeside(const QString &dbf) { return dbf + QStringLiteral(".origin"); }

void RecordOrigins::write(const QString &path, qint64 records, const QVector<OriginRun> &runs)
{
    QByteArray text = QByteArray(OriginsHead) + '\t' + QByteArray::number(records) + '\n';
    for (const OriginRun &r : runs)
        text += QByteArray::number(r.firstRow) + '\t' + QByteArray::number(r.lastRow) + '\t' + r.file.toUtf8() + '\t'
            + QByteArray::number(r.first) + '\n';
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush())
        throw SourceError(QStringLiteral("无法写入 %1：%2").arg(QFileInfo(path).fileName(), f.errorString()));
}

QVector<OriginRun> RecordOrigins::read(const QString &dbf, qint64 records)
{
    // A plain file only, and small: it names files, it holds no records.
    const QString path = fileBeside(dbf);
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() > 16 * 1024 * 1024)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    const QList<QByteArray> head = lines.value(0).split('\t');
    if (head.size() != 2 || head[0] != OriginsHead || head[1].toLongLong() != records)
        return {};  // written for another table of this name
    QVector<OriginRun> runs;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split('\t');
        if (cells.size() != 4)
            continue;
        OriginRun r{cells[0].toLongLong(), cells[1].toLongLong(), QString::fromUtf8(cells[2]), cells[3].toLongLong()};
        if (r.firstRow < 1 || r.lastRow < r.firstRow || r.first < 1 || (!runs.isEmpty() && r.firstRow <= runs.last().lastRow))
            return {};
        runs << r;
    }
    return runs;
}

std::unique_ptr<RowCursor> DbaseSource::openFile(const QString &file)
{
    auto records = std::make_unique<DbfCursor>(file);
    if (QVector<OriginRun> runs = RecordOrigins::read(file, records->expectedRows()); !runs.isEmpty())
        return std::make_unique<OriginRecordsCursor>(std::move(records), std::move(runs));
    return records;
}

std::unique_ptr<RowCursor> DbaseSource::open(const QString &table) { return openFile(fileOf(table)); }

qint64 DbaseSource::expectedRows(const QString &table) { return qint64(OpenTable(fileOf(table)).header.records); }

qint64 DbaseSource::rowCount(const QString &table)
{
    OpenTable file(fileOf(table));
    RecordReader reader(file);
    qint64 live = 0;
    for (qint64 i = 0; i < qint64(file.header.records); ++i)
        live += *reader.record(i) != '*';
    return live;
}

QStringList DbaseSource::leftOut() { return leftOutWithSuffix(m_dir, "dbf"); }

QString DbaseSource::unreadable(const QString &table) { return unreadableWithSuffix(m_dir, "dbf", table); }

} // namespace ad::sources
