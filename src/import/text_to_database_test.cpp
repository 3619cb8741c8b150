/*
 * Checks the conversion of text files into tables with generated sample books, and the stripping
 * of leading lines with a small hand-written file. The first test imports into a writable copy of
 * the delivered template, compares counts and sums with the generator's own totals, then covers
 * failures and the command line. The second runs a table of line counts and line-end settings.
 * Both confirm that the source files keep their bytes.
 */
#include "import/text_to_database.h"

#include "import/data_source_connector.h"
#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;
namespace sd = ad::sampledata;

namespace {

// Gives an empty array when the file cannot be opened.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(TextToDatabase, ImportsFilesByTheDatabasesSpecificationAndReplacesTables)
{
    testkit::TempInstall install;
    // The user's database: a copy of the delivered text template's, with its specifications.
    const QString target = install.tempPath() + "/账套.db";
    ASSERT_TRUE(QFile::copy(DataSourceConnector::textTemplateDatabase(install.dataPath(), delivered::Text), target));
    // QFile::copy carries the permissions over, so a read-only template would give a database that
    // cannot be written.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    sd::Options o;
    o.lines = sd::kSmallLines;
    const QString books = install.tempPath() + "/text";
    const sd::Oracle oracle = sd::generateFolder(o, sd::Format::Text, books);
    const QByteArray before = bytesOf(books + "/PZK.TXT");
    auto db = db::Database::open(target);

    // The second pass must give the same count, not twice as many rows: the table is replaced, not
    // appended to.
    for (int pass = 0; pass < 2; ++pass) {
        const auto results = textFilesToDatabase(*db, "PZK", true, {books + "/PZK.TXT"});
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].table, "PZK");
        EXPECT_EQ(results[0].rows, oracle.summary.lines);
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM PZK").toLongLong(), oracle.summary.lines) << "pass " << pass;
        // The oracle counts in hundredths, so the sum is scaled by 100 and rounded: 12.34 compares
        // as 1234.
        EXPECT_EQ(qRound64(db->scalar("SELECT SUM(JFJE) FROM PZK").toDouble() * 100), oracle.summary.debitTotal);
    }
    EXPECT_EQ(bytesOf(books + "/PZK.TXT"), before);

    // Unknown specification: nothing imported.
    EXPECT_THROW(textFilesToDatabase(*db, "NOSUCH", true, {books + "/KMK.TXT"}), db::DbError);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM KMK").toInt(), 0);

    // A file that cannot be read stops the run; the file before it stays.
    try {
        // KMK.TXT comes first and is committed before missing.txt fails, hence the rows expected
        // in KMK below.
        textFilesToDatabase(*db, "KMK", true, {books + "/KMK.TXT", books + "/missing.txt"});
        ADD_FAILURE() << "a missing file was imported";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains("missing.txt")) << e.message().toStdString();
    }
    EXPECT_GT(db->scalar("SELECT COUNT(*) FROM KMK").toInt(), 0);
    // Closes this connection before another process opens the same database.
    db.reset();

    // The same through adtool.
    const auto run = testkit::runAdtool({"txt2db", "--db", target, "--spec", "KMK", "--header", books + "/KMK.TXT"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\tKMK\t")) << run.out.toStdString();
}

TEST(TextToDatabase, StrippedCopiesGoToAnotherFolderAndOriginalsKeepTheirBytes)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("in");
    QDir(dir.path()).mkpath("out");
    const QString file = dir.filePath("in/a.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Mixed line ends and a last line without one: plain stripping must keep both as they are,
        // while the standard form turns them into CRLF.
        f.write("title\nsecond\r\nA,B\nx,y");
    }
    const QByteArray original = bytesOf(file);
    struct Case {
        int lines;
        bool standard;
        QByteArray copy;  // empty: nothing written
    };
    const QVector<Case> cases = {
        {0, false, {}},
        {2, false, "A,B\nx,y"},
        {2, true, "A,B\r\nx,y\r\n"},
        {0, true, "title\r\nsecond\r\nA,B\r\nx,y\r\n"},
        {9, false, ""},
    };
    for (const Case &c : cases) {
        // Removed so that a copy from the previous case cannot pass for this one's result.
        QFile::remove(dir.filePath("out/a.txt"));
        const QStringList written = stripLeadingLines({file}, c.lines, c.standard, dir.filePath("out"));
        EXPECT_EQ(written.isEmpty(), c.lines == 0 && !c.standard);
        if (!written.isEmpty())
            EXPECT_EQ(bytesOf(dir.filePath("out/a.txt")), c.copy) << c.lines << c.standard;
    }
    // The source's own folder as target must be refused before anything is written; the byte
    // comparison below confirms it.
    EXPECT_THROW(stripLeadingLines({file}, 1, false, dir.filePath("in")), db::DbError);
    EXPECT_EQ(bytesOf(file), original);
}
