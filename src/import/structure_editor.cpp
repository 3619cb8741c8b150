/*
 * Maintains the table structures of a template. The main dialog shows the fields of one table at a
 * time, and two smaller dialogs collect a new table or field and take over structures from client
 * tables. m_fields is the working copy of the shown fields, row for row with the grid, and
 * showFields reloads it after a structural change. Edits in the side controls go into that copy
 * and straight on to the store, while m_loading keeps values set by the code from being stored as
 * edits. Store calls that can refuse return a message, and an empty one means success.
 */
#include "import/structure_editor.h"

#include "app/data_module.h"
#include "import/client_tables.h"
#include "import/template_rows.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::import {

using rows::button;

Tlzhmbf4::Tlzhmbf4(bool fieldOnly, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("增加数据库"));
    // A child from the start: the field-only dialog never lays it out.
    m_table = new QLineEdit(this);
    m_table->setObjectName("Edit1");
    m_field = new QLineEdit;
    m_field->setObjectName("Edit2");
    m_type = new QComboBox;
    m_type->setObjectName("ComboBox1");
    m_type->addItems({QStringLiteral("字符型"), QStringLiteral("整数型"), QStringLiteral("浮点型"),
                      QStringLiteral("贷币型"), QStringLiteral("文字型"), QStringLiteral("日期型"),
                      QStringLiteral("科目编号型")});
    // No type is chosen at first, so lzhmb2_newtype stays empty until the user picks one, and the
    // callers treat that as nothing to add.
    m_type->setCurrentIndex(-1);
    m_length = new QSpinBox;
    m_length->setObjectName("SpinEdit1");
    // Negative lengths can be entered here. Button1Click refuses them for 字符型 and 科目编号型.
    m_length->setRange(-99999, 99999);
    auto *form = new QFormLayout;
    if (!fieldOnly)
        form->addRow(QStringLiteral("输入新数据库名(&A)："), m_table);
    else
        m_table->hide();
    form->addRow(fieldOnly ? QStringLiteral("输入字段名") : QStringLiteral("输入首字段名(&B)："), m_field);
    form->addRow(fieldOnly ? QStringLiteral("输入字段类型") : QStringLiteral("选取首字段类型(&C)："), m_type);
    form->addRow(QStringLiteral("字符型长度(&D)："), m_length);
    auto *close = button(this, "Button1", QStringLiteral("关闭"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &Tlzhmbf4::Button1Click);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
}

// Copies the input into the lzhmb2_ members, which the caller reads after exec(). Blank names and
// a missing type are accepted here, and it is up to the caller to check for them.
void Tlzhmbf4::Button1Click()
{
    const QString type = m_type->currentText();
    if ((type == QStringLiteral("字符型") || type == QStringLiteral("科目编号型")) && m_length->value() < 0) {
        ui::Dialogs::warning(QStringLiteral("长度不能小于0"), {}, this);
        return;
    }
    lzhmb2_newtable = m_table->text().trimmed();
    lzhmb2_newfield = m_field->text().trimmed();
    lzhmb2_newtype = type;
    lzhmb2_newlength = m_length->value();
    accept();
}

Tlzhmbf2::Tlzhmbf2(db::Database &system, const QString &lzhmb2_mbmc, QWidget *parent)
    : QDialog(parent), m_store(system, lzhmb2_mbmc), m_mbmc(lzhmb2_mbmc), m_db(system)
{
    setWindowTitle(QStringLiteral("模板数据库维护"));
    m_tables = new QComboBox;
    m_tables->setObjectName("ComboBox1");
    m_grid = new QTableWidget(0, 1);
    m_grid->setObjectName("DBGrid1");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("字段名称")});
    m_grid->setColumnWidth(0, 200);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_type = new QComboBox;
    m_type->setObjectName("DBComboBox1");
    // The box holds the words in the order of fieldTypeWords(), so an index found in that list can
    // be used directly as the index of the box.
    m_type->addItems(fieldTypeWords());
    m_length = new QSpinBox;
    m_length->setObjectName("DBEdit1");
    m_length->setRange(0, 99999);
    m_index = new QCheckBox(QStringLiteral("索引(&W)"));
    m_index->setObjectName("DBCheckBox1");
    m_basic = new QCheckBox(QStringLiteral("基本对应字段(&G)"));
    m_basic->setObjectName("DBCheckBox2");
    m_shown = new QCheckBox(QStringLiteral("显示字段"));
    m_shown->setObjectName("DBCheckBox3");

    auto *fieldsBox = new QGroupBox(QStringLiteral("字段列示(&H)"));
    auto *fieldButtons = new QVBoxLayout;
    auto *addField = button(this, "Button1", QStringLiteral("增加字段(&Z)"));
    auto *deleteField = button(this, "Button2", QStringLiteral("删除字段(&S)"));
    auto *down = button(this, "Button6", QStringLiteral("字段位置下移"));
    auto *up = button(this, "Button7", QStringLiteral("字段位置上移"));
    for (auto *b : {addField, deleteField, down, up})
        fieldButtons->addWidget(b);
    fieldButtons->addStretch();
    auto *fieldsLayout = new QHBoxLayout(fieldsBox);
    fieldsLayout->addWidget(m_grid, 1);
    fieldsLayout->addLayout(fieldButtons);

    auto *editBox = new QGroupBox(QStringLiteral("字段内容修改"));
    auto *form = new QFormLayout(editBox);
    // The label is kept as a member because it is enabled and disabled together with the type box.
    m_typeLabel = new QLabel(QStringLiteral("选取字段类型(&L)："));
    m_typeLabel->setBuddy(m_type);
    form->addRow(m_typeLabel, m_type);
    form->addRow(QStringLiteral("字段长度(&V)："), m_length);
    form->addRow(m_index);
    form->addRow(m_basic);
    form->addRow(m_shown);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("数据库(&N)：")));
    top->addWidget(m_tables, 1);
    auto *bottom = new QHBoxLayout;
    auto *addTable = button(this, "Button3", QStringLiteral("增加库(&A)"));
    auto *deleteTable = button(this, "Button4", QStringLiteral("删除库(&D)"));
    auto *fromClient = button(this, "Button8", QStringLiteral("自动增加转入表结构"));
    auto *close = button(this, "Button5", QStringLiteral("关闭"));
    close->setDefault(true);
    for (auto *b : {addTable, deleteTable, fromClient})
        bottom->addWidget(b);
    bottom->addStretch();
    bottom->addWidget(close);
    auto *middle = new QHBoxLayout;
    middle->addWidget(fieldsBox, 3);
    middle->addWidget(editBox, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(640, 420);

    // activated fires only on a choice by the user. Code that changes the table through
    // setCurrentIndex or addItems therefore has to call showFields itself.
    connect(m_tables, &QComboBox::activated, this, &Tlzhmbf2::ComboBox1Change);
    connect(m_grid, &QTableWidget::currentCellChanged, this, &Tlzhmbf2::DataSource1DataChange);
    connect(m_type, &QComboBox::activated, this, &Tlzhmbf2::DBComboBox1Change);
    // Unlike activated, valueChanged and toggled also fire when code sets the value. storeRow
    // depends on m_loading to tell the two apart.
    connect(m_length, &QSpinBox::valueChanged, this, &Tlzhmbf2::storeRow);
    for (auto *box : {m_index, m_basic, m_shown})
        connect(box, &QCheckBox::toggled, this, &Tlzhmbf2::storeRow);
    connect(addField, &QPushButton::clicked, this, &Tlzhmbf2::Button1Click);
    connect(deleteField, &QPushButton::clicked, this, &Tlzhmbf2::Button2Click);
    connect(down, &QPushButton::clicked, this, &Tlzhmbf2::Button6Click);
    connect(up, &QPushButton::clicked, this, &Tlzhmbf2::Button7Click);
    connect(addTable, &QPushButton::clicked, this, &Tlzhmbf2::Button3Click);
    connect(deleteTable, &QPushButton::clicked, this, &Tlzhmbf2::Button4Click);
    connect(fromClient, &QPushButton::clicked, this, &Tlzhmbf2::Button8Click);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Adding items to an empty box makes the first one current, so showFields starts with the
    // first table.
    m_tables->addItems(m_store.tables());
    showFields();
}

// The pointer leads into m_fields and is valid only until showFields replaces that list. It is
// null when no row is current.
StructureField *Tlzhmbf2::current()
{
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_fields.size() ? &m_fields[row] : nullptr;
}

// Reloads the fields of the current table and selects the one named in select, ignoring case.
// Without a name, or when it is not found, the first row is selected.
void Tlzhmbf2::showFields(const QString &select)
{
    // Rebuilding the grid can move the current cell while rows and m_fields do not match yet. The
    // flag makes DataSource1DataChange ignore those signals.
    m_loading = true;
    m_fields = m_store.fields(m_tables->currentText());
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_fields.size()));
    int at = 0;
    for (int r = 0; r < m_fields.size(); ++r) {
        m_grid->setItem(r, 0, new QTableWidgetItem(m_fields[r].name));
        if (!select.isEmpty() && m_fields[r].name.compare(select, Qt::CaseInsensitive) == 0)
            at = r;
    }
    m_loading = false;
    if (!m_fields.isEmpty())
        m_grid->setCurrentCell(at, 0);
    // Called directly as well, because a table without fields causes no cell change, and the
    // controls would keep showing the previous field.
    DataSource1DataChange();
}

void Tlzhmbf2::ComboBox1Change()
{
    showFields();
}

// Shows the current field in the side controls, or empties and disables them when there is none.
// Its shown value has three cases: 是 marks a reserved field, 基本 ticks the box, and anything else
// leaves it clear.
void Tlzhmbf2::DataSource1DataChange()
{
    if (m_loading)
        return;
    const StructureField *f = current();
    // Setting the controls below fires their signals. Without the flag, storeRow would write a mix
    // of the new field's first values and the old field's remaining ones.
    m_loading = true;
    // A type word that is not in the list gives -1, which leaves the box without a choice.
    m_type->setCurrentIndex(f ? int(fieldTypeWords().indexOf(f->typeWord)) : -1);
    m_length->setValue(f ? f->length : 0);
    m_index->setChecked(f && f->indexed == QStringLiteral("是"));
    m_basic->setChecked(f && f->basic == QStringLiteral("是"));
    m_shown->setChecked(f && f->shown == QStringLiteral("基本"));
    const bool reserved = f && f->shown == QStringLiteral("是");
    m_type->setEnabled(f && !reserved);
    m_typeLabel->setEnabled(f && !reserved);
    m_index->setEnabled(f && !reserved);
    // Clearing the box of a reserved field would make it an ordinary one.
    m_shown->setEnabled(f && !reserved);
    m_basic->setEnabled(f != nullptr);
    m_length->setEnabled(f != nullptr);
    m_loading = false;
}

// Writes all side controls except the type into the current field and stores it at once. It runs
// on each change of the length or a tick box, so there is no separate save step.
void Tlzhmbf2::storeRow()
{
    StructureField *f = current();
    if (m_loading || !f)
        return;
    f->length = m_length->value();
    f->indexed = m_index->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    f->basic = m_basic->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    // The tick box knows only two states, so a reserved field's 是 is left alone. Otherwise a
    // change of its length alone would turn it into 否.
    if (f->shown != QStringLiteral("是"))
        f->shown = m_shown->isChecked() ? QStringLiteral("基本") : QStringLiteral("否");
    m_store.updateField(*f);
}

void Tlzhmbf2::DBComboBox1Change()
{
    StructureField *f = current();
    if (m_loading || !f)
        return;
    // applyType works on the field itself, length included, so the length is read back into its
    // control afterwards.
    StructureStore::applyType(*f, m_type->currentText());
    // With the flag set, the new length does not trigger storeRow, and the field is stored once,
    // by the call below.
    m_loading = true;
    m_length->setValue(f->length);
    m_loading = false;
    m_store.updateField(*f);
}

void Tlzhmbf2::Button1Click()
{
    Tlzhmbf4 dialog(true, this);
    // Closing the input dialog without a name or a type ends the action without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.lzhmb2_newfield.isEmpty() || dialog.lzhmb2_newtype.isEmpty())
        return;
    const QString refused = m_store.addField(m_tables->currentText(), dialog.lzhmb2_newfield, dialog.lzhmb2_newtype,
                                             dialog.lzhmb2_newlength);
    if (!refused.isEmpty()) {
        ui::Dialogs::warning(refused, {}, this);
        return;
    }
    // The reload selects the new field, so its details can be edited right away.
    showFields(dialog.lzhmb2_newfield.toUpper());
}

void Tlzhmbf2::Button2Click()
{
    const StructureField *f = current();
    if (!f)
        return;
    // Both reserved fields and those ticked as 显示字段 are refused. Clearing that tick turns 基本 into
    // 否, after which the field can be deleted.
    if (f->shown.trimmed() == QStringLiteral("是") || f->shown.trimmed() == QStringLiteral("基本")) {
        ui::Dialogs::warning(QStringLiteral("保留字段不能此功能"), {}, this);
        return;
    }
    // The field's items and conditions go with it: ask first.
    if (!ui::confirmDestructive(QStringLiteral("删除字段“%1”及其对应关系吗？").arg(f->name), {}, this))
        return;
    const QString refused = m_store.deleteField(m_tables->currentText(), f->name);
    if (!refused.isEmpty())
        ui::Dialogs::warning(refused, {}, this);
    // Runs after a refusal too, so the grid shows what the store holds in either case. The
    // selection goes back to the first row.
    showFields();
}

void Tlzhmbf2::moveField(bool down)
{
    const StructureField *f = current();
    // The target row is checked against the number of fields. With five fields, moving row 4 down
    // asks for row 5, which is outside 0 to 4.
    if (!ui::requireChosen(f, QStringLiteral("要移动的字段"), this)
        || !ui::requireMovable(m_grid->currentRow() + (down ? 1 : -1), int(m_fields.size()), this))
        return;
    // The name is copied because showFields replaces m_fields while it still needs the name to
    // find the row again.
    const QString name = f->name;
    m_store.moveField(m_tables->currentText(), name, down);
    showFields(name);
}

void Tlzhmbf2::Button6Click() { moveField(true); }

void Tlzhmbf2::Button7Click() { moveField(false); }

void Tlzhmbf2::Button3Click()
{
    Tlzhmbf4 dialog(false, this);
    // A new table needs its first field as well, so a missing table name, field name or type ends
    // the action without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.lzhmb2_newtable.isEmpty() || dialog.lzhmb2_newfield.isEmpty()
        || dialog.lzhmb2_newtype.isEmpty())
        return;
    const QString refused = m_store.addTable(dialog.lzhmb2_newtable, dialog.lzhmb2_newfield, dialog.lzhmb2_newtype,
                                             dialog.lzhmb2_newlength);
    if (!refused.isEmpty()) {
        ui::Dialogs::warning(refused, {}, this);
        return;
    }
    // The entry is appended instead of reloading the box. Selecting it does not fire activated,
    // hence the call to showFields.
    m_tables->addItem(dialog.lzhmb2_newtable.toUpper());
    m_tables->setCurrentIndex(m_tables->count() - 1);
    showFields();
}

void Tlzhmbf2::Button4Click()
{
    const int at = m_tables->currentIndex();
    if (!ui::requireChosen(at >= 0, QStringLiteral("要删除的数据库"), this))
        return;
    const QString name = m_tables->currentText();
    // Reserved tables are recognised by position alone: indexes 0 to 4 are refused and 5 is the
    // first that can be deleted. This depends on the box listing the reserved tables first.
    if (at < 5) {
        ui::Dialogs::warning(QStringLiteral("保留数据库不能做此功能"), {}, this);
        return;
    }
    if (!ui::confirmDestructive(QStringLiteral("警告：删除将使") + name + QStringLiteral("原结构全部丢失，是继续吗？"),
                              QStringLiteral("警告框"), this))
        return;
    const QString refused = m_store.deleteTable(name);
    if (!refused.isEmpty()) {
        ui::Dialogs::warning(refused, {}, this);
        return;
    }
    m_tables->removeItem(at);
    // The index is at least 5 here, so the entry before it exists.
    m_tables->setCurrentIndex(at - 1);
    showFields();
}

void Tlzhmbf2::Button8Click()
{
    QString error;
    auto tables = ClientTables::ofTemplate(m_db, m_mbmc, &error);
    // Without client tables there is nothing to choose from, so the reason is shown and the dialog
    // is not opened.
    if (!tables) {
        ui::Dialogs::warning(error, {}, this);
        return;
    }
    // The dialog takes over ownership of the client tables and releases them when it is destroyed.
    Tzzhmbf5 dialog(m_db, m_mbmc, std::move(tables), this);
    dialog.exec();
    // Tables made there are listed at once.
    const QString shown = m_tables->currentText();
    m_tables->clear();
    m_tables->addItems(m_store.tables());
    // findText gives -1 when the former table is no longer listed, and qMax then falls back to the
    // first entry.
    m_tables->setCurrentIndex(qMax(0, m_tables->findText(shown)));
    showFields();
}

Tzzhmbf5::Tzzhmbf5(db::Database &system, const QString &zzhmb5_mbmc, std::unique_ptr<ClientTables> tables,
                   QWidget *parent)
    : QDialog(parent), m_store(system, zzhmb5_mbmc), m_clientTables(std::move(tables))
{
    setWindowTitle(QStringLiteral("自动转入表结构"));
    m_list = new QListWidget;
    m_list->setObjectName("LbTableName");
    m_list->setMaximumWidth(150);
    m_grid = new QTableView;
    m_grid->setObjectName("DBGrid1");
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new ClientTableModel(this);
    m_grid->setModel(m_model);
    auto *ok = button(this, "Button1", QStringLiteral("确定"));
    auto *close = button(this, "Button2", QStringLiteral("关闭"));
    auto *top = new QHBoxLayout;
    top->addWidget(ok);
    top->addWidget(close);
    top->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(m_list);
    body->addWidget(m_grid, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    resize(700, 420);
    connect(m_list, &QListWidget::currentRowChanged, this, &Tzzhmbf5::LbTableNameClick);
    connect(ok, &QPushButton::clicked, this, &Tzzhmbf5::Button1Click);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Filled after the connections are made, so that a row becoming current already opens its
    // preview.
    if (m_clientTables)
        m_list->addItems(m_clientTables->usableTables());
}

// Defined here, where ClientTables is a complete type, as the unique_ptr member needs for deleting
// it.
Tzzhmbf5::~Tzzhmbf5() = default;

// Previews the rows of the current client table, or empties the grid when none is current.
void Tzzhmbf5::LbTableNameClick()
{
    QListWidgetItem *item = m_list->currentItem();
    if (item && m_clientTables)
        m_model->open(m_clientTables->source(), item->text());
    else
        m_model->clear();
}

void Tzzhmbf5::Button1Click()
{
    QListWidgetItem *item = m_list->item(ui::chosenRowNumber(m_list));
    if (!ui::requireChosen(item && m_clientTables, QStringLiteral("客户数据表"), this))
        return;
    QString name;
    // Cancelling and entering a blank name both end the action without a message.
    if (!ui::Dialogs::input(QStringLiteral("自动增加表结构"), QStringLiteral("请输入表名"), name, this)
        || name.trimmed().isEmpty())
        return;
    // A client table that yields no fields is left out, since there would be no structure to
    // build.
    const QVector<ClientField> fields = m_clientTables->fields(item->text());
    if (fields.isEmpty())
        return;
    // The dialog stays open after success, so several tables can be taken over in a row. The main
    // dialog lists them once this one is closed.
    const QString refused = m_store.fromClientTable(name, item->text(), fields);
    if (!refused.isEmpty())
        ui::Dialogs::warning(refused, {}, this);
}

// Opens the editor on the application's "mh" database. The result of database() is dereferenced at
// once, so that database has to be available before the call.
void openStructureEditor(const QString &templateName, QWidget *parent)
{
    openStructureEditor(*app::dataModule().database("mh"), templateName, parent);
}

void openStructureEditor(db::Database &system, const QString &templateName, QWidget *parent)
{
    Tlzhmbf2 editor(system, templateName, parent);
    // exec() returns only when the dialog is closed, so the references passed in need to last no
    // longer than this call.
    editor.exec();
}

} // namespace ad::import
