#pragma once
// A grid over one formula work table: each row is a table row (by rowid),
// check-box columns store their two keys, pick-list columns offer their
// words, and every edit is written back at once.

#include "fetch/dialogs/formula_work_tables.h"

#include <QColor>
#include <QTableWidget>
#include <functional>

namespace ad::fetch {

struct GridColumn {
    enum Kind { Text, ReadOnly, Check, Pick, Hidden };
    QString field;
    QString title;
    int width = 60;
    Kind kind = Text;
    QString ticked, cleared;  // Check: the stored keys
    QString glyph;            // Check: text shown when ticked (bracket pictures)
};

class WorkGrid : public QTableWidget {
    Q_OBJECT
public:
    WorkGrid(FormulaWorkTables &tables, QString table, QVector<GridColumn> columns, QString orderBy,
             QWidget *parent = nullptr);

    const QString &table() const { return m_table; }
    // Reads the table again; an empty table shows no rows.
    void showRows();
    qint64 rowidAt(int row) const { return row >= 0 && row < m_rowids.size() ? m_rowids[row] : -1; }
    // The row the popup menu and the account button act on: the current
    // one, or the first when none is current.
    int actingRow() const;
    // The stored value of a cell, by field name.
    QString value(int row, const QString &field) const;
    int columnOf(const QString &field) const;

    void setPickList(const QString &field, const QStringList &items);
    // A background for some cells (header rows of the column layout).
    std::function<QColor(int row, const QString &field)> cellBackground;
    // Told when an edit is refused or fails; the grid shows the stored rows again.
    std::function<void(const QString &message)> refused;

    // The menu's 删除 and 全清.
    void deleteActingRow();
    void clearAll();

private:
    void edited(QTableWidgetItem *item);
    void restore(QTableWidgetItem *item);

    FormulaWorkTables &m_tables;
    QString m_table;
    QVector<GridColumn> m_columns;
    QString m_orderBy;
    QVector<qint64> m_rowids;
    QVector<QStringList> m_values;
    QHash<QString, QStringList> m_picks;
    bool m_loading = false;
};

} // namespace ad::fetch
