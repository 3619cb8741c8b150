/*
 * Edits how the fields of a target table are filled from client tables, together with their
 * conditions, substitution rules and date layout. Choosing a target table loads its tree from
 * m_store, and moving in the tree runs lchtree(), which redraws the conditions or the rules for
 * the new node. Tree edits stay in the node texts, flagged by m_dirty, until saveShownTable()
 * writes the whole tree, while conditions, rules, dates and the main table reach the store at
 * once. Code that reloads the tree must therefore call saveShownTable() first. m_loading marks the
 * times when widgets are filled by code, so that their signals are not stored as edits.
 */
#include "import/mapping_editor.h"
#include "import/file_copy_window.h"

#include "app/data_module.h"
#include "import/client_tables.h"
#include "import/template_rows.h"
#include "import/conversion_plan.h"
#include "import/mapping_dialogs.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::import {

using rows::button;

namespace {

// The role holds a different number at each level: the field's number on a top-level node, the
// item's size on a child. currentTree() reads both back for saving.
constexpr int SizeRole = Qt::UserRole;

// Conditions copied in one editor can be pasted in another during the run.
QVector<ConditionRow> &copiedConditions()
{
    static QVector<ConditionRow> rows;
    return rows;
}

// An editable drop-down per column of the conditions grid: any text may be typed.
class PickListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keyed by column number; a column without an entry gets an empty list and works as a plain
    // text box. A box already open keeps the entries it was created with.
    QHash<int, QStringList> lists;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(lists.value(index.column()));
        // Every change is stored at once, so no edit waits for the editor to close.
        auto *self = const_cast<PickListDelegate *>(this);
        // The entries are added before this connection, and the box is still hidden when
        // setEditorData() first fills it, so neither is written back as an edit. The signal has to
        // be emitted on a non-const object, hence the cast in this const method.
        connect(box, &QComboBox::currentTextChanged, self, [self, box] {
            if (box->isVisible())
                emit self->commitData(box);
        });
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Setting the cell raises cellChanged, which leads to storeCondition(), so typing reaches
        // the store change by change.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

} // namespace

// The order matters: menu actions exist before the tree is connected, because lchtree() uses them,
// and data is loaded after the connections, so that selecting the main table's row in ZSHOW()
// already fills the content grid.
Tdyeditf::Tdyeditf(db::Database &system, const QString &dyedit_mbmc, std::unique_ptr<ClientTables> tables,
                   QWidget *parent)
    : QDialog(parent), m_store(system, dyedit_mbmc), m_tables(std::move(tables))
{
    setWindowTitle(QStringLiteral("编辑数据对应关系"));
    // The widgets are created without a parent; adding them to the dialog's layout gives them one,
    // and with it their owner.
    m_target = new QComboBox;
    m_target->setObjectName("ComboBox1");
    m_main = new QComboBox;
    m_main->setObjectName("ComboBox2");
    m_tree = new QTreeWidget;
    m_tree->setObjectName("TreeView1");
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_rules = new QListWidget;
    m_rules->setObjectName("ruleList");
    m_rules->setMaximumHeight(70);
    m_clients = new QListWidget;
    m_clients->setObjectName("ListBox1");
    m_grid = new QTableView;
    m_grid->setObjectName("DBGrid1");
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_content = new ClientTableModel(this);
    m_grid->setModel(m_content);
    m_conditions = new QTableWidget(0, 4);
    m_conditions->setObjectName("DBGrid2");
    m_conditions->setHorizontalHeaderLabels(
        {QStringLiteral("AND/OR"), QStringLiteral("字段名"), QStringLiteral("条件"), QStringLiteral("字段名或值")});
    m_conditions->setColumnWidth(0, 56);
    m_conditions->setColumnWidth(1, 105);
    m_conditions->setColumnWidth(2, 64);
    // The value column takes the rest, so all four titles show at once.
    m_conditions->horizontalHeader()->setStretchLastSection(true);
    m_conditions->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_conditions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_conditions->setContextMenuPolicy(Qt::CustomContextMenu);
    // A view does not own its delegate, so the grid is made its parent to free it. zpicklist()
    // casts it back to this type without a check, so another delegate class must not be set here.
    m_conditions->setItemDelegate(new PickListDelegate(m_conditions));
    m_dateLayout = new QComboBox;
    m_dateLayout->setObjectName("DBComboBox1");
    m_dateLayout->setEditable(true);
    m_dateLayout->addItems(dateLayouts());
    m_separator = new QLineEdit;
    m_separator->setObjectName("DBEdit1");

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("审计数据库：")));
    left->addWidget(m_target);
    left->addWidget(m_tree, 1);
    auto *ruleRow = new QHBoxLayout;
    ruleRow->addWidget(new QLabel(QStringLiteral("替换规则：")));
    ruleRow->addStretch();
    auto *deleteRule = button(this, "Button4", QStringLiteral("删除规则"));
    ruleRow->addWidget(deleteRule);
    left->addLayout(ruleRow);
    left->addWidget(m_rules);

    auto *middle = new QGridLayout;
    middle->addWidget(new QLabel(QStringLiteral("对方主库：")), 0, 0);
    middle->addWidget(m_main, 0, 1);
    middle->addWidget(new QLabel(QStringLiteral("被审数据库内容：")), 1, 1);
    middle->addWidget(m_clients, 2, 0);
    middle->addWidget(m_grid, 2, 1);
    middle->setColumnStretch(1, 1);
    m_clients->setMaximumWidth(130);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("对应条件：")));
    right->addWidget(m_conditions, 1);
    auto *condButtons = new QHBoxLayout;
    auto *add = button(this, "Button2", QStringLiteral("增加"));
    auto *remove = button(this, "Button3", QStringLiteral("删除"));
    condButtons->addWidget(add);
    condButtons->addWidget(remove);
    right->addLayout(condButtons);
    auto *dates = new QGridLayout;
    dates->addWidget(new QLabel(QStringLiteral("日期格式：")), 0, 0);
    dates->addWidget(m_dateLayout, 0, 1);
    dates->addWidget(new QLabel(QStringLiteral("分隔符：")), 1, 0);
    dates->addWidget(m_separator, 1, 1);
    right->addLayout(dates);
    auto *tools = new QHBoxLayout;
    auto *chain = button(this, "Button5", QStringLiteral("串联"));
    auto *fileCopy = button(this, "Button6", QStringLiteral("文件拷贝"));
    tools->addWidget(chain);
    tools->addWidget(fileCopy);
    right->addLayout(tools);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(middle, 5);
    layout->addLayout(right, 4);
    // Room for the four panes, but never wider or taller than the screen
    // less a window frame: a 1024-wide desktop must show the right-hand pane.
    QSize wanted(1100, 560);
    // boundedTo() takes the smaller value of each dimension: with 1024 by 768 available the limit
    // is 1008 by 720, and the dialog opens at 1008 by 560.
    if (QScreen *s = screen())
        wanted = wanted.boundedTo(s->availableGeometry().size() - QSize(16, 48));
    resize(wanted);

    // The actions are kept in members because lchtree() shows or hides them by the level of the
    // current node.
    m_treeMenu = new QMenu(this);
    m_swapSign = m_treeMenu->addAction(QStringLiteral("修改符号"), this, &Tdyeditf::N4Click);
    m_fixedValue = m_treeMenu->addAction(QStringLiteral("自定义值"), this, &Tdyeditf::N5Click);
    m_part = m_treeMenu->addAction(QStringLiteral("字段局部对应"), this, &Tdyeditf::N8Click);
    m_split = m_treeMenu->addAction(QStringLiteral("拆分记录"), this, &Tdyeditf::N9Click);
    m_replace = m_treeMenu->addAction(QStringLiteral("替换"), this, &Tdyeditf::N3Click);
    m_treeMenu->addSeparator();
    m_delete = m_treeMenu->addAction(QStringLiteral("删除"), this, &Tdyeditf::N6Click);
    m_conditionMenu = new QMenu(this);
    m_conditionMenu->addAction(QStringLiteral("条件复制(&C)"), this, &Tdyeditf::MenuItem1Click);
    m_paste = m_conditionMenu->addAction(QStringLiteral("条件粘贴(&P)"), this, &Tdyeditf::N7Click);
    m_paste->setEnabled(false);

    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The commands take the row right-clicked.
        if (ui::takeRowAt(m_tree, p).isValid())
            m_treeMenu->popup(m_tree->viewport()->mapToGlobal(p));
    });
    // Unlike the tree's menu, this one opens off the rows too, so conditions can be pasted into an
    // empty grid.
    connect(m_conditions, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) {
                ui::takeRowAt(m_conditions, p);
                m_conditionMenu->popup(m_conditions->viewport()->mapToGlobal(p));
            });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &Tdyeditf::lchtree);
    // activated comes from a choice by the user and not from setCurrentIndex(), so the handlers
    // can put a drop-down back without calling themselves again.
    connect(m_target, &QComboBox::activated, this, &Tdyeditf::ComboBox1Change);
    connect(m_main, &QComboBox::activated, this, &Tdyeditf::ComboBox2Activated);
    connect(m_clients, &QListWidget::itemDoubleClicked, this, &Tdyeditf::ListBox1DblClick);
    connect(m_clients, &QListWidget::currentRowChanged, this, &Tdyeditf::ListBox1Click);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tdyeditf::titleClicked);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, &Tdyeditf::addzd);
    // The column is dropped because storeCondition() writes the whole row.
    connect(m_conditions, &QTableWidget::cellChanged, this, [this](int row, int) { storeCondition(row); });
    connect(add, &QPushButton::clicked, this, &Tdyeditf::Button2Click);
    connect(remove, &QPushButton::clicked, this, &Tdyeditf::Button3Click);
    connect(deleteRule, &QPushButton::clicked, this, &Tdyeditf::Button4Click);
    connect(chain, &QPushButton::clicked, this, &Tdyeditf::Button5Click);
    connect(fileCopy, &QPushButton::clicked, this, &Tdyeditf::Button6Click);
    // The separator is stored at each change of its text, the layout when an entry is picked or
    // typing is finished. storeDates() compares with the store first, so overlapping signals cost
    // no extra write.
    connect(m_separator, &QLineEdit::textChanged, this, &Tdyeditf::storeDates);
    connect(m_dateLayout, &QComboBox::activated, this, &Tdyeditf::storeDates);
    connect(m_dateLayout->lineEdit(), &QLineEdit::editingFinished, this, &Tdyeditf::storeDates);

    // Opening.
    m_target->addItems(m_store.targetTables());
    // dyedit_table names the table on display, which may lag behind the drop-down:
    // ComboBox1Change() still saves under the old name after a new one is picked. tabshow() must
    // precede ZSHOW(), which looks up the main table in the lists it fills.
    dyedit_table = m_target->currentText();
    tabshow();
    treeshow();
    ZSHOW();
}

// Defined here, where ClientTables is a complete type, because the unique_ptr member cannot delete
// it with only the header's forward declaration.
Tdyeditf::~Tdyeditf() = default;

// Both widgets get the same names in the same order, and ZSHOW() relies on that when it uses one
// index for both. Without client tables both stay empty.
void Tdyeditf::tabshow()
{
    m_clients->clear();
    m_main->clear();
    if (!m_tables)
        return;
    const QStringList tables = m_tables->usableTables();
    m_clients->addItems(tables);
    // Adding entries to an empty drop-down selects the first one, which mainSelected() would take
    // for a choice; ZSHOW() sets the index back to -1.
    m_main->addItems(tables);
}

// Rebuilds the tree from the store and drops whatever was not saved. No node is current
// afterwards.
void Tdyeditf::treeshow()
{
    m_tree->clear();
    for (const auto &field : m_store.treeshow(dyedit_table)) {
        auto *node = new QTreeWidgetItem(m_tree, {field.name});
        node->setData(0, SizeRole, field.number);
        for (const auto &item : field.items)
            addItemNode(node, item.text, item.size);
    }
    m_tree->expandAll();
    m_dirty = false;
}

// Leaves m_dirty alone because treeshow() also uses it for loading; a command that adds an item
// for the user sets the flag itself.
QTreeWidgetItem *Tdyeditf::addItemNode(QTreeWidgetItem *field, const ItemText &text, int size)
{
    auto *node = new QTreeWidgetItem(field, {text.format()});
    node->setData(0, SizeRole, size);
    field->setExpanded(true);
    return node;
}

// Shows the stored main table and dates of dyedit_table. m_previousMain ends up empty unless the
// main table is found in the list.
void Tdyeditf::ZSHOW()
{
    const QString name = m_store.mainTable(dyedit_table);
    m_content->clear();
    // The row is reset to -1 so that selecting it again below counts as a change and reloads the
    // rows, even for the same table. Signals are blocked because the content was cleared just
    // above.
    m_clients->blockSignals(true);
    m_clients->setCurrentRow(-1);
    m_clients->clearSelection();
    m_clients->blockSignals(false);
    m_main->setCurrentIndex(-1);
    m_main->setPlaceholderText({});
    m_previousMain.clear();
    if (!name.isEmpty()) {
        // MatchFixedString compares whole names without regard to case, so a stored name that
        // differs in case is still found.
        const int at = m_main->findText(name, Qt::MatchFixedString);
        if (at < 0) {
            ui::Dialogs::warning(QStringLiteral("主库") + name + QStringLiteral("不在列表中，数据连接有误"), {}, this);
            // The missing name is only displayed: the index stays -1, so mainSelected() is false
            // and the tree cannot be saved until a main table is picked.
            m_main->setPlaceholderText(name);
        } else {
            m_main->setCurrentIndex(at);
            m_clients->setCurrentRow(at);  // shows its rows
            // Takes the list's spelling, not the stored one, because the handlers compare it
            // exactly with list texts.
            m_previousMain = m_main->itemText(at);
        }
    }
    const auto dates = m_store.dates(dyedit_table);
    // Setting the separator raises textChanged, and without the flag storeDates() would run in the
    // middle of loading.
    m_loading = true;
    // The index is cleared before the text is set, so a stored layout that is not among the
    // entries can be shown as well.
    m_dateLayout->setCurrentIndex(-1);
    m_dateLayout->setEditText(dates.layout);
    m_separator->setText(dates.separator);
    m_loading = false;
}

bool Tdyeditf::mainSelected() const
{
    return m_main->currentIndex() >= 0;
}

// The reverse of treeshow(): each item is parsed back from its node text, so whatever format()
// does not write or parse() does not read is lost on saving.
QVector<MappingField> Tdyeditf::currentTree() const
{
    QVector<MappingField> tree;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *f = m_tree->topLevelItem(i);
        MappingField field{f->data(0, SizeRole).toInt(), f->text(0), {}};
        for (int c = 0; c < f->childCount(); ++c)
            field.items << MappingItem{ItemText::parse(f->child(c)->text(0)), f->child(c)->data(0, SizeRole).toInt()};
        tree << field;
    }
    return tree;
}

// True means the caller may go on: the tree was written, there was nothing to write, or the user
// gave up the edits. False also follows a DbError; m_dirty is then unchanged and the tree stays as
// it is. With a main table chosen, the tree is written even when nothing was edited.
bool Tdyeditf::saveShownTable()
{
    if (dyedit_table.isEmpty())
        return true;
    if (!mainSelected()) {
        // Items of a table without a main table cannot be stored: say so.
        if (!m_dirty)
            return true;
        if (!ui::confirmDestructive(
                QStringLiteral("“%1”未对应主库，修改的对应项不能保存。放弃这些修改吗？").arg(dyedit_table), {}, this))
            return false;
        // Only the flag is dropped here; the abandoned nodes stay visible until the caller reloads
        // the tree or closes the dialog.
        m_dirty = false;
        return true;
    }
    try {
        m_store.ZINSERTTBLTREE(dyedit_table, currentTree());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), {}, this);
        return false;
    }
    m_dirty = false;
    return true;
}

void Tdyeditf::ComboBox1Change()
{
    if (m_target->currentText() == dyedit_table)
        return;
    // Runs while dyedit_table still names the old table, otherwise the dates on screen would be
    // stored under the new one.
    storeDates();
    if (!saveShownTable()) {
        m_target->setCurrentIndex(m_target->findText(dyedit_table));
        return;
    }
    dyedit_table = m_target->currentText();
    // The conditions are emptied by hand because no field is current after treeshow(), and
    // drawtj() returns without touching the grid in that case.
    m_conditions->setRowCount(0);
    m_shownConditions.clear();
    m_rules->clear();
    treeshow();
    ZSHOW();
}

// The drop-down already shows the new choice when this runs, so m_previousMain is what remembers
// the old one for the comparison and for restoring it.
void Tdyeditf::ComboBox2Activated(int index)
{
    const QString chosen = m_main->itemText(index);
    if (chosen == m_previousMain)
        return;
    auto restore = [&] { m_main->setCurrentIndex(m_main->findText(m_previousMain)); };
    if (!m_previousMain.isEmpty()
        && !ui::confirmDestructive(QStringLiteral("重选主库?!"), QStringLiteral("警告框"), this,
                                   ui::Dialogs::Kind::Error)) {
        restore();
        return;
    }
    chooseMain(chosen);
}

void Tdyeditf::ListBox1DblClick()
{
    QListWidgetItem *item = m_clients->currentItem();
    if (!item || item->text() == m_previousMain)
        return;
    if (!m_previousMain.isEmpty()
        && !ui::confirmDestructive(QStringLiteral("重选主库?!"), QStringLiteral("警告框"), this,
                                   ui::Dialogs::Kind::Error))
        return;
    // The drop-down is set first because saveShownTable(), called in chooseMain(), decides by its
    // index whether there is a main table to save under.
    m_main->setCurrentIndex(m_main->findText(item->text()));
    chooseMain(item->text());
}

// Expects m_main to show the new table already while m_previousMain still holds the old one. The
// tree is read again at the end because the stored mapping may have been cleared or changed.
void Tdyeditf::chooseMain(const QString &name)
{
    // Items added since the last save go through the rename or clear too.
    const QString previous = m_previousMain;
    if (!saveShownTable()) {
        m_main->setCurrentIndex(m_main->findText(previous));
        return;
    }
    if (!previous.isEmpty()) {
        // Declining does not cancel the change of main table: it calls replacedy() with the old
        // and new names instead of cleardy(), and writeZK() follows either way.
        if (ui::confirmDestructive(QStringLiteral("清除该库原对应关系!"), QStringLiteral("警告框"), this,
                                   ui::Dialogs::Kind::Error))
            m_store.cleardy(dyedit_table);
        else
            m_store.replacedy(dyedit_table, previous, name);
    }
    m_store.writeZK(dyedit_table, name);
    treeshow();
    ZSHOW();
    m_conditions->setRowCount(0);
    m_shownConditions.clear();
}

// Runs on each change of the current client row, including the selection made by ZSHOW(), and on
// no row it empties the grid.
void Tdyeditf::ListBox1Click()
{
    QListWidgetItem *item = m_clients->currentItem();
    if (!item || !m_tables) {
        m_content->clear();
        return;
    }
    m_content->open(m_tables->source(), item->text());
    m_titleField.clear();
}

void Tdyeditf::titleClicked(int section)
{
    m_titleField = m_content->fieldName(section);
}

// Adds the double-clicked column as an item of the current target field. A main table is required
// first because saveShownTable() cannot store items without one.
void Tdyeditf::addzd(int section)
{
    if (!mainSelected()) {
        ui::Dialogs::information(QStringLiteral("请对应主库"), {}, this);
        return;
    }
    QTreeWidgetItem *node = m_tree->currentItem();
    QListWidgetItem *client = m_clients->currentItem();
    if (!node || !client)
        return;
    if (node->parent()) {
        ui::Dialogs::information(QStringLiteral("请选中字段"), {}, this);
        return;
    }
    const QString field = m_content->fieldName(section);
    if (field.isEmpty())
        return;
    ItemText text;
    text.table = client->text();
    text.field = field;
    // The size is kept on the node because N8Click() limits a part by it; with 0 that command does
    // nothing.
    addItemNode(node, text, m_tables ? m_tables->itemSize(client->text(), field) : 0);
    m_dirty = true;
}

// An item gives its field, a field gives itself, and null stays null.
QTreeWidgetItem *Tdyeditf::fieldNode(QTreeWidgetItem *node) const
{
    return node && node->parent() ? node->parent() : node;
}

// The node's level decides everything here: items get the item commands and their rules, fields
// get the fixed-value command and their conditions. With no current node the menu is set as for a
// field.
void Tdyeditf::lchtree()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    const bool item = node && node->parent();
    m_swapSign->setVisible(item);
    m_fixedValue->setVisible(!item);
    m_part->setVisible(item);
    m_split->setVisible(item);
    m_replace->setVisible(item);
    m_delete->setVisible(item);
    drawtj();
    drawzdcl();
}

// Like the other item commands, it parses the node text, changes one part and formats it back,
// because the text is the working copy of the item.
void Tdyeditf::N4Click()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || !node->parent())
        return;
    ItemText text = ItemText::parse(node->text(0));
    text.swapSign();
    node->setText(0, text.format());
    m_dirty = true;
}

void Tdyeditf::N5Click()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || node->parent())
        return;
    QString value;
    if (!ui::Dialogs::input(QStringLiteral("输入框"), QStringLiteral("增加数值："), value, this) || value.isEmpty())
        return;
    ItemText text;
    // A fixed value uses the same item form as a client field: this word stands in the table's
    // place and the typed value in the field's.
    text.table = QStringLiteral("自定义");
    text.field = value;
    addItemNode(node, text, 0);
    m_dirty = true;
}

void Tdyeditf::N8Click()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || !node->parent())
        return;
    ItemText text = ItemText::parse(node->text(0));
    const int size = node->data(0, SizeRole).toInt();
    if (text.isConstant() || size == 0)
        return;
    // The end passed on is the item's size, at most 300: a size of 20 gives 20, a size of 500
    // gives 300.
    Tlgetpf dialog(node->text(0), 1, qMin(size, 300), this);
    // Both numbers start at 0 and are set when the part is confirmed, so a 0 in either leaves the
    // item unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.lgetp_start == 0 || dialog.lgetp_end == 0)
        return;
    text.start = dialog.lgetp_start;
    text.end = dialog.lgetp_end;
    node->setText(0, text.format());
    m_dirty = true;
}

void Tdyeditf::N9Click()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || !node->parent())
        return;
    ItemText text = ItemText::parse(node->text(0));
    const int stored = m_store.getmaxrec(dyedit_table);
    // An item without a pass is offered pass 2, and a stored total below 3 is offered as 2; with
    // pass 3 and total 5 stored, the dialog opens on 3 and 5.
    Tlgetrf dialog(text.pass > 0 ? text.pass : 2, stored < 3 ? 2 : stored, this);
    if (dialog.exec() == QDialog::Accepted) {
        text.pass = dialog.passSpin()->value();
        // Compared with the stored total, not the offered one, so accepting 2 where 0 is stored
        // still writes it. The total belongs to the target table and is stored at once, while the
        // pass waits for the tree to be saved.
        if (dialog.totalSpin()->value() != stored)
            m_store.upmaxrec(dyedit_table, dialog.totalSpin()->value());
    }
    if (text.pass == 0)
        return;
    text.seeThrough = false;
    node->setText(0, text.format());
    m_dirty = true;
}

void Tdyeditf::N3Click()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || !node->parent()) {
        ui::Dialogs::information(QStringLiteral("请在上窗口中选择对应字段"), {}, this);
        return;
    }
    Tlthf dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ItemText text = ItemText::parse(node->text(0));
    try {
        // A rule is filed under target table, target field, client table and client field, not
        // under the node, so items that agree in all four share their rules. It is stored at once,
        // so m_dirty is not set.
        m_store.addReplacement(dyedit_table, node->parent()->text(0), text.table, text.field,
                               dialog.fromEdit()->text(), dialog.toEdit()->text());
    } catch (const db::DbError &) {
        ui::Dialogs::warning(QStringLiteral("读取数据库有误"), {}, this);
        return;
    }
    drawzdcl();
}

void Tdyeditf::N6Click()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || !node->parent())
        return;
    // Fetched before the delete, since the node and its parent link are gone afterwards.
    QTreeWidgetItem *field = node->parent();
    delete node;
    m_dirty = true;
    // Conditions belong to the field, so they go with its last item. They are deleted from the
    // store at once, while the removal of the item waits for the next save.
    if (field->childCount() == 0) {
        m_store.deleteFieldConditions(dyedit_table, field->text(0));
        m_tree->setCurrentItem(field);
        // If the field has already become current, setCurrentItem() raises no signal, so the
        // conditions are redrawn directly.
        drawtj();
    }
}

// Row n of the list stands for entry n of m_shownRules, which Button4Click() uses to find the
// rowid. Both are emptied before reading, so after a failed read neither shows rules of another
// item.
void Tdyeditf::drawzdcl()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    m_rules->clear();
    m_shownRules.clear();
    if (!node || !node->parent())
        return;
    const ItemText text = ItemText::parse(node->text(0));
    try {
        m_shownRules = m_store.rules(dyedit_table, node->parent()->text(0), text.table, text.field);
    } catch (const db::DbError &) {
        ui::Dialogs::warning(QStringLiteral("读取数据有误！"), {}, this);
        return;
    }
    for (const auto &r : m_shownRules)
        m_rules->addItem(r.cllx + "  " + r.clnr);
}

void Tdyeditf::Button4Click()
{
    const int row = ui::chosenRowNumber(m_rules);
    if (row < 0 || row >= m_shownRules.size()) {
        ui::Dialogs::information(QStringLiteral("请先在替换规则中选择要删除的规则"), {}, this);
        return;
    }
    m_store.deleteRule(m_shownRules[row].rowid);
    drawzdcl();
}

// Offers the fields of the main table and of the tables used by the current field's items, saved
// or not, written as table->field.
void Tdyeditf::zpicklist()
{
    QStringList tables;
    if (mainSelected())
        tables << m_main->currentText();
    if (QTreeWidgetItem *field = fieldNode(m_tree->currentItem()))
        for (int c = 0; c < field->childCount(); ++c) {
            const ItemText text = ItemText::parse(field->child(c)->text(0));
            // Table names are compared without regard to case: with main table A and items from B
            // and a, the list holds A and B once each.
            if (!text.isConstant() && !tables.contains(text.table, Qt::CaseInsensitive))
                tables << text.table;
        }
    QStringList fields;
    for (const QString &t : tables)
        if (m_tables)
            for (const auto &f : m_tables->fields(t))
                fields << t + "->" + f.name;
    auto *delegate = static_cast<PickListDelegate *>(m_conditions->itemDelegate());
    // The keys are the column numbers of the conditions grid. Columns 1 and 3 share one list
    // because a condition can compare two fields; a plain value can be typed in column 3.
    delegate->lists = {{0, {"AND", "OR"}}, {1, fields}, {2, operatorWords()}, {3, fields}};
}

// Draws for a field node only; on an item, or with no current node, the grid keeps what it shows.
void Tdyeditf::drawtj()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || node->parent())
        return;
    m_shownConditions = m_store.conditions(dyedit_table, node->text(0));
    // Each setItem() raises cellChanged; without the flag storeCondition() would read a
    // half-filled row and write blanks for the cells not yet set.
    m_loading = true;
    m_conditions->setRowCount(0);
    m_conditions->setRowCount(int(m_shownConditions.size()));
    for (int r = 0; r < m_shownConditions.size(); ++r) {
        const auto &c = m_shownConditions[r];
        const QStringList cells{c.andor, c.tj1, c.tj, c.tj2};
        for (int col = 0; col < 4; ++col)
            m_conditions->setItem(r, col, new QTableWidgetItem(cells[col]));
    }
    m_loading = false;
    if (!m_shownConditions.isEmpty())
        zpicklist();
}

// Row n of the grid must match entry n of m_shownConditions, whose rowid identifies the stored
// condition. Updating that entry too lets MenuItem1Click() copy what is on screen.
void Tdyeditf::storeCondition(int row)
{
    if (m_loading || row < 0 || row >= m_shownConditions.size())
        return;
    ConditionRow &c = m_shownConditions[row];
    auto cell = [&](int col) { return m_conditions->item(row, col) ? m_conditions->item(row, col)->text() : QString(); };
    c.andor = cell(0);
    c.tj1 = cell(1);
    c.tj = cell(2);
    c.tj2 = cell(3);
    m_store.updateCondition(c);
}

void Tdyeditf::Button2Click()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || node->parent()) {
        ui::Dialogs::information(QStringLiteral("请在左窗口中选择字段名称条目"), {}, this);
        return;
    }
    // The condition is created in the store first and then read back by drawtj(), so its entry has
    // the rowid that later edits and deletion need.
    m_store.addCondition(dyedit_table, node->text(0));
    drawtj();
    m_conditions->setCurrentCell(m_conditions->rowCount() - 1, 1);
}

void Tdyeditf::Button3Click()
{
    // Every condition shown selected, last first so the rows keep their places.
    QList<int> rows;
    for (const QModelIndex &i : ui::chosenRows(m_conditions))
        if (i.row() < m_shownConditions.size())
            rows << i.row();
    if (rows.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请在对应条件中选择要删除的条件"), {}, this);
        return;
    }
    std::sort(rows.rbegin(), rows.rend());
    m_loading = true;
    for (int row : rows) {
        // Store, list and grid drop the same condition in each round, which keeps row numbers and
        // entries matched.
        m_store.deleteCondition(m_shownConditions[row].rowid);
        m_shownConditions.remove(row);
        m_conditions->removeRow(row);
    }
    m_loading = false;
}

void Tdyeditf::MenuItem1Click()
{
    QVector<ConditionRow> taken;
    // Takes the selected rows in grid order, not in the order they were clicked, and stops at 101.
    for (int r = 0; r < m_shownConditions.size() && taken.size() < 101; ++r)
        if (m_conditions->selectionModel()->isRowSelected(r, {}))
            taken << m_shownConditions[r];
    // With nothing selected the earlier copy is kept.
    if (taken.isEmpty())
        return;
    copiedConditions() = taken;
    m_paste->setEnabled(true);
}

void Tdyeditf::N7Click()
{
    QTreeWidgetItem *field = fieldNode(m_tree->currentItem());
    if (!field || copiedConditions().isEmpty())
        return;
    m_store.pasteConditions(dyedit_table, field->text(0), copiedConditions());
    // drawtj() needs a field node, so when an item was current the selection moves up to its
    // field.
    m_tree->setCurrentItem(field);
    drawtj();
}

void Tdyeditf::storeDates()
{
    if (m_loading || dyedit_table.isEmpty())
        return;
    const auto now = m_store.dates(dyedit_table);
    // The test on exists makes the first call write a record even when both texts are empty; later
    // calls write only a difference.
    if (now.exists && now.layout == m_dateLayout->currentText() && now.separator == m_separator->text())
        return;
    m_store.setDates(dyedit_table, m_dateLayout->currentText(), m_separator->text());
}

void Tdyeditf::Button5Click()
{
    // The chain dialog builds its own MappingStore on the same database, so pending dates are
    // stored before it opens. It borrows the client tables, which this dialog keeps and must
    // outlive it.
    storeDates();
    TLCLF dialog(m_store.database(), m_store.templateName(), m_tables.get(), this);
    dialog.exec();
}

void Tdyeditf::Button6Click()
{
    openFileCopyFromEditor(m_store.templateName(), this);
}

// The dialog stays open when saveShownTable() returns false; the dates are stored by then in
// either case.
void Tdyeditf::reject()
{
    storeDates();
    if (saveShownTable())
        QDialog::reject();
}

void openFileCopyFromEditor(const QString &templateName, QWidget *parent)
{
    openFileCopy(templateName, parent);
}

void openMappingEditor(const QString &templateName, QWidget *parent)
{
    openMappingEditor(*app::dataModule().database("mh"), templateName, parent);
}

// Shows the error and opens nothing when the client tables cannot be had. Otherwise the editor
// takes them over, and exec() blocks until it closes, so a local object is enough.
void openMappingEditor(db::Database &system, const QString &templateName, QWidget *parent)
{
    QString error;
    auto tables = ClientTables::ofTemplate(system, templateName, &error);
    if (!tables) {
        ui::Dialogs::warning(error, {}, parent);
        return;
    }
    Tdyeditf editor(system, templateName, std::move(tables), parent);
    editor.exec();
}

} // namespace ad::import
