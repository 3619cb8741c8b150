// The account movement analysis of a base account and its sub-accounts.
#include "analysis_project.h"
#include "command.h"

#include "analysis/account_movement.h"
#include "analysis/movement_window.h"

#include <QLineEdit>

// The command body only supplies the parts that differ between account tools: the calculation, the
// query that reads its result and a factory for the window. runAccountTool is handed all three
// together with the names of the options it needs.
AD_COMMAND("movement", "--project 项目 --base 科目 [--show 截图.png]",
           "科目变动情况分析：基准科目及其下级科目的年初、累计发生与期末及结构比（结果在 KmbdTemp1）；可存窗口截图",
           [](adtool::Context &c) {
               using namespace ad;
               return adtool::runAccountTool(
                   c, {"--base"},
                   [](db::Database &db, const adtool::ToolOptions &o) {
                       analysis::runMovementAnalysis(db, analysis::accountCodeOf(db, o["--base"]));
                   },
                   analysis::movementSql(),
                   [&](const db::DatabasePtr &db, const adtool::ToolOptions &o) -> std::unique_ptr<QWidget> {
                       auto w = std::make_unique<analysis::TWkmbdf>(db, c.home + "WORK/" + o["--project"] + "/");
                       // The caller owns the window through the unique_ptr, so Qt must not delete
                       // it on close as well, or it would be destroyed twice.
                       w->setAttribute(Qt::WA_DeleteOnClose, false);
                       w->show();
                       // The field is filled before the click handler is called, as a user would
                       // do it, and it gets the option as typed, not the accountCodeOf result.
                       w->Edit1()->setText(o["--base"]);
                       w->Button1Click();
                       return w;
                   });
           });
