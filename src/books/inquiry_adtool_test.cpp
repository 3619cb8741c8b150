// adtool inquiry on a project with a built ledger, as a separate process.
#include "books/inquiry_fixture.h"
#include "testkit/adtool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// Builds the sample books and copies the project's database into the DATA folder of a temporary
// home, where the tool, running as its own process, can open it. The folder is removed together
// with this object.
struct InquiryHome {
    books::InquiryBooks books;
    QTemporaryDir home;
    QString key;
    InquiryHome()
    {
        books.build();
        key = books.fx.projectKey();
        QDir(home.path()).mkpath("DATA");
        // In WAL mode recent changes may still sit in the separate log file. The checkpoint moves
        // them into the main file; without it, copying just the .db could leave the built ledger
        // behind.
        books.fx.db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        QFile::copy(books.fx.folder() + "/" + key + ".db", home.filePath("DATA/" + key + ".db"));
    }
    // Puts the home, the command and the project key before the arguments, so each test call names
    // just what it varies.
    testkit::ToolRun run(const QStringList &args)
    {
        return testkit::runAdtool(QStringList{"--home", home.path(), "inquiry", "--project", key} + args);
    }
};

} // namespace

TEST(AdtoolInquiry, ListsLedgersLocatesALineAndSavesPictures)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    InquiryHome h;

    // Monthly ledger of 1002 at level 2: the account's path, then its summary rows.
    const testkit::ToolRun monthly = h.run({"--account", "1002", "--level", "2"});
    ASSERT_EQ(monthly.code, 0) << monthly.err.toStdString();
    // Trimming removes the final line break, which would otherwise add an empty last entry to the
    // split.
    QStringList lines = monthly.out.trimmed().split('\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("# 分类帐\\1002-银行存款"));
    EXPECT_EQ(lines.value(1), "KMBH1\tKMMC1\tRQ1\tZY\tJFJE\tDFJE\tKMFX\tQMYE");
    // February of 100201 has 5 debit from the interest voucher and 20 credit from the payment, and
    // exactly one line may carry these totals.
    EXPECT_TRUE(lines.filter(QStringLiteral("100201\t工行\t202402\t  本期合计\t5.00\t20.00")).size() == 1)
        << monthly.out.toStdString();

    // The second voucher of 3 February in 100201's detail ledger.
    const testkit::ToolRun located = h.run({"--account", "100201", "--locate", "20240203,2,记"});
    ASSERT_EQ(located.code, 0) << located.err.toStdString();
    lines = located.out.trimmed().split('\n');
    // The path comes first and the located voucher line last.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("# 明细帐\\1002-银行存款\\100201-工行"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("100201\t\t20240203\t记\t2\t利息\t5.00\t0.00")))
        << lines[3].toStdString();

    // The fixture has vouchers 1 and 2 on this date but no 9. A line not found ends with code 1
    // and a message on the error stream.
    const testkit::ToolRun missing = h.run({"--account", "100201", "--locate", "20240203,9"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("没有找到凭证行")));

    // The window at the located line and the voucher it opens.
    const QString window = h.home.filePath("inquiry.png"), voucher = h.home.filePath("voucher.png");
    // The voucher type is left out of the locator this time, and the output must still name it as
    // 记.
    const testkit::ToolRun shots =
        h.run({"--account", "100201", "--locate", "20240203,2", "--show", window, "--voucher", voucher});
    ASSERT_EQ(shots.code, 0) << shots.err.toStdString();
    EXPECT_TRUE(shots.out.contains(QStringLiteral("凭证：20240203 记 2")));
    EXPECT_FALSE(QImage(window).isNull());
    EXPECT_FALSE(QImage(voucher).isNull());

    // The books have two account levels, so 9 is out of range. This ends with code 2, distinct
    // from the 1 of a search without a result.
    const testkit::ToolRun bad = h.run({"--account", "1002", "--level", "9"});
    EXPECT_EQ(bad.code, 2);
}
