/*
 * Builds the small dialogs used while mapping fields: a character range, a record split, a pair of
 * replacement texts and the chaining of client tables. The first three only collect input and
 * finish through accept(). The chaining dialog works on its store: picking a main table loads its
 * chained tables, moves between the two lists stay on screen, and the store changes only on saving
 * or clearing.
 */
#include "import/mapping_dialogs.h"
#include "platform/ui/list_transfer.h"

#include "import/client_tables.h"
#include "import/template_rows.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/range_spin_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ad::import {

namespace {

// Only the reject side is connected here. The caller connects accepted itself, because some
// dialogs must check their input before they may close.
QDialogButtonBox *okCancel(QDialog *d, const QString &ok = QStringLiteral("确定"))
{
    auto *box = new QDialogButtonBox(d);
    auto *okButton = box->addButton(ok, QDialogButtonBox::AcceptRole);
    okButton->setObjectName("Button2");
    okButton->setDefault(true);
    box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName("Button1");
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// Made without a parent: the spin box gets one when the form layout holding it is installed on the
// dialog.
QSpinBox *spin(const char *name, const QString &caption, int low, int high, int value)
{
    auto *s = new ui::RangeSpinBox(caption, low, high);
    s->setObjectName(name);
    s->setValue(value);
    return s;
}

} // namespace

Tlgetpf::Tlgetpf(const QString &itemText, int start, int end, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("取局部字符"));
    auto *name = new QLineEdit(itemText);
    name->setObjectName("Edit1");
    name->setReadOnly(true);
    // The given points are clamped into the range of each box, so a start of 0 opens as 1 and a
    // start of 120 as 99.
    m_start = spin("SpinEdit1", QStringLiteral("开始点"), 1, 99, qBound(1, start, 99));
    m_end = spin("SpinEdit2", QStringLiteral("结束点"), 1, 300, qBound(1, end, 300));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("字段名(&N)："), name);
    form->addRow(QStringLiteral("开始点(&S)："), m_start);
    form->addRow(QStringLiteral("结束点(&E)："), m_end);
    auto *box = okCancel(this);
    connect(box, &QDialogButtonBox::accepted, this, &Tlgetpf::Button2Click);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

// Equal points pass and take one character, so 3 and 3 is accepted while 5 and 3 keeps the dialog
// open.
void Tlgetpf::Button2Click()
{
    if (ui::RangeSpinBox::refuseAny(this))
        return;
    // A part that ends before it starts would silently take the whole value.
    if (m_start->value() > m_end->value()) {
        ui::Dialogs::warning(QStringLiteral("开始点不能大于结束点"), {}, this);
        return;
    }
    // The results are written just before accept(), so a refused or cancelled dialog leaves them
    // unchanged.
    lgetp_start = m_start->value();
    lgetp_end = m_end->value();
    accept();
}

Tlgetrf::Tlgetrf(int pass, int total, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("拆分记录"));
    m_pass = spin("SpinEdit1", QStringLiteral("折分"), 2, 99, pass);
    m_total = spin("SpinEdit2", QStringLiteral("总计"), 2, 99, total);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("折分"), m_pass);
    form->addRow(QStringLiteral("总计"), m_total);
    auto *box = okCancel(this);
    // accept() is reached only when refuseAny finds nothing to refuse; otherwise the dialog stays
    // open for correction.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (!ui::RangeSpinBox::refuseAny(this))
            accept();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

Tlthf::Tlthf(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("替换"));
    m_from = new QLineEdit;
    m_from->setObjectName("Edit1");
    m_to = new QLineEdit;
    m_to->setObjectName("Edit2");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("原值："), m_from);
    form->addRow(QStringLiteral("替换为"), m_to);
    auto *box = okCancel(this);
    // Both texts may be empty, so the button goes straight to accept().
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

TLCLF::TLCLF(db::Database &system, const QString &LCL_mbmc, ClientTables *tables, QWidget *parent)
    : QDialog(parent), m_store(system, LCL_mbmc)
{
    setWindowTitle(QStringLiteral("串联操作"));
    m_target = new QComboBox;
    m_target->setObjectName("ComboBox1");
    // Being editable, the box also takes a main table that has no chain yet and is therefore not
    // in the list.
    m_target->setEditable(true);
    m_src = new QListWidget;
    m_src->setObjectName("SrcList");
    // Only the source list is sorted. The chained list keeps the order in which its entries are
    // placed, and OKBtnClick saves that order.
    m_src->setSortingEnabled(true);
    m_src->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_dst = new QListWidget;
    m_dst->setObjectName("DstList");
    m_dst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto button = [this](const char *name, const QString &text) { return rows::button(this, name, text); };
    m_include = button("IncludeBtn", ">");
    m_includeAll = button("IncAllBtn", ">>");
    m_exclude = button("ExcludeBtn", "<");
    m_excludeAll = button("ExAllBtn", "<<");
    auto *clearAll = button("Button1", QStringLiteral("串联全清"));
    auto *save = button("OKBtn", QStringLiteral("保存"));
    auto *close = button("CancelBtn", QStringLiteral("关闭"));
    save->setDefault(true);

    auto *moves = new QVBoxLayout;
    moves->addStretch();
    for (auto *b : {m_include, m_includeAll, m_exclude, m_excludeAll})
        moves->addWidget(b);
    moves->addStretch();
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("源库：")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("串联库：")), 0, 2);
    grid->addWidget(m_src, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(m_dst, 1, 2);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("主库：")));
    top->addWidget(m_target, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(clearAll);
    bottom->addStretch();
    bottom->addWidget(save);
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    resize(460, 340);

    connect(m_include, &QPushButton::clicked, this, &TLCLF::IncludeBtnClick);
    connect(m_includeAll, &QPushButton::clicked, this, &TLCLF::IncAllBtnClick);
    connect(m_exclude, &QPushButton::clicked, this, &TLCLF::ExcludeBtnClick);
    connect(m_excludeAll, &QPushButton::clicked, this, &TLCLF::ExcAllBtnClick);
    connect(save, &QPushButton::clicked, this, &TLCLF::OKBtnClick);
    connect(clearAll, &QPushButton::clicked, this, &TLCLF::Button1Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Filled before currentTextChanged is connected: adding the first entries selects one, which
    // would otherwise run ComboBox1Change while m_allTables is still empty. The call at the end of
    // the constructor does the first load instead.
    m_target->addItems(m_store.targetTables());
    // tables may be null. The dialog still opens after the warning, but the source list then has
    // nothing to offer.
    if (!tables)
        ui::Dialogs::warning(QStringLiteral("请选正确模板"), {}, this);
    else
        m_allTables = tables->allTables();
    connect(m_target, &QComboBox::currentTextChanged, this, &TLCLF::ComboBox1Change);
    ComboBox1Change();
}

// Rebuilds both lists from the store, so moves not yet saved are dropped when the main table
// changes. With tables A, B and C and only B chained, the left list gets A and C and the right one
// B. Typing in the box runs this for each change of the text.
void TLCLF::ComboBox1Change()
{
    const QStringList chained = m_store.chained(m_target->currentText());
    m_src->clear();
    m_dst->clear();
    for (const QString &t : m_allTables)
        if (!chained.contains(t))
            m_src->addItem(t);
    m_dst->addItems(chained);
    SetButtons();
}

void TLCLF::moveSelected(QListWidget *from, QListWidget *to, bool all)
{
    ui::moveListItems(from, to, all, QStringLiteral("要移动的库表"));
    SetButtons();
}

void TLCLF::IncludeBtnClick() { moveSelected(m_src, m_dst, false); }
void TLCLF::ExcludeBtnClick() { moveSelected(m_dst, m_src, false); }
void TLCLF::IncAllBtnClick() { moveSelected(m_src, m_dst, true); }
void TLCLF::ExcAllBtnClick() { moveSelected(m_dst, m_src, true); }

// The buttons leading out of an empty list are disabled. This has to run after each change to
// either list, because nothing else updates them.
void TLCLF::SetButtons()
{
    m_include->setEnabled(m_src->count() > 0);
    m_includeAll->setEnabled(m_src->count() > 0);
    m_exclude->setEnabled(m_dst->count() > 0);
    m_excludeAll->setEnabled(m_dst->count() > 0);
}

// Saves the whole right list, whether selected or not, under the trimmed main table name. The
// dialog stays open, so another main table can be handled next.
void TLCLF::OKBtnClick()
{
    QStringList list;
    for (int i = 0; i < m_dst->count(); ++i)
        list << m_dst->item(i)->text();
    m_store.saveChained(m_target->currentText().trimmed(), list);
}

// This clears the chains of the whole template, not just those of the main table shown, so nothing
// is touched until the user confirms.
void TLCLF::Button1Click()
{
    if (!ui::confirmDestructive(QStringLiteral("清除该模板的所有串联关系？"), QStringLiteral("提问框"), this))
        return;
    m_store.clearChained();
    m_dst->clear();
    SetButtons();
}

} // namespace ad::import
