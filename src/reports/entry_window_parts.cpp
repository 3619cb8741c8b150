/*
 * Builds ready-made widgets and hands them to the calling window, which places them and connects
 * most of what they do. The account tree gets its nodes from a file on disk: creating a tree just
 * loads that file, while a refresh first rebuilds it from the database and then loads it through
 * the same filler. A node's text serves as label and data at once, so code and name are cut from
 * it again when needed. The confirm row comes already connected and ends its dialog as accepted or
 * rejected.
 */
#include "reports/entry_window_parts.h"

#include "app/account_picker.h"
#include "app/tree_file.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QTreeWidget>

namespace ad::reports {

namespace {

// The account tree of a project's KMB file into a tree widget.
void fillAccountTree(QTreeWidget *tree, const QString &workpath)
{
    // Cleared before the file is looked at, so a missing or unreadable file leaves an empty tree
    // and not the nodes of the last load.
    tree->clear();
    app::TextTree t;
    const QString file = app::accountTreeFile(workpath);
    if (!QFileInfo::exists(file) || !app::loadTreeFile(file, t))
        return;
    // Holds each node's widget item under the node's own index. A child looks up its parent's item
    // here, so the walk must reach parents before their children.
    QVector<QTreeWidgetItem *> items(t.count(), nullptr);
    for (int i : t.treeOrder()) {
        const app::TextTree::Node &n = t.node(i);
        items[i] = n.parent < 0 ? new QTreeWidgetItem(tree, {n.text}) : new QTreeWidgetItem(items[n.parent], {n.text});
    }
}


} // namespace

QPair<QString, QString> splitNode(const QString &text)
{
    // "1122-应收账款" gives "1122" and "应收账款"; a further dash stays in the name, so "1122-a-b" gives
    // "1122" and "a-b".
    const int dash = int(text.indexOf('-'));
    if (dash < 0)
        return {text, QString()};
    return {text.left(dash), text.mid(dash + 1)};
}

void yellowFooter(ui::DataGrid *grid)
{
    if (QWidget *footer = grid->findChild<QWidget *>(QStringLiteral("Footer")))
        footer->setStyleSheet(QStringLiteral(
            "QLabel { background: #ffff00; border: 1px solid #d0ccb0; padding: 1px 3px; font-weight: bold; }"));
    grid->setFooterFormat({}, true);  // as the cells show figures
}

QTreeWidget *accountTreeWidget(QWidget *parent, const QString &workpath)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    fillAccountTree(tree, workpath);
    return tree;
}

AccountTreeBox accountTreeBox(QWidget *parent, const QString &workpath)
{
    auto *box = new QGroupBox(QStringLiteral("科目拖拽"), parent);
    auto *layout = new QVBoxLayout(box);
    QTreeWidget *tree = accountTreeWidget(box, workpath);
    layout->addWidget(tree);
    auto *refresh = new QPushButton(QStringLiteral("科目刷新"), box);
    refresh->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(refresh);
    return {box, tree, refresh};
}

DetailSummaryBox detailSummaryBox(QWidget *parent)
{
    auto *box = new QGroupBox(QStringLiteral("显示"), parent);
    auto *layout = new QHBoxLayout(box);
    auto *detail = new QRadioButton(QStringLiteral("明细"), box);
    detail->setObjectName(QStringLiteral("RadioButton1"));
    auto *summary = new QRadioButton(QStringLiteral("汇总"), box);
    summary->setObjectName(QStringLiteral("RadioButton2"));
    detail->setChecked(true);
    layout->addWidget(detail);
    layout->addWidget(summary);
    return {box, detail, summary};
}

void refreshAccountTree(QTreeWidget *tree, db::Database &project, const QString &workpath)
{
    // A failed build shows its message, if it has one, and the tree is still reloaded from
    // whatever file is there.
    const app::AccountTreeBuild b = app::buildAccountTree(project, workpath);
    if (!b.ok && !b.message.isEmpty())
        ui::Dialogs::information(b.message);
    fillAccountTree(tree, workpath);
}

QHBoxLayout *confirmButtons(QDialog *dialog, QPushButton *first)
{
    auto *ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("OkButton"));
    // Without this Qt would let Enter press the button while the focus is elsewhere in the dialog,
    // for example in a grid cell, and so close it.
    ok->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Made without a parent: the caller has to add the row to a layout, which then owns it.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (first)
        buttons->addWidget(first);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

} // namespace ad::reports
