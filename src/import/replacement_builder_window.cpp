/*
 * Lets the user compose a replacement step by dragging or double-clicking columns of the converted
 * project, and puts the resulting UPDATE into the caller's text box. The tree is the working copy
 * of target and sources, which storeTree() writes through the builder; conditions skip that stage
 * and are written to the database as soon as they change. Since the builder generates from stored
 * rows, the tree has to be stored before a statement is made or a condition added. The event
 * filter carries a column from the grid to the tree or the condition table, and both are handled
 * as "table->field" text.
 */
#include "import/replacement_builder_window.h"

#include "import/sql_steps.h"
#include "import/window_parts.h"
#include "platform/db/query_model.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::import {

namespace {

// The drop targets accept just this format, so text or files dragged in from elsewhere are not
// taken for a field.
const char *kFieldMime = "application/x-auditdesk-field";

// Pick lists of the condition columns; the value column also takes typing.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    // The list comes as a function and is asked for when an editor opens, so the field choices
    // follow the current state of the tree.
    ChoiceDelegate(std::function<QStringList()> items, bool editable, QObject *parent)
        : QStyledItemDelegate(parent), m_items(std::move(items)), m_editable(editable)
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(m_editable);
        box->addItems(m_items());
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // A box that is not editable selects the text only if its list holds it; the editable
        // value column takes it as it is.
        static_cast<QComboBox *>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Changing the cell raises cellChanged, and through it conditionEdited() saves the row.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    std::function<QStringList()> m_items;
    bool m_editable;
};

// "科目库(KMK)->科目名称(KMMC)" shown as "科目库->科目名称".
QPair<QString, QString> displayParts(const QString &field)
{
    // The text must contain "->": without it left(-1) returns the whole string and mid(1) cuts off
    // its first character.
    const int arrow = field.indexOf("->");
    return {field.left(arrow).section('(', 0, 0).trimmed(), field.mid(arrow + 2).section('(', 0, 0).trimmed()};
}

} // namespace

// The builder works on the same database, template and step as the dialog. memo may be null;
// generateClick() then makes the statement without delivering it.
Tlupkf::Tlupkf(db::Database &system, const QString &projectPath, const QString &lupk_mbmc, int lupk_bh,
               QPlainTextEdit *memo, QWidget *parent)
    : QDialog(parent), m_system(system), m_projectPath(projectPath), m_mbmc(lupk_mbmc), m_bh(lupk_bh), m_memo(memo),
      m_builder(system, lupk_mbmc, lupk_bh)
{
    setObjectName("lupkf");
    setWindowTitle(QStringLiteral("数据置换"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("TreeView1");
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->viewport()->setAcceptDrops(true);
    // Mouse and drag events of an item view arrive at its viewport, so the filter has to sit there
    // and not on the view.
    m_tree->viewport()->installEventFilter(this);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // deleteEntryClick() works on the chosen row, so the row under the pointer has to be taken
        // before the menu opens.
        ui::takeRowAt(m_tree, p);
        QMenu menu;
        menu.addAction(QStringLiteral("删除"), this, &Tlupkf::deleteEntryClick);
        menu.exec(m_tree->viewport()->mapToGlobal(p));
    });

    m_edit2 = new QLineEdit(m_mbmc, this);
    m_edit2->setObjectName("Edit2");
    m_edit2->setReadOnly(true);
    // The template's whole name, not its end ("te格式").
    m_edit2->setMinimumWidth(m_edit2->fontMetrics().horizontalAdvance(m_mbmc) + 16);
    m_edit2->setCursorPosition(0);
    m_conditions = new QTableWidget(0, 4, this);
    m_conditions->setObjectName("DBGridEhtj");
    m_conditions->setHorizontalHeaderLabels(
        {QStringLiteral("AND/OR"), QStringLiteral("字段名"), QStringLiteral("条件"), QStringLiteral("字段名或值")});
    m_conditions->setColumnWidth(0, 60);
    m_conditions->setColumnWidth(1, 150);
    m_conditions->setColumnWidth(2, 75);
    m_conditions->setColumnWidth(3, 150);
    m_conditions->viewport()->setAcceptDrops(true);
    m_conditions->viewport()->installEventFilter(this);
    auto fields = [this] { return m_builder.fieldChoices(treeTables()); };
    // A view does not take ownership of its delegates; the dialog as parent deletes them.
    m_conditions->setItemDelegateForColumn(0, new ChoiceDelegate([] { return QStringList{"AND", "OR"}; }, false, this));
    m_conditions->setItemDelegateForColumn(1, new ChoiceDelegate(fields, false, this));
    m_conditions->setItemDelegateForColumn(2, new ChoiceDelegate(&conditionWords, false, this));
    m_conditions->setItemDelegateForColumn(3, new ChoiceDelegate(fields, true, this));
    // Also raised while the table is being filled, which conditionEdited() tells apart by
    // m_filling.
    connect(m_conditions, &QTableWidget::cellChanged, this, &Tlupkf::conditionEdited);

    m_tables = new QListWidget(this);
    m_tables->setObjectName("ListBoxtab");
    connect(m_tables, &QListWidget::currentRowChanged, this, [this] { tableChosen(); });
    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName("DBGridEhtab");
    m_model = new db::QueryModel(this);
    m_grid->setModel(m_model);
    m_grid->view()->viewport()->installEventFilter(this);
    connect(m_grid->view(), &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        const QString field = fieldAt(index.column());
        if (field.isEmpty())
            return;
        // Beside a selected entry, or as a further target when none is selected.
        QTreeWidgetItem *selected = m_tree->currentItem();
        // The tree holds display names without brackets, because store() looks them up in SJMB by
        // display name.
        const auto [table, name] = displayParts(field);
        // The new entry lives only in the tree until the next storeTree(), unlike one that was
        // dropped. A further target counts once it has been moved to the top, since entries()
        // reads the first.
        if (!selected) {
            auto *item = new QTreeWidgetItem(m_tree, {table + "->" + name});
            item->setData(0, Qt::UserRole, true);
        } else {
            // With a source selected the new one goes under the same target, so the tree keeps two
            // levels.
            QTreeWidgetItem *target = selected->parent() ? selected->parent() : selected;
            new QTreeWidgetItem(target, {table + "->" + name});
            target->setExpanded(true);
        }
        fillConditions();
    });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this] { fillConditions(); });

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("替换字段 "), this));
    left->addWidget(m_tree, 1);
    left->addLayout(buttonRow(this, {{"Button1", "∧", [this] { moveEntry(-1); }}, {"Button2", "∨", [this] { moveEntry(1); }}},
                              false));
    auto *right = new QGridLayout;
    right->addWidget(new QLabel(QStringLiteral("当前模板："), this), 0, 0);
    right->addWidget(m_edit2, 0, 1, 1, 2);
    right->addWidget(new QLabel(QStringLiteral("替换条件："), this), 1, 0);
    right->addWidget(m_conditions, 2, 0, 1, 3);
    right->addLayout(buttonRow(this, {{"Button3", "增加", [this] { addConditionClick(); }},
                                      {"Button4", "删除", [this] { deleteConditionClick(); }}}),
                     3, 0, 1, 3);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 2);
    top->addLayout(right, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_tables, 1);
    bottom->addWidget(m_grid, 3);
    // Both buttons end in closeEvent(), so cancelling skips the statement but still stores the
    // composition.
    auto *buttons = buttonRow(this, {{"Button5", "取消(&C)", [this] { close(); }},
                                     {"Button6", "生成SQL", [this] { generateClick(); }}});
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(bottom, 1);
    lay->addLayout(buttons);
    resize(820, 600);

    // The tree comes first, because fillConditions() shows nothing while it has no target.
    fillTree();
    fillConditions();
    fillTables();
}

void Tlupkf::fillTree()
{
    m_tree->clear();
    QTreeWidgetItem *target = nullptr;
    for (const ReplacementEntry &e : m_builder.load()) {
        if (e.target) {
            // load() returns the target before its sources, so the parent exists when they are
            // added.
            target = new QTreeWidgetItem(m_tree, {e.table + "->" + e.field});
            target->setData(0, Qt::UserRole, true);
        } else if (target) {
            // The sign becomes part of the shown text, as in "-凭证库->贷方金额", and entries() takes it
            // off again.
            new QTreeWidgetItem(target, {e.sign + e.table + "->" + e.field});
        }
    }
    m_tree->expandAll();
}

// Reads the composition back from the texts of the tree; an empty tree gives an empty list, and
// storing that clears the step.
QVector<ReplacementEntry> Tlupkf::entries() const
{
    QVector<ReplacementEntry> out;
    // Only the first target makes the statement; the step has one.
    if (m_tree->topLevelItemCount() == 0)
        return out;
    QTreeWidgetItem *target = m_tree->topLevelItem(0);
    const auto [table, field] = displayParts(target->text(0));
    out.push_back({true, {}, table, field});
    for (int i = 0; i < target->childCount(); ++i) {
        QString text = target->child(i)->text(0);
        QString sign;
        // "-凭证库->贷方金额" gives the sign "-" and the rest as names. An entry just added has no sign,
        // which generate() treats as plus.
        if (text.startsWith('+') || text.startsWith('-'))
            sign = text.left(1), text = text.mid(1);
        const auto [t, f] = displayParts(text);
        out.push_back({false, sign, t, f});
    }
    return out;
}

// Display names in tree order, each once and the target's first, as fieldChoices() expects them.
QStringList Tlupkf::treeTables() const
{
    QStringList out;
    for (const auto &e : entries())
        if (!out.contains(e.table))
            out << e.table;
    return out;
}

void Tlupkf::storeTree()
{
    // A database error is shown here and not passed on; the tree keeps its content.
    try {
        m_builder.store(entries());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tlupkf::fillTables()
{
    // If the project cannot be opened, the list stays empty and the dialog can still be used for
    // the stored composition.
    m_tables->clear();
    try {
        m_project = db::Database::open(m_projectPath);
    } catch (const db::DbError &) {
        ui::Dialogs::information(QStringLiteral("请先转换对应数据库"), QStringLiteral("信息"), this);
        return;
    }
    fillConvertedTables(*m_project, m_tables, this);
}

void Tlupkf::tableChosen()
{
    auto *item = m_tables->currentItem();
    // Clearing the list can also change the current row, so there may be no item to show.
    if (!item || !m_project)
        return;
    try {
        showConvertedTable(m_project, item->text(), m_model);
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message(), QStringLiteral("警告框"), this);
    }
}

// Joins the chosen table with the column heading. Empty when no table is chosen or the column lies
// outside the model, for instance -1 for a press beside the columns.
QString Tlupkf::fieldAt(int column) const
{
    auto *item = m_tables->currentItem();
    if (!item || column < 0 || column >= m_model->columnCount())
        return {};
    return item->text() + "->" + m_model->headerData(column, Qt::Horizontal).toString();
}

// The first field dropped becomes the target and later ones its sources, wherever in the tree they
// land. The result is stored at once.
void Tlupkf::dropOnTree(const QString &field)
{
    const auto [table, name] = displayParts(field);
    if (m_tree->topLevelItemCount() == 0) {
        auto *target = new QTreeWidgetItem(m_tree, {table + "->" + name});
        target->setData(0, Qt::UserRole, true);
        m_tree->setCurrentItem(target);
    } else {
        auto *target = m_tree->topLevelItem(0);
        new QTreeWidgetItem(target, {table + "->" + name});
        target->setExpanded(true);
    }
    storeTree();
    fillConditions();
}

void Tlupkf::fillConditions()
{
    // Setting an item raises cellChanged while the other cells of a new row do not exist yet, and
    // conditionEdited() reads all four.
    m_filling = true;
    QVector<ReplacementCondition> rows;
    try {
        // Without a target the table stays empty, even if the step still has stored conditions.
        rows = m_tree->topLevelItemCount() ? m_builder.conditions() : QVector<ReplacementCondition>{};
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    m_conditions->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QString cells[] = {rows[i].andOr, rows[i].left, rows[i].word, rows[i].right};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Carries the number the database knows the condition by, since the row position stops
            // matching it once a condition has been removed.
            item->setData(Qt::UserRole, rows[i].number);
            m_conditions->setItem(i, c, item);
        }
    }
    m_filling = false;
}

void Tlupkf::conditionEdited(int row, int)
{
    if (m_filling)
        return;
    // The whole row is passed on because updateCondition() overwrites the four columns together.
    ReplacementCondition c{m_conditions->item(row, 0)->data(Qt::UserRole).toInt(), m_conditions->item(row, 0)->text(),
                           m_conditions->item(row, 1)->text(), m_conditions->item(row, 2)->text(),
                           m_conditions->item(row, 3)->text()};
    try {
        m_builder.updateCondition(c);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tlupkf::addConditionClick()
{
    if (!m_tree->currentItem()) {
        ui::Dialogs::information(QStringLiteral("请选择左边框中的字段名称"), {}, this);
        return;
    }
    // addCondition() copies the target's names from the stored rows, so an entry that is so far
    // only in the tree must be written first.
    storeTree();
    try {
        // Adds a blank row joined by AND; generate() skips it until field, word and, where needed,
        // value are filled in.
        m_builder.addCondition({});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    fillConditions();
}

// A drop on the value column replaces the right operand of the row under the pointer, and below
// the last row it changes nothing. A drop elsewhere appends a condition with the field on its left
// side.
void Tlupkf::dropOnConditions(const QString &field, bool valueColumn, int row)
{
    if (m_tree->topLevelItemCount() == 0)
        return;
    storeTree();
    try {
        if (!valueColumn) {
            // The field is passed on with any brackets it has, because resolve() can use the
            // physical names in them. The word is still empty, so the condition does not count
            // yet.
            m_builder.addCondition({0, "AND", field, {}, {}});
        } else if (row >= 0 && row < m_conditions->rowCount()) {
            ReplacementCondition c{m_conditions->item(row, 0)->data(Qt::UserRole).toInt(), m_conditions->item(row, 0)->text(),
                                   m_conditions->item(row, 1)->text(), m_conditions->item(row, 2)->text(), field};
            m_builder.updateCondition(c);
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    fillConditions();
}

void Tlupkf::deleteConditionClick()
{
    const int row = ui::chosenRowNumber(m_conditions);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要删除的条件"), this))
        return;
    try {
        // The number is taken from the cell, not from the row position: after removing 2 of 1, 2,
        // 3 the second row is number 3.
        m_builder.removeCondition(m_conditions->item(row, 0)->data(Qt::UserRole).toInt());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    fillConditions();
}

void Tlupkf::deleteEntryClick()
{
    QTreeWidgetItem *item = m_tree->itemFromIndex(ui::chosenRow(m_tree));
    if (!ui::requireChosen(item, QStringLiteral("要删除的项目"), this))
        return;
    try {
        // Conditions go with a target that has no sources. If it still has some, they stay stored
        // and apply to the target composed next.
        if (!item->parent() && item->childCount() == 0)
            m_builder.clearConditions();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // Deleting an item takes it out of the tree together with its children, so storeTree()
    // afterwards no longer finds them.
    delete item;
    storeTree();
    fillConditions();
}

// Moves an entry among its siblings, so a source stays under its target. The new order is written
// by the next storeTree(), at the latest on closing.
void Tlupkf::moveEntry(int step)
{
    QTreeWidgetItem *item = m_tree->itemFromIndex(ui::chosenRow(m_tree));
    if (!ui::requireChosen(item, QStringLiteral("要移动的项目"), this))
        return;
    QTreeWidgetItem *parent = item->parent();
    const int at = parent ? parent->indexOfChild(item) : m_tree->indexOfTopLevelItem(item);
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const int to = at + step;
    if (!ui::requireMovable(to, count, this))
        return;
    if (parent) {
        // The target position still fits after the removal: moving A down in A, B, C takes it from
        // 0, leaves B, C, and inserting at 1 gives B, A, C.
        parent->takeChild(at);
        parent->insertChild(to, item);
    } else {
        m_tree->takeTopLevelItem(at);
        m_tree->insertTopLevelItem(to, item);
        // Taking an item out of the view loses its expanded state.
        item->setExpanded(true);
    }
    // Keeps the moved entry current, so that pressing the button again moves the same one.
    m_tree->setCurrentItem(item);
}

void Tlupkf::generateClick()
{
    // generate() reads the stored rows, so changes made by double-click or by moving have to be
    // written first.
    storeTree();
    QString sql;
    try {
        sql = m_builder.generate();
    } catch (const BuilderError &e) {
        // The dialog stays open, so the user can complete the composition.
        ui::Dialogs::information(e.message(), {}, this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    if (m_memo) {
        // Text that is just blank lines is replaced without asking. If the user refuses, the old
        // text stays and the dialog closes all the same.
        const bool blank = SqlSteps::joinLines(m_memo->toPlainText().split('\n')).trimmed().isEmpty();
        if (blank || ui::confirmDestructive(QStringLiteral("覆盖已有SQL语句吗？"), QStringLiteral("提问框"), this)) {
            m_memo->setPlainText(sql);
            // setPlainText() resets the modified flag, so it has to be set afterwards for the new
            // statement to count as a change.
            m_memo->document()->setModified(true);
        }
    }
    close();
}

// The last chance to write what is so far only in the tree, such as double-clicked or moved
// entries.
void Tlupkf::closeEvent(QCloseEvent *e)
{
    storeTree();
    QDialog::closeEvent(e);
}

bool Tlupkf::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_grid->view()->viewport()) {
        // Just remembers column and position and lets the event pass, so that selecting and
        // double-clicking in the grid keep working.
        if (e->type() == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(e);
            m_pressColumn = m_grid->view()->columnAt(m->position().toPoint().x());
            m_pressAt = m->position().toPoint();
        } else if (e->type() == QEvent::MouseMove && m_pressColumn >= 0) {
            auto *m = static_cast<QMouseEvent *>(e);
            // The drag starts only after the usual distance with the left button held, otherwise a
            // slightly shaky click would start one.
            if ((m->buttons() & Qt::LeftButton)
                && (m->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
                const QString field = fieldAt(m_pressColumn);
                // Cleared before exec(), which runs until the drop, so one press starts at most
                // one drag.
                m_pressColumn = -1;
                if (!field.isEmpty()) {
                    auto *drag = new QDrag(this);
                    auto *mime = new QMimeData;
                    mime->setData(kFieldMime, field.toUtf8());
                    drag->setMimeData(mime);
                    drag->exec(Qt::CopyAction);
                    return true;
                }
            }
        }
    } else if (o == m_tree->viewport() || o == m_conditions->viewport()) {
        // Both events have to be accepted, or Qt does not deliver the drop. They derive from
        // QDropEvent, which makes the cast valid.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto *d = static_cast<QDropEvent *>(e);
            if (d->mimeData()->hasFormat(kFieldMime)) {
                d->acceptProposedAction();
                // Stops here, because the view's own handling would decide about the drop by its
                // model.
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto *d = static_cast<QDropEvent *>(e);
            const QString field = QString::fromUtf8(d->mimeData()->data(kFieldMime));
            // Data in another format gives an empty field, and the event goes on to the view.
            if (field.isEmpty())
                return false;
            if (o == m_tree->viewport()) {
                dropOnTree(field);
            } else {
                const QPoint at = d->position().toPoint();
                // Column 3 is the value column. Viewport coordinates are what columnAt() and
                // rowAt() expect, and both give -1 outside the cells.
                dropOnConditions(field, m_conditions->columnAt(at.x()) == 3, m_conditions->rowAt(at.y()));
            }
            d->acceptProposedAction();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace ad::import
