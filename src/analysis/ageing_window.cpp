/*
 * Runs the ageing analysis and shows its result. The main window passes a period and a grouping to
 * the engine, which runs under a progress dialog, then loads its grid from zwlk with the columns,
 * captions and footers that the settings ask for. Several windows share zwlk, so each successful
 * run gets a number and a process-wide holder remembers whose result the table contains; a refresh
 * that finds another number there first repeats its own last run. Smaller dialogs choose the end
 * month, edit the column list and show the lines behind a row.
 */
#include "analysis/ageing_window.h"

#include "app/data_changed_line.h"
#include "app/input_checks.h"
#include "app/stale_ledger_line.h"
#include "analysis/ageing_view.h"
#include "app/column_width_service.h"
#include "books/account_inquiry.h"
#include "platform/db/query_model.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/job_window.h"
#include "platform/ui/range_spin_box.h"
#include "platform/ui/text_fit.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::analysis {

namespace {

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The width rule of the grids: 120, or 12 pixels a character when the stored
// width asks for more.
int columnWidthOf(db::Database &db, const QString &field)
{
    // Stays 0 when the stored width cannot be read, which gives 120. A stored 15 also gives 120 (8
    // * 15 is not above it), while 16 gives 12 * 16 = 192.
    int w = 0;
    try {
        w = app::zgetzdwidth(db, "0", "wlk", field);
    } catch (const db::DbError &) {
    }
    return 8 * w > 120 ? 12 * w : 120;
}

} // namespace

// ---------------------------------------------------------------- Tzwlzf3

bool Tzwlzf3::run(db::Database &project, const QString &qsny, const QString &zzny, AgeingGrouping grouping,
                  QWidget *parent, QString *failure)
{
    ui::JobWindow w(QStringLiteral("生成帐龄"), parent);
    w.setObjectName("zwlzf3");
    bool ok = false;
    // The job captures locals by reference, which holds because exec() below does not return
    // before the window closes.
    w.setJob([&] {
        try {
            AgeingEngine(project).zrun(qsny, zzny, grouping, [&](int p) {
                w.setProgress(p);
                w.refresh();
            });
            // Reached when zrun returns without throwing, so either exception leaves ok false.
            ok = true;
        } catch (const AgeingError &e) {
            if (failure)
                *failure = e.message;
        } catch (const db::DbError &e) {
            if (failure)
                *failure = e.fullText();
        }
        // Called after a failure as well, since exec() waits for the window to end.
        w.finish(true);
    });
    w.exec();
    return ok;
}

// ---------------------------------------------------------------- Tzwlf2

Tzwlf2::Tzwlf2(const QStringList &years, int nd, int yf, QWidget *parent) : QDialog(parent), zwl2_nd(nd), zwl2_yf(yf)
{
    setObjectName("zwlf2");
    setWindowTitle(QStringLiteral("往来时间设置"));
    m_years = new QComboBox(this);
    m_years->addItems(years);
    m_months = new QComboBox(this);
    // Padded to two digits, the same form that the findText for yf below looks up.
    for (int m = 1; m <= 12; ++m)
        m_months->addItem(QStringLiteral("%1").arg(m, 2, 10, QChar('0')));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setSelectionMode(QCalendarWidget::NoSelection);
    // 0 stands for no year. A year that is not in the list also ends at -1, because findText
    // returns that when it finds nothing.
    m_years->setCurrentIndex(nd != 0 ? m_years->findText(QString::number(nd)) : -1);
    m_months->setCurrentIndex(yf != 0 ? m_months->findText(QStringLiteral("%1").arg(yf, 2, 10, QChar('0'))) : -1);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("年度"), this));
    top->addWidget(m_years);
    top->addWidget(new QLabel(QStringLiteral("月份"), this));
    top->addWidget(m_months);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_calendar);
    // Connected after the initial choices, so setting those does not move the calendar; the direct
    // call below does it once for both.
    connect(m_years, &QComboBox::currentIndexChanged, this, [this] { moveCalendar(); });
    connect(m_months, &QComboBox::currentIndexChanged, this, [this] { moveCalendar(); });
    moveCalendar();
}

void Tzwlf2::moveCalendar()
{
    const int y = m_years->currentText().toInt();
    const int m = m_months->currentText().toInt();
    // An empty box reads as 0. With one of the two chosen, the calendar keeps the other part of
    // the page it is showing.
    if (y > 0 || m > 0)
        m_calendar->setCurrentPage(y > 0 ? y : m_calendar->yearShown(), m > 0 ? m : m_calendar->monthShown());
}

// Escape and the window's close button both end up here through reject(), so overriding this one
// method covers every normal way of closing.
void Tzwlf2::done(int r)
{
    // No OK button: closing keeps a complete choice.
    if (m_years->currentIndex() >= 0 && m_months->currentIndex() >= 0) {
        zwl2_nd = m_years->currentText().toInt();
        zwl2_yf = m_months->currentText().toInt();
        QDialog::done(QDialog::Accepted);
        return;
    }
    // An incomplete choice must not count as accepted: timeClick takes the year and month from the
    // dialog when the result is Accepted.
    QDialog::done(r == QDialog::Accepted ? QDialog::Rejected : r);
}

// ---------------------------------------------------------------- Tzwlzf4

Tzwlzf4::Tzwlzf4(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_db(std::move(project))
{
    setObjectName("zwlzf4");
    setWindowTitle(QStringLiteral("调整显示内容"));
    m_grid = new QTableWidget(0, 2, this);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("是否显示")});
    m_grid->setColumnWidth(0, 100);
    m_grid->setColumnWidth(1, 50);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *up = button("Button1", QStringLiteral("∧"), this);
    auto *down = button("Button2", QStringLiteral("∨"), this);
    auto *side = new QVBoxLayout;
    side->addStretch();
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch();
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addLayout(side);
    resize(260, 460);
    connect(up, &QPushButton::clicked, this, [this] { moveClick(true); });
    connect(down, &QPushButton::clicked, this, [this] { moveClick(false); });
    // itemChanged also fires for changes made by code, hence the m_loading test. A tick goes to
    // ZWLK5 at once; there is no later step that saves or cancels it.
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_loading || item->column() != 1)
            return;
        try {
            AgeingView::setShown(*m_db, item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, this);
        }
    });
    // The rows have to be in place before the column is sized to its contents.
    zShow();
    // The title "是否显示" is wider than the boxes under it; the list is as
    // wide as its two columns, so that the window's edge cuts neither.
    m_grid->resizeColumnToContents(1);
    m_grid->setColumnWidth(1, qMax(m_grid->columnWidth(1), ui::headerTitleWidth(m_grid->horizontalHeader(), 1)));
    m_grid->setMinimumWidth(m_grid->columnWidth(0) + m_grid->columnWidth(1) + 2 * m_grid->frameWidth()
                            + m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid) + 4);
}

void Tzwlzf4::zShow()
{
    // Filling the grid raises itemChanged, and without this flag the handler would write the
    // values just read back to ZWLK5.
    m_loading = true;
    QVector<AgeingView::ListedColumn> columns;
    // After a failed read the list stays empty and the grid is shown without rows.
    try {
        columns = AgeingView::listedColumns(*m_db);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    m_grid->setRowCount(int(columns.size()));
    int select = 0;
    for (int r = 0; r < columns.size(); ++r) {
        auto *name = new QTableWidgetItem(columns[r].caption);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Both cells of a row carry bh: moveClick reads it from the name, the tick handler from
        // the check box.
        name->setData(Qt::UserRole, columns[r].bh);
        auto *shown = new QTableWidgetItem;
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        shown->setCheckState(columns[r].shown ? Qt::Checked : Qt::Unchecked);
        shown->setData(Qt::UserRole, columns[r].bh);
        m_grid->setItem(r, 0, name);
        m_grid->setItem(r, 1, shown);
        // The moved column is found again by its caption, because the swap gave it a new bh.
        // Selecting it lets the user press the same arrow repeatedly.
        if (!m_lastMoved.isEmpty() && columns[r].caption.startsWith(m_lastMoved))
            select = r;
    }
    if (!columns.isEmpty())
        m_grid->setCurrentCell(select, 0);
    m_loading = false;
}

void Tzwlzf4::moveClick(bool up)
{
    const int row = ui::chosenRowNumber(m_grid);
    // Without a chosen row the first test fails and the second is not asked. The second gets the
    // row the column would move to, one above or one below.
    if (!ui::requireChosen(row >= 0, QStringLiteral("要移动的栏目"), this)
        || !ui::requireMovable(up ? row - 1 : row + 1, m_grid->rowCount(), this))
        return;
    // Taken before the refresh, which replaces the grid's items.
    m_lastMoved = m_grid->item(row, 0)->text();
    try {
        AgeingView::moveColumn(*m_db, m_grid->item(row, 0)->data(Qt::UserRole).toInt(), up);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // Also runs after a failed move, so the grid shows the order that ZWLK5 really has.
    zShow();
}

// ---------------------------------------------------------------- Tzwlzf5

Tzwlzf5::Tzwlzf5(db::DatabasePtr project, QString kmbh, QString dwbh, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_kmbh(std::move(kmbh)), m_dwbh(std::move(dwbh))
{
    setObjectName("zwlzf5");
    setWindowTitle(QStringLiteral("往来分析明细"));
    m_grid = new ResultGrid(m_db, tool("往来分析").sheetWord, this);
    m_grid->setObjectName("DBGridEh1");
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid);
    resize(820, 460);
    // Opens the inquiry for the account this dialog was made for, whichever line is clicked. When
    // the result was grouped by unit there is no account and nothing happens.
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this] {
        if (!m_kmbh.isEmpty())
            books::lcz(m_kmbh);
    });
    zShow();
}

void Tzwlzf5::zShow()
{
    QVariantList params;
    try {
        m_grid->load(AgeingView::detailSql(m_dwbh, m_kmbh, params), params);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    const QStringList names = m_grid->columnNames();
    for (int c = 0; c < names.size(); ++c) {
        m_grid->view()->setColumnWidth(c, columnWidthOf(*m_db, names[c]));
        QString caption;
        // A failed lookup is ignored per column, so the remaining columns still get their width
        // and caption.
        try {
            // Field names are compared without regard to case, and the earliest row wins if a
            // field is listed twice.
            caption = m_db->scalar("SELECT zdnamec FROM zfind2v2 WHERE knamee = 'WLK' AND klx = 0 AND zdnamee = ?1 "
                                   "COLLATE NOCASE ORDER BY rowid LIMIT 1",
                                   {names[c]})
                          .toString();
        } catch (const db::DbError &) {
        }
        m_grid->dataset()->setHeaderLabel(c, caption);
    }
}

// ---------------------------------------------------------------- Tzwlzf1

std::function<void(QDialog &)> &Tzwlzf1::dialogRunner()
{
    // A static returned by reference: assigning to it changes how every window of this class opens
    // its dialogs, until it is assigned again.
    static std::function<void(QDialog &)> runner = [](QDialog &d) { d.exec(); };
    return runner;
}

Tzwlzf1::Tzwlzf1(db::DatabasePtr project, QWidget *parent) : AnalysisWindow(tool("往来分析"), std::move(project), parent)
{
    setObjectName("zwlzf1");
    auto *groups = new QGroupBox(QStringLiteral("汇总列示条件："), this);
    auto *groupLay = new QHBoxLayout(groups);
    m_groupings = new QButtonGroup(this);
    // The ids run from 1 to 4 in the order of the captions and are cast to AgeingGrouping in
    // grouping(), so a new or moved caption has to keep step with that enum.
    int id = 1;
    for (const char *g : {"单位代码", "科目代码", "单位+科目代码", "科目+单位代码"}) {
        auto *r = new QRadioButton(QString::fromUtf8(g), groups);
        m_groupings->addButton(r, id++);
        groupLay->addWidget(r);
    }
    m_groupings->button(2)->setChecked(true);
    // Both months stand until showEvent replaces them with the kept period; a month that is not
    // stored leaves its default in place.
    m_start = new QLineEdit(QStringLiteral("199712"), this);
    m_start->setObjectName("Edit1");
    m_end = new QLineEdit(QStringLiteral("200112"), this);
    m_end->setObjectName("Edit2");
    for (QLineEdit *e : {m_start, m_end})
        e->setFixedWidth(80);
    auto *time = button("Button3", QStringLiteral("时间调整"), this);
    auto *run = button("Button1", QStringLiteral("执行"), this);
    m_frozen = new ui::RangeSpinBox(QStringLiteral("冻结列数"), 1, 10, this);
    m_frozen->setObjectName("SpinEdit1");
    m_frozen->setValue(1);
    m_nonZero = new QCheckBox(QStringLiteral("非零"), this);
    auto *columns = button("Button2", QStringLiteral("调整显示"), this);
    m_grid = addResultGrid("DBGridEh1");
    m_grid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto *period = new QGridLayout;
    period->addWidget(new QLabel(QStringLiteral("起始年月"), this), 0, 0);
    period->addWidget(new QLabel(QStringLiteral("终止年月"), this), 0, 1);
    period->addWidget(m_start, 1, 0);
    period->addWidget(m_end, 1, 1);
    period->addWidget(time, 1, 2);
    // Two rows: in one the controls are wider than a tool window on a
    // 1024-pixel screen, whose edge cut the last button.
    auto *top = new QHBoxLayout;
    top->addWidget(groups);
    top->addLayout(period);
    top->addStretch();
    auto *actions = new QHBoxLayout;
    actions->addWidget(run);
    actions->addWidget(new QLabel(QStringLiteral("冻结"), this));
    actions->addWidget(m_frozen);
    actions->addWidget(m_nonZero);
    actions->addWidget(columns);
    actions->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(actions);
    lay->addWidget(m_grid, 1);
    resize(1000, 560);

    connect(m_frozen, &ui::RangeSpinBox::acceptedValueChanged, this, [this](int n) {
        if (!m_grid->isLoaded())
            return;
        // With two columns or fewer nothing is frozen, the same limit that zshow applies after
        // loading.
        if (m_shownColumns <= 2)
            return m_grid->setFrozenColumns(0);
        // The grid may freeze fewer columns than asked, and the box is then set to the number it
        // reports. Comparing with n avoids setting a value that is already right; 0 is left out
        // because the box starts at 1.
        if (const int frozen = m_grid->freezeAsAsked(n); frozen >= 1 && frozen != n)
            m_frozen->setValue(frozen);
    });
    // idClicked answers the user's clicks, not the setChecked above. The call is written
    // this->run() because a local button named run hides the method here.
    connect(m_groupings, &QButtonGroup::idClicked, this, [this] { this->run(); });
    connect(run, &QPushButton::clicked, this, [this] { this->run(); });
    connect(time, &QPushButton::clicked, this, [this] { timeClick(); });
    // The filter is part of the SELECT, so a refresh is enough and the engine need not run again
    // if zwlk still holds this window's result.
    connect(m_nonZero, &QCheckBox::clicked, this, [this] { zshow(); });
    connect(columns, &QPushButton::clicked, this, [this] { columnsClick(); });
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { DBGridEh1DblClick(row); });
}

AgeingGrouping Tzwlzf1::grouping() const
{
    // checkedId() is -1 when no button is checked; the bound turns that into 1 instead of casting
    // a value outside the four groupings.
    return AgeingGrouping(qBound(1, m_groupings->checkedId(), 4));
}

void Tzwlzf1::showEvent(QShowEvent *e)
{
    AnalysisWindow::showEvent(e);
    // Show events come again whenever the window is hidden and shown. Restoring each time would
    // overwrite a period typed since.
    if (m_shown)
        return;
    m_shown = true;
    try {
        const AgeingView::Period p = AgeingView::restorePeriod(*project());
        if (!p.end.isEmpty())
            m_end->setText(p.end);
        if (!p.start.isEmpty())
            m_start->setText(p.start);
    } catch (const db::DbError &err) {
        ui::Dialogs::error(err.fullText(), {}, this);
    }
    // Nothing to show before this window runs: the stored result is another
    // window's, or another session's.
    zshow();
}

QString Tzwlzf1::periodProblem() const
{
    // The start month may be left empty, in which case the end month is checked alone; otherwise
    // the two are checked as a range.
    return m_start->text().isEmpty() ? app::monthProblem(m_end->text(), QStringLiteral("终止年月"))
                                     : app::monthRangeProblem(m_start->text(), m_end->text());
}

void Tzwlzf1::closeEvent(QCloseEvent *e)
{
    // A period that would be refused is not offered again next time.
    try {
        if (periodProblem().isEmpty())
            AgeingView::savePeriod(*project(), m_start->text(), m_end->text());
    } catch (const db::DbError &err) {
        ui::Dialogs::error(err.fullText(), {}, this);
    }
    // Outside the try block, so a failed save is reported but does not keep the window open.
    AnalysisWindow::closeEvent(e);
}

void Tzwlzf1::run()
{
    if (m_end->text().isEmpty())
        return;
    if (!project()->tableExists("wlk")) {
        ui::Dialogs::information(QStringLiteral("没有往来帐库"), {}, this);
        return;
    }
    // The checks come before clear(), so a refused period leaves the earlier result on screen.
    if (refused(periodProblem()))
        return;
    m_grid->clear();
    if (m_start->text().isEmpty())
        ui::Dialogs::information(QStringLiteral("请设置起止时间"), {}, this);
    runEngine(m_start->text(), m_end->text(), grouping());
    zshow();
}

namespace {
// The run whose result zwlk holds now.
quint64 &zwlkHolder()
{
    // Starts at 0 in each process, so a zwlk filled in an earlier session belongs to no window.
    static quint64 id = 0;
    return id;
}
} // namespace

bool Tzwlzf1::runEngine(const QString &start, const QString &end, AgeingGrouping g)
{
    // The unit lines of WLK are the conversion's (the ledger's 项目余额数 rows
    // are left out): the figures of this run are the vouchers' as they are,
    // whatever the ledger's age.
    const app::ReadingFor reading(this);
    QString failure;
    if (!Tzwlzf3::run(*project(), start, end, g, this, &failure)) {
        ui::Dialogs::warning(failure, {}, this);
        return false;
    }
    // The run's job window reads the unit lines: the result says when they change.
    app::watchRunSources(this, *project(), {QStringLiteral("wlk")});
    // Numbers begin at 1, since 0 means no run. Example: window A runs as 1 and window B as 2;
    // when A refreshes it finds 2, runs again as 3, and B is then the one that must repeat its
    // run. The settings are stored with the number, because the controls may change before that
    // happens.
    static quint64 runs = 0;
    m_result = {++runs, start, end, g};
    zwlkHolder() = m_result.id;
    return true;
}

bool Tzwlzf1::holdsResult() const
{
    // The test for 0 is needed because before the first run the holder is 0 too, and the two would
    // match.
    return m_result.id != 0 && zwlkHolder() == m_result.id;
}

void Tzwlzf1::zshow()
{
    // Reset before the early returns, so a cleared grid does not keep the total or column count of
    // the previous result.
    m_ageTotal = 0;
    m_shownColumns = 0;
    if (m_result.id == 0) {
        m_grid->clear();
        return;
    }
    // Another window ran since: this window's result is made again from its
    // own settings.
    if (!holdsResult() && !runEngine(m_result.start, m_result.end, m_result.grouping)) {
        // Forgetting the result stops later refreshes from repeating the failing run; the user has
        // to start a new one.
        m_result = {};
        m_grid->clear();
        return;
    }
    // Taken from the run, not from the radio buttons, because the rows in zwlk were grouped by it.
    const AgeingGrouping grouping = m_result.grouping;
    QVector<ShownColumn> columns;
    try {
        columns = AgeingView::shownColumns(*project());
        const QString sql = AgeingView::resultSql(columns, grouping, m_nonZero->isChecked());
        // No column is marked as shown in ZWLK5, so there is no statement to load.
        if (sql.isEmpty()) {
            m_grid->clear();
            return;
        }
        m_grid->load(sql);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    QTableView *view = m_grid->view();
    // Two passes, because a share needs the total of the age columns first. With sums of 300 in y3
    // and 100 in y4 the total is 400, and the second pass writes 300.00=75.00% and 100.00=25.00%.
    for (int c = 0; c < columns.size(); ++c) {
        view->setColumnWidth(c, m_grid->isFloating(c) ? 120 : columnWidthOf(*project(), columns[c].field));
        if (m_grid->isFloating(c) && AgeingView::isAgeColumn(columns[c].field))
            m_ageTotal += m_grid->footerSumOf(c);
    }
    for (int c = 0; c < columns.size(); ++c) {
        m_grid->dataset()->setHeaderLabel(c, columns[c].caption);
        // Set for false as well, so that a column hidden under the previous grouping comes back.
        view->setColumnHidden(c, AgeingView::hiddenByGrouping(columns[c].caption, grouping));
        if (m_grid->isFloating(c)) {
            m_grid->setFooterText(c, AgeingView::footerText(m_grid->footerSumOf(c), m_ageTotal,
                                                            AgeingView::isAgeColumn(columns[c].field)));
            m_grid->widenToContents(c);
        }
    }
    m_shownColumns = int(columns.size());
    m_grid->setFrozenColumns(m_shownColumns > 2 ? m_frozen->acceptedValue() : 0);
}

void Tzwlzf1::timeClick()
{
    const QString end = m_end->text();
    bool ok = false;
    // For 200112 this gives 2001 and, below, 12. Text that is not a number becomes 0, which the
    // dialog shows as no choice.
    int nd = end.left(4).toInt(&ok);
    if (!ok)
        nd = 0;
    int yf = end.mid(4, 2).toInt(&ok);
    if (!ok)
        yf = 0;
    QStringList years;
    // If the years cannot be read the list is empty. No year can then be chosen, so the dialog
    // ends rejected and the end month stays.
    try {
        years = AgeingView::offeredYears(*project(), QDate::currentDate().year());
    } catch (const db::DbError &) {
    }
    Tzwlf2 dialog(years, nd, yf, this);
    dialogRunner()(dialog);
    // The month is padded, so 2001 and 3 become 200103. Changing the text does not start a run.
    if (dialog.result() == QDialog::Accepted)
        m_end->setText(QStringLiteral("%1%2").arg(dialog.zwl2_nd).arg(dialog.zwl2_yf, 2, 10, QChar('0')));
}

void Tzwlzf1::columnsClick()
{
    Tzwlzf4 dialog(project(), this);
    dialogRunner()(dialog);
    // The dialog writes its changes as they are made, so the grid is refreshed however it was
    // closed.
    zshow();
}

Tzwlzf5 *Tzwlzf1::DBGridEh1DblClick(int row, bool show)
{
    if (!m_grid->isLoaded() || row < 0 || row >= m_grid->rowCount())
        return nullptr;
    const int account = m_grid->columnIndex("KMBH");
    const int unit = m_grid->columnIndex("DWBH");
    const AgeingGrouping g = m_result.grouping;
    // Checked before the cells are read, because columnIndex is negative for a key column that is
    // not in the result.
    const QString message = AgeingView::missingKeyMessage(g, unit >= 0, account >= 0);
    if (!message.isEmpty()) {
        ui::Dialogs::information(message, {}, this);
        return nullptr;
    }
    // The key that the grouping does not use stays empty, which detailSql takes as no restriction:
    // an account row lists that account's lines for all units.
    const QString zwlz5_dwbh = g != AgeingGrouping::Account ? m_grid->value(row, unit).toString() : QString();
    const QString zwlz5_kmbh = g != AgeingGrouping::Unit ? m_grid->value(row, account).toString() : QString();
    auto *detail = new Tzwlzf5(project(), zwlz5_kmbh, zwlz5_dwbh, this);
    if (show) {
        // The dialog deletes itself on closing, so the pointer must not be used after the runner
        // and nullptr is returned instead.
        detail->setAttribute(Qt::WA_DeleteOnClose);
        dialogRunner()(*detail);
        return nullptr;
    }
    return detail;
}

} // namespace ad::analysis
