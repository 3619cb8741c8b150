/*
 * Three windows drive the graph analysis. The main one picks accounts, months, measure and chart
 * kind; the chooser ticks months; the chart window draws a finished ChartData and never touches
 * the database. Main window and chooser each hold their own GraphAnalysis over the same project
 * database, so they share state through its tables rather than in memory. For that reason a change
 * is written first and the lists are then read back. On its first show the main window needs
 * ledger months, runs the chooser and data generation if no months are offered yet, then fills its
 * lists.
 */
#include "analysis/graph_window.h"

#include "app/data_changed_line.h"
#include "app/account_picker.h"
#include "app/tree_file.h"
#include "books/account_inquiry.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/tree_drop.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPieSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>

namespace ad::analysis {

namespace {

// The object name is what findChild can look the button up by; the parent owns the button.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Runs `work` and turns a GraphError or DbError into a dialog; any other exception passes through.
// Many callers ignore the result, so what they use afterwards must have a sensible value from
// before the call, as when a list stays empty.
template <class F>
bool guarded(QWidget *parent, F &&work)
{
    try {
        work();
        return true;
    } catch (const GraphError &e) {
        ui::Dialogs::warning(e.message, {}, parent);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, parent);
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- Tzzbfxf3

Tzzbfxf3::Tzzbfxf3(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_db(std::move(project)), m_graph(*m_db)
{
    // m_graph is built on *m_db, not on the parameter, which has been moved from by then. m_db
    // therefore has to stay declared before m_graph in the class.
    setObjectName("zzbfxf3");
    setWindowTitle(QStringLiteral("选择月份年度"));
    m_multi = new QRadioButton(QStringLiteral("多年度"), this);
    m_one = new QRadioButton(QStringLiteral("一年"), this);
    m_grid = new QTableWidget(0, 2, this);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("月份"), QStringLiteral("是/否")});
    m_grid->setColumnWidth(0, 100);
    m_grid->setColumnWidth(1, 50);
    m_grid->verticalHeader()->hide();
    auto *top = new QHBoxLayout;
    top->addWidget(m_multi);
    top->addWidget(m_one);
    top->addStretch();
    // Every switch is stored at once; 确定 only closes.
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    lay->addLayout(bottom);
    resize(220, 420);
    // When the mode is neither multi-year nor "2", both radio buttons stay off. Missing months are
    // added here, before zShow at the end of the constructor, so that the first listing already
    // contains them.
    guarded(this, [&] {
        if (m_graph.multiYear())
            m_multi->setChecked(true);
        else if (m_db->scalar("SELECT zyesno FROM flzyfzb3 LIMIT 1").toString() == "2")
            m_one->setChecked(true);
        m_graph.addMissingMonths();
    });
    connect(m_multi, &QRadioButton::clicked, this, [this] { multiYearClick(); });
    connect(m_one, &QRadioButton::clicked, this, [this] { oneYearClick(); });
    // itemChanged also fires when the code itself fills the grid, so m_loading keeps zShow from
    // writing back what it has just read. The month to store comes from the tick cell's UserRole
    // data, not from the text beside it.
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_loading || item->column() != 1)
            return;
        guarded(this, [&] { m_graph.setChosen(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked); });
    });
    zShow();
}

void Tzzbfxf3::zShow()
{
    // Stays set during the whole fill. guarded swallows database errors, so the reset below is
    // reached after a failed read too and later ticks are still stored.
    m_loading = true;
    guarded(this, [&] {
        const auto months = m_graph.offeredMonths();
        m_grid->setRowCount(int(months.size()));
        for (int r = 0; r < months.size(); ++r) {
            auto *month = new QTableWidgetItem(months[r].yf);
            // Enabled without the editable or selectable flag: the month can be neither retyped
            // nor selected.
            month->setFlags(Qt::ItemIsEnabled);
            auto *chosen = new QTableWidgetItem;
            chosen->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // Both "2" and the empty mark of a month just added show as unticked.
            chosen->setCheckState(months[r].zyesno == "1" ? Qt::Checked : Qt::Unchecked);
            chosen->setData(Qt::UserRole, months[r].yf);
            m_grid->setItem(r, 0, month);
            m_grid->setItem(r, 1, chosen);
        }
    });
    m_loading = false;
}

void Tzzbfxf3::multiYearClick()
{
    // The choice is rewritten in the database, and zShow then reloads the ticks. The reload runs
    // after an error as well, so the grid shows what is really stored.
    guarded(this, [&] { m_graph.chooseMultiYear(); });
    zShow();
}

void Tzzbfxf3::oneYearClick()
{
    guarded(this, [&] { m_graph.chooseOneYear(); });
    zShow();
}

// ---------------------------------------------------------------- Txchartf

Txchartf::Txchartf(const ChartData &data, QWidget *parent) : QWidget(parent)
{
    setObjectName("xchartf");
    // The window frees itself when closed, so a pointer to it is good only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(data.title);
    m_chart = new QChart;
    m_chart->setTitle(data.title);
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    const bool pie = data.kind == ChartKind::Pie;
    if (pie) {
        const int n = int(data.series.size());
        for (int i = 0; i < n; ++i) {
            auto *s = new QPieSeries;
            s->setName(data.series[i].title);
            // Labels are looked up by the index of the value, so each series needs at least as
            // many labels as values.
            for (int p = 0; p < data.series[i].values.size(); ++p)
                s->append(data.series[i].labels[p], double(data.series[i].values[p]));
            // Side by side, one pie per account.
            s->setHorizontalPosition((i + 0.5) / n);
            // The size shrinks as pies are added: one pie gets min(0.9, 1.5) = 0.9, two get 0.75
            // at positions 0.25 and 0.75, three get 0.5.
            s->setPieSize(qMin(0.9, 1.5 / n));
            m_chart->addSeries(s);
            // The chart is the parent and owns the text. Titles are appended in series order,
            // because placePieTitles pairs them with the pies by index.
            auto *title = new QGraphicsSimpleTextItem(data.series[i].title, m_chart);
            title->setFont(m_chart->legend()->font());
            m_pieTitles << title;
        }
        // A month has one colour in every pie, so that one legend of the
        // months serves them all; each pie is named by its account below it.
        const QList<QAbstractSeries *> all = m_chart->series();
        for (QAbstractSeries *series : all) {
            // The cast holds because this branch adds nothing but pie series to the chart.
            const QList<QPieSlice *> slices = static_cast<QPieSeries *>(series)->slices();
            // Hues are spread evenly from 200. With 12 months slice 0 gets 200, slice 1 gets 230
            // and slice 6 gets (180 + 200) % 360 = 20. Odd slices are paler and brighter, which
            // helps to tell neighbours apart. A month keeps its colour across pies only while all
            // pies have the same number of slices.
            for (int p = 0; p < slices.size(); ++p)
                slices[p]->setColor(QColor::fromHsv((p * 360 / qMax<qsizetype>(1, slices.size()) + 200) % 360,
                                                    p % 2 ? 150 : 220, p % 2 ? 235 : 185));
            if (series != all.first())
                for (QLegendMarker *m : m_chart->legend()->markers(series))
                    m->setVisible(false);
        }
        m_chart->legend()->setAlignment(Qt::AlignRight);
        // The plot area is settled by layout and changes with each resize, so the titles are
        // placed from this signal and not here.
        connect(m_chart, &QChart::plotAreaChanged, this, &Txchartf::placePieTitles);
    } else if (!data.series.isEmpty()) {
        // With no series at all neither axis is made and m_categories stays null, which
        // fitCategoryLabels checks for.
        auto *x = new QBarCategoryAxis;
        m_categories = x;
        // The first series names the categories for all of them, so every series must cover the
        // same months in the same order.
        x->append(data.series.first().labels);
        auto *y = new QValueAxis;
        m_chart->addAxis(x, Qt::AlignBottom);
        m_chart->addAxis(y, Qt::AlignLeft);
        // Starting both at 0 keeps the zero line in view: values from 300 to 500 give a range of 0
        // to 500, values from -200 to -50 give -200 to 0.
        qint64 low = 0, high = 0;
        for (const ChartSeries &s : data.series)
            for (qint64 v : s.values) {
                low = qMin(low, v);
                high = qMax(high, v);
            }
        // If all values are 0 the range would have no height, so it becomes 0 to 1.
        // applyNiceNumbers then moves the ends to round figures.
        y->setRange(double(low), double(high == low ? low + 1 : high));
        y->applyNiceNumbers();
        y->setLabelFormat(QStringLiteral("%.0f"));  // the points are whole amounts
        if (data.kind == ChartKind::Bar) {
            // One bar series holds one set per account, which puts the accounts side by side
            // within each month.
            auto *bars = new QBarSeries;
            for (const ChartSeries &s : data.series) {
                auto *set = new QBarSet(s.title);
                for (qint64 v : s.values)
                    set->append(double(v));
                bars->append(set);
            }
            // A series can be attached to an axis only once both belong to the chart, so addSeries
            // comes first, here and for the lines below.
            m_chart->addSeries(bars);
            bars->attachAxis(x);
            bars->attachAxis(y);
        } else {
            for (const ChartSeries &s : data.series) {
                auto *line = new QLineSeries;
                line->setName(s.title);
                for (int p = 0; p < s.values.size(); ++p)
                    line->append(p, double(s.values[p]));
                m_chart->addSeries(line);
                line->attachAxis(y);
                // The category axis places point p in category p.
                line->attachAxis(x);
            }
        }
    }
    auto *zoomIn = button("Button1", QStringLiteral("放大"), this);
    auto *zoomOut = button("Button2", QStringLiteral("缩小"), this);
    auto *reset = button("Button3", QStringLiteral("恢复"), this);
    auto *left = button("Button4", QStringLiteral("←"), this);
    auto *right = button("Button5", QStringLiteral("→"), this);
    auto *up = button("Button6", QStringLiteral("↑"), this);
    auto *down = button("Button7", QStringLiteral("↓"), this);
    m_rotation = new QScrollBar(Qt::Horizontal, this);
    m_rotation->setObjectName("ScrollBar1");
    // The position is a percentage of a full turn; the handler below multiplies it by 3.6 to get
    // degrees.
    m_rotation->setRange(0, 100);
    m_rotation->setEnabled(pie);
    m_rotation->setToolTip(QStringLiteral("旋转（饼图）"));
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {zoomIn, zoomOut, reset, left, right, up, down})
        bar->addWidget(b);
    bar->addWidget(new QLabel(QStringLiteral("旋转"), this));
    bar->addWidget(m_rotation, 1);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(m_view, 1);
    resize(900, 560);
    connect(zoomIn, &QPushButton::clicked, this, &Txchartf::zoomIn);
    connect(zoomOut, &QPushButton::clicked, this, &Txchartf::zoomOut);
    connect(reset, &QPushButton::clicked, this, &Txchartf::zoomReset);
    // scroll moves the visible range, so the picture goes the opposite way. A positive x share
    // slides the curve left, as the arrow shows, and a negative y share slides it up.
    connect(left, &QPushButton::clicked, this, [this] { scrollBy(0.1, 0); });
    connect(right, &QPushButton::clicked, this, [this] { scrollBy(-0.1, 0); });
    connect(up, &QPushButton::clicked, this, [this] { scrollBy(0, -0.1); });
    connect(down, &QPushButton::clicked, this, [this] { scrollBy(0, 0.1); });
    connect(m_rotation, &QScrollBar::valueChanged, this, [this](int v) {
        for (QAbstractSeries *s : m_chart->series())
            if (auto *pieSeries = qobject_cast<QPieSeries *>(s)) {
                // Start and end move together and stay 360 degrees apart, so the pie remains a
                // full circle: position 25 gives 90 to 450.
                pieSeries->setPieStartAngle(v * 3.6);
                pieSeries->setPieEndAngle(v * 3.6 + 360);
            }
    });
    m_chart->zoomReset();
    // A first estimate from the view's width if the chart has no layout yet; resizeEvent repeats
    // it with later sizes.
    fitCategoryLabels();
}

void Txchartf::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCategoryLabels();
}

// Month labels that do not fit side by side stand upright instead of being
// cut to "2023...".
void Txchartf::fitCategoryLabels()
{
    // Pies and empty charts have no category axis, and a count of 0 would divide by zero below.
    if (!m_categories || m_categories->count() == 0)
        return;
    const QFontMetrics fm(m_categories->labelsFont());
    int widest = 0;
    for (const QString &label : m_categories->categories())
        widest = qMax(widest, fm.horizontalAdvance(label));
    // The plot area is known once the chart is laid out; before, the view's
    // width less the value axis is near enough.
    const qreal plot = m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : m_view->width() - 120;
    // A label needs its own width plus two average characters. With a widest label of 49 and
    // characters of 7 that is 63: twelve months on a plot 720 wide have 60 each and stand upright,
    // on 780 they have 65 and lie flat.
    const bool fits = widest + fm.averageCharWidth() * 2 <= plot / m_categories->count();
    m_categories->setLabelsAngle(fits ? 0 : -90);
}

void Txchartf::placePieTitles()
{
    const QRectF area = m_chart->plotArea();
    const QList<QAbstractSeries *> all = m_chart->series();
    // Bounded by both lists, since the signal can arrive while titles and series differ in number.
    for (int i = 0; i < m_pieTitles.size() && i < all.size(); ++i) {
        const auto *s = static_cast<QPieSeries *>(all[i]);
        // The pie size is a share of the shorter side: in an area of 400 by 300 a size of 0.75
        // gives a radius of 300 * 0.75 / 2 = 112.5.
        const qreal radius = qMin(area.width(), area.height()) * s->pieSize() / 2;
        QGraphicsSimpleTextItem *t = m_pieTitles[i];
        const QRectF box = t->boundingRect();
        const QPointF centre(area.left() + area.width() * s->horizontalPosition(),
                             area.top() + area.height() * s->verticalPosition());
        // Centred 8 below the pie's edge, but moved up where needed so that the text does not
        // leave the bottom of the plot area.
        t->setPos(centre.x() - box.width() / 2, qMin(centre.y() + radius + 8, area.bottom() - box.height()));
    }
}

void Txchartf::zoomIn()
{
    m_chart->zoom(1.2);
}

void Txchartf::zoomOut()
{
    // This does not exactly undo zoomIn, as 1.2 * 0.8 = 0.96; zoomReset gets back to the full
    // view.
    m_chart->zoom(0.8);
}

void Txchartf::zoomReset()
{
    m_chart->zoomReset();
}

void Txchartf::scrollBy(double dxShare, double dyShare)
{
    // The shares are turned into pixels of the current plot area: 0.1 of a width of 800 scrolls by
    // 80.
    const QRectF area = m_chart->plotArea();
    m_chart->scroll(area.width() * dxShare, area.height() * dyShare);
}

// ---------------------------------------------------------------- Tzzbfxf2

std::function<void(QDialog &)> &Tzzbfxf2::dialogRunner()
{
    // One runner serves all windows, and assigning through the returned reference replaces it for
    // each of them. It must return only when the choice is finished, because generateData goes
    // straight on to compute.
    static std::function<void(QDialog &)> runner = [](QDialog &d) { d.exec(); };
    return runner;
}

Tzzbfxf2::Tzzbfxf2(db::DatabasePtr project, QString workpath, QWidget *parent)
    : AnalysisWindow(tool("图形分析"), std::move(project), parent), m_graph(*this->project()),
      m_workpath(std::move(workpath))
{
    // The base class has taken over the project pointer by the time m_graph is built, hence
    // this->project() there and not the moved-from parameter.
    setObjectName("zzbfxf2");
    auto *accountsBox = new QGroupBox(QStringLiteral("科目选取"), this);
    m_tree = new QTreeWidget(accountsBox);
    m_tree->setHeaderHidden(true);
    m_tree->setDragEnabled(true);
    m_multiLevel = new QCheckBox(QStringLiteral("选多级"), accountsBox);
    auto *accountsLay = new QVBoxLayout(accountsBox);
    accountsLay->addWidget(m_tree, 1);
    accountsLay->addWidget(m_multiLevel);

    auto *timeBox = new QGroupBox(QStringLiteral("时间"), this);
    m_start = new QComboBox(timeBox);
    m_end = new QComboBox(timeBox);
    auto *timeLay = new QGridLayout(timeBox);
    timeLay->addWidget(new QLabel(QStringLiteral("起始时间"), timeBox), 0, 0);
    timeLay->addWidget(m_start, 0, 1);
    timeLay->addWidget(new QLabel(QStringLiteral("终止时间"), timeBox), 1, 0);
    timeLay->addWidget(m_end, 1, 1);

    auto *gridBox = new QGroupBox(QStringLiteral("拖拽生成分析科目"), this);
    m_accounts = new QTableWidget(0, 2, gridBox);
    m_accounts->setHorizontalHeaderLabels({QStringLiteral("科目编号"), QStringLiteral("借/贷")});
    m_accounts->setColumnWidth(0, 150);
    m_accounts->setColumnWidth(1, 50);
    m_accounts->verticalHeader()->hide();
    m_accounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are not typed into: the side changes by a click and rows come and go through the
    // database.
    m_accounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_accounts->setContextMenuPolicy(Qt::CustomContextMenu);
    // Accounts dragged from the tree are dropped here.
    m_accounts->viewport()->setAcceptDrops(true);
    // Drag and drop events reach the viewport, not the table itself, so the filter sits there.
    m_accounts->viewport()->installEventFilter(this);
    auto *gridLay = new QVBoxLayout(gridBox);
    gridLay->addWidget(m_accounts);

    auto *data = button("Button1", QStringLiteral("生成分析数据"), this);
    auto *chart = button("Button2", QStringLiteral("生成图形"), this);
    m_gauge = new QProgressBar(this);
    m_gauge->hide();
    auto *measureBox = new QGroupBox(QStringLiteral("数据范围"), this);
    m_measure = new QButtonGroup(this);
    auto *balance = new QRadioButton(QStringLiteral("期末余额"), measureBox);
    m_movement = new QRadioButton(QStringLiteral("月发生额"), measureBox);
    // generateChart reads these ids: 1 means movement, anything else balance.
    m_measure->addButton(balance, 0);
    m_measure->addButton(m_movement, 1);
    balance->setChecked(true);
    auto *measureLay = new QVBoxLayout(measureBox);
    measureLay->addWidget(balance);
    measureLay->addWidget(m_movement);
    auto *kindBox = new QGroupBox(QStringLiteral("图形类型"), this);
    m_kind = new QButtonGroup(this);
    auto *kindLay = new QVBoxLayout(kindBox);
    int id = 0;
    // The ids follow this order and are cast straight to ChartKind, so it must match the enum: 0
    // pie, 1 line, 2 bar.
    for (const char *k : {"饼图", "曲线", "柱型"}) {
        auto *r = new QRadioButton(QString::fromUtf8(k), kindBox);
        m_kind->addButton(r, id++);
        kindLay->addWidget(r);
    }
    m_kind->button(1)->setChecked(true);

    auto *right = new QVBoxLayout;
    right->addWidget(timeBox);
    right->addWidget(gridBox, 1);
    auto *options = new QHBoxLayout;
    options->addWidget(measureBox);
    options->addWidget(kindBox);
    right->addLayout(options);
    right->addWidget(data);
    right->addWidget(chart);
    right->addWidget(m_gauge);
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(accountsBox, 1);
    lay->addLayout(right, 1);
    resize(760, 560);

    connect(data, &QPushButton::clicked, this, [this] { generateData(); });
    connect(chart, &QPushButton::clicked, this, [this] { generateChart(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { dropNode(item->text(0)); });
    // A click in the side column flips it. Anything other than 借, an empty side included, becomes
    // 借. Code and side are copied out first, as refreshAccounts replaces the cell items.
    connect(m_accounts, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column != 1)
            return;
        const QString kmbh = m_accounts->item(row, 0)->text();
        const QString side = m_accounts->item(row, 1)->text() == QStringLiteral("借") ? QStringLiteral("贷")
                                                                                       : QStringLiteral("借");
        guarded(this, [&] { m_graph.setSide(kmbh, side); });
        refreshAccounts();
    });
    connect(m_accounts, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 0)
            books::lcz(m_accounts->item(row, 0)->text());
    });
    connect(m_accounts, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        ui::takeRowAt(m_accounts, p);
        QMenu menu;
        menu.addAction(QStringLiteral("删除"), this, [this] {
            // With no current row the index is -1 and there would be no cell to read the code
            // from.
            if (m_accounts->currentRow() >= 0)
                guarded(this, [&] { m_graph.removeAccount(m_accounts->item(m_accounts->currentRow(), 0)->text()); });
            refreshAccounts();
        });
        menu.addAction(QStringLiteral("全清"), this, [this] {
            guarded(this, [&] { m_graph.clearAccounts(); });
            refreshAccounts();
        });
        menu.addAction(QStringLiteral("全选"), this, [this] {
            guarded(this, [&] { m_graph.addAllAccounts(); });
            refreshAccounts();
        });
        menu.exec(m_accounts->viewport()->mapToGlobal(p));
    });
}

bool Tzzbfxf2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_accounts->viewport()) {
        // takeTreeDrop decides whether the event belongs to a tree drag. If it does but yields no
        // node text, the event is consumed without adding an account.
        QString node;
        if (!ui::takeTreeDrop(event, m_tree, node))
            return AnalysisWindow::eventFilter(watched, event);
        // Added once the drag has ended, so no dialog opens inside it.
        if (!node.isEmpty())
            QTimer::singleShot(0, this, [this, node] { dropNode(node); });
        return true;
    }
    return AnalysisWindow::eventFilter(watched, event);
}

void Tzzbfxf2::showEvent(QShowEvent *e)
{
    AnalysisWindow::showEvent(e);
    if (m_shown)
        return;
    // Set before the work starts, since the dialogs below run event loops of their own. It also
    // holds when the ledger is missing, so showing the window again does not repeat the check.
    m_shown = true;
    m_start->clear();
    m_end->clear();
    // The two defaults differ on purpose of the flow: a failed ledger query leaves false and stops
    // here, while a failed query for offered months leaves true and goes on without opening the
    // chooser.
    bool ledger = false;
    guarded(this, [&] { ledger = m_graph.hasLedgerMonths(); });
    if (!ledger) {
        ui::Dialogs::warning(QStringLiteral("此项目没有生成分类帐！无法做图形分析"), {}, this);
        return;
    }
    bool offered = true;
    guarded(this, [&] { offered = m_graph.hasOfferedMonths(); });
    if (!offered)
        generateData();
    refreshMonths();
    loadTree();
    refreshAccounts();
}

void Tzzbfxf2::loadTree()
{
    const QString file = app::accountTreeFile(m_workpath);
    app::TextTree tree;
    // The stored tree file is used when it exists and loads; otherwise the tree is built from the
    // database. If that fails with a database error, the message is shown and filling goes on with
    // what `tree` holds.
    if (!QFileInfo::exists(file) || !app::loadTreeFile(file, tree)) {
        try {
            tree = app::buildAccountTree(*project(), m_workpath).tree;
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, this);
        }
    }
    m_tree->clear();
    // Indexed by node number, not by position in the order. treeOrder has to give a parent before
    // its children, or items[n.parent] would still be null and the child would not land in the
    // tree.
    QVector<QTreeWidgetItem *> items(tree.count(), nullptr);
    for (int i : tree.treeOrder()) {
        const auto &n = tree.node(i);
        items[i] = n.parent < 0 ? new QTreeWidgetItem(m_tree, {n.text}) : new QTreeWidgetItem(items[n.parent], {n.text});
    }
}

void Tzzbfxf2::refreshMonths()
{
    // A failed read leaves this empty, and both boxes are then cleared.
    QStringList months;
    bool cumulative = false;
    guarded(this, [&] {
        months = m_graph.chosenMonths();
        cumulative = m_graph.dataIsCumulative();
    });
    m_start->clear();
    m_end->clear();
    m_start->addItems(months);
    m_end->addItems(months);
    // The range a chart takes when nothing else is chosen, in view.
    m_start->setCurrentIndex(months.isEmpty() ? -1 : 0);
    // Twelve months select index 11; none gives -1, which means no selection, so currentText is
    // empty and chart takes the first or last month by default.
    m_end->setCurrentIndex(int(months.size()) - 1);
    // Only the caption follows the mode of the generated data; the button's id and the measure it
    // stands for stay the same.
    m_movement->setText(cumulative ? QStringLiteral("累计发生额") : QStringLiteral("月发生额"));
}

void Tzzbfxf2::refreshAccounts()
{
    QVector<GraphAnalysis::Account> accounts;
    guarded(this, [&] { accounts = m_graph.accounts(); });
    // A failed read gives 0 rows, so the grid is emptied rather than left with old accounts.
    m_accounts->setRowCount(int(accounts.size()));
    for (int r = 0; r < accounts.size(); ++r) {
        // Column 0 must hold the bare code: the click, double-click and delete handlers take the
        // account from this text.
        m_accounts->setItem(r, 0, new QTableWidgetItem(accounts[r].kmbh));
        auto *side = new QTableWidgetItem(accounts[r].side);
        side->setTextAlignment(Qt::AlignCenter);
        m_accounts->setItem(r, 1, side);
    }
}

void Tzzbfxf2::generateData()
{
    m_gauge->setValue(0);
    m_gauge->show();
    {
        // The dialog result is not read. Ticks are stored as they are made, so generation follows
        // however the chooser was closed. The block ends the chooser's life before the computation
        // begins.
        Tzzbfxf3 chooser(project(), this);
        dialogRunner()(chooser);
    }
    guarded(this, [&] {
        const app::ComputingFor computing(this, *project());
        m_graph.generateData([this](int p) {
            // The computation runs in the GUI thread, so events are processed here to let the
            // gauge repaint. User input is held back, which keeps a click from starting a second
            // run inside this one.
            m_gauge->setValue(p);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    });
    m_gauge->hide();
    // Runs after a failure too, because the chooser may have changed the months already.
    refreshMonths();
}

void Tzzbfxf2::dropNode(const QString &nodeText)
{
    // The code is the text before the first hyphen: "1002-Bank" gives "1002", and a text without a
    // hyphen is taken whole.
    const QString code = nodeText.section('-', 0, 0).trimmed();
    guarded(this, [&] { m_graph.addAccount(code, m_multiLevel->isChecked()); });
    refreshAccounts();
}

Txchartf *Tzzbfxf2::generateChart()
{
    ChartData data;
    const GraphMeasure measure = m_measure->checkedId() == 1 ? GraphMeasure::Movement : GraphMeasure::Balance;
    // On an error the message has been shown and no window is opened, so callers must expect a
    // null result.
    if (!guarded(this, [&] {
            data = m_graph.chart(m_start->currentText(), m_end->currentText(), measure, ChartKind(m_kind->checkedId()));
        }))
        return nullptr;
    // A window of its own, but a child of the modal analysis so that it can be used.
    auto *w = new Txchartf(data, this);
    // A widget with a parent would otherwise be drawn inside it; the flag has to be set before
    // show.
    w->setWindowFlag(Qt::Window);
    w->show();
    return w;
}

} // namespace ad::analysis
