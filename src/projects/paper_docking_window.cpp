/*
 * Shows two trees side by side and turns a drag from the template tree onto the project tree into
 * one docking call. Choosing a template set refills the template phases and then the template
 * tree; choosing a project phase refills the project tree. A drop reaches dropOn, which reads the
 * combos and both trees to build a source and a target for the docker, and the project tree is
 * reloaded when the docker returns true. Database errors are shown in a dialog, so a failed query
 * leaves the window open.
 */
#include "projects/paper_docking_window.h"
#include "papers/paper_index_writer.h"
#include "papers/paper_name.h"
#include "platform/ui/dialogs.h"
#include "projects/audit_wizard.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {

namespace {

// The project tree: takes drops from the template tree only.
class DockTree : public QTreeWidget {
public:
    // The source is a callback, so the widget is looked up at each drag event and need not be
    // known at construction.
    DockTree(QWidget *parent, std::function<QWidget *()> source, std::function<void(QTreeWidgetItem *)> dropped)
        : QTreeWidget(parent), m_source(std::move(source)), m_dropped(std::move(dropped))
    {
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->source() == m_source())
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (e->source() == m_source())
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override
    {
        if (e->source() != m_source())
            return;
        // A copy action keeps the template tree intact: after a finished move, Qt's item views
        // remove the dragged rows from the view they came from.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // itemAt gives null over the empty area below the last node; it is passed on, and dropOn
        // ignores it.
        m_dropped(itemAt(e->position().toPoint()));
    }

private:
    std::function<QWidget *()> m_source;
    std::function<void(QTreeWidgetItem *)> m_dropped;
};

void fillTree(QTreeWidget *tree, const QVector<BookEntry> &books)
{
    tree->clear();
    for (const BookEntry &b : books)
        tree->addTopLevelItem(paperBookNode(b));
    tree->expandAll();
    if (tree->topLevelItemCount() > 0) {
        QTreeWidgetItem *first = tree->topLevelItem(0);
        tree->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
    }
}

QComboBox *labelledCombo(QGridLayout *grid, int row, const QString &caption, QWidget *parent, const char *name)
{
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setMinimumWidth(180);
    grid->addWidget(combo, row, 1);
    return combo;
}

} // namespace

// m_docker is built from m_in, not from inputs, which is already moved from by then. This holds
// because m_in is declared before m_docker, and members are initialised in declaration order.
Tzdgglf7::Tzdgglf7(db::Database &project, db::Database &system, Inputs inputs, QWidget *parent)
    : QDialog(parent), m_project(project), m_system(system), m_in(std::move(inputs)),
      m_docker(project, system, m_in.zdggl7_mbpath, m_in.zdggl7_workpath, m_in.xmmcnd, m_in.sourcepath)
{
    setObjectName("zdgglf7");
    setWindowTitle(QStringLiteral("工作底稿与底稿模板对接"));
    resize(760, 540);
    auto *v = new QVBoxLayout(this);
    auto *h = new QHBoxLayout;
    v->addLayout(h, 1);

    auto *left = new QVBoxLayout;
    auto *leftGrid = new QGridLayout;
    leftGrid->addWidget(new QLabel(QStringLiteral("当前模板名称:"), this), 0, 0);
    Label2 = new QLabel(m_in.projectSet, this);
    Label2->setObjectName("Label2");
    leftGrid->addWidget(Label2, 0, 1);
    ComboBox1 = labelledCombo(leftGrid, 1, QStringLiteral("审计阶段名称:"), this, "ComboBox1");
    left->addLayout(leftGrid);
    auto *papersBox = new QGroupBox(QStringLiteral("工作底稿"), this);
    auto *pv = new QVBoxLayout(papersBox);
    TreeView2 = new QTreeWidget(this);
    TreeView1 = new DockTree(papersBox, [this] { return TreeView2; }, [this](QTreeWidgetItem *i) { dropOn(i); });
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pv->addWidget(TreeView1);
    left->addWidget(papersBox, 1);
    h->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *rightGrid = new QGridLayout;
    ComboBox2 = labelledCombo(rightGrid, 0, QStringLiteral("底稿模板名称:"), this, "ComboBox2");
    ComboBox3 = labelledCombo(rightGrid, 1, QStringLiteral("审计阶段名称:"), this, "ComboBox3");
    right->addLayout(rightGrid);
    auto *templateBox = new QGroupBox(QStringLiteral("模板"), this);
    auto *tv = new QVBoxLayout(templateBox);
    TreeView2->setParent(templateBox);
    TreeView2->setObjectName("TreeView2");
    TreeView2->setHeaderHidden(true);
    TreeView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView2->setDragEnabled(true);
    TreeView2->setDragDropMode(QAbstractItemView::DragOnly);
    TreeView2->setDefaultDropAction(Qt::CopyAction);
    tv->addWidget(TreeView2);
    right->addWidget(templateBox, 1);
    h->addLayout(right, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("把右边模板中的底稿或表页拖到左边项目的底稿上。"), this));
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    v->addLayout(buttons);

    try {
        ComboBox1->addItems(PaperDocker::projectPhases(m_project));
        for (const QVariantList &r : m_system.rows("SELECT DISTINCT mbmc FROM zsjk1 WHERE LENGTH(mbmc) > 0 ORDER BY mbmc"))
            ComboBox2->addItem(r[0].toString());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // Starts on the project's own set when the system database has it; otherwise the combo stays
    // on the first set by name.
    const int own = ComboBox2->findText(m_in.projectSet);
    if (own >= 0)
        ComboBox2->setCurrentIndex(own);
    // Connected only after the two outer combos are filled, so that filling them runs no queries;
    // the two calls below then load both sides once.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { zShow1(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { fillTemplatePhases(); });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this] { zShow2(); });
    fillTemplatePhases();
    zShow1();
}

void Tzdgglf7::fillTemplatePhases()
{
    // Clearing the combo and adding the first phase would each signal a change of index and run
    // zShow2 on a half-filled combo. Blocked here, it runs once at the end.
    const QSignalBlocker block(ComboBox3);
    ComboBox3->clear();
    try {
        for (const QVariantList &r :
             m_system.rows("SELECT sjjdname FROM zsjk1 WHERE mbmc = ?1 AND bookname IS NULL ORDER BY jdbh, rowid",
                           {ComboBox2->currentText()}))
            if (ComboBox3->findText(r[0].toString()) < 0)
                ComboBox3->addItem(r[0].toString());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    zShow2();
}

void Tzdgglf7::zShow1()
{
    // Cleared before the checks, so an empty phase or a failed query shows an empty tree and not
    // the papers of the phase before.
    TreeView1->clear();
    if (ComboBox1->currentText().isEmpty())
        return;
    try {
        fillTree(TreeView1, PaperDocker::projectBooks(m_project, ComboBox1->currentText()));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzdgglf7::zShow2()
{
    TreeView2->clear();
    if (ComboBox3->currentText().isEmpty())
        return;
    try {
        fillTree(TreeView2, PaperDocker::templateBooks(m_system, ComboBox2->currentText(), ComboBox3->currentText()));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzdgglf7::dropOn(QTreeWidgetItem *projectNode)
{
    // The drag's own data isn't read: the dragged node is taken to be the template tree's current
    // item, which pressing the mouse on it has set.
    QTreeWidgetItem *dragged = TreeView2->currentItem();
    if (!projectNode || !dragged)
        return;
    TreeView1->setCurrentItem(projectNode);
    DockSource source{ComboBox2->currentText(), ComboBox3->currentText(), {}, {}};
    // A node with a parent gives both book and sheet; a top-level node gives the book and leaves
    // sheet empty. The target below is built the same way.
    if (dragged->parent()) {
        source.book = dragged->parent()->text(0);
        source.sheet = dragged->text(0);
    } else {
        source.book = dragged->text(0);
    }
    DockTarget target{ComboBox1->currentText(), {}, {}};
    if (projectNode->parent()) {
        target.book = projectNode->parent()->text(0);
        target.sheet = projectNode->text(0);
    } else {
        target.book = projectNode->text(0);
    }
    bool docked = false;
    try {
        docked = m_docker.dock(source, target);
    } catch (const papers::PaperError &e) {
        ui::Dialogs::information(e.message(), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // The reload deletes the tree's items, projectNode among them, so it comes last and only after
    // a successful docking; a refusal leaves the tree and its selection alone.
    if (docked)
        zShow1();
}

void Tzdgglf7::done(int result)
{
    // accept and reject both end here, so the callback runs whichever of them closes the dialog.
    // It may be unset.
    if (rebuildWizard)
        rebuildWizard();
    QDialog::done(result);
}

} // namespace ad::projects
