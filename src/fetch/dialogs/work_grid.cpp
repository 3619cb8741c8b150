/*
 * Shows one work table as a grid and keeps two arrays in step with its rows: the rowids, which
 * address updates and deletes, and the stored texts, which tell whether an edit changed anything
 * and what to put back when it fails. showRows fills both arrays and the items in one pass. A
 * user's edit then arrives through itemChanged in edited, which writes the table first and the
 * array after. m_loading marks changes the grid makes itself, so that they are not taken for
 * edits. Deleting a row or clearing the table reloads the grid.
 */
#include "fetch/dialogs/work_grid.h"

#include "query/condition_grid.h"

#include <QHeaderView>

namespace ad::fetch {

WorkGrid::WorkGrid(FormulaWorkTables &tables, QString table, QVector<GridColumn> columns, QString orderBy,
                   QWidget *parent)
    : QTableWidget(0, int(columns.size()), parent), m_tables(tables), m_table(std::move(table)),
      m_columns(std::move(columns)), m_orderBy(std::move(orderBy))
{
    QStringList titles;
    for (const GridColumn &c : m_columns)
        titles << c.title;
    setHorizontalHeaderLabels(titles);
    for (int i = 0; i < m_columns.size(); ++i) {
        // Narrow check columns still show their whole title.
        const int title = horizontalHeader()->fontMetrics().horizontalAdvance(m_columns[i].title) + 10;
        setColumnWidth(i, qMax(m_columns[i].width, title));
        setColumnHidden(i, m_columns[i].kind == GridColumn::Hidden);
    }
    verticalHeader()->setDefaultSectionSize(20);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The lambda looks into m_picks each time it is called, so a list given to setPickList after
    // construction is still found. Columns of another kind get an empty list.
    setItemDelegate(new query::PickListDelegate(
        [this](const QModelIndex &index) {
            const int c = index.column();
            return c >= 0 && c < m_columns.size() && m_columns[c].kind == GridColumn::Pick
                       ? m_picks.value(m_columns[c].field)
                       : QStringList();
        },
        false, this));
    connect(this, &QTableWidget::itemChanged, this, &WorkGrid::edited);
}

int WorkGrid::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field == field)
            return i;
    return -1;
}

void WorkGrid::setPickList(const QString &field, const QStringList &items)
{
    m_picks.insert(field, items);
}

void WorkGrid::showRows()
{
    // Emptying the grid loses the current cell, so its place is noted first.
    const int keepRow = currentRow();
    const int keepColumn = currentColumn();
    QStringList fields;
    for (const GridColumn &c : m_columns)
        fields << c.field;
    m_loading = true;
    setRowCount(0);
    m_rowids.clear();
    m_values.clear();
    // The rowid is selected first, so the value of column c stands at index c + 1. Hidden columns
    // are read as well, which lets value() answer for them.
    const auto rows =
        m_tables.database().rows("SELECT rowid, " + fields.join(", ") + " FROM " + m_table + " ORDER BY " + m_orderBy);
    setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        m_rowids << rows[r][0].toLongLong();
        QStringList values;
        for (int c = 0; c < m_columns.size(); ++c)
            values << rows[r][c + 1].toString();
        m_values << values;
        for (int c = 0; c < m_columns.size(); ++c) {
            const GridColumn &col = m_columns[c];
            const QString &v = values[c];
            auto *item = new QTableWidgetItem;
            if (col.kind == GridColumn::Check) {
                // Any stored text other than the ticked key, whatever its case, shows as unticked;
                // the stored text itself stays in m_values unchanged.
                const bool on = v.compare(col.ticked, Qt::CaseInsensitive) == 0;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
                item->setText(on ? col.glyph : QString());
            } else {
                item->setText(v);
                Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
                if (col.kind == GridColumn::Text || col.kind == GridColumn::Pick)
                    flags |= Qt::ItemIsEditable;
                item->setFlags(flags);
            }
            if (cellBackground)
                if (const QColor bg = cellBackground(r, col.field); bg.isValid())
                    item->setBackground(bg);
            setItem(r, c, item);
        }
    }
    // After the last of five rows is deleted, keepRow is 4 and four rows remain, so the current
    // row becomes 3.
    if (rowCount() > 0 && keepRow >= 0)
        setCurrentCell(qMin(keepRow, rowCount() - 1), qMax(keepColumn, 0));
    m_loading = false;
}

int WorkGrid::actingRow() const
{
    if (rowCount() == 0)
        return -1;
    return currentRow() >= 0 ? currentRow() : 0;
}

QString WorkGrid::value(int row, const QString &field) const
{
    // Reads the stored texts, not the items: a check column gives its key, not its glyph. An
    // unknown field or row gives an empty string.
    const int c = columnOf(field);
    return row >= 0 && row < m_values.size() && c >= 0 ? m_values[row][c] : QString();
}

void WorkGrid::edited(QTableWidgetItem *item)
{
    if (m_loading || !item)
        return;
    const int r = item->row();
    const int c = item->column();
    if (r < 0 || r >= m_rowids.size() || c < 0 || c >= m_columns.size())
        return;
    const GridColumn &col = m_columns[c];
    QString v;
    if (col.kind == GridColumn::Check)
        v = item->checkState() == Qt::Checked ? col.ticked : col.cleared;
    else
        v = item->text();
    // itemChanged also fires for changes other than text, such as a new background, so an
    // unchanged value is not written.
    if (v == m_values[r][c])
        return;
    try {
        // The array follows only once the update has returned; if it throws, m_values still holds
        // the old text that restore needs.
        m_tables.update(m_table, m_rowids[r], col.field, v);
        m_values[r][c] = v;
        if (col.kind == GridColumn::Check) {
            // setText raises itemChanged again from inside this handler; the flag makes that
            // nested call return at once.
            m_loading = true;
            item->setText(v == col.ticked ? col.glyph : QString());
            m_loading = false;
        }
    } catch (const WorkTableRefusal &e) {
        restore(item);
        if (refused)
            refused(e.message());
    } catch (const db::DbError &e) {
        restore(item);
        if (refused)
            refused(e.fullText());
    }
}

void WorkGrid::restore(QTableWidgetItem *item)
{
    // The stored value back in place; the item stays, as its own edit is
    // still being delivered.
    const GridColumn &col = m_columns[item->column()];
    const QString &v = m_values[item->row()][item->column()];
    m_loading = true;
    if (col.kind == GridColumn::Check) {
        const bool on = v.compare(col.ticked, Qt::CaseInsensitive) == 0;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        item->setText(on ? col.glyph : QString());
    } else {
        item->setText(v);
    }
    m_loading = false;
}

void WorkGrid::deleteActingRow()
{
    const int r = actingRow();
    if (r < 0)
        return;
    // The rowid must be taken before showRows rebuilds the arrays. A failure here goes to the
    // caller, not to the refused callback.
    m_tables.deleteRow(m_table, m_rowids[r]);
    showRows();
}

void WorkGrid::clearAll()
{
    m_tables.clearTable(m_table);
    showRows();
}

} // namespace ad::fetch
