#include "platform/sources/dbase_source.h"

#include "platform/sources/folder_tables.h"
#include "platform/sys/encoding.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <shapefil.h>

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

// Checks the fixed header before shapelib sees the file, so that a damaged
// file gives a message instead of undefined reads.
DbfHeader checkHeader(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw SourceError(QStringLiteral("无法打开文件 %1：%2").arg(name, f.errorString()));
    const QByteArray head = f.read(32);
    if (head.size() < 32)
        throw SourceError(QStringLiteral("%1 不是有效的 dBASE 文件（文件头不完整）").arg(name));
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    DbfHeader h;
    h.records = le32(p + 4);
    h.headerLength = le16(p + 8);
    h.recordLength = le16(p + 10);
    h.ldid = p[29];
    const qint64 fieldBytes = qint64(h.headerLength) - 33;
    if (h.headerLength < 65 || fieldBytes < 32 || h.recordLength < 2)
        throw SourceError(QStringLiteral("%1 不是有效的 dBASE 文件（文件头损坏）").arg(name));
    const qint64 expected = h.headerLength + qint64(h.records) * h.recordLength;
    if (f.size() < expected)
        throw SourceError(QStringLiteral("%1 不完整：文件头记录数为 %2，文件只有 %3 字节")
                              .arg(name).arg(h.records).arg(f.size()));
    // Beyond the counted records a file may hold only the end mark (and
    // some writers pad a block); whole records more mean a wrong count.
    if (f.size() - expected - 1 >= h.recordLength)
        throw SourceError(QStringLiteral("%1 的文件头记录数为 %2，但文件中还有约 %3 条记录，文件头可能已损坏")
                              .arg(name)
                              .arg(h.records)
                              .arg((f.size() - expected) / h.recordLength));
    // Sum of field widths must fit in the record (first byte is the deletion flag).
    const QByteArray fields = f.read(fieldBytes);
    qint64 width = 1;
    for (int off = 0; off + 32 <= fields.size() && uchar(fields[off]) != 0x0D; off += 32)
        width += uchar(fields[off + 16]);
    if (width > h.recordLength)
        throw SourceError(QStringLiteral("%1 不是有效的 dBASE 文件（字段长度与记录长度不符）").arg(name));
    return h;
}

QString codePageOf(const QString &file, const DbfHeader &h)
{
    const QFileInfo fi(file);
    for (const char *ext : {".cpg", ".CPG"}) {
        QFile cpg(fi.path() + '/' + fi.completeBaseName() + ext);
        if (cpg.open(QIODevice::ReadOnly)) {
            const QString cp = QString::fromLatin1(cpg.readAll()).trimmed();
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
            m_file.setFileName(fi.path() + '/' + fi.completeBaseName() + ext);
            if (m_file.open(QIODevice::ReadOnly)) {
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
            m_file.setFileName(fi.path() + '/' + fi.completeBaseName() + ext);
            if (m_file.open(QIODevice::ReadOnly)) {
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

    QByteArray read(qint64 block)
    {
        if (block <= 0 || !m_file.seek(block * m_blockSize))
            return {};
        if (m_fox) {
            const QByteArray h = m_file.read(8);
            if (h.size() < 8)
                return {};
            const quint32 len = be32(reinterpret_cast<const uchar *>(h.constData()) + 4);
            if (len > m_file.size())
                return {};
            return m_file.read(len);
        }
        // dBASE III: text up to 0x1A; dBASE IV blocks start with FF FF 08 00 + length.
        QByteArray first = m_file.peek(8);
        if (first.size() == 8 && uchar(first[0]) == 0xFF && uchar(first[1]) == 0xFF) {
            const auto *p = reinterpret_cast<const uchar *>(first.constData());
            const quint32 len = le32(p + 4);
            m_file.read(8);
            return len >= 8 && len <= m_file.size() ? m_file.read(len - 8) : QByteArray();
        }
        QByteArray text;
        while (!m_file.atEnd()) {
            const QByteArray chunk = m_file.read(512);
            const int end = chunk.indexOf('\x1A');
            if (end >= 0) {
                text += chunk.left(end);
                break;
            }
            text += chunk;
        }
        return text;
    }

private:
    QFile m_file;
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

struct DbfHandle {
    DBFHandle h = nullptr;
    ~DbfHandle()
    {
        if (h)
            DBFClose(h);
    }
};

DBFHandle openDbf(const QString &file)
{
    // shapelib only reads with "rb": the client's file is never changed.
    DBFHandle h = DBFOpen(QFile::encodeName(file).constData(), "rb");
    if (!h)
        throw SourceError(QStringLiteral("无法读取 dBASE 文件 %1").arg(QFileInfo(file).fileName()));
    return h;
}

QVector<Column> columnsOf(DBFHandle h)
{
    QVector<Column> cols;
    const int n = DBFGetFieldCount(h);
    for (int i = 0; i < n; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, i, name, &width, &decimals);
        const char native = DBFGetNativeFieldType(h, i);
        Column c;
        c.name = sys::fromGb18030(QByteArray(name)).trimmed();
        // A damaged type byte may be NUL or a control character: show its code.
        c.nativeType = uchar(native) > 0x20 && uchar(native) < 0x7F ? QString(QLatin1Char(native))
                                                                    : QStringLiteral("0x%1").arg(uchar(native), 2, 16, QLatin1Char('0'));
        c.size = width;
        c.decimals = decimals;
        c.type = valueTypeOf(native, decimals);
        cols << c;
    }
    return cols;
}

class DbfCursor : public RowCursor {
public:
    explicit DbfCursor(const QString &file)
    {
        const DbfHeader header = checkHeader(file);
        m_codePage = codePageOf(file, header);
        m_handle.h = openDbf(file);
        m_columns = columnsOf(m_handle.h);
        m_records = DBFGetRecordCount(m_handle.h);
        bool hasMemo = false;
        for (const Column &c : m_columns) {
            if (c.nativeType == "M")
                hasMemo = true;
            else if (c.type == ValueType::Unsupported)
                throw SourceError(QStringLiteral("%1 的字段 %2 为 dBASE 类型 %3，不支持读取")
                                      .arg(QFileInfo(file).fileName(), c.name, c.nativeType));
        }
        if (hasMemo) {
            m_memo = std::make_unique<MemoFile>(file);
            if (!m_memo->exists())
                throw SourceError(QStringLiteral("%1 含备注字段，但备注文件（.DBT 或 .FPT）不存在，无法读取")
                                      .arg(QFileInfo(file).fileName()));
        }
        m_values.resize(m_columns.size());
    }

    bool next() override
    {
        while (++m_row < m_records) {
            if (DBFIsRecordDeleted(m_handle.h, m_row))
                continue;
            for (int i = 0; i < m_columns.size(); ++i)
                m_values[i] = read(i);
            return true;
        }
        return false;
    }
    QVariant value(int column) const override { return m_values.value(column); }
    int columnCount() const override { return m_columns.size(); }

private:
    // A value that does not read stays text, so that the conversion counts
    // and shows it instead of taking 0.
    QVariant number(const QByteArray &t) const
    {
        const QString text = sys::decode(t, m_codePage);
        const auto d = readClientNumber(text);
        return d ? QVariant(*d) : QVariant(text);
    }

    QVariant read(int i)
    {
        // The returned buffer is overwritten by the next call: copy at once.
        const char *raw = DBFReadStringAttribute(m_handle.h, m_row, i);
        if (!raw)
            throw SourceError(QStringLiteral("读取 dBASE 记录 %1 失败").arg(m_row + 1));
        const QByteArray bytes(raw);
        const Column &c = m_columns[i];
        const QByteArray t = bytes.trimmed();
        switch (c.type) {
        case ValueType::Text:
            if (c.nativeType == "M") {
                if (t.isEmpty())
                    return {};
                return sys::decode(m_memo->read(t.toLongLong()), m_codePage);
            }
            return t.isEmpty() ? QVariant() : QVariant(sys::decode(bytes, m_codePage));
        case ValueType::Integer: {
            if (t.isEmpty() || t.startsWith('*'))
                return {};
            bool ok = false;
            const qint64 v = t.toLongLong(&ok);
            if (ok)
                return v;
            return number(t);
        }
        case ValueType::Number:
            if (t.isEmpty() || t.startsWith('*'))
                return {};
            return number(t);
        case ValueType::Date: {
            const QDate d = QDate::fromString(QString::fromLatin1(t), "yyyyMMdd");
            if (d.isValid() || t.isEmpty() || t == "00000000")
                return d.isValid() ? QVariant(d) : QVariant();
            return sys::decode(t, m_codePage);  // unreadable: kept for the conversion to show
        }
        case ValueType::Boolean:
            if (t.isEmpty() || t == "?")
                return {};
            return QByteArray("TtYy").contains(t[0]);
        default:
            return {};
        }
    }

    DbfHandle m_handle;
    QVector<Column> m_columns;
    QString m_codePage;
    std::unique_ptr<MemoFile> m_memo;
    int m_records = 0;
    int m_row = -1;
    QVariantList m_values;
};

} // namespace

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
    checkHeader(file);
    DbfHandle h{openDbf(file)};
    return columnsOf(h.h);
}

QVector<Column> DbaseSource::columns(const QString &table) { return fileColumns(fileOf(table)); }

std::unique_ptr<RowCursor> DbaseSource::openFile(const QString &file) { return std::make_unique<DbfCursor>(file); }

std::unique_ptr<RowCursor> DbaseSource::open(const QString &table) { return openFile(fileOf(table)); }

qint64 DbaseSource::rowCount(const QString &table)
{
    const QString file = fileOf(table);
    checkHeader(file);
    DbfHandle h{openDbf(file)};
    const int n = DBFGetRecordCount(h.h);
    qint64 live = 0;
    for (int i = 0; i < n; ++i)
        if (!DBFIsRecordDeleted(h.h, i))
            ++live;
    return live;
}

} // namespace ad::sources
