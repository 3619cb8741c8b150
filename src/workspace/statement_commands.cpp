// 财务帐表 > 初始化 and 算全年: the statement workbooks of the open project's
// phase 会计报表, rebuilt from the industry template or computed for every
// ledger month; 公式向导 and 公式检查 on them; 简式报表.
#include "workspace/statement_commands.h"
#include "workspace/fetch_commands.h"
#include "app/app_state.h"
#include "app/books_generation.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "workspace/workspace_bar.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "projects/audit_wizard.h"
#include "reports/statements.h"
#include "reports/statements_window.h"
#include "reports/simple_statement_window.h"
#include "reports/statement_check_window.h"
#include "reports/statement_wizard_window.h"
#include "app/window_registry.h"
#include "books/account_inquiry.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "flow/accounting_flow_window.h"

namespace ad::app {

namespace {

// Runs the statement commands of the workspace bar on the open project. Rebuilding and full-year
// computing share an opening step, which checks the project, needs the wizard with its spreadsheet
// and selects the template, and a closing step, which selects it again and raises the bar. The
// formula and check commands make their own checks and then open modal forms. Paths, months and
// names are read from the global state when a command runs, and installStatementCommands ties the
// handlers to their command names.
projects::Tfrm_mhxm *statementWizard()
{
    return qobject_cast<projects::Tfrm_mhxm *>(shell().wizard);
}

// The phase 会计报表 opened in the wizard; without it the project tree is
// shown and false returned.
bool openStatementPhase(projects::Tfrm_mhxm &w)
{
    // Only a negative result means the phase is missing; 0 counts as found, so this must not
    // become a plain truth test.
    if (w.byoutbar(reports::kStatementPhase) < 0) {
        if (shell().projectTree)
            shell().projectTree->show();
        return false;
    }
    return true;
}

void selectTemplate(projects::Tfrm_mhxm &w, Tmhwinf1 &bar)
{
    // Returns before the bar is activated, so it does not take the focus from a project tree just
    // shown.
    if (!openStatementPhase(w))
        return;
    int found = 0;
    w.findtree(reports::kTemplateBook, {}, found);
    // Follows the tree selection, so that the bar is the last window activated.
    bar.activateWindow();
    bar.raise();
}

fetch::FetchContext statementContext()
{
    fetch::FetchContext c;
    c.zwork1_sjjdname = reports::kStatementPhase;
    c.zwork1_dglx = 1;
    c.zwork1_dqy = false;
    c.zwork1_qdbz = -1;
    c.months = state().months;
    // First month, or -1 when there is none, so that 0 never points into an empty list.
    c.monthIndex = c.months.isEmpty() ? -1 : 0;
    projectValues(c);
    return c;
}

// The project guard, the phase 会计报表 and its 报表模板 selected, as both
// commands begin; nullptr when one of them stops the command.
projects::Tfrm_mhxm *statementStart()
{
    if (!projectGuard())
        return nullptr;
    projects::Tfrm_mhxm *w = statementWizard();
    // The order matters: openStatementPhase needs a valid wizard and may show the project tree, so
    // it comes last.
    if (!w || !w->Appbook || !openStatementPhase(*w))
        return nullptr;
    int found = 0;
    w->findtree(reports::kTemplateBook, {}, found);
    return w;
}

} // namespace

QString yearClosingLine(const QStringList &months)
{
    if (months.isEmpty())
        return QStringLiteral("报表全算完成：没有月份需要计算。");
    // The count goes in first; being digits only, it cannot bring in a marker that the second arg
    // would replace. 202301 and 202302 give 已计算2个月（202301、202302）.
    return QStringLiteral("报表全算完成：已计算%1个月（%2）的报表。").arg(months.size()).arg(months.join(QStringLiteral("、")));
}

namespace {

void N6Click(Tmhwinf1 &bar)
{
    projects::Tfrm_mhxm *w = statementStart();
    if (!w)
        return;
    try {
        db::DatabasePtr project = dataModule().database(state().xmalias);
        fetch::FetchContext ctx = statementContext();
        // project and ctx are declared before the engine, so they outlive it.
        fetch::Tzworkf1 engine(*project, *w->Appbook, ctx, w->Appword);
        // Both callbacks are set before the engine starts work, so a question or message raised
        // from there on has a handler.
        engine.confirm = [](const QString &q) { return ui::confirmDestructive(q); };
        engine.message = [](const QString &m) { ui::Dialogs::information(m); };
        engine.zini();
        const reports::StatementInit r = reports::initialiseStatements(engine, state().sourcepath);
        // A run that reports not done ends the command without the closing selection.
        if (!r.done)
            return;
        if (!r.unplaced.isEmpty())
            ui::Dialogs::warning(QStringLiteral("原报表模板中以下公式在新模板中无处安放，未保留：\n%1")
                                     .arg(r.unplaced.join(QStringLiteral("、"))));
    } catch (const fetch::FetchError &e) {
        ui::Dialogs::error(e.message());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    // Reached after success and after a shown error alike.
    selectTemplate(*w, bar);
}

void N7Click(Tmhwinf1 &bar)
{
    projects::Tfrm_mhxm *w = statementStart();
    if (!w)
        return;
    try {
        db::DatabasePtr project = dataModule().database(state().xmalias);
        // The one command here that uses the answer: false skips the computing but still leads to
        // the closing selection. The others pass Warn and go on whatever is returned.
        if (requireCurrentLedger(*project, StaleLedger::Ask)) {
            reports::Tzbbf12 form(*project, *w->Appbook, statementContext(), state().sourcepath,
                                  [w] {
                                      // yfini runs before the months are read, so the form gets
                                      // the list as it stands afterwards and not the copy taken in
                                      // statementContext.
                                      w->yfini();
                                      return state().months;
                                  },
                                  &bar);
            form.exec();
            // The closing word appears only when the form reports no failure, also for an empty
            // month list.
            if (form.failure().isEmpty())
                ui::Dialogs::information(yearClosingLine(state().months), QStringLiteral("信息"));
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    selectTemplate(*w, bar);
}

// 简式报表: the simple statements of the open project, re-activated when
// open. The accounting-flow window's button opens it without the guard.
void openSimpleStatements(bool guard)
{
    openToolWindow(
        {QStringLiteral("简式报表"), QStringLiteral("简式报表-"), true},
        []() -> QWidget * {
            try {
                projects::Tfrm_mhxm *w = statementWizard();
                const AppState &s = state();
                requireCurrentLedger(*dataModule().database(s.xmalias), StaleLedger::Warn);
                // A missing wizard does not stop this window; it is then given a null spreadsheet
                // pointer.
                return new reports::Tzjsbbf1({dataModule().database(s.xmalias), s.datapath + "mhsys.db", s.hyname,
                                              s.workpath, s.xmmcnd, w ? w->Appbook : nullptr});
            } catch (const db::DbError &e) {
                ui::Dialogs::error(e.fullText());
                return nullptr;
            }
        },
        false, guard);
}

// 公式向导: the formula wizard, only while the project's report template is
// the active workbook; an open trial balance comes to the front first.
void N9Click(Tmhwinf1 &bar)
{
    if (!projectGuard())
        return;
    shell().registry->findmenuw(state().xmmcnd + QStringLiteral("-余额表-"), QStringLiteral("余额表"), true);
    projects::Tfrm_mhxm *w = statementWizard();
    office::Appbook *excel = w ? w->Appbook : nullptr;
    const office::Workbook *active = excel ? excel->activeWorkbook() : nullptr;
    const QString title = active ? active->title() : QString();
    // A missing wizard, spreadsheet or workbook arrives here as an empty title. The test must
    // refuse that, because w and excel are dereferenced below without another check.
    if (!reports::isReportTemplateTitle(title, state().workpath, state().xmkey)) {
        ui::Dialogs::warning(reports::kChooseTemplate);
        return;
    }
    w->zshowactive();
    try {
        requireCurrentLedger(*dataModule().database(state().xmalias), StaleLedger::Warn);
        reports::Tzbbxdf1 form(dataModule().database(state().xmalias), *excel, title, state().workpath, &bar);
        form.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

// 公式检查: the statement checks, on whichever workbook is active.
void N10Click(Tmhwinf1 &bar)
{
    if (!projectGuard())
        return;
    projects::Tfrm_mhxm *w = statementWizard();
    if (!w || !w->Appbook)
        return;
    try {
        requireCurrentLedger(*dataModule().database(state().xmalias), StaleLedger::Warn);
        reports::Tbbmbf7 form(dataModule().database(state().xmalias), *w->Appbook, state().workpath, state().xmkey,
                              &bar);
        form.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

} // namespace

// The bar's handlers hold it by reference, so it must outlive them. The two hooks set outside the
// bar capture nothing, and a further call simply assigns them again.
void installStatementCommands(Tmhwinf1 &bar)
{
    bar.setCommand("N9Click", [&bar] { N9Click(bar); });
    bar.setCommand("N10Click", [&bar] { N10Click(bar); });
    bar.setCommand("N86Click", [] { openSimpleStatements(true); });
    import::TlkjlclF::openSimpleReports() = [] { openSimpleStatements(false); };
    reports::Tzjsbbf1::accountInquiry() = [](const QString &kmbh) { books::lcz(kmbh); };
    bar.setCommand("N6Click", [&bar] { N6Click(bar); });
    bar.setCommand("N7Click", [&bar] { N7Click(bar); });
}

} // namespace ad::app
