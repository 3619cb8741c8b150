/*
 * Registers four handlers on the workspace bar; each hands its tool's words and a window factory
 * to openAnalysisTool(). Period and work path are read from state() inside the factory, so a
 * window gets the values of the moment it is made, not those at registration.
 */
#include "workspace/account_check_commands.h"

#include "analysis/bank_transfer_window.h"
#include "analysis/direction_window.h"
#include "analysis/movement_window.h"
#include "analysis/ratio_window.h"
#include "app/app_state.h"
#include "workspace/workspace_bar.h"

namespace ad::app {

void installAccountCheckCommands(Tmhwinf1 &bar)
{
    bar.setCommand("N19Click", [] {
        analysis::openAnalysisTool(QStringLiteral("科目比照分析"), [](db::DatabasePtr db) -> QWidget * {
            return new analysis::TWFzfmf(db, state().period(), state().workpath);
        });
    });
    bar.setCommand("N24Click", [] {
        analysis::openAnalysisTool(QStringLiteral("开户行倒帐"), [](db::DatabasePtr db) -> QWidget * {
            return new analysis::TWyhckf(db, state().period());
        });
    });
    // These words are not the 窗口 caption: the menu test expects that to go on with 科目变动情况分析-.
    bar.setCommand("N25Click", [] {
        analysis::openAnalysisTool(QStringLiteral("科目变动"), [](db::DatabasePtr db) -> QWidget * {
            return new analysis::TWkmbdf(db, state().workpath);
        });
    });
    bar.setCommand("N26Click", [] {
        analysis::openAnalysisTool(QStringLiteral("科目余额方向检查"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::TWkmyef(db); });
    });
}

} // namespace ad::app
