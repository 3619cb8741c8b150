// 底稿附注 > 调整分录 (整理, 显示, 汇总) and 财务帐表 > 重分类: the windows of
// the adjusting entries on the open project.
#include "workspace/adjustment_commands.h"

#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "platform/ui/dialogs.h"
#include "projects/audit_wizard.h"
#include "reports/adjustment_summary_window.h"
#include "reports/entered_adjustments_window.h"
#include "reports/entry_gathering_window.h"
#include "workspace/workspace_bar.h"

namespace ad::app {

namespace {

projects::Tfrm_mhxm *wizard()
{
    return qobject_cast<projects::Tfrm_mhxm *>(shell().wizard);
}

// The draft in the wizard: the phase 审计报告 and its book 调整分录草稿,
// which opens it; without the phase the project tree is shown.
void selectDraft()
{
    projects::Tfrm_mhxm *w = wizard();
    if (!w)
        return;
    if (w->byoutbar(QStringLiteral("审计报告")) < 0) {
        if (shell().projectTree)
            shell().projectTree->show();
        return;
    }
    int found = 0;
    w->findtree(QStringLiteral("调整分录草稿"), {}, found);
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
    bar.setCommand("N40Click", [&bar] {
        if (!projectGuard())
            return;
        try {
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
            reports::Tzlrbbtzf0 w(*project, state().workpath, &bar);
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });
}

} // namespace ad::app
