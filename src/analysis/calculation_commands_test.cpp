// The audit calculations through adtool, on rows entered as an auditor enters
// them in the windows: a registered project of a fresh installation.
#include "platform/db/database.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// Each test gets its own installation with one registered project. The key that registration
// prints names the project in later commands and is also the base name of its database file.
class CalculationCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        key = run({"project", "register", "--client", QStringLiteral("计算公司"), "--from", "20230101", "--to",
                   "20231231", "--template", QStringLiteral("标准SQLite格式")})
                  .out.trimmed();
        // A failed registration would make the later commands fail for the wrong reason, so the
        // test stops here.
        ASSERT_FALSE(key.isEmpty());
    }
    testkit::ToolRun run(const QStringList &args)
    {
        // --home keeps each run inside this test's installation.
        return testkit::runAdtool(QStringList{"--home", install.root()} + args);
    }
    // Runs a command on the project that must succeed; its rows by header.
    QVector<QMap<QString, QString>> rows(const QString &command, const QStringList &args)
    {
        const testkit::ToolRun r = run(QStringList{command, "--project", key} + args);
        // A failed command is recorded but doesn't stop the helper, so callers that index the
        // result check its size first where a wrong count would matter.
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        QVector<QMap<QString, QString>> out;
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        const QStringList names = lines.value(0).split('\t');
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split('\t');
            QMap<QString, QString> m;
            // Cells are keyed by the header's names; a line shorter than the header gives empty
            // strings for the missing cells.
            for (int c = 0; c < names.size(); ++c)
                m[names[c]] = cells.value(c);
            out << m;
        }
        return out;
    }
    testkit::TempInstall install;
    QString key;
};

} // namespace

TEST_F(CalculationCommands, LoansAreSavedRefusedAndShown)
{
    // From 1998-1-1 to 1999-1-1 is 365 days, so the product is 100000 × 365 = 36500000 and the
    // interest 36500000 × 0.0365 / 365 = 3650. The two date forms are mixed on purpose to show
    // that both are read.
    auto r = rows("loans", {"add", "--amount", "100000", "--rate", "0.0365", "--from", "1998-1-1", "--to", "19990101"});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["天数"], "365");
    EXPECT_DOUBLE_EQ(r[0]["积数"].toDouble(), 36500000);
    EXPECT_NEAR(r[0]["利息"].toDouble(), 3650, 1e-6);
    // The annual rate wins over the typed monthly one: 0.12 / 12 = 0.01, and the 0.5 is dropped.
    r = rows("loans", {"edit", "1", "--rate", "0.12", "--monthly", "0.5"});
    EXPECT_DOUBLE_EQ(r[0]["月利息"].toDouble(), 0.01);

    // The end date lies before the start, which the command refuses with exit code 1; the listing
    // below still holds one loan.
    const testkit::ToolRun back = run({"loans", "--project", key, "add", "--amount", "10", "--from", "1999-1-1", "--to",
                                       "1998-1-1"});
    EXPECT_EQ(back.code, 1);
    EXPECT_TRUE(back.err.contains(QStringLiteral("截止日早于起算日"))) << back.err.toStdString();
    const QString png = install.tempPath() + "/loans.png";
    r = rows("loans", {"list", "--show", png});
    EXPECT_EQ(r.size(), 1);
    EXPECT_GT(QFileInfo(png).size(), 0);
}

TEST_F(CalculationCommands, AssetsAddedAndMappedAreDepreciatedForTheMonth)
{
    // The source method 直线法 is mapped in the same run that adds the assets, so they are already
    // renamed when the month is charged.
    auto r = rows("depreciation",
                  {"--add-asset", QStringLiteral("资产名称=车床,GRRQ=19980115,ZCYZ=10000,ZJNX=120,CZL=0.05,ZJFF=直线法"),
                   "--add-asset", QStringLiteral("资产名称=旧车床,GRRQ=19880115,ZCYZ=10000,ZJNX=120,CZL=0.05,ZJFF=直线法"),
                   "--map", QStringLiteral("直线法=平均年限法"), "--month", "19990115"});
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0]["折旧方法"], QStringLiteral("平均年限法"));
    EXPECT_EQ(r[0]["可折旧年限"], "10");
    // (1 - 0.05) / 120 = 0.00791…, rounded to 0.0079 before it is multiplied: 10000 × 0.0079 = 79,
    // not 79.17.
    EXPECT_EQ(r[0]["月折旧率"], "0.0079");
    EXPECT_DOUBLE_EQ(r[0]["应计提折旧"].toDouble(), 79);
    // Bought in January 1988 with 120 months of life, this asset was used up by January 1998, a
    // year before the month charged.
    EXPECT_DOUBLE_EQ(r[1]["应计提折旧"].toDouble(), 0);
    r = rows("depreciation", {"--filter", QStringLiteral("超期")});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["资产名称"], QStringLiteral("旧车床"));

    // A cost that isn't a number, a computed column and an unknown column. Each follows a valid
    // name, so a row written piece by piece would show up in the count below.
    for (const QString &bad : {QStringLiteral("ZCYZ=一万"), QStringLiteral("JTZJ=5"), QStringLiteral("没有=1")}) {
        const testkit::ToolRun refused =
            run({"depreciation", "--project", key, "--add-asset", QStringLiteral("资产名称=新车床,") + bad});
        EXPECT_EQ(refused.code, 1) << bad.toStdString();
    }
    EXPECT_EQ(rows("depreciation", {}).size(), 2);  // a refused asset leaves no half row
}

// --map 原=标准[:率]: only a standard name renames the assets of the source
// name; without one the row keeps its rate and maps nothing.
TEST_F(CalculationCommands, MethodMappingsWithoutAStandardNameRenameNothing)
{
    // 综合折旧 is a source name with no standard name yet, so each case below can tell a renamed asset
    // from an untouched one.
    ASSERT_EQ(rows("depreciation", {"--add-asset",
                                    QStringLiteral("资产名称=综合楼,GRRQ=19980115,ZCYZ=10000,ZJNX=120,CZL=0,ZJFF=综合折旧"),
                                    "--month", "19990115"})
                  .size(),
              1);
    auto db = db::Database::open(install.dataPath() + key + ".db");
    struct Case {
        QString map;
        QVariant standard, rate;  // the mapping row after the run
        QString method;           // the asset's method after the run
    } cases[] = {
        {QStringLiteral("综合折旧=:0.00375"), QVariant(), 0.00375, QStringLiteral("综合折旧")},
        {QStringLiteral("综合折旧="), QVariant(), 0.00375, QStringLiteral("综合折旧")},
        {QStringLiteral("综合折旧=分类折旧法"), QStringLiteral("分类折旧法"), 0.00375, QStringLiteral("分类折旧法")},
        // renamed already: emptying the mapping does not rename it back
        {QStringLiteral("综合折旧=:0.005"), QVariant(), 0.005, QStringLiteral("分类折旧法")},
    };
    // The cases build on each other and must stay in order: the second and third expect the
    // 0.00375 stored by the first, and the fourth expects the asset renamed by the third.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.map.toStdString());
        const testkit::ToolRun r = run({"depreciation", "--project", key, "--map", k.map});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const auto mapping = db->rows("SELECT ZJFF, ZJL FROM ZJFF WHERE YZJFF = '综合折旧'");
        ASSERT_EQ(mapping.size(), 1);
        // Null and an empty string read the same through toString, so nullness is compared
        // separately.
        EXPECT_EQ(mapping[0][0].isNull(), k.standard.isNull());
        EXPECT_EQ(mapping[0][0].toString(), k.standard.toString());
        EXPECT_DOUBLE_EQ(mapping[0][1].toDouble(), k.rate.toDouble());
        EXPECT_EQ(db->scalar("SELECT ZJFF FROM GDZC").toString(), k.method);
    }
}

TEST_F(CalculationCommands, MovementsEnteredAreCostedAndOverIssuesRefused)
{
    // Two receipts, 10 at 5 and 10 at 6, then issues of 4 and 10 whose price and amount are left
    // for the costing to fill.
    const QStringList moves[] = {{"20230101", "1", QStringLiteral("转入"), "10", "5", "50"},
                                 {"20230102", "2", QStringLiteral("转入"), "10", "6", "60"},
                                 {"20230103", "3", QStringLiteral("发出"), "4", "", ""},
                                 {"20230104", "4", QStringLiteral("发出"), "10", "", ""}};
    for (const QStringList &m : moves)
        rows("inventory", {"--item", QStringLiteral("钢材"), "add", "--date", m[0], "--serial", m[1], "--type", m[2],
                           "--quantity", m[3], "--price", m[4], "--amount", m[5]});
    // Date and serial together identify a movement of an item, so a different quantity doesn't
    // make this a new one.
    const testkit::ToolRun taken = run({"inventory", "--project", key, "--item", QStringLiteral("钢材"), "add", "--date",
                                        "20230101", "--serial", "1", "--type", QStringLiteral("转入"), "--quantity", "1"});
    EXPECT_EQ(taken.code, 1);
    EXPECT_TRUE(taken.err.contains(QStringLiteral("已有相同日期及序号的记录")));
    auto r = rows("inventory", {"--item", QStringLiteral("钢材"), "cost", "--method", QStringLiteral("先进先出法")});
    ASSERT_EQ(r.size(), 4);
    const QStringList amounts{r[2].value(QStringLiteral("金额")), r[3].value(QStringLiteral("金额"))};
    // First in, first out: the issue of 4 takes 4 × 5 = 20; the issue of 10 takes the remaining 6
    // × 5 and then 4 × 6, which is 54.
    EXPECT_DOUBLE_EQ(amounts[0].toDouble(), 20);
    EXPECT_DOUBLE_EQ(amounts[1].toDouble(), 54);

    // After the issue of 4 only 16 are left, so an issue of 30 can't be costed and the message
    // names its date.
    rows("inventory", {"--item", QStringLiteral("钢材"), "edit", "--date", "20230104", "--serial", "4", "--quantity", "30"});
    const testkit::ToolRun over = run({"inventory", "--project", key, "--item", QStringLiteral("钢材"), "cost",
                                       "--method", QStringLiteral("后进先出法")});
    EXPECT_EQ(over.code, 1);
    EXPECT_TRUE(over.err.contains("20230104")) << over.err.toStdString();
}
