// 凭证查询, 平衡检查, 多栏帐 and 多栏账目分析 from the workspace menus.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "workspace/program.h"
#include "workspace/workspace_bar.h"
#include "books/books_schema.h"
#include "books/voucher_books_windows.h"
#include "ledger/ledger_schema.h"
#include "platform/db/schema.h"
#include "projects/project_tree.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// Triggers the voucher-book entries of the workspace menus and checks which windows come up, first
// without a project and then on a small database made by the test. Counting the visible windows of
// one type tells a re-activated window from a further one. The project is opened by filling the
// global state by hand, so that state is reset at the start and at the end.
template <typename W>
QList<W *> openWindows()
{
    QList<W *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<W *>(w); t && t->isVisible())
            out << t;
    return out;
}

} // namespace

TEST(VoucherBooksMenu, FourEntriesOpenTheirWindows)
{
    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    app::state() = app::AppState{};
    auto program = std::make_unique<app::Program>();
    program->createForms();
    auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    // Replaced by a function that does nothing, so that no registration can start through this
    // service.
    tree->services.openRegistration = [](const QString &) {};
    auto *bar = static_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);

    bar->menuAction("N87Click")->trigger();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请建立并选择相应的项目！"));

    const QString key = QStringLiteral("甲公司2024");
    {
        // The block ends the test's own handle before the data module selects the project's
        // database.
        auto db = db::Database::open(install.dataPath() + key + ".db", db::Database::Mode::Create);
        db::ensureTables(*db, ledger::projectTables());
        db::ensureTables(*db, books::projectTables());
        // One voucher of two lines, 100 against 100; these are the two rows expected in the 凭证查询
        // window.
        db->exec("INSERT INTO KMK VALUES ('1002', '银行存款', '借', '资产'), ('6001', '主营业务收入', '贷', '损益');"
                 "INSERT INTO kmcd (bh, kmcd) VALUES (0, 4), (1, 6);"
                 "INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, JFJE, DFJE) VALUES "
                 "('20240105', '1', '记', '收款', '1002', 100, 0), ('20240105', '1', '记', '收款', '6001', 0, 100)");
    }
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;
    app::state().xmmcnd = QStringLiteral("甲公司-20240101-20241231");
    app::state().dwmc = QStringLiteral("甲公司");
    // The two halves around the dash come back below as the from and to dates of 多栏账目分析.
    app::state().xmnd = QStringLiteral("20240101-20241231");
    app::state().workpath = install.workPath() + key + "/";

    // 凭证查询 re-activates its window; 平衡检查 opens a further one each time.
    bar->menuAction("N87Click")->trigger();
    bar->menuAction("N87Click")->trigger();
    ASSERT_EQ(openWindows<books::TpzcxF>().size(), 1);
    EXPECT_EQ(openWindows<books::TpzcxF>()[0]->model()->rowCount(), 2);
    app::WindowRegistry *registry = app::shell().registry;
    // Taken after 凭证查询 has opened, so the increase of 2 comes from the two 平衡检查 windows alone.
    const int items = registry->count();
    bar->menuAction("N23Click")->trigger();
    bar->menuAction("N23Click")->trigger();
    EXPECT_EQ(openWindows<books::Tzflzscf1>().size(), 2);
    // Each registered as the project's 余额表测试 window of its time.
    ASSERT_EQ(registry->count(), items + 2);
    // The project name is escaped so that its characters match literally; only the time may vary.
    const QRegularExpression caption("^" + QRegularExpression::escape(app::state().xmmcnd) +
                                     QStringLiteral("余额表测试-\\d\\d:\\d\\d:\\d\\d$"));
    for (int i = items; i < items + 2; ++i)
        EXPECT_TRUE(caption.match(registry->item(i)->text()).hasMatch()) << registry->item(i)->text().toStdString();

    // 多栏帐 is modal.
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<books::Tzdlzf1 *>(QApplication::activeModalWidget())) {
            modal = true;
            d->reject();
        }
    });
    // Must run before the trigger, which returns only once the polled dialog has been rejected.
    poll.start(10);
    bar->menuAction("N107Click")->trigger();
    poll.stop();
    EXPECT_TRUE(modal);

    // 多栏账目分析 takes its dates from the project period.
    bar->menuAction("wdlzmClick")->trigger();
    ASSERT_EQ(openWindows<books::Twdlzmf>().size(), 1);
    EXPECT_EQ(openWindows<books::Twdlzmf>()[0]->fromEdit()->text(), "20240101");
    EXPECT_EQ(openWindows<books::Twdlzmf>()[0]->toEdit()->text(), "20241231");

    // The windows are closed while the program that opened them still exists; only then is it
    // destroyed.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<books::TpzcxF *>(w) || qobject_cast<books::Tzflzscf1 *>(w) ||
            qobject_cast<books::Twdlzmf *>(w))
            w->close();
    program.reset();
    app::state() = app::AppState{};
}
