/*
 * Shows the paper template sets as a tree from which papers can be dragged. The constructor builds
 * the widgets, lists the sets from the system database and fills the tree for the current one;
 * choosing another set fills it again. TemplateDropper's static queries supply the phases and
 * books, and selectedPaper turns the current node back into the names a drop needs. Database
 * errors are shown as messages and do not close the window.
 */
#include "projects/template_drag_window.h"
#include "projects/audit_wizard.h"
#include "papers/paper_name.h"
#include "platform/ui/dialogs.h"
#include "projects/template_drop.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {



Txdgtzf::Txdgtzf(db::Database &system, QWidget *parent) : QWidget(parent, Qt::Window), m_system(system)
{
    setObjectName("xdgtzf");
    setWindowTitle(QStringLiteral("工作底稿拖拽"));
    // Closing deletes the window, so it must be created with new, and pointers to it are invalid
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(586, 436);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMinimumWidth(180);
    top->addWidget(ComboBox1);
    auto addButton = [this, top](const char *name, const QString &text, void (Txdgtzf::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        top->addWidget(b);
    };
    addButton("BitBtn1", QStringLiteral("全放"), &Txdgtzf::BitBtn1Click);
    addButton("BitBtn2", QStringLiteral("全缩"), &Txdgtzf::BitBtn2Click);
    addButton("SpeedButton1", QStringLiteral("模板全部导入"), &Txdgtzf::SpeedButton1Click);
    top->addStretch();
    v->addLayout(top);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setDragEnabled(true);
    TreeView1->setExpandsOnDoubleClick(false);
    TreeView1->setDragDropMode(QAbstractItemView::DragOnly);
    TreeView1->setDefaultDropAction(Qt::CopyAction); // a drag never takes the template out of the tree
    v->addWidget(TreeView1);

    try {
        ComboBox1->addItems(TemplateDropper::templateSets(m_system));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    // activated fires only when the user chooses, not when the list is filled by code, hence the
    // explicit first call below.
    connect(ComboBox1, &QComboBox::activated, this, [this] { fillTree(); });
    fillTree();
}

// Override cursors stack, so each path restores exactly once, and the error path does so before
// its message box opens. After an error, phases added so far stay in the tree.
void Txdgtzf::fillTree()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TreeView1->clear();
    const QString set = ComboBox1->currentText();
    try {
        for (const QString &phase : TemplateDropper::templatePhases(m_system, set)) {
            auto *node = new QTreeWidgetItem(QStringList{phase});
            node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            // The node joins the tree before its books are read, so the tree already owns it if
            // that query throws.
            TreeView1->addTopLevelItem(node);
            newdgtree(phase, set, node);
        }
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        ui::Dialogs::error(e.fullText());
        return;
    }
    QApplication::restoreOverrideCursor();
}

// selectedPaper later reads the node texts back as names, so column 0 must hold the plain book and
// sheet names.
void Txdgtzf::newdgtree(const QString &phase, const QString &set, QTreeWidgetItem *phaseNode)
{
    for (const BookEntry &b : TemplateDropper::templateBooks(m_system, set, phase))
        phaseNode->addChild(paperBookNode(b));
}

void Txdgtzf::BitBtn1Click()
{
    TreeView1->expandAll();
}

void Txdgtzf::BitBtn2Click()
{
    TreeView1->collapseAll();
}

std::function<void(const QString &)> &Txdgtzf::importWholeSet()
{
    static std::function<void(const QString &)> f;
    return f;
}

void Txdgtzf::SpeedButton1Click()
{
    // Calling an empty std::function would throw, so the hook is tested first.
    if (importWholeSet())
        importWholeSet()(ComboBox1->currentText());
    else
        ui::Dialogs::information(QStringLiteral("该功能尚在建设中。"));
}

// The depth of the node decides what it is: no parent means a phase, which is refused with paper
// left unchanged; a grandparent means a sheet.
bool Txdgtzf::selectedPaper(TemplatePaper &paper) const
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node || !node->parent())
        return false;
    paper.set = ComboBox1->currentText();
    if (node->parent()->parent()) {
        paper.sheet = node->text(0);
        paper.book = node->parent()->text(0);
        paper.phase = node->parent()->parent()->text(0);
    } else {
        // An empty sheet is what tells TemplateDropper::drop that a whole book is meant, so a
        // value left from an earlier use must go.
        paper.sheet.clear();
        paper.book = node->text(0);
        paper.phase = node->parent()->text(0);
    }
    return true;
}

} // namespace ad::projects
