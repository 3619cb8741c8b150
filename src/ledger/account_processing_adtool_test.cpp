// adtool accounts, as support and the accounting-flow tests call it.
#include "ledger/ledger_schema.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"
#include "testkit/adtool_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using testkit::adtoolPath;
using testkit::ToolRun;

using testkit::runAdtool;

} // namespace

// The runs share one home directory, so each starts from the chart the run before it left.
TEST(AdtoolAccounts, RunsTheTickedStepsOrTheNamedOnes)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir home;
    QDir(home.path()).mkpath("DATA");
    const QString key = QStringLiteral("甲公司202301202312");
    {
        // The inner block lets both database handles go before the tool opens the same files.
        auto sys = db::Database::open(home.filePath("DATA/mhsys.db"), db::Database::Mode::Create);
        db::ensureTables(*sys, ledger::systemTables());
        // Lengths 4 and 6 leave two characters for the second level, so 1001.1 becomes 1001 plus
        // 01.
        sys->exec("INSERT INTO KMCD (mbname, BH, KMCD) VALUES ('样板', 0, 4), ('样板', 1, 6)");
        sys->exec("INSERT INTO KMMB1 (MBMC, BH, BJ, BJCHECK, BHSM) VALUES ('样板', 1, '科目去分隔符', '是', '.'), "
                  "('样板', 2, '去除重复科目', '不是', '')");
        auto project = db::Database::open(home.filePath("DATA/" + key + ".db"), db::Database::Mode::Create);
        db::ensureTables(*project, ledger::projectTables());
        project->exec("INSERT INTO KMK (KMBH, KMMC) VALUES ('1001', '银行'), ('1001.1', '工行'), ('1001.1', '工行')");
    }
    const QStringList base = {"--home", home.path(), "accounts", "--project", key, "--template", QStringLiteral("样板")};
    auto chart = [&] {
        auto project = db::Database::open(home.filePath("DATA/" + key + ".db"));
        return project->scalar("SELECT group_concat(KMBH, ',') FROM (SELECT KMBH FROM KMK ORDER BY KMBH)").toString();
    };

    ToolRun r = runAdtool(base);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("科目长度：4,6")));
    // The tool numbers steps from 1, so index 1 of accountSteps() prints as 2.
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 科目去分隔符")));
    EXPECT_FALSE(r.out.contains(QStringLiteral("去除重复科目")));
    // Both 100101 rows remain because the duplicates step is not ticked for the template.
    EXPECT_EQ(chart(), "1001,100101,100101");

    // Naming the step runs it despite its missing tick, and only this run merges the two rows.
    r = runAdtool(base + QStringList{"--steps", QStringLiteral("去除重复科目")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(chart(), "1001,100101");

    // Six steps exist, so 7 is the first number past the range and must be refused with the valid
    // range in the message.
    r = runAdtool(base + QStringList{"--steps", "7"});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("步骤应为 1 到 6"))) << r.err.toStdString();
}
