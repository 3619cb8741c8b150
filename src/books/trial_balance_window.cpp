/*
 * Shows the trial balance in a grid, either as an ordinary listing by month, level and account
 * prefix or as a pivot over the months, and lets the user arrange the listing's columns in a
 * dialog. Both views put a statement into m_query, load it through showopen(), and then set
 * headings, sums and frozen columns from the columns that arrived. The listing runs zShow(),
 * showopen(), showtitle(); the pivot runs zrun() to build its data and zgshow() to display it.
 * setform() must fill the month and level lists first. The column arrangement passes between
 * dialog and window through the file yeb.
 */
#include "books/trial_balance_window.h"

#include "app/books_generation.h"
#include "app/account_picker.h"
#include "app/copy_and_send_forms.h"
#include "app/stale_ledger_line.h"
#include "platform/db/query_model.h"
#include "platform/db/statement_log.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/range_spin_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace ad::books {

namespace {
// Ties the wait cursor to a scope, so an early return or an exception still restores the pointer.
// Qt keeps override cursors on a stack, so each set needs exactly one restore; nested instances
// therefore work.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QCheckBox *checkBox(const QString &name, const QString &text, bool on, QWidget *parent)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setChecked(on);
    return b;
}
} // namespace

// ---------------------------------------------------------------- TLYEB1f

TLYEB1f::TLYEB1f(const QVector<TbColumn> &state, QString columnFile, QWidget *parent)
    : QDialog(parent), m_state(state), m_file(std::move(columnFile))
{
    setWindowTitle(QStringLiteral("调整字段排列"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_list = new QListWidget(this);
    m_list->setObjectName("ListView1");
    m_list->setMinimumWidth(200);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The menu can live on the stack because exec() blocks until it closes, and the chosen
        // action has run by then.
        QMenu menu;
        menu.addAction(QStringLiteral("全选"), this, &TLYEB1f::N1Click);
        menu.addAction(QStringLiteral("全撤"), this, &TLYEB1f::N2Click);
        menu.exec(m_list->mapToGlobal(p));
    });
    auto *up = new QPushButton(QStringLiteral("∧"), this);
    up->setObjectName("Button3");
    auto *down = new QPushButton(QStringLiteral("∨"), this);
    down->setObjectName("Button8");
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button2");
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("Button1");
    connect(up, &QPushButton::clicked, this, &TLYEB1f::Button3Click);
    connect(down, &QPushButton::clicked, this, &TLYEB1f::Button8Click);
    connect(ok, &QPushButton::clicked, this, &TLYEB1f::Button2Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QVBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(up), static_cast<QWidget *>(down), static_cast<QWidget *>(ok),
                       static_cast<QWidget *>(cancel)})
        buttons->addWidget(w);
    buttons->addStretch();
    auto *lay = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("选择 |字段名称"), this));
    left->addWidget(m_list);
    lay->addLayout(left);
    lay->addLayout(buttons);
    // Runs last because it fills m_list, which has to exist by now.
    FormShow();
}

// Refills the list from the column file if there is one, and from the state handed to the
// constructor otherwise. A saved arrangement thus wins over the caller's, and moves or ticks not
// yet confirmed are lost when this is called again.
void TLYEB1f::FormShow()
{
    m_list->clear();
    const QVector<TbColumn> rows = QFileInfo::exists(m_file) ? readColumnFile(m_file) : m_state;
    for (const TbColumn &c : rows) {
        auto *item = new QListWidgetItem(c.caption, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(c.shown ? Qt::Checked : Qt::Unchecked);
    }
}

// Turns the list back into column entries in the order shown. An item keeps only its caption and
// tick, so the field name is looked up from the caption; changing an item's text would break that
// link.
QVector<TbColumn> TLYEB1f::columns() const
{
    QVector<TbColumn> out;
    for (int i = 0; i < m_list->count(); ++i) {
        const auto *item = m_list->item(i);
        out.push_back({item->text(), fieldOfCaption(item->text()), item->checkState() == Qt::Checked});
    }
    return out;
}

// Moves the chosen item by delta places, -1 for up and 1 for down. The target is checked before
// the list is touched: from row 0 with delta -1 it would be -1, which is no row.
void TLYEB1f::moveRow(int delta)
{
    const int row = ui::chosenRowNumber(m_list);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要移动的字段"), this))
        return;
    const int to = row + delta;
    if (!ui::requireMovable(to, m_list->count(), this))
        return;
    // takeItem() hands the item over to the caller and insertItem() gives it back to the list, so
    // nothing may return between them. The same target index works both ways: taking row 2 moves
    // old row 3 up to 2, and inserting at 3 puts the item just behind it.
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    // Keeps the moved item chosen, so repeated clicks carry the same field further.
    m_list->setCurrentRow(to);
}

void TLYEB1f::Button3Click() { moveRow(-1); }
void TLYEB1f::Button8Click() { moveRow(1); }

// Writes the file before the dialog closes. If writing fails, the dialog stays open with the list
// as arranged and m_state unchanged, so the user can try again or cancel.
void TLYEB1f::Button2Click()
{
    QVector<TbColumn> chosen = columns();
    try {
        writeColumnFile(m_file, chosen);
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
        return;
    }
    m_state = chosen;
    accept();
}

// Ticks the list only; nothing reaches the column file until 确定.
void TLYEB1f::N1Click()
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(Qt::Checked);
}

void TLYEB1f::N2Click()
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(Qt::Unchecked);
}

// ---------------------------------------------------------------- TLBARF

std::function<void(db::DatabasePtr, QWidget *)> &TLBARF::advancedQuery()
{
    // One function shared by all windows, returned by reference so that the program can assign it.
    // It is empty until then, and calling an empty std::function throws, hence the test before
    // each use.
    static std::function<void(db::DatabasePtr, QWidget *)> hook;
    return hook;
}

std::function<void(const QString &)> &TLBARF::accountInquiry()
{
    static std::function<void(const QString &)> f;
    return f;
}

// m_db is declared before m_tb in the class, so *m_db already has its pointer when m_tb is built;
// swapping those members would dereference a null one. The standard columns are a start value that
// setform() replaces from the column file.
TLBARF::TLBARF(db::DatabasePtr project, QString workpath, QWidget *parent)
    : QWidget(parent), m_db(std::move(project)), m_workpath(std::move(workpath)), m_tb(*m_db),
      m_columns(standardColumns())
{
    setObjectName("LBARF");
    setWindowTitle(QStringLiteral("科目余额表"));
    // Qt deletes the window once it is closed, so it has to be created with new and no pointer to
    // it may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);

    m_pivot = checkBox("CheckBox1", QStringLiteral("按月余额"), false, this);
    m_closing = checkBox("CheckBox2", QStringLiteral("期末余额"), true, this);
    m_credit = checkBox("CheckBox3", QStringLiteral("贷方发生额"), true, this);
    m_debit = checkBox("CheckBox4", QStringLiteral("借方发生额"), true, this);
    m_allMonths = checkBox("CheckBox5", QStringLiteral("全年"), false, this);
    m_multiLevel = checkBox("CheckBox6", QStringLiteral("科目含多级"), false, this);
    // These three choose column groups of the pivot and have no effect on the ordinary listing, so
    // they stay disabled until a pivot is shown.
    for (QCheckBox *b : {m_closing, m_credit, m_debit})
        b->setEnabled(false);
    m_months = new QComboBox(this);
    m_months->setObjectName("ComboBox1");
    m_levels = new QComboBox(this);
    m_levels->setObjectName("ComboBox2");
    m_account = new QLineEdit(this);
    m_account->setObjectName("Edit1");
    auto *pick = new QPushButton(QStringLiteral("科目选择"), this);
    pick->setObjectName("Button3");
    m_frozen = new ui::RangeSpinBox(QStringLiteral("冻结列数"), 1, 10, this);
    m_frozen->setObjectName("SpinEdit1");
    m_frozen->setValue(1);
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName("Button1");
    auto *adjust = new QPushButton(QStringLiteral("调整字段"), this);
    adjust->setObjectName("Button2");
    adjust->setToolTip(QStringLiteral("字段选择"));
    auto *advanced = new QPushButton(QStringLiteral("高级"), this);
    advanced->setObjectName("ToolButton5");
    // The hook is looked up at each click, so the program may set it after this window was built.
    connect(advanced, &QPushButton::clicked, this, [this] {
        if (advancedQuery())
            advancedQuery()(m_db, this);
    });

    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName("DBGridEh1");
    m_model = new db::QueryModel(this);
    m_grid->setModel(m_model);
    m_grid->setFooterVisible(true);
    // Column totals in bold, as their cells show figures.
    m_grid->setFooterFormat({}, true);

    // Two rows of controls that fold what does not fit behind the bars'
    // extension buttons, so that the window fits its place on a small screen
    // and the grid's last (closing) columns stay reachable.
    auto *options = new QToolBar(this);
    options->setObjectName("optionBar");
    for (QWidget *w : {static_cast<QWidget *>(m_pivot), static_cast<QWidget *>(m_closing),
                       static_cast<QWidget *>(m_credit), static_cast<QWidget *>(m_debit),
                       static_cast<QWidget *>(m_allMonths), static_cast<QWidget *>(m_months)})
        options->addWidget(w);
    auto *bar = new QToolBar(this);
    bar->setObjectName("controlBar");
    bar->addWidget(new QLabel(QStringLiteral("长度"), this));
    bar->addWidget(m_levels);
    bar->addWidget(new QLabel(QStringLiteral("科目"), this));
    bar->addWidget(m_account);
    bar->addWidget(pick);
    bar->addWidget(new QLabel(QStringLiteral("冻结"), this));
    bar->addWidget(m_frozen);
    bar->addWidget(refresh);
    bar->addWidget(adjust);
    bar->addWidget(advanced);
    bar->addWidget(m_multiLevel);
    m_balanceNote = new QLabel(this);
    m_balanceNote->setObjectName("balanceNote");
    m_balanceNote->setStyleSheet(QStringLiteral("color: red;"));
    m_balanceNote->setWordWrap(true);
    m_balanceNote->hide();
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(options);
    lay->addWidget(bar);
    lay->addWidget(m_grid, 1);
    lay->addWidget(m_balanceNote);

    // currentIndexChanged also fires when code fills or changes the list. m_updating holds it back
    // while setform() does so; otherwise clearing and filling the months would start reads with
    // half the form set.
    connect(m_months, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            monthChanged();
    });
    // activated fires only for a choice made by the user. zShow() can therefore correct the level
    // with setCurrentIndex() without starting another round of reading.
    connect(m_levels, &QComboBox::activated, this, [this] { levelChanged(); });
    connect(m_allMonths, &QCheckBox::clicked, this, [this] { allMonthsClick(); });
    connect(m_pivot, &QCheckBox::clicked, this, [this] { pivotClick(); });
    for (QCheckBox *b : {m_closing, m_credit, m_debit})
        connect(b, &QCheckBox::clicked, this, [this] { zgshow(); });
    // With two columns or fewer nothing is frozen, whatever number was asked for, and freeze()
    // sees to that. Otherwise the grid decides: if 8 is asked for and 5 comes back, the box is set
    // to 5.
    connect(m_frozen, &ui::RangeSpinBox::acceptedValueChanged, this, [this](int n) {
        if (m_model->columnCount() <= 2)
            return freeze();
        // A count the window has no room for is refused by name; the box shows what is frozen.
        if (const int frozen = m_grid->freezeAsAsked(n); frozen >= 1 && frozen != n)
            m_frozen->setValue(frozen);
    });
    connect(refresh, &QPushButton::clicked, this, [this] { refreshClick(); });
    connect(adjust, &QPushButton::clicked, this, [this] { adjustFieldsClick(); });
    connect(pick, &QPushButton::clicked, this, [this] {
        // The chosen account goes into the account box; the grid waits for 刷新.
        app::Tlkmf lkmf(m_db, m_workpath, this);
        if (lkmf.exec() == QDialog::Accepted)
            accountEdit()->setText(app::AccountChoice::lkm_kmbh);
    });
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { openRow(row); });

    m_grid->setPopupMenu([this](QMenu &menu) {
        using Item = app::CopyAndSendItem;
        app::addCopyAndSendActions(menu, m_grid, m_model, m_db,
                                   {Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper,
                                    Item::SelectAll},
                                   QStringLiteral("余额表"));
    });
}

// The lists are filled on the first show only, so later shows keep the chosen month and level, but
// the data is read afresh each time.
void TLBARF::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_formSet)
        setform();
    showOrdinary();
}

void TLBARF::setform()
{
    // Set before the calls below that can open a message, because a dialog keeps events running
    // and a further show event must not start the setup again.
    m_formSet = true;
    app::requireCurrentLedger(*m_db, app::StaleLedger::Warn, this);
    // Silences the month list until everything below is in place; the caller then makes one read
    // instead of one for each change of the list.
    m_updating = true;
    m_monthTable = m_tb.months();
    m_months->clear();
    m_months->addItems(m_monthTable);
    if (m_monthTable.isEmpty())
        ui::Dialogs::information(QStringLiteral("分类帐没做"), {}, this);
    else
        m_months->setCurrentIndex(0);
    // Entry 0 of the level list means all levels and entry k stands for m_lengths[k - 1]. With
    // lengths 4, 6, 8 the list reads 全部, 4, 6, 8 and starts at entry 1, which is length 4. Code
    // elsewhere passes the entry number, not the length, so this order must hold.
    m_lengths = m_tb.levelLengths();
    m_levels->clear();
    m_levels->addItem(QStringLiteral("全部"));
    for (int n : m_lengths)
        m_levels->addItem(QString::number(n));
    m_levels->setCurrentIndex(m_lengths.isEmpty() ? 0 : 1);
    m_columns = readColumnFile(QDir(m_workpath).filePath("yeb"));
    m_updating = false;
}

// Reads the controls as they stand at the moment of the call, so a level correction has to be made
// before it.
TbFilter TLBARF::filter() const
{
    TbFilter f;
    f.month = m_months->currentText();
    f.allMonths = m_allMonths->isChecked();
    // A combo box without entries reports -1, which is treated here as 0, all levels.
    f.level = m_levels->currentIndex() < 0 ? 0 : m_levels->currentIndex();
    f.multiLevel = m_multiLevel->isChecked();
    f.prefix = m_account->text().trimmed();
    return f;
}

// Prepares the ordinary statement in m_query without reading anything. It also switches off the
// pivot's column boxes, since the view is leaving the pivot.
void TLBARF::zShow()
{
    for (QCheckBox *b : {m_closing, m_credit, m_debit})
        b->setEnabled(false);
    const QString prefix = m_account->text().trimmed();
    // The level may have to change to suit the typed prefix. The result goes into the level box
    // first because filter() takes the level from there; the other way round, the statement would
    // use the old level while the box showed the new one.
    const int level = TrialBalance::autoLevel(m_lengths, m_levels->currentIndex(), prefix);
    if (level != m_levels->currentIndex())
        m_levels->setCurrentIndex(level);
    m_query = TrialBalance::ordinaryQuery(m_columns, filter(), m_lengths);
}

// The order matters: zShow() makes the statement, showopen() loads it, and showtitle() needs the
// loaded column names for its headings and sums.
void TLBARF::showOrdinary()
{
    // One read: the grid and its sums, one word of the ledger's age.
    const app::ReadingFor reading(this);
    zShow();
    showopen();
    showtitle();
}

// Loads whatever m_query holds, so it serves both views. An empty statement empties the grid, and
// a failed read does too, so rows of an earlier query never pass for the new result.
void TLBARF::showopen()
{
    WaitCursor wait;
    try {
        if (m_query.sql.isEmpty())
            m_model->clear();
        else
            m_model->setQuery(m_db, app::ledgerSql(*m_db, m_query.sql), m_query.params);
    } catch (const db::DbError &e) {
        // An empty grid alone would say nothing: what could not be read, and why.
        m_model->clear();
        const db::Doing doing(QStringLiteral("余额表读取"));
        ui::Dialogs::warning(e.fullText(), {}, this);
    }
}

// Puts totals under the figure columns from firstNumberColumn on. numbers and at run in parallel:
// with columns KMBH, KMMC and two figures, at becomes 2, 3, and sums[0] belongs under grid column
// 2. Columns holding text are left out by name.
void TLBARF::applySums(int firstNumberColumn)
{
    const QStringList names = m_model->columnNames();
    QStringList numbers;
    QList<int> at;
    for (int i = firstNumberColumn; i < names.size(); ++i) {
        const QString &n = names[i];
        if (n.compare("KMBH", Qt::CaseInsensitive) == 0 || n.compare("KMMC", Qt::CaseInsensitive) == 0 ||
            n.compare("YF", Qt::CaseInsensitive) == 0 || n.compare("KMFX", Qt::CaseInsensitive) == 0)
            continue;
        numbers << n;
        at << i;
    }
    // Every footer is emptied first, so that totals of the previous view do not remain under new
    // columns if the summing fails.
    for (int i = 0; i < names.size(); ++i)
        m_grid->setFooterText(i, {});
    try {
        const QVector<double> sums = m_tb.columnSums(m_query, numbers);
        for (int k = 0; k < at.size(); ++k) {
            m_grid->setColumnFormat(at[k], "#,##0.00");
            m_grid->setFooterSum(at[k], sums[k]);
        }
        showBalance(numbers, sums);
    } catch (const db::DbError &) {
        // Sums are a convenience; the grid stays usable without them.
        showBalance({}, {});
    }
}

void TLBARF::showBalance(const QStringList &fields, const QVector<double> &sums)
{
    // Debit and credit of the same balance must agree over the rows shown.
    const QString note = books::balanceNote(fields, sums);
    m_balanceNote->setText(note);
    m_balanceNote->setVisible(!note.isEmpty());
}

// Applies the number in the box only when there are more than two columns. With nine columns and a
// 3 in the box three are frozen; with two columns none are, and the box keeps its number for the
// next view.
void TLBARF::freeze()
{
    m_grid->setFrozenColumns(m_model->columnCount() > 2 ? m_frozen->acceptedValue() : 0);
}

// Gives the loaded columns their captions by matching field names without regard to case; a column
// that m_columns does not list keeps the heading it had.
void TLBARF::showtitle()
{
    WaitCursor wait;
    const QStringList names = m_model->columnNames();
    for (int i = 0; i < names.size(); ++i) {
        m_grid->view()->setColumnWidth(i, 120);
        for (const TbColumn &c : m_columns)
            if (c.field.compare(names[i], Qt::CaseInsensitive) == 0)
                m_model->setHeaderLabel(i, c.caption);
    }
    // Starts at 0 because the user may have moved the columns: here text columns can only be told
    // by name, not by place.
    applySums(0);
    freeze();
}

// Builds the pivot for the prefix in the account box and then shows it. With an empty account it
// does nothing and gives no message; pivotClick() asks for the account itself.
void TLBARF::zrun()
{
    const QString prefix = m_account->text().trimmed();
    if (prefix.isEmpty())
        return;
    for (QCheckBox *b : {m_closing, m_credit, m_debit})
        b->setEnabled(true);
    try {
        // Declared inside the try block so that the cursor is back to normal before the warning in
        // the handler opens.
        WaitCursor wait;
        m_tb.buildPivot(m_monthTable, prefix, m_levels->currentIndex(), m_lengths);
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
        return;
    }
    zgshow();
}

// Shows the pivot already built, without building it again. That is why the three column boxes can
// call it directly: ticking one changes only which groups of columns the statement selects.
void TLBARF::zgshow()
{
    // The test for an empty month list has to come first, as first() may not be called on an empty
    // list.
    if (m_monthTable.isEmpty() || !m_tb.pivotReady(m_monthTable.first())) {
        ui::Dialogs::information(QStringLiteral("科目栏里填上或选择科目,然后按月余额"), {}, this);
        return;
    }
    for (QCheckBox *b : {m_closing, m_credit, m_debit})
        b->setEnabled(true);
    m_query = TrialBalance::pivotQuery(m_monthTable, m_debit->isChecked(), m_credit->isChecked(), m_closing->isChecked(),
                                       m_levels->currentIndex(), m_multiLevel->isChecked(), m_lengths);
    showopen();
    const QStringList titles{QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("科目方向")};
    const QVector<int> widths{120, 120, 50};
    for (int i = 0; i < m_model->columnCount(); ++i) {
        // The pivot opens with code, name and direction at fixed places, so width and heading go
        // by index: column 2 gets 50, column 3 and those after it 120.
        m_grid->view()->setColumnWidth(i, i < 3 ? widths[i] : 120);
        if (i < 3)
            m_model->setHeaderLabel(i, titles[i]);
    }
    // Skips those three leading columns; the sums begin at index 3.
    applySums(3);
    freeze();
}

void TLBARF::monthChanged()
{
    showOrdinary();
}

// The level goes into the building of the pivot, so a new level needs zrun() and not just a fresh
// display.
void TLBARF::levelChanged()
{
    if (m_pivot->isChecked()) {
        zrun();
        return;
    }
    showOrdinary();
}

// The pivot is given the whole month table anyway, so this box does not enter into it and the
// built data is simply shown again.
void TLBARF::allMonthsClick()
{
    if (m_pivot->isChecked()) {
        zgshow();
        return;
    }
    showOrdinary();
}

// The account box and 科目含多级 start nothing when changed. What was entered there takes effect here,
// or with the next action that makes a new statement.
void TLBARF::refreshClick() { levelChanged(); }

void TLBARF::pivotClick()
{
    if (m_account->text().trimmed().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("科目栏里填上或选择科目"), {}, this);
        return;
    }
    // clicked arrives after the box has toggled, so isChecked() is already the new state: ticked
    // builds the pivot, unticked returns to the listing.
    if (m_pivot->isChecked()) {
        zrun();
        return;
    }
    showOrdinary();
}

// The arrangement applies to the ordinary listing only. While the pivot is on, the button just
// shows the pivot again and opens no dialog.
void TLBARF::adjustFieldsClick()
{
    if (m_pivot->isChecked()) {
        zgshow();
        return;
    }
    // If the window has not been shown yet, its lists and columns are loaded now, so that
    // showOrdinary() below has a month and a level to work with.
    if (!m_formSet)
        setform();
    TLYEB1f dialog(m_columns, QDir(m_workpath).filePath("yeb"), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The list still exists after exec() returns, so the accepted order can be read from it
    // directly. After a cancel m_columns keeps its former order.
    m_columns = dialog.columns();
    showOrdinary();
}

// Opens the inquiry for the account in the given row. The code column is searched for under two
// names, KMBH first; without either, or without a registered opener, the double click is ignored.
void TLBARF::openRow(int row)
{
    int col = m_model->columnIndex("KMBH");
    if (col < 0)
        col = m_model->columnIndex("KMBH1");
    if (col < 0 || !accountInquiry())
        return;
    accountInquiry()(m_model->value(row, col).toString());
}

} // namespace ad::books
