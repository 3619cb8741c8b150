/*
 * Gives the account tools a common way to run work and show its outcome. Work goes through
 * guarded, which turns the two expected exception types into dialogs and a false result; other
 * exceptions pass through. showResult loads its grid by the same route, so a caller only needs to
 * check the returned bool.
 */
#include "analysis/account_tool_window.h"

#include "platform/db/query_model.h"
#include "platform/ui/dialogs.h"

#include <QCoreApplication>
#include <QStatusBar>

namespace ad::analysis {

AccountToolWindow::AccountToolWindow(const AnalysisTool &tool, db::DatabasePtr project, QWidget *parent)
    : AnalysisWindow(tool, std::move(project), parent)
{
    m_status = new QStatusBar(this);
    m_status->setObjectName("StatusBar1");
    m_status->setSizeGripEnabled(false);
}

bool AccountToolWindow::guarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const AccountToolError &e) {
        // Work that throws midway, such as runMovementAnalysis in its loop, has not cleared its
        // last progress text.
        status({});
        ui::Dialogs::warning(e.message, {}, this);
    } catch (const db::DbError &e) {
        status({});
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    return false;
}

void AccountToolWindow::status(const QString &text)
{
    if (text.isEmpty())
        m_status->clearMessage();
    else
        m_status->showMessage(text);
    // Long work on this thread keeps the event loop from painting, so the text is drawn
    // immediately.
    m_status->repaint();
}

bool AccountToolWindow::showResult(ResultGrid *grid, const QString &sql, const QStringList &titles,
                                   const QVector<int> &widths, bool sayWhenEmpty)
{
    // Hidden first, so that both early returns below leave no stale result visible.
    grid->hide();
    if (!guarded([&] { grid->load(sql); }))
        return false;
    if (grid->rowCount() == 0) {
        if (sayWhenEmpty)
            ui::Dialogs::information(noRecordsMessage(), {}, this);
        return false;
    }
    for (int c = 0; c < titles.size(); ++c)
        grid->dataset()->setHeaderLabel(c, titles[c]);
    for (int c = 0; c < widths.size(); ++c)
        grid->view()->setColumnWidth(c, widths[c]);
    grid->show();
    return true;
}

} // namespace ad::analysis
