#include "app/workspace/commands.h"
#include "app/account_picker.h"
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "app/workspace/workspace_bar.h"
#include "books/account_inquiry.h"
#include "books/trial_balance_window.h"
#include "books/voucher_view.h"
#include "import/accounting_flow_window.h"
#include "import/data_interface_form.h"
#include "platform/ui/dialogs.h"
#include "projects/project_tree.h"
#include "query/condition_editor.h"
#include "query/query_window.h"
#include "query/result_window.h"

#include <QTreeWidget>
#include <QWidget>

namespace ad::app {

namespace {

projects::Tfrm_xmtree *projectTree()
{
    return qobject_cast<projects::Tfrm_xmtree *>(shell().projectTree);
}

// Client name and period from the project label, split at its first "-".
QPair<QString, QString> clientAndPeriod()
{
    const QString label = state().xmmcnd;
    int dash = label.indexOf('-');
    return dash < 0 ? qMakePair(label, QString()) : qMakePair(label.left(dash), label.mid(dash + 1));
}

// 余额表: the trial balance of the open project as a tool window.
void openTrialBalance()
{
    openToolWindow({QStringLiteral("余额表"), QStringLiteral("-余额表-"), true}, []() -> QWidget * {
        try {
            return new books::TLBARF(dataModule().database(state().xmalias), state().workpath);
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
            return nullptr;
        }
    });
}

} // namespace

void installCommands(Tmhwinf1 &bar)
{
    // A double click on a trial-balance row opens the inquiry at that account.
    books::TLBARF::accountInquiry() = [](const QString &kmbh) { books::lcz(kmbh); };
    bar.setCommand("N8Click", [] { openTrialBalance(); });

    // Query results: a double click opens the inquiry (ledger results) or the
    // voucher, whose 上张/下张 then walk the result's rows.
    query::Tzfindf2::accountInquiry() = [](const QString &kmbh) { books::lcz(kmbh); };
    query::Tzfindf2::voucherOpener() = [](db::DatabasePtr db, const QString &sql, int row,
                                          const db::QueryModel *rows) {
        auto *view = new books::TLPZF(db, shell().workspaceBar);
        view->setAttribute(Qt::WA_DeleteOnClose);
        auto list = std::make_shared<books::VoucherList>(db, books::LedgerQuery{"*", "(" + sql + ") AS r", {}, {}},
                                                         QStringLiteral("PZRQ"), row, rows);
        view->open(list->current(), list);
    };
    bar.setCommand("bsSkinSpeedButton11Click", [] { openTrialBalance(); });
    // 查询: the query window of the project; a leaf ledger account's preview
    // opens its vouchers, stepping over the preview's rows by RQ1.
    bar.setCommand("bsSkinSpeedButton1Click", [] { query::openQueryWindow(); });
    books::TLBARF::advancedQuery() = [](db::DatabasePtr db, QWidget *parent) {
        query::openLedgerConditionEditor(std::move(db), parent);
    };
    query::Tzfindf1::ledgerVoucherOpener() = [](db::DatabasePtr db, const QString &sql, const QVariantList &params,
                                                int row, const db::QueryModel *rows) {
        auto *view = new books::TLPZF(db, shell().workspaceBar);
        view->setAttribute(Qt::WA_DeleteOnClose);
        auto list = std::make_shared<books::VoucherList>(db, books::LedgerQuery{"*", "(" + sql + ") AS r", {}, params},
                                                         QStringLiteral("RQ1"), row, rows);
        view->open(list->current(), list);
    };

    import::TlkjlclF::openTrialBalance() = [] { openTrialBalance(); };

    // 会计流 / 会计流处理: the accounting-flow window on the open project,
    // with the project connection bound to its alias.
    bar.setCommand("bsSkinSpeedButton3Click", [] {
        if (!projectGuard())
            return;
        auto [client, period] = clientAndPeriod();
        try {
            dataModule().setAlias("mhKH", state().xmalias);
            import::TlkjlclF w(*dataModule().database("mh"),
                               {client, period, state().installpath, state().xmkey}, shell().workspaceBar);
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });

    // 向导: shows the audit wizard and the picture pane; no project guard.
    bar.setCommand("bsSkinSpeedButton5Click", [] {
        for (QWidget *w : {shell().wizard, shell().picturePane})
            if (w) {
                w->show();
                w->raise();
            }
    });

    // 增加项目 / 新建项目: the registration, no project guard.
    bar.setCommand("N88Click", [] {
        if (auto *tree = projectTree())
            tree->ToolButton1Click();
    });
    // 修改项目: only when the tree holds a node.
    bar.setCommand("N89Click", [] {
        if (auto *tree = projectTree())
            tree->ToolButton2Click();
    });
    // 删除项目: closes the tool windows and deletes the selected period's
    // project; the tree's own 删除 is the one that asks first.
    bar.setCommand("N90Click", [&bar] {
        auto *tree = projectTree();
        if (!tree || tree->tree()->topLevelItemCount() == 0)
            return;
        if (shell().registry)
            shell().registry->closeAllToolWindows();
        tree->deletexm();
        bar.setProjectCaption(QStringLiteral("当前审计项目为：空"));
    });

    // 科目: the account picker of the open project; the choice is not used here.
    bar.setCommand("bsSkinSpeedButton2Click", [] {
        if (!projectGuard())
            return;
        try {
            Tlkmf lkmf(dataModule().database(state().xmalias), state().workpath, shell().workspaceBar);
            lkmf.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });

    // 查账: the account inquiry of the project, brought to the front when open.
    bar.setCommand("bsSkinSpeedButton4Click", [] { books::openInquiry(QString()); });

    // 数据源设置 / 数据源: the data-interface form for the project's template.
    bar.setCommand("N103Click", [] {
        if (!projectGuard())
            return;
        auto [client, period] = clientAndPeriod();
        try {
            db::Database &system = *dataModule().database("mh");
            const QString template_ =
                system.scalar("SELECT MBMC FROM SJXMK WHERE XMMC = ?1 AND XMND = ?2", {client, period}).toString();
            import::TLDataLinkF form(system, template_, shell().workspaceBar);
            form.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });
}

} // namespace ad::app
