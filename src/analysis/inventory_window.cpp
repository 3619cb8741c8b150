/*
 * Builds the inventory costing window and the small dialog that picks an item from the books. The
 * item chosen in the combo box decides which movements the grid lists, and showGrid reads them
 * from CHK again after a change. Movements reach the table in two ways: through the entry panel,
 * which hands its text to saveMovement, and through single grid cells, which writeCell updates
 * directly. A double click copies a row into the panel and switches it to edit mode, which lasts
 * until the panel is cleared.
 */
#include "analysis/inventory_window.h"

#include "analysis/calc_grid.h"
#include "analysis/costing.h"
#include "app/input_checks.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace ad::analysis {

namespace {

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Text for an entry field: a null gives an empty field, and a double is written with up to 15
// significant digits, so a stored 0.30000000000000004 reads "0.3".
QString general(const QVariant &v)
{
    if (v.isNull())
        return {};
    return v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
}

// The panel's fields in screen order: caption, grid column, read-only.
struct EntryField {
    // Also the key under which m_fields holds the edit, so captions must be unique, and a lookup
    // has to spell them exactly, the "√" included.
    const char *caption;
    // Null where a double click on a row has nothing to load into the field.
    const char *column;
    bool readOnly;
};
// The position in this table fixes the object name, Edit1 to Edit14, and the place in the panel,
// so inserting an entry renames and moves those after it.
const EntryField kFields[] = {
    {"日期：√", "chrq", false},   {"序号：√", "chxh", false},    {"数量：√", "chsl", false},
    {"单价：√", "chdj", false},   {"金额：√", "chje", false},    {"存货方法", nullptr, false},
    {"结存数量", "jcsl", true},   {"结存单价", "jcdj", true},   {"结存金额", "jcje", true},
    {"商品编号", nullptr, false}, {"实转金额", "chje1", false}, {"差异额", "chje2", false},
    {"差异率", "cyl", false},     {"结存差异", "cye", false},
};

} // namespace

// ---------------------------------------------------------------- Tchmcf

Tchmcf::Tchmcf(db::DatabasePtr project, QWidget *parent) : QDialog(parent)
{
    setObjectName("chmcf");
    setWindowTitle(QStringLiteral("存货名称选择"));
    m_grid = new ResultGrid(std::move(project), QStringLiteral("查询"), this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setFooterVisible(false);
    // The name must stay the first column, since okClick reads column 0. DISTINCT works on name
    // and code together, so an item stored with two codes is listed twice.
    loadCalculationGrid(m_grid, QStringLiteral("SELECT DISTINCT CHMC, CHBH FROM CHK ORDER BY CHBH, CHMC"), {},
                        {{{"CHMC", "存货名称", 140}, {"CHBH", "存货编号", 100}}}, this);
    auto *ok = button("Button1", QStringLiteral("确定"), this);
    auto *cancel = button("Button2", QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addLayout(buttons);
    resize(300, 360);
    connect(ok, &QPushButton::clicked, this, [this] { okClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click takes the same path as the 确定 button.
    connect(m_grid, &ResultGrid::rowDoubleClicked, this, [this] { okClick(); });
}

// With no current row the dialog still closes as accepted, and the chosen name is empty.
void Tchmcf::okClick()
{
    const int row = m_grid->view()->currentIndex().row();
    m_chosen = row >= 0 ? m_grid->value(row, 0).toString() : QString();
    accept();
}

// ---------------------------------------------------------------- TLCHF

TLCHF::TLCHF(db::DatabasePtr project, QWidget *parent) : AnalysisWindow(tool("存货计算"), std::move(project), parent)
{
    setObjectName("LCHF");
    auto *addItem = button("Button1", QStringLiteral(" 增加存货名称"), this);
    auto *deleteItem = button("Button2", QStringLiteral("删除存货名称"), this);
    m_items = new QComboBox(this);
    m_items->setObjectName("ComboBox1");
    m_items->setMinimumWidth(140);
    auto *pick = button("Button3", QStringLiteral("选择存货"), this);
    auto *compute = button("Button4", QStringLiteral("计算"), this);
    m_methods = new QComboBox(this);
    m_methods->setObjectName("ComboBox2");
    // computeClick turns the chosen text back into a method through costingMethod, so the entries
    // must be names that it knows.
    m_methods->addItems(costingMethodNames());
    auto *top = new QHBoxLayout;
    top->addWidget(addItem);
    top->addWidget(deleteItem);
    top->addWidget(new QLabel(QStringLiteral("存货名称"), this));
    top->addWidget(m_items);
    top->addWidget(pick);
    top->addWidget(compute);
    top->addWidget(new QLabel(QStringLiteral("计价方法："), this));
    top->addWidget(m_methods);
    top->addStretch();

    auto *panel = new QGridLayout;
    int i = 0;
    for (const EntryField &f : kFields) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        e->setReadOnly(f.readOnly);
        m_fields.insert(QString::fromUtf8(f.caption), e);
        // Five fields to a row, each taking a label column and an edit column: i = 7 gives row 1,
        // label in column 4, edit in column 5.
        const int row = i / 5, col = (i % 5) * 2;
        panel->addWidget(new QLabel(QString::fromUtf8(f.caption), this), row, col);
        panel->addWidget(e, row, col + 1);
        ++i;
    }
    field(QStringLiteral("日期：√"))->setPlaceholderText(QStringLiteral("例 19980101"));
    m_type = new QComboBox(this);
    m_type->setObjectName("ComboBox3");
    m_type->addItems(movementTypes());
    // No type is preselected. A save without one is refused by saveMovement.
    m_type->setCurrentIndex(-1);
    // The 14 fields end in row 2 at column 7, so columns 8 and 9 are free. A further field in
    // kFields would land on this place.
    panel->addWidget(new QLabel(QStringLiteral("类型：√"), this), 2, 8);
    panel->addWidget(m_type, 2, 9);
    auto *confirm = button("Button5", QStringLiteral("确认"), this);
    auto *clear = button("Button6", QStringLiteral("清除"), this);
    panel->addWidget(confirm, 3, 8);
    panel->addWidget(clear, 3, 9);

    m_grid = addResultGrid(QStringLiteral("DBGridEh1"));
    // Date and serial are left out because writeCell finds the row by them. The first callback
    // writes a cell; the second loads the grid again and returns to the row that was current.
    makeEditable(
        m_grid, {"chsl", "chdj", "chje", "chlx", "chje1", "chje2", "jcdj", "jcje", "cyl", "cye"},
        [this](int row, const QString &column, const QVariant &v) { writeCell(row, column, v); },
        [this] {
            // The key has to be read before showGrid, which replaces the rows it is read from.
            const int row = m_grid->view()->currentIndex().row();
            std::optional<MovementKey> key;
            if (row >= 0)
                key = MovementKey{m_grid->value(row, 0).toString(), m_grid->value(row, 1).toLongLong()};
            showGrid(key);
        });
    // The cell offers the same types that writeCell accepts.
    setPickList(m_grid, QStringLiteral("chlx"), movementTypes());

    auto *deleteRow = button("Button7", QStringLiteral("减少记录"), this);
    auto *save = button("Button8", QStringLiteral("保存"), this);
    auto *quit = button("Button9", QStringLiteral("退出"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton *b : {deleteRow, save, quit})
        bottom->addWidget(b);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(panel);
    lay->addWidget(m_grid, 1);
    lay->addLayout(bottom);
    resize(1100, 620);

    connect(addItem, &QPushButton::clicked, this, [this] { addItemClick(); });
    connect(deleteItem, &QPushButton::clicked, this, [this] { deleteItemClick(); });
    connect(pick, &QPushButton::clicked, this, [this] { pickItemClick(); });
    connect(compute, &QPushButton::clicked, this, [this] { computeClick(); });
    connect(confirm, &QPushButton::clicked, this, [this] { confirmClick(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearClick(); });
    connect(deleteRow, &QPushButton::clicked, this, [this] { deleteRowClick(); });
    // Cell edits are written as they are made.
    connect(save, &QPushButton::clicked, this, [this] { showGrid(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_grid, &ResultGrid::rowDoubleClicked, this, [this](int row) { editRow(row); });

    try {
        // The constructor's parameter hides the method of the same name and has been passed on
        // with std::move, hence this->project().
        for (const QVariantList &r : this->project()->rows("SELECT DISTINCT CHMC FROM CHK WHERE CHMC IS NOT NULL ORDER BY 1"))
            m_items->addItem(r[0].toString());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    m_items->setCurrentIndex(m_items->count() > 0 ? 0 : -1);
    // Connected only after the list is filled and an entry is selected, so filling it does not
    // load the grid; the call below does that once.
    connect(m_items, &QComboBox::currentIndexChanged, this, [this] { showGrid(); });
    showGrid();
}

QLineEdit *TLCHF::field(const QString &caption) const
{
    return m_fields.value(caption);
}

// Empty when nothing is selected; the button handlers test for that before they write.
QString TLCHF::item() const
{
    return m_items->currentIndex() >= 0 ? m_items->currentText() : QString();
}

// Loads the movements of the current item, sets the two sums in the footer and, when a key is
// given, makes that movement the current row. If loading fails it stops there, and footer and
// selection are not touched.
void TLCHF::showGrid(const std::optional<MovementKey> &current)
{
    // Rates and unit costs in full.
    if (!loadCalculationGrid(m_grid, movementsSql(), {item()},
                             {{{"chrq", "日期", 60},      {"chxh", "序号", 60},       {"chsl", "数量", 60},
                               {"chdj", "单价", 60},      {"chje", "金额", 60},       {"chlx", "类型", 60},
                               {"jcsl", "结存数量", 100}, {"jcdj", "结存单价", 100},  {"jcje", "结存金额", 100},
                               {"chje1", "实转金额", 100}, {"chje2", "差异额", 100},  {"cyl", "差异率", 100},
                               {"cye", "结存差异额", 100}},
                              {{{"cyl", "chdj", "jcdj"}, QStringLiteral("#,##0.0000")}}},
                             this))
        return;
    m_grid->setSummedColumns({QStringLiteral("chsl"), QStringLiteral("chje")});
    m_grid->refreshFooter();
    // The row is looked up by date and serial, not by its old number, because a saved or deleted
    // movement can shift the rows.
    if (current)
        for (int r = 0; r < m_grid->rowCount(); ++r)
            if (m_grid->value(r, 0).toString() == current->date && m_grid->value(r, 1).toLongLong() == current->serial) {
                m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(r, 0));
                break;
            }
}

// A new name lives only in the combo box. It gets into CHK with the first movement saved for it,
// so a name without movements is gone when the window is opened again.
void TLCHF::addItemClick()
{
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("输入框"), QStringLiteral("请输入商品名:"), name, this))
        return;
    name = name.trimmed();
    if (name.isEmpty() || refused(app::nameProblem(name, QStringLiteral("商品名称"))))
        return;
    // The comparison is exact and case-sensitive, so "abc" and "ABC" are two items.
    if (m_items->findText(name) >= 0) {
        ui::Dialogs::warning(QStringLiteral("商品名称重复！"), {}, this);
        return;
    }
    m_items->addItem(name);
    // Selecting the new entry fires the change signal, which loads its grid.
    m_items->setCurrentIndex(m_items->count() - 1);
}

// Removes an item together with its movements. The rows go first, and the name leaves the combo
// box only if that worked.
void TLCHF::deleteItemClick()
{
    if (!ui::requireChosen(!item().isEmpty(), QStringLiteral("要删除的商品"), this))
        return;
    if (!ui::confirmDestructive(QStringLiteral("是否删除"), QStringLiteral("警告框"), this,
                                ui::Dialogs::Kind::Warning))
        return;
    try {
        project()->execute("DELETE FROM CHK WHERE CHMC = ?1", {item()});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // Removing the current entry makes the combo box select a neighbour. With signals on, that
    // would load the neighbour's movements before the selection is cleared.
    QSignalBlocker block(m_items);
    m_items->removeItem(m_items->currentIndex());
    m_items->setCurrentIndex(-1);
    block.unblock();
    showGrid();
}

void TLCHF::pickItemClick()
{
    Tchmcf picker(project(), this);
    // A name that is not in the combo box gives index -1, which clears the selection.
    if (calculationDialogRunner()(picker) == QDialog::Accepted)
        m_items->setCurrentIndex(m_items->findText(picker.chosen()));
    // Picking the item that is already current sends no change signal, so the grid is loaded here
    // explicitly.
    showGrid();
}

// Without a known method or an item nothing is computed. The grid is loaded again in any case,
// also after an error, so it shows what the table holds.
void TLCHF::computeClick()
{
    const auto method = costingMethod(m_methods->currentText());
    if (method && !item().isEmpty()) {
        try {
            runCosting(*project(), item(), *method);
        } catch (const CostingError &e) {
            ui::Dialogs::warning(e.message, {}, this);
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, this);
        }
    }
    showGrid();
}

void TLCHF::confirmClick()
{
    // An empty list and a list with nothing selected get different messages: the user has to add
    // an item in one case and select one in the other.
    if (m_items->count() == 0) {
        ui::Dialogs::warning(QStringLiteral("请增加商品名称！"), {}, this);
        return;
    }
    if (item().isEmpty()) {
        ui::Dialogs::warning(QStringLiteral("请选择商品名称！"), {}, this);
        return;
    }
    auto text = [this](const char *caption) { return field(QString::fromUtf8(caption))->text(); };
    // Filled by position, so the order must follow the members of MovementEntry. They are all
    // strings, and the compiler would not notice two of them swapped.
    const MovementEntry entry{text("日期：√"),   text("序号：√"),   text("数量：√"),
                              text("单价：√"),   text("金额：√"),   m_type->currentText(),
                              text("商品编号"), text("实转金额"), text("差异额"),
                              text("存货方法")};
    std::optional<MovementKey> saved;
    try {
        // m_mode decides about an existing key: after a double click its row is updated, otherwise
        // the save is refused as a duplicate.
        saved = saveMovement(*project(), item(), entry, m_mode);
    } catch (const InventoryError &e) {
        ui::Dialogs::warning(e.message, {}, this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // Date and serial were empty or both "0": nothing was saved and no message is shown.
    if (!saved)
        return;
    // The mode stays edit after 确认 until 清除.
    showGrid(saved);
}

// Returns the panel to new mode, so the next 确认 inserts a row. Without the mode change, typing an
// existing date and serial would overwrite that movement.
void TLCHF::clearClick()
{
    m_mode = EntryMode::New;
    for (QLineEdit *e : std::as_const(m_fields))
        e->clear();
    m_type->setCurrentIndex(-1);
}

void TLCHF::editRow(int row)
{
    if (row < 0 || row >= m_grid->rowCount())
        return;
    m_mode = EntryMode::Edit;
    // Fields without a grid column keep the text they have. The others take the stored value, not
    // the grid's rounded display, so a price shown with four decimals arrives with its further
    // digits.
    for (const EntryField &f : kFields)
        if (f.column)
            field(QString::fromUtf8(f.caption))
                ->setText(general(m_grid->value(row, m_grid->columnIndex(QString::fromLatin1(f.column)))));
    // A stored type outside the list gives index -1 and leaves the box empty; the user then has to
    // choose one before saving.
    m_type->setCurrentIndex(m_type->findText(m_grid->value(row, m_grid->columnIndex("chlx")).toString()));
}

// Deletes the chosen movement without a further question. Columns 0 and 1 give its date and
// serial, and the grid is loaded again even after an error.
void TLCHF::deleteRowClick()
{
    const int row = ui::chosenRowNumber(m_grid->view());
    if (!ui::requireChosen(row >= 0, QStringLiteral("要减少的记录"), this))
        return;
    try {
        deleteMovement(*project(), item(), m_grid->value(row, 0).toString(), m_grid->value(row, 1).toLongLong());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    showGrid();
}

// Stores one edited cell. A bad value is thrown as CellRefused, and a database error is not caught
// here either, so both go to the caller.
void TLCHF::writeCell(int row, const QString &column, const QVariant &value)
{
    QVariant v;
    if (column.compare("chlx", Qt::CaseInsensitive) == 0) {
        if (!movementTypes().contains(value.toString().trimmed()))
            throw CellRefused{QStringLiteral("类型只能是转入、发出或非正常发出")};
        v = value.toString().trimmed();
    } else {
        // The caption goes along so that a refusal can name the column as the user sees it.
        v = cellNumber(value, m_grid->columnCaption(m_grid->columnIndex(column)));
    }
    // A column name cannot be bound as a parameter, so it is put into the text; it must come from
    // the fixed list given to makeEditable. The values are bound.
    project()->execute(QStringLiteral("UPDATE CHK SET %1 = ?1 WHERE CHMC = ?2 AND CHRQ = ?3 AND CHXH = ?4").arg(column),
                       {v, item(), m_grid->value(row, 0), m_grid->value(row, 1)});
}

} // namespace ad::analysis
