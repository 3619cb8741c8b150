#include "workspace/commands.h"
#include "analysis/ageing_window.h"
#include "analysis/composition_window.h"
#include "analysis/graph_window.h"
#include "analysis/negative_window.h"
#include "analysis/summary_window.h"
#include "app/account_picker.h"
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/menu_tree.h"
#include "app/password_dialog.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "app/data_changed_line.h"
#include "app/window_placement.h"
#include "app/window_registry.h"
#include "workspace/fetch_commands.h"
#include "workspace/help_window.h"
#include "workspace/sampling_help_form.h"
#include "workspace/statement_commands.h"
#include "workspace/adjustment_commands.h"
#include "workspace/account_check_commands.h"
#include "workspace/calculation_commands.h"
#include "workspace/workspace_bar.h"
#include "books/account_inquiry.h"
#include "books/database_search_window.h"
#include "books/entry_check_window.h"
#include "books/text_search_window.h"
#include "books/two_table_compare_window.h"
#include "books/journal_view.h"
#include "books/trial_balance_window.h"
#include "books/voucher_view.h"
#include "books/voucher_books_windows.h"
#include "flow/accounting_flow_window.h"
#include "import/data_interface_form.h"
#include "import/odbc_setup_window.h"
#include "import/text_definition_windows.h"
#include "import/template_library_window.h"
#include "import/text_tool_windows.h"
#include "install/content_help.h"
#include "platform/sys/settings.h"
#include "platform/ui/grid_notice.h"
#include "app/books_generation.h"
#include "platform/db/query_model.h"
#include <QPointer>
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "projects/audit_wizard.h"
#include "projects/apply_template_set.h"
#include "projects/paper_docking_window.h"
#include "projects/paper_maintenance_windows.h"
#include "projects/paper_redo.h"
#include "projects/template_set_editor_window.h"
#include "projects/template_drag_window.h"
#include "projects/paper_exchange_windows.h"
#include "projects/project_info_form.h"
#include "projects/project_tree.h"
#include "projects/registration_dialog.h"
#include "query/condition_editor.h"
#include "query/method_library_window.h"
#include "query/query_window.h"
#include "query/result_window.h"
#include "query/sampling_window.h"

#include <QApplication>
#include <QTreeWidget>
#include <QWidget>

namespace ad::app {

namespace {

projects::Tfrm_xmtree *projectTree()
{
    return qobject_cast<projects::Tfrm_xmtree *>(shell().projectTree);
}

// Client name and period dates: the key of the project's SJXMK row.
QPair<QString, QString> clientAndPeriod()
{
    return qMakePair(state().dwmc, state().period().xmnd());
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

// 文本批量导入 / DBF文件批量转入 load into the open project's database.
template <class Form>
void openBatchImport()
{
    if (!projectGuard())
        return;
    try {
        Form w(*dataModule().database(state().xmalias), shell().workspaceBar);
        w.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

// 底稿维护: redo the papers from a template set, realign the index with
// the working folder, make template sets, dock single template papers.
void rebuildWizardPhases()
{
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(shell().wizard);
    if (!wizard)
        return;
    wizard->sjjdqs();
    // The rebuild goes back to the first group, which shows the picture
    // pane; the papers open on the desk stay in front of it.
    WindowRegistry *registry = shell().registry;
    if (!registry || !shell().picturePane)
        return;
    for (int i = 0; i < registry->count(); ++i)
        if (QWidget *w = registry->windowOf(registry->item(i));
            w && w->isVisible() && registry->item(i)->property("hint").toString() == WindowRegistry::PaperKind) {
            shell().picturePane->lower();
            return;
        }
}

// 底稿重做 with the set given (empty = the project's own), after the question.
void openPaperRedo(const QString &set)
{
    if (!projectGuard())
        return;
    if (!ui::confirmDestructive(QStringLiteral("将删除原工作底稿，是否做？")))
        return;
    try {
        const AppState &s = state();
        projects::Tzdgglf9 w(*dataModule().database(s.xmalias), *dataModule().database("mh"),
                             {set, s.installpath + "DATA/", s.workpath, s.installpath, s.xmkey}, shell().workspaceBar);
        w.rebuildWizard = rebuildWizardPhases;
        w.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

void installPaperMaintenanceCommands(Tmhwinf1 &bar)
{
    bar.setCommand("N66Click", [] { openPaperRedo({}); });
    projects::Txdgtzf::importWholeSet() = [](const QString &set) { openPaperRedo(set); };
    bar.setCommand("N67Click", [] {
        if (!projectGuard())
            return;
        try {
            projects::Tzdgglf8 w(*dataModule().database(state().xmalias), state().workpath, shell().workspaceBar);
            w.rebuildWizard = rebuildWizardPhases;
            w.exec();
            // The window closes itself when done: what it did is said after.
            if (!w.summary().isEmpty())
                ui::Dialogs::information(w.summary());
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });
    bar.setCommand("N64Click", [] {
        if (!projectGuard())
            return;
        try {
            const AppState &s = state();
            db::Database &system = *dataModule().database("mh");
            projects::Tzdgglf7 w(*dataModule().database(s.xmalias), system,
                                 {projects::paperTemplateRoot(s.installpath), s.workpath, s.xmkey,
                                  s.installpath + "SOURCE/", projects::registeredPaperSet(system, s.xmkey)},
                                 shell().workspaceBar);
            w.rebuildWizard = rebuildWizardPhases;
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });
    // 模板制作 needs no project.
    bar.setCommand("N65Click", [] {
        try {
            const QString install = state().installpath;
            projects::Tzdgglf4 w(*dataModule().database("mh"), install, projects::paperTemplateRoot(install),
                                 shell().workspaceBar);
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });
}

} // namespace

void installCommands(Tmhwinf1 &bar)
{
    // A grid whose data changed under it says what it did on its window's line.
    ui::gridNoticeShower() = [](QWidget *grid, const QString &notice) {
        app::showDataChangedLine(grid, notice);
        // Rows read anew from the start of a current ledger are no longer stale.
        if (notice != db::QueryModel::reloadedNotice() || state().xmalias.isEmpty())
            return;
        try {
            app::noteReadAnew(grid, dataModule().database(state().xmalias));
        } catch (const db::DbError &) {
        }
    };
    // A double click on a trial-balance row opens the inquiry at that account.
    books::TLBARF::accountInquiry() = [](const QString &kmbh) { books::lcz(kmbh); };
    bar.setCommand("N8Click", [] { openTrialBalance(); });

    // Query results: a double click opens the inquiry (ledger results) or the
    // voucher, whose 上张/下张 then step by the voucher's key.
    query::Tzfindf2::accountInquiry() = [](const QString &kmbh) { books::lcz(kmbh); };
    query::Tzfindf2::voucherOpener() = [](db::DatabasePtr db, const QString &sql, int row,
                                          const db::QueryModel *rows) {
        // Belongs with the results, not the bar: a window modal to the
        // workspace (审计抽样) must not block the vouchers of its sample.
        QWidget *owner = shell().resultFrame ? static_cast<QWidget *>(shell().resultFrame) : shell().workspaceBar;
        auto *view = new books::TLPZF(db, owner);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->open(rows ? books::voucherKeyAt(*rows, row) : books::VoucherKey{}, QStringLiteral("PZRQ"),
                   rows ? books::voucherLineAt(*rows, row) : books::VoucherLineSeen{});
    };
    bar.setCommand("bsSkinSpeedButton11Click", [] { openTrialBalance(); });
    // 查询: the query window of the project; a leaf ledger account's preview
    // opens its vouchers, named by RQ1.
    bar.setCommand("bsSkinSpeedButton1Click", [] { query::openQueryWindow(); });
    books::TLBARF::advancedQuery() = [](db::DatabasePtr db, QWidget *parent) {
        query::openLedgerConditionEditor(std::move(db), parent);
    };
    query::Tzfindf1::ledgerVoucherOpener() = [](db::DatabasePtr db, const QString &sql, const QVariantList &params,
                                                int row, const db::QueryModel *rows) {
        auto *view = new books::TLPZF(db);
        ownedByBar(view);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->open(rows ? books::voucherKeyAt(*rows, row, QStringLiteral("RQ1")) : books::VoucherKey{},
                   QStringLiteral("RQ1"), rows ? books::voucherLineAt(*rows, row) : books::VoucherLineSeen{});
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

    // 向导: shows the audit wizard (back in its place below the bar, its
    // 审计项目 group in view) and the picture pane; no project guard.
    bar.setCommand("bsSkinSpeedButton5Click", [] {
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(shell().wizard)) {
            wizard->showNormal();
            wizard->placeAtLeft();
        }
        for (QWidget *w : {shell().wizard, shell().picturePane})
            if (w) {
                w->show();
                w->raise();
            }
        // Projects another process registered meanwhile.
        if (auto *tree = projectTree())
            tree->refresh();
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
    // 删除项目: asks first, closes the tool windows, deletes the selected
    // period's project and, whatever node was selected, leaves no project open.
    bar.setCommand("N90Click", [] {
        auto *tree = projectTree();
        if (!tree || tree->tree()->topLevelItemCount() == 0)
            return;
        tree->ToolButton3Click();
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

    // 财务帐表 > 现金日记帐 / 银行日记帐: the journals of the open project.
    bar.setCommand("N112Click", [] { books::openJournal(QStringLiteral("xjrjz")); });
    bar.setCommand("N113Click", [] { books::openJournal(QStringLiteral("yhrjz")); });

    // 查账: the account inquiry of the project, brought to the front when open.
    bar.setCommand("bsSkinSpeedButton4Click", [] { books::openInquiry(QString()); });

    // 项目信息: the project's basic facts, saved when the form closes.
    bar.setCommand("N92Click", [] {
        if (!projectGuard())
            return;
        try {
            projects::Tzsjxmjbxkf1 form(*dataModule().database(state().xmalias), shell().workspaceBar);
            form.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });

    // 凭证查询, 平衡检查, 多栏帐 and 多栏账目分析 on the open project.
    bar.setCommand("N87Click", [] { books::openVoucherQuery(); });
    bar.setCommand("N23Click", [] { books::openLedgerReview(); });
    bar.setCommand("N107Click", [] { books::openMultiColumnLedger(); });
    bar.setCommand("wdlzmClick", [] { books::openCounterpartAnalysis(); });

    // 分录检查 on the open project.
    bar.setCommand("N22Click", [] { books::openEntryCheck(); });
    // 两库比较 on the open project.
    bar.setCommand("N78Click", [] { books::openTwoTableCompare(); });
    // 文本文件管理: works on files only, no project needed.
    bar.setCommand("N73Click", [] { books::openTextFileManager(); });
    // 数据库查找 in the data source of the open project's template.
    bar.setCommand("N74Click", [] { books::openDatabaseSearch(); });

    // 审计抽样 (审计检查 menu and toolbar): the sampling front end, modal.
    auto openSampling = [] {
        if (!projectGuard())
            return;
        try {
            // Modal until a run shows its result, then beside it for further runs.
            auto *w = new query::Tzppsf1(dataModule().database(state().xmalias), shell().workspaceBar);
            QPointer<QDialog> shown(w);
            w->exec();
            if (shown && shown->isVisible())
                shown->setAttribute(Qt::WA_DeleteOnClose);
            else
                delete shown.data();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    };
    bar.setCommand("N111Click", openSampling);
    bar.setCommand("bsSkinSpeedButton8Click", openSampling);

    // 审计方法库 (审计检查 menu) and 方法库 (toolbar): the library window of
    // the project, brought to the front when open.
    bar.setCommand("N33Click", [] { query::openMethodLibraryWindow(); });
    bar.setCommand("bsSkinSpeedButton10Click", [] { query::openMethodLibraryWindow(); });

    // 数据源设置 / 数据源: the data-interface form for the project's template.
    bar.setCommand("N103Click", [] {
        if (!projectGuard())
            return;
        auto [client, period] = clientAndPeriod();
        try {
            db::Database &system = *dataModule().database("mh");
            const QString template_ =
                system.scalar("SELECT MBMC FROM SJXMK WHERE XMMC = ?1 AND XMND = ?2", {client, period}).toString();
            import::openDataLinkForm(system, template_, shell().workspaceBar);
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });

    // 专项工具: the schema.ini writer, the driver set-up and the batch
    // conversion into a chosen database need no project.
    bar.setCommand("schemaini1Click", [] {
        import::Tzsetschemaf1 w(shell().workspaceBar);
        w.exec();
    });
    bar.setCommand("N75Click", [] {
        import::TlszqdF w(shell().workspaceBar);
        w.exec();
    });
    bar.setCommand("N76Click", [] {
        import::Tzplaccessf w(shell().workspaceBar);
        w.exec();
    });
    // 文本转入: txt templates of their own, outside any project.
    bar.setCommand("l1Click", [] {
        try {
            import::Tztxtinputf1 w(*dataModule().database("mh"), state().datapath, shell().workspaceBar);
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });
    bar.setCommand("N105Click", [] { openBatchImport<import::Tzinputtxtf1>(); });
    bar.setCommand("DBF1Click", [] { openBatchImport<import::Tzinputdbff1>(); });

    // 口令修改: the personnel password list, modal; no project needed.
    bar.setCommand("N77Click", [] {
        try {
            Tzpasswordf2 form(*dataModule().database("mh"), shell().workspaceBar);
            form.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });

    // Help: the installed pages; usage paragraphs of commands not built yet
    // say so.
    auto openHelp = [&bar](const QString &page) {
        HelpWindow *help = HelpWindow::instance();
        help->browser()->builtCommands.clear();
        for (const TopMenu &m : workspaceMenuTree())
            for (const MenuEntry &e : m.entries) {
                if (bar.hasCommand(e.handler))
                    help->browser()->builtCommands.insert(e.handler);
                for (const MenuEntry &c : e.children)
                    if (bar.hasCommand(c.handler))
                        help->browser()->builtCommands.insert(c.handler);
            }
        for (const ToolButtonEntry &b : workspaceToolButtons())
            if (bar.hasCommand(b.handler))
                help->browser()->builtCommands.insert(b.handler);
        help->openContents(state().installpath + page);
    };
    bar.setCommand("N102Click", [openHelp] { openHelp(install::helpUsagePage()); });
    bar.setCommand("N100Click", [openHelp] { openHelp(install::helpRegulationsPage()); });
    bar.setCommand("bsSkinSpeedButton7Click", [openHelp] { openHelp(install::helpRegulationsPage()); });
    // 抽样说明: the sampling explanation, behind the project guard; its
    // 产生随机数 opens the random-number tool on the open project.
    Tzsjcyf1::randomTool() = [](QWidget *parent) {
        try {
            query::TWrandomizeF w(dataModule().database(state().xmalias), parent);
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    };
    bar.setCommand("N27Click", [] {
        if (!projectGuard())
            return;
        Tzsjcyf1 form(shell().workspaceBar);
        form.exec();
    });
    installPaperMaintenanceCommands(bar);
    // Paper export and import, batch printing, headers and footers, archive.
    bar.setCommand("N71Click", [] {
        if (!projectGuard())
            return;
        auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(shell().wizard);
        if (!wizard || !wizard->jd_treeview()->currentItem()) {
            ui::Dialogs::information(QStringLiteral("请选择需要导出的工作底稿！"));
            return;
        }
        auto *w = new projects::TTdgdcf(*dataModule().database(state().xmalias), wizard, state().installpath,
                                        state().workpath, state().xmkey);
        // Beside the wizard, whose tree the papers are dragged from.
        const int left = WindowRegistry::roundHalfEven(placement::screenWidth(wizard) / 5.0);
        w->show();
        placement::placeBelowBar(w, left, std::min(w->width(), placement::screenWidth(wizard) - left), 0);
    });
    bar.setCommand("N70Click", [] {
        if (!projectGuard())
            return;
        projects::TTdgdrf w(*dataModule().database(state().xmalias), state().installpath, state().workpath,
                            state().xmkey, shell().workspaceBar);
        w.phasesChanged = [] {
            if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(shell().wizard))
                wizard->sjjdqs();
        };
        w.gatherEntries = [] { gatherAdjustingEntries(); };
        w.gatherIssues = [] { gatherRegions(false); };
        w.gatherNotes = [] { gatherRegions(true); };
        w.exec();
    });
    bar.setCommand("N85Click", [] {
        projects::Txdyf w(*dataModule().database("mh"), state().installpath, shell().workspaceBar);
        w.exec();
    });
    bar.setCommand("N104Click", [] {
        if (!projectGuard())
            return;
        projects::Tzsetymygf1 w(state().workpath, shell().workspaceBar);
        w.exec();
    });
    bar.setCommand("N69Click", [] {
        projects::Txxmgdf w(*dataModule().database("mh"), state().installpath, shell().workspaceBar);
        w.exec();
    });
    // 项目登记's 数据源设置: the data-interface form for the chosen template.
    projects::Tlxmdjf::dataLinkOpener() = [](const QString &mbmc, QWidget *parent) {
        try {
            import::openDataLinkForm(*dataModule().database("mh"), mbmc, parent);
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, parent);
        }
    };

    // 会计流模板管理 (数据转换 and 专项工具): the template library; no project needed.
    bar.setCommand("N79Click", [] {
        try {
            import::Tzmbglf1 w(*dataModule().database("mh"), sys::withTrailingSlash(state().installpath) + "DATA/",
                               shell().workspaceBar);
            w.exec();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });

    // 审计分析: each command opens a new window of its tool.
    bar.setCommand("N14Click", [] {
        analysis::openAnalysisTool(QStringLiteral("图形分析"), [](db::DatabasePtr db) -> QWidget * {
            return new analysis::Tzzbfxf2(db, state().workpath);
        });
    });
    bar.setCommand("N15Click", [] {
        analysis::openAnalysisTool(QStringLiteral("往来分析"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::Tzwlzf1(db); });
    });
    bar.setCommand("N16Click", [] {
        analysis::openAnalysisTool(QStringLiteral("汇总分析"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::Tzxmhzf1(db); });
    });
    bar.setCommand("N17Click", [] {
        analysis::openAnalysisTool(QStringLiteral("负值分析"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::Twfuzhif(db); });
    });
    bar.setCommand("N18Click", [] {
        analysis::openAnalysisTool(QStringLiteral("金额构成分析"),
                                   [](db::DatabasePtr db) -> QWidget * { return new analysis::Tquxiangf(db); });
    });

    // 取数 and the fetch-formula commands.
    installFetchCommands(bar);
    installStatementCommands(bar);
    installAdjustmentCommands(bar);
    installAccountCheckCommands(bar);
    installCalculationCommands(bar);
}

} // namespace ad::app
