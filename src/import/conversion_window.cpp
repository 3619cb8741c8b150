/*
 * Runs a template conversion behind a modal dialog. Construction builds the widgets and gives the
 * engine its progress and cancel callbacks; the first show prepares the target list and starts a
 * single-shot timer, whose slot does the whole conversion on the GUI thread and then accepts the
 * dialog. Both callbacks pump the event loop, so clicks arrive while the run is still on the stack
 * and m_running decides what they may do. m_rowNumbers ties each grid row to an engine table
 * number and is rebuilt whenever the grid is filled.
 */
#include "import/conversion_window.h"

#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::import {

Tsjzhf::Tsjzhf(db::Database &project, const ConversionTemplate &sjzh_mbmc, ClientSource &source, QWidget *parent)
    : QDialog(parent), m_engine(project, sjzh_mbmc, source)
{
    setUp();
}

Tsjzhf::Tsjzhf(db::Database &project, db::Database &system, const QString &sjzh_mbmc, sources::DataSource &client,
               QWidget *parent)
    : Tsjzhf(project, std::make_unique<ConversionTemplate>(TemplateStore(system).load(sjzh_mbmc)), wrapSource(client),
             parent)
{
}

// The engine is built from *m_template and *m_client, so both must stay declared ahead of
// m_engine: members initialize in declaration order, whatever the order of this list.
Tsjzhf::Tsjzhf(db::Database &project, std::unique_ptr<ConversionTemplate> tpl, std::unique_ptr<ClientSource> client,
               QWidget *parent)
    : QDialog(parent), m_template(std::move(tpl)), m_client(std::move(client)), m_engine(project, *m_template, *m_client)
{
    setUp();
}

void Tsjzhf::setUp()
{
    setObjectName("Tsjzhf");
    setWindowTitle(QStringLiteral("转换"));
    setModal(true);
    resize(360, 420);

    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);

    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("会计数据库名"), QStringLiteral("是否转换"),
                                       QStringLiteral("转换结果")});
    m_grid->setColumnWidth(0, 100);
    m_grid->setColumnWidth(1, 50);
    m_grid->setColumnWidth(2, 75);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_grid, &QTableWidget::cellClicked, this, &Tsjzhf::toggleCell);

    m_status = new QLineEdit(QStringLiteral("准备转换"), this);
    m_status->setObjectName("Edit1");
    m_status->setReadOnly(true);

    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName("Button1");
    connect(m_cancelButton, &QPushButton::clicked, this, &Tsjzhf::Button1Click);

    m_timer = new QTimer(this);
    m_timer->setObjectName("Timer1");
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &Tsjzhf::Timer1Timer);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_gauge);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);

    m_engine.setProgress([this](int percent, const QString &text) {
        // The gauge only moves forward: a report of 40 after 55 leaves it at 55.
        if (percent > m_gauge->value())
            m_gauge->setValue(percent);
        if (!text.isEmpty())
            m_status->setText(text);
        // The run blocks the event loop, so the new statuses and gauge value get painted only
        // because events are pumped here.
        fillGrid();
        QApplication::processEvents();
    });
    // A cancel click is still waiting in the event queue at this point, so events are handled
    // before the flag is read.
    m_engine.setCancelCheck([this] {
        QApplication::processEvents();
        return m_cancel;
    });
}

Tsjzhf::~Tsjzhf() = default;

void Tsjzhf::setStartDelay(int ms)
{
    m_timer->setInterval(ms);
}

void Tsjzhf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Preparation happens once. The flag is set before the attempt, so a target list that failed
    // to load is not retried when the window is shown again.
    if (m_prepared)
        return;
    m_prepared = true;
    m_cancel = false;
    try {
        m_engine.prepareTargets();
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message(), QString(), this);
        return;
    }
    fillGrid();
    // An empty target list leaves the form idle until it is closed.
    if (!m_rowNumbers.isEmpty())
        m_timer->start();
}

void Tsjzhf::fillGrid()
{
    const auto rows = m_engine.targets();
    m_grid->setRowCount(rows.size());
    // Entry i must match grid row i, since toggling and the final statuses find their table
    // through this list.
    m_rowNumbers.clear();
    for (int i = 0; i < rows.size(); ++i) {
        m_rowNumbers << rows[i].number;
        const QString cells[] = {rows[i].chinese, rows[i].convert, rows[i].status};
        for (int c = 0; c < 3; ++c) {
            auto *item = m_grid->item(i, c);
            // Cells are created once and reused, as this runs again on every progress report.
            if (!item)
                m_grid->setItem(i, c, item = new QTableWidgetItem);
            item->setText(cells[c]);
        }
    }
}

void Tsjzhf::toggleCell(int row, int column)
{
    // Only the tick column reacts, and not during a run, when pumped events could otherwise change
    // the choice midway.
    if (column != 1 || m_running || row < 0 || row >= m_rowNumbers.size())
        return;
    m_engine.toggleConvert(m_rowNumbers[row]);
    fillGrid();
}

void Tsjzhf::Button1Click()
{
    // During a run the button only raises the flag, and the engine sees it at its next check; when
    // idle it closes the dialog at once.
    if (m_running)
        m_cancel = true;
    else
        reject();
}

void Tsjzhf::Timer1Timer()
{
    // The slot is public and may be called directly, so a pending timer is stopped to prevent a
    // second run.
    m_timer->stop();
    m_running = true;
    try {
        m_report = m_engine.run();
    } catch (const db::DbError &e) {
        // An exception leaves no report, so one is made up with a single failed entry, numbered 0,
        // that carries the message to the steps below.
        m_report = {};
        m_report.tables << TableOutcome{0, {}, QStringLiteral("转换"), status::failed, 0, true, {e.message()}};
    }
    m_running = false;
    // A refused run put SJK back as the last run left it: the grid keeps
    // this run's targets and shows what became of each.
    if (m_report.keptPrevious) {
        for (const TableOutcome &t : m_report.tables)
            if (const int row = int(m_rowNumbers.indexOf(t.number)); row >= 0)
                m_grid->item(row, 2)->setText(t.status);
    } else {
        fillGrid();
    }
    if (m_report.failed()) {
        m_break = -1;
        m_status->setText(m_report.cancelled ? QStringLiteral("转换已取消") : QStringLiteral("转换中断"));
    } else {
        m_gauge->setValue(100);
        m_status->setText(QStringLiteral("转换完成"));
    }
    // One message for the whole run: failures first by table, then notes.
    // A run that stopped is a warning, under this window's title.
    const QStringList notes = m_report.messages();
    if (m_report.failed())
        ui::Dialogs::warning((QStringList{QStringLiteral("转换中断")} + notes).join('\n'), windowTitle(), this);
    else if (!notes.isEmpty())
        ui::Dialogs::information(QStringLiteral("转换完成") + "\n" + notes.join('\n'), windowTitle(), this);
    // The dialog accepts after a failure too, so callers must look at lkjlcl_break() or report(),
    // not at the dialog result.
    accept();
}

} // namespace ad::import
