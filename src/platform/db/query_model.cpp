#include "platform/db/query_model.h"
#include "platform/db/jet_translator.h"
#include "platform/db/value_text.h"

namespace ad::db {

QueryModel::QueryModel(QObject *parent) : QAbstractTableModel(parent) {}

void QueryModel::setQuery(DatabasePtr db, const QString &sql, const QVariantList &params, bool jet)
{
    m_db = std::move(db);
    m_sql = sql;
    m_params = params;
    m_jet = jet;
    start();
}

void QueryModel::refresh()
{
    if (m_db)
        start();
}

void QueryModel::clear()
{
    beginResetModel();
    m_statement.reset();
    m_db.reset();
    m_columns.clear();
    m_labels.clear();
    m_rows.clear();
    m_done = true;
    endResetModel();
}

void QueryModel::start()
{
    beginResetModel();
    m_statement.reset();
    m_rows.clear();
    m_columns.clear();
    m_done = false;
    try {
        m_statement.emplace(m_jet ? jet::prepare(*m_db, m_sql) : m_db->prepare(m_sql));
        m_statement->bindAll(m_params);
        for (int i = 0; i < m_statement->columnCount(); ++i)
            m_columns << m_statement->columnName(i);
        if (m_labels.size() != m_columns.size())
            m_labels = m_columns;
    } catch (...) {
        m_statement.reset();
        m_done = true;
        endResetModel();
        throw;
    }
    endResetModel();
    fetchMore();
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const QVariant &v = m_rows[index.row()][index.column()];
    if (role == Qt::DisplayRole)
        return plainText(v);
    if (role == Qt::EditRole)
        return v;
    if (role == Qt::TextAlignmentRole && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_labels.size() ? m_labels[section] : QVariant();
    return section + 1;
}

bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_done;
}

void QueryModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_done || !m_statement)
        return;
    QVector<QVariantList> batch;
    batch.reserve(BatchSize);
    try {
        while (batch.size() < BatchSize) {
            if (!m_statement->next()) {
                m_done = true;
                break;
            }
            batch.push_back(m_statement->row());
        }
    } catch (...) {
        m_done = true;
        throw;
    }
    if (m_done)
        m_statement.reset();  // ends the read so writers are not held back
    if (batch.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + batch.size() - 1));
    m_rows += batch;
    endInsertRows();
}

QVariant QueryModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows[row][column];
}

QVariantList QueryModel::row(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row] : QVariantList();
}

int QueryModel::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void QueryModel::setHeaderLabel(int column, const QString &label)
{
    if (column < 0 || column >= m_labels.size())
        return;
    m_labels[column] = label;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void QueryModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

} // namespace ad::db
