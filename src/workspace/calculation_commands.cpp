// 审计计算: each command opens a new window of its calculation over the open
// project through the analysis frame.
#include "workspace/calculation_commands.h"

#include "analysis/bad_debt_window.h"
#include "analysis/depreciation_window.h"
#include "analysis/finished_goods_window.h"
#include "analysis/inventory_window.h"
#include "analysis/loan_window.h"
#include "app/app_state.h"
#include "workspace/workspace_bar.h"

namespace ad::app {

// Registers a handler on the bar under each menu name; no window is built here. A click runs the
// handler, which passes a title and a factory to openAnalysisTool. The names are plain strings, so
// the compiler won't catch a mistyped one.
void installCalculationCommands(Tmhwinf1 &bar)
{
    // Neither lambda captures anything: the database comes in as the factory's argument, so the
    // stored command holds no handle between clicks.
    bar.setCommand("N29Click", [] {
        analysis::openAnalysisTool(QStringLiteral("贷款利息"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::Tdklxf(db); });
    });
    bar.setCommand("N30Click", [] {
        analysis::openAnalysisTool(QStringLiteral("固定资产"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::Tlgdzcf(db); });
    });
    bar.setCommand("N31Click", [] {
        analysis::openAnalysisTool(QStringLiteral("坏帐准备"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::TWhzzbjc(db); });
    });
    bar.setCommand("N32Click", [] {
        analysis::openAnalysisTool(QStringLiteral("存货计算"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::TLCHF(db); });
    });
    // Unlike the others, this window also takes the work path, read from state() as the factory
    // runs, not at registration.
    bar.setCommand("N34Click", [] {
        analysis::openAnalysisTool(QStringLiteral("产成品"), [](db::DatabasePtr db) -> QWidget * {
            return new analysis::Tzccpf1(db, state().workpath);
        });
    });
}

} // namespace ad::app
