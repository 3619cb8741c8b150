#pragma once
// Pieces the entry windows share: the account tree loaded from the project's
// KMB file and dragged from, the 明细/汇总 choice, the grids' colours, and the
// yellow footer of sums.

#include "platform/db/database.h"
#include "reports/entry_store.h"

#include <QColor>

#include <QPair>
#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QWidget;

namespace ad::ui {
class DataGrid;
}

namespace ad::reports {

// A node text "code-name" split at its first "-" (all code without one).
QPair<QString, QString> splitNode(const QString &text);
// The read-only account tree of workpath + "KMB", items dragged from it.
QTreeWidget *accountTreeWidget(QWidget *parent, const QString &workpath);
// 科目刷新: rebuilds the KMB file from the project's accounts and reloads.
void refreshAccountTree(QTreeWidget *tree, db::Database &project, const QString &workpath);
// The "科目拖拽" box: the account tree over its 科目刷新 button (Button1).
struct AccountTreeBox {
    QWidget *box;
    QTreeWidget *tree;
    QPushButton *refresh;
};
AccountTreeBox accountTreeBox(QWidget *parent, const QString &workpath);
// The "显示" box: 明细 (RadioButton1, checked) and 汇总 (RadioButton2).
struct DetailSummaryBox {
    QWidget *box;
    QRadioButton *detail;
    QRadioButton *summary;
};
DetailSummaryBox detailSummaryBox(QWidget *parent);
// The editors' row of 确定 (OkButton, accepts) and 取消 (CancelButton,
// rejects) at the right, after `first` when given. Only 确定 stores: 取消,
// Esc and the window's X leave the entries as they were.
QHBoxLayout *confirmButtons(QDialog *dialog, QPushButton *first = nullptr);
// The colour of an entry's header row in the detail grids.
inline const QColor kHeaderRow(170, 173, 4);
// The windows' two pages (调整分录, 重分类) by entry kind.
inline int kindIndex(EntryKind kind)
{
    return kind == EntryKind::Adjusting ? 0 : 1;
}
inline EntryKind kindAtIndex(int i)
{
    return i == 0 ? EntryKind::Adjusting : EntryKind::Reclassifying;
}
// Footer sums bold with two decimals on yellow.
void yellowFooter(ui::DataGrid *grid);

} // namespace ad::reports
