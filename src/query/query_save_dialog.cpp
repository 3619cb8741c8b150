/*
 * Lets the user pick a target period and tick query tables, then hands both to saveQueryTables.
 * The constructor fills the two lists and stores in each item's data roles what the run needs
 * later: the project key on period nodes, the kind and name on table items. BitBtn1Click reads
 * those roles back instead of parsing the visible text, so the roles written and read must stay in
 * step.
 */
#include "query/query_save_dialog.h"

#include "platform/ui/dialogs.h"
#include "projects/project_register.h"
#include "query/query_save.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::query {

// The system database is read only while the tree is being filled and is not kept; the project
// database and install path are stored because BitBtn1Click needs them.
Tzfindf7::Tzfindf7(db::DatabasePtr project, db::DatabasePtr system, QString installpath, QString currentKey,
                   QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_installpath(std::move(installpath))
{
    setObjectName("zfindf7");
    setWindowTitle(QStringLiteral("另存入其它审计项目"));
    // Qt deletes the widgets along with the dialog through their parents, so no destructor is
    // needed for them.
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *projectsBox = new QGroupBox(QStringLiteral("选取审计项目"), this);
    auto *projectsLayout = new QVBoxLayout(projectsBox);
    TreeView1 = new QTreeWidget(projectsBox);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    projectsLayout->addWidget(TreeView1);
    auto *tablesBox = new QGroupBox(QStringLiteral("确定需另存数据库"), this);
    auto *tablesLayout = new QVBoxLayout(tablesBox);
    CheckListBox1 = new QListWidget(tablesBox);
    CheckListBox1->setObjectName("CheckListBox1");
    tablesLayout->addWidget(CheckListBox1);
    top->addWidget(projectsBox, 1);
    top->addWidget(tablesBox, 1);
    layout->addLayout(top, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("按查询条件另存"), this);
    CheckBox1->setObjectName("CheckBox1");
    // Both boxes start ticked, matching the defaults in QuerySaveOptions.
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(QStringLiteral("另存入时，清空其它审计项目"), this);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox2->setChecked(true);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addWidget(CheckBox2);
    bottom->addWidget(Gauge1, 1);
    auto *run = new QPushButton(QStringLiteral("执行"), this);
    run->setObjectName("BitBtn1");
    auto *all = new QPushButton(QStringLiteral("全选"), this);
    all->setObjectName("BitBtn2");
    auto *none = new QPushButton(QStringLiteral("全清"), this);
    none->setObjectName("BitBtn3");
    bottom->addWidget(run);
    bottom->addWidget(all);
    bottom->addWidget(none);
    layout->addLayout(bottom);
    connect(run, &QPushButton::clicked, this, &Tzfindf7::BitBtn1Click);
    connect(all, &QPushButton::clicked, this, [this] { setAllTicked(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAllTicked(false); });

    // One try covers both lists: a database error is shown and the dialog still opens, with
    // whatever had been loaded up to that point.
    try {
        // Every other period; the destination is found by its key, never
        // from the node's text.
        for (const projects::RegisteredClient &client : projects::loadRegister(*system)) {
            QTreeWidgetItem *clientNode = nullptr;
            for (const projects::ProjectPeriod &p : client.periods) {
                // The open project is left out because source and destination would otherwise be
                // the same database.
                const QString key = projects::projectKey(client.xmmc, p.nd);
                if (key == currentKey)
                    continue;
                // The client node is created only once a period qualifies, so a client whose sole
                // period is the open one does not appear as an empty branch.
                if (!clientNode)
                    clientNode = new QTreeWidgetItem(TreeView1, {client.xmmc});
                auto *period = new QTreeWidgetItem(clientNode, {p.xmnd});
                // Only period nodes carry a key; client nodes have none, which is why BitBtn1Click
                // rejects them.
                period->setData(0, Qt::UserRole, key);
            }
        }
        TreeView1->expandAll();
        QString caption;
        for (const auto &kind : m_db->rows("SELECT DISTINCT klx, klxname FROM zfind1v2 WHERE klx <> 4 AND klx <> 6 "
                                           "ORDER BY klx")) {
            // Kinds with a blank klxname are not offered, nor are their tables.
            if (kind[1].toString().isEmpty())
                continue;
            for (const auto &t : m_db->rows("SELECT knamec FROM zfind1v2 WHERE klx = ?1 ORDER BY bh", {kind[0]})) {
                // The text joins kind and name with a hyphen for display only. A name may itself
                // contain a hyphen, so the parts are stored separately below.
                auto *item = new QListWidgetItem(kind[1].toString() + "-" + t[0].toString(), CheckListBox1);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                // UserRole holds the kind number and UserRole + 1 the display name, the pair
                // saveQueryTables looks up in zfind1v2.
                item->setData(Qt::UserRole, kind[0].toInt());
                item->setData(Qt::UserRole + 1, t[0].toString());
            }
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    resize(640, 420);
}

// Sets every box to the same state rather than inverting it, so repeated clicks change nothing
// further.
void Tzfindf7::setAllTicked(bool ticked)
{
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Checks the selection, gathers the ticked tables and runs the copy synchronously, so the dialog
// does not respond until saveQueryTables returns or throws.
void Tzfindf7::BitBtn1Click()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    // A top-level node is a client, not a period, so selecting one gets the same prompt as
    // selecting nothing.
    if (!node || !node->parent()) {
        ui::Dialogs::information(QStringLiteral("选取审计项目"), QStringLiteral("信息"), this);
        return;
    }
    // With nothing ticked this stays empty, and saveQueryTables then copies no table and leaves
    // the month list alone.
    QVector<QPair<int, QString>> tables;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            tables.append({CheckListBox1->item(i)->data(Qt::UserRole).toInt(),
                           CheckListBox1->item(i)->data(Qt::UserRole + 1).toString()});
    const QString destination =
        projects::projectDatabasePath(m_installpath, node->data(0, Qt::UserRole).toString());
    // A fixed halfway mark, since saveQueryTables reports no progress of its own; each way out
    // after this sets the bar back to 0.
    Gauge1->setValue(50);
    try {
        // The braces fill QuerySaveOptions by position, byConditions first and replace second, so
        // reordering its fields would silently swap the two boxes.
        saveQueryTables(*m_db, destination, tables, {CheckBox1->isChecked(), CheckBox2->isChecked()});
    } catch (const db::DbError &e) {
        Gauge1->setValue(0);
        // The added line tells the user the target is unchanged, which holds because the copy
        // commits once, at its end. Committing table by table would make it untrue.
        ui::Dialogs::error(e.message() + QStringLiteral("\n目标项目未作改动"), {}, this);
        return;
    }
    Gauge1->setValue(0);
    ui::Dialogs::information(QStringLiteral("完成"), QStringLiteral("信息"), this);
}

} // namespace ad::query
