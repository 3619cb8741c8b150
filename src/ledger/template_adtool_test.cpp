// adtool template ledger|accounts on an installation made by adinstall.
#include "import/delivered_templates.h"
#include "platform/db/database.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;
using testkit::runAdtool;
using testkit::ToolRun;

// One successful run stores a known state, then each refused run must exit with 2 and leave that
// state as it was. The runs share one installation, so their order matters: the refusals are
// measured against what the first run wrote.
TEST(AdtoolTemplate, LedgerOptionsApplyInOrderAndARefusalChangesNothing)
{
    // The test starts the real executable, so a build without it counts as skipped, not failed.
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::TempInstall install;
    const QStringList base = {"--home", install.root(), "template", "ledger", "--template", import::delivered::Text};
    ToolRun r = runAdtool(base + QStringList{"--untick", "5,继承以前年度余额表", "--period-kind", "非标准", "--periods",
                                             "202301", "202303", "--closing-rule", "按星期", "--closing-day", "31",
                                             "--djh", "否", "--reversal", "2202"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[ ] 过数去录入余额表"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[√] 各月发生额汇总")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("非标准会计期间")));
    // The third period of 202301 to 202303 is expected to end on 20230328 although the closing day
    // given is 31, because the rule in force is 按星期.
    EXPECT_TRUE(r.out.contains("3\t202303\t20230301\t20230328")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("底级余额汇总：否")));

    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    // Joins the template's rows from four tables into one string, so a single comparison notices a
    // change in any of them. In SQL a NULL operand makes the whole || chain NULL, so the template
    // needs rows in all four tables for the comparison to mean anything.
    auto state = [&] {
        return system
            ->scalar("SELECT (SELECT group_concat(BJCHECK) FROM FLZMB1 WHERE MBMC = ?1) || "
                     "(SELECT group_concat(NY || STRQ || ENDRQ) FROM FLZMB3 WHERE MBMC = ?1) || "
                     "(SELECT DJH || a1 FROM FLZMB4 WHERE MBMC = ?1) || "
                     "(SELECT group_concat(KMBH) FROM FLZMB5 WHERE MBMC = ?1)",
                     {import::delivered::Text})
            .toString();
    };
    const QString before = state();
    // Some cases put a valid option before the bad one: --djh 是 differs from the stored 否, and
    // --reset comes before the duplicate 2202. Had either been written before the refusal, state()
    // would differ from before.
    struct Refusal {
        QStringList args;
        const char *message;
    } refusals[] = {
        {{"--djh", "是", "--periods", "202305", "202301"}, "会计期间截止年月早于起始年月"},
        {{"--tick", "10"}, "没有这个分类帐步骤：10"},
        {{"--reset", "--reversal", "2202", "--reversal", "2202"}, "科目重名!"},
        {{"--a1", "也许"}, "--a1 只能是 是 或 否"},
        {{"--reversal-tree", "1002"}, "需要 --project"},
    };
    for (const Refusal &f : refusals) {
        SCOPED_TRACE(f.message);
        r = runAdtool(base + f.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.message))) << r.err.toStdString();
        EXPECT_EQ(state(), before);
    }
    r = runAdtool({"--home", install.root(), "template", "ledger", "--template", QStringLiteral("没有的模板")});
    EXPECT_EQ(r.code, 2);
}

TEST(AdtoolTemplate, AccountsOptionsReachTheirTables)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::TempInstall install;
    const QStringList base = {"--home", install.root(), "template", "accounts", "--template", import::delivered::Text};
    // Steps are ticked here both by caption and by number, and 1009 is both added and deleted,
    // which the tool must accept.
    ToolRun r = runAdtool(base + QStringList{"--tick", "增加删除科目,5", "--separator", ".", "--auto-parents", "是",
                                             "--add", "1009:其他", "--delete", "1009", "--direction", "1001=借/资产",
                                             "--direction", "2202=贷", "--by-digits", "1", "--prefix", "2=贷/负债",
                                             "--uniform-field", "凭证库.科目编码", "--name-pair",
                                             "往来库.科目名称=往来库.科目编码"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    const QString t = import::delivered::Text;
    // The inner SELECT sorts by BH because group_concat joins rows in the order it gets them. The
    // full string also proves that no third step is ticked.
    EXPECT_EQ(system->scalar("SELECT group_concat(BJ) FROM (SELECT BJ FROM KMMB1 WHERE MBMC = ?1 AND BJCHECK = '是' "
                             "ORDER BY BH)", {t}).toString(), QStringLiteral("增加删除科目,科目去分隔符"));
    EXPECT_EQ(system->scalar("SELECT BHSM FROM KMMB1 WHERE MBMC = ?1 AND BJ = '科目去分隔符'", {t}).toString(), ".");
    EXPECT_EQ(system->scalar("SELECT BHSM FROM KMMB1 WHERE MBMC = ?1 AND BJ = '增加删除科目'", {t}).toString(),
              QStringLiteral("是"));
    // Each entry is list number, code and name: 1 + 1009 + 其他, then 2 + 1009 with no name. Without
    // COALESCE a NULL name would make its entry NULL and group_concat would drop it.
    EXPECT_EQ(system->scalar("SELECT group_concat(ADDDEL || KMBH || COALESCE(KMMC, '')) FROM KMMB4 WHERE MBMC = ?1",
                             {t}).toString(), QStringLiteral("11009其他,21009"));
    // 2202=贷 gives no type, yet 负债 is expected: 2202 starts with 2, so the rule 2=贷/负债 supplies
    // it.
    EXPECT_EQ(system->scalar("SELECT group_concat(KMBH || KMFX || KMLX) FROM (SELECT * FROM KMMB3 WHERE MBMC = ?1 "
                             "ORDER BY KMBH)", {t}).toString(), QStringLiteral("1001借资产,2202贷负债"));
    // The trailing 1 in both entries is bh, which starts again at 1 for each lxbh.
    EXPECT_EQ(system->scalar("SELECT group_concat(lxbh || knamezdname || COALESCE(kname, '') || bh) FROM KMMB5 "
                             "WHERE mbmc = ?1", {t}).toString(),
              QStringLiteral("1凭证库.科目编码1,3往来库.科目名称往来库.科目编码1"));

    r = runAdtool(base + QStringList{"--separator", ""});
    EXPECT_EQ(r.code, 2);
    // base names no project, and --test cannot run without one.
    r = runAdtool(base + QStringList{"--test"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("需要 --project")));
}
