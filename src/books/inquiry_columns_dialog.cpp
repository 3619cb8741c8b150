/*
 * Lets the user choose which columns of a grid are shown. The grid's titles and hidden flags are
 * read into a list of choices, the dialog shows them as ticks, and on confirmation the ticks are
 * read back and applied to the grid. Choices and columns are matched by position and not by title,
 * so the column order must stay the same while the dialog is open. Cancelling leaves the grid as
 * it was.
 */
#include "books/inquiry_columns_dialog.h"

#include "platform/ui/data_grid.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::books {

// Hidden columns are listed too, unticked, so that they can be brought back. A grid without a
// model gives an empty list.
QVector<ColumnChoice> gridColumnChoices(const ui::DataGrid &grid)
{
    QVector<ColumnChoice> choices;
    const QAbstractItemModel *model = grid.model();
    if (!model)
        return choices;
    for (int c = 0; c < model->columnCount(); ++c)
        choices.push_back({model->headerData(c, Qt::Horizontal).toString(), !grid.view()->isColumnHidden(c)});
    return choices;
}

// Stops at the shorter of the two: with 8 choices and 10 columns the last two columns keep their
// state, and with no model nothing happens.
void applyColumnChoices(ui::DataGrid &grid, const QVector<ColumnChoice> &choices)
{
    const int columns = grid.model() ? grid.model()->columnCount() : 0;
    for (int c = 0; c < choices.size() && c < columns; ++c)
        grid.view()->setColumnHidden(c, !choices[c].visible);
}

TlTZZDF::TlTZZDF(ui::DataGrid *grid, QWidget *parent) : QDialog(parent), m_grid(grid)
{
    setObjectName("TlTZZDF");
    setWindowTitle("字段调整");
    // Closing just hides the dialog, so its creator can still use the object afterwards and its
    // lifetime stays with the creator or the parent.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({"选择 |字段名称"});
    ListView1->setColumnWidth(0, 200);
    // Without a grid the list stays empty, but the dialog still opens.
    if (m_grid)
        for (const ColumnChoice &c : gridColumnChoices(*m_grid)) {
            auto *item = new QTreeWidgetItem(ListView1, {c.title});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, c.visible ? Qt::Checked : Qt::Unchecked);
        }

    auto *ok = new QPushButton("确定", this);
    ok->setObjectName("Button1");
    auto *cancel = new QPushButton("取消", this);
    cancel->setObjectName("Button2");
    connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);
    setFixedSize(260, 360);
}

void TlTZZDF::Button1Click()
{
    if (m_grid) {
        QVector<ColumnChoice> choices;
        // Item i was made from column i, so reading the items from top to bottom gives the choices
        // in column order again.
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = ListView1->topLevelItem(i);
            choices.push_back({item->text(0), item->checkState(0) == Qt::Checked});
        }
        applyColumnChoices(*m_grid, choices);
    }
    // Reached without a grid as well, so confirming closes the dialog in either case.
    accept();
}

} // namespace ad::books
