/*
 * Checks that the commands of the result frame act on the window picked in its 窗口 menu, and that
 * they give the same output as adtool does for the same query. The first test needs only labels as
 * windows. The other two build a small project database in a temporary installation, show its rows
 * in a GridChild, select some of them, trigger the frame's action and then run the tool. Both
 * sides are compared with each other and also with a fixed expected value. These two tests change
 * the shared application state and put it back at their end.
 */
#include "app/app_state.h"
#include "app/result_child.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "platform/db/query_model.h"
#include "app/copy_and_send.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook_dump.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include "platform/ui/data_grid.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;

// Two results opened in the same second carry the same caption: each 窗口
// item still reaches its own window and goes with it.
TEST(ResultFrame, WindowItemsFollowTheirWindowNotTheCaption)
{
    testkit::ScriptedDialogsGuard dialogs;
    app::Tmhdgworkf frame;
    // Keeps the frame's timer from firing while the test lets events run.
    frame.timer()->stop();
    const QString caption = QStringLiteral("甲公司-2023查询-09:15:02");
    auto *first = new QLabel("first");
    auto *second = new QLabel("second");
    QMdiSubWindow *firstSub = frame.addResultWindow(first, caption);
    QMdiSubWindow *secondSub = frame.addResultWindow(second, caption);
    // An assertion that ends the test, because the items are indexed by position below.
    ASSERT_EQ(frame.windowMenu()->actions().size(), 2);

    // Both items have the same text, so a lookup by caption would reach the same window twice and
    // one of the two checks would fail.
    frame.zcomboboxclick(frame.windowMenu()->actions()[1]);
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), secondSub);
    frame.zcomboboxclick(frame.windowMenu()->actions()[0]);
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), firstSub);

    // Closing the second leaves the item of the first, which still works.
    secondSub->close();
    // No event loop is running here, so a deletion posted by close() has to be delivered by hand
    // before the menu is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frame.windowMenu()->actions().size(), 1);
    // With no window active, the next check can pass only through the click, not because the first
    // window became active when the second closed.
    frame.mdiArea()->setActiveSubWindow(nullptr);
    frame.zcomboboxclick(frame.windowMenu()->actions()[0]);
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), firstSub);
}

namespace {

// Any child that offers its grid and dataset, not only the query's result window.
class GridChild : public QWidget, public app::ResultChild {
public:
    // The model and the grid get this widget as parent and are freed with it.
    GridChild(db::DatabasePtr project, const QString &sql) : m_db(std::move(project))
    {
        m_model = new db::QueryModel(this);
        // The parameter has been moved from by now, so the query must use the member.
        m_model->setQuery(m_db, sql);
        // Loads the whole result up front: selectRows() needs a model index for a row, and a row
        // not fetched yet has none.
        while (m_model->canFetchMore({}))
            m_model->fetchMore({});
        m_grid = new ui::DataGrid(this);
        m_grid->setModel(m_model);
    }
    ui::DataGrid *resultGrid() override { return m_grid; }
    db::QueryModel *resultDataset() override { return m_model; }
    db::DatabasePtr resultDatabase() override { return m_db; }

    // Takes zero-based rows and adds them to the present selection, since no Clear flag is given.
    // The Rows flag widens the index in column 0 to the full row, so {2, 0} selects the third and
    // the first row.
    void selectRows(const QList<int> &rows)
    {
        m_grid->setSelectionKind(ui::DataGrid::SelectionKind::Rows);
        for (int r : rows)
            m_grid->view()->selectionModel()->select(m_model->index(r, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private:
    db::DatabasePtr m_db;
    db::QueryModel *m_model;
    ui::DataGrid *m_grid;
};

} // namespace

// 复制 of the frame copies the active child's selection exactly as
// `adtool send --copy` does for the same statement and selection.
TEST(ResultFrame, CopyActsOnTheActiveChildLikeTheCopyService)
{
    // Without the tool there is nothing to compare the frame with.
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::ScriptedDialogsGuard dialogs;
    testkit::TempInstall install;
    // The key names the database file in the data folder and is also what the tool gets as
    // --project, so both sides read the same rows.
    const QString key = QStringLiteral("甲公司202301202312");
    auto project = db::Database::open(install.dataPath() + key + ".db", db::Database::Mode::Create);
    project->exec("CREATE TABLE pz (pzh INTEGER, zy TEXT, je REAL);"
                  "INSERT INTO pz VALUES (1,'收款',100),(2,'付款',200.5),(3,'转账',300)");
    const QString sql = QStringLiteral("select pzh, zy, je from pz order by pzh");

    app::AppState &s = app::state();
    // The state is shared with other tests of this process, so the two flags changed here are kept
    // for the end.
    const bool wasOpen = s.projectOpen, hadTitles = s.copyWithTitles;
    s.projectOpen = true;
    s.copyWithTitles = true;

    app::Tmhdgworkf frame;
    frame.timer()->stop();
    auto *wanted = new GridChild(project, sql);
    // Picked out of order on purpose. Rows 2 and 0 here are rows 3 and 1 in the tool's one-based
    // --select, and the copy is expected in result order.
    wanted->selectRows({2, 0});
    frame.addResultWindow(wanted, QStringLiteral("查询-1"));
    auto *other = new GridChild(project, QStringLiteral("select zy from pz where je > 150"));
    frame.addResultWindow(other, QStringLiteral("查询-2"));
    // A plain label does not implement ResultChild, so it has neither grid nor dataset.
    frame.addResultWindow(new QLabel("not a result"), QStringLiteral("查询-3"));
    // The frame's actions are found by object name.
    QAction *copy = frame.findChild<QAction *>("N5");
    ASSERT_NE(copy, nullptr);

    // The label was added last; this makes the first child the active one.
    frame.zcomboboxclick(frame.windowMenu()->actions()[0]);
    // Text left from before could otherwise let the comparison pass without a copy.
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    const testkit::ToolRun tool = testkit::runAdtool({"--home", install.root(), "send", "--project", key, "--sql", sql,
                                                      "--copy", "--titles", "--select", "rows:3,1"});
    ASSERT_EQ(tool.code, 0) << tool.err.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tool.out);
    // The fixed text catches a mistake that both sides share. Titles end in a tab before the line
    // break while data rows do not, and row 2 (付款) is missing because it was not selected.
    EXPECT_EQ(tool.out, "pzh\tzy\tje\t\r\n1\t收款\t100\r\n3\t转账\t300\r\n");

    // A child without a grid to offer is left alone; so is everything
    // while no project is open.
    frame.zcomboboxclick(frame.windowMenu()->actions()[2]);
    copy->trigger();
    // The earlier text is still there, so the trigger copied nothing.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tool.out);
    frame.zcomboboxclick(frame.windowMenu()->actions()[1]);
    // The active child has a grid this time, so the closed project is the only reason for the copy
    // to be refused.
    s.projectOpen = false;
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tool.out);
    EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！");
    s.projectOpen = true;
    frame.findChild<QAction *>("N9")->trigger();  // 当前窗口全选
    copy->trigger();
    // Without --select the tool takes the whole result, which matches selecting everything in the
    // window.
    const testkit::ToolRun whole = testkit::runAdtool({"--home", install.root(), "send", "--project", key, "--sql",
                                                       "select zy from pz where je > 150", "--copy", "--titles"});
    ASSERT_EQ(whole.code, 0) << whole.err.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole.out);
    // je > 150 keeps 付款 (200.5) and 转账 (300) and drops 收款 (100).
    EXPECT_TRUE(whole.out.contains("付款\r\n转账")) << whole.out.toStdString();

    s.projectOpen = wasOpen;
    s.copyWithTitles = hadTitles;
}

// 另存中间库, 发送至底稿 and 另存临时底稿 of the frame give the same table,
// cells and worksheet as their `adtool send` forms on the same selection.
TEST(ResultFrame, SendCommandsActOnTheActiveChildLikeTheirAdtoolForms)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::ScriptedDialogsGuard dialogs;
    testkit::TempInstall install;
    const QString key = QStringLiteral("甲公司202301202312");
    const QString dbPath = install.dataPath() + key + ".db";
    {
        // The inner block gives up this handle before the tool, a separate process, works on the
        // file.
        auto created = db::Database::open(dbPath, db::Database::Mode::Create);
        created->exec("CREATE TABLE pz (pzh INTEGER, zy TEXT, je REAL);"
                      "INSERT INTO pz VALUES (1,'收款',100),(2,'付款',200.5),(3,'转账',300),(4,'提现',400)");
    }
    const QString sql = QStringLiteral("select pzh, zy, je from pz order by pzh");
    // Runs the tool with the common project and statement plus the given arguments. It uses EXPECT
    // because the ASSERT macros return without a value and cannot stand in a lambda that returns
    // the run.
    auto send = [&](QStringList args) {
        const testkit::ToolRun run =
            testkit::runAdtool(QStringList{"--home", install.root(), "send", "--project", key, "--sql", sql} + args);
        EXPECT_EQ(run.code, 0) << args.join(' ').toStdString() << run.err.toStdString();
        return run;
    };
    send({"--copy"});  // brings the project's own tables in, as opening it does
    auto project = db::Database::open(dbPath);
    // The phase that the currentPhase hook and the tool's --temporary argument name below.
    project->exec("INSERT INTO zsjjdk1 (sjjdname, jdbh) VALUES ('审计实施', 3)");

    app::AppState &s = app::state();
    // A copy of the whole state, since many fields change here.
    const app::AppState saved = s;
    s.projectOpen = true;
    s.copyWithTitles = true;
    s.fsbtw = true;  // send to the open paper without asking, as the adtool form does
    s.xmkey = key;
    s.sourcepath = install.sourcePath();
    s.workpath = install.workPath() + key + "/";
    // The papers of this test are created in this folder, so it must exist first.
    QDir().mkpath(s.workpath);
    office::Appbook appbook;
    // Copied by value before the hooks are replaced through the returned reference.
    const app::CopyAndSendHooks hooks = app::copyAndSendHooks();
    app::copyAndSendHooks().appbook = [&] { return &appbook; };
    app::copyAndSendHooks().zfindappbookitem = [&](const QString &path) { return appbook.findByTitle(path); };
    // Opens the file with its extension but titles it with the bare path, so that the lookup by
    // title above finds it under the path it is asked for. Only a position above 0 counts as
    // opened.
    app::copyAndSendHooks().execlopenfile = [&](const QString &path) {
        const int pos = appbook.open(path + ".xlsx");
        if (pos > 0)
            appbook.item(pos)->setTitle(path);
        return pos;
    };
    app::copyAndSendHooks().currentPhase = [] { return QStringLiteral("审计实施"); };

    app::Tmhdgworkf frame;
    frame.timer()->stop();
    auto *child = new GridChild(project, sql);
    // Zero-based 3 and 1 are the rows 2 and 4 given to the tool below.
    child->selectRows({3, 1});
    frame.addResultWindow(child, QStringLiteral("查询-1"));
    frame.zcomboboxclick(frame.windowMenu()->actions()[0]);
    // ASSERT works here because the lambda returns nothing; a failure leaves only the lambda, not
    // the test.
    auto trigger = [&](const char *name) {
        QAction *a = frame.findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    };

    // 另存中间库: zfindtwo1 from the frame, zfindtwo2 from adtool.
    dialogs->answerInput(QStringLiteral("结果"));
    // The name is asked for while the action runs, so the answer had to be queued before.
    trigger("N6");
    send({"--intermediate", QStringLiteral("结果")});
    EXPECT_EQ(project->rows("SELECT * FROM zfindtwo1"), project->rows("SELECT * FROM zfindtwo2"));
    // All 4 rows are stored although only two are selected: this command saves the whole result.
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zfindtwo1").toInt(), 4);
    // Leaves out knamee, the one value known to differ between the two tables, and sorts by zdbh
    // so that the lists can be compared directly.
    const QString registered = QStringLiteral("SELECT knamec, zdbh, zdnamec, zdnamee, zdlxint, showynwide FROM zfind2v2 "
                                              "WHERE knamee = ?1 ORDER BY zdbh");
    EXPECT_EQ(project->rows(registered, {"zfindtwo1"}), project->rows(registered, {"zfindtwo2"}));
    // One entry for each of pzh, zy and je; this also rules out two equal but empty lists.
    EXPECT_EQ(project->rows(registered, {"zfindtwo1"}).size(), 3);

    // 发送至底稿: rows 2 and 4 pasted at B5 of the open paper.
    const QString framePaper = s.workpath + QStringLiteral("甲.xlsx");
    const QString toolPaper = s.workpath + QStringLiteral("乙.xlsx");
    // Both papers start out the same, so a difference in the dumps comes from the pasting.
    for (const QString &file : {framePaper, toolPaper})
        office::Workbook::create(file, QStringLiteral("底稿"))->save();
    office::Workbook *open = appbook.item(appbook.open(framePaper));
    ASSERT_NE(open, nullptr);
    // Row 5, column 2, which is B5 in the tool's notation.
    appbook.setActiveCell({5, 2});
    trigger("N7");
    appbook.closeAll();
    send({"--to-paper", toolPaper, "--cell", "B5", "--select", "rows:2,4", "--titles"});
    const QStringList frameCells = office::dumpWorkbook(*office::Workbook::open(framePaper));
    EXPECT_EQ(frameCells, office::dumpWorkbook(*office::Workbook::open(toolPaper)));
    // The titles fill B5 to D5, so the first selected row lands in row 6. Its zy is the second
    // column, counted from B, hence C6.
    EXPECT_TRUE(frameCells.contains(QStringLiteral("底稿!C6\t付款"))) << frameCells.join('|').toStdString();

    // 另存临时底稿: one worksheet each in the phase's temporary paper.
    QTimer::singleShot(0, [] {
        // The action triggered below blocks in this modal dialog. The callback is queued
        // beforehand and runs inside the dialog's own event loop, where it fills in the sheet name
        // and confirms.
        auto *ask = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(ask);
        ask->findChild<QLineEdit *>("Edit1")->setText(QStringLiteral("窗口"));
        ask->findChild<QPushButton *>("Button1")->click();
    });
    trigger("N8");
    appbook.closeAll();
    // Same selection but another sheet name, so both sheets stand side by side in one paper.
    send({"--temporary", QStringLiteral("审计实施"), QStringLiteral("工具"), "--select", "rows:2,4", "--titles"});
    auto temporary = office::Workbook::open(s.workpath + key + QStringLiteral("-审计实施-临时底稿.xlsx"));
    ASSERT_EQ(temporary->sheetCount(), 2);
    EXPECT_EQ(temporary->sheet(0)->name(), QStringLiteral("窗口"));
    QStringList windowCells, toolCells;
    for (const QString &line : office::dumpWorkbook(*temporary)) {
        // The prefix is three characters long, so mid(3) turns 窗口!B3 into B3 and the cells of the
        // two sheets become comparable.
        if (line.startsWith(QStringLiteral("窗口!")))
            windowCells << line.mid(3);
        else if (line.startsWith(QStringLiteral("工具!")))
            toolCells << line.mid(3);
    }
    EXPECT_EQ(windowCells, toolCells);
    // Row 1 holds the titles, row 2 the voucher 2 and row 3 the voucher 4, whose zy in column B is
    // 提现.
    EXPECT_TRUE(windowCells.contains(QStringLiteral("B3\t提现"))) << windowCells.join('|').toStdString();
    // One registered row for each of the two sheets.
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zsjk2 WHERE sheetname IN ('窗口', '工具')").toInt(), 2);

    // The replaced hooks refer to the local appbook and must not outlive it.
    app::copyAndSendHooks() = hooks;
    s = saved;
}
