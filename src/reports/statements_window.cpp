/*
 * Runs a recalculation of the statements for a list of months behind a small progress window that
 * finishes without the user. The constructor settles the month list and adds one step for each
 * month, then hands zShow1 over as the job. zShow1 passes the same list to recomputeYear and moves
 * the step markers from its progress callback, using a month's index in m_base.months as its step
 * number, so list and steps must keep the same order.
 */
#include "reports/statements_window.h"

#include "platform/ui/dialogs.h"

#include <QLabel>

namespace ad::reports {

Tzbbf12::Tzbbf12(db::Database &project, office::Appbook &excel, fetch::FetchContext base, QString sourcepath,
                 std::function<QStringList()> yfini, QWidget *parent)
    : ui::JobWindow(QStringLiteral("报表全算"), parent), m_project(project), m_excel(excel), m_base(std::move(base)),
      m_sourcepath(std::move(sourcepath))
{
    setObjectName("Tzbbf12");
    // No close button: the form closes itself when the work is done.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *header = new QLabel(QStringLiteral("按月份由报表模板重建并计算各月计算报表："));
    header->setMinimumWidth(360);
    addHeader(header);
    // Must come before the loop and the status text, since both are built from this list; without
    // yfini the months already in base stand.
    if (yfini)
        m_base.months = yfini();
    for (const QString &m : m_base.months)
        setStepSelected(addStep(monthBook(m), "month" + m), true);
    setProgress(0);
    setStatus(m_base.months.isEmpty() ? QStringLiteral("没有月份需要计算")
                                      : QStringLiteral("共%1个月的计算报表").arg(m_base.months.size()));
    setJob([this] { zShow1(); });
}

void Tzbbf12::zShow1()
{
    // Index of the month now running, -1 when there is none; the callback changes it by reference
    // and the error path reads it.
    int month = -1;
    YearRun run{m_project, m_excel, m_base, m_sourcepath, {}, {}};
    // Closes the month that was running and opens the next: with month 0 and next 1, step 0
    // becomes Done and step 1 Running. A negative next opens nothing.
    run.progress = [&](int percent, int next) {
        m_steps << percent;
        setProgress(percent);
        if (month >= 0)
            setStepState(month, Marker::Done);
        month = next;
        if (month >= 0) {
            setStatus(QStringLiteral("正在计算%1").arg(monthBook(m_base.months[month])));
            setStepState(month, Marker::Running);
        }
        refresh();
    };
    run.message = [this](const QString &m) { setStatus(m); };
    try {
        recomputeYear(run);
    } catch (const fetch::FetchError &e) {
        m_failure = e.message();
        if (month >= 0)
            setStepState(month, Marker::Failed);
        setStatus(m_failure, true);
        ui::Dialogs::error(m_failure, QStringLiteral("报表全算"), this);
        finish(true);
        return;
    }
    // Closes the last month if no callback has done so.
    if (month >= 0)
        setStepState(month, Marker::Done);
    finish(true);
}

} // namespace ad::reports
