// 底稿附注 > 调整分录 (整理, 显示, 汇总), 审计问题 and 报表附注 (整理, 显示),
// 审计报告草稿, and 财务帐表 > 重分类: the adjusting entries and the drafts
// of the phase 审计报告 on the open project.
#include "workspace/adjustment_commands.h"

#include "app/app_state.h"
#include "app/books_generation.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "platform/ui/dialogs.h"
#include "projects/audit_wizard.h"
#include "reports/adjustment_summary_window.h"
#include "reports/entered_adjustments_window.h"
#include "reports/entry_gathering_window.h"
#include "reports/report_draft_windows.h"
#include "workspace/workspace_bar.h"

#include <memory>

namespace ad::app {

namespace {

projects::Tfrm_mhxm *wizard()
{
    return qobject_cast<projects::Tfrm_mhxm *>(shell().wizard);
}

// The draft in the wizard: the phase 审计报告 and the draft's book, which
// opens it; without the phase the project tree is shown when withTree.
void selectDraft(const QString &book = QStringLiteral("调整分录草稿"), bool withTree = true)
{
    projects::Tfrm_mhxm *w = wizard();
    if (!w)
        return;
    if (w->byoutbar(QStringLiteral("审计报告")) < 0) {
        if (withTree && shell().projectTree)
            shell().projectTree->show();
        return;
    }
    int found = 0;
    w->findtree(book, {}, found);
}

// 整理 (gather, the window runs modally) or 显示 (the draft alone) of the
// report notes or the audit issues; true when the draft was made.
bool runRegionDraft(reports::RegionKind kind, bool gather)
{
    db::DatabasePtr project = dataModule().database(state().xmalias);
    const reports::DraftInputs in = reports::currentDraftInputs();
    std::unique_ptr<reports::RegionDraftWindow> job;
    if (kind == reports::RegionKind::Notes)
        job = std::make_unique<reports::Tzbbf7>(*project, in, gather, shell().workspaceBar);
    else
        job = std::make_unique<reports::Tzbbf8>(*project, in, gather, shell().workspaceBar);
    if (!gather)
        return job->runDraft();
    job->exec();
    return job->succeeded();
}

void regionCommand(Tmhwinf1 &bar, const char *handler, reports::RegionKind kind, bool gather)
{
    bar.setCommand(handler, [kind, gather] {
        if (!projectGuard())
            return;
        if (runRegionDraft(kind, gather))
            selectDraft(reports::regionDraftKind(kind).book, kind == reports::RegionKind::Notes);
    });
}

// 整理 (gather) or 显示; true when the draft was made.
bool runTzbbf13(bool gather)
{
    const AppState &s = state();
    projects::Tfrm_mhxm *w = wizard();
    reports::Tzbbf13::Inputs in;
    in.workpath = s.workpath;
    in.key = s.xmkey;
    in.sourcepath = s.sourcepath;
    in.excel = w ? w->Appbook : nullptr;
    in.word = w ? w->Appword : nullptr;
    db::DatabasePtr project = dataModule().database(s.xmalias);
    reports::Tzbbf13 job(*project, in, gather, shell().workspaceBar);
    job.exec();
    return job.succeeded();
}

} // namespace

void gatherAdjustingEntries()
{
    runTzbbf13(true);
}

void gatherRegions(bool notes)
{
    runRegionDraft(notes ? reports::RegionKind::Notes : reports::RegionKind::Issues, true);
}

void installAdjustmentCommands(Tmhwinf1 &bar)
{
    bar.setCommand("N38Click", [] {
        if (!projectGuard())
            return;
        if (runTzbbf13(true))
            selectDraft();
    });
    bar.setCommand("N39Click", [] {
        if (!projectGuard())
            return;
        if (runTzbbf13(false))
            selectDraft();
    });
    regionCommand(bar, "N43Click", reports::RegionKind::Issues, true);
    regionCommand(bar, "N44Click", reports::RegionKind::Issues, false);
    regionCommand(bar, "N47Click", reports::RegionKind::Notes, true);
    regionCommand(bar, "N48Click", reports::RegionKind::Notes, false);
    bar.setCommand("N68Click", [] {
        if (!projectGuard())
            return;
        db::DatabasePtr project = dataModule().database(state().xmalias);
        bool made = false;
        {
            reports::Txhtmlf6 w(*project, reports::currentDraftInputs(), false, shell().workspaceBar);
            w.warn = [](const QString &m) { ui::Dialogs::error(m); };
            made = w.zini();
        }
        if (made)
            selectDraft(QStringLiteral("审计报告草稿"), false);
    });
    bar.setCommand("N40Click", [&bar] {
        if (!projectGuard())
            return;
        try {
            requireCurrentLedger(*dataModule().database(state().xmalias), StaleLedger::Warn);
            reports::Tzbbf5 w(dataModule().database(state().xmalias), &bar);
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
        if (projects::Tfrm_mhxm *w = wizard())
            w->zshowactive();
    });
    bar.setCommand("N11Click", [&bar] {
        if (!projectGuard())
            return;
        try {
            db::DatabasePtr project = dataModule().database(state().xmalias);
            requireCurrentLedger(*project, StaleLedger::Warn);
            reports::Tzlrbbtzf0 w(*project, state().workpath, &bar);
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });
}

} // namespace ad::app
