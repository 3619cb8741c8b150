/*
 * Tests runScript on in-memory databases by comparing its whole output, then runs the adtool
 * program as a separate process on a file in a temporary folder. The three tool runs build on each
 * other: the first must leave no file, the second creates and fills it, and the third opens it
 * again.
 */
#include "platform/db/sql_script.h"
#include "testkit/process_end.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::db;

TEST(SqlScript, PrintsEverySelectAsTabSeparatedRows)
{
    auto db = Database::openMemory();
    QString text;
    QTextStream out(&text);
    jet::runScript(*db,
                   {"CREATE TABLE KMK (KMBH TEXT(20), KMMC TEXT(50), JE DOUBLE, N LONG)",
                    "INSERT INTO KMK VALUES ('1001', '库存现金', 0.1, 3); INSERT INTO KMK VALUES ('1002', NULL, 2, NULL)",
                    "SELECT KMBH, LEFT(KMMC,2) AS L, JE + 0.2 AS J, N FROM KMK ORDER BY KMBH"},
                   out);
    // The sum 0.1 + 0.2 keeps all 17 digits, so no precision is lost in the text. NULL prints as
    // an empty cell, which is why the second row ends in a tab.
    EXPECT_EQ(text.toStdString(), "KMBH\tL\tJ\tN\n1001\t库存\t0.30000000000000004\t3\n1002\t\t2.2\t\n");
}

TEST(SqlScript, StopsAtTheFirstFailureKeepingWhatRan)
{
    auto db = Database::openMemory();
    QString text;
    QTextStream out(&text);
    EXPECT_THROW(jet::runScript(*db, {"CREATE TABLE T (A LONG)", "INSERT INTO T VALUES (1)", "SELECT nosuch FROM T",
                                      "INSERT INTO T VALUES (2)"},
                                out),
                 DbError);
    // A count of 1 shows both halves: the first INSERT outlives the failure, and the one after the
    // failing SELECT never runs.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM T").toInt(), 1);
}

// The tool itself, as support and the tests of other subsystems call it.
TEST(AdtoolSql, AnswersJetSelectsAndSelectIntoOnAFreshFile)
{
    QString binary = QStringLiteral(AD_BINARY_DIR);
    if (binary.isEmpty())  // the test runs from build/src/platform/db
        binary = QCoreApplication::applicationDirPath() + "/../../..";
    const QString tool = binary + "/tools/adtool/adtool";
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir;
    const QString file = dir.path() + "/fresh.db";
    QProcess p;
    // A path that does not exist is refused unless a new database is asked for.
    p.start(tool, {"sql", file, "CREATE TABLE KMK (KMBH TEXT(20))"});
    // The same QProcess is used for each run, so one must have ended before the next start.
    ad::testkit::ToolRun ran = ad::testkit::finish(p);
    EXPECT_NE(ran.code, 0);
    EXPECT_TRUE(ran.err.contains("--create"));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Only the last statement prints; SELECT INTO fills K2 without output. K2 gets one row through
    // the * wildcard of Jet, so joining it to KMK without a condition still gives a single row.
    p.start(tool, {"sql", "--create", file, "CREATE TABLE KMK (KMBH TEXT(20), KMMC TEXT(50))",
                   "INSERT INTO KMK VALUES ('100201', '银行存款工商银行')",
                   "SELECT KMBH INTO K2 FROM KMK WHERE KMMC LIKE '*工商*'",
                   "SELECT LEFT(KMMC,4) AS A, MID(KMMC,5,2) AS B, INSTR(KMMC,'工商') AS C, K2.KMBH FROM KMK, K2"});
    ran = ad::testkit::finish(p);
    EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
    // Positions count characters from 1: 工商 starts at the fifth character of 银行存款工商银行, so INSTR
    // gives 5 and MID from 5 returns the same two characters.
    EXPECT_EQ(ran.out.toStdString(), "A\tB\tC\tKMBH\n银行存款\t工商\t5\t100201\n");

    // No --create this time, as the file now exists. The failure has to come before the header is
    // written, or the output would not be empty.
    p.start(tool, {"sql", file, "SELECT DATEADD('d', 1, KMBH) FROM KMK"});
    ran = ad::testkit::finish(p);
    EXPECT_NE(ran.code, 0);
    EXPECT_TRUE(ran.err.contains("DATEADD"));
    EXPECT_TRUE(ran.out.isEmpty());
}
