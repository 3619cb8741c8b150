/*
 * Shows the formula terms stored in zbbxdk1 beside the list of accounts, and turns clicks, double
 * clicks and drops into changes of those terms. An action takes the keys from the chosen row,
 * calls m_model inside run(), which reports errors, and then calls zshow(). That reloads the
 * formulas and ends with bdbshow(), which reloads the accounts, so both grids follow the table.
 * The two proxy models change only how rows look, never their order, so a row number means the
 * same in grid and query. The first import or valuation starts from a timer after the window is
 * first shown.
 */
#include "reports/statement_wizard_window.h"

#include "app/account_picker.h"
#include "app/copy_and_send_forms.h"
#include "platform/db/query_model.h"
#include "platform/office/appbook.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::reports {

namespace {

// Columns of the formula grid's query.
enum FormulaColumn { Flx, Fxm, Fadddel, Fkmbh, Fkmmc, Fs1, Fs2, Fbh, Fbh3, Fbh2, Fbh1, FormulaColumns };
// The columns must stand in the order of FormulaColumn, which indexes them. bh1, bh and bh3
// together are the key that setSign and deleteTerm take; sorting by them keeps the terms of an
// item together.
const QString kFormulaSql = QStringLiteral(
    "SELECT lx, xm, adddel, kmbh, kmmc, s1, s2, bh, bh3, bh2, bh1 FROM zbbxdk1 ORDER BY bh1, bh, bh3");
// Used three times: for subtotals in the formula grid, for accounts without a formula in the
// account list, and for the legend.
const QColor kUnusedColour(170, 173, 4);
const QColor kTotalColour(160, 128, 12);
// Marks drags that carry an account code as UTF-8 text; drags without this format are refused by
// the formula grid.
const QString kAccountMime = QStringLiteral("application/x-auditdesk-account");

// Two decimals with grouping: 1234.5 becomes "1,234.50".
QString money(double v)
{
    return ui::formatNumber(v, QStringLiteral("#,##0.00"));
}

} // namespace

// The formula rows as the grid paints them: sums and totals coloured and
// marked by side, the check row red, accounts used twice yellow, an item's
// title on its first term only; the sign is a check box.
class FormulaRows : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Set by the window. It does the storing and reloading; while it is empty, setData() refuses
    // the change.
    std::function<void(int row, bool plus)> signChanged;

    // Reads the query directly and not through data(), where titles are blanked and amounts carry
    // marks.
    QVariant field(int row, int column) const { return sourceModel()->index(row, column).data(); }

    // The order of the tests matters: a cell takes the first answer that fits, and what none of
    // them decides goes to the query unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int row = index.row(), col = index.column();
        const int kind = field(row, Flx).toInt();
        const int side = field(row, Fbh1).toInt();
        // Sums, totals, the check row and terms with an account used twice get bold amounts.
        const bool painted = kind != TermRow || field(row, Fbh2).toInt() == 1;
        if (col == Fadddel) {
            // Any sign but "-" shows as ticked, an empty one included.
            if (role == Qt::CheckStateRole && kind == TermRow)
                return field(row, Fadddel).toString() == "-" ? Qt::Unchecked : Qt::Checked;
            // Keeps the stored "+" or "-" from appearing as text beside the box.
            if (role == Qt::DisplayRole)
                return QVariant();
        }
        if (col == Fxm && role == Qt::DisplayRole && field(row, Fbh3).toInt() > 1)
            return QString();
        // Marked sums are texts for the grid's number format too.
        if ((col == Fs1 || col == Fs2) && (role == Qt::DisplayRole || role == Qt::EditRole) && kind != TermRow) {
            const QVariant v = field(row, col);
            // A sum without a value stays blank, so that it isn't read as 0.00.
            if (v.isNull())
                return QString();
            if (kind == CheckRow)
                return "|" + money(v.toDouble()) + "|";
            // 1234.5 shows as "*1,234.50" on side 1 and as "**1,234.50" on the other side,
            // matching the signs explained below the grid.
            return (side == 1 ? QStringLiteral("*") : QStringLiteral("**")) + money(v.toDouble());
        }
        if ((col == Fs1 || col == Fs2) && role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::BackgroundRole) {
            // Comes before the colours by kind and repetition, so the blank title cell of a later
            // term stays white even when the rest of its row is yellow.
            if (col == Fxm && field(row, Fbh3).toInt() > 1)
                return QColor(Qt::white);
            if (kind == SubtotalRow)
                return kUnusedColour;
            if (kind == TotalRow)
                return kTotalColour;
            if (kind == CheckRow)
                return QColor(Qt::red);
            if (field(row, Fbh2).toInt() == 1)
                return QColor(Qt::yellow);
        }
        if (role == Qt::FontRole && painted && (col == Fs1 || col == Fs2)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QIdentityProxyModel::data(index, role);
    }

    // Only terms have a sign to turn; sums, totals and the check row get no box.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        if (index.column() == Fadddel && field(index.row(), Flx).toInt() == TermRow)
            f |= Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        return f;
    }

    // Nothing is written to the query here. The callback changes the table and reloads the query,
    // so the index must not be used after the call.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (index.column() != Fadddel || role != Qt::CheckStateRole || !signChanged)
            return false;
        signChanged(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
};

// The account list: accounts that no formula names in the colour of the
// legend, their numbers bold.
class AccountRows : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Column 0 of the account query is a flag, "1" for an account that no formula names;
        // bdbshow() hides it in the grid.
        const bool unused = sourceModel()->index(index.row(), 0).data().toString() == "1";
        if (unused && role == Qt::BackgroundRole)
            return kUnusedColour;
        // Columns 1 and 2 are code and name; the amounts start at 3.
        if (unused && role == Qt::FontRole && index.column() >= 3) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// m_model is built from *m_db because project has already been moved from. That relies on m_db
// being initialised before m_model.
Tzbbxdf1::Tzbbxdf1(db::DatabasePtr project, office::Appbook &excel, QString zbbxd1_bookname, QString workpath,
                   QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_excel(excel), m_workpath(std::move(workpath)),
      m_model(*m_db, excel, zbbxd1_bookname)
{
    setObjectName("Tzbbxdf1");
    setWindowTitle(QStringLiteral("报表公式向导"));
    resize(1400, 760);
    // The model reports its progress through this during long work; a negative number hides the
    // bar.
    m_model.gauge = [this](int p) { gauge(p); };

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("月份"), this));
    m_months = new QComboBox(this);
    m_months->setObjectName("ComboBox1");
    buttons->addWidget(m_months);
    // The object names are used to find the buttons from outside, as the window tests do with
    // BitBtn1 and BitBtn4, so they have to stay as they are.
    auto button = [&](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *importButton = button("BitBtn1", QStringLiteral("从报表模板导入公式"), QStringLiteral("导入公式"));
    QPushButton *matchButton =
        button("BitBtn2", QStringLiteral("按一级科目自动对应报表公式"), QStringLiteral("自动对应"));
    QPushButton *browseButton = button("BitBtn5", QStringLiteral("浏览科目"), {});
    QPushButton *writeButton = button("BitBtn3", QStringLiteral("回写报表模板"), {});
    QPushButton *refreshButton = button("BitBtn4", QStringLiteral("刷新"), {});
    QPushButton *copyButton = button("BitBtn500", QStringLiteral("复制"), {});
    QPushButton *saveButton = button("BitBtn100", QStringLiteral("另存中间库"), {});
    QPushButton *sendButton = button("BitBtn400", QStringLiteral("发送至工作底稿"), {});
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setRange(0, 100);
    m_gauge->hide();
    layout->addWidget(m_gauge);

    auto *grids = new QHBoxLayout;
    auto *formulas = new QGroupBox(QStringLiteral("报表公式"), this);
    auto *formulasLayout = new QVBoxLayout(formulas);
    m_formulaGrid = new ui::DataGrid(formulas);
    m_formulaGrid->setObjectName("DBGridEh1");
    m_formulaQuery = new db::QueryModel(this);
    m_formulaRows = new FormulaRows(this);
    m_formulaRows->setSourceModel(m_formulaQuery);
    m_formulaGrid->setModel(m_formulaRows);
    formulasLayout->addWidget(m_formulaGrid, 1);
    auto *legend = new QHBoxLayout;
    auto swatch = [&](const QColor &c, const QString &text) {
        auto *square = new QLabel(formulas);
        square->setFixedSize(14, 14);
        square->setStyleSheet(QStringLiteral("background:%1;border:1px solid gray;").arg(c.name()));
        legend->addWidget(square);
        legend->addWidget(new QLabel(text, formulas));
    };
    swatch(Qt::yellow, QStringLiteral("在报表公式中代表重复科目"));
    swatch(kUnusedColour, QStringLiteral("在一级科目中表示报表没涉及科目"));
    legend->addStretch(1);
    formulasLayout->addLayout(legend);
    // The signs on a line of their own: the panels fit side by side at 1024 px.
    auto *signs = new QHBoxLayout;
    signs->addWidget(new QLabel(QStringLiteral("*表示∑借减∑贷"), formulas));
    signs->addWidget(new QLabel(QStringLiteral("**表示∑贷减∑借"), formulas));
    signs->addStretch(1);
    formulasLayout->addLayout(signs);
    grids->addWidget(formulas, 3);

    auto *accounts = new QGroupBox(QStringLiteral("一级科目列示"), this);
    auto *accountsLayout = new QVBoxLayout(accounts);
    // Two rows of five: the panel fits beside the formulas at 1024 px.
    auto *boxes = new QGridLayout;
    // Box i goes to row i / 5 and column i % 5: boxes 0 to 4 fill the first row and 5 to 8 the
    // second up to column 3, which leaves column 4 for 未对应科目.
    for (int i = 0; i < 9; ++i) {
        auto *box = new QCheckBox(QStringLiteral("%1开头").arg(i + 1), accounts);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        m_leading << box;
        m_leadingChars << QString::number(i + 1);
        boxes->addWidget(box, i / 5, i % 5);
        connect(box, &QCheckBox::toggled, this, &Tzbbxdf1::bdbshow);
    }
    m_uncovered = new QCheckBox(QStringLiteral("未对应科目"), accounts);
    m_uncovered->setObjectName("CheckBox10");
    connect(m_uncovered, &QCheckBox::toggled, this, &Tzbbxdf1::bdbshow);
    boxes->addWidget(m_uncovered, 1, 4);
    // The empty sixth column takes the spare width and keeps the boxes together on the left.
    boxes->setColumnStretch(5, 1);
    accountsLayout->addLayout(boxes);
    m_accountGrid = new ui::DataGrid(accounts);
    m_accountGrid->setObjectName("DBGridEh2");
    m_accountQuery = new db::QueryModel(this);
    m_accountRows = new AccountRows(this);
    m_accountRows->setSourceModel(m_accountQuery);
    m_accountGrid->setModel(m_accountRows);
    m_accountGrid->setFooterVisible(true);
    m_accountGrid->setFooterFormat(QStringLiteral("#,##0.00"), true);
    accountsLayout->addWidget(m_accountGrid, 1);
    grids->addWidget(accounts, 2);
    layout->addLayout(grids, 1);

    // The leading characters of the chart's codes, nine at most.
    const QStringList leading = m_model.leadingCharacters();
    // The digits 1 to 9 stay only when the chart yields no characters. Otherwise the boxes are
    // relabelled from the first on: with 1, 2 and 5 the third box reads "5开头" and the other six
    // stay hidden.
    if (!leading.isEmpty()) {
        for (QCheckBox *box : m_leading)
            box->hide();
        for (int i = 0; i < leading.size() && i < 9; ++i) {
            // m_leadingChars runs parallel to m_leading; bdbshow() takes the character by the
            // index of the ticked box.
            m_leadingChars[i] = leading.at(i);
            m_leading[i]->setText(leading.at(i) + QStringLiteral("开头"));
            m_leading[i]->show();
        }
    }
    // Filled before the change signal is connected below, so that filling the box doesn't value
    // the formulas.
    m_months->addItems(m_model.months());
    if (m_months->count() > 0)
        m_months->setCurrentIndex(0);

    connect(importButton, &QPushButton::clicked, this, &Tzbbxdf1::zini);
    connect(matchButton, &QPushButton::clicked, this, &Tzbbxdf1::BitBtn2Click);
    connect(browseButton, &QPushButton::clicked, this, &Tzbbxdf1::BitBtn5Click);
    connect(writeButton, &QPushButton::clicked, this, &Tzbbxdf1::BitBtn3Click);
    connect(refreshButton, &QPushButton::clicked, this, &Tzbbxdf1::ComboBox1Change);
    // A month chosen before the window is shown needs no refresh here, since Timer1Timer() reads
    // the month when it runs.
    connect(m_months, &QComboBox::currentIndexChanged, this, [this] {
        if (m_shown)
            ComboBox1Change();
    });
    connect(copyButton, &QPushButton::clicked, this, [this] { copyAndSendButton(0); });
    connect(saveButton, &QPushButton::clicked, this, [this] { copyAndSendButton(1); });
    connect(sendButton, &QPushButton::clicked, this, [this] { copyAndSendButton(2); });
    // The key is read before the change and the column before zshow(), because the reload drops
    // the current cell. Putting it back lets the user go on from the same place.
    m_formulaRows->signChanged = [this](int row, bool plus) {
        const QVariantList r = formulaRow(row);
        run([&] { m_model.setSign(r[Fbh1].toInt(), r[Fbh].toInt(), r[Fbh3].toInt(), plus ? u'+' : u'-'); });
        const int current = m_formulaGrid->view()->currentIndex().column();
        zshow();
        m_formulaGrid->view()->setCurrentIndex(m_formulaRows->index(row, current));
    };
    m_formulaGrid->setPopupMenu([this](QMenu &menu) { formulaMenu(menu); });
    m_accountGrid->setPopupMenu([this](QMenu &menu) { accountMenu(menu); });
    connect(m_accountGrid, &ui::DataGrid::rowDoubleClicked, this, [this] { DBGridEh2DblClick(); });
    // Accounts are dragged from the list onto an item of the formulas.
    m_accountGrid->view()->viewport()->installEventFilter(this);
    // Mouse and drop events reach the viewport and not the view, so the filters sit there. They
    // are installed last because eventFilter() uses both grids.
    m_formulaGrid->view()->viewport()->installEventFilter(this);
    // Without this Qt delivers no drag events to the formula grid.
    m_formulaGrid->view()->viewport()->setAcceptDrops(true);
}

Tzbbxdf1::~Tzbbxdf1() = default;

// In the form "202301"; empty when the project has no months.
QString Tzbbxdf1::month() const
{
    return m_months->currentText();
}

// A dialog can be shown more than once, but m_shown lets the first import start only once. With
// this as its context, the timer doesn't fire into a window already destroyed.
void Tzbbxdf1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    QTimer::singleShot(1000, this, &Tzbbxdf1::Timer1Timer);
}

void Tzbbxdf1::Timer1Timer()
{
    // Only an empty table is imported; stored terms keep their accounts and
    // signs but are valued again, as their figures are those of whatever
    // ledger was current when they were last valued.
    if (!m_model.imported())
        run([this] { m_model.zini(month()); });
    else
        run([this] { m_model.refresh(month()); });
    // Runs even when run() has reported an error, so the grids show what the table holds.
    zshow();
    raise();
    activateWindow();
}

// A percentage of 0 or more shows the bar, a negative one hides it.
void Tzbbxdf1::gauge(int percent)
{
    m_gauge->setVisible(percent >= 0);
    if (percent >= 0)
        m_gauge->setValue(percent);
    // The work runs in the window's own thread, so the bar is repainted only if events are handled
    // here. User input is held back, or a click could start a second action in the middle of the
    // first; timers and other events still run.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Returns normally after a reported error, so a caller that has to know the outcome must look at a
// variable set by the work, as addAccount() does with position. Other exception types pass
// through.
void Tzbbxdf1::run(const std::function<void()> &work)
{
    try {
        work();
    } catch (const StatementFormulaError &e) {
        // The work broke off and may not have hidden the bar itself.
        m_gauge->hide();
        ui::Dialogs::warning(e.message, {}, this);
    } catch (const db::DbError &e) {
        m_gauge->hide();
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// The row number of the grid serves for the query too, as the proxy keeps the order. The values
// are indexed by FormulaColumn.
QVariantList Tzbbxdf1::formulaRow(int row) const
{
    return m_formulaQuery->row(row);
}

// Both grids are emptied first, because gauge() lets them repaint during the import and they would
// show rows that are being replaced. If the import is refused, zshow() brings the stored rows
// back.
void Tzbbxdf1::zini()
{
    m_formulaQuery->clear();
    m_accountQuery->clear();
    run([this] { m_model.zini(month()); });
    zshow();
}

// Values the stored terms for the chosen month without reading the template again; serves both the
// month box and the 刷新 button.
void Tzbbxdf1::ComboBox1Change()
{
    run([this] { m_model.refresh(month()); });
    zshow();
}

void Tzbbxdf1::BitBtn2Click()
{
    // Declared outside the work, so it is simply empty when the matching fails. If only the
    // valuation after it fails, the shared codes are still listed.
    StatementFormulaModel::Match m;
    run([&] {
        m = m_model.autoMatch();
        m_model.refresh(month());
    });
    zshow();
    if (!m.shared.isEmpty())
        ui::Dialogs::information(
            QStringLiteral("以下编号有多个一级科目以其开头，已对应为其中编号最小的，请核对：\n%1").arg(m.shared.join('\n')),
            {}, this);
}

// The message stands inside the work, so an error in write() skips it and only the error is shown.
void Tzbbxdf1::BitBtn3Click()
{
    run([this] {
        const int n = m_model.write();
        ui::Dialogs::information(n == 0 ? QStringLiteral("报表模板的公式与向导一致，未改动")
                                        : QStringLiteral("已回写报表模板：%1个公式").arg(n),
                                 {}, this);
    });
}

void Tzbbxdf1::BitBtn5Click()
{
    // For looking only: what the dialog returns isn't used.
    app::Tlkmf picker(m_db, m_workpath, this);
    picker.exec();
}

// Deletes the chosen term by its key. Sums, totals and the check row are passed over without a
// message, since they are no terms.
void Tzbbxdf1::N2Click()
{
    const QModelIndex current = ui::chosenRow(m_formulaGrid->view());
    if (!ui::requireChosen(current.isValid(), QStringLiteral("公式行"), this))
        return;
    const QVariantList r = formulaRow(current.row());
    if (r.value(Flx).toInt() != TermRow)
        return;
    // Kept as a number because the model index doesn't outlive the reload in zshow().
    const int row = current.row();
    run([&] { m_model.deleteTerm(r[Fbh1].toInt(), r[Fbh].toInt(), r[Fbh3].toInt(), month()); });
    zshow();
    const int count = m_formulaRows->rowCount();
    // Selects the row that moved up, or the last one: after deleting row 41 of 0 to 41, 41 rows
    // remain and min(41, 40) gives 40.
    if (count > 0)
        m_formulaGrid->view()->setCurrentIndex(m_formulaRows->index(std::min(row, count - 1), Fxm));
}

// Needs a current row in both grids: the account to add, and a row of the item that receives it.
void Tzbbxdf1::DBGridEh2DblClick()
{
    const QModelIndex account = m_accountGrid->view()->currentIndex();
    const QModelIndex target = m_formulaGrid->view()->currentIndex();
    if (!account.isValid() || !target.isValid())
        return;
    // Taken before addAccount(), which reloads the list and drops its current row. The reloaded
    // list may be shorter, hence the check against the new count.
    const int next = account.row() + 1;
    addAccount(target.row(), m_accountQuery->value(account.row(), 1).toString());
    // Repeated double clicks add the accounts one after another.
    if (next < m_accountRows->rowCount())
        m_accountGrid->view()->setCurrentIndex(m_accountRows->index(next, 1));
}

// Used by double click and by drop. The row only tells which item is meant, so any row of that
// item will do; where the new term goes is up to addTerm().
void Tzbbxdf1::addAccount(int formulaRow, const QString &code)
{
    if (formulaRow < 0 || formulaRow >= m_formulaRows->rowCount() || code.isEmpty())
        return;
    const QVariantList r = this->formulaRow(formulaRow);
    // Looks at the stored title, not the shown one, which is blank on later terms of an item. A
    // row without a stored title can't take an account.
    if (r.value(Fxm).toString().isEmpty())
        return;
    const int side = r[Fbh1].toInt(), row = r[Fbh].toInt();
    // Stays 0 when addTerm() throws, so 0 covers both an error and a term that wasn't added; the
    // grids are then left as they are.
    int position = 0;
    run([&] { position = m_model.addTerm(side, row, code, month()); });
    if (position == 0)
        return;
    zshow();
    // The rows were reloaded, so the term is looked up by item, side and code. The first match
    // becomes current.
    for (int i = 0; i < m_formulaRows->rowCount(); ++i)
        if (m_formulaQuery->value(i, Fbh).toInt() == row && m_formulaQuery->value(i, Fbh1).toInt() == side &&
            m_formulaQuery->value(i, Fkmbh).toString() == code) {
            m_formulaGrid->view()->setCurrentIndex(m_formulaRows->index(i, Fkmbh));
            break;
        }
}

// Reloads everything the window shows; called after each change of the terms. Headers, hidden
// columns and widths are set again each time because the query is new.
void Tzbbxdf1::zshow()
{
    // Read before the reload, which would otherwise lose the scroll position; -1 when the grid has
    // no rows.
    const int top = m_formulaGrid->view()->rowAt(0);
    m_formulaQuery->setQuery(m_db, kFormulaSql);
    // addAccount() and N2Click() go by the row count, so the whole table has to be loaded.
    m_formulaQuery->fetchAll();
    const QStringList captions = {QString(), QStringLiteral("报表项目"), QStringLiteral("+/-"),
                                  QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("年初数"),
                                  QStringLiteral("期末数")};
    for (int c = 0; c < captions.size(); ++c)
        m_formulaQuery->setHeaderLabel(c, captions.at(c));
    QTableView *view = m_formulaGrid->view();
    // Hidden but still queried: the painting and the changes need them.
    for (int c : {Flx, Fbh, Fbh3, Fbh2, Fbh1})
        view->setColumnHidden(c, true);
    // Codes and names as wide as they are (a cut name misleads); the items
    // take what the sign and the two amounts leave.
    // (The rows come after the first fill: leave room for the scroll bar.)
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    // With a viewport of 800 and a scroll bar of 16, 800 - 30 - 240 - 4 - 16 leaves 510 for item,
    // code and name. If code and name take 60 and 150, the item gets 300; if they take 460, it
    // gets a third, 170.
    const int width = std::max(240, view->viewport()->width() - 30 - 2 * 120 - 4 - scrollBar);
    view->setColumnWidth(Fadddel, 30);
    view->resizeColumnToContents(Fkmbh);
    view->resizeColumnToContents(Fkmmc);
    view->setColumnWidth(Fxm, std::max(width / 3, width - view->columnWidth(Fkmbh) - view->columnWidth(Fkmmc)));
    // A long item ("负债和所有者权益总计") shows whole; the grid scrolls sideways then.
    m_formulaGrid->widenToContents(Fxm);
    view->setColumnWidth(Fs1, 120);
    view->setColumnWidth(Fs2, 120);
    m_formulaGrid->setColumnFormat(Fs1, QStringLiteral("#,##0.00"));
    m_formulaGrid->setColumnFormat(Fs2, QStringLiteral("#,##0.00"));
    if (top > 0)
        view->scrollTo(m_formulaRows->index(top, Fxm), QAbstractItemView::PositionAtTop);
    // Comes last, since which accounts count as uncovered depends on the terms just changed.
    bdbshow();
}

// Reloads the account list for the ticked boxes and the month. It is also called directly when a
// box is toggled, as the formulas don't change then.
void Tzbbxdf1::bdbshow()
{
    QStringList leading;
    for (int i = 0; i < m_leading.size(); ++i)
        if (!m_leading[i]->isHidden() && m_leading[i]->isChecked())
            leading << m_leadingChars.at(i);
    QVariantList params;
    // Fills params with the values for the statement it returns, so the two must be passed on
    // together.
    const QString sql = m_model.accountListSql(leading, m_uncovered->isChecked(), params, month());
    m_accountQuery->setQuery(m_db, sql, params);
    m_accountQuery->fetchAll();
    const auto columns = m_model.accountColumns();
    m_accountQuery->setHeaderLabel(1, QStringLiteral("科目编号"));
    m_accountQuery->setHeaderLabel(2, QStringLiteral("科目名称"));
    QTableView *view = m_accountGrid->view();
    view->setColumnHidden(0, true);
    QList<int> sums;
    for (int i = 0; i < columns.size(); ++i) {
        // Query columns 0 to 2 are flag, code and name, so the first amount column is 3, the
        // second 4, and so on.
        const int c = 3 + i;
        m_accountQuery->setHeaderLabel(c, columns.at(i).caption);
        m_accountGrid->setColumnFormat(c, QStringLiteral("#,##0.00"));
        sums << c;
    }
    m_accountGrid->sumColumns(sums);
    // As wide as the codes, names, amounts and sums shown: the panel keeps
    // to its room where it can.
    for (int c = 1; c < 3 + columns.size(); ++c) {
        view->resizeColumnToContents(c);
        m_accountGrid->widenToContents(c);
    }
}

// 0 copies, 1 saves to the intermediate database and any other number sends to the working paper;
// always the formula grid, whatever grid has the focus.
void Tzbbxdf1::copyAndSendButton(int which)
{
    app::Tzcopyandfsf form(m_formulaGrid, m_formulaQuery, m_db, this);
    if (which == 0)
        form.zcopy();
    else if (which == 1)
        form.zinsert2k(m_formulaQuery, m_formulaGrid);
    else
        form.sendToPaper();
}

void Tzbbxdf1::formulaMenu(QMenu &menu)
{
    using Item = app::CopyAndSendItem;
    QAction *remove = menu.addAction(QStringLiteral("删除"));
    remove->setObjectName("N2");
    connect(remove, &QAction::triggered, this, &Tzbbxdf1::N2Click);
    menu.addSeparator();
    app::addCopyAndSendActions(menu, m_formulaGrid, m_formulaQuery, m_db,
                               {Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper},
                               QStringLiteral("查询"));
}

void Tzbbxdf1::accountMenu(QMenu &menu)
{
    using Item = app::CopyAndSendItem;
    app::addCopyAndSendActions(menu, m_accountGrid, m_accountQuery, m_db,
                               {Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper},
                               QStringLiteral("查询"));
}

// Handles dragging on both viewports. Returning true keeps an event from the view; the rest goes
// on to the dialog and the view.
bool Tzbbxdf1::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *accounts = m_accountGrid->view()->viewport();
    QWidget *formulas = m_formulaGrid->view()->viewport();
    if (watched == accounts) {
        // Only remembered; the press still reaches the view, which selects the row as usual.
        if (event->type() == QEvent::MouseButtonPress)
            m_dragStart = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            // The account is the one under the press, not the one the mouse has reached by now.
            const QModelIndex index = m_accountGrid->view()->indexAt(m_dragStart);
            // Small movements during a click stay below Qt's drag distance and start nothing.
            if ((e->buttons() & Qt::LeftButton) && index.isValid() &&
                (e->position().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
                auto *mime = new QMimeData;
                mime->setData(kAccountMime, m_accountQuery->value(index.row(), 1).toString().toUtf8());
                auto *drag = new QDrag(accounts);
                drag->setMimeData(mime);
                // Returns only when the drag has ended, so a drop on the formulas runs
                // addAccount() and reloads this list in the meantime. The code was therefore
                // copied into the mime data first; index must not be used afterwards.
                drag->exec(Qt::CopyAction);
                return true;
            }
        }
    } else if (watched == formulas) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Enter and move events both derive from QDropEvent, so one cast serves for the two.
            auto *e = static_cast<QDropEvent *>(event);
            const bool over = m_formulaGrid->view()->indexAt(e->position().toPoint()).isValid();
            if (e->mimeData()->hasFormat(kAccountMime) && over)
                e->acceptProposedAction();
            else
                e->ignore();
            // Swallowed even when refused, or the view's own drag handling could decide otherwise.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            const QModelIndex target = m_formulaGrid->view()->indexAt(e->position().toPoint());
            // Checked again at the drop itself; below the last row there is no item, and nothing
            // is added.
            if (target.isValid() && e->mimeData()->hasFormat(kAccountMime)) {
                e->acceptProposedAction();
                addAccount(target.row(), QString::fromUtf8(e->mimeData()->data(kAccountMime)));
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ad::reports
