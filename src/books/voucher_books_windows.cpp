/*
 * Builds four windows over a project's books: a voucher search, a review of ledger faults, a
 * multi-column ledger and a counterpart analysis. Each hands its inputs to an engine class, puts
 * the resulting SQL into a QueryModel and then sets the grid's titles, widths and formats. In the
 * first three, a double click on a row opens the voucher behind it. The counterpart analysis may
 * work beside the interface thread, so it numbers its displays and ignores totals that belong to
 * an earlier one. The functions at the end open the windows on the current project.
 */
#include "books/voucher_books_windows.h"
#include "app/data_changed_line.h"
#include "app/books_generation.h"

#include "app/account_picker.h"
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/copy_and_send_forms.h"
#include "app/shell.h"
#include "books/grid_popup.h"
#include "books/ledger_review.h"
#include "books/voucher_query.h"
#include "books/voucher_view.h"
#include "platform/db/own_connection.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace ad::books {

namespace {

// The object name makes the widget reachable through findChild, which the tests use to click it.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QLineEdit *edit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QCheckBox *checkBox(const QString &name, const QString &text, bool on, QWidget *parent)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setChecked(on);
    return b;
}

ui::DataGrid *newGrid(const QString &name, db::QueryModel *model, QWidget *parent)
{
    auto *g = new ui::DataGrid(parent);
    g->setObjectName(name);
    g->setModel(model);
    return g;
}

// A gauge that keeps the window painted while the work holds the interface thread.
std::function<void(int)> gaugeOf(QProgressBar *gauge)
{
    // User input is held back while events are processed, so a click cannot start a second run
    // inside the first; painting still goes on.
    return [gauge](int p) {
        gauge->setValue(p);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

// Opens the voucher view on a row of a list; a failure frees the view again.
TLPZF *openVoucher(db::DatabasePtr db, db::QueryModel *model, int row, bool withAccount = false)
{
    // Guards against a row that the list does not hold, such as one passed after the model was
    // cleared.
    if (row < 0 || row >= model->rowCount())
        return nullptr;
    auto *view = new TLPZF(db);
    app::ownedByBar(view);
    try {
        view->open(voucherKeyAt(*model, row), QStringLiteral("PZRQ"), voucherLineAt(*model, row, withAccount));
        return view;
    } catch (const db::DbError &e) {
        delete view;
        ui::Dialogs::error(e.fullText());
        return nullptr;
    }
}

// Tied to a scope so that the cursor is restored on each way out, exceptions included. Qt stacks
// override cursors, so each set needs its own restore.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---------------------------------------------------------------- TpzcxF

TpzcxF::TpzcxF(db::DatabasePtr project, QWidget *parent) : QWidget(parent), m_db(std::move(project))
{
    setObjectName("pzcxF");
    setWindowTitle(QStringLiteral("凭证查询"));
    // Closing frees the window, so a pointer kept to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    Edit1 = edit("Edit1", this);
    Edit2 = edit("Edit2", this);
    Edit3 = edit("Edit3", this);
    Edit4 = edit("Edit4", this);
    auto *find = button("Button1", QStringLiteral("查找"), this);
    auto *close = button("Button2", QStringLiteral("关闭"), this);
    m_model = new db::QueryModel(this);
    m_grid = newGrid("DBGridEh1", m_model, this);

    auto *top = new QHBoxLayout;
    const QStringList labels{QStringLiteral("日    期："), QStringLiteral("凭证号："), QStringLiteral("类    型："),
                             QStringLiteral("摘    要：")};
    // Same order as the labels above: the loop pairs them by index, and Button1Click passes the
    // texts on in this order.
    const QList<QLineEdit *> edits{Edit1, Edit2, Edit3, Edit4};
    for (int i = 0; i < 4; ++i) {
        top->addWidget(new QLabel(labels[i], this));
        top->addWidget(edits[i]);
    }
    top->addWidget(find);
    top->addWidget(close);
    m_note = new QLabel(this);
    m_note->setObjectName("LabelOpening");
    m_note->setWordWrap(true);
    m_note->hide();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_note);
    lay->addWidget(m_grid, 1);
    connect(find, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Enter in any of the four fields starts the same search as the button.
    for (QLineEdit *e : edits)
        connect(e, &QLineEdit::returnPressed, this, [this] { Button1Click(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { DBGridEh1DblClick(row); });
    resize(760, 480);
}

// Qt sends a show event each time a hidden window reappears. The flag keeps a later one from
// replacing the auditor's search result with the opening list.
void TpzcxF::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    openList(VoucherQuery::opening());
    // The note is asked for after the list has loaded and only when it holds rows. An empty text
    // means that nothing was cut off, and the label stays hidden.
    if (m_model->rowCount() > 0) {
        try {
            const QString note = VoucherQuery::openingNote(*m_db);
            m_note->setText(note);
            m_note->setVisible(!note.isEmpty());
        } catch (const db::DbError &) {
        }
    }
}

// Shared by the opening list and by each search. On failure the grid is emptied, so rows of an
// earlier query are not taken for the answer to this one.
void TpzcxF::openList(const LedgerQuery &query)
{
    WaitCursor wait;
    // Hidden before each query because the note applies to the opening list alone; showEvent puts
    // it back after this method returns.
    m_note->hide();
    try {
        // By pages: a million lines scroll without being held, and rows
        // counted by the statement itself (the opening list has a LIMIT).
        showByPages(*m_model, m_db, query);
    } catch (const db::DbError &e) {
        m_model->clear();
        ui::Dialogs::warning(QStringLiteral("检查凭证库\n") + e.fullText(), {}, this);
        return;
    }
    const QVector<int> widths = VoucherQuery::widths();
    // Stops at the shorter of titles and columns, so a query that returns fewer columns does not
    // address one that is missing.
    for (int i = 0; i < VoucherQuery::titles().size() && i < m_model->columnCount(); ++i) {
        m_model->setHeaderLabel(i, VoucherQuery::titles()[i]);
        m_grid->view()->setColumnWidth(i, widths[i]);
    }
    // Columns 4 and 5 hold the debit and credit amounts.
    m_grid->setColumnFormat(4, "#,##0.00");
    m_grid->setColumnFormat(5, "#,##0.00");
}

// The query object receives the raw texts; an empty field sets no condition, so four empty fields
// list each voucher line.
void TpzcxF::Button1Click()
{
    openList(VoucherQuery::find({Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text()}));
}

// Returns null for a row outside the list or a voucher that could not be opened, so callers must
// check the result.
TLPZF *TpzcxF::DBGridEh1DblClick(int row)
{
    return openVoucher(m_db, m_model, row);
}

// ---------------------------------------------------------------- Tzflzscf1

Tzflzscf1::Tzflzscf1(db::DatabasePtr project, QWidget *parent) : QWidget(parent), m_db(std::move(project))
{
    setObjectName("zflzscf1");
    setWindowTitle(QStringLiteral("分类帐审查"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->hide();
    auto *review = button("BitBtn1", QStringLiteral("审查"), this);
    m_parentModel = new db::QueryModel(this);
    m_voucherModel = new db::QueryModel(this);
    m_tabs = new QTabWidget(this);
    m_parents = newGrid("DBGridEh1", m_parentModel, m_tabs);
    m_vouchers = newGrid("DBGridEh2", m_voucherModel, m_tabs);
    m_tabs->addTab(m_parents, QStringLiteral("上下级不平"));
    m_tabs->addTab(m_vouchers, QStringLiteral("凭证不平"));
    const QString sheet = QStringLiteral("查询");
    copyAndSendMenu(this, m_parents, m_parentModel, m_db, sheet, false);
    copyAndSendMenu(this, m_vouchers, m_voucherModel, m_db, sheet, false);
    // A blue line between vouchers keeps them apart.
    m_vouchers->setSeparatorRows(
        [this](int row) {
            if (row + 1 >= m_voucherModel->rowCount())
                return false;
            for (int c : {0, 1, 2})
                if (m_voucherModel->value(row, c) != m_voucherModel->value(row + 1, c))
                    return true;
            return false;
        },
        Qt::blue, 2);

    auto *top = new QHBoxLayout;
    top->addWidget(m_gauge, 1);
    top->addStretch();
    top->addWidget(review);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_tabs, 1);
    connect(review, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(m_vouchers, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { DBGridEh2DblClick(row); });
    resize(820, 520);
}

void Tzflzscf1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // Just a warning here: the result is ignored, and stored findings are shown even over an
    // outdated ledger. Starting a new review is stricter and refuses.
    app::requireCurrentLedger(*m_db, app::StaleLedger::Warn, this);
    zshow();
}

// Reads both stored lists again, when the window first shows and after each review. The two grids
// differ in query, titles, widths and amount columns, so a small table of these drives one loop.
void Tzflzscf1::zshow()
{
    struct Grid {
        ui::DataGrid *grid;
        db::QueryModel *model;
        QString sql;
        QStringList titles;
        QVector<int> widths;
        QList<int> money;
    };
    for (const Grid &g : {Grid{m_parents, m_parentModel, LedgerReview::parentFindingsSql(),
                               LedgerReview::parentTitles(), LedgerReview::parentWidths(), {4, 5}},
                          Grid{m_vouchers, m_voucherModel, LedgerReview::voucherFindingsSql(),
                               LedgerReview::voucherTitles(), LedgerReview::voucherWidths(), {6, 7}}}) {
        try {
            g.model->setQuery(m_db, g.sql);
        } catch (const db::DbError &) {
            // Emptying this grid and going on with the next keeps a missing parent list from
            // hiding the voucher list.
            g.model->clear();  // no review yet in this project
            continue;
        }
        for (int i = 0; i < g.titles.size() && i < g.model->columnCount(); ++i) {
            g.model->setHeaderLabel(i, g.titles[i]);
            // never narrower than the month or date it shows
            g.grid->view()->resizeColumnToContents(i);
            if (g.grid->view()->columnWidth(i) < g.widths[i])
                g.grid->view()->setColumnWidth(i, g.widths[i]);
        }
        // The amount columns differ between the lists: 4 and 5 for parent findings, 6 and 7 for
        // voucher findings.
        for (int c : g.money)
            g.grid->setColumnFormat(c, "#,##0.00");
    }
    // The findings shown were computed from these: the window says when they change.
    app::watchRunSources(this, *m_db, LedgerReview::sourceTables());
    m_tabs->setCurrentIndex(0);
}

// Runs the review, reports its messages and then reloads both lists from what it stored. If the
// run throws, the method returns early and the grids keep their earlier contents.
void Tzflzscf1::BitBtn1Click()
{
    // Findings are computed from the ledger, so nothing is run over totals that no longer match
    // the vouchers.
    if (!app::requireCurrentLedger(*m_db, app::StaleLedger::Refuse, this))
        return;
    m_gauge->setValue(0);
    m_gauge->show();
    LedgerReview::Outcome out;
    try {
        out = LedgerReview(*m_db).run(gaugeOf(m_gauge));
    } catch (const db::DbError &e) {
        // Hidden before the dialog opens, so no half-filled gauge stands behind the error.
        m_gauge->hide();
        ui::Dialogs::error(e.fullText());
        return;
    }
    m_gauge->hide();
    for (const QString &m : out.messages())
        ui::Dialogs::information(m, {}, this);
    zshow();
}

TLPZF *Tzflzscf1::DBGridEh2DblClick(int row)
{
    // The last argument is passed on to voucherLineAt, so the account takes part in picking the
    // line within the voucher.
    return openVoucher(m_db, m_voucherModel, row, true);
}

// ---------------------------------------------------------------- Tzdlzf1

Tzdlzf1::Tzdlzf1(db::DatabasePtr project, QString workpath, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_workpath(std::move(workpath)), m_ledger(*m_db)
{
    setObjectName("zdlzf1");
    setWindowTitle(QStringLiteral("多栏帐"));
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->hide();
    m_accounts = new QComboBox(this);
    m_accounts->setObjectName("ComboBox1");
    m_accounts->setMinimumWidth(200);
    auto *add = button("bsSkinButton1", QStringLiteral("增加科目"), this);
    auto *remove = button("bsSkinButton2", QStringLiteral("删除科目"), this);
    m_debit = checkBox("CheckBox1", QStringLiteral("借"), true, this);
    m_credit = checkBox("CheckBox2", QStringLiteral("贷"), true, this);
    m_model = new db::QueryModel(this);
    m_grid = newGrid("DBGridEh1", m_model, this);
    m_grid->setFooterVisible(true);
    m_grid->setFooterFormat({}, true);  // as the cells show figures
    copyAndSendMenu(this, m_grid, m_model, m_db, QStringLiteral("查询结果"), true);
    // The line follows the cumulative rows, recognised by their summary text. When the model has
    // no zy column, as after a clear, the index is negative and no line is drawn.
    m_grid->setSeparatorRows([this](int row) {
        const int zy = m_model->columnIndex("zy");
        return zy >= 0 && m_model->value(row, zy).toString().contains(QStringLiteral("本期累计"));
    });

    auto *top = new QHBoxLayout;
    top->addWidget(m_accounts);
    top->addWidget(add);
    top->addWidget(remove);
    top->addWidget(m_debit);
    top->addWidget(m_credit);
    top->addWidget(m_gauge, 1);
    top->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    // activated reports a choice made by the user, not a change made in code. That is why the
    // methods that set the current entry call ZSHOW themselves.
    connect(m_accounts, &QComboBox::activated, this, [this] { ZSHOW(); });
    connect(add, &QPushButton::clicked, this, [this] { bsSkinButton1Click(); });
    connect(remove, &QPushButton::clicked, this, [this] { bsSkinButton2Click(); });
    for (QCheckBox *b : {m_debit, m_credit})
        connect(b, &QCheckBox::clicked, this, [this] { ZSHOW(); });
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { DBGridEh1DblClick(row); });
    resize(1000, 560);
    // Called from the constructor, so the list and the first ledger are ready before the dialog is
    // shown.
    FormShow();
}

void Tzdlzf1::FormShow()
{
    m_accounts->clear();
    // The visible text is for reading; the bare code travels as item data, and the other methods
    // look accounts up by it.
    for (const auto &a : m_ledger.accounts())
        m_accounts->addItem(a.entry(), a.code);
    if (m_accounts->count() > 0) {
        m_accounts->setCurrentIndex(0);
        ZSHOW();
    }
}

// Empty when nothing is chosen. ZSHOW and the remove button both rely on this to tell that case
// apart.
QString Tzdlzf1::chosenCode() const
{
    return m_accounts->currentIndex() < 0 ? QString() : m_accounts->currentData().toString();
}

void Tzdlzf1::bsSkinButton1Click()
{
    app::Tlkmf picker(m_db, m_workpath, this);
    // The picker leaves its choice in static fields. Both the dialog's answer and a non-empty code
    // are checked, since the code could date from an earlier pick.
    if (picker.exec() != QDialog::Accepted || app::AccountChoice::lkm_kmbh.isEmpty())
        return;
    addAccount(app::AccountChoice::lkm_kmbh, app::AccountChoice::lkm_kmmc);
}

// Builds or rebuilds the ledger of one account and shows it. A refusal, such as an account without
// sub-accounts, is reported as information and a database failure as an error; in both cases the
// list stays as it was.
void Tzdlzf1::addAccount(const QString &code, const QString &name)
{
    m_gauge->setValue(0);
    m_gauge->show();
    try {
        m_ledger.build(code, name, gaugeOf(m_gauge));
    } catch (const MultiColumnRefused &r) {
        m_gauge->hide();
        ui::Dialogs::information(r.message, {}, this);
        return;
    } catch (const db::DbError &e) {
        m_gauge->hide();
        ui::Dialogs::error(e.fullText());
        return;
    }
    m_gauge->hide();
    // An account built before is taken out and appended again, so each code appears once and the
    // newest is last. For 1002 the entry reads 1002银行存款.
    const int old = m_accounts->findData(code);
    if (old >= 0)
        m_accounts->removeItem(old);
    m_accounts->addItem(code + name, code);
    m_accounts->setCurrentIndex(m_accounts->count() - 1);
    ZSHOW();
}

void Tzdlzf1::bsSkinButton2Click()
{
    const QString code = chosenCode();
    if (code.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请选科目"), {}, this);
        return;
    }
    try {
        // The model lets go of the table before it is dropped, because SQLite refuses to drop a
        // table while a statement is still reading it.
        m_model->clear();
        m_ledger.remove(code);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    m_accounts->removeItem(m_accounts->currentIndex());
    // Removing the current entry makes Qt select a neighbour. Setting the index to -1 leaves
    // nothing chosen, so the ZSHOW below just empties the grid.
    m_accounts->setCurrentIndex(-1);
    // Without a shown code a double click opens nothing.
    m_shownCode.clear();
    ZSHOW();
}

// Shows the chosen account and applies the two side boxes. It also runs when a box is clicked, so
// the query and the footer are read again each time.
void Tzdlzf1::ZSHOW()
{
    const QString code = chosenCode();
    if (code.isEmpty()) {
        m_model->clear();
        return;
    }
    WaitCursor wait;
    MultiColumnLedger::View v;
    try {
        v = m_ledger.view(code);
        m_model->setQuery(m_db, v.sql);
        // Loads all rows at once, unlike the voucher search, which reads its list by pages.
        m_model->fetchAll();
    } catch (const db::DbError &e) {
        m_model->clear();
        ui::Dialogs::error(e.fullText());
        return;
    }
    m_shownCode = code;
    // The same grid serves accounts with different columns, so hidden flags and footers left by
    // the last one are cleared before the new ones are set.
    for (int i = 0; i < v.titles.size(); ++i) {
        m_model->setHeaderLabel(i, v.titles[i]);
        m_grid->view()->setColumnWidth(i, v.widths[i]);
        m_grid->view()->setColumnHidden(i, false);
        m_grid->setFooterText(i, {});
    }
    // Sub-account columns follow their side's box; the account's own pair stays.
    for (int c : v.debitColumns)
        m_grid->view()->setColumnHidden(c, !m_debit->isChecked());
    for (int c : v.creditColumns)
        m_grid->view()->setColumnHidden(c, !m_credit->isChecked());
    try {
        const QVector<double> footer = m_ledger.footer(code, v);
        // The footer values are indexed by column number, not by position among the amount
        // columns.
        for (int c : v.moneyColumns) {
            m_grid->setColumnFormat(c, "#,##0.00");
            m_grid->setFooterSum(c, footer[c]);
        }
    } catch (const db::DbError &) {
        // the footer is a convenience; the ledger stays readable without it
    }
}

TLPZF *Tzdlzf1::DBGridEh1DblClick(int row)
{
    // Empties with the grid after a removal, so a row is not looked up without a ledger behind it.
    if (m_shownCode.isEmpty())
        return nullptr;
    return openVoucher(m_db, m_model, row);
}

// ---------------------------------------------------------------- Twdlzmf

Twdlzmf::Twdlzmf(db::DatabasePtr project, QString workpath, const QString &period, QWidget *parent)
    : QWidget(parent), m_db(std::move(project)), m_workpath(std::move(workpath)), m_analysis(*m_db)
{
    setObjectName("wdlzmf");
    setWindowTitle(QStringLiteral("多栏帐目"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *baseButton = button("Button2", QStringLiteral("基准科目："), this);
    m_base = edit("Edit3", this);
    // Read-only because the account code is kept beside the text as a property. Typing a name
    // would leave the two out of step.
    m_base->setReadOnly(true);
    m_from = edit("Edit1", this);
    m_to = edit("Edit2", this);
    for (QLineEdit *e : {m_from, m_to})
        e->setMaximumWidth(90);
    auto *run = button("Button1", QStringLiteral("查询"), this);
    m_status = new QLabel(this);
    m_status->setObjectName("StatusBar1");

    m_panel = new QWidget(this);
    m_panel->setObjectName("Panel2");
    m_debitList = new QListWidget(m_panel);
    m_debitList->setObjectName("CheckListBox1");
    m_creditList = new QListWidget(m_panel);
    m_creditList->setObjectName("CheckListBox2");
    for (QListWidget *l : {m_debitList, m_creditList})
        l->setMaximumHeight(110);
    m_showDebit = checkBox("CheckBox1", QStringLiteral("显示借方发生额"), true, m_panel);
    m_showCredit = checkBox("CheckBox2", QStringLiteral("显示贷方发生额"), true, m_panel);
    m_reset = checkBox("CheckBox3", QStringLiteral("恢复首次查询状态"), false, m_panel);
    m_rangeDebit = new QRadioButton(QStringLiteral("借方发生额介于"), m_panel);
    m_rangeDebit->setObjectName("RadioButton1");
    m_rangeCredit = new QRadioButton(QStringLiteral("贷方发生额介于"), m_panel);
    m_rangeCredit->setObjectName("RadioButton2");
    m_rangeNone = new QRadioButton(QStringLiteral("不限定该条件"), m_panel);
    m_rangeNone->setObjectName("RadioButton3");
    auto *rangeGroup = new QButtonGroup(this);
    for (QRadioButton *r : {m_rangeDebit, m_rangeCredit, m_rangeNone})
        rangeGroup->addButton(r);
    m_low = edit("MaskEdit1", m_panel);
    m_high = edit("MaskEdit2", m_panel);
    // One sign or digit, then up to ten digits: the default -1000000000 fits exactly, and a
    // decimal point cannot be typed.
    const QRegularExpression amount(R"([-+0-9][0-9]{0,10})");
    for (QLineEdit *e : {m_low, m_high})
        e->setValidator(new QRegularExpressionValidator(amount, e));
    m_low->setText("-1000000000");
    m_high->setText("+1000000000");
    m_debitTotal = new QLabel(m_panel);
    m_debitTotal->setObjectName("Label6");
    m_creditTotal = new QLabel(m_panel);
    m_creditTotal->setObjectName("Label7");
    m_vDate = edit("Edit4", m_panel);
    m_vDate->setText("19980101");
    m_vNumber = edit("Edit5", m_panel);
    m_vNumber->setText("1\\1");
    m_vType = edit("Edit6", m_panel);
    m_vType->setText("01");
    m_single = checkBox("CheckBox4", QStringLiteral("仅查询该凭证"), false, m_panel);

    m_model = new db::QueryModel(this);
    m_grid = newGrid("DBGridEh1", m_model, this);
    m_grid->setFooterVisible(true);
    m_grid->setFooterFormat("#,##0.00", true);
    m_grid->view()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    copyAndSendMenu(this, m_grid, m_model, m_db, QStringLiteral("多栏账目"), false);

    auto *top = new QHBoxLayout;
    top->addWidget(baseButton);
    top->addWidget(m_base);
    top->addWidget(new QLabel(QStringLiteral("起止日期："), this));
    top->addWidget(m_from);
    top->addWidget(m_to);
    top->addWidget(run);
    top->addStretch();

    auto *lists = new QHBoxLayout;
    auto *debitBox = new QGroupBox(QStringLiteral("辅助科目：借方"), m_panel);
    (new QVBoxLayout(debitBox))->addWidget(m_debitList);
    auto *creditBox = new QGroupBox(QStringLiteral("辅助科目：贷方"), m_panel);
    (new QVBoxLayout(creditBox))->addWidget(m_creditList);
    auto *options = new QGridLayout;
    options->addWidget(m_showDebit, 0, 0);
    options->addWidget(m_showCredit, 0, 1);
    options->addWidget(m_reset, 0, 2);
    options->addWidget(m_rangeDebit, 1, 0);
    options->addWidget(m_rangeCredit, 1, 1);
    options->addWidget(m_rangeNone, 1, 2);
    options->addWidget(m_low, 2, 0);
    options->addWidget(m_high, 2, 1);
    options->addWidget(new QLabel(QStringLiteral("借方合计:"), m_panel), 3, 0);
    options->addWidget(m_debitTotal, 3, 1);
    options->addWidget(new QLabel(QStringLiteral("贷方合计:"), m_panel), 4, 0);
    options->addWidget(m_creditTotal, 4, 1);
    auto *single = new QGroupBox(m_panel);
    auto *singleLay = new QGridLayout(single);
    singleLay->addWidget(new QLabel(QStringLiteral("凭证日期："), single), 0, 0);
    singleLay->addWidget(m_vDate, 0, 1);
    singleLay->addWidget(new QLabel(QStringLiteral("凭证编号："), single), 1, 0);
    singleLay->addWidget(m_vNumber, 1, 1);
    singleLay->addWidget(new QLabel(QStringLiteral("凭证类型："), single), 2, 0);
    singleLay->addWidget(m_vType, 2, 1);
    singleLay->addWidget(m_single, 3, 0, 1, 2);
    lists->addWidget(debitBox, 1);
    lists->addWidget(creditBox, 1);
    lists->addLayout(options);
    lists->addWidget(single);
    auto *panelLay = new QVBoxLayout(m_panel);
    panelLay->setContentsMargins(0, 0, 0, 0);
    panelLay->addLayout(lists);
    // The filters make sense only over a finished analysis, so the panel and the grid stay hidden
    // until DZ has a result.
    m_panel->hide();
    m_grid->hide();

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_status);
    lay->addWidget(m_panel);
    lay->addWidget(m_grid, 1);

    connect(baseButton, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(run, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Connected to clicked, which setChecked does not send. The handlers can therefore set these
    // boxes in code without starting another query.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{m_showDebit, m_showCredit, m_rangeDebit,
                                                                        m_rangeCredit, m_rangeNone})
        connect(b, &QAbstractButton::clicked, this, [this] { CheckBox1Click(); });
    connect(m_reset, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    connect(m_single, &QCheckBox::clicked, this, [this] { CheckBox4Click(); });
    // textEdited reports typing, not setText. Once a field is edited, the tick no longer describes
    // the voucher on display, so it is removed; the sheet itself stays until the next choice.
    for (QLineEdit *e : {m_vDate, m_vNumber, m_vType})
        connect(e, &QLineEdit::textEdited, this, [this] { m_single->setChecked(false); });
    // itemChanged is also sent for changes made in code, so listTicked checks m_syncing before it
    // reacts.
    connect(m_debitList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { listTicked(m_debitList, m_creditList, m_debitList->row(item)); });
    connect(m_creditList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { listTicked(m_creditList, m_debitList, m_creditList->row(item)); });
    resize(1100, 640);
    GetProjectDate(period);
}

Twdlzmf::~Twdlzmf() = default;

// Splits a period at its dash. From 20240101-20241231 it takes the last 8 characters before the
// dash and the first 8 after it; text ahead of the first date is dropped. Without a dash both
// fields stay as they are.
void Twdlzmf::GetProjectDate(const QString &period)
{
    const int dash = period.indexOf('-');
    if (dash < 0)
        return;
    m_from->setText(period.left(dash).right(8));
    m_to->setText(period.mid(dash + 1, 8));
}

void Twdlzmf::Button2Click()
{
    app::Tlkmf picker(m_db, m_workpath, this);
    // Cancelling leaves an account chosen earlier in place, although the message appears all the
    // same.
    if (picker.exec() != QDialog::Accepted || app::AccountChoice::lkm_kmbh.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请选择基准科目!"), {}, this);
        return;
    }
    setBase(app::AccountChoice::lkm_kmbh);
}

// Replaces the given code with its first-level account: 100201 becomes 1002. The name goes into
// the field and the code into a property, where the query button finds it.
void Twdlzmf::setBase(const QString &code)
{
    const auto [first, name] = m_analysis.firstLevel(code);
    m_base->setText(name);
    m_base->setProperty("code", first);
}

void Twdlzmf::Button1Click()
{
    const QString code = m_base->property("code").toString();
    // Both parts are needed: the field may show a name without a usable code, or be empty before
    // the first choice.
    if (m_base->text().isEmpty() || code.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请选择基准科目!"), {}, this);
        return;
    }
    DZ();
    m_status->clear();
}

// Runs a new analysis and puts its sheet on display. Old readers are let go first, then the engine
// rewrites the sheet, then the account lists and the grid are filled. After a refusal or an error
// the method returns with the panel and the grid still hidden.
void Twdlzmf::DZ()
{
    m_panel->hide();
    m_grid->hide();
    // The sheet before is rewritten: nothing reads it meanwhile.
    ++m_totalsRun;
    m_totals.reset();
    m_model->clear();
    // Copied out of the widgets beforehand, because the work below may run on another thread,
    // where widgets must not be touched.
    const QString base = m_base->property("code").toString(), from = m_from->text(), to = m_to->text();
    try {
        // Lives inside the try block, so the normal cursor is back before a message is shown by
        // one of the handlers.
        WaitCursor wait;
        // On a large book the analysis takes a while: it runs beside the
        // window, which keeps painting and says each stage.
        // The result is the window's once the run is over, on this thread.
        CounterpartAnalysis::Result result;
        // The work gets its own database object. Its references to local variables hold because
        // the call does not return before the run is over.
        db::runOnOwnConnection(*m_db, [&](db::Database &db) {
            result = CounterpartAnalysis(db).run(base, from, to, [this](const QString &text) {
                // The stage text can arrive on either thread. On the window's own thread it is set
                // directly and events are processed so that it gets painted; from another thread
                // it is queued, with the text copied into the call.
                if (QThread::currentThread() == thread()) {
                    m_status->setText(text);
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                } else {
                    QMetaObject::invokeMethod(this, [this, text] { m_status->setText(text); }, Qt::QueuedConnection);
                }
            });
        });
        // Taken over only after the run has succeeded, so an exception leaves the earlier result
        // object unchanged.
        m_result = std::move(result);
    } catch (const CounterpartRefused &r) {
        m_status->clear();
        ui::Dialogs::information(r.message, {}, this);
        return;
    } catch (const db::DbError &e) {
        m_status->clear();
        ui::Dialogs::error(e.fullText());
        return;
    }
    // Filling the lists changes items that already belong to them, and each change sends
    // itemChanged. Unguarded, each new row would start its own filter query.
    m_syncing = true;
    for (auto [list, entries] : {std::pair{m_debitList, &m_result.debitList}, {m_creditList, &m_result.creditList}}) {
        list->clear();
        for (const auto &x : *entries) {
            auto *item = new QListWidgetItem(x.name, list);
            // filter() reads the account code from here, since the visible text is just the name.
            item->setData(Qt::UserRole, x.code);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    m_syncing = false;
    DisplayResult(CounterpartAnalysis::whole());
    m_panel->show();
    m_grid->show();
    // Brings the controls back to the unfiltered state that the sheet shows. Setting them in code
    // sends no clicked signal, so the sheet is not queried again.
    m_showDebit->setChecked(true);
    m_showCredit->setChecked(true);
    m_reset->setChecked(false);
    m_single->setChecked(false);
    m_status->clear();
}

// Puts a statement of the current sheet into the grid, then sets titles, colours and focus, and
// lastly the totals, either at once or from a read beside the window. hideEmpty is handed on to
// showTotals, because only the totals tell which columns hold a value.
void Twdlzmf::DisplayResult(const CounterpartAnalysis::Statement &s, bool hideEmpty)
{
    // The grid reads the sheet as it scrolls; totals and which columns hold
    // a value come from SQL, so a sheet of a busy account is never held whole.
    // On a large sheet they are read beside the window, which shows the
    // rows meanwhile.
    m_totals.reset();
    // Each display gets its own number, and the totals callback compares it before it writes
    // anything.
    const int run = ++m_totalsRun;
    QString totalsSql;
    try {
        // Rows are found by rowid, so a jump to the end of a long sheet need not read the rows in
        // between.
        m_model->setKeyedQuery(m_db, s.columns, s.from, QStringLiteral("rowid"), s.params);
        QStringList sums;
        const QStringList columns = m_model->columnNames();
        // Columns 0 to 3 describe the voucher; amounts begin at 4. Each amount column adds two
        // values, its sum and its count of non-null entries. The count tells an empty column from
        // one whose amounts cancel out to zero.
        for (int c = 4; c < columns.size(); ++c)
            sums << QStringLiteral("sum(%1), count(%1)").arg(db::quoteIdentifier(columns[c]));
        if (!sums.isEmpty())
            totalsSql = "SELECT " + sums.join(", ") + " FROM " + s.from;
    } catch (const db::DbError &e) {
        m_model->clear();
        ui::Dialogs::error(e.fullText());
        return;
    }
    if (m_model->rowCount() == 0)
        ui::Dialogs::information(QStringLiteral("未查询到相关记录!"), {}, this);
    const QStringList names = m_model->columnNames();
    const QVector<int> widths{90, 50, 60, 150};
    for (int c = 0; c < names.size(); ++c) {
        // A single-voucher display may have hidden columns, so each one is shown again before the
        // new sheet decides.
        m_grid->view()->setColumnHidden(c, false);
        m_grid->setFooterText(c, {});
        if (c < 4) {
            m_grid->view()->setColumnWidth(c, widths[c]);
            continue;
        }
        // Split at the first underscore, so an account name that has underscores of its own stays
        // whole: 借方_应付账款 becomes 借方 above 应付账款.
        const int underscore = names[c].indexOf('_');
        // Two title levels: the side above the account.
        m_model->setHeaderLabel(c, names[c].left(underscore) + "\n" + names[c].mid(underscore + 1));
        m_grid->view()->setColumnWidth(c, 100);
        m_grid->setColumnFormat(c, "#,##0.00");
    }
    // Keeps the voucher's own four columns in view while the amounts scroll sideways.
    m_grid->setFrozenColumns(4);
    // The base columns that are shown stand out in light blue and take the focus.
    for (int c = 0; c < names.size(); ++c) {
        // Set for each column on each display, since a filter can move the base pair. An invalid
        // colour takes off what an earlier sheet left there.
        const bool base = (names[c] == m_result.baseDebit && m_showDebit->isChecked()) ||
                          (names[c] == m_result.baseCredit && m_showCredit->isChecked());
        m_grid->setColumnBackground(c, base ? QColor(155, 155, 255) : QColor());
    }
    // Picks the base debit column while that side is shown, otherwise the base credit column. If
    // the name is not among the columns, the index is -1 and the selection is left alone.
    const int focus = names.indexOf(m_showDebit->isChecked() ? m_result.baseDebit : m_result.baseCredit);
    if (focus >= 0 && m_model->rowCount() > 0) {
        m_grid->view()->setCurrentIndex(m_model->index(0, focus));
        m_grid->view()->scrollTo(m_model->index(0, focus));
    }
    // Without amount columns there is nothing to sum, and both totals are shown as zero.
    if (totalsSql.isEmpty()) {
        showTotals({}, hideEmpty);
        return;
    }
    // readsBeside expects the table alone, so a condition is cut off: from NewPZK3 WHERE … just
    // NewPZK3 is passed. An unfiltered statement goes in as it is.
    const int where = s.from.indexOf(QLatin1String(" WHERE "));
    if (!db::readsBeside(*m_db, where < 0 ? s.from : s.from.left(where))) {
        try {
            showTotals(m_db->rows(totalsSql, s.params).value(0), hideEmpty);
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
        return;
    }
    // Placeholders replace the old figures at once, so totals of the previous sheet do not stand
    // under the new rows.
    for (int c = 4; c < names.size(); ++c)
        m_grid->setFooterText(c, QStringLiteral("正在统计……"));
    m_debitTotal->setText(QStringLiteral("正在统计……"));
    m_creditTotal->setText(QStringLiteral("正在统计……"));
    const QVariantList params = s.params;
    // The callback may come long after this method has returned, so it holds copies of the
    // statement, its parameters and the run number.
    m_totals = std::make_unique<db::ReadBeside>(
        *m_db, totalsSql, params, this,
        [this, run, totalsSql, params, hideEmpty](const QVector<QVariantList> &rows, const QString &error) {
            if (run != m_totalsRun)
                return;  // of a sheet shown before
            m_totals.reset();
            try {
                // A statement the other connection cannot read: here.
                showTotals(error.isEmpty() ? rows.value(0) : m_db->rows(totalsSql, params).value(0), hideEmpty);
            } catch (const db::DbError &e) {
                ui::Dialogs::error(e.fullText());
            }
        });
}

// Writes the footers and the two side totals from one row of sum and count pairs. A missing value
// reads as zero, so an empty row gives zero totals.
void Twdlzmf::showTotals(const QVariantList &totals, bool hideEmpty)
{
    const QStringList names = m_model->columnNames();
    double debit = 0, credit = 0;
    for (int c = 4; c < names.size(); ++c) {
        // Column 4 finds its sum at position 0 and its count at 1; column 6 finds them at 4 and 5.
        const double sum = totals.value(2 * (c - 4)).toDouble();
        const bool any = totals.value(2 * (c - 4) + 1).toLongLong() > 0;
        m_grid->setFooterSum(c, sum);
        (names[c].startsWith(QStringLiteral("借方")) ? debit : credit) += sum;
        // The base pair stays visible even when it is empty, as the bank's debit column is for a
        // voucher that only credits the bank.
        const bool base = names[c] == m_result.baseDebit || names[c] == m_result.baseCredit;
        if (hideEmpty && !any && !base)
            m_grid->view()->setColumnHidden(c, true);
    }
    const QLocale locale(QLocale::Chinese, QLocale::China);
    m_debitTotal->setText(locale.toCurrencyString(debit, QStringLiteral("￥"), 2));
    m_creditTotal->setText(locale.toCurrencyString(credit, QStringLiteral("￥"), 2));
}

// Collects the state of the controls for the engine. The ticked accounts go by code, and a range
// with no radio button chosen counts as no limit.
CounterpartAnalysis::Filter Twdlzmf::filter() const
{
    CounterpartAnalysis::Filter f;
    for (auto [list, ticked] : {std::pair{m_debitList, &f.debitTicked}, {m_creditList, &f.creditTicked}})
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                *ticked << list->item(i)->data(Qt::UserRole).toString();
    f.showDebit = m_showDebit->isChecked();
    f.showCredit = m_showCredit->isChecked();
    f.range = m_rangeDebit->isChecked()    ? CounterpartAnalysis::Range::Debit
              : m_rangeCredit->isChecked() ? CounterpartAnalysis::Range::Credit
                                           : CounterpartAnalysis::Range::None;
    // Text that is no number, such as a lone minus sign, is read as 0.
    f.low = m_low->text().toDouble();
    f.high = m_high->text().toDouble();
    return f;
}

// Common handler for the display boxes, the range buttons and the account ticks: it filters the
// stored analysis again and does not run a new one.
void Twdlzmf::CheckBox1Click()
{
    // Whole sheet, single voucher and filtered view exclude one another, so choosing a filter
    // takes the tick from the other two.
    m_reset->setChecked(false);
    m_single->setChecked(false);
    // With both sides off there would be no amounts to show, so both are turned on again.
    if (!m_showDebit->isChecked() && !m_showCredit->isChecked()) {
        m_showDebit->setChecked(true);
        m_showCredit->setChecked(true);
    }
    // An emptied bound would be read as 0 and cut off amounts; the wide default stands in for it.
    if (m_low->text().isEmpty())
        m_low->setText("-1000000000");
    if (m_high->text().isEmpty())
        m_high->setText("1000000000");
    DisplayResult(CounterpartAnalysis::filtered(m_result, filter()));
}

// Carries a tick over to the other list and then filters once. The partner is looked for in the
// same row and is followed only if it has the same account code.
void Twdlzmf::listTicked(QListWidget *list, QListWidget *other, int row)
{
    if (m_syncing || row < 0)
        return;
    // Setting the partner sends itemChanged for the other list. The flag makes that nested call
    // return at once, so one tick leads to one query.
    m_syncing = true;
    QListWidgetItem *item = list->item(row);
    if (QListWidgetItem *twin = other->item(row);
        twin && twin->data(Qt::UserRole) == item->data(Qt::UserRole))
        twin->setCheckState(item->checkState());
    m_syncing = false;
    CheckBox1Click();
}

// Clears ticks, sides and range without querying; the callers then display their own statement.
// The typed bounds stay, but have no effect while no range is chosen.
void Twdlzmf::resetFilters()
{
    m_syncing = true;
    for (QListWidget *l : {m_debitList, m_creditList})
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setCheckState(Qt::Unchecked);
    m_syncing = false;
    m_showDebit->setChecked(true);
    m_showCredit->setChecked(true);
    for (QRadioButton *r : {m_rangeDebit, m_rangeCredit, m_rangeNone}) {
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
        // lifted for the moment and then restored.
        r->group()->setExclusive(false);
        r->setChecked(false);
        r->group()->setExclusive(true);
    }
}

void Twdlzmf::CheckBox3Click()
{
    // Taking the tick away does nothing; the sheet stays as shown until another control is used.
    if (!m_reset->isChecked())
        return;
    // Has to come before the display, which reads the side boxes to colour the base columns and to
    // place the focus.
    resetFilters();
    m_single->setChecked(false);
    DisplayResult(CounterpartAnalysis::whole());
}

void Twdlzmf::CheckBox4Click()
{
    if (!m_single->isChecked())
        return;
    resetFilters();
    m_reset->setChecked(false);
    // Passes true to hide the columns that hold nothing for this voucher, since a single one
    // touches few of the sheet's accounts.
    DisplayResult(CounterpartAnalysis::singleVoucher(m_vDate->text(), m_vNumber->text(), m_vType->text()), true);
}

// ---------------------------------------------------------------- openers

namespace {

// Hands the window framework a function that creates the window on the current project's database.
// If opening the database or building the window throws, the error is shown and null goes back, so
// callers of the openers must expect null.
template <typename Window>
Window *openOnProject(const app::ToolKind &kind, const std::function<Window *(db::DatabasePtr)> &create)
{
    return qobject_cast<Window *>(app::openToolWindow(kind, [&]() -> QWidget * {
        try {
            return create(app::dataModule().database(app::state().xmalias));
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
            return nullptr;
        }
    }));
}

} // namespace

TpzcxF *openVoucherQuery()
{
    return openOnProject<TpzcxF>({QStringLiteral("凭证查询"), QStringLiteral("-凭证查询-"), true},
                                 [](db::DatabasePtr db) { return new TpzcxF(db); });
}

Tzflzscf1 *openLedgerReview()
{
    return openOnProject<Tzflzscf1>({QStringLiteral("余额表测试"), QStringLiteral("余额表测试-"), false},
                                    [](db::DatabasePtr db) { return new Tzflzscf1(db); });
}

void openMultiColumnLedger()
{
    if (!app::projectGuard())
        return;
    try {
        // Its tables join the vouchers' lines to the ledger's totals: never
        // over a ledger older than the vouchers.
        if (!app::requireCurrentLedger(*app::dataModule().database(app::state().xmalias), app::StaleLedger::Refuse,
                                       app::shell().workspaceBar))
            return;
        // On the stack and run modally: the dialog and its ledger object are gone when exec
        // returns, and a database error raised while building it reaches the handler below.
        Tzdlzf1 dialog(app::dataModule().database(app::state().xmalias), app::state().workpath,
                       app::shell().workspaceBar);
        dialog.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

Twdlzmf *openCounterpartAnalysis()
{
    // Read before the window is created and captured by value, so the new window starts with the
    // period that was current at the call.
    const QString period = app::state().period().xmnd();
    return openOnProject<Twdlzmf>({QStringLiteral("多栏账目分析"), QStringLiteral("多栏账目分析-"), true},
                                  [period](db::DatabasePtr db) {
                                      return new Twdlzmf(db, app::state().workpath, period);
                                  });
}

} // namespace ad::books
