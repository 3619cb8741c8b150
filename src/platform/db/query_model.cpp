#include "platform/db/query_model.h"
#include "platform/db/jet_translator.h"
#include "platform/db/open_readers.h"
#include "platform/db/value_text.h"

#include <QTimer>
#include <sqlite3.h>

namespace ad::db {

namespace {
// A statement read again after it was let go may have to sort its whole
// result first: it reads this many pages at once, so that scrolling through a
// large sorted result does not sort it again for every page.
constexpr int ReadAheadPages = 4;
} // namespace

QueryModel::QueryModel(QObject *parent) : QAbstractTableModel(parent) {}

QueryModel::~QueryModel()
{
    if (m_db)
        removeOpenReader(*m_db, this);
}

void QueryModel::holdOpen() const
{
    if (!m_db || !holdsRead())
        return;
    addOpenReader(*m_db, this, [this] { letGo(); });
    if (m_letGoPosted)
        return;
    m_letGoPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_letGoPosted = false;
        letGo();
    });
}

void QueryModel::letGo() const
{
    m_statement.reset();
    m_cursor.reset();
    if (m_db)
        removeOpenReader(*m_db, this);
}

void QueryModel::reopen()
{
    m_statement.emplace(m_jet ? jet::prepare(*m_db, m_sql) : m_db->prepare(m_sql));
    m_statement->bindAll(m_params);
    for (int skipped = 0; skipped < m_rows.size(); ++skipped)
        if (!m_statement->next()) {
            // Fewer rows than were read: the books changed meanwhile.
            m_statement.reset();
            m_done = true;
            return;
        }
}

void QueryModel::setQuery(DatabasePtr db, const QString &sql, const QVariantList &params, bool jet)
{
    letGo();  // on the connection it was reading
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
    letGo();
    m_db.reset();
    m_columns.clear();
    m_labels.clear();
    m_rows.clear();
    m_done = true;
    m_count = 0;
    m_pages.clear();
    m_pageOrder.clear();
    m_cursor.reset();
    endResetModel();
}

void QueryModel::start()
{
    beginResetModel();
    letGo();
    m_rows.clear();
    m_columns.clear();
    m_count = 0;
    m_pages.clear();
    m_pageOrder.clear();
    m_cursor.reset();
    m_done = false;
    const bool random = m_random && !m_jet;
    try {
        m_statement.emplace(m_jet ? jet::prepare(*m_db, m_sql) : m_db->prepare(m_sql));
        // Rows are fetched here; a statement that would change data is refused.
        if (!sqlite3_stmt_readonly(m_statement->handle()))
            throw DbError(QStringLiteral("这里只能执行取数的查询语句（SELECT），该语句会修改数据，未执行"), m_sql);
        m_statement->bindAll(m_params);
        for (int i = 0; i < m_statement->columnCount(); ++i)
            m_columns << m_statement->columnName(i);
        if (m_labels.size() != m_columns.size())
            m_labels = m_columns;
        if (random) {
            m_statement.reset();
            m_count = m_db->scalar(m_countSql.isEmpty() ? "SELECT COUNT(*) FROM (" + m_sql + ")" : m_countSql, m_params)
                          .toInt();
            m_done = true;
        } else {
            // The first rows arrive with the reset itself: an insert signal
            // right behind a reset left a header counting the rows twice.
            while (m_rows.size() < BatchSize) {
                if (!m_statement->next()) {
                    m_done = true;
                    m_statement.reset();
                    break;
                }
                m_rows.push_back(m_statement->row());
            }
            holdOpen();
        }
    } catch (...) {
        letGo();
        m_rows.clear();
        m_count = 0;
        m_done = true;
        endResetModel();
        throw;
    }
    endResetModel();
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_random && !m_jet ? m_count : int(m_rows.size());
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const QVariantList *r = rowAt(index.row());
    if (!r || index.column() >= r->size())
        return {};
    const QVariant &v = (*r)[index.column()];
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
    if (parent.isValid() || m_done || !m_db)
        return;
    QVector<QVariantList> batch;
    int want = BatchSize;
    if (!m_statement) {
        want = BatchSize * ReadAheadPages;
        try {
            reopen();
        } catch (const DbError &e) {
            // The table went or changed while the grid showed its first rows
            // (another run rebuilt it): the rows read stay, and the grid says why
            // no more come. A view asks from its paint or scroll, where nothing
            // may throw.
            m_done = true;
            letGo();
            emit readFailed(QStringLiteral("未能继续读取数据：") + e.message());
            return;
        }
    }
    try {
        while (m_statement && batch.size() < want) {
            if (!m_statement->next()) {
                m_done = true;
                break;
            }
            batch.push_back(m_statement->row());
        }
    } catch (...) {
        m_done = true;
        letGo();
        throw;
    }
    if (m_done)
        letGo();  // ends the read so writers are not held back
    else
        holdOpen();
    if (batch.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + batch.size() - 1));
    m_rows += batch;
    endInsertRows();
}

QVariant QueryModel::value(int row, int column) const
{
    const QVariantList *r = column < 0 ? nullptr : rowAt(row);
    return r && column < r->size() ? (*r)[column] : QVariant();
}

QVariantList QueryModel::row(int row) const
{
    const QVariantList *r = rowAt(row);
    return r ? *r : QVariantList();
}

const QVariantList *QueryModel::rowAt(int row) const
{
    if (row < 0)
        return nullptr;
    if (!(m_random && !m_jet))
        return row < m_rows.size() ? &m_rows[row] : nullptr;
    if (row >= m_count)
        return nullptr;
    if (const QVariantList *r = cached(row))
        return r;
    if (!m_db)
        return nullptr;
    const int first = row / BatchSize * BatchSize;
    try {
        if (!m_cursor || m_cursorRow != first) {
            // The statement's own order, entered at the page's first row.
            m_cursor.reset();
            // A LIMIT makes SQLite sort with a bounded sorter, several times
            // slower on a large result: the first page reads the statement as is.
            const QString from = first == 0 ? QString() : QStringLiteral(" LIMIT -1 OFFSET %1").arg(first);
            m_cursor.emplace(m_db->prepare(m_sql + from));
            m_cursor->bindAll(m_params);
            m_cursorRow = first;
            keep(first, readCursor(first + BatchSize * ReadAheadPages));
        } else {
            keep(first, readCursor(first + BatchSize));
        }
        holdOpen();
    } catch (...) {
        letGo();
        return nullptr;
    }
    return cached(row);
}

const QVariantList *QueryModel::cached(int row) const
{
    auto it = m_pages.upperBound(row);
    if (it == m_pages.begin())
        return nullptr;
    --it;
    const int at = row - it.key();
    return at < it.value().size() ? &it.value()[at] : nullptr;
}

QVector<QVariantList> QueryModel::readCursor(int end) const
{
    QVector<QVariantList> rows;
    while (m_cursor && m_cursorRow < end) {
        if (!m_cursor->next()) {
            letGo();  // ends the read so writers are not held back
            break;
        }
        rows.push_back(m_cursor->row());
        ++m_cursorRow;
    }
    return rows;
}

void QueryModel::keep(int first, QVector<QVariantList> rows) const
{
    if (rows.isEmpty())
        return;
    m_pageOrder.removeAll(first);
    while (m_pageOrder.size() >= CachedPages)
        m_pages.remove(m_pageOrder.takeFirst());
    m_pageOrder.push_back(first);
    m_pages.insert(first, std::move(rows));
}

void QueryModel::readFrom(int first, const QString &sql, const QVariantList &params, QVector<QVariantList> before)
{
    if (!(m_random && !m_jet) || !m_db || first < 0 || first >= m_count)
        return;
    letGo();
    m_cursor.emplace(m_db->prepare(sql));
    m_cursor->bindAll(params);
    m_cursorRow = first;
    const int start = first - int(before.size());
    try {
        before += readCursor((first / BatchSize + 2) * BatchSize);
        holdOpen();
    } catch (...) {
        letGo();
        throw;
    }
    keep(start, std::move(before));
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
