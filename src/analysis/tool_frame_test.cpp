/*
 * Checks the opening of tool windows and the behaviour of the result grid against an in-memory
 * database, scripted dialogs and a registry made for each test. The fixture saves the global
 * application state, opens a pretend project and registers one frame, so counts begin at one.
 * Window tests compare registry items before and after opening and closing, while grid tests read
 * cell texts, footers and menu actions. Modal dialogs are answered by timers queued before the
 * action that opens them.
 */
#include "analysis/tool_frame.h"

#include "app/app_state.h"
#include "app/copy_and_send.h"
#include "app/copy_and_send_forms.h"
#include "app/shell.h"
#include "app/temporary_paper_dialog.h"
#include "app/window_registry.h"
#include "platform/db/query_model.h"
#include "platform/office/appbook.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

namespace {

class ToolFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state is global and the tests change projectOpen, fsbtw and copyWithTitles in it, so
        // a copy is kept for TearDown to put back.
        saved = app::state();
        menu = new QMenu;
        registry = new app::WindowRegistry(menu);
        app::shell().registry = registry;
        frame = new QWidget;
        // The frame takes item 0, so the first tool window of a test is item 1.
        registry->zaddwindows("查询结果", frame, "查询结果");
        app::state().projectOpen = true;
        app::state().xmmcnd = "甲公司-20230101-20231231";
        project = db::Database::openMemory();
        // The rows mix values, zeros and a null: je adds up to 1234.5 and sl to 3.
        project->exec("CREATE TABLE r (dwbh TEXT, je REAL, sl REAL);"
                      "INSERT INTO r VALUES ('A', 1234.5, 0), ('B', 0, 2), ('C', NULL, 1)");
    }
    void TearDown() override
    {
        registry->closeAllToolWindows();
        // Closing only posts the deletion of a window. It is carried out here, while the registry
        // and the menu still exist, and the shell's pointer is cleared before the registry goes.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::shell().registry = nullptr;
        delete registry;
        delete menu;
        delete frame;
        app::state() = saved;
    }
    QWidget *open(const QString &command)
    {
        // Passing the project keeps openAnalysisTool from asking the data module for a connection.
        return openAnalysisTool(command, [this, command](db::DatabasePtr) { return new AnalysisWindow(tool(command), project); },
                                project);
    }
    app::AppState saved;
    QMenu *menu = nullptr;
    app::WindowRegistry *registry = nullptr;
    QWidget *frame = nullptr;
    db::DatabasePtr project;
    testkit::ScriptedDialogsGuard dialogs;
};

QStringList texts(QMenu &m)
{
    QStringList t;
    for (QAction *a : m.actions())
        t << a->text();
    return t;
}

} // namespace

// The window items of the tools: the label, the words (one more hyphen for
// the summary analysis) and the time; the kind as the hint.
TEST_F(ToolFrame, EachCommandOpensANewRegisteredWindow)
{
    // The rows cover the ways the texts can differ: 汇总分析 has the extra hyphen, 坏帐准备 and 存货计算 have
    // words unlike their command, and 科目余额方向检查 has a kind unlike its words.
    struct Case {
        const char *command, *middle, *kind;
        bool modal;
    } cases[] = {
        {"往来分析", "往来分析-", "往来分析", false},   {"汇总分析", "-汇总分析-", "汇总分析", false},
        {"图形分析", "图形分析-", "图形分析", true},    {"坏帐准备", "查询-", "查询", true},
        {"存货计算", "存贷计算-", "存货计算", false},   {"科目余额方向检查", "科目余额方向检查-", "科目检查", false},
    };
    const QRegularExpression time("\\d\\d:\\d\\d:\\d\\d$");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // The count before opening is also the index of the item that opening adds.
        const int before = registry->count();
        QPointer<QWidget> w = open(QString::fromUtf8(c.command));
        ASSERT_TRUE(w);
        ASSERT_EQ(registry->count(), before + 1);
        QAction *item = registry->item(before);
        const QString caption = item->text();
        EXPECT_TRUE(caption.startsWith(app::state().xmmcnd + QString::fromUtf8(c.middle))) << caption.toStdString();
        // The 8 is the length of "hh:mm:ss". For 汇总分析 the caption has 21 characters of label, 6 of
        // "-汇总分析-" and 8 of time, 35 together, which leaves no room for stray text.
        EXPECT_EQ(caption.size(), app::state().xmmcnd.size() + QString::fromUtf8(c.middle).size() + 8);
        EXPECT_TRUE(time.match(caption).hasMatch());
        EXPECT_EQ(item->property("hint").toString(), QString::fromUtf8(c.kind));
        // The modal tools are also still open at this point: the opening call returns without
        // waiting for the window to close.
        EXPECT_EQ(w->windowModality() == Qt::ApplicationModal, c.modal);
        w->close();
        // Delivers the posted deletion, so the count is compared after the window is really gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(registry->count(), before);
    }

    // Two windows of one tool, two items; closing one takes only its own.
    QPointer<QWidget> a = open("往来分析");
    QPointer<QWidget> b = open("往来分析");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The frame's item and one for each of the two windows.
    ASSERT_EQ(registry->count(), 3);
    EXPECT_EQ(registry->windowOf(registry->item(1)), a);
    EXPECT_EQ(registry->windowOf(registry->item(2)), b);
    a->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(registry->count(), 2);
    EXPECT_EQ(registry->windowOf(registry->item(1)), b);
}

TEST_F(ToolFrame, NoOpenProjectOpensNothing)
{
    app::state().projectOpen = false;
    bool created = false;
    QWidget *w = openAnalysisTool(
        "汇总分析", [&](db::DatabasePtr) { created = true; return new QWidget; }, project);
    EXPECT_EQ(w, nullptr);
    // The project guard must act before the factory runs, not merely discard what it made.
    EXPECT_FALSE(created);
    EXPECT_TRUE(dialogs->said("请建立并选择相应的项目！"));
    EXPECT_EQ(registry->count(), 1);
}

// The grid keeps its own rows: another run rewriting the table changes
// nothing shown, and the rewrite is not blocked by the grid.
TEST_F(ToolFrame, ResultGridKeepsItsRunsRowsAndShowsZerosEmpty)
{
    // The window lives on the stack and must not be closed here, because closing would make Qt
    // delete it.
    AnalysisWindow w(tool("往来分析"), project);
    ResultGrid *grid = w.addResultGrid("DBGridEh1");
    ResultGrid *other = w.addResultGrid("DBGridEh2");
    grid->load("SELECT dwbh, je, sl FROM r ORDER BY dwbh");
    ASSERT_EQ(grid->rowCount(), 3);

    WorkTables::drop(*project, "r");
    WorkTables::drop(*project, "r");  // a second drop fails silently
    // This also proves the first drop: creating r would fail if the old table were still there.
    project->exec("CREATE TABLE r (dwbh TEXT, je REAL, sl REAL); INSERT INTO r VALUES ('Z', 9, 9)");
    // The second grid reads the new table over the same connection, while the first must keep the
    // three rows of its own load.
    other->load("SELECT dwbh, je, sl FROM r ORDER BY dwbh");
    EXPECT_EQ(other->rowCount(), 1);
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->value(0, 0).toString(), "A");

    EXPECT_EQ(grid->cellText(0, 1), "1,234.50");
    EXPECT_EQ(grid->cellText(1, 1), "");  // 0
    EXPECT_EQ(grid->cellText(2, 1), "");  // null
    EXPECT_EQ(grid->cellText(0, 2), "");
    EXPECT_EQ(grid->cellText(1, 2), "2.00");
    EXPECT_EQ(grid->cellText(0, 0), "A");
    EXPECT_EQ(grid->footerText(0), "");
    EXPECT_EQ(grid->footerText(1), "1,234.50");  // as the cells read
    EXPECT_EQ(grid->footerText(2), "3.00");
    EXPECT_TRUE(grid->footerBold());

    // The upper-case name has to match the column sl. The setter changes nothing shown, so the
    // footer is recomputed by hand.
    grid->setSummedColumns({"SL"});
    grid->refreshFooter();
    EXPECT_EQ(grid->footerText(1), "");
    EXPECT_EQ(grid->footerText(2), "3.00");

    // The failed load must both throw and leave the grid without its earlier rows.
    EXPECT_THROW(grid->load("SELECT * FROM nosuchtable"), db::DbError);
    EXPECT_EQ(grid->rowCount(), 0);
}

TEST_F(ToolFrame, GridMenuOffersTheFourItemsWithTheToolsSheetWord)
{
    testkit::TempInstall install(testkit::TempInstall::ConfigOnly);
    project->exec("CREATE TABLE zsjjdk1 (sjjdname TEXT, jdbh INTEGER DEFAULT 0);"
                  "INSERT INTO zsjjdk1 VALUES ('审计计划', 1)");
    AnalysisWindow w(tool("汇总分析"), project);
    ResultGrid *grid = w.addResultGrid("DBGridEh3");
    grid->load("SELECT dwbh, je FROM r");
    QMenu m;
    grid->gridMenu(m);
    ASSERT_EQ(texts(m), (QStringList{"复制", "另存中间库", "发送至底稿", "另存临时底稿"}));

    QString proposed;
    // trigger() does not return while the dialog is open, so the timer is queued first and runs in
    // the dialog's own event loop, where it reads the proposed name and dismisses the dialog. If
    // no such dialog came up, the name would stay empty and the match below would fail.
    QTimer::singleShot(0, [&] {
        if (auto *ask = qobject_cast<app::Tzcopyandfsf3 *>(QApplication::activeModalWidget())) {
            proposed = ask->Edit1()->text();
            ask->reject();
        }
    });
    m.actions()[3]->trigger();
    // The proposal begins with the sheet word 汇总, not with the tool's words 汇总分析.
    EXPECT_TRUE(QRegularExpression("^汇总\\d{8}-\\d{6}$").match(proposed).hasMatch()) << proposed.toStdString();
}

// 发送至底稿 sends at once when fsbtw is set; otherwise it asks first.
TEST_F(ToolFrame, SendToPaperAsksUnlessToldNotTo)
{
    testkit::TempInstall install(testkit::TempInstall::ConfigOnly);
    office::Appbook appbook;
    // The hooks are global, and the one set below refers to the local appbook, so the old ones
    // must be back before this test ends.
    const app::CopyAndSendHooks hooks = app::copyAndSendHooks();
    app::copyAndSendHooks().appbook = [&] { return &appbook; };
    const QString path = install.tempPath() + "/底稿";
    office::Workbook::create(path + ".xlsx", QStringLiteral("底稿"))->save();
    office::Workbook *wb = appbook.item(appbook.open(path + ".xlsx"));
    wb->setTitle(path);
    appbook.setActiveCell({1, 1});
    app::state().copyWithTitles = false;

    AnalysisWindow w(tool("往来分析"), project);
    ResultGrid *grid = w.addResultGrid("DBGridEh1");
    grid->load("SELECT dwbh, je FROM r ORDER BY dwbh");
    // Makes the cell holding "A" the current one; that is the text expected in the sheet.
    grid->view()->setCurrentIndex(grid->model()->index(0, 0));
    QMenu m;
    grid->gridMenu(m);

    // One menu serves both rounds, so the flag has to be read when the action is triggered and not
    // when the menu is built.
    for (bool fsbtw : {true, false}) {
        SCOPED_TRACE(fsbtw);
        app::state().fsbtw = fsbtw;
        bool asked = false;
        QTimer::singleShot(0, [&] {
            if (auto *form = qobject_cast<app::Tzcopyandfsf *>(QApplication::activeModalWidget())) {
                asked = true;
                form->reject();
            }
        });
        // Empties the target cell, so that text sent in the first round cannot be taken for a
        // result of the second.
        wb->sheet(0)->setText(1, 1, {});
        m.actions()[2]->trigger();
        EXPECT_EQ(asked, !fsbtw);
        EXPECT_EQ(wb->sheet(0)->displayText(1, 1), fsbtw ? "A" : "");
    }
    appbook.closeAll();
    app::copyAndSendHooks() = hooks;
}
