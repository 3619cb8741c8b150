/*
 * Shows the project register as a two-level tree, clients above their periods, and turns the
 * chosen period into the open project held in app::state(). createxm fills the tree from
 * loadRegister. A double click goes through TreeView1DblClick to openxm, which has the old
 * project's windows closed, describes and binds the new project, and only then writes the state
 * and calls the shell hooks. Deletion runs from ToolButton3Click through deletexm to closexm,
 * which takes the project out of the state again. Registration is left to
 * services.openRegistration, whose dialog comes back through createxm and openxm.
 */
#include "projects/project_tree.h"
#include "app/app_state.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "projects/project_register.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {

namespace {
// Column 0 shows the full period, such as 20230101-20231231, while this role carries the shorter
// nd, such as 202301202312, which describeProject and deleteProject take.
constexpr int NdRole = Qt::UserRole + 1;  // the period node's year key

// Picks the icon from the item's present shape: a file for a leaf, an open or closed folder for a
// parent. The item must already sit in a tree, because the style comes from treeWidget(), which is
// null for a detached item.
void setImages(QTreeWidgetItem *item)
{
    const QStyle *style = item->treeWidget()->style();
    if (item->childCount() == 0)
        item->setIcon(0, style->standardIcon(QStyle::SP_FileIcon));
    else
        item->setIcon(0, style->standardIcon(item->isExpanded() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
}
} // namespace

Tfrm_xmtree::Tfrm_xmtree(QWidget *parent) : QWidget(parent)
{
    setObjectName("frm_xmtree");
    setWindowTitle(QStringLiteral("审计项目"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tools = new QToolBar(this);
    tools->setObjectName("ToolBar1");
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The owner both shows the action and deletes it. Taking a plain QWidget lets the toolbar and
    // the popup menu share this helper, and so the same handlers.
    auto add = [this](QWidget *owner, const char *name, const QString &text, void (Tfrm_xmtree::*slot)()) {
        auto *a = new QAction(text, owner);
        a->setObjectName(name);
        owner->addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(tools, "ToolButton1", QStringLiteral("新建"), &Tfrm_xmtree::ToolButton1Click);
    add(tools, "ToolButton2", QStringLiteral("修改"), &Tfrm_xmtree::ToolButton2Click);
    add(tools, "ToolButton3", QStringLiteral("删除"), &Tfrm_xmtree::ToolButton3Click);
    layout->addWidget(tools);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("TreeView1");
    m_tree->header()->hide();
    // Without this policy customContextMenuRequested is not emitted and the popup below would not
    // open.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { TreeView1DblClick(item); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *i) { setImages(i); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *i) { setImages(i); });

    m_popup = new QMenu(this);
    m_popup->setObjectName("PopupMenu1");
    add(m_popup, "N1", QStringLiteral("添加项目"), &Tfrm_xmtree::ToolButton1Click);
    add(m_popup, "N2", QStringLiteral("修改项目"), &Tfrm_xmtree::ToolButton2Click);
    add(m_popup, "N3", QStringLiteral("删除项目"), &Tfrm_xmtree::ToolButton3Click);
    auto *archive = new QAction(QStringLiteral("项目归档"), m_popup);
    archive->setObjectName("N4");
    m_popup->addAction(archive);
    m_popup->addSeparator();
    add(m_popup, "refreshProjects", QStringLiteral("刷新"), &Tfrm_xmtree::refresh);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // 修改项目 and 删除项目 act on the row right-clicked.
        ui::takeRowAt(m_tree, p);
        // The position arrives in the viewport's coordinates, so it is mapped through the viewport
        // and not through the tree widget.
        m_popup->popup(m_tree->viewport()->mapToGlobal(p));
    });

    // The two labels are storage, not display: they hold the client and period that createxm
    // selects. createxm does not clear them, so the same pair is selected at each refill until
    // another is written.
    m_label1 = new QLabel(this);
    m_label1->setObjectName("Label1");
    m_label1->hide();
    m_label4 = new QLabel(this);
    m_label4->setObjectName("Label4");
    m_label4->hide();
}

// Rebuilds all nodes from the register, so pointers to items taken before the call are dead after
// it. The tree is emptied first and stays empty if there is no database service or the read fails.
void Tfrm_xmtree::createxm()
{
    m_tree->clear();
    if (!services.systemDatabase)
        return;
    QVector<RegisteredClient> clients;
    try {
        clients = loadRegister(services.systemDatabase());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    if (clients.isEmpty()) {
        // An empty register: go straight to the registration.
        ToolButton1Click();
        // A completed registration refills the tree through its own createxm call. The list read
        // above is still the empty one, so nothing is built from it here.
        show();
        return;
    }
    QTreeWidgetItem *last = nullptr;
    for (const RegisteredClient &c : clients) {
        auto *clientNode = new QTreeWidgetItem(m_tree, {c.xmmc});
        for (const ProjectPeriod &p : c.periods) {
            last = new QTreeWidgetItem(clientNode, {p.xmnd});
            last->setData(0, NdRole, p.nd);
        }
    }
    // The last period added is the default choice. The labels come second and win when their pair
    // is found; otherwise selectbyitem leaves this default in place.
    if (last)
        m_tree->setCurrentItem(last);
    if (!m_label1->text().isEmpty() && !m_label4->text().isEmpty())
        selectbyitem(m_label1->text(), m_label4->text());
    m_tree->expandAll();
    // QTreeWidget sends no itemExpanded for expandAll, so the icons are set by hand. It has to
    // follow expandAll, since setImages reads isExpanded().
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *c = m_tree->topLevelItem(i);
        setImages(c);
        for (int j = 0; j < c->childCount(); ++j)
            setImages(c->child(j));
    }
}

void Tfrm_xmtree::refresh()
{
    // The texts are copied because createxm deletes the items they come from.
    QString client, period;
    if (const QTreeWidgetItem *current = m_tree->currentItem()) {
        client = current->parent() ? current->parent()->text(0) : current->text(0);
        period = current->parent() ? current->text(0) : QString();
    }
    if (!services.systemDatabase)
        return;
    // Checked ahead of createxm, which would answer an empty register by opening the registration;
    // a refresh just shows an empty tree.
    try {
        if (loadRegister(services.systemDatabase()).isEmpty()) {
            m_tree->clear();
            return;
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    createxm();
    // Runs after createxm, so this choice wins over the one from the labels.
    if (!period.isEmpty())
        selectbyitem(client, period);
}

// Matches the exact text on both levels; without a match the current item stays. A client that
// lacks the period does not end the search, so a further client node of the same name is tried
// too.
void Tfrm_xmtree::selectbyitem(const QString &client, const QString &period)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *c = m_tree->topLevelItem(i);
        if (c->text(0) != client)
            continue;
        for (int j = 0; j < c->childCount(); ++j)
            if (c->child(j)->text(0) == period) {
                m_tree->setCurrentItem(c->child(j));
                return;
            }
    }
}

void Tfrm_xmtree::TreeView1DblClick(QTreeWidgetItem *item)
{
    if (m_tree->topLevelItemCount() == 0 || !item)
        return;  // a double click on empty space hits no item
    // openxm takes its project from the current item, not from an argument, so the node must be
    // made current first.
    m_tree->setCurrentItem(item);
    if (!item->parent()) {
        ui::Dialogs::warning(QStringLiteral("请双击年度进入项目！"));
        return;
    }
    openxm();
}

// Opens the period that is current in the tree. The steps that can be refused or can throw come
// before the first assignment to the state, so a cancelled close or a DbError never leaves it half
// written.
void Tfrm_xmtree::openxm()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || !node->parent() || !services.systemDatabase)
        return;
    app::AppState &s = app::state();
    // The old project's windows go first; a cancelled question keeps it
    // open, and the tree shows it again.
    if (!app::closeProjectWindows()) {
        if (s.projectOpen)
            selectbyitem(s.dwmc, s.xmnd);
        return;
    }
    OpenedProject p;
    QString alias;
    try {
        p = describeProject(services.systemDatabase(), s.installpath, node->parent()->text(0), node->text(0),
                            node->data(0, NdRole).toString());
        if (services.bindProject)
            alias = services.bindProject(p.databasePath);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    s.dwmc = p.dwmc;
    s.xmnd = p.xmnd;
    s.sjnd = p.sjnd;
    s.hyname = p.hyname;
    s.xmmcnd = p.label;
    s.nd = p.nd;
    s.xmkey = p.xmkey;
    s.workpath = p.workpath;
    // Without a bindProject service the alias is empty and the earlier one is kept.
    if (!alias.isEmpty())
        s.xmalias = alias;
    // The state is complete before the hooks below run, so what they read from it belongs to the
    // new project.
    s.projectOpen = true;
    s.months.clear();
    s.currentMonth = -1;
    if (services.rebuildWizard)
        services.rebuildWizard();
    if (app::shell().refreshMonths)
        app::shell().refreshMonths();
    if (app::shell().setCaption)
        app::shell().setCaption(p.caption);
    // The picture pane is left as the wizard's rebuilt groups set it: shown
    // beside the project tree, so that the work area is never left bare.
    if (app::shell().wizard)
        app::shell().wizard->show();
}

// Also the way createxm takes for an empty register. The test matters because calling an empty
// std::function throws.
void Tfrm_xmtree::ToolButton1Click()
{
    if (services.openRegistration)
        services.openRegistration(QString());
    else
        ui::Dialogs::information(QStringLiteral("该功能尚在建设中。"));
}

// Passes only the mode; the dialog finds the chosen period in the tree by itself.
void Tfrm_xmtree::ToolButton2Click()
{
    if (m_tree->topLevelItemCount() == 0)
        return;
    if (services.openRegistration)
        services.openRegistration(QStringLiteral("修改"));
}

void Tfrm_xmtree::ToolButton3Click()
{
    if (m_tree->topLevelItemCount() == 0)
        return;
    // Asked before anything is closed, so that No changes nothing.
    if (!ui::confirmDestructive(QStringLiteral("是否删除当前项目！")))
        return;
    // A refused close ends the command before anything is deleted.
    if (!app::closeProjectWindows())
        return;
    deletexm();
    // A client node deletes nothing, yet the project is closed all the same.
    closexm();
}

void Tfrm_xmtree::deletexm()
{
    // Only a period shown selected is deleted; 删除 has asked and closes the
    // project whatever the node.
    QTreeWidgetItem *node = m_tree->itemFromIndex(ui::chosenRow(m_tree));
    if (!node || !node->parent() || !services.systemDatabase)
        return;
    QTreeWidgetItem *client = node->parent();
    const QString name = client->text(0), nd = node->data(0, NdRole).toString();
    // Counted while the node is still there: with two periods it is false and only the period
    // goes, with one the whole client goes.
    const bool only = client->childCount() == 1;
    try {
        deleteProject(services.systemDatabase(), app::state().installpath, name, nd, only, services.releaseProject);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    // Reached only when deleteProject has returned, so a DbError leaves the nodes standing.
    // Deleting an item takes it out of the tree, and a client takes its children along.
    if (only)
        delete client;
    else
        delete node;
    closexm();
}

// Repeating it ends in the same state, which matters because ToolButton3Click calls it again after
// deletexm has done so.
void Tfrm_xmtree::closexm()
{
    app::AppState &s = app::state();
    s.xmmcnd.clear();
    s.xmnd.clear();
    s.sjnd.clear();
    s.xmkey.clear();
    s.workpath.clear();
    s.projectOpen = false;
    s.months.clear();
    s.currentMonth = -1;
    if (app::shell().setCaption)
        app::shell().setCaption(QStringLiteral("当前审计项目为：空"));
    if (services.clearWizard)
        services.clearWizard();
    if (app::shell().refreshMonths)
        app::shell().refreshMonths();
}

} // namespace ad::projects
