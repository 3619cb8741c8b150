// Calculations and their commands check what they take: each case below is
// refused with its message, or gives the right figure, on the README's
// project driven through adtool as support would drive it.
#include "testkit/adtool_sample.h"
#include "testkit/file_and_row_checks.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using Sample = testkit::AdtoolSample;

Sample &sample()
{
    static Sample s;
    return s;
}

testkit::ToolRun run(const QStringList &args)
{
    return testkit::runAdtool(sample().home, args);
}

} // namespace

// Arguments a window would never let through: each refused by name, with a
// non-zero exit, before anything is stored.
TEST(CalculationChecks, ArgumentsTheWindowsRefuseAreRefused)
{
    Sample &s = sample();
    const QString k = s.key;
    auto db = s.open();
    const QString group = run({"entrycheck", "--project", k, "--add-group"}).out.trimmed();
    ASSERT_FALSE(group.isEmpty());
    const auto members = [&] {
        return run({"entrycheck", "--project", k, "--list"}).out;
    };
    const QString membersBefore = members();
    const QString loansBefore = testkit::rowTexts(*db, "SELECT * FROM LDKLX ORDER BY rowid").join('|');
    struct Case {
        QStringList args;
        const char *says;
    };
    const QList<Case> cases = {
        {{"random", "--project", k, "--from", "10", "--to", "5", "--count", "2"}, "--from 10 大于 --to 5"},
        {{"random", "--project", k, "--from-date", "20231231", "--to-date", "20230101", "--count", "2"},
         "--from-date 20231231 晚于 --to-date 20230101"},
        {{"random", "--project", k, "--from", "-1", "--to", "9223372036854775807", "--count", "3"}, "随机数的范围太大"},
        {{"random", "--project", k, "--from", "-9223372036854775808", "--to", "9223372036854775807", "--count", "3"},
         "随机数的范围太大"},
        {{"random", "--project", k, "--from", "1", "--to", "3", "--count", "4"}, "1到3之间只有3个数"},
        {{"random", "--project", k, "--from-date", "2023-13-01", "--to-date", "20231231", "--count", "1"},
         "日期应写成yyyymmdd或yyyy-MM-dd"},
        {{"entrycheck", "--project", k, "--fill", group, "9999"}, "科目库中没有科目编号“9999”"},
        {{"entrycheck", "--project", k, "--fill", group, "1001,9999:贷"}, "科目库中没有科目编号“9999”"},
        {{"loans", "--project", k, "add", "--amount", "-100000", "--rate", "0.05", "--from", "20230101", "--to",
          "20231231"},
         "贷款额“-100000”不能为负数"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const testkit::ToolRun r = run(c.args);
        EXPECT_NE(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.left(400).toStdString();
        // No figure in the words of a message went round.
        EXPECT_FALSE(r.err.contains(QStringLiteral("只有-"))) << r.err.toStdString();
    }
    // A refused fill adds no member, not even the good one before the bad.
    EXPECT_EQ(members(), membersBefore);
    EXPECT_EQ(testkit::rowTexts(*db, "SELECT * FROM LDKLX ORDER BY rowid").join('|'), loansBefore);
    // An account of the chart is taken.
    const testkit::ToolRun good = run({"entrycheck", "--project", k, "--fill", group, "1001"});
    EXPECT_EQ(good.code, 0) << good.err.toStdString();
    EXPECT_TRUE(members().contains("\t1001\t"));
}

// Dates in either form the help names, both ends reachable, never outside.
TEST(CalculationChecks, RandomDatesTakeTheFormsTheHelpNames)
{
    Sample &s = sample();
    const testkit::ToolRun help = testkit::runAdtool({"--help"});
    EXPECT_TRUE(help.out.contains(QStringLiteral("日期写成 yyyymmdd 或 yyyy-MM-dd"))) << help.out.toStdString();
    for (const auto &[from, to] : {std::pair{QStringLiteral("20230101"), QStringLiteral("20230110")},
                                   std::pair{QStringLiteral("2023-01-01"), QStringLiteral("2023-01-10")}}) {
        SCOPED_TRACE(from.toStdString());
        const testkit::ToolRun r =
            run({"random", "--project", s.key, "--from-date", from, "--to-date", to, "--count", "10", "--seed", "5"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 11);
        lines.removeFirst();  // the seed
        QSet<QString> days(lines.begin(), lines.end());
        QSet<QString> all;
        for (int d = 1; d <= 10; ++d)
            all << QStringLiteral("202301%1").arg(d, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(days, all);
    }
}

// An asset bought after the depreciation month takes no charge, and says
// so; one bought in the month is charged in full; -0 as a rate is 0.
TEST(CalculationChecks, FiguresOfDatesAndSignsThatAreNoFigures)
{
    Sample &s = sample();
    const testkit::ToolRun r = run(
        {"depreciation", "--project", s.key, "--add-asset",
         QStringLiteral("资产名称=未来车床,GRRQ=29990101,ZCYZ=10000,ZJNX=120,CZL=0.05,ZJFF=平均年限法"), "--add-asset",
         QStringLiteral("资产名称=本月车床,GRRQ=20231215,ZCYZ=10000,ZJNX=120,CZL=0.05,ZJFF=平均年限法"), "--month",
         "20231201"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("“未来车床”购入日期 29990101 在折旧月份 20231201 之后，未计提")))
        << r.err.toStdString();
    auto db = s.open();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT JTZJ FROM GDZC WHERE 资产名称 = '未来车床'")).toDouble(), 0.0);
    // (1 - 0.05) / 120 months = 0.0079 a month, of 10000.
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT JTZJ FROM GDZC WHERE 资产名称 = '本月车床'")).toDouble(), 79.0);

    const testkit::ToolRun loan = run({"loans", "--project", s.key, "add", "--amount", "1000", "--rate", "-0", "--from",
                                       "20230101", "--to", "20231231"});
    ASSERT_EQ(loan.code, 0) << loan.err.toStdString();
    EXPECT_FALSE(loan.out.contains("\t-0")) << loan.out.toStdString();
    const double rate = db->scalar("SELECT YLX FROM LDKLX WHERE DKE = 1000 ORDER BY BH DESC LIMIT 1").toDouble();
    EXPECT_EQ(rate, 0.0);
    EXPECT_FALSE(std::signbit(rate));
    db->execute("DELETE FROM LDKLX WHERE DKE = 1000");
    db->execute(QStringLiteral("DELETE FROM GDZC WHERE 资产名称 IN ('未来车床', '本月车床')"));
}

// The method editor's checks hold for `methods edit`: a field the table
// lacks, a project without the method's table (没有相应库), and --show
// there ends at once with the box's text instead of waiting on the box.
TEST(CalculationChecks, MethodEditsAreRefusedAsTheEditorRefusesThem)
{
    Sample &s = sample();
    const QString k = s.key;
    const QString target = QStringLiteral("凭证库");
    const testkit::ToolRun added =
        run({"conditions", "--project", k, "--target", target, "--kind", "0", "--add", QStringLiteral("借方金额 > 1000")});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    const testkit::ToolRun stored =
        run({"methods", "--project", k, "store", "--target", target, "--kind", "0", "--name", QStringLiteral("大额检查")});
    ASSERT_EQ(stored.code, 0) << stored.err.toStdString();
    const auto conditions = [&] {
        auto system = db::Database::open(s.install.dataPath() + "mhsys.db");
        return testkit::rowTexts(*system, QStringLiteral("SELECT * FROM zsjffk1 WHERE fxname = '大额检查' ORDER BY bh1"));
    };
    const QStringList before = conditions();
    testkit::ToolRun r = run({"methods", "--project", k, "edit", QStringLiteral("大额检查"), "--drop", QStringLiteral("凭证号")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有字段“凭证号”"))) << r.err.toStdString();
    EXPECT_EQ(conditions(), before);
    r = run({"methods", "--project", k, "edit", QStringLiteral("大额检查"), "--drop", QStringLiteral("凭证编号")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(conditions().size(), before.size() + 1);

    // The method made in another project: its table is not in this one.
    {
        auto system = db::Database::open(s.install.dataPath() + "mhsys.db");
        system->exec(QStringLiteral("UPDATE zsjffk1 SET kname = '别的项目的表' WHERE fxname = '大额检查'"));
    }
    const QStringList elsewhere = conditions();
    QTemporaryDir dir;
    const QString png = dir.filePath("editor.png");
    for (const QStringList &extra : {QStringList{"--drop", QStringLiteral("凭证编号")}, QStringList{"--show", png}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        r = run(QStringList{"methods", "--project", k, "edit", QStringLiteral("大额检查")} + extra);
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("没有相应库"))) << r.err.toStdString();
        EXPECT_EQ(conditions(), elsewhere);
    }
    EXPECT_FALSE(QFileInfo::exists(png));
    run({"methods", "--project", k, "delete", QStringLiteral("大额检查")});
}

// reclass run again with the same pairs says nothing and gives the same
// result; a debit side that would take another credit side is refused
// before any result.
TEST(CalculationChecks, ReclassAgainIsHarmlessAndAClashIsRefusedFirst)
{
    Sample &s = sample();
    const QStringList args{"adjust", "reclass", "--project", s.key, "--pair", "1122:2203"};
    const testkit::ToolRun first = run(args);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const testkit::ToolRun again = run(args);
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(QStringLiteral("科目名重复"))) << again.err.toStdString();
    EXPECT_EQ(again.out, first.out);
    const testkit::ToolRun clash = run({"adjust", "reclass", "--project", s.key, "--pair", "1122:2202"});
    EXPECT_NE(clash.code, 0);
    EXPECT_TRUE(clash.err.contains(QStringLiteral("科目名重复：1122 已与贷方科目 2203 配对"))) << clash.err.toStdString();
    EXPECT_TRUE(clash.out.isEmpty()) << clash.out.toStdString();
    EXPECT_EQ(run(args).out, first.out);
}

// Registration says which characters it took out of a client name and why.
TEST(CalculationChecks, RegistrationNamesTheCharactersItRemoves)
{
    struct Case {
        QString typed, registered;
        QStringList named;  // in the note; none: no note
    };
    const QList<Case> cases = {
        {QStringLiteral("华-东公司"), QStringLiteral("华东公司"), {QStringLiteral("“-”")}},
        {QStringLiteral("华东 (集团)"), QStringLiteral("华东集团"), {QStringLiteral("“(”"), QStringLiteral("“)”"), QStringLiteral("空格")}},
        {QStringLiteral("华南\u202E公司"), QStringLiteral("华南公司"), {QStringLiteral("U+202E")}},
        {QStringLiteral("西北公司"), QStringLiteral("西北公司"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const testkit::ToolRun r =
            run({"project", "register", "--client", c.typed, "--from", "20220101", "--to", "20221231"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), c.registered + "202201202212");
        if (c.named.isEmpty()) {
            EXPECT_TRUE(r.err.trimmed().isEmpty()) << r.err.toStdString();
            continue;
        }
        EXPECT_TRUE(r.err.contains(QStringLiteral("已去掉"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("“%1”").arg(c.registered))) << r.err.toStdString();
        for (const QString &n : c.named)
            EXPECT_TRUE(r.err.contains(n)) << n.toStdString() << " " << r.err.toStdString();
    }
}
