/*
 * Lists voucher lines with negative amounts, narrows them by filter, and opens a window with their
 * statistics. MainQuery loads the list for a date range, fills the account box and reveals the
 * filter panel. From then on a change in the panel goes into m_filter, syncControls mirrors that
 * filter back to the widgets, and AllConditions turns it into a select that FormatDisplay loads
 * into the grid. While the code itself changes widgets, m_syncing keeps the check box handlers
 * from starting another query. Analyse computes the statistics first and only then opens
 * TWanalyseF, whose constructor reads the finished result.
 */
#include "analysis/negative_window.h"

#include "app/input_checks.h"
#include "app/app_state.h"
#include "books/account_inquiry.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace ad::analysis {

Twfuzhif::Twfuzhif(db::DatabasePtr project, QWidget *parent)
    : AnalysisWindow(tool(QStringLiteral("负值分析")), project, parent), m_analysis(*project)
{
    setObjectName("wfuzhif");
    auto *layout = new QVBoxLayout(this);

    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("起止日期："), this));
    m_from = new QLineEdit(QStringLiteral("19980101"), this);
    m_to = new QLineEdit(QStringLiteral("19981231"), this);
    m_from->setObjectName("fromDate");
    m_to->setObjectName("toDate");
    for (QLineEdit *e : {m_from, m_to})
        e->setMaximumWidth(90);
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(QStringLiteral("—"), this));
    dates->addWidget(m_to);
    auto *query = new QPushButton(QStringLiteral("查询"), this);
    query->setObjectName("queryButton");
    dates->addWidget(query);
    dates->addStretch();
    layout->addLayout(dates);

    // The filter controls share one parent widget, so MainQuery can hide and show them together.
    // They stay hidden until a query has found rows.
    m_panel = new QWidget(this);
    auto *panel = new QGridLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(QStringLiteral("请选择查看科目："), m_panel), 0, 0);
    m_accounts = new QComboBox(m_panel);
    m_accounts->setMinimumWidth(160);
    panel->addWidget(m_accounts, 0, 1);
    m_debit = new QCheckBox(QStringLiteral("显示借方发生额"), m_panel);
    m_credit = new QCheckBox(QStringLiteral("显示贷方发生额"), m_panel);
    m_byCode = new QCheckBox(QStringLiteral("按科目名称排序"), m_panel);
    panel->addWidget(m_debit, 0, 2);
    panel->addWidget(m_credit, 0, 3);
    panel->addWidget(m_byCode, 0, 4);

    m_ranges = new QButtonGroup(this);
    m_debitRange = new QRadioButton(QStringLiteral("借方发生额介于"), m_panel);
    m_creditRange = new QRadioButton(QStringLiteral("贷方发生额介于"), m_panel);
    m_noRange = new QRadioButton(QStringLiteral("不限定该条件"), m_panel);
    // The button ids are the Range values themselves, which lets the idClicked handler below cast
    // the id straight back to the enum.
    m_ranges->addButton(m_debitRange, int(NegativeFilter::Range::Debit));
    m_ranges->addButton(m_creditRange, int(NegativeFilter::Range::Credit));
    m_ranges->addButton(m_noRange, int(NegativeFilter::Range::None));
    // Takes an optional sign and up to ten digits, without a decimal point. An empty field or a
    // lone sign passes too, so AllConditions still asks boundsProblem before it uses the bounds.
    auto *mask = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?\\d{0,10}")), this);
    m_lower = new QLineEdit(m_panel);
    m_upper = new QLineEdit(m_panel);
    for (QLineEdit *e : {m_lower, m_upper}) {
        e->setValidator(mask);
        e->setMaximumWidth(110);
    }
    auto *range = new QHBoxLayout;
    range->addWidget(m_debitRange);
    range->addWidget(m_creditRange);
    range->addWidget(m_noRange);
    range->addWidget(m_lower);
    range->addWidget(new QLabel(QStringLiteral("至"), m_panel));
    range->addWidget(m_upper);
    range->addStretch();
    panel->addLayout(range, 1, 0, 1, 5);

    m_sameVoucher = new QCheckBox(QStringLiteral("同张凭证"), m_panel);
    m_voucherDate = new QLineEdit(QStringLiteral("19980101"), m_panel);
    m_voucherNumber = new QLineEdit(m_panel);
    m_voucherType = new QLineEdit(QStringLiteral("01"), m_panel);
    auto *voucher = new QHBoxLayout;
    voucher->addWidget(m_sameVoucher);
    voucher->addWidget(new QLabel(QStringLiteral("日期："), m_panel));
    voucher->addWidget(m_voucherDate);
    voucher->addWidget(new QLabel(QStringLiteral("凭证编号："), m_panel));
    voucher->addWidget(m_voucherNumber);
    voucher->addWidget(new QLabel(QStringLiteral("凭证类型："), m_panel));
    voucher->addWidget(m_voucherType);
    auto *statistics = new QPushButton(QStringLiteral("统计分析"), m_panel);
    voucher->addWidget(statistics);
    voucher->addStretch();
    panel->addLayout(voucher, 2, 0, 1, 5);
    layout->addWidget(m_panel);
    m_panel->hide();

    m_grid = addResultGrid(QStringLiteral("DBGridEh1"));
    m_grid->setCurrencyFooter(true);
    m_grid->setFrozenColumns(3);
    m_grid->setSelectionKind(ui::DataGrid::SelectionKind::Rows);
    layout->addWidget(m_grid, 1);
    m_grid->hide();
    m_status = new QStatusBar(this);
    layout->addWidget(m_status);
    resize(1000, 620);

    // Both calls come before the connections below, so setting the initial state cannot start a
    // query.
    syncControls();
    GetProjectDate();

    connect(query, &QPushButton::clicked, this, &Twfuzhif::MainQuery);
    connect(statistics, &QPushButton::clicked, this, [this] { Analyse(); });
    // toggled also fires when setChecked changes the box from code, so m_syncing has to tell a
    // user's click from syncControls.
    connect(m_debit, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_syncing)
            setShowDebit(on);
    });
    connect(m_credit, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_syncing)
            setShowCredit(on);
    });
    connect(m_byCode, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_syncing)
            setByCode(on);
    });
    connect(m_ranges, &QButtonGroup::idClicked, this, [this](int id) {
        if (!m_syncing)
            chooseRange(NegativeFilter::Range(id));
    });
    // textEdited fires for typing only, so the setText calls in syncControls do not come back
    // here. Typing stores the bounds in the filter but lists nothing; they take effect with the
    // next AllConditions.
    for (QLineEdit *e : {m_lower, m_upper})
        connect(e, &QLineEdit::textEdited, this, [this] {
            m_filter.setBounds(m_lower->text(), m_upper->text());
            syncControls();
        });
    // activated is emitted for a user's choice only, so refilling the box in MainQuery or setting
    // its index in syncControls starts no query.
    connect(m_accounts, &QComboBox::activated, this, [this] { chooseAccount(m_accounts->currentText()); });
    // Only ticking lists the voucher; taking the tick away leaves the grid as it is.
    connect(m_sameVoucher, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !m_syncing)
            showSameVoucher();
    });
    // An edited key no longer belongs to a ticked box, so the tick goes and the user ticks again
    // to list the new voucher.
    for (QLineEdit *e : {m_voucherDate, m_voucherNumber, m_voucherType})
        connect(e, &QLineEdit::textEdited, this, [this] { m_sameVoucher->setChecked(false); });
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) {
        const int code = m_grid->columnIndex(QStringLiteral("科目编号"));
        if (code >= 0)
            books::lcz(m_grid->value(row, code).toString());
    });
}

// With an empty audit period the dates set in the constructor stay.
void Twfuzhif::GetProjectDate()
{
    if (const app::AuditPeriod period = app::state().period(); !period.isEmpty())
        setDates(period.start, period.end);
}

void Twfuzhif::setDates(const QString &from, const QString &to)
{
    m_from->setText(from);
    m_to->setText(to);
}

// repaint draws the text at once. Analyse reports its progress from inside a running computation,
// where control does not return to the event loop and an ordinary update would wait until the end.
void Twfuzhif::say(const QString &text)
{
    m_status->showMessage(text);
    m_status->repaint();
}

// m_filter is the authority and the widgets only show it. The function leaves m_syncing false
// whatever it was on entry, so a caller that needs the flag afterwards must set it again.
void Twfuzhif::syncControls()
{
    m_syncing = true;
    m_debit->setChecked(m_filter.showDebit);
    m_credit->setChecked(m_filter.showCredit);
    m_byCode->setChecked(m_filter.byCode);
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // marks are rewritten. With Range::None no button stays marked: 不限定该条件 works like a reset and
    // loses its own mark.
    m_ranges->setExclusive(false);
    m_debitRange->setChecked(m_filter.range == NegativeFilter::Range::Debit);
    m_creditRange->setChecked(m_filter.range == NegativeFilter::Range::Credit);
    m_noRange->setChecked(false);
    m_ranges->setExclusive(true);
    // Written only when different, because setText moves the cursor to the end, which would
    // disturb someone typing in the middle of the number.
    if (m_lower->text() != m_filter.lower)
        m_lower->setText(m_filter.lower);
    if (m_upper->text() != m_filter.upper)
        m_upper->setText(m_filter.upper);
    // An account that is not in the box shows as the first entry, while m_filter.account keeps its
    // value.
    const int account = m_accounts->findText(m_filter.account);
    m_accounts->setCurrentIndex(account < 0 ? 0 : account);
    m_syncing = false;
}

// Returns true only when rows were loaded. A database error and an empty result are both reported
// to the user here, so callers need no message of their own.
bool Twfuzhif::FormatDisplay(const SqlSelect &select)
{
    try {
        m_grid->load(select.sql, select.params);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return false;
    }
    if (m_grid->rowCount() == 0) {
        ui::Dialogs::information(QStringLiteral("未查询到相关记录!"), {}, this);
        return false;
    }
    // The list with both amounts has eight columns; otherwise the last of the two amount widths is
    // left out.
    m_grid->setColumnWidths(m_grid->columnNames().size() == 8 ? QStringLiteral("60,50,50,160,60,220,110,110")
                                                                : QStringLiteral("60,50,50,160,60,220,110"));
    // Account codes are labels, not amounts, so their column gets an empty format.
    const int code = m_grid->columnIndex(QStringLiteral("科目编号"));
    if (code >= 0)
        m_grid->setColumnFormat(code, {});
    // Dates, numbers and types show whole.
    for (int c = 0; c < 3; ++c)
        m_grid->widenToContents(c);
    return true;
}

// Panel and grid are hidden before the first select runs, so a failed or empty query leaves no
// controls for a list that is not there. Refused dates return earlier and leave the previous list
// on screen.
void Twfuzhif::MainQuery()
{
    if (refused(app::dateRangeProblem(m_from->text(), m_to->text())))
        return;
    m_panel->hide();
    m_grid->hide();
    if (!FormatDisplay(NegativeAnalysis::MainQueryFirst(m_from->text(), m_to->text())))
        return;
    try {
        // This run has to come before names() is read for the account box below.
        m_analysis.MainQuery(m_from->text(), m_to->text());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    m_syncing = true;
    m_accounts->clear();
    m_accounts->addItems(m_analysis.names());
    m_syncing = false;
    // The account goes back to all accounts because the earlier choice may be missing from the new
    // list. The other filter settings are kept.
    m_filter.account = QString::fromUtf8(NegativeFilter::kAllAccounts);
    syncControls();
    m_panel->show();
    m_grid->show();
}

// Refused bounds leave the grid untouched. The result of FormatDisplay is ignored on purpose of
// the flow: when nothing matches, the panel stays open and the user can widen the filter.
void Twfuzhif::AllConditions()
{
    if (refused(NegativeFilter::boundsProblem(m_filter.lower, m_filter.upper)))
        return;
    const SqlSelect s = NegativeAnalysis::AllConditions(m_filter, m_from->text(), m_to->text());
    syncControls();
    FormatDisplay(s);
}

// syncControls is called here although AllConditions calls it too, because AllConditions returns
// early on refused bounds and the widgets would then lag behind the filter. setShowCredit and
// chooseRange follow the same pattern.
void Twfuzhif::setShowDebit(bool on)
{
    m_filter.setShowDebit(on);
    syncControls();
    AllConditions();
}

void Twfuzhif::setShowCredit(bool on)
{
    m_filter.setShowCredit(on);
    syncControls();
    AllConditions();
}

void Twfuzhif::chooseRange(NegativeFilter::Range r)
{
    m_filter.chooseRange(r);
    syncControls();
    AllConditions();
}

// Stores the bounds without querying, just as typing them does.
void Twfuzhif::setBounds(const QString &lower, const QString &upper)
{
    m_filter.setBounds(lower, upper);
    syncControls();
}

void Twfuzhif::chooseAccount(const QString &name)
{
    m_filter.account = name;
    AllConditions();
}

void Twfuzhif::setByCode(bool on)
{
    m_filter.byCode = on;
    m_syncing = true;
    m_sameVoucher->setChecked(false);
    m_syncing = false;
    AllConditions();
}

// setText does not emit textEdited, so filling the fields from code neither clears the tick nor
// lists anything.
void Twfuzhif::setVoucher(const VoucherKey &v)
{
    m_voucherDate->setText(v.date);
    m_voucherNumber->setText(v.number);
    m_voucherType->setText(v.type);
}

// Goes round AllConditions: the select gets the voucher key alone, so dates, account and bounds do
// not limit it. Range and sort order are dropped from the filter, while the account and the bounds
// stay for the next filtered list. A refused key only takes the tick back.
void Twfuzhif::showSameVoucher()
{
    const VoucherKey voucher{m_voucherDate->text(), m_voucherNumber->text(), m_voucherType->text()};
    if (refused(voucher.problem())) {
        m_syncing = true;
        m_sameVoucher->setChecked(false);
        m_syncing = false;
        return;
    }
    m_filter.range = NegativeFilter::Range::None;
    m_filter.byCode = false;
    syncControls();
    FormatDisplay(NegativeAnalysis::sameVoucher(voucher));
    // Every tick lists the voucher anew.
    m_syncing = true;
    m_sameVoucher->setChecked(false);
    m_syncing = false;
}

// Returns nullptr when the computation fails with a database error. Override cursors form a stack,
// so each path restores exactly once, and does so before a dialog or window opens.
QWidget *Twfuzhif::Analyse()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_analysis.Analyse(m_from->text(), m_to->text(), [this](const QString &t) { say(t); });
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        say({});
        ui::Dialogs::error(e.fullText(), {}, this);
        return nullptr;
    }
    QApplication::restoreOverrideCursor();
    // The window gets no parent and deletes itself on closing, so the returned pointer must not be
    // used after that.
    auto *w = new TWanalyseF(project());
    w->show();
    return w;
}

// ------------------------------------------------------------------ statistics window

namespace {

// Subtotal rows light blue, the total row yellow; their amounts in the
// currency format and their percentages in fixed notation.
class StatisticsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Changes only how a cell is drawn, not the model's data. The kind of row is recognised by
    // comparing the text in column 0 with the two labels.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString label = index.siblingAtColumn(0).data().toString();
        const bool subtotal = label == subtotalLabel(), total = label == totalLabel();
        bool ok = false;
        const double v = index.data(Qt::EditRole).toDouble(&ok);
        // A null value can still convert to 0 with ok set, so the isNull test keeps empty cells
        // blank instead of showing 0.00.
        if (index.column() > 0 && ok && !index.data(Qt::EditRole).isNull()) {
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
            // Columns 2 and 4 hold the percentages, each behind its amount. An amount of 1234.5
            // shows as 1,234.50 in an account row and as ¥1,234.50 in a subtotal or total row.
            const bool percent = index.column() == 2 || index.column() == 4;
            if (subtotal || total)
                option->text = percent ? ui::formatNumber(v, QStringLiteral("0.00"))
                                       : QStringLiteral("¥") + ui::formatNumber(v, QStringLiteral("#,##0.00"));
            else
                option->text = ui::formatNumber(v, QStringLiteral("#,##0.00"));
        }
        // Selected and focused cells keep the style's own highlight, which the row colour would
        // otherwise cover.
        const bool marked = option->state & (QStyle::State_Selected | QStyle::State_HasFocus);
        if (!marked && (subtotal || total))
            option->backgroundBrush = subtotal ? QColor(155, 155, 255) : QColor(255, 255, 0);
    }
};

} // namespace

TWanalyseF::TWanalyseF(db::DatabasePtr project, QWidget *parent) : QWidget(parent)
{
    setObjectName("Wanalysef");
    setWindowTitle(QStringLiteral("统计结果"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_grid = new ResultGrid(project, QStringLiteral("负值分析统计"), this);
    m_grid->setObjectName("DBGridEh1");
    m_grid->setFooterVisible(false);
    // A view does not take ownership of its delegate, so the grid is made its parent.
    m_grid->view()->setItemDelegate(new StatisticsDelegate(m_grid));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    resize(620, 420);
    // If reading fails, the error is shown and the window stays open without the statistics.
    try {
        m_grid->load(NegativeAnalysis::statisticsSelect().sql);
        m_grid->setColumnWidths(QStringLiteral("100,150,70,150,70"));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

} // namespace ad::analysis
