/*
 * Presents the sources layer to the conversion engine as ClientSource and ClientCursor.
 * openClientSource turns a template's settings into an opened source, wrapSource puts a
 * SourcesClient around it, and open() on that client yields a SourcesCursor that passes reads on
 * to the layer's row cursor. SourceErrors raised while opening, looking up or counting are caught
 * here and become a null, empty or -1 result, but those raised by next() or value() reach the
 * caller. A cursor keeps a plain pointer to its source, so the source has to outlive it.
 */
#include "import/client_source.h"
#include "import/data_source_connector.h"
#include "import/template_store.h"

#include "platform/sources/data_source.h"
#include "platform/sources/sqlite_source.h"

#include <QFileInfo>

namespace ad::import {

// Only the name asked for is trimmed, not the field names. When two fields differ only in case,
// the first one wins.
int ClientCursor::fieldIndex(const QString &name) const
{
    const auto &fs = fields();
    for (int i = 0; i < fs.size(); ++i)
        if (fs[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The default for cursors without a fast path: the output is left untouched and the caller falls
// back to value().
bool ClientCursor::plainText(int, std::string &) const { return false; }

// Judges by the listed names alone; SourcesClient overrides it to take unreadable tables into
// account.
bool ClientSource::absent(const QString &table)
{
    for (const QString &t : tables())
        if (t.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}
bool ClientCursor::plainNumber(int, double *) const { return false; }

namespace {

// A client source of the sources layer seen through the engine's interface.
class SourcesCursor : public ClientCursor {
public:
    SourcesCursor(std::unique_ptr<sources::RowCursor> rows, QVector<ClientField> fields, sources::DataSource *source,
                  QString table)
        : m_rows(std::move(rows)), m_fields(std::move(fields)), m_source(source), m_table(std::move(table))
    {
    }
    const QVector<ClientField> &fields() const override { return m_fields; }
    bool next() override { return m_rows->next(); }
    QVariant value(int c) const override { return m_rows->value(c); }
    bool plainText(int c, std::string &utf8) const override { return m_rows->plainText(c, utf8); }
    bool plainNumber(int c, double *out) const override { return m_rows->plainNumber(c, out); }
    qint64 sourceLine() const override { return m_rows->sourceLine(); }
    qint64 sourceRecord() const override { return m_rows->sourceRecord(); }
    QString sourceFile() const override { return m_rows->sourceFile(); }
    QStringList notes() const override { return m_rows->notes(); }
    // Counting can cost a pass over the table, so it is done only when asked.
    qint64 recordCount() override
    {
        // Asks the open cursor first, and the source only when the cursor cannot tell. A failure
        // is kept as -1, so a costly count that failed is not tried again.
        if (m_count < -1 && m_rows->expectedRows() >= 0)
            m_count = m_rows->expectedRows();
        if (m_count < -1) {
            try {
                m_count = m_source->expectedRows(m_table);
            } catch (const sources::SourceError &) {
                m_count = -1;
            }
        }
        return m_count;
    }

private:
    std::unique_ptr<sources::RowCursor> m_rows;
    QVector<ClientField> m_fields;
    sources::DataSource *m_source;
    QString m_table;
    // -2 means not asked yet, -1 that the source cannot tell, and 0 or more is the count.
    qint64 m_count = -2;
};

// Date, date-time and time share one kind, and a type not named here is treated as text.
int kindOf(sources::ValueType t)
{
    switch (t) {
    case sources::ValueType::Integer: return KindInteger;
    case sources::ValueType::Number: return KindNumber;
    case sources::ValueType::Date:
    case sources::ValueType::DateTime:
    case sources::ValueType::Time: return KindDate;
    case sources::ValueType::Unsupported: return KindUnusable;
    default: return KindText;
    }
}

// Calls go through m_source; m_owned only keeps an owned source alive. When it is null the source
// is borrowed, and the caller must keep it alive as long as this client.
class SourcesClient : public ClientSource {
public:
    SourcesClient(sources::DataSource *source, std::unique_ptr<sources::DataSource> owned)
        : m_source(source), m_owned(std::move(owned))
    {
    }
    QStringList tables() override { return m_source->tables(); }
    std::unique_ptr<ClientCursor> open(const QString &table, QString *error) override
    {
        try {
            const QString name = listedName(table);
            if (name.isEmpty()) {
                if (error) {
                    // A table that is present but unreadable has a reason of its own, which tells
                    // the user more than the message that there is no such table.
                    const QString why = m_source->unreadable(table.trimmed());
                    *error = why.isEmpty() ? QStringLiteral("客户数据中没有表“%1”").arg(table) : why;
                }
                return nullptr;
            }
            // The cursor's own open gives the columns when it can: the
            // table is opened once, and what is read is what was checked.
            std::unique_ptr<sources::RowCursor> rows = m_source->open(name);
            QVector<sources::Column> columns = rows->knownColumns();
            if (columns.isEmpty())
                columns = m_source->columns(name);
            QVector<ClientField> fields;
            // Unusable columns stay in the list, because a field's position here is also the index
            // passed to value().
            for (const auto &c : columns) {
                ClientField f{c.name, kindOf(c.type), c.size};
                const QString native = c.nativeType.toUpper();
                // M has to match exactly, so a type such as MONEY is not taken for a memo, while
                // the longer names may be part of a type name.
                f.memo = native == "M" || native.contains("MEMO") || native.contains("LONGVARCHAR");
                // A usable field of unknown size gets 40; an unusable one has size 0 whatever the
                // source reported.
                if (f.kind == KindUnusable)
                    f.size = 0;
                else if (f.size == 0)
                    f.size = 40;
                fields << f;
            }
            return std::make_unique<SourcesCursor>(std::move(rows), fields, m_source, name);
        } catch (const sources::SourceError &e) {
            if (error)
                *error = e.message();
            return nullptr;
        }
    }

    // An error while looking answers false, since it does not prove that the table is missing.
    bool absent(const QString &table) override
    {
        try {
            return listedName(table).isEmpty() && m_source->unreadable(table.trimmed()).isEmpty();
        } catch (const sources::SourceError &) {
            return false;
        }
    }

    QString sqliteUri() override
    {
        const auto *sqlite = dynamic_cast<sources::SqliteSource *>(m_source);
        return sqlite ? sqlite->readOnlyUri() : QString();
    }
    // Looks up the name as given, without the extension fallback of listedName.
    QString storedName(const QString &table) override
    {
        try {
            return m_source->findTable(table.trimmed());
        } catch (const sources::SourceError &) {
            return {};
        }
    }

private:
    // The stored name of a listed table; empty when none is listed by it.
    QString listedName(const QString &table)
    {
        // The full name is tried first, so a table listed with its extension is found as such.
        // Otherwise KMK.DBF is looked up again as KMK; completeBaseName cuts only the last suffix,
        // so A.B.DBF becomes A.B.
        QString name = m_source->findTable(table.trimmed());
        // Folder sources list dBASE tables without their extension when unambiguous.
        const QString ext = QFileInfo(table.trimmed()).suffix().toUpper();
        if (name.isEmpty() && (ext == "DBF" || ext == "DB"))
            name = m_source->findTable(QFileInfo(table.trimmed()).completeBaseName());
        return name;
    }

    sources::DataSource *m_source;
    std::unique_ptr<sources::DataSource> m_owned;
};

} // namespace

std::unique_ptr<ClientSource> wrapSource(sources::DataSource &source)
{
    return std::make_unique<SourcesClient>(&source, nullptr);
}

std::unique_ptr<ClientSource> wrapSource(std::unique_ptr<sources::DataSource> source)
{
    // Read before ownership moves, since source is null afterwards.
    auto *raw = source.get();
    return std::make_unique<SourcesClient>(raw, std::move(source));
}

// A type other than Access, folder or text is opened through ODBC. For ADO the location is the
// connection string; for the rest it is the type text itself, and settings.path is not used.
std::unique_ptr<ClientSource> openClientSource(const DataSourceSettings &settings, QString *error)
{
    const QString type = settings.type.trimmed();
    sources::Kind kind = sources::Kind::Odbc;
    QString location = settings.path;
    if (type == kinds::Access) {
        kind = sources::Kind::Access;
    } else if (type == kinds::Folder) {
        kind = sources::Kind::Folder;
    } else if (type == kinds::Text) {
        if (error)
            *error = QStringLiteral("文本文件须先导入模板的文本导入数据库");
        return nullptr;
    } else {
        location = type == kinds::Ado ? settings.connection : type;
    }
    // Also catches a blank type, which leaves the location blank.
    if (location.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("请指定%1数据路径").arg(type);
        return nullptr;
    }
    try {
        return wrapSource(sources::openSource(kind, location, {settings.user, settings.password}));
    } catch (const sources::SourceError &e) {
        if (error)
            *error = QStringLiteral("请设置好数据源！") + e.message();
        return nullptr;
    }
}

} // namespace ad::import
