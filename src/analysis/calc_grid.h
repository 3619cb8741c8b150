#pragma once
// What the audit-calculation windows add to the analysis frame: result
// grids the auditor edits in place (each edit written to its row at once),
// pick lists in a column, titles and widths by column, and the modal run of
// their dialogs that tests can answer.

#include "analysis/tool_frame.h"

#include <QDialog>
#include <functional>

namespace ad::analysis {

// Writes one edited cell: the row of the grid, the column's name and the
// value typed. Throws CellRefused (shown to the auditor) or db::DbError; on
// either the grid keeps the stored value.
struct CellRefused {
    QString message;
};
using CellWriter = std::function<void(int row, const QString &column, const QVariant &value)>;

// Makes the named columns of `grid` editable; after a write `reload` runs
// once control is back in the event loop and no cell of the grid is being
// edited (a Tab opens the next cell's editor at once).
void makeEditable(ResultGrid *grid, const QStringList &columns, CellWriter write, std::function<void()> reload);

// A column whose editor offers a fixed list.
void setPickList(ResultGrid *grid, const QString &column, const QStringList &items);

// Captions and widths by column name (a width of 0 keeps the grid's).
struct ColumnLook {
    const char *name;
    const char *caption;
    int width;
};
void setColumnLooks(ResultGrid *grid, const QVector<ColumnLook> &looks);
void setColumnFormats(ResultGrid *grid, const QStringList &columns, const QString &format);

// How a calculation grid shows its rows: captions and widths by column, the
// columns shown with other number formats, and whether the first column (the
// row's id for the writes) is hidden.
struct GridLook {
    QVector<ColumnLook> columns;
    QVector<QPair<QStringList, QString>> formats;  // columns, format
    bool hideRowId = false;
};

// Loads a calculation grid's rows and gives them their look. A database
// error is shown (over `parent`) and leaves the grid empty; returns whether
// the rows loaded.
bool loadCalculationGrid(ResultGrid *grid, const QString &sql, const QVariantList &params, const GridLook &look,
                         QWidget *parent);

// A number typed into a cell: empty is null, anything else must be a number.
QVariant cellNumber(const QVariant &typed, const QString &caption);

// Runs a modal dialog of these windows; tests replace it to drive the dialog.
std::function<int(QDialog &)> &calculationDialogRunner();

// Adds a row of the grid to the copy-and-send service at once (复制, 发送).
void runCopyAndSend(ResultGrid *grid, db::DatabasePtr project, bool send);

} // namespace ad::analysis
