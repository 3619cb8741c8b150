// textload on hand-made exports and on the generated 浪潮 export, and the
// conversion of its LC5ACC.db by the delivered template through adtool.
#include "satellites/textload/textload.h"

#include "platform/db/alias_engine.h"
#include "platform/db/database.h"
#include "platform/sys/encoding.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/client_files.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using namespace ad::satellites;
using namespace ad::satellites::textload;
namespace sd = ad::sampledata;

namespace {

// Replaces whatever the file held and sets no text mode, so the \r\n in the literals reach the
// disk as they are. A failed open ends only this helper; the calling test runs on.
void writeGb(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ad::sys::toGb18030(text));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sorted in SQLite's byte order, so the expected lists must stand in that order too: LSKMK0 before
// LSPZK0, PZK last.
QStringList tablesOf(const QString &file)
{
    auto db = ad::db::Database::open(file, ad::db::Database::Mode::ReadOnly);
    return ad::testkit::rowTexts(*db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
}

// The guide with two voucher files and one account file, in layout 1.
struct HandExport {
    ad::testkit::TempInstall config{ad::testkit::TempInstall::ConfigOnly};
    QTemporaryDir dir;
    QString path() const { return dir.path(); }

    HandExport()
    {
        // The fourth line has a key that is neither LSPZK1 nor LSKMZD and names a file that is
        // never written. Step 1 must pass over it, since a missing file under a known key is
        // refused.
        writeGb(path() + "/LSTABLE.TXT", QStringLiteral("LSPZK1\tPZ230001.TXT\t凭证库一\r\n"
                                                         "LSPZK1\tPZ230002.TXT\t凭证库二\r\n"
                                                         "LSKMZD\tKM230001.TXT\t科目字典\r\n"
                                                         "LSXXXX\tXX230001.TXT\t其他\r\n"));
        // Each line ends in a tab, which closes the fifth value and opens no sixth column. Of the
        // two lines only the second is sampled, and its 7.25 makes F5 a float.
        writeGb(path() + "/PZ230001.TXT", QStringLiteral("20230105\t记\t1\t1001\t12.50\t\r\n"
                                                          "20230106\t记\t2\t1002\t7.25\t\r\n"));
        // No trailing tab: the last value is a column of its own; this file
        // has one column more than the first.
        writeGb(path() + "/PZ230002.TXT", QStringLiteral("20230701\t记\t3\t1001\t3.00\t甲\r\n"
                                                          "20230702\t记\t4\t1122\t4.00\t乙\r\n"));
        // The first line is not sampled: its long name is wider than the column.
        writeGb(path() + "/KM230001.TXT", QStringLiteral("1001\t库存现金（人民币）零用金及备用金账户\t\r\n1002\t银行存款\t\r\n"));
    }
};

// Copies are numbered from 0 within each kind, in the guide's order: PZ230001.TXT becomes
// LSPZK0.TXT, PZ230002.TXT becomes LSPZK1.TXT, and the account file starts its own count at
// LSKMK0.TXT.
TEST(TextloadGuide, StepOneCopiesTheGuidesFilesInOrderAndSaysWhich)
{
    HandExport e;
    const Report r = step1(e.path());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("生成凭证文件为LSPZK0至LSPZK1")));
    EXPECT_TRUE(r.message.contains(QStringLiteral("生成科目文件为LSKMK0至LSKMK0")));
    EXPECT_EQ(readAll(e.path() + "/LSPZK0.TXT"), readAll(e.path() + "/PZ230001.TXT"));
    EXPECT_EQ(readAll(e.path() + "/LSPZK1.TXT"), readAll(e.path() + "/PZ230002.TXT"));
    EXPECT_EQ(readAll(e.path() + "/LSKMK0.TXT"), readAll(e.path() + "/KM230001.TXT"));
    ASSERT_EQ(r.files.size(), 3);
    EXPECT_EQ(r.files[0].rows, 2);

    // Both layouts of the guide name the same files.
    const Guide layout2 = zgetlctext(ad::sys::toGb18030(QStringLiteral("1\tlspzk1\tpz230001.txt\t#1\t凭证\r\n"
                                                                        "2\tLSKMZD\tKM230001.TXT\t#1\t科目\r\n")));
    // A number stands before the key here, so the file name is the third field and not the second.
    // The lowercase key is still recognised, and its file name comes back in capitals.
    EXPECT_EQ(layout2.voucherFiles, QStringList{"PZ230001.TXT"});
    EXPECT_EQ(layout2.accountFiles, QStringList{"KM230001.TXT"});
}

TEST(TextloadGuide, WithoutTheGuideNothingIsDone)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    writeGb(dir.path() + "/PZ230001.TXT", "a\tb\t\r\n");
    for (const Report &r : {step1(dir.path()), allSteps(dir.path())}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QStringLiteral("没有浪潮导数据导引表LSTABLE.TXT"));
    }
    QTemporaryDir empty;
    EXPECT_EQ(step2(empty.path()).message, QStringLiteral("没有浪潮TXT"));
    EXPECT_EQ(step3(empty.path()).message, QStringLiteral("没有浪潮TXT"));
    // This folder does hold a TXT file, so step 3 gets past that check, which comes first, and
    // stops at the missing schema.ini.
    EXPECT_EQ(step3(dir.path()).message, QStringLiteral("没有SCHEMA.INI"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"PZ230001.TXT"});
}

TEST(TextloadSchema, SampledColumnsGiveTypesAndWidths)
{
    const QString w25(25, 'x'), w300(300, 'y');
    // The expected Char widths are the length of the sampled value plus 11: 20 characters give 31
    // and 25 give 36. Four characters would give 15 but stay at the 20 a SampledColumn starts
    // with, and 300 are held to 255. Only 12.50 becomes float; 0012 stays text, which keeps its
    // zeros.
    const struct {
        const char *name;
        QString sampled;  // the value on line 2; line 1 is never sampled
        QString column;   // the column's line in the section
    } cases[] = {
        {"decimal point", "12.50", "Col1=F1  float"},
        {"leading zeros", "0012", "Col1=F1  Char Width 20"},
        {"exponent", "1e5", "Col1=F1  Char Width 20"},
        {"25 characters", w25, "Col1=F1  Char Width 36"},
        {"300 characters", w300, "Col1=F1  Char Width 255"},
        {"20 characters", QString(20, 'z'), "Col1=F1  Char Width 31"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        writeGb(dir.path() + "/T.TXT", QStringLiteral("99.99999999\t\r\n") + c.sampled + "\t\r\n");
        const QStringList section = schemaSection("T.TXT", sampleColumns(dir.path() + "/T.TXT"));
        // Six lines come before the first column: a blank one, the section header and four
        // settings. So index 6 is Col1, and a size of 7 means exactly one column.
        ASSERT_EQ(section.size(), 7) << c.name;
        EXPECT_EQ(section[6], c.column) << c.name;
    }

    // Text after the last tab is a column; the first line is not sampled,
    // and lines beyond the eleventh are not either.
    QString text = QStringLiteral("a\tb\tc\td\te\r\n");
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("a\tb\tc\r\n");
    text += QStringLiteral("a\tb\tc\td\r\n");
    writeGb(dir.path() + "/T.TXT", text);
    EXPECT_EQ(sampleColumns(dir.path() + "/T.TXT").size(), 3);
    writeGb(dir.path() + "/T.TXT", QStringLiteral("x\r\na\tb\t\r\n"));
    EXPECT_EQ(sampleColumns(dir.path() + "/T.TXT").size(), 2);
}

TEST(TextloadSchema, StepTwoWritesOneExactSectionPerCopyAndTwiceGivesTheSame)
{
    HandExport e;
    ASSERT_TRUE(step1(e.path()).ok);
    ASSERT_TRUE(step2(e.path()).ok);
    const QByteArray first = readAll(e.path() + "/schema.ini");
    // The second run meets the sections of the first and must replace them; appending would double
    // them and change the bytes compared below.
    const Report again = step2(e.path());
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.message.startsWith(QStringLiteral("完成第二步\n生成SCHEMA.INI文件,凭证库为LSPZK0.TXT\nLSPZK1.TXT\n科目库为LSKMK0.TXT\n")))
        << again.message.toStdString();
    EXPECT_EQ(readAll(e.path() + "/schema.ini"), first);
    const QByteArray expected = " \r\n[LSPZK0.TXT]\r\nColNameHeader=False  \r\nFormat=TabDelimited   \r\n"
                                "MaxScanRows=100    \r\nCharacterSet=ANSI   \r\nCol1=F1  Char Width 20\r\n"
                                "Col2=F2  Char Width 20\r\nCol3=F3  Char Width 20\r\nCol4=F4  Char Width 20\r\n"
                                "Col5=F5  float\r\n";
    EXPECT_TRUE(first.startsWith(expected)) << first.toStdString();
    EXPECT_EQ(first.count("[LSPZK0.TXT]"), 1);
    EXPECT_EQ(first.count("[LSKMK0.TXT]"), 1);

    // Replacing one section keeps the others.
    SCHMA1(e.path(), "LSPZK0.TXT");
    const QByteArray replaced = readAll(e.path() + "/schema.ini");
    // A count of 1 shows that the old section was taken out, and the next two counts that the
    // removal stopped at the following header.
    EXPECT_EQ(replaced.count("[LSPZK0.TXT]"), 1);
    EXPECT_EQ(replaced.count("[LSPZK1.TXT]"), 1);
    EXPECT_EQ(replaced.count("[LSKMK0.TXT]"), 1);
}

TEST(TextloadLoad, AllStepsMergeEveryColumnAndKeepTheLastValueOfALine)
{
    HandExport e;
    const Report r = allSteps(e.path());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QString db = e.path() + "/LC5ACC.db";
    EXPECT_EQ(tablesOf(db), (QStringList{"AD_ROW_ORIGIN", "KMK", "LSKMK0", "LSPZK0", "LSPZK1", "PZK"}));
    auto lc = ad::db::Database::open(db, ad::db::Database::Mode::ReadOnly);
    // Beside the rows, the export file and line each came from.
    EXPECT_EQ(ad::testkit::rowTexts(*lc, "SELECT FIRSTROW, LASTROW, FILE, FIRSTLINE FROM AD_ROW_ORIGIN WHERE TBL = 'PZK'"
                                         " ORDER BY FIRSTROW"),
              (QStringList{"1:2:PZ230001.TXT:1", "3:4:PZ230002.TXT:1"}));
    // The file without a trailing tab keeps its amount in F5.
    EXPECT_EQ(ad::testkit::rowTexts(*lc, "SELECT F1, F4, F5 FROM PZK ORDER BY F1"),
              (QStringList{"20230105:1001:12.5", "20230106:1002:7.25", "20230701:1001:3", "20230702:1122:4"}));
    // F5 is float in schema.ini, so the value must be stored as a number and not as text that
    // looks like one.
    EXPECT_EQ(lc->scalar("SELECT typeof(F5) FROM PZK WHERE F1='20230105'").toString(), "real");
    // PZK has the columns of both voucher files together. PZ230001.TXT ends at F5, so its rows
    // have nothing in F6.
    EXPECT_EQ(ad::testkit::rowTexts(*lc, "SELECT F1, F6 FROM PZK ORDER BY F1"),
              (QStringList{"20230105:", "20230106:", "20230701:甲", "20230702:乙"}));
    EXPECT_EQ(lc->scalar("SELECT count(*) FROM KMK").toInt(), 2);
    // Values are kept whole, wider than the sampled width or not.
    EXPECT_EQ(lc->scalar("SELECT F2 FROM KMK WHERE F1='1001'").toString(), QStringLiteral("库存现金（人民币）零用金及备用金账户"));
    EXPECT_TRUE(r.message.contains(QStringLiteral("PZK：4行"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("完成浪潮TXT会计数据导入至ACCESS库工作。")));
    // The account sections are headed as the one-go run heads them.
    EXPECT_TRUE(readAll(e.path() + "/schema.ini").contains("[LSkmk0.TXT]"));
    // The file the conversion reads is recorded under MHACCESSINPUT.
    ad::db::AliasEngine aliases(ad::db::AliasEngine::defaultFile());
    ASSERT_TRUE(aliases.exists("MHACCESSINPUT"));
    EXPECT_EQ(aliases.find("MHACCESSINPUT")->param("DATABASE NAME"), db);

    // A later run starts from a new file: no rows are loaded twice, and a
    // guide that shrank leaves no copy of the old one behind.
    writeGb(e.path() + "/LSTABLE.TXT", QStringLiteral("LSPZK1\tPZ230001.TXT\t凭证\r\nLSKMZD\tKM230001.TXT\t科目\r\n"));
    ASSERT_TRUE(allSteps(e.path()).ok);
    // The table LSPZK1 is gone as well as the file, which shows that the database was made anew
    // and not filled on top of the old one.
    EXPECT_EQ(tablesOf(db), (QStringList{"AD_ROW_ORIGIN", "KMK", "LSKMK0", "LSPZK0", "PZK"}));
    EXPECT_FALSE(QFile::exists(e.path() + "/LSPZK1.TXT"));
}

TEST(TextloadLoad, NothingToLoadIsNotReportedAsDone)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    writeGb(dir.path() + "/LSTABLE.TXT", QStringLiteral("LSPZK1\tPZ230001.TXT\t凭证\r\n"));
    const Report r = allSteps(dir.path());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.contains(QStringLiteral("完成")));
    EXPECT_TRUE(r.message.contains("PZ230001.TXT")) << r.message.toStdString();
}

// The generated export in every shape the package writes.
class TextloadGenerated : public ::testing::TestWithParam<unsigned> {};

TEST_P(TextloadGenerated, LoadsEveryVoucherAndAccountLine)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    sd::Options options;
    options.variants = GetParam();
    const sd::Oracle oracle = sd::generateFolder(options, sd::Format::Langchao, dir.path());
    const Report r = allSteps(dir.path());
    if (options.has(sd::MissingExport)) {
        // A file the guide names and the folder lacks: nothing is made.
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains("PZ230003.TXT")) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains(QStringLiteral("完成")));
        EXPECT_FALSE(QFile::exists(dir.path() + "/LC5ACC.db"));
        EXPECT_FALSE(QFile::exists(dir.path() + "/LSPZK0.TXT"));
        return;
    }
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QString db = dir.path() + "/LC5ACC.db";
    EXPECT_EQ(tablesOf(db), (QStringList{"AD_ROW_ORIGIN", "KMK", "LSKMK0", "LSPZK0", "LSPZK1", "PZK"}));
    auto lc = ad::db::Database::open(db, ad::db::Database::Mode::ReadOnly);
    EXPECT_EQ(lc->scalar("SELECT count(*) FROM PZK").toLongLong(), oracle.summary.lines);
    // The oracle keeps the debit total as a whole number of hundredths. Multiplying by 100 and
    // rounding drops the small error of a sum of doubles, so the comparison can be exact.
    EXPECT_EQ(std::llround(lc->scalar("SELECT sum(F8) FROM PZK").toDouble() * 100), oracle.summary.debitTotal);
    EXPECT_EQ(lc->scalar("SELECT count(*) FROM LSPZK0").toLongLong() + lc->scalar("SELECT count(*) FROM LSPZK1").toLongLong(),
              oracle.summary.lines);
}

// A crafted export folder "lc" with a file beside it that must stay as it
// is; the guide names what each case needs.
struct CraftedExport {
    ad::testkit::TempInstall config{ad::testkit::TempInstall::ConfigOnly};
    QTemporaryDir root;
    // Initialised from root, so root has to be declared above it.
    QString folder = root.path() + "/lc";

    // The two good exports are there in every case; only the guide varies. OUTSIDE is a sibling of
    // the folder under the same root, so digests of root cover it too.
    explicit CraftedExport(const QString &guide)
    {
        QDir().mkpath(folder);
        QDir().mkpath(root.path() + "/OUTSIDE");
        writeGb(root.path() + "/OUTSIDE/SECRET.TXT", QStringLiteral("20230101\t秘\t1\t1001\t99.99\t\r\n"));
        writeGb(folder + "/LSTABLE.TXT", guide);
        writeGb(folder + "/PZ230001.TXT", QStringLiteral("20230105\t记\t1\t1001\t12.50\t\r\n20230106\t记\t2\t1002\t7.25\t\r\n"));
        writeGb(folder + "/KM230001.TXT", QStringLiteral("1001\t库存现金\t\r\n1002\t银行存款\t\r\n"));
    }
    QString p(const QString &name) const { return folder + "/" + name; }
};

TEST(TextloadSafety, GuidesThatReachOutsideOrOverClientFilesAreRefusedBeforeAnythingIsTouched)
{
    const struct {
        const char *name;
        QString guide;
        std::function<void(CraftedExport &)> setUp;
        QStringList says;
    } cases[] = {
        {"exports named as copies",
         QStringLiteral("LSPZK1\tLSPZK1.TXT\t凭证\r\nLSKMZD\tLSKMK0.TXT\t科目\r\n"),
         [](CraftedExport &e) {
             // The run's only voucher copy would be LSPZK0.TXT, but an export called LSPZK1.TXT is
             // refused as well, because its name has the form of a copy's name. LSKMK0.TXT would
             // be its own copy.
             writeGb(e.p("LSPZK1.TXT"), QStringLiteral("20230105\t记\t1\t1001\t1.00\t\r\n"));
             writeGb(e.p("LSKMK0.TXT"), QStringLiteral("1001\t库存现金\t\r\n"));
         },
         {"LSTABLE.TXT第1行", "LSPZK1.TXT", QStringLiteral("同名")}},
        {"an export outside the folder", QStringLiteral("LSPZK1\t../OUTSIDE/SECRET.TXT\t凭证\r\n"), {},
         {"LSTABLE.TXT第1行", "../OUTSIDE/SECRET.TXT"}},
        {"a drive prefix", QStringLiteral("LSPZK1\tC:SECRET.TXT\t凭证\r\n"), {}, {"LSTABLE.TXT第1行", QStringLiteral("盘符")}},
        {"an export named twice",
         QStringLiteral("LSPZK1\tPZ230001.TXT\t一\r\nLSKMZD\tKM230001.TXT\t科目\r\nLSPZK1\tpz230001.txt\t二\r\n"), {},
         {QStringLiteral("第1行和第3行"), "PZ230001.TXT"}},
        {"a folder in place of the voucher export", QStringLiteral("LSPZK1\tPZ230002.TXT\t凭证\r\n"),
         [](CraftedExport &e) { QDir().mkpath(e.p("PZ230002.TXT")); }, {QStringLiteral("不是普通文件"), "PZ230002.TXT"}},
        {"a missing voucher file", QStringLiteral("LSPZK1\tPZ230001.TXT\t一\r\nLSPZK1\tPZ230009.TXT\t二\r\n"), {},
         {QStringLiteral("不存在"), "PZ230009.TXT"}},
        {"a guide of too many lines", QStringLiteral("LSPZK1\tPZ230001.TXT\t凭证\r\n").repeated(1) + QStringLiteral("x\r\n").repeated(1000), {},
         {"LSTABLE.TXT", QStringLiteral("第1001行")}},
        {"a link in the way of a copy", QStringLiteral("LSPZK1\tPZ230001.TXT\t凭证\r\n"),
         [](CraftedExport &e) { QFile::link(e.root.path() + "/OUTSIDE/SECRET.TXT", e.p("LSPZK0.TXT")); },
         {"LSPZK0.TXT", QStringLiteral("链接")}},
    };
    for (const auto &c : cases) {
        // Each entry point gets a fresh folder: allSteps and step1 must refuse alike, whatever the
        // other did.
        for (const bool oneGo : {true, false}) {
            CraftedExport e(c.guide);
            if (c.setUp)
                c.setUp(e);
            // Taken after setUp, so the crafted files and the link belong to the state that must
            // not change.
            const auto before = ad::testkit::fileDigests(e.root.path());
            const Report r = oneGo ? allSteps(e.folder) : step1(e.folder);
            EXPECT_FALSE(r.ok) << c.name;
            for (const QString &part : c.says)
                EXPECT_TRUE(r.message.contains(part)) << c.name << ": " << r.message.toStdString();
            EXPECT_FALSE(r.message.contains(QStringLiteral("完成"))) << c.name;
            // Compares the whole root, so a changed file in OUTSIDE, a new copy or a removed
            // export would each show.
            EXPECT_EQ(ad::testkit::fileDigests(e.root.path()), before) << c.name << " (one go: " << oneGo << ")";
        }
    }
}

TEST(TextloadSafety, ACopyReplacesTheOldOnesOnlyWhenEveryCopyIsMade)
{
    CraftedExport e(QStringLiteral("LSPZK1\tPZ230001.TXT\t凭证\r\nLSKMZD\tKM230001.TXT\t科目\r\n"));
    ASSERT_TRUE(allSteps(e.folder).ok);
    const auto done = ad::testkit::fileDigests(e.root.path());
    // The second export is missing now: the copies and LC5ACC.db of the
    // first run stay as they were.
    writeGb(e.p("LSTABLE.TXT"), QStringLiteral("LSPZK1\tPZ230001.TXT\t凭证\r\nLSPZK1\tPZ230002.TXT\t凭证\r\n"
                                               "LSKMZD\tKM230001.TXT\t科目\r\n"));
    const auto guideChanged = ad::testkit::fileDigests(e.root.path());
    const Report r = allSteps(e.folder);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("PZ230002.TXT")) << r.message.toStdString();
    EXPECT_EQ(ad::testkit::fileDigests(e.root.path()), guideChanged);
    // Supports the comparison above: between the two snapshots only the guide differs, so an
    // unchanged folder still means the copies and the database of the first run.
    EXPECT_EQ(ad::testkit::changedFiles(done, guideChanged), QStringList{"lc/LSTABLE.TXT"});
}

// What a line of a file may hold is bounded: a huge line or a line of
// 100,000 columns ends, within 1 GB, with a short message naming the file
// and the line, and leaves nothing.
TEST(TextloadSafety, HugeLinesEndWithAShortMessageWithinOneGigabyte)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    // The two limits are met apart. 100,000 times two bytes is 200,000, past the limit of 65,536,
    // so that line is refused for its length and not its columns. 300 times two bytes is only 600,
    // so the last case passes the length check and is refused for its 300 columns.
    const struct {
        const char *name;
        std::function<void(QFile &)> line;
        QString says;
    } cases[] = {
        {"a line of 200 MB of tabs",
         [](QFile &f) {
             // Written in 200 blocks of 1 MiB, so the test itself never holds the whole line.
             const QByteArray block(1 << 20, '\t');
             for (int i = 0; i < 200; ++i)
                 f.write(block);
         },
         QStringLiteral("第3行超过65536字节")},
        {"a line of 100,000 columns", [](QFile &f) { f.write(QByteArray("a\t").repeated(100000)); },
         QStringLiteral("第3行超过65536字节")},
        {"a line of 300 columns", [](QFile &f) { f.write(QByteArray("1\t").repeated(300)); }, QStringLiteral("第3行有300列")},
    };
    for (const auto &c : cases) {
        CraftedExport e(QStringLiteral("LSPZK1\tPZ230002.TXT\t凭证\r\nLSKMZD\tKM230001.TXT\t科目\r\n"));
        {
            // The inner block closes the file, so that everything is on disk before the digests
            // are taken and adtool reads it.
            QFile f(e.p("PZ230002.TXT"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("20230105\t1\t1.00\t\r\n20230106\t2\t2.00\t\r\n");
            c.line(f);
            f.write("\r\n20230107\t3\t3.00\t\r\n");
        }
        const auto before = ad::testkit::fileDigests(e.root.path());
        const auto run = ad::testkit::runAdtoolLimited(1024, {"textload", e.folder});
        EXPECT_EQ(run.code, 1) << c.name << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("PZ230002.TXT" + c.says)) << c.name << ": " << run.err.left(500).toStdString();
        EXPECT_LT(run.err.size(), 300) << c.name;
        EXPECT_EQ(ad::testkit::fileDigests(e.root.path()), before) << c.name;
    }

    // Step 2 on a copy made by hand samples the same lines: bounded too.
    CraftedExport e(QStringLiteral("LSPZK1\tPZ230001.TXT\t凭证\r\n"));
    writeGb(e.p("LSPZK0.TXT"), QStringLiteral("x\r\n") + QStringLiteral("1\t").repeated(300) + "\r\n");
    const Report two = step2(e.folder);
    EXPECT_FALSE(two.ok);
    EXPECT_TRUE(two.message.contains(QStringLiteral("LSPZK0.TXT第2行有300列"))) << two.message.toStdString();
}

TEST(TextloadSafety, StepThreeMakesNoResultWithoutAVoucherTable)
{
    // Only an account copy, and a voucher copy schema.ini does not describe.
    for (const bool withVoucher : {false, true}) {
        // The guide names an account file only, which steps 1 and 2 accept; it is step 3 that
        // insists on a voucher table.
        CraftedExport e(QStringLiteral("LSKMZD\tKM230001.TXT\t科目\r\n"));
        ASSERT_TRUE(step1(e.folder).ok);
        ASSERT_TRUE(step2(e.folder).ok);
        // Written after step 2, so schema.ini has no section for it. The message then names this
        // copy; without the copy it names the table PZK.
        if (withVoucher)
            writeGb(e.p("LSPZK0.TXT"), QStringLiteral("20230105\t记\t1\t1001\t12.50\t\r\n"));
        const Report r = step3(e.folder);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(withVoucher ? QStringLiteral("LSPZK0.TXT") : QStringLiteral("PZK"))) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains(QStringLiteral("完成")));
        EXPECT_FALSE(QFile::exists(e.p("LC5ACC.db")));
        // Hidden files are listed as well, so a half-made database left under a name containing
        // LC5ACC would be found.
        QStringList left = QDir(e.folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_FALSE(left.join(',').contains("LC5ACC")) << left.join(',').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, TextloadGenerated,
                         ::testing::Values(unsigned(sd::NoVariant), unsigned(sd::Layout2), unsigned(sd::Lowercase),
                                           unsigned(sd::MissingExport)));

// The README's path: a fresh installation, a registered project, textload
// through adtool, and the delivered template converting LC5ACC.db.
TEST(TextloadConversion, ConvertedBooksEqualTheGeneratedOnes)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    ad::testkit::TempInstall install;
    const QString lc = install.tempPath() + "/lc", reference = install.tempPath() + "/ref";
    sd::Options options;
    // The same options go into both calls, so the text export and the reference books.db describe
    // the same books and can be compared.
    const sd::Oracle oracle = sd::generateFolder(options, sd::Format::Langchao, lc);
    sd::generateFolder(options, sd::Format::Sqlite, reference);
    const auto adtool = [&](const QStringList &args) {
        const auto r = ad::testkit::runAdtool(QStringList{"--home", install.root()} + args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << "\n" << r.out.toStdString() << r.err.toStdString();
        return r;
    };
    // The project's name follows from these values: the client, then year and month of the start
    // and of the end, which gives 浪潮202301202312 as used below.
    adtool({"project", "register", "--client", QStringLiteral("浪潮"), "--from", "20230101", "--to", "20231231",
            "--template", QStringLiteral("浪潮5.5ACC")});
    const auto load = adtool({"textload", lc});
    EXPECT_TRUE(load.out.contains(QStringLiteral("PZK\t%1行").arg(oracle.summary.lines))) << load.out.toStdString();
    adtool({"convert", "--project", QStringLiteral("浪潮202301202312"), "--source", lc + "/LC5ACC.db"});

    auto project = ad::db::Database::open(install.dataPath() + QStringLiteral("浪潮202301202312.db"));
    auto ref = ad::db::Database::open(reference + "/books.db");
    // Sums are rounded to two decimals because doubles added in a different order can differ in
    // their last digits. ORDER BY is needed since the two results are compared position by
    // position.
    for (const char *sql : {"SELECT KMBH, count(*), round(sum(JFJE), 2), round(sum(DFJE), 2) FROM PZK GROUP BY KMBH ORDER BY KMBH",
                            "SELECT PZRQ, count(*) FROM PZK GROUP BY PZRQ ORDER BY PZRQ",
                            "SELECT KMBH, KMMC FROM KMK ORDER BY KMBH",
                            "SELECT KMBH, round(NCJFYE, 2), round(NCDFYE, 2) FROM KMYE ORDER BY KMBH"})
        EXPECT_EQ(ad::testkit::rowTexts(*project, sql), ad::testkit::rowTexts(*ref, sql)) << sql;
    // Held against the generator's own count, so that two equally short databases would not pass.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK").toLongLong(), oracle.summary.lines);
}

// A damaged 浪潮 export converts or is refused with its own file and line
// named, never the intermediate LC5ACC.db and its record number: textload
// keeps each row's origin beside the rows. The same damage through textload
// in one go and through its three steps.
TEST(TextloadConversion, MessagesNameTheExportFileAndLine)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    // The members from said on have defaults, so a case may leave them out. refused applies to the
    // conversion; a case with atLoad ends before it.
    struct Case {
        const char *what;
        const char *file;  // of the export
        int line;
        int field;        // 0-based, of the voucher line
        QByteArray (*damage)(const QByteArray &value);
        bool refused;
        bool stepByStep;
        const char *said = "";  // after the file and line
        bool atLoad = false;    // refused by the load into LC5ACC.db, not by the conversion
    };
    // The byte 81 opens a multi-byte character in GB18030, and what follows it here is the tab
    // before the next field, which cannot complete one.
    const auto leadByte = [](const QByteArray &v) { return v + "\x81"; };
    // Replaces the last byte and keeps the length: 12.50 would become 12.5x.
    const auto notANumber = [](const QByteArray &v) { return v.left(v.size() - 1) + "x"; };
    const auto noDay = [](const QByteArray &) { return QByteArray("20231399"); };
    // Inserts into a copy of the value. The extra tab splits one field in two, which turns the 11
    // fields of the line into 12.
    const auto tabInside = [](const QByteArray &v) { return QByteArray(v).insert(2, '\t'); };
    // The outcome depends on the field that is hit: a lone lead byte refuses the conversion in the
    // account code but not in the summary. Cases that are not refused still have to name the line.
    const Case cases[] = {
        {"lone lead byte in the account code", "PZ230002.TXT", 7, 4, leadByte, true, false},
        {"the same, loaded step by step", "PZ230002.TXT", 7, 4, leadByte, true, true},
        {"lone lead byte in the summary", "PZ230001.TXT", 12, 6, leadByte, false, false},
        {"an amount that is no number", "PZ230001.TXT", 30, 7, notANumber, false, false},
        {"a voucher dated 20231399", "PZ230001.TXT", 20, 0, noDay, true, false, "的字段“F1”的值“20231399”不是日期"},
        {"a tab typed inside the summary", "PZ230001.TXT", 25, 6, tabInside, true, false, "有 12 个字段，多于格式规定的 11 个", true},
        {"the same, loaded step by step", "PZ230001.TXT", 25, 6, tabInside, true, true, "有 12 个字段，多于格式规定的 11 个", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ad::testkit::TempInstall install;
        const QString lc = install.tempPath() + "/lc";
        sd::Options options;
        options.lines = 400;
        sd::generateFolder(options, sd::Format::Langchao, lc);
        const QString file = lc + "/" + c.file;
        // Splitting at the line feed leaves any carriage return on the last field, so the join
        // below gives back every undamaged byte.
        QList<QByteArray> lines = readAll(file).split('\n');
        // c.line counts from 1. A closing line feed yields one empty piece at the end, so the size
        // must exceed the line number, not just equal it.
        ASSERT_GT(lines.size(), c.line);
        QList<QByteArray> fields = lines[c.line - 1].split('\t');
        ASSERT_GT(fields.size(), c.field);
        fields[c.field] = c.damage(fields[c.field]);
        lines[c.line - 1] = fields.join('\t');
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(lines.join('\n'));
        }
        const auto adtool = [&](const QStringList &args) {
            return ad::testkit::runAdtool(QStringList{"--home", install.root()} + args);
        };
        ASSERT_EQ(adtool({"project", "register", "--client", QStringLiteral("浪潮"), "--from", "20230101", "--to",
                          "20231231", "--template", QStringLiteral("浪潮5.5ACC")})
                      .code,
                  0);
        const QString named = QStringLiteral("%1 第 %2 行").arg(c.file).arg(c.line) + QString::fromUtf8(c.said);
        ad::testkit::ToolRun load;
        if (c.stepByStep) {
            for (const char *step : {"1", "2", "3"}) {
                load = adtool({"textload", lc, "--step", step});
                // The refusal may come from any of the three steps, so the loop ends at the first
                // failure. Were there none, load.code would stay 0 and the check below would fail.
                if (c.atLoad && load.code != 0)
                    break;
                ASSERT_EQ(load.code, 0) << step << load.out.toStdString() << load.err.toStdString();
            }
        } else {
            load = adtool({"textload", lc});
        }
        if (c.atLoad) {
            EXPECT_NE(load.code, 0);
            EXPECT_TRUE((load.out + load.err).contains(named)) << (load.out + load.err).toStdString();
            // A refused load leaves no database, so there is nothing to convert and the case ends
            // here.
            EXPECT_FALSE(QFile::exists(lc + "/LC5ACC.db"));
            continue;
        }
        ASSERT_EQ(load.code, 0) << load.out.toStdString() << load.err.toStdString();
        const auto run = adtool({"convert", "--project", QStringLiteral("浪潮202301202312"), "--source", lc + "/LC5ACC.db"});
        const QString said = run.out + run.err;
        EXPECT_EQ(run.code != 0, c.refused) << said.toStdString();
        EXPECT_TRUE(said.contains(named)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("条记录"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("LC5ACC.db 第"))) << said.toStdString();
    }
}

} // namespace
