// Hostile arguments to the analysis, adjustment, statement and verification
// commands on the README's project: each is refused with its message and a
// non-zero exit, and nothing is written outside the installation or the
// output it names.
#include "testkit/adtool_sample.h"
#include "testkit/file_and_row_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using Sample = testkit::AdtoolSample;

// One sample installation, built on the first call and shared by the tests below, so a row or file
// that one test leaves in it is seen by those that run later.
Sample &sample()
{
    static Sample s;
    return s;
}

} // namespace

// Runs each bad command line against the sample and looks at three things: the exit code, the
// words on standard error, and the state of the disk and the books. That state is taken once
// before the first run and compared once after the last, so a difference there shows that some
// case wrote, not which one.
TEST(HostileArgumentsOnSampleBooks, EachIsRefusedWithItsMessage)
{
    Sample &s = sample();
    QTemporaryDir outside;
    const QString folder = outside.filePath("副本");
    // An existing empty folder. Handing it over where a file is expected brings out the refusals
    // "是文件夹" and "不是文件".
    QDir().mkpath(folder);
    const QString entry = outside.filePath("分录.txt");
    {
        // The inner block destroys the QFile, which flushes and closes it, before a case reads the
        // path.
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The two lines balance, 1e308 on one side and 1e308 on the other, so the entry is to be
        // refused for the size of its figures and not for a difference between its sides. The last
        // case hands the same file to "verify multi" as a page of the wrong kind.
        f.write(QStringLiteral("---调整分录---\n调整分录取数：------\n1122,应收账款,调,1e308,0\n6001,主营业务收入,调,0,1e308\n"
                               "调整分录备注：------\n调整分录有效：------\n调整\n重分类取数：------\n"
                               "重分类备注：------\n重分类有效：------\n调整\n已取行数：3\n")
                    .toUtf8());
    }
    // Taken after the folder and the entry file are made, so both belong to the expected state.
    const QStringList before = testkit::folderTree(outside.path());
    const QString k = s.key;
    // 200 characters, twice the limit of 100 that the refusals name. Each takes 3 bytes in UTF-8,
    // so the text is 600 bytes long; the limit is stated in characters, not bytes.
    const QString long200(200, QChar(0x540D));
    // The figures for the later comparison have to be read before the first case runs. They come
    // from the books themselves, so the test does not depend on how many assets the sample holds.
    auto db = s.open();
    const int assets = db->scalar("SELECT COUNT(*) FROM GDZC").toInt();
    const int mappings = db->scalar("SELECT COUNT(*) FROM ZJFF").toInt();
    const QVariant month = db->scalar("SELECT CSNR1 FROM CS WHERE CSMC = '当前月份'");
    // What the refused graph, loan and multi-summary runs would have changed.
    const auto workRows = [&] {
        // Gives one string per table, its rows joined with '|'. The order by rowid is fixed, so
        // two calls give equal lists when the rows have not changed. The lambda queries again on
        // each call and holds no result.
        QStringList out;
        for (const char *sql : {"SELECT * FROM zzbfxk5 ORDER BY rowid", "SELECT * FROM flzyfzb2 ORDER BY rowid",
                                "SELECT * FROM LDKLX ORDER BY rowid", "SELECT * FROM zhtml31 ORDER BY rowid"})
            out << testkit::rowTexts(*db, QString::fromLatin1(sql)).join('|');
        return out;
    };
    const QStringList workBefore = workRows();
    // Split at the spaces further down, so neither the key nor a field name in it may contain one.
    // Values that do contain spaces, such as the --where condition, are appended as separate list
    // items.
    const QString summaryBase = QStringLiteral("summary-analysis --project %1 --table 转入库-凭证库 --main 科目编码 --field 科目编码 --summary").arg(k);
    // One command line and a piece of the message it must give. The piece is UTF-8 text and need
    // not be the whole message, so the wording around it may change.
    struct Case {
        QStringList args;
        const char *says;
    };
    // A row with two bad values also fixes which one is reported: year "0" with rate "-1" expects
    // the message on the year. Limits are tried from both sides where there are two, as with the
    // rates -5 and 5 around the range 0 to 1. A value can be well formed and still be refused:
    // 209901 is a proper month, but the books do not have it, while 202313 is no month at all.
    // When adding a row, keep its other arguments valid, or a different check may answer first.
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
        // Figures beyond a ledger's, accounts and methods the books lack, names
        // over the length, dates that are none, pictures aimed at a folder.
        {{"negative", "--project", k, "--from", "20230101", "--to", "20231231", "--range", "-100000000000000000,0"}, "超出"},
        {{"negative", "--project", k, "--from", "20230101", "--to", "20231231", "--account", QStringLiteral("不存在的科目")},
         "科目库中没有名为“不存在的科目”的科目"},
        {{"negative", "--project", k, "--from", "20230101", "--to", "20231231", "--account", long200}, "超出 100 个字符"},
        {{"negative", "--project", k, "--from", "20230101", "--to", "20231231", "--voucher", "20231301,1"}, "凭证日期“20231301”不是日期"},
        {{"negative", "--project", k, "--from", "20230101", "--to", "20231231", "--stats", "--show", folder}, "是文件夹"},
        {{"composition", "--project", k, "--from", "20230101", "--to", "20231231", "--side", QStringLiteral("借方"), "--show", folder},
         "是文件夹"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=新资产"), "--month", "20231301"}, "折旧日期中的日期格式"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=新资产,ZCYZ=1e308")}, "超出"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=") + long200}, "超出 100 个字符"},
        {{"depreciation", "--project", k, "--map", QStringLiteral("直线法=平均年限法:inf")}, "超出"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=新资产"), "--map", long200 + QStringLiteral("=平均年限法")},
         "超出 100 个字符"},
        {{"depreciation", "--project", k, "--filter", QStringLiteral("不存在的方法")}, "固定资产中没有折旧方法“不存在的方法”"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=新资产"), "--show-mapping", folder}, "是文件夹"},
        {{"finished-goods", "--project", k, "--month", "202313"}, "不是年月"},
        {{"finished-goods", "--project", k, "--month", "209901"}, "月份 209901 不在项目的帐中"},
        {{"finished-goods", "--project", k, "--year", "--level", "99"}, "超出科目的级数"},
        {{"finished-goods", "--project", k, "--year", "--account", "9999"}, "科目库中没有科目“9999”"},
        {{"finished-goods", "--project", k, "--year", "--show-fields", folder}, "是文件夹"},
        {{"methods", "--project", k, "store", "--target", QStringLiteral("转入库-凭证库"), "--kind", "1", "--sensitive",
          QStringLiteral("年末,") + long200},
         "敏感科目长 200 个字符"},
        {{"methods", "--project", k, "list", "--show", folder}, "是文件夹"},
        {{"bank-transfer", "--project", k, "--base", QStringLiteral("不存在的银行"), "--from", "20230101", "--to", "20231231"},
         "不是银行存款的明细科目"},
        {{"bank-transfer", "--project", k, "--base", long200, "--from", "20230101", "--to", "20231231"}, "超出 100 个字符"},
        {{"bank-transfer", "--project", k, "--base", QStringLiteral("银行存款-工商银行"), "--from", "20230101", "--to", "20231231",
          "--show", folder},
         "是文件夹"},
        {{"direction", "--project", k, "--show", folder}, "是文件夹"},
        {{"bad-debt", "--project", k, "--year", "2023", "--show", folder}, "是文件夹"},
        // Arguments that used to give an answer for other months, or none.
        {{"graph", "--project", k, "--accounts", "1001", "--from", "199001", "--to", "199012"},
         "起始时间“199001”不是所选的月份"},
        {{"graph", "--project", k, "--accounts", "1001", "--to", "199012"}, "终止时间“199012”不是所选的月份"},
        {{"graph", "--project", k, "--accounts", ",,,"}, "--accounts“,,,”中没有科目"},
        {{"ageing", "--project", k, "--from", "199001", "--to", "199012", "--group", "unit"},
         "终止年月“199012”早于往来帐的第一个月份"},
        {{"loans", "--project", k, "add", "--amount", "-100", "--rate", "0.05", "--from", "20230101", "--to", "20231231"},
         "贷款额“-100”不能为负数"},
        {{"loans", "--project", k, "add", "--amount", "100", "--rate", "-0.05", "--from", "20230101", "--to", "20231231"},
         "年利率“-0.05”不能为负数"},
        {{"loans", "--project", k, "add", "--amount", "100", "--rate", "0", "--monthly", "-1", "--from", "20230101", "--to",
          "20231231"},
         "月利率“-1”不能为负数"},
        {{"loans", "--project", k, "add", "--amount", "100", "--rate", "0.05", "--from", "20231231", "--to", "20230101"},
         "截止日早于起算日"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=新资产,GRRQ=20231301")},
         "购入日期 GRRQ“20231301”不是日期"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=新资产,CZL=1e14")},
         "残值率 CZL“1e14”应在 0 与 1 之间"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=新资产,ZJNX=-12")},
         "折旧年限 ZJNX“-12”应为正的月数"},
        {{"depreciation", "--project", k, "--add-asset", QStringLiteral("资产名称=新资产,ZCYZ=-1000")}, "ZCYZ“-1000”不能为负数"},
        {{"bad-debt", "--project", k, "--year", "2023", "--rate", "-5"}, "计提比率“-5”应在 0 与 1 之间"},
        {{"bad-debt", "--project", k, "--year", "2023", "--rate", "5"}, "计提比率“5”应在 0 与 1 之间"},
        {{"verify", "multi", "--project", k, entry}, "不是另存的审计查证汇总页"},
    };
    // The checks in the loop are EXPECT, so one failing case does not keep the later ones from
    // running.
    for (const Case &c : cases) {
        // Names the case in a failure report. It is cut to 200 characters because one case passes
        // an argument of 100000 characters.
        SCOPED_TRACE(c.args.join(' ').left(200).toStdString());
        const testkit::ToolRun r = testkit::runAdtool(s.home, c.args);
        EXPECT_NE(r.code, 0) << r.out.toStdString();
        // The message must be on standard error; the same words on standard output would not
        // count.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.left(400).toStdString();
    }
    // Nothing beside the folder or in it, nothing else outside.
    EXPECT_EQ(testkit::folderTree(outside.path()), before);
    EXPECT_TRUE(testkit::folderTree(folder).isEmpty());
    // One case asks for a loan of 1e308; a row for it would show up here by its amount.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM LDKLX WHERE DKE > 1e14").toInt(), 0);
    // A refused run adds no asset or mapping and keeps the month.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM GDZC").toInt(), assets);
    // A count shows rows added or removed, but not a row changed in place.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM ZJFF").toInt(), mappings);
    EXPECT_EQ(db->scalar("SELECT CSNR1 FROM CS WHERE CSMC = '当前月份'"), month);
    // Compares contents, so a value changed in an existing row fails as well as a new row does.
    EXPECT_EQ(workRows(), workBefore);
}

// Takes the expected columns from the books: ZWLK5 marks each field name with YN, and the printed
// heading is checked against both marks, "否" for absent and "是" for present.
TEST(HostileArgumentsOnSampleBooks, AgeingPrintsTheDisplaySetsColumnsOnly)
{
    Sample &s = sample();
    auto db = s.open();
    const QString out =
        testkit::adtool(s.home, {"ageing", "--project", s.key, "--from", "202301", "--to", "202312", "--group", "unit"});
    // The first line of the output is the heading, with its columns separated by tabs.
    const QStringList header = out.section('\n', 0, 0).split('\t');
    const auto hidden = db->rows("SELECT ZDNAMEE FROM ZWLK5 WHERE YN = '否'");
    // Without a hidden field the next loop would check nothing and the test would pass on no
    // evidence.
    ASSERT_FALSE(hidden.isEmpty());
    // The list is searched for a whole heading, so a hidden name that is only part of a longer
    // heading does not fail. Upper and lower case count as equal.
    for (const QVariantList &h : hidden)
        EXPECT_FALSE(header.contains(h[0].toString(), Qt::CaseInsensitive)) << h[0].toString().toStdString();
    // The reverse check: printing too few columns would satisfy the loop above.
    for (const QVariantList &v : db->rows("SELECT ZDNAMEE FROM ZWLK5 WHERE YN = '是'"))
        EXPECT_TRUE(header.contains(v[0].toString(), Qt::CaseInsensitive)) << v[0].toString().toStdString();
}

// The counterpart of the refusals: valid arguments to two of the same commands must still succeed.
TEST(HostileArgumentsOnSampleBooks, ACopyNamesTheFileItWroteAndGoodYearsStillRun)
{
    Sample &s = sample();
    QTemporaryDir dir;
    // The name is given without a suffix. The command adds ".HTM", so "汇总" becomes "汇总.HTM", and
    // the message must give the name with the suffix.
    testkit::ToolRun r = testkit::runAdtool(s.home, {"verify", "summary", "--project", s.key, "--html", dir.filePath("汇总")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("已另存为：%1").arg(dir.filePath("汇总.HTM")))) << r.out.toStdString();
    // Ties the message to the disk: the file it names has to exist.
    EXPECT_TRUE(QFile::exists(dir.filePath("汇总.HTM")));
    // Year 2023 is refused above with the rates 1e308, -5 and 5; with 0.05, inside 0 to 1, the
    // same command has to run.
    r = testkit::runAdtool(s.home, {"bad-debt", "--project", s.key, "--year", "2023", "--rate", "0.05"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The output has to mention December of the year asked for.
    EXPECT_TRUE(r.out.contains("202312")) << r.out.toStdString();
}

// The finished goods of an account taken by its code or its exact name alike.
TEST(HostileArgumentsOnSampleBooks, AFinishedGoodsAccountByCodeOrNameGivesTheSameList)
{
    Sample &s = sample();
    auto db = s.open();
    // The name is read from the books, so the second run uses exactly the name stored for code
    // 1405.
    const QString stock = db->scalar("SELECT KMMC FROM KMK WHERE KMBH = '1405'").toString();
    // An empty name would turn the second run into a different request.
    ASSERT_FALSE(stock.isEmpty());
    // Ends with --account, so whatever is appended becomes the value of that option.
    const QStringList goods{"finished-goods", "--project", s.key, "--year", "--account"};
    const testkit::ToolRun byCode = testkit::runAdtool(s.home, goods + QStringList{"1405"});
    const testkit::ToolRun byName = testkit::runAdtool(s.home, goods + QStringList{stock});
    ASSERT_EQ(byCode.code, 0) << byCode.err.toStdString();
    // At least two lines. Two empty outputs would also be equal and would prove nothing.
    EXPECT_GT(byCode.out.count('\n'), 1);
    EXPECT_EQ(byCode.out, byName.out);
}
