// The account-processing settings of a delivered template as the editors
// and adtool change them, and what the executor then does with them.
#include "ledger/account_template_store.h"

#include "import/delivered_templates.h"
#include "ledger/account_processing.h"
#include "testkit/installed_project.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;
using S = AccountTemplateStore;

namespace {

struct Silent : AccountProcessor::Host {
    void message(const QString &) override {}
};

QString chart(db::Database &db)
{
    return db.scalar("SELECT group_concat(KMBH || ' ' || COALESCE(KMMC, '') || ' ' || COALESCE(KMFX, '') || "
                     "COALESCE(KMLX, ''), ',') FROM (SELECT * FROM KMK ORDER BY KMBH, KMMC)")
        .toString();
}

} // namespace

TEST(AccountTemplateSettings, DeliveredStepsParametersAndReset)
{
    testkit::InstalledProject p;
    S store(*p.db, import::delivered::Dbase, "mhsys");
    const auto steps = store.steps();
    ASSERT_EQ(steps.size(), 8);
    for (const auto &s : steps) {
        EXPECT_FALSE(s.ticked) << s.caption.toStdString();
        EXPECT_FALSE(s.description.isEmpty()) << s.caption.toStdString();
    }
    store.setTicked(S::AddDelete, true);
    EXPECT_FALSE(store.setParameter(S::Separators, ""));  // an empty separator is not stored
    EXPECT_TRUE(store.setParameter(S::Separators, "-"));
    EXPECT_FALSE(store.setParameter(S::Separators, ""));
    EXPECT_EQ(store.parameter(S::Separators), "-");
    store.setRebuildSource(3, 2);
    EXPECT_EQ(store.rebuildSource(), 3);
    EXPECT_EQ(store.rebuildIndustry(), 2);
    store.reset();
    EXPECT_EQ(store.steps().size(), 8);
    EXPECT_FALSE(store.steps()[3].ticked);
    EXPECT_TRUE(store.parameter(S::Separators).isEmpty());
}

TEST(AccountTemplateSettings, DirectionsByDropPrefixAndTest)
{
    testkit::InstalledProject p;
    p.db->exec("INSERT INTO KMK (KMBH, KMMC, KMFX, KMLX) VALUES ('1001', '库存现金', '借', '资产'), "
               "('1002', '银行存款', '', ''), ('100201', '工行', NULL, NULL), ('2202', '应付账款', NULL, NULL), "
               "('6001', '主营业务收入', '贷', '损益')");
    S store(*p.db, import::delivered::Dbase, "mhsys");
    S other(*p.db, import::delivered::Sqlite, "mhsys");
    ASSERT_TRUE(other.addDirection({"1002", QStringLiteral("银行存款"), QStringLiteral("贷"), QStringLiteral("负债")}));

    // 全选 of the accounts without a direction.
    store.mergeDirections(projectAccounts(*p.db, "KMFX IS NULL OR length(KMFX) = 0"));
    QStringList codes;
    for (const auto &r : store.directions())
        codes << r.code;
    EXPECT_EQ(codes.join(','), "1002,100201,2202");
    EXPECT_FALSE(store.addDirectionTree("1002", projectAccounts(*p.db)));  // 科目重名!
    EXPECT_FALSE(store.addDirection({"2202", {}, QStringLiteral("贷"), {}}));

    // 按位调 with N = 1: codes beginning with 1 debit, with 2 credit; a
    // prefix without a direction changes nothing; other templates untouched.
    EXPECT_EQ(store.prefixes(1), (QStringList{"1", "2"}));
    store.applyPrefixes(1, {{"1", {QStringLiteral("借"), QStringLiteral("资产")}},
                            {"2", {QStringLiteral("贷"), QStringLiteral("负债")}},
                            {"6", {QString(), QStringLiteral("损益")}}});
    EXPECT_EQ(other.directions().first().direction, QStringLiteral("贷"));

    // 测试: the accounts of equal code take direction and type, even empty ones.
    store.saveDirection({"2202", QStringLiteral("应付账款"), QStringLiteral("贷"), QString()});
    EXPECT_EQ(store.applyDirections(*p.db), 3);
    EXPECT_EQ(chart(*p.db), QStringLiteral("1001 库存现金 借资产,1002 银行存款 借资产,100201 工行 借资产,"
                                           "2202 应付账款 贷,6001 主营业务收入 贷损益"));
}

TEST(AccountTemplateSettings, AddDeleteListsAsTheStepAppliesThem)
{
    testkit::InstalledProject p;
    p.db->exec("INSERT INTO KMK (KMBH, KMMC) VALUES ('1001', '库存现金'), ('100101', '零钱'), ('10010101', '硬币'), "
               "('1009', '其他'), ('2202', '应付账款')");
    S store(*p.db, import::delivered::Dbase, "mhsys");
    store.setTicked(S::AddDelete, true);
    store.appendRow(1, "1009", QStringLiteral("其他"));
    store.appendRow(1, "3001", QStringLiteral("实收资本"));
    store.appendRow(2, "3001");
    store.appendRow(1);  // appended in the editor, never filled in
    const qint64 typo = store.appendRow(2, "9999");
    store.removeRow(typo);
    ASSERT_EQ(store.listRows(1).size(), 3);
    EXPECT_EQ(store.listRows(1).first().bh, 3);  // the empty row, numbered after the others

    Silent host;
    const AccountRunReport r = AccountProcessor(*p.db, {import::delivered::Dbase, {}, p.key}, &host).execute();
    ASSERT_FALSE(r.failed) << r.error.toStdString();
    // 1009 其他 is appended although the chart holds it; 3001 is added and
    // deleted again; the empty row adds nothing.
    EXPECT_EQ(chart(*p.db), QStringLiteral("1001 库存现金 ,100101 零钱 ,10010101 硬币 ,1009 其他 ,1009 其他 ,2202 应付账款 "));
}

TEST(AccountTemplateSettings, RewritingTargetsAreNumberedPerKind)
{
    testkit::InstalledProject p;
    S store(*p.db, import::delivered::Dbase, "mhsys");
    EXPECT_EQ(store.addUniformField(QStringLiteral("凭证库.科目编码")), 1);
    EXPECT_EQ(store.addUniformField(QStringLiteral("科目余额库.科目编码")), 2);
    const int pair = store.addNameField(QStringLiteral("往来库.科目名称"));
    EXPECT_EQ(pair, 1);
    store.setPairCodeField(pair, QStringLiteral("往来库.科目编码"));
    store.removeTarget(1, 1);
    EXPECT_EQ(store.addUniformField(QStringLiteral("产成品库.科目编码")), 3);
    const auto pairs = store.targets(3);
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].codeField, QStringLiteral("往来库.科目编码"));
    EXPECT_EQ(store.targets(1).size(), 2);
}
