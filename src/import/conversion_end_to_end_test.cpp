// The delivered templates against the sample books in each client format.
#include "import/conversion_run.h"
#include "import/delivered_templates.h"
#include "platform/sources/data_source.h"
#include "sampledata/sample_books.h"
#include "testkit/client_files.h"
#include "testkit/temp_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad::import;
namespace sd = ad::sampledata;

namespace {

// Brings a REAL amount to whole cents so that totals compare exactly. Rounding to the nearest
// absorbs the binary error: 0.29 * 100 gives 28.999999999999996, which cutting off would make 28.
// A NULL sum, as over an empty table, reads as 0.
qint64 cents(const QVariant &v)
{
    return std::llround(v.toDouble() * 100.0);
}

// Sums a numeric column of a client table through the sources layer.
// A client table by its name without extension (KMK for KMK.DBF, KMK.TXT).
QString clientTable(ad::sources::DataSource &src, const QString &base)
{
    for (const auto &t : src.tables())
        if (t.section('.', 0, 0).compare(base, Qt::CaseInsensitive) == 0)
            return t;
    // With no match the name goes back unchanged, so it is the caller's next use of it that meets
    // the missing table.
    return base;
}

// Each row is rounded to cents before it is added, so this total is an exact integer sum. The
// project's side is summed in SQL and rounded once at the end. The column is a position in the
// client table, so a change in the sample's field order changes what is summed.
qint64 clientCents(ad::sources::DataSource &src, const QString &table, int column)
{
    qint64 total = 0;
    auto cursor = src.open(clientTable(src, table));
    while (cursor->next())
        total += std::llround(cursor->value(column).toDouble() * 100.0);
    return total;
}

struct FormatCase {
    sd::Format format;
    QString templateName;
    QString source;  // relative to the generated folder
    ad::sources::Kind kind;
};

// The parameter is an index, not a format: it picks the row of `cases` in the test and the name in
// formatName(), so both lists must keep the same order.
class DeliveredTemplates : public ::testing::TestWithParam<int> {};

std::string formatName(const ::testing::TestParamInfo<int> &info)
{
    // A further format needs an entry here, one in `cases` and its index in the suite's Values();
    // an index without an entry reads past the array.
    static const char *names[] = {"Sqlite", "Dbase", "Text"};
    return names[info.param];
}

// Checks the converted project against two references: the figures the generator returns for the
// books it wrote, and the client files read again through the sources layer.
TEST_P(DeliveredTemplates, SmallSampleConvertsToTheOracleFigures)
{
    const FormatCase cases[] = {
        {sd::Format::Sqlite, delivered::Sqlite, "books.db", ad::sources::Kind::Access},
        {sd::Format::Dbase, delivered::Dbase, "", ad::sources::Kind::Folder},
        {sd::Format::Text, delivered::Text, "", ad::sources::Kind::Text},
    };
    const FormatCase &fc = cases[GetParam()];
    ad::testkit::TempInstall install;
    const QString dir = install.tempPath() + "/client";
    sd::Options options;
    options.lines = sd::kSmallLines;
    const sd::Oracle oracle = sd::generateFolder(options, fc.format, dir);
    // An empty source stands for a format whose client data is the folder itself, not one file in
    // it.
    const QString sourcePath = fc.source.isEmpty() ? dir : dir + "/" + fc.source;
    // The file name before .db must equal the run's projectKey below.
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", install.dataPath() + "样本2023.db"));

    ProjectConversion run;
    run.installPath = install.root();
    run.projectKey = "样本2023";
    run.templateName = fc.templateName;
    run.sourcePath = sourcePath;
    ConversionReport report = run.run();
    // Stops here because a failed run is rolled back: the tables would still hold what SOURCE.db
    // gave them and the figures below would say nothing about the conversion.
    ASSERT_FALSE(report.failed()) << report.messages().join("\n").toStdString();
    ASSERT_EQ(report.tables.size(), 6);
    // Stricter than failed(): a table with unreadable values has the status `unreadable` but does
    // not count as failed.
    for (const auto &t : report.tables)
        EXPECT_EQ(t.status, status::converted) << t.physical.toStdString();

    auto project = ad::db::Database::open(install.dataPath() + "样本2023.db");
    auto client = ad::sources::openSource(fc.kind, sourcePath);
    const auto &s = oracle.summary;
    // The line count is checked beside the sums, since lost or doubled lines whose amounts are
    // zero would leave the sums right.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK").toLongLong(), s.lines);
    EXPECT_EQ(cents(project->scalar("SELECT sum(JFJE) FROM PZK")), s.debitTotal);
    EXPECT_EQ(cents(project->scalar("SELECT sum(DFJE) FROM PZK")), s.creditTotal);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM WLK").toLongLong(), s.wlkLines);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM CCPK1").toLongLong(), s.goodsLines);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM KMK").toLongLong(), client->rowCount(clientTable(*client, "KMK")));
    EXPECT_EQ(project->scalar("SELECT count(*) FROM KMYE").toLongLong(), client->rowCount(clientTable(*client, "KMYE")));
    EXPECT_EQ(project->scalar("SELECT count(*) FROM ccpk2").toLongLong(), client->rowCount(clientTable(*client, "CCPK2")));
    EXPECT_EQ(cents(project->scalar("SELECT sum(NCJFYE) FROM KMYE")), clientCents(*client, "KMYE", 2));
    EXPECT_EQ(cents(project->scalar("SELECT sum(NCDFYE) FROM KMYE")), clientCents(*client, "KMYE", 3));
    EXPECT_EQ(cents(project->scalar("SELECT sum(JF) FROM WLK")), clientCents(*client, "WLK", 5));
    // The project's difference is rounded to cents after the subtraction, the client's amounts row
    // by row before it.
    EXPECT_EQ(cents(project->scalar("SELECT sum(JJE) - sum(DJE) FROM CCPK1")),
              clientCents(*client, "CCPK1", 2) - clientCents(*client, "CCPK1", 3));

    // Dates as yyyymmdd within the year of the books.
    QRegularExpression yyyymmdd("^2023(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])$");
    // Opening balance lines are not held to the year. The condition also passes over lines whose
    // ZY is NULL, as a comparison with NULL is not true in SQL.
    for (const char *sql : {"SELECT DISTINCT PZRQ FROM PZK", "SELECT DISTINCT PZRQ FROM CCPK1",
                            "SELECT DISTINCT RQ FROM WLK WHERE ZY <> '期初余额'"})
        for (const auto &r : project->rows(sql))
            EXPECT_TRUE(yyyymmdd.match(r[0].toString()).hasMatch()) << sql << " " << r[0].toString().toStdString();
    // Line order is kept: running numbers are unique.
    EXPECT_EQ(project->scalar("SELECT count(DISTINCT ZUSEINDEX) FROM PZK").toLongLong(), s.lines);

    EXPECT_EQ(project->scalar("SELECT count(*) FROM zfind1v2 WHERE klx = 0 AND klxname = '转入库'").toInt(), 6);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM zfind2v2 WHERE klx = 0 AND knamee = 'PZK'").toInt(), 8);

    // The voucher view steps over the vouchers by their key before any ledger run.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'PZK_voucher_key'").toInt(), 1);

    // The load may run under the rollback journal; the project is left in WAL.
    EXPECT_EQ(project->scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_FALSE(QFile::exists(install.dataPath() + "样本2023.db-journal"));
}

INSTANTIATE_TEST_SUITE_P(Formats, DeliveredTemplates, ::testing::Values(0, 1, 2), formatName);

// A window that keeps the project open meanwhile reads the old books during
// the run and the new ones after it.
TEST(DeliveredTemplatesShared, ConvertsWhileAnotherConnectionHoldsTheProject)
{
    ad::testkit::TempInstall install;
    const QString dir = install.tempPath() + "/client";
    sd::Options options;
    options.lines = sd::kTinyLines;
    const sd::Oracle oracle = sd::generateFolder(options, sd::Format::Sqlite, dir);
    const QString path = install.dataPath() + "样本2023.db";
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    auto window = ad::db::Database::open(path);
    ASSERT_EQ(window->scalar("SELECT count(*) FROM PZK").toLongLong(), 0);

    ProjectConversion run;
    run.installPath = install.root();
    run.projectKey = "样本2023";
    run.templateName = delivered::Sqlite;
    run.sourcePath = dir + "/books.db";
    // Stays -1 if progress is never reported, so the later comparison with 0 fails instead of
    // passing without a reading.
    qint64 seenDuring = -1;
    // Reads through the other connection from inside the run, on the first call only. A WAL reader
    // sees the last commit, so rows the run has written but not committed stay hidden.
    run.progress = [&](int, const QString &) {
        if (seenDuring < 0)
            seenDuring = window->scalar("SELECT count(*) FROM PZK").toLongLong();
    };
    const ConversionReport report = run.run();
    ASSERT_FALSE(report.failed()) << report.messages().join("\n").toStdString();
    EXPECT_EQ(seenDuring, 0);
    // The window is not reopened: its next statement takes a new snapshot and so finds the tables
    // the run committed.
    EXPECT_EQ(window->scalar("SELECT count(*) FROM PZK").toLongLong(), oracle.summary.lines);
    EXPECT_EQ(cents(window->scalar("SELECT sum(JFJE) FROM PZK")), oracle.summary.debitTotal);
    EXPECT_EQ(window->scalar("PRAGMA journal_mode").toString(), "wal");
}

TEST(DeliveredTemplatesInstall, SecondInstallKeepsAUsersChanges)
{
    ad::testkit::TempInstall install;
    auto system = ad::db::Database::open(install.dataPath() + "mhsys.db");
    // The templates are already there once each before the call below, which makes that call the
    // second install.
    for (const auto &name : deliveredTemplateNames())
        EXPECT_EQ(system->scalar("SELECT count(*) FROM MBXMK WHERE MBMC = ?", {name}).toInt(), 1);
    system->execute("UPDATE SJLY SET PATH = '/客户/数据' WHERE MBMC = ?", {delivered::Dbase});
    // The returned names cover templates that were already present, not just newly added ones.
    // Both lists are sorted because their order is not part of the check.
    QStringList present = installDeliveredTemplates(*system, install.dataPath());
    present.sort();
    QStringList all = deliveredTemplateNames();
    all.sort();
    EXPECT_EQ(present, all);
    EXPECT_EQ(system->scalar("SELECT PATH FROM SJLY WHERE MBMC = ?", {delivered::Dbase}).toString(), "/客户/数据");
    // Still 6 rows: adding the template's rows a second time would raise the count.
    EXPECT_EQ(system->scalar("SELECT count(*) FROM SJMB WHERE MBMC = ? AND XZBH IS NULL", {delivered::Dbase}).toInt(), 6);
    EXPECT_GT(system->scalar("SELECT count(*) FROM SJSOUR").toInt(), 6);
}

} // namespace

// dBASE writes asterisks where an amount overflowed its field: the value is
// there but unreadable, so the conversion flags it with its row instead of
// taking it as empty.
TEST(DeliveredTemplatesShared, DbaseOverflowMarkIsFlaggedWithItsRow)
{
    ad::testkit::TempInstall install;
    const QString dir = install.tempPath() + "/client";
    sd::Options options;
    options.lines = sd::kTinyLines;
    sd::generateFolder(options, sd::Format::Dbase, dir);
    // Declared outside the block because the expected message at the end repeats as many asterisks
    // as the field is wide.
    int width = 0;
    {
        QFile f(dir + "/KMYE.DBF");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(4096);
        // The header length is stored low byte first: 0xE1 0x01 gives 225 + 256 = 481. quint8
        // keeps bytes above 127 from turning negative.
        const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
        // Starts at 1 because each dBASE record begins with a deletion flag byte before its first
        // field.
        int offset = 1;
        // Field descriptors are 32 bytes each, from byte 32 up to a carriage return. Byte 16 of
        // each holds the field's width, so fields of 15 and 40 before the wanted one put it at 1 +
        // 15 + 40 = 56.
        for (int at = 32; at + 32 <= head.size() && head[at] != '\r'; at += 32) {
            if (head.mid(at, 11).startsWith("NCJFYE\0")) {
                width = quint8(head[at + 16]);
                break;
            }
            offset += quint8(head[at + 16]);
        }
        // A field that was not found leaves the width at 0; stopping here keeps the write from
        // landing elsewhere.
        ASSERT_GT(width, 0);
        // The first record follows the header directly. Filling exactly the field's width leaves
        // the fields after it and the record length untouched.
        f.seek(headerLength + offset);
        f.write(QByteArray(width, '*'));
    }
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", install.dataPath() + "样本2023.db"));
    ProjectConversion run;
    run.installPath = install.root();
    run.projectKey = "样本2023";
    run.templateName = delivered::Dbase;
    run.sourcePath = dir;
    const ConversionReport report = run.run();
    EXPECT_TRUE(report.hasUnreadable());
    // Without this flag a report lacking KMYE would pass, as the check inside the loop would never
    // run.
    bool flagged = false;
    for (const auto &t : report.tables)
        if (t.physical == "KMYE") {
            EXPECT_EQ(t.status, status::unreadable);
            flagged = true;
        }
    EXPECT_TRUE(flagged);
    const QString messages = report.messages().join('\n');
    EXPECT_TRUE(messages.contains(QStringLiteral("KMYE.DBF 第 1 条记录“%1”").arg(QString(width, '*')))) << messages.toStdString();
}

// A text file with a line longer than a record may be is not imported, and
// the conversion then stops with a message naming the file and the line:
// converting without it would give an empty table. The project keeps the
// books of the run before, every table of them.
TEST(DeliveredTemplatesShared, AnOverlongLineStopsTheConversionAndKeepsTheBooks)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool is not built";
    ad::testkit::TempInstall install;
    const QString dir = install.tempPath() + "/client";
    sd::Options options;
    options.lines = sd::kTinyLines;
    sd::generateFolder(options, sd::Format::Text, dir);
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", install.dataPath() + "样本2023.db"));
    // Both runs take the same arguments, so only the files in the folder differ between them.
    const QStringList convert{"convert", "--project", "样本2023", "--template", delivered::Text, "--source", dir};
    const ad::testkit::ToolRun first = ad::testkit::runAdtool(install.root(), convert);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();

    // Every table's rows, in order, as one digest.
    const auto books = [&] {
        // Opened anew for each digest and closed on return, so no connection of the test is held
        // while adtool runs.
        auto project = ad::db::Database::open(install.dataPath() + "样本2023.db", ad::db::Database::Mode::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const char *table : {"KMK", "KMYE", "PZK", "WLK", "CCPK1", "ccpk2"})
            for (const auto &row : project->rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)))
                for (const QVariant &v : row)
                    hash.addData(v.toString().toUtf8() + '\t');
        return hash.result();
    };
    const QByteArray before = books();

    // Other books, whose voucher file ends in a 1.2 GB line.
    options.seed = 2;
    sd::generateFolder(options, sd::Format::Text, dir);
    {
        QFile f(dir + "/PZK.TXT");
        // Growing the file appends zero bytes and no line break, so the added 1200 * 1048576 bytes
        // form a single line.
        ASSERT_TRUE(f.resize(f.size() + (qint64(1200) << 20)));
    }
    const ad::testkit::ToolRun second = ad::testkit::runAdtoolLimited(2000, convert);
    // Exit code 1 together with the messages below shows a refusal the tool reported itself, not a
    // crash.
    EXPECT_EQ(second.code, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("下列文本文件未能导入"))) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("文件 PZK.TXT 第"))) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("行超过 16 MB"))) << second.err.toStdString();
    // Seed 2 makes other books, so an equal digest means that no table was replaced, including
    // those whose files could be read.
    EXPECT_EQ(books(), before);
}
