#pragma once
// Pieces the entry windows share: the account tree loaded from the project's
// KMB file and dragged from, and the yellow footer of sums.

#include "platform/db/database.h"

#include <QPair>
#include <QString>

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
// Footer sums bold with two decimals on yellow.
void yellowFooter(ui::DataGrid *grid);

} // namespace ad::reports
