// Hostile arguments to the analysis, adjustment, statement and verification
// commands on the README's project: each is refused with its message and a
// non-zero exit, and nothing is written outside the installation or the
// output it names.
#include "testkit/adtool_sample.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using Sample = testkit::AdtoolSample;

Sample &sample()
{
    static Sample s;
    return s;
}

// The files of a folder, recursively.
QStringList filesIn(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        out << f.fileName();
    return out;
}

} // namespace

TEST(HostileArgumentsOnSampleBooks, EachIsRefusedWithItsMessage)
{
    Sample &s = sample();
    QTemporaryDir outside;
    const QString folder = outside.filePath("副本");
    QDir().mkpath(folder);
    const QString entry = outside.filePath("分录.txt");
    {
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("---调整分录---\n调整分录取数：------\n1122,应收账款,调,1e308,0\n6001,主营业务收入,调,0,1e308\n"
                               "调整分录备注：------\n调整分录有效：------\n调整\n重分类取数：------\n"
                               "重分类备注：------\n重分类有效：------\n调整\n已取行数：3\n")
                    .toUtf8());
    }
    const QStringList before = filesIn(outside.path());
    const QString k = s.key;
    const QString summaryBase = QStringLiteral("summary-analysis --project %1 --table 转入库-凭证库 --main 科目编码 --field 科目编码 --summary").arg(k);
    struct Case {
        QStringList args;
        const char *says;
    };
    const QList<Case> cases = {
        {{"bad-debt", "--project", k, "--year", "2023' OR 1=1"}, "不是四位数的年度"},
        {{"bad-debt", "--project", k, "--year", "0", "--rate", "-1"}, "不是四位数的年度"},
        {{"bad-debt", "--project", k, "--year", "2023", "--rate", "1e308"}, "超出"},
        {{"ratio", "--project", k, "--num", "1001", "--den", "1002", "--year", "1900"}, "不在项目的帐中"},
        {{"graph", "--project", k, "--accounts", "1001", "--from", "202313", "--to", "202300"}, "不是年月"},
        {{"graph", "--project", k, "--accounts", "9999"}, "科目库中没有"},
        {{"ageing", "--project", k, "--from", "202312", "--to", "202301", "--group", "unit"}, "晚于"},
        {{"ageing", "--project", k, "--detail", "不存在的单位"}, "没有"},
        {{"inventory", "--project", k, "--item", "不存在", "list"}, "存货收发记录中没有"},
        {{"inventory", "--project", k, "--item", QString(100000, QChar('x')), "list"}, "超出 100 个字符"},
        {{"loans", "--project", k, "add", "--amount", "1e308", "--rate", "1e308", "--from", "20230101", "--to",
          "20231231"},
         "超出"},
        {{"adjust", "make", "--project", k, "--verification", "审计准备/银行存款", "--entry", entry}, "超出"},
        {{"adjust", "reclass", "--project", k, "--pair", "9999:2203", "--write"}, "科目库中没有科目编号“9999”"},
        {{"simple", "edit", "--project", k, "--statement", "1", "--add-under", "资产", "--code", "9999", "--name",
          "新项目"},
         "科目库中没有科目编号“9999”"},
        {{"simple", "edit", "--project", k, "--statement", "1", "--add-under", "资产", "--name",
          QString(40000, QChar(0x540D))}, // 120 KB: one argument may hold 128 KB
         "超出 100 个字符"},
        {{"verify", "multi", "--project", k, outside.filePath("没有.htm")}, "不存在"},
        {{"verify", "multi", "--project", k, folder}, "不是文件"},
        {{"verify", "summary", "--project", k, "--html", folder}, "是文件夹"},
        {summaryBase.split(' ') + QStringList{"--where", QStringLiteral("and 借方金额 > nan")}, "不是数字"},
        {summaryBase.split(' ') + QStringList{"--secondary", QStringLiteral("不存在的字段")}, "副项目字段"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').left(200).toStdString());
        const testkit::ToolRun r = testkit::runAdtool(s.home, c.args);
        EXPECT_NE(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.left(400).toStdString();
    }
    // Nothing beside the folder or in it, nothing else outside.
    EXPECT_EQ(filesIn(outside.path()), before);
    EXPECT_TRUE(filesIn(folder).isEmpty());
    auto db = s.open();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM LDKLX WHERE DKE > 1e14").toInt(), 0);
}

TEST(HostileArgumentsOnSampleBooks, AgeingPrintsTheDisplaySetsColumnsOnly)
{
    Sample &s = sample();
    auto db = s.open();
    const QString out =
        testkit::adtool(s.home, {"ageing", "--project", s.key, "--from", "202301", "--to", "202312", "--group", "unit"});
    const QStringList header = out.section('\n', 0, 0).split('\t');
    const auto hidden = db->rows("SELECT ZDNAMEE FROM ZWLK5 WHERE YN = '否'");
    ASSERT_FALSE(hidden.isEmpty());
    for (const QVariantList &h : hidden)
        EXPECT_FALSE(header.contains(h[0].toString(), Qt::CaseInsensitive)) << h[0].toString().toStdString();
    for (const QVariantList &v : db->rows("SELECT ZDNAMEE FROM ZWLK5 WHERE YN = '是'"))
        EXPECT_TRUE(header.contains(v[0].toString(), Qt::CaseInsensitive)) << v[0].toString().toStdString();
}

TEST(HostileArgumentsOnSampleBooks, ACopyNamesTheFileItWroteAndGoodYearsStillRun)
{
    Sample &s = sample();
    QTemporaryDir dir;
    testkit::ToolRun r = testkit::runAdtool(s.home, {"verify", "summary", "--project", s.key, "--html", dir.filePath("汇总")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("已另存为：%1").arg(dir.filePath("汇总.HTM")))) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("汇总.HTM")));
    r = testkit::runAdtool(s.home, {"bad-debt", "--project", s.key, "--year", "2023", "--rate", "0.05"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("202312")) << r.out.toStdString();
}
