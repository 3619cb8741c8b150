// acctchain on a hand-made package and on the generated 九章 package.
#include "satellites/acctchain/acctchain.h"
#include "satellites/common/jiuzhang_tables_test.h"

#include "platform/sources/dbase_source.h"
#include "platform/sources/dbf_writer.h"
#include "platform/sys/encoding.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/client_files.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad::satellites;
namespace sd = ad::sampledata;
namespace src = ad::sources;

namespace {

using namespace ad::satellites::testing;

// Rows of a table as "a:b", values as the reader gives them.
QStringList rowsOf(const QString &file)
{
    QStringList out;
    auto c = src::DbaseSource::openFile(file);
    while (c->next()) {
        // Joined with ":" so that a test can pick the code with section(':', 0, 0) and the next
        // column with section(':', 1, 1).
        QStringList cells;
        for (int i = 0; i < c->columnCount(); ++i)
            cells << src::displayText(c->value(i));
        out << cells.join(':');
    }
    return out;
}

// The package of the Part's examples.
struct HandPackage {
    ad::testkit::TempInstall config{ad::testkit::TempInstall::ConfigOnly};
    QTemporaryDir dir;
    QString p(const QString &rel) const { return dir.path() + "/" + rel; }

    // Lays out a complete package in which each file stands for one case of the chaining or of the
    // openings; tests then damage or extend a copy of their own.
    HandPackage()
    {
        for (const char *f : {"ZHANG", "ZHENG", "jiuzhang", "BIAO"})
            QDir().mkpath(p(f));
        table(p("kmsrc.dbf"), kAccount, {});
        table(p("ZkmNCYESRC.dbf"), kOpening, {});
        table(p("ZHANG/kmqd.dbf"), kAccount, {{"101", QStringLiteral("现金")}, {"102", QStringLiteral("银行存款")}});
        // Two-character codes, to be completed with the file's name: 10101 and 10102.
        table(p("ZHANG/101.DBF"), kAccount, {{"01", QStringLiteral("人民币")}, {"02", QStringLiteral("美元")}});
        // Codes that are already whole and must not get "102" put in front again.
        table(p("ZHANG/102.DBF"), kAccount, {{"10201", QStringLiteral("工行")}, {"10202", QStringLiteral("建行")}});
        // A parent without records adds nothing to the chart.
        table(p("ZHANG/103.DBF"), kAccount, {});
        // The second row is an ordinary voucher; its 900 must not be taken for the opening
        // balance.
        table(p("jiuzhang/101.197"), kDetail, {{"19970101", QStringLiteral("上期结存"), "1500"}, {"19970105", "1", "900"}});
        table(p("jiuzhang/102.0197"), kDetail, {{"19970101", QStringLiteral("上期结存"), "0"}});
        // Two rows brought forward: the later date has to win, and a negative balance has to
        // survive the test for zero.
        table(p("ZHANG/101.01mx"), kDetail, {{"19970101", QStringLiteral("上期结存"), "1500"},
                                             {"19980101", QStringLiteral("上期结存"), "-20.5"}});
        // A result of an earlier run for a year that has no detail file here.
        table(p("ZHENG/BB119901.dbf"), kOpening, {{"999", "1"}});
    }
};

TEST(AcctchainHand, ChainsTheChartAndCollectsTheOpenings)
{
    HandPackage h;
    const Report r = acctchain::Button1Click(h.p("ZHANG"), false);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("科目串联完成")));
    // Six codes: the second level made whole from two-character suffixes.
    QStringList codes;
    for (const QString &row : rowsOf(h.p("ZHENG/km.dbf")))
        codes << row.section(':', 0, 0);
    // The order matters as well: the first level from kmqd.dbf, then the parents' files one after
    // another.
    EXPECT_EQ(codes, (QStringList{"101", "102", "10101", "10102", "10201", "10202"}));
    // 101.197 is account 1011 in 1997; a balance of 0 gives no row.
    EXPECT_EQ(rowsOf(h.p("ZHENG/1997NCYE.dbf")), QStringList{"1011:1500"});
    EXPECT_EQ(rowsOf(h.p("ZHENG/BB119701.dbf")), QStringList{"1011:1500"});
    // The ledger's latest balance brought forward.
    EXPECT_EQ(rowsOf(h.p("ZHENG/NCYE.dbf")), QStringList{"10101:-20.5"});
    EXPECT_EQ(rowsOf(h.p("ZHENG/BB11.dbf")), QStringList{"10101:-20.5"});
    // No detail file of 1999: its old copy stays and is named.
    EXPECT_FALSE(QFile::exists(h.p("ZHENG/1999NCYE.dbf")));
    // Checked both ways: the table left from before is named, the one just written is not.
    EXPECT_TRUE(r.message.contains("BB119901.dbf")) << r.message.toStdString();
    EXPECT_FALSE(r.message.contains("BB119701.dbf"));
}

TEST(AcctchainHand, StopsWithItsMessagesAndNoCompletion)
{
    const struct {
        const char *name;
        // Removes the one thing the case is about from an otherwise complete package.
        std::function<void(HandPackage &)> damage;
        QString chosen;  // relative to the package
        QString message;
    } cases[] = {
        {"no first-level accounts", [](HandPackage &h) { QFile::remove(h.p("ZHANG/kmqd.dbf")); }, "ZHANG",
         QStringLiteral("找不到kmqd.dbf")},
        {"no report folder", [](HandPackage &h) { QDir(h.p("BIAO")).removeRecursively(); }, "ZHANG",
         QStringLiteral("(zb)")},
        {"no voucher folder", [](HandPackage &h) { QDir(h.p("ZHENG")).removeRecursively(); }, "ZHANG/",
         QStringLiteral("找不到凭证文件夹ZHENG")},
    };
    for (const auto &c : cases) {
        // A new package for each case, so that the damage of one does not reach the next.
        HandPackage h;
        c.damage(h);
        // One case passes "ZHANG/": the path is cleaned before it is split, so the trailing slash
        // makes no difference.
        const Report r = acctchain::Button1Click(h.p(c.chosen), false);
        EXPECT_FALSE(r.ok) << c.name;
        // Only the beginning is compared, because some messages go on with the path of the folder.
        EXPECT_TRUE(r.message.startsWith(c.message)) << c.name << ": " << r.message.toStdString();
        EXPECT_FALSE(r.message.contains(QStringLiteral("完成"))) << c.name;
    }
    // Without a marked template there is nothing to find automatically.
    HandPackage h;
    // The folder passed is a good one, yet the automatic search ignores it and still fails.
    EXPECT_EQ(acctchain::Button1Click(h.p("ZHANG"), true).message, QStringLiteral("路径不能自动寻找"));
}

// A value that does not fit its field, or a detail file whose name is no
// code and year, stops the run naming it; nothing of the package changes.
TEST(AcctchainHand, ValuesThatDoNotFitAndOddFileNamesAreNamed)
{
    // The balance is a text column of 30 characters, so the cases can store figures that a numeric
    // column of the usual width could not hold.
    const std::vector<src::DbfField> textBalance = {{"日期", 'D', 8}, {"凭证号数", 'C', 10}, {"余额", 'C', 30}};
    // A numeric code column, so that a code stored as text in kmqd.dbf has to be fitted into a
    // number field.
    const std::vector<src::DbfField> wideAccount = {{"科目编号", 'N', 30, 2}, {"科目名称", 'C', 40}};
    const struct {
        const char *name;
        std::function<void(HandPackage &)> craft;
        // Pieces the message must contain: the file, the record, the field or the value at fault.
        QStringList says;
    } cases[] = {
        {"a balance of 1e308",
         [&](HandPackage &h) {
             // A valid number and not zero, so it passes checkBalance and nonZero; only the
             // fitting into N(16,2) can refuse it.
             table(h.p("jiuzhang/101.198"), textBalance, {{"19980101", QStringLiteral("上期结存"), "1e308"}});
         },
         {"101.198", QStringLiteral("第1条记录"), QStringLiteral("余额"), "1e308", "NCYE N(16,2)"}},
        {"a ledger balance beyond the field",
         [&](HandPackage &h) {
             // Eighteen digits before the point, where N(16,2) has room for 13 beside the point
             // and two decimals.
             table(h.p("ZHANG/102.01mx"), textBalance, {{"19980101", QStringLiteral("上期结存"), "123456789012345678.5"}});
         },
         {"102.01mx", QStringLiteral("第1条记录"), "NCYE N(16,2)"}},
        {"a year that is not two digits",
         [&](HandPackage &h) {
             table(h.p("jiuzhang/101.1e99"), kDetail, {{"19990101", QStringLiteral("上期结存"), "5"}});
         },
         {"101.1e99", QStringLiteral("科目编号.年度")}},
        {"a ledger code that is no number of digits",
         [&](HandPackage &h) { table(h.p("ZHANG/1e5.mx"), kDetail, {{"19990101", QStringLiteral("上期结存"), "5"}}); },
         {"1e5.mx"}},
        {"an account file of another structure with a code too wide",
         [&](HandPackage &h) {
             // The first level gets another structure with a 40-character text code. As a number,
             // "1e40" has 41 digits, while N(30,2) leaves 27 before the point.
             QFile::remove(h.p("ZHANG/kmqd.dbf"));
             src::DbfWriter w(h.p("ZHANG/kmqd.dbf"), {{"科目编号", 'C', 40}, {"科目名称", 'C', 40}}, 2023, 12, 31);
             w.text(0, "1e40").text(1, "x");
             w.endRow();
             w.close();
             QFile::remove(h.p("kmsrc.dbf"));
             table(h.p("kmsrc.dbf"), wideAccount, {});
             // The model is replaced in both places, so the wide field applies whichever of the
             // two the run reads.
             table(h.p("ZHANG/kmsrc.dbf"), wideAccount, {});
         },
         {"kmqd.dbf", QStringLiteral("第1条记录"), QStringLiteral("科目编号"), "N(30,2)"}},
    };
    for (const auto &c : cases) {
        HandPackage h;
        c.craft(h);
        // Taken after the case's own changes, so any difference found later comes from the run.
        const auto before = ad::testkit::fileDigests(h.dir.path());
        // The empty name stands for the package folder itself. Both ways in prepare the package,
        // so both have staged copies that must not appear after a refusal.
        for (const QString &chosen : {QStringLiteral("ZHANG"), QString()}) {
            const Report r = acctchain::Button1Click(h.p(chosen), false);
            EXPECT_FALSE(r.ok) << c.name;
            for (const QString &part : c.says)
                EXPECT_TRUE(r.message.contains(part)) << c.name << ": " << r.message.toStdString();
            EXPECT_FALSE(r.message.contains(QStringLiteral("完成"))) << c.name;
            // The refused figure has to be shown as it was stored, not as the stars of a number
            // too wide for its field.
            EXPECT_FALSE(r.message.contains("****")) << c.name;
            EXPECT_EQ(ad::testkit::fileDigests(h.dir.path()), before) << c.name << " chosen " << chosen.toStdString();
        }
    }
}

TEST(AcctchainHand, AdtoolEndsNonZeroNamingTheValue)
{
    // The tool is a program of its own; where it has not been built the test is skipped and does
    // not fail.
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    HandPackage h;
    table(h.p("jiuzhang/101.198"), {{"日期", 'D', 8}, {"凭证号数", 'C', 10}, {"余额", 'C', 30}},
          {{"19980101", QStringLiteral("上期结存"), "1e308"}});
    const auto before = ad::testkit::fileDigests(h.dir.path());
    const auto run = ad::testkit::runAdtool({"acctchain", h.dir.path()});
    // A refused run must reach the shell as exit code 1 with the value on the error stream, and
    // leave the package as it was.
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("1e308")) << run.err.toStdString();
    EXPECT_EQ(ad::testkit::fileDigests(h.dir.path()), before);
}

TEST(AcctchainYears, TwoDigitYearsFromTheFiles)
{
    QTemporaryDir dir;
    // Empty files are enough, as only the names are read. "kmsrc.dbf" and "1001.2a" are no numbers
    // and give no year.
    for (const char *name : {"1001.23", "1002.0199", "1002.0100", "kmsrc.dbf", "1001.2a", "1001.98"})
        QFile(dir.path() + "/" + name).open(QIODevice::WriteOnly);
    // Time order across the century: 1998, 1999, 2000, 2023.
    EXPECT_EQ(acctchain::detailYears(dir.path()), (QStringList{"98", "99", "00", "23"}));
    EXPECT_EQ(acctchain::fullYear("98"), 1998);
    EXPECT_EQ(acctchain::fullYear("02"), 2002);
    // 89 is the last value counted to the 2000s; from 90 on the years are 19yy.
    EXPECT_EQ(acctchain::fullYear("89"), 2089);
}

// The generated package: every account with its full code, and the
// openings of the leaves as the oracle has them.
class AcctchainGenerated : public ::testing::TestWithParam<std::pair<unsigned, int>> {};

TEST_P(AcctchainGenerated, ChartAndOpeningsMatchTheOracle)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    sd::Options options;
    options.lines = sd::kTinyLines;
    options.variants = GetParam().first;
    options.year = GetParam().second;
    const sd::Oracle oracle = sd::generateFolder(options, sd::Format::Jiuzhang, dir.path());
    // In this variant the package's names are in small letters, so the run passes only if folders
    // and files are found without regard to case.
    const bool lower = options.has(sd::Lowercase);
    const auto name = [&](const QString &n) { return lower ? n.toLower() : n; };
    const QString zheng = dir.path() + "/" + name("ZHENG");

    const Report r = acctchain::Button1Click(dir.path(), false);
    ASSERT_TRUE(r.ok) << r.message.toStdString();

    QMap<QString, QString> chart;
    QMap<QString, qint64> leafOpenings;
    QStringList codes;
    // The oracle can list an account more than once; its first row gives the name, and the code is
    // noted once.
    for (const sd::BalanceRow &b : oracle.balances) {
        if (chart.contains(b.kmbh))
            continue;
        chart[b.kmbh] = b.kmmc;
        codes << b.kmbh;
    }
    for (const sd::BalanceRow &b : oracle.balances) {
        // A leaf is an account whose code begins no other code: with 10101 in the list, 101 is not
        // one.
        bool leaf = true;
        for (const QString &c : codes)
            leaf = leaf && !(c != b.kmbh && c.startsWith(b.kmbh));
        // Debit less credit, so a credit opening is negative. Equal sides are left out, just as
        // the run writes no row for a zero balance.
        if (leaf && b.ncjfye != b.ncdfye)
            leafOpenings[b.kmbh] = b.ncjfye - b.ncdfye;
    }
    QMap<QString, QString> chained;
    for (const QString &row : rowsOf(zheng + "/km.dbf"))
        chained[row.section(':', 0, 0)] = row.section(':', 1, 1);
    // Only the codes are compared here, not the account names.
    EXPECT_EQ(chained.keys(), chart.keys());

    // Adding 100 keeps a leading zero: 2023 gives 123 and "23", while 2005 would give 105 and
    // "05".
    const QString yy = QString::number(options.year % 100 + 100).mid(1);
    // The year's detail files and the ledgers must lead to the same openings, so all four tables
    // are held against one expectation.
    for (const QString &file : {QString::number(options.year) + "NCYE.dbf", "BB11" + yy + "01.dbf", QStringLiteral("NCYE.dbf"),
                                QStringLiteral("BB11.dbf")}) {
        // Compared in whole hundredths, so rounding of doubles cannot make equal balances differ.
        QMap<QString, qint64> got;
        for (const QString &row : rowsOf(zheng + "/" + file))
            got[row.section(':', 0, 0)] = std::llround(row.section(':', 1, 1).toDouble() * 100);
        EXPECT_EQ(got, leafOpenings) << file.toStdString();
    }

    // A second run gives the same files.
    QMap<QString, QByteArray> first;
    for (const QString &f : QDir(zheng).entryList({"*.dbf"}, QDir::Files))
        first[f] = ad::testkit::fileDigest(zheng + "/" + f);
    // Started from the ZHANG folder this time, so the comparison also shows that both ways in give
    // the same bytes, now over files that already exist.
    ASSERT_TRUE(acctchain::Button1Click(dir.path() + "/" + name("ZHANG"), false).ok);
    QMap<QString, QByteArray> second;
    for (const QString &f : QDir(zheng).entryList({"*.dbf"}, QDir::Files))
        second[f] = ad::testkit::fileDigest(zheng + "/" + f);
    EXPECT_EQ(first, second);
}

// The two years fall on either side of the century rule in fullYear; the third package tests the
// small-letter names.
INSTANTIATE_TEST_SUITE_P(Packages, AcctchainGenerated,
                         ::testing::Values(std::pair{unsigned(sd::NoVariant), 2023}, std::pair{unsigned(sd::NoVariant), 1998},
                                           std::pair{unsigned(sd::Lowercase), 2023}));

} // namespace
