/*
 * Lets the user tick papers of a template set in a tree and stores the result. Choosing a set
 * rebuilds the tree through zComboBox3Click; ticking an item passes its state down through
 * propagate; confirming converts the tree to TickedItem values for selectionRows and
 * writeSelection. Code that changes many items at once blocks the tree's signals, so that
 * propagate answers only single changes.
 */
#include "projects/paper_selection_dialog.h"
#include "papers/paper_name.h"
#include "platform/ui/dialogs.h"
#include "projects/paper_selection.h"
#include "projects/project_registration.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {

namespace {

// Returns the same item so that creation and setup fit in one expression. Items start ticked, so a
// newly loaded set is wholly selected.
QTreeWidgetItem *checkable(QTreeWidgetItem *item)
{
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(0, Qt::Checked);
    return item;
}

// Copies the item and its whole subtree by recursion. Only Qt::Checked counts as ticked; a partial
// state would count as unticked.
TickedItem ticks(QTreeWidgetItem *item)
{
    TickedItem t{item->text(0), item->checkState(0) == Qt::Checked, {}};
    for (int i = 0; i < item->childCount(); ++i)
        t.children.push_back(ticks(item->child(i)));
    return t;
}

} // namespace

Tzdgsqf1::Tzdgsqf1(db::Database &system, int zdgsq1_mbindex, QWidget *parent) : QDialog(parent), m_system(system)
{
    setObjectName("zdgsqf1");
    setWindowTitle(QStringLiteral("底稿选取"));
    resize(420, 560);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("工作底稿选取"), this);
    auto *inner = new QVBoxLayout(group);
    m_sets = new QComboBox(group);
    m_sets->setObjectName("ComboBox3");
    m_sets->setEditable(false);
    inner->addWidget(m_sets);
    m_tree = new QTreeWidget(group);
    m_tree->setObjectName("TreeView1");
    m_tree->header()->hide();
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    inner->addWidget(m_tree);
    layout->addWidget(group);

    auto *row = new QHBoxLayout;
    auto button = [this, row](const char *name, const QString &text, const std::function<void()> &action) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // In a dialog, push buttons are auto-default, so Enter could press one of them; this turns
        // that off.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    button("Button3", QStringLiteral("全选"), [this] { selectAll(true); });
    button("Button4", QStringLiteral("全清"), [this] { selectAll(false); });
    button("Button5", QStringLiteral("全放"), [this] { m_tree->expandAll(); });
    button("Button6", QStringLiteral("全缩"), [this] { m_tree->collapseAll(); });
    row->addStretch();
    button("Button1", QStringLiteral("确定"), [this] { Button1Click(); });
    button("Button2", QStringLiteral("取消"), [this] { reject(); });
    layout->addLayout(row);

    ProjectRegistration lists(m_system, QString());
    // A failed read leaves the list empty; the index check below then selects nothing and the
    // dialog still opens.
    try {
        m_sets->addItems(lists.paperSets());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    // A position outside the list selects nothing: with 5 sets, 0 to 4 are accepted, while 5 or -1
    // gives -1 and an empty tree.
    m_sets->setCurrentIndex(zdgsq1_mbindex >= 0 && zdgsq1_mbindex < m_sets->count() ? zdgsq1_mbindex : -1);
    // Fills the tree before the signals are connected, so opening the dialog does not call
    // setChanged.
    zComboBox3Click();
    // The activated signal comes only from a choice by the user, not from setCurrentIndex in code,
    // so another dialog that sets this box does not get called back in a loop.
    connect(m_sets, &QComboBox::activated, this, [this](int index) {
        zComboBox3Click();
        if (setChanged)
            setChanged(index);
    });
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { propagate(item); });
}

void Tzdgsqf1::zComboBox3Click()
{
    // Cleared before the index check, so that no papers of an earlier set remain when none is
    // chosen.
    m_tree->clear();
    if (m_sets->currentIndex() < 0)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Without this, each flag, tick and icon set below would emit itemChanged and run propagate.
    const QSignalBlocker block(m_tree);
    try {
        // The whole set is read before the first item is made, so a database error leaves the tree
        // empty rather than partly filled.
        const PaperSetTree set = loadPaperSetTree(m_system, m_sets->currentText());
        const QStyle *style = m_tree->style();
        for (const PaperSetTree::Phase &phase : set.phases) {
            auto *p = checkable(new QTreeWidgetItem(m_tree, {phase.name}));
            p->setIcon(0, style->standardIcon(QStyle::SP_DirIcon));
            for (const PaperSetTree::Book &book : phase.books) {
                auto *b = checkable(new QTreeWidgetItem(p, {book.name}));
                b->setIcon(0, style->standardIcon(QStyle::SP_FileIcon));
                // The kind is kept with the item but plays no part in saving: ticks() reads only
                // text and check state.
                b->setData(0, Qt::UserRole, book.kind);
                for (const PaperSetTree::Sheet &sheet : book.sheets) {
                    auto *s = checkable(new QTreeWidgetItem(b, {sheet.name}));
                    s->setData(0, Qt::UserRole, sheet.kind);
                }
            }
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    m_tree->expandAll();
    // Must pair with the override above, also after an error, because Qt stacks override cursors.
    QGuiApplication::restoreOverrideCursor();
}

void Tzdgsqf1::propagate(QTreeWidgetItem *item)
{
    // Setting a child's state emits itemChanged again and leads back here; the flag stops those
    // nested calls while the outer one walks the subtree.
    if (m_propagating)
        return;
    m_propagating = true;
    const Qt::CheckState state = item->checkState(0);
    std::function<void(QTreeWidgetItem *)> down = [&](QTreeWidgetItem *i) {
        for (int c = 0; c < i->childCount(); ++c) {
            i->child(c)->setCheckState(0, state);
            down(i->child(c));
        }
    };
    // The state goes downwards only. Unticking one sheet leaves its book ticked, which does no
    // harm since selectionRows ignores the tick of an item with children.
    down(item);
    m_propagating = false;
}

void Tzdgsqf1::selectAll(bool ticked)
{
    // Each item is set directly, so passing states down is not needed and would only repeat the
    // work.
    const QSignalBlocker block(m_tree);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        (*it)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// With an empty tree this stores an empty selection. If writing fails, the dialog stays open with
// its ticks, so the user can try again or cancel.
void Tzdgsqf1::Button1Click()
{
    QVector<TickedItem> phases;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        phases.push_back(ticks(m_tree->topLevelItem(i)));
    try {
        writeSelection(m_system, selectionRows(phases));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    accept();
}

} // namespace ad::projects
