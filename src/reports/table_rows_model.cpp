/*
 * Presents the rows of one SQL query as an editable Qt table and writes cell edits back to a
 * single table. setSource builds the query and reload fills two parallel lists, the cell values
 * and their rowids, so that setData can address the record behind a row. The same query is given
 * to a table watch, whose booksChanged signal is passed on; the model does not reload itself on
 * it. Call setSource before expecting rows, because without a query the model stays empty.
 */
#include "reports/table_rows_model.h"

#include "platform/db/table_watch.h"

#include <QBrush>

namespace ad::reports {

TableRowsModel::TableRowsModel(db::Database &project, QObject *parent)
    : QAbstractTableModel(parent), m_db(project), m_watch(new db::TableWatch(this))
{
    connect(m_watch, &db::TableWatch::booksChanged, this, &TableRowsModel::booksChanged);
}

const QStringList &TableRowsModel::watchedTables() const
{
    return m_watch->tables();
}

// Reads go through from, which may carry conditions bound by params, while writes go to table. The
// rowid selected must therefore be that of table. Fields a and b from T give "SELECT rowid, a, b
// FROM T".
void TableRowsModel::setSource(const QString &table, const QVector<Column> &columns, const QString &from,
                               const QVariantList &params)
{
    m_table = table;
    m_columns = columns;
    QStringList fields;
    for (const Column &c : columns)
        fields << c.field;
    m_sql = "SELECT rowid, " + fields.join(", ") + " FROM " + from;
    m_params = params;
    reload();
}

void TableRowsModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_rowids.clear();
    if (!m_sql.isEmpty())
        for (QVariantList r : m_db.rows(m_sql, m_params)) {
            // Taking the rowid off the front leaves value i under column i, which data and setData
            // rely on.
            m_rowids.append(r.takeFirst().toLongLong());
            m_rows.append(r);
        }
    endResetModel();
    if (m_sql.isEmpty())
        m_watch->stop();
    else
        m_watch->readBy(m_db, {m_sql});
}

int TableRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TableRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Column &c = m_columns[index.column()];
    const QVariant v = m_rows[index.row()].value(index.column());
    const bool check = !c.checked.isEmpty();
    // Without a valid colour the cell keeps the view's own background.
    if (role == Qt::BackgroundRole && rowColour) {
        const QColor colour = rowColour(index.row());
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    if (check && role == Qt::CheckStateRole)
        return v.toString() == c.checked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole) {
        // An invalid result means no override and falls through; a valid but empty one blanks the
        // cell. This runs before the check test, so a check column can still show text.
        if (displayOverride) {
            const QVariant o = displayOverride(index.row(), index.column());
            if (o.isValid())
                return o.toString().isEmpty() ? QVariant() : o;
        }
        if (check)
            return {};
        // A null number displays as blank, yet the edit role below turns it into 0.
        if (c.number)
            return v.isNull() ? QVariant() : QVariant(v.toDouble());
        return v;
    }
    if (role == Qt::EditRole)
        return c.number ? QVariant(v.toDouble()) : v;
    if (role == Qt::TextAlignmentRole && c.number)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool TableRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The flags decide what may be written, so a column not marked editable is refused here as
    // well as in the view.
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const Column &c = m_columns[index.column()];
    QVariant stored;
    if (role == Qt::CheckStateRole && !c.checked.isEmpty())
        stored = value.toInt() == Qt::Checked ? c.checked : c.unchecked;
    else if (role == Qt::EditRole && c.checked.isEmpty()) {
        if (c.number) {
            // An amount left empty is 0.
            bool ok = false;
            // Blank text gives 0 without touching ok, hence the second blank test: "12.5" stores
            // 12.5, "  " stores 0 and "abc" is rejected before the database is touched.
            const double d = value.toString().trimmed().isEmpty() ? 0 : value.toString().toDouble(&ok);
            if (!value.toString().trimmed().isEmpty() && !ok)
                return false;
            stored = d;
        } else {
            stored = value.toString();
        }
    } else {
        return false;
    }
    // The field name goes into the statement as text, so an editable column needs a plain column
    // name of m_table, not an expression; value and rowid are bound.
    m_db.execute("UPDATE " + m_table + " SET " + c.field + " = ?1 WHERE rowid = ?2", {stored, m_rowids[index.row()]});
    m_watch->wroteOwn();
    m_rows[index.row()][index.column()] = stored;
    emit dataChanged(index, index);
    emit edited();
    return true;
}

QVariant TableRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_columns.size())
        return m_columns[section].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableRowsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    const Column &c = m_columns[index.column()];
    // An editable column gets either a text editor or a check box, depending on whether it has a
    // checked value.
    if (c.editable)
        f |= c.checked.isEmpty() ? Qt::ItemIsEditable : Qt::ItemIsUserCheckable;
    return f;
}

// An unknown field or a row out of range gives an invalid QVariant.
QVariant TableRowsModel::value(int row, const QString &field) const
{
    const int c = column(field);
    return c < 0 ? QVariant() : m_rows.value(row).value(c);
}

// Ignores case and returns the first match, or -1 if there is none.
int TableRowsModel::column(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace ad::reports
