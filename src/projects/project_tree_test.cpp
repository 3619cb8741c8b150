/*
 * Drives the project tree against a temporary installation with a register database of its own.
 * The tree's services are replaced by lambdas that record their arguments, so a test can check
 * both app::state() and what the tree asked of the rest of the program. Most tests add projects,
 * fill the tree with createxm and then call the handlers a user's click would reach, while
 * scripted dialogs stand in for the message boxes. The last test checks periodText alone, without
 * the fixture.
 */
#include "app/app_state.h"
#include "app/shell.h"
#include "projects/project_register.h"
#include "projects/project_tree.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;

namespace {

class ProjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state outlives a single test, so it is replaced whole. The install path must be set
        // afterwards or the reset would wipe it.
        app::state() = app::AppState{};
        app::state().installpath = install.root();
        system = db::Database::open(install.dataPath() + "mhsys.db");
        // Creating the table if needed and then emptying it gives an empty register whether or not
        // the database file already held one.
        system->exec("CREATE TABLE IF NOT EXISTS SJXMK (XMBH INTEGER, XMMC TEXT, XMND TEXT, ND TEXT, HY INTEGER, "
                     "HYNAME TEXT, MBMC TEXT, DGMB TEXT)");
        system->exec("DELETE FROM SJXMK");
        tree.services.systemDatabase = [this]() -> db::Database & { return *system; };
        // The path is recorded before the alias is built, so the first binding has size 1 and
        // yields mhxm0, the second mhxm1.
        tree.services.bindProject = [this](const QString &path) {
            bound << path;
            return QStringLiteral("mhxm%1").arg(bound.size() - 1);
        };
        tree.services.releaseProject = [this](const QString &path) { released << path; };
        tree.services.openRegistration = [this](const QString &mode) { registrations << mode; };
        app::shell().setCaption = [this](const QString &c) { caption = c; };
    }
    // The caption hook captures this fixture. Left in the shell, it would point to a destroyed
    // object when the next test runs.
    void TearDown() override
    {
        app::shell() = app::Shell{};
        app::state() = app::AppState{};
    }
    // Creates the three things a deletion has to remove: the register row, the work folder and the
    // database file.
    void addProject(int xmbh, const QString &client, const QString &xmnd, const QString &hy = "企业会计准则")
    {
        // Year and month of both dates: from 20230101-20231231 the first six characters give
        // 202301 and the six from position 9, just past the hyphen, give 202312, so nd is
        // 202301202312.
        QString nd = xmnd.left(6) + xmnd.mid(9, 6);
        system->execute("INSERT INTO SJXMK (XMBH, XMMC, XMND, ND, HYNAME) VALUES (?1, ?2, ?3, ?4, ?5)",
                        {xmbh, client, xmnd, nd, hy});
        QDir().mkpath(install.workPath() + client + nd);
        QFile f(install.dataPath() + client + nd + ".db");
        // Opening for writing is enough to create an empty file; QFile closes it when it goes out
        // of scope.
        f.open(QIODevice::WriteOnly);
    }
    // Writes each client as one string, the name, a colon and its periods joined by commas, so
    // that a single comparison covers order, nesting and count.
    QStringList shape() const
    {
        QStringList out;
        for (int i = 0; i < tree.tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *c = tree.tree()->topLevelItem(i);
            QStringList periods;
            for (int j = 0; j < c->childCount(); ++j)
                periods << c->child(j)->text(0);
            out << c->text(0) + ":" + periods.join(",");
        }
        return out;
    }
    // Counts in the register itself, so a test can tell a deleted row from a node that merely left
    // the tree.
    int rows(const QString &client)
    {
        return system->scalar("SELECT COUNT(*) FROM SJXMK WHERE XMMC = ?1", {client}).toInt();
    }

    // Members are destroyed in reverse order: the tree goes before the database its service refers
    // to, and the installation outlives both.
    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    db::DatabasePtr system;
    projects::Tfrm_xmtree tree;
    QStringList bound, released, registrations;
    QString caption;
};

} // namespace

TEST_F(ProjectTreeTest, ClientsByNumberPeriodsByText)
{
    // Added out of order on purpose: client 2 before client 1, and 2023 before 2022. Insertion
    // order would therefore fail the comparison below.
    addProject(2, "乙公司", "20230101-20231231");
    addProject(1, "甲公司", "20230101-20231231");
    addProject(1, "甲公司", "20220101-20221231");
    tree.createxm();
    EXPECT_EQ(shape(), (QStringList{"甲公司:20220101-20221231,20230101-20231231", "乙公司:20230101-20231231"}));
    EXPECT_EQ(tree.tree()->currentItem()->text(0), "20230101-20231231");  // the last period added
    EXPECT_EQ(tree.tree()->currentItem()->parent()->text(0), "乙公司");
    EXPECT_TRUE(registrations.isEmpty());

    tree.Label1()->setText("甲公司");
    tree.Label4()->setText("20220101-20221231");
    // The second fill finds the pair in the labels, which overrides the default choice of the last
    // period.
    tree.createxm();
    EXPECT_EQ(tree.tree()->currentItem()->text(0), "20220101-20221231");
}

TEST_F(ProjectTreeTest, EmptyRegisterOpensTheRegistrationAtOnce)
{
    tree.createxm();
    // A single entry with an empty mode shows that a new registration was asked for, and only
    // once.
    EXPECT_EQ(registrations, QStringList{QString()});
}

TEST_F(ProjectTreeTest, DoubleClickOnAClientAsksForAPeriod)
{
    addProject(1, "甲公司", "20230101-20231231");
    tree.createxm();
    tree.TreeView1DblClick(tree.tree()->topLevelItem(0));
    EXPECT_EQ(dialogs->last(), "请双击年度进入项目！");
    EXPECT_FALSE(app::state().projectOpen);
    // Nothing bound means that the warning came before openxm could reach the database service.
    EXPECT_TRUE(bound.isEmpty());
}

TEST_F(ProjectTreeTest, OpeningSetsTheWholeProjectState)
{
    addProject(1, "甲公司", "20230101-20231231", "企业会计制度");
    tree.createxm();
    // The expected values all come from one row: the label keeps the full dates, while nd, the
    // key, the folder and the file name use the short form 202301202312.
    tree.TreeView1DblClick(tree.tree()->topLevelItem(0)->child(0));
    const app::AppState &s = app::state();
    EXPECT_TRUE(s.projectOpen);
    EXPECT_EQ(s.xmmcnd, "甲公司-20230101-20231231");
    EXPECT_EQ(s.dwmc, "甲公司");
    EXPECT_EQ(s.sjnd, "2023年01月01日至2023年12月31日");
    EXPECT_EQ(s.period().start, "20230101");
    EXPECT_EQ(s.period().end, "20231231");
    EXPECT_EQ(s.nd, "202301202312");
    EXPECT_EQ(s.xmkey, "甲公司202301202312");
    EXPECT_EQ(s.hyname, "企业会计制度");
    EXPECT_EQ(s.workpath, install.workPath() + "甲公司202301202312/");
    EXPECT_EQ(s.xmalias, "mhxm0");
    EXPECT_EQ(bound, QStringList{install.dataPath() + "甲公司202301202312.db"});
    EXPECT_EQ(caption, "当前审计项目为：甲公司20230101-20231231");
}

// 取消 at the question of a paper left changed keeps the open project: the
// tree shows its period again, not the one double-clicked.
TEST_F(ProjectTreeTest, ACancelledSwitchShowsTheOpenProjectAgain)
{
    addProject(1, "甲公司", "20230101-20231231");
    addProject(2, "乙公司", "20220101-20221231");
    tree.createxm();
    QTreeWidgetItem *first = tree.tree()->topLevelItem(0)->child(0), *second = tree.tree()->topLevelItem(1)->child(0);
    tree.TreeView1DblClick(first);
    ASSERT_EQ(app::state().xmkey, "甲公司202301202312");
    // Set only after the first project is open, so that just the switch to the second one is
    // refused.
    app::shell().closeProjectWindows = [] { return false; };  // the paper's question answered 取消
    tree.TreeView1DblClick(second);
    EXPECT_EQ(app::state().xmkey, "甲公司202301202312");
    EXPECT_EQ(tree.tree()->currentItem(), first);
    // Still one binding: the refused switch stopped before bindProject was called.
    EXPECT_EQ(bound.size(), 1);
}

// The period's dates come from the register, not from splitting the label:
// a client named with a hyphen keeps them, and closing drops them.
TEST_F(ProjectTreeTest, ThePeriodsDatesSurviveAHyphenInTheClientsName)
{
    // Client and period are joined by a hyphen in the label, so here it holds three hyphens, and
    // splitting at the first would cut the client's name.
    addProject(1, "甲-乙公司", "20220701-20230630");
    tree.createxm();
    tree.TreeView1DblClick(tree.tree()->topLevelItem(0)->child(0));
    EXPECT_EQ(app::state().period().xmnd(), "20220701-20230630");
    EXPECT_EQ(app::state().period().endYear(), "2023");
    EXPECT_EQ(app::state().dwmc, "甲-乙公司");
    // closexm clears the period text in the state, which leaves period() empty as well.
    tree.closexm();
    EXPECT_TRUE(app::state().period().isEmpty());
    EXPECT_TRUE(app::state().sjnd.isEmpty());
}

TEST_F(ProjectTreeTest, DeleteAsksFirstAndRemovesFilesAndRows)
{
    addProject(1, "甲公司", "20220101-20221231");
    addProject(1, "甲公司", "20230101-20231231");
    addProject(2, "乙公司", "20230101-20231231");
    tree.createxm();
    // The pointer stays good through the No stage, which leaves the nodes alone. The Yes stage
    // deletes this item, so it must not be used after that.
    QTreeWidgetItem *jia2022 = tree.tree()->topLevelItem(0)->child(0);

    // No: nothing changes.
    tree.tree()->setCurrentItem(jia2022);
    dialogs->answer(ui::Dialogs::Answer::No);
    tree.ToolButton3Click();
    EXPECT_EQ(dialogs->last(), "是否删除当前项目！");
    EXPECT_EQ(rows("甲公司"), 2);
    EXPECT_TRUE(QFile::exists(install.dataPath() + "甲公司202201202212.db"));

    // One of two periods: that period's rows, folder and file only.
    tree.tree()->setCurrentItem(jia2022);
    dialogs->answer(ui::Dialogs::Answer::Yes);
    tree.ToolButton3Click();
    EXPECT_EQ(rows("甲公司"), 1);
    EXPECT_FALSE(QFile::exists(install.dataPath() + "甲公司202201202212.db"));
    EXPECT_FALSE(QDir(install.workPath() + "甲公司202201202212").exists());
    EXPECT_TRUE(QFile::exists(install.dataPath() + "甲公司202301202312.db"));
    // Just the deleted period's file was released; the other projects' connections were left
    // alone.
    EXPECT_EQ(released, QStringList{install.dataPath() + "甲公司202201202212.db"});
    EXPECT_EQ(shape(), (QStringList{"甲公司:20230101-20231231", "乙公司:20230101-20231231"}));
    EXPECT_EQ(caption, "当前审计项目为：空");

    // The only period of a client: the client and all its rows go.
    tree.tree()->setCurrentItem(tree.tree()->topLevelItem(1)->child(0));
    // This client has a single period, so deletexm removes the client node instead of the period
    // node.
    tree.ToolButton3Click();
    EXPECT_EQ(rows("乙公司"), 0);
    EXPECT_EQ(shape(), (QStringList{"甲公司:20230101-20231231"}));
}

TEST_F(ProjectTreeTest, UndeletableFileIsReportedAndRowsStay)
{
    addProject(1, "甲公司", "20230101-20231231");
    tree.createxm();
    // A folder where the database file should be cannot be removed as a file.
    QFile::remove(install.dataPath() + "甲公司202301202312.db");
    // The subfolder keeps the directory from being empty, so it cannot be removed as an empty
    // folder either.
    QDir().mkpath(install.dataPath() + "甲公司202301202312.db/locked");
    tree.tree()->setCurrentItem(tree.tree()->topLevelItem(0)->child(0));
    tree.ToolButton3Click();
    EXPECT_TRUE(dialogs->last().startsWith("无法删除项目数据库文件"));
    // The row must outlive the failed file deletion; otherwise the project would vanish from the
    // register while its file stayed behind.
    EXPECT_EQ(rows("甲公司"), 1);
    EXPECT_EQ(shape(), (QStringList{"甲公司:20230101-20231231"}));
}

TEST(ProjectRegister, PeriodText)
{
    EXPECT_EQ(projects::periodText("20230101-20231231"), "2023年01月01日至2023年12月31日");
    // The two ends lie in different years, so a year taken from one date for both would show up.
    EXPECT_EQ(projects::periodText("20230701-20240630"), "2023年07月01日至2024年06月30日");
}
