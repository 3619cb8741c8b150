/*
 * Tests the runner that executes a template's stored SQL statements against a project database and
 * writes each outcome back to the system database. A test adds rows to SJUPSQL through the
 * fixture, runs a stage, a single step or the gauge window, then checks two traces: the numbers
 * left in the project's log table and the TRYRES text of the rows. The approver must be settled
 * before a run, since without one the runner asks through a dialog. Refusal rules are also checked
 * directly, without running anything.
 */
#include "app/sql_batch_runner.h"

#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::app;

namespace {

// Members initialise in declaration order, and later ones use earlier ones: the install supplies
// the paths, and projectPath must exist before project opens it.
struct RunnerFixture {
    testkit::TempInstall install;
    db::DatabasePtr system = db::Database::open(install.dataPath() + "mhsys.db");
    QString projectPath = install.dataPath() + "P2024.db";
    db::DatabasePtr project = db::Database::open(projectPath, db::Database::Mode::Create);
    RunnerFixture()
    {
        project->exec("CREATE TABLE log (n INTEGER)");
        // Leaves the table holding just what a test adds, so counts and BH lookups are not
        // disturbed by rows already there.
        system->exec("DELETE FROM SJUPSQL");
    }
    void add(int xh, int bh, const QVariant &wfzdc, const QString &sql, const QString &mbmc = "T")
    {
        system->execute("INSERT INTO SJUPSQL (MBMC, XH, BH, WFZDC, SQLSEN) VALUES (?1, ?2, ?3, ?4, ?5)",
                        {mbmc, xh, bh, wfzdc, sql});
    }
    // Looks up by BH alone, so it suits tests where a BH occurs once; with the same BH in two
    // templates the query must name MBMC too.
    QString tryres(int bh) { return system->scalar("SELECT TRYRES FROM SJUPSQL WHERE BH=?1", {bh}).toString(); }
    QList<int> logged()
    {
        QList<int> out;
        // Rowid order is insertion order here, so the list shows the order in which the statements
        // ran.
        for (const auto &r : project->rows("SELECT n FROM log ORDER BY rowid"))
            out << r[0].toInt();
        return out;
    }
    SqlBatchRunner runner(bool allow = true)
    {
        SqlBatchRunner r(*system, projectPath, install.root());
        // Answers in place of the confirmation dialog, so these runners need no scripted dialogs.
        r.setApprover([allow](const QString &, const QVector<SqlStep> &) { return allow; });
        return r;
    }
};

TEST(SqlBatchRunner, RunsEachStageInOrderAndRecordsOutcomes)
{
    RunnerFixture f;
    // XH sets the running order and BH names the row, so they differ on purpose: the before stage
    // runs XH 0, 1, 3, which is BH 2, 3, 1. A null, 前 or unknown WFZDC counts as before; 后 selects
    // the after stage.
    f.add(3, 1, QVariant(), "INSERT INTO log VALUES (1)");
    f.add(0, 2, QStringLiteral("前"), "INSERT INTO log VALUES (2)");
    f.add(1, 3, QStringLiteral("x"), "INSERT INTO missing VALUES (3)");  // fails, run goes on
    f.add(2, 4, QStringLiteral("后"), "INSERT INTO log VALUES (4)");
    f.add(4, 5, QStringLiteral("后"), "UPDATE log SET n = n * 10 WHERE n = 4");
    // Its XH of 0 would put 99 into the log early if rows were not filtered by template.
    f.add(0, 9, QVariant(), "INSERT INTO log VALUES (99)", "other template");

    auto r = f.runner();
    const SqlBatchReport before = r.batSQL("T", SqlStage::Before);
    EXPECT_EQ(f.logged(), (QList<int>{2, 1}));
    ASSERT_EQ(before.failures().size(), 1);
    EXPECT_EQ(before.failures()[0].step.bh, 3);
    EXPECT_FALSE(before.failures()[0].error.isEmpty());
    EXPECT_EQ(f.tryres(1), QStringLiteral("正常执行"));
    EXPECT_EQ(f.tryres(3), QStringLiteral("非正常执行"));
    EXPECT_EQ(f.tryres(4), "");

    // The after stage, twice: only its rows change.
    f.system->execute("UPDATE SJUPSQL SET TRYRES='旧' WHERE BH=1");
    r.batSQL("T", SqlStage::After);
    r.batSQL("T", SqlStage::After);
    // Each after run inserts 4 and then turns it into 40. The second run leaves the first 40 alone
    // because the update matches n = 4, hence two 40s and not a 400.
    EXPECT_EQ(f.logged(), (QList<int>{2, 1, 40, 40}));
    EXPECT_EQ(f.tryres(5), QStringLiteral("正常执行"));
    EXPECT_EQ(f.tryres(1), QStringLiteral("旧"));
}

TEST(SqlBatchRunner, GaugeSteps)
{
    RunnerFixture f;
    for (int i = 1; i <= 3; ++i)
        f.add(i, i, QVariant(), "INSERT INTO log VALUES (1)");
    auto r = f.runner();
    QList<int> seen;
    r.setProgress([&](int p, int, bool) { seen << p; });
    r.batSQL("T", SqlStage::Before);
    // Three steps advance by the whole number 100 / 3 = 33, giving 33, 66, 99; the closing 100 is
    // a separate report. Computing 3 * 100 / 3 for the last step would give 100 twice.
    EXPECT_EQ(seen, (QList<int>{33, 66, 99, 100}));
}

TEST(SqlBatchRunner, RefusesSystemDatabaseAndOutsideFiles)
{
    testkit::TempInstall install;
    const QString root = install.root();
    // The cases cover the system database named by prefix, in brackets inside a subquery, and by
    // file path even under the install root. A file elsewhere under the root is accepted, as is an
    // ordinary update. The root is joined directly to folder names, so it has to end with a
    // separator.
    struct Case {
        QString sql;
        bool refused;
    } cases[] = {
        {"DELETE FROM mhsys.SJXMK", true},
        {"UPDATE KMK SET KMMC = (SELECT MBMC FROM [mhsys].MBXMK)", true},
        {"ATTACH '/tmp/x.db' AS x", true},
        {"SELECT * INTO t1 FROM KMK IN '/tmp/elsewhere.mdb'", true},
        {"SELECT * INTO t1 IN '" + root + "DATA/mhsys.mdb' FROM KMK", true},
        {"SELECT * INTO t1 FROM KMK IN '" + root + "WORK/copy.db'", false},
        {"UPDATE PZK SET ZY = LEFT(ZY, 10) WHERE KMBH LIKE '1001*'", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!sqlStepRefusal(c.sql, root, root + "DATA/P.db").isEmpty(), c.refused) << c.sql.toStdString();
}

TEST(SqlBatchRunner, RefusedStatementIsRecordedAndNothingTouchesTheSystem)
{
    RunnerFixture f;
    f.add(0, 1, QVariant(), "DELETE FROM mhsys.SJUPSQL");
    f.add(1, 2, QVariant(), "DELETE FROM SJUPSQL");  // no such table in the project
    auto r = f.runner();
    const auto report = r.batSQL("T", SqlStage::Before);
    ASSERT_EQ(report.failures().size(), 2);
    // The first statement is stopped by the refusal check, while the second reaches the project
    // and fails there for lack of the table. Both count as failures, and both system rows survive.
    EXPECT_TRUE(report.failures()[0].error.contains(QStringLiteral("系统数据库")));
    EXPECT_EQ(f.system->scalar("SELECT COUNT(*) FROM SJUPSQL").toInt(), 2);
    EXPECT_EQ(f.tryres(2), QStringLiteral("非正常执行"));
}

TEST(SqlBatchRunner, AsksOnceBeforeATemplatesStatementsRun)
{
    RunnerFixture f;
    f.add(0, 1, QVariant(), "INSERT INTO log VALUES (1)");
    auto no = f.runner(false);
    const auto refused = no.batSQL("T", SqlStage::Before);
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(f.logged().isEmpty());
    // A declined run leaves TRYRES empty, which keeps it distinct from a step that ran and failed.
    EXPECT_EQ(f.tryres(1), "");

    testkit::ScriptedDialogsGuard dialogs;
    SqlBatchRunner asking(*f.system, f.projectPath, f.install.root());  // default: asks
    asking.batSQL("T", SqlStage::Before);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->last().contains("INSERT INTO log VALUES (1)"));
    asking.batSQL("T", SqlStage::Before);
    EXPECT_EQ(dialogs->shown.size(), 1);  // allowed already
    EXPECT_EQ(f.logged(), (QList<int>{1, 1}));

    // A changed statement asks again; 否 runs nothing.
    f.system->exec("UPDATE SJUPSQL SET SQLSEN='INSERT INTO log VALUES (2)'");
    dialogs->answer(ui::Dialogs::Answer::No);
    EXPECT_TRUE(asking.batSQL("T", SqlStage::Before).refused);
    EXPECT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(f.logged(), (QList<int>{1, 1}));
}

TEST(SqlBatchRunner, RunsOneStepOnlyOnceAllowed)
{
    RunnerFixture f;
    f.add(0, 1, QVariant(), "INSERT INTO log VALUES (1)");
    f.add(1, 2, QStringLiteral("后"), "INSERT INTO log VALUES (2)");
    f.add(0, 2, QVariant(), "INSERT INTO log VALUES (99)", "other template");

    auto no = f.runner(false);
    // The second argument is a BH, not a position or an XH. The declined outcome still carries the
    // step, so a caller can show which statement was held back.
    const SqlStepOutcome refused = no.runOne("T", 2);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.step.sqlsen, "INSERT INTO log VALUES (2)");
    EXPECT_EQ(refused.error, QStringLiteral("模板“T”的SQL语句未经确认，没有执行"));
    EXPECT_TRUE(f.logged().isEmpty());
    EXPECT_EQ(f.tryres(2), "");

    auto yes = f.runner(true);
    const SqlStepOutcome missing = yes.runOne("T", 7);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("没有第7条SQL"));

    // A step of the after stage runs on its own, and only the template's own.
    const SqlStepOutcome ran = yes.runOne("T", 2);
    EXPECT_TRUE(ran.ok) << ran.error.toStdString();
    // BH 1 of the same template has not run either, or 1 would be in the log.
    EXPECT_EQ(f.logged(), (QList<int>{2}));
    EXPECT_EQ(f.system->scalar("SELECT TRYRES FROM SJUPSQL WHERE MBMC='T' AND BH=2").toString(),
              QStringLiteral("正常执行"));
    EXPECT_EQ(f.system->scalar("SELECT TRYRES FROM SJUPSQL WHERE MBMC='other template'").toString(), "");
}

TEST(SqlBatchRunner, GaugeWindowRunsAndCloses)
{
    RunnerFixture f;
    f.add(0, 1, QVariant(), "INSERT INTO log VALUES (7)");
    f.add(1, 2, QVariant(), "bad sql");
    TSQLgaugef w(*f.system, f.projectPath, f.install.root(), "T", SqlStage::Before);
    w.runner().setApprover([](const QString &, const QVector<SqlStep> &) { return true; });
    // Returns without any input from the test, so the window closes by itself even when a step has
    // failed.
    w.exec();
    EXPECT_EQ(f.logged(), (QList<int>{7}));
    EXPECT_EQ(w.report().failures().size(), 1);
    // Step states count from 0, so index 1 is the second statement, the one with the bad SQL.
    EXPECT_EQ(w.stepState(1), ui::JobWindow::Marker::Failed);
}

} // namespace
