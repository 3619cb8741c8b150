/*
 * Pins the monthly depreciation figures to hand-worked numbers, first in the two rate helpers and
 * then through whole runs against a project database. Each database test gets a fixture project of
 * its own, fills GDZC, runs the calculation or the mapping and reads single cells back by asset
 * name. The expected values show the rounding: the annual rate is kept in full, the monthly one to
 * four places, and the charge is worked from the rounded monthly rate.
 */
#include "analysis/depreciation.h"

#include "testkit/installed_project.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

TEST(Depreciation, RemainingYearsCountABegunYearAsUsed)
{
    // Years used are the months since purchase divided by twelve, rounded up; the result is the
    // life less those years, plus one. For a life of 60 months, 11 or 12 months of use give 5, 13
    // give 4, 60 give 1 and 72 give 0.
    struct Case {
        const char *purchase;
        int expected;
    } cases[] = {{"19980115", 5}, {"19980215", 5}, {"19971215", 4}, {"19990115", 6}, {"19940115", 1},
                 {"19930115", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(remainingYears(c.purchase, "19990115", 60), c.expected) << c.purchase;
    EXPECT_FALSE(remainingYears("abc", "19990115", 60));
}

TEST(Depreciation, DoubleDecliningRatesByYearsRemaining)
{
    // With n = 5 the rate is 2/5 of what is left: 0.4, then 0.4 x 0.6 = 0.24, then 0.24 x 0.6 =
    // 0.144. The last two years share the remaining 0.216 less the residual 0.04, so 0.176 / 2 =
    // 0.088. A k outside 1 to 5 gets that last rate too.
    struct Case {
        int k;
        double rate;
    } cases[] = {{5, 0.4}, {4, 0.24}, {3, 0.144}, {2, 0.088}, {1, 0.088}, {0, 0.088}, {6, 0.088}};
    for (const Case &c : cases)
        EXPECT_NEAR(*doubleDecliningRate(5, c.k, 0.04), c.rate, 1e-12) << c.k;
    EXPECT_FALSE(doubleDecliningRate(0, 1, 0.04));
}

namespace {

struct Asset {
    const char *name, *purchase;
    double cost;
    int life;
    double residualRate;
    const char *method;
    QVariant work = {}, monthWork = {};
};

class DepreciationRun : public ::testing::Test {
protected:
    testkit::InstalledProject p;
    void add(const QVector<Asset> &assets, db::Database *db = nullptr)
    {
        db = db ? db : p.db.get();
        // CZ is derived in the statement as cost times residual rate; the two workloads stay null
        // unless a test gives them.
        for (const Asset &a : assets)
            db->execute("INSERT INTO GDZC (\"资产名称\", GRRQ, ZCYZ, ZJNX, CZL, CZ, ZJFF, gzzl, BQGZL) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?3 * ?5, ?6, ?7, ?8)",
                        {a.name, a.purchase, a.cost, a.life, a.residualRate, a.method, a.work, a.monthWork});
    }
    // The column goes into the SQL text because a name cannot be bound. Asset names must be unique
    // within a test, as only one value comes back.
    QVariant out(const char *name, const char *column)
    {
        return p.db->scalar(QStringLiteral("SELECT %1 FROM GDZC WHERE \"资产名称\" = ?1").arg(column), {name});
    }
};

} // namespace

TEST_F(DepreciationRun, ChargesEachMethodForTheMonth)
{
    setMethodMapping(*p.db, "分类折旧法", "分类折旧法", 0.008);
    // The class rate follows the asset's own method name: 综合折旧 is charged 0.006 although the
    // standard name it maps to has 0.008.
    setMethodMapping(*p.db, "综合折旧", "分类折旧法", 0.006);
    add({{"机床", "19980115", 10000, 120, 0.05, "平均年限法"},
         {"车辆", "19980115", 1500, 60, 0.04, "年数总和法"},
         {"电脑", "19990115", 1500, 60, 0.04, "年数总和法"},
         {"锅炉", "19990115", 1000, 60, 0.04, "双倍余额递减法"},
         {"厂房", "19980115", 5000, 240, 0.0, "分类折旧法"},
         {"仓库", "19980115", 5000, 240, 0.0, "综合折旧"},
         {"冲床", "19980115", 9000, 60, 0.0, "工作量法", 1000.0, 20.0},
         {"旧车", "19900115", 1000, 60, 0.04, "年数总和法"},
         {"旧床", "19900115", 1000, 60, 0.05, "平均年限法"},
         {"钻床", "19980115", 1000, 60, 0.0, "工作量法"},
         {"杂项", "19980115", 1000, 60, 0.0, "其他方法"}});
    setDepreciationMonth(*p.db, "19990115");
    const QStringList notes = computeDepreciation(*p.db, depreciationMonth(*p.db));
    EXPECT_NEAR(out("机床", "NZJL").toDouble(), 0.095, 1e-12);
    EXPECT_DOUBLE_EQ(out("机床", "YZJL").toDouble(), 0.0079);
    EXPECT_NEAR(out("机床", "JTZJ").toDouble(), 79, 1e-9);
    EXPECT_NEAR(out("车辆", "NZJL").toDouble(), 5.0 / 15, 1e-12);
    EXPECT_DOUBLE_EQ(out("车辆", "YZJL").toDouble(), 0.0278);
    EXPECT_NEAR(out("锅炉", "NZJL").toDouble(), 0.088, 1e-12);
    // Bought in the month charged, so 6 years remain and 6/15 / 12 rounds to 0.0333. The residual
    // is taken off here, while 平均年限法 has it in the rate already.
    EXPECT_NEAR(out("电脑", "JTZJ").toDouble(), 0.0333 * 0.96 * 1500, 1e-9);
    EXPECT_DOUBLE_EQ(out("厂房", "YZJL").toDouble(), 0.008);
    EXPECT_NEAR(out("厂房", "JTZJ").toDouble(), 40, 1e-9);
    EXPECT_NEAR(out("仓库", "JTZJ").toDouble(), 30, 1e-9);
    EXPECT_NEAR(out("冲床", "DWZJ").toDouble(), 9, 1e-9);
    EXPECT_NEAR(out("冲床", "JTZJ").toDouble(), 180, 1e-9);
    // Past their life: no charge, by either method.
    EXPECT_LE(out("旧车", "KZJNX").toInt(), 0);
    EXPECT_EQ(out("旧车", "JTZJ").toDouble(), 0);
    EXPECT_EQ(out("旧床", "JTZJ").toDouble(), 0);
    EXPECT_EQ(out("杂项", "JTZJ").toDouble(), 0);
    // Units of work without a total workload is named, not divided by zero.
    EXPECT_EQ(out("钻床", "JTZJ").toDouble(), 0);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.first().contains("钻床"));

    QVariantList params;
    const auto expired = p.db->rows(depreciationListSql("全部", "超期", "全部", params), params);
    QStringList names;
    for (const auto &r : expired)
        names << r[0].toString();
    EXPECT_EQ(names, (QStringList{"旧车", "旧床"}));
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM GDZC WHERE KZJNX <= 0").toInt(), 2);
}

TEST_F(DepreciationRun, SumOfYearsCaseOfTheTable)
{
    add({{"车辆", "19980115", 1500, 60, 0.04, "年数总和法"}});
    computeDepreciation(*p.db, "19980115");
    EXPECT_EQ(out("车辆", "KZJNX").toInt(), 6);
    computeDepreciation(*p.db, "19990115");
    EXPECT_EQ(out("车辆", "KZJNX").toInt(), 5);
    // 5/15 / 12 rounds to 0.0278, and 0.0278 x 0.96 x 1500 = 40.032.
    EXPECT_NEAR(out("车辆", "JTZJ").toDouble(), 40.032, 1e-9);
}

TEST_F(DepreciationRun, BadMonthsAreRefusedBeforeAnythingIsWritten)
{
    add({{"机床", "19980115", 10000, 120, 0.05, "平均年限法"}});
    computeDepreciation(*p.db, "19990115");
    EXPECT_THROW(computeDepreciation(*p.db, ""), DepreciationError);
    EXPECT_NEAR(out("机床", "JTZJ").toDouble(), 79, 1e-9);  // not zeroed by the refused run
    EXPECT_THROW(setDepreciationMonth(*p.db, "19990230"), DepreciationError);
    EXPECT_THROW(setDepreciationMonth(*p.db, "1999-1-1"), DepreciationError);
}

TEST_F(DepreciationRun, MappingRefreshAddsEachNameOnceAndStaysInItsProject)
{
    testkit::InstalledProject other{QStringLiteral("另一公司202301202312")};
    add({{"甲", "19980115", 100, 60, 0, "直线法"}, {"乙", "19980115", 100, 60, 0, "直线法"},
         {"丙", "19980115", 100, 60, 0, "加速法"}});
    add({{"甲", "19980115", 100, 60, 0, "直线法"}}, other.db.get());
    // Three assets share two names, hence two rows; the second call finds both present.
    EXPECT_EQ(refreshMethodMapping(*p.db), 2);
    EXPECT_EQ(refreshMethodMapping(*p.db), 0);
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM ZJFF").toInt(), 2);
    setMethodMapping(*p.db, "直线法", "平均年限法", std::nullopt);
    // Counts the assets changed, not the mapping rows: 甲 and 乙 share one row.
    EXPECT_EQ(applyMethodMapping(*p.db), 2);
    EXPECT_EQ(out("甲", "ZJFF").toString(), "平均年限法");
    EXPECT_EQ(out("丙", "ZJFF").toString(), "加速法");  // mapped to nothing yet
    EXPECT_EQ(other.db->scalar("SELECT ZJFF FROM GDZC").toString(), "直线法");
    EXPECT_EQ(other.db->scalar("SELECT COUNT(*) FROM ZJFF").toInt(), 0);
}
