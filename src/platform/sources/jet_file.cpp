/*
 * Reads Access databases through mdbtools. The JetFile constructor opens the file, loads the
 * catalogue and keeps the names of its user tables; later calls look a table up in that catalogue
 * and read its definition afresh. A cursor lets mdbtools write every supported field as text into
 * a bound buffer, then converts that text to the column's type. Cursors work on the handle the
 * JetFile owns, so the JetFile must outlive them. jetFileDamage() needs no handle: it judges a
 * file by its header and length alone.
 */
#include "platform/sources/jet_file.h"

#include "platform/sys/client_file.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <sys/stat.h>
#include <QFileInfo>
// mdbtools.h includes glib.h inside extern "C"; glib must come first.
#include <glib.h>
#include <mdbtools.h>

namespace ad::sources {

namespace {

// 4 MiB, used both as the handle's bind size and as the buffer size of a memo column. The two must
// agree, since mdbtools may fill a bound buffer up to the bind size. A cursor takes this much
// memory for each memo column.
constexpr int kMemoBindSize = 4 << 20;

// Types that land in the default, such as Binary and OLE, are never bound by the cursor and read
// as null.
ValueType valueTypeOf(int t, int scale)
{
    switch (t) {
    case MDB_BOOL: return ValueType::Boolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return ValueType::Integer;
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return ValueType::Number;
    // Without a fraction the value can be parsed as a 64-bit integer, which stays exact where a
    // double starts rounding, above 2^53.
    case MDB_NUMERIC: return scale > 0 ? ValueType::Number : ValueType::Integer;
    case MDB_DATETIME: return ValueType::DateTime;
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        return ValueType::Text;
    default: return ValueType::Unsupported;
    }
}

// More than a label: AccessCursor compares the result with "Memo" to size its buffers and to
// detect cut text, so that spelling must change in both places.
QString typeName(int t)
{
    switch (t) {
    case MDB_BOOL: return "Boolean";
    case MDB_BYTE: return "Byte";
    case MDB_INT: return "Integer";
    case MDB_LONGINT: return "Long";
    case MDB_MONEY: return "Currency";
    case MDB_FLOAT: return "Single";
    case MDB_DOUBLE: return "Double";
    case MDB_DATETIME: return "DateTime";
    case MDB_BINARY: return "Binary";
    case MDB_TEXT: return "Text";
    case MDB_OLE: return "OLE";
    case MDB_MEMO: return "Memo";
    case MDB_REPID: return "ReplicationID";
    case MDB_NUMERIC: return "Numeric";
    default: return QString::number(t);
    }
}

// The entry belongs to the handle's catalogue and must not be freed by the caller. System tables
// are found here as well, though tables() does not list them.
MdbCatalogEntry *entryOf(MdbHandle *mdb, const QString &table)
{
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && QString::fromUtf8(e->object_name).compare(table, Qt::CaseInsensitive) == 0)
            return e;
    }
    throw SourceError(QStringLiteral("表 %1 不存在").arg(table));
}

// Owns a table definition for one scope. The columns are read at once because columnsOf() and the
// binding rely on them.
struct TableDef {
    MdbTableDef *t = nullptr;
    explicit TableDef(MdbCatalogEntry *e) : t(mdb_read_table(e))
    {
        if (!t)
            throw SourceError(QStringLiteral("无法读取 Access 表 %1").arg(QString::fromUtf8(e->object_name)));
        mdb_read_columns(t);
    }
    ~TableDef() { mdb_free_tabledef(t); }
    TableDef(const TableDef &) = delete;
    TableDef &operator=(const TableDef &) = delete;
};

QVector<Column> columnsOf(MdbTableDef *t)
{
    QVector<Column> cols;
    for (unsigned i = 0; i < t->num_cols; ++i) {
        auto *c = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
        Column col;
        col.name = QString::fromUtf8(c->name);
        col.type = valueTypeOf(c->col_type, c->col_scale);
        col.nativeType = typeName(c->col_type);
        col.size = c->col_type == MDB_TEXT ? c->col_size / 2 : c->col_size;
        col.decimals = c->col_scale;
        cols << col;
    }
    return cols;
}

class AccessCursor : public RowCursor {
public:
    AccessCursor(MdbCatalogEntry *entry) : m_def(entry)
    {
        m_columns = columnsOf(m_def.t);
        const int n = m_columns.size();
        // mdbtools keeps the addresses given to mdb_bind_column, so both vectors get their final
        // size before the binding and must not be resized afterwards.
        m_buffers.resize(n);
        m_lengths.resize(n);
        m_values.resize(n);
        // Memo text is copied whole into its buffer (up to the handle's bind
        // size); every other value is far shorter than the default size.
        for (int i = 0; i < n; ++i) {
            m_buffers[i].resize(m_columns[i].nativeType == "Memo" ? kMemoBindSize : MDB_BIND_SIZE);
            if (m_columns[i].type != ValueType::Unsupported)
                mdb_bind_column(m_def.t, i + 1, m_buffers[i].data(), &m_lengths[i]);
        }
        mdb_rewind_table(m_def.t);
    }
    bool next() override
    {
        // Only a shortfall counts as damage: with 500 rows declared and 320 read the scan throws
        // instead of passing for a short table.
        if (!mdb_fetch_row(m_def.t)) {
            // A damaged page ends the scan early without an error of its own.
            if (m_read < qint64(m_def.t->num_rows))
                throw SourceError(QStringLiteral("Access 表 %1 应有 %2 行，只读出 %3 行，文件可能已损坏")
                                      .arg(QString::fromUtf8(m_def.t->entry->object_name))
                                      .arg(m_def.t->num_rows)
                                      .arg(m_read));
            return false;
        }
        ++m_read;
        // Converted right away, because the next fetch overwrites the buffers.
        for (int i = 0; i < m_columns.size(); ++i)
            m_values[i] = convert(i);
        return true;
    }
    QVariant value(int column) const override { return m_values.value(column); }
    int columnCount() const override { return m_columns.size(); }

private:
    QVariant convert(int i) const
    {
        const Column &c = m_columns[i];
        // A length of zero gives null, so an empty text and a missing value look the same to the
        // caller.
        if (c.type == ValueType::Unsupported || m_lengths[i] <= 0)
            return {};
        const int len = int(qstrnlen(m_buffers[i].constData(), size_t(m_buffers[i].size())));
        // A text of 4194303 bytes fills the buffer up to its closing NUL and cannot be told from
        // one that was cut, so it is refused even if it just fits.
        if (c.nativeType == "Memo" && len >= kMemoBindSize - 1)
            throw SourceError(QStringLiteral("备注字段 %1 超过 %2 字节，无法完整读取").arg(c.name).arg(kMemoBindSize - 1));
        const QString s = QString::fromUtf8(m_buffers[i].constData(), len);
        switch (c.type) {
        case ValueType::Boolean:
            return s.trimmed() != "0";
        case ValueType::Integer: {
            bool ok = false;
            const qint64 v = s.toLongLong(&ok);
            // Whole numbers beyond 64 bits, which a NUMERIC column can hold, fall back to a
            // double: 12345678901234567890 arrives rounded rather than lost.
            return ok ? QVariant(v) : QVariant(s.toDouble());
        }
        case ValueType::Number:
            return s.toDouble();
        case ValueType::DateTime: {
            // The pattern mirrors the format the JetFile constructor gives to mdb_set_date_fmt;
            // change them together, or dates arrive as plain text.
            const QDateTime dt = QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss");
            return dt.isValid() ? QVariant(dt) : QVariant(s);
        }
        default:
            return s;
        }
    }

    TableDef m_def;
    qint64 m_read = 0;
    QVector<Column> m_columns;
    QVector<QByteArray> m_buffers;
    QVector<int> m_lengths;
    QVariantList m_values;
};

} // namespace

JetFile::JetFile(const QString &file) : JetFile(file, -1) {}

JetFile::JetFile(const QString &file, int descriptor) : m_file(file)
{
    QByteArray opened = QFile::encodeName(file);
    if (descriptor >= 0) {
        // The opener checked it; what stands at the name now is not asked.
        struct stat st {};
        if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
            throw SourceError(QStringLiteral("%1 不是普通文件，不能读取。").arg(QFileInfo(file).fileName()));
        // mdb_open takes only a name, and this one leads to the very file the descriptor holds,
        // even if the path has since been replaced. The descriptor stays the caller's and must be
        // open during the constructor.
        opened = "/proc/self/fd/" + QByteArray::number(descriptor);
    } else {
        // exists() follows links and is false for a dangling one; the second test sends that case
        // on to clientFileProblem() instead of calling the file missing.
        if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink())
            throw SourceError(QStringLiteral("Access 文件不存在：%1").arg(file));
        // mdbtools opens the name itself: a FIFO would hold it, a link lead elsewhere.
        if (const QString problem = sys::clientFileProblem(file); !problem.isEmpty())
            throw SourceError(problem);
    }
    // Text of Jet3 files is in the machine's ANSI code page, 936 on a Chinese desktop.
    if (qEnvironmentVariableIsEmpty("MDB_JET3_CHARSET"))
        qputenv("MDB_JET3_CHARSET", "CP936");
    // The charset variable is read while the file is opened, so it has to be set before this call.
    MdbHandle *mdb = mdb_open(opened.constData(), MDB_NOFLAGS);
    m_mdb = mdb;
    if (!mdb)
        throw SourceError(QStringLiteral("%1 不是可读的 Access 数据库").arg(QFileInfo(file).fileName()));
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_bind_size(mdb, kMemoBindSize);
    // A throw from the constructor skips the destructor, so the handle is closed by hand first.
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        m_mdb = nullptr;
        throw SourceError(QStringLiteral("无法读取 Access 数据库 %1 的表目录").arg(QFileInfo(file).fileName()));
    }
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && !mdb_is_system_table(e))
            m_tables << QString::fromUtf8(e->object_name);
    }
}

JetFile::~JetFile()
{
    if (m_mdb)
        mdb_close(static_cast<MdbHandle *>(m_mdb));
}

QStringList JetFile::tables() { return m_tables; }

QVector<Column> JetFile::columns(const QString &table)
{
    TableDef def(entryOf(static_cast<MdbHandle *>(m_mdb), table));
    return columnsOf(def.t);
}

std::unique_ptr<RowCursor> JetFile::open(const QString &table)
{
    return std::make_unique<AccessCursor>(entryOf(static_cast<MdbHandle *>(m_mdb), table));
}

// Takes the count stored in the table definition without scanning; AccessCursor checks its scan
// against the same number.
qint64 JetFile::rowCount(const QString &table)
{
    TableDef def(entryOf(static_cast<MdbHandle *>(m_mdb), table));
    return def.t->num_rows;
}

QString jetFileDamage(const QString &file)
{
    QFile f;
    if (QString why; !sys::openClientFile(f, file, &why))
        return why;
    return jetFileDamage(f);
}

// Expects an open, seekable device and leaves its position after the header. An empty result says
// only that signature and length fit; page contents are not examined.
QString jetFileDamage(QIODevice &f)
{
    if (!f.seek(0))
        return QStringLiteral("无法读取文件头");
    const QByteArray head = f.read(0x20);
    const qint64 size = f.size();
    // The explicit length matters: the signature begins with a NUL, at which a plain literal would
    // end and so match any file.
    if (head.size() < 0x20 || !head.startsWith(QByteArray("\x00\x01\x00\x00", 4))
        || !(head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB"))
        return QStringLiteral("不是 Access 数据库（文件头不符）");
    // Jet 3 uses 2 KB pages, later versions 4 KB; the catalogue is on page 2.
    const qint64 page = head.at(0x14) == 0 ? 2048 : 4096;
    // With 4 KB pages, a file of 10000 bytes leaves 1808 over and is reported as incomplete.
    if (size % page != 0)
        return QStringLiteral("文件长度 %1 字节不是整页（每页 %2 字节），文件不完整").arg(size).arg(page);
    // Pages count from 0, so reaching page 2 takes three of them: 12288 bytes at 4 KB each, while
    // 8192 is refused.
    if (size < 3 * page)
        return QStringLiteral("文件只有 %1 页，缺少表目录").arg(size / page);
    return {};
}

} // namespace ad::sources
