/*
 * Lists a template's client tables for the editors and feeds the rows of one table to a grid.
 * ClientTables owns the source and keeps the fields it has read under upper-case table names, so
 * usableTables() spares later fields() and itemSize() calls from opening a table again.
 * ClientTableModel borrows a source, keeps one cursor open and moves rows from it into memory in
 * batches as the view asks for more. That source must stay alive while the model holds its cursor.
 */
#include "import/client_tables.h"

#include "import/data_source_connector.h"
#include "import/template_store.h"

#include <QDir>
#include <QFileInfo>
#include "platform/sources/data_source.h"

namespace ad::import {

ClientTables::ClientTables(std::unique_ptr<ClientSource> source, QString folder)
    : m_source(std::move(source)), m_folder(std::move(folder))
{
}

// error must point to a string, since a missing template writes to it without a check.
std::unique_ptr<ClientTables> ClientTables::ofTemplate(db::Database &system, const QString &mbmc, QString *error)
{
    TemplateStore store(system);
    if (!store.exists(mbmc)) {
        *error = QStringLiteral("没有转换模板“%1”").arg(mbmc);
        return nullptr;
    }
    const DataSourceSettings settings = store.load(mbmc).source;
    auto source = openClientSource(settings, error);
    if (!source)
        return nullptr;
    // The folder is passed on only for folder sources; an empty one turns off the extension
    // handling in allTables().
    return std::make_unique<ClientTables>(std::move(source),
                                          settings.type.trimmed() == kinds::Folder ? settings.path : QString());
}

QStringList ClientTables::allTables()
{
    QStringList names;
    try {
        names = m_source->tables();
    } catch (const sources::SourceError &) {
        return {};
    }
    if (m_folder.isEmpty())
        return names;
    const QStringList files = QDir(m_folder).entryList({"*.dbf", "*.db"}, QDir::Files);
    // Puts back the extension that the source leaves out: KMK becomes KMK.DBF when that file is in
    // the folder. Names that already have a suffix stay as they are. The source's open() accepts
    // the longer name, because it retries without a DBF or DB extension.
    for (QString &name : names)
        if (QFileInfo(name).suffix().isEmpty())
            for (const QString &f : files)
                if (QFileInfo(f).completeBaseName().compare(name, Qt::CaseInsensitive) == 0) {
                    name += "." + QFileInfo(f).suffix();
                    break;
                }
    return names;
}

// Opens each table and reads one row, the only proof that it holds data. open() reports failure
// through a null cursor, but next() may throw, and such a table is left out without a message.
QStringList ClientTables::usableTables()
{
    QStringList out;
    for (const QString &t : allTables()) {
        QString error;
        auto cursor = m_source->open(t, &error);
        try {
            if (cursor && cursor->next()) {
                m_fields.insert(t.toUpper(), cursor->fields());
                out << t;
            }
        } catch (const sources::SourceError &) {
        }
    }
    return out;
}

// An empty result is kept as well, so a table that did not open is not tried again on each call.
QVector<ClientField> ClientTables::fields(const QString &table)
{
    const QString key = table.trimmed().toUpper();
    if (auto it = m_fields.find(key); it != m_fields.end())
        return *it;
    QString error;
    auto cursor = m_source->open(table.trimmed(), &error);
    QVector<ClientField> fields = cursor ? cursor->fields() : QVector<ClientField>();
    m_fields.insert(key, fields);
    return fields;
}

// Memo fields give 0 although their kind is text, and so does a field that is not found.
int ClientTables::itemSize(const QString &table, const QString &field)
{
    for (const auto &f : fields(table))
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return f.kind == KindText && !f.memo ? f.size : 0;
    return 0;
}

bool ClientTableModel::open(ClientSource *source, const QString &table)
{
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    m_cursor.reset();
    m_table = table;
    QString error;
    if (source)
        m_cursor = source->open(table, &error);
    if (m_cursor)
        m_fields = m_cursor->fields();
    // m_done is true whenever there is no cursor; fetchMore() relies on this before it uses
    // m_cursor.
    m_done = !m_cursor;
    endResetModel();
    // Runs after the reset has ended, because fetchMore() announces its own row insertion. The
    // result below is true for an empty table too.
    fetchMore({});  // the first rows at once; the rest as the view scrolls
    return m_cursor != nullptr;
}

void ClientTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    m_cursor.reset();
    m_table.clear();
    m_done = true;
    endResetModel();
}

QString ClientTableModel::fieldName(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields[column].name : QString();
}

int ClientTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ClientTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant ClientTableModel::data(const QModelIndex &index, int role) const
{
    // Rows not fetched yet are outside m_rows and give no value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    return sources::displayText(m_rows[index.row()].value(index.column()));
}

QVariant ClientTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
        return fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ClientTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_done;
}

void ClientTableModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_done)
        return;
    // Rows are collected before the model is told, since beginInsertRows needs their number in
    // advance. Rows read before an error are still shown.
    QVector<QVariantList> batch;
    try {
        while (batch.size() < 256 && m_cursor->next()) {
            QVariantList row;
            for (int c = 0; c < m_fields.size(); ++c)
                row << m_cursor->value(c);
            batch << row;
        }
    } catch (const sources::SourceError &) {
        m_done = true;
    }
    // A short batch means the table has ended: 300 rows arrive as 256 and 44. With exactly 256
    // rows the end shows only on the next call, which reads nothing and returns before announcing
    // an empty range.
    if (batch.size() < 256)
        m_done = true;
    if (batch.isEmpty())
        return;
    // The last index is inclusive: 44 rows after 256 span 256 to 299.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + batch.size() - 1));
    m_rows += batch;
    endInsertRows();
}

} // namespace ad::import
