// adtool vouchers, review, multicolumn and counterpart as separate processes.
#include "books/voucher_books_fixture.h"
#include "testkit/adtool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

// One project serves all four commands, each run as its own process, so they share data only
// through the copied database file. The later steps rely on the ledger built before the copy.
TEST(AdtoolVoucherBooks, QueryReviewLedgerAndCounterparts)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    ledger::LedgerFixture fx;
    fx.setLengths("4,6");
    books::tickLedgerSteps(fx);
    fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
    fx.addAccount("1002", "银行存款");
    fx.addAccount("100201", "工行");
    fx.addAccount("6001", "主营业务收入", "贷");
    fx.addOpening("100201", 5000, 0);
    fx.addLine("20240105", "1", "100201", 100, 0, "记", "收 O'Neil 货款");
    fx.addLine("20240105", "1", "6001", 0, 100, "记", "收 O'Neil 货款");
    fx.addLine("20240110", "2", "100201", 0, 300, "记", "退 50%");
    fx.addLine("20240110", "2", "6001", 290, 0, "记", "退 50%");
    books::buildLedger(fx);
    const QString key = fx.projectKey();
    QTemporaryDir home;
    QDir(home.path()).mkpath("DATA");
    // Truncating the write-ahead log first moves its rows into the main .db file. The copy below
    // takes that file alone, so rows still in the log would be missing from it.
    fx.db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(QFile::copy(fx.folder() + "/" + key + ".db", home.filePath("DATA/" + key + ".db")));
    // Puts the command word ahead of --project and the remaining arguments after it, so a call
    // lists just the command and its own options.
    auto run = [&](const QStringList &args) {
        return testkit::runAdtool(QStringList{"--home", home.path()} + args.mid(0, 1) +
                                  QStringList{"--project", key} + args.mid(1));
    };

    testkit::ToolRun r = run({"vouchers", "--summary", "O'Neil"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList lines = r.out.trimmed().split('\n');
    EXPECT_EQ(lines.value(0).toLower(), "pzrq\tpzbh\tpzlx\tzy\tjfje\tdfje");
    EXPECT_EQ(lines.size(), 3);
    r = run({"vouchers", "--summary", "%", "--number", "2"});
    lines = r.out.trimmed().split('\n');
    // Asserted, not expected, because lines[1] is read next: one title row and the two lines of
    // voucher 2.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("20240110\t2\t记\t退 50%\t0.00\t300.00"));

    r = run({"review"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    lines = r.out.trimmed().split('\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("# 上下级不平"));
    EXPECT_EQ(lines.value(1), QStringLiteral("科目编号\t科目名称\t月份\t起因\t借方发生额\t贷方发生额"));
    EXPECT_EQ(lines.value(2), QStringLiteral("# 凭证不平"));
    // Voucher 2 has 290 on the debit side against 300 on the credit side, so both its lines are
    // listed. Voucher 1 balances at 100.
    EXPECT_EQ(lines.filter("20240110\t2").size(), 2) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有查出上下级不平")));

    r = run({"multicolumn", "--account", "1002"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    lines = r.out.trimmed().split('\n');
    EXPECT_TRUE(lines.value(0).endsWith(QStringLiteral("方向\t余额\t100201-工行借\t100201-工行贷")));
    // The opening 5000 plus the 100 received gives 5100; the 300 paid on 10 January then leaves
    // 4800.
    EXPECT_TRUE(lines.value(2).contains(QStringLiteral("借\t5100.00"))) << r.out.toStdString();
    EXPECT_TRUE(lines.value(3).contains(QStringLiteral("借\t4800.00"))) << r.out.toStdString();
    r = run({"multicolumn", "--account", "100201"});
    // 100201 has no sub-accounts to spread over columns, so the command refuses it with exit code
    // 2.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("底级科目，没有多栏帐")));
    r = run({"multicolumn", "--account", "1002", "--remove"});
    EXPECT_EQ(r.code, 0);

    r = run({"counterpart", "--base", "100201", "--from", "20240101", "--to", "20241231"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    lines = r.out.trimmed().split('\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("日期\t凭证号\t凭证类型\t摘要\t借方_主营业务收入\t借方_银行存款\t贷方_银行存款\t"
                                             "贷方_主营业务收入"));
    EXPECT_EQ(lines.size(), 4);
    // No voucher is dated 2025: an empty result ends with code 1 and a message on the error
    // stream.
    r = run({"counterpart", "--base", "1002", "--from", "20250101", "--to", "20251231"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("未查询到相关记录!")));
}
