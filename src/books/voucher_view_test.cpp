// The voucher view's stored layout, its statement and the stepping rule.
#include "books/inquiry_fixture.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;

TEST(VoucherLayout, CreatedOnceFromTheVoucherTablesLayout)
{
    InquiryBooks books;
    books.build();
    const auto layout = voucherLayout(books.fx.db());
    QStringList fields, shown;
    for (const auto &c : layout) {
        fields << c.field;
        if (c.shown)
            shown << c.field;
    }
    // in zdbh order; NOSUCH is no field of PZK and is left out
    EXPECT_EQ(fields, (QStringList{"PZRQ", "PZBH", "PZLX", "ZY", "KMBH", "KMMC", "JFJE", "DFJE", "ZUSEINDEX"}));
    EXPECT_EQ(shown, (QStringList{"PZRQ", "PZBH", "ZY", "KMBH", "KMMC", "JFJE", "DFJE"}));
    EXPECT_EQ(layout[0].title, "凭证日期");
    EXPECT_EQ(layout[0].width, 80);
    EXPECT_EQ(layout[1].width, 100);  // 0 stands for 100
    auto stored = [&] {
        return books.fx.db().scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 100 AND knamec = '凭证显示'").toInt();
    };
    EXPECT_EQ(stored(), 10);
    // a later change of the layout is kept: no second copy
    books.fx.db().exec("UPDATE zfind2v2 SET showyn = '不是' WHERE klx = 100 AND zdnamee = 'KMMC'");
    const auto again = voucherLayout(books.fx.db());
    EXPECT_EQ(stored(), 10);
    EXPECT_FALSE(again[5].shown);
}

TEST(VoucherLayout, FallsBackToTheUsualColumnsWithoutAnyLayout)
{
    ledger::LedgerFixture fx;
    const auto layout = voucherLayout(fx.db());
    ASSERT_EQ(layout.size(), 7);
    EXPECT_EQ(layout[0].field, "ZY");
}

TEST(VoucherQuery, EmptyNumberOrTypeMeansAny)
{
    InquiryBooks books;
    books.build();
    const auto layout = voucherLayout(books.fx.db());
    struct Case {
        VoucherKey key;
        int lines;
    } cases[] = {
        {{"20240203", "", ""}, 4},
        {{"20240203", "1", ""}, 2},
        {{"20240203", "1", "记"}, 2},
        {{"20240203", "", "收"}, 0},
        {{"202402", "", ""}, 0},  // a month key names no voucher
        {{"", "", ""}, 0},
    };
    for (const auto &c : cases) {
        const LedgerQuery q = voucherQuery(layout, c.key);
        EXPECT_EQ(books.fx.db().rows(q.sql(), q.params).size(), c.lines) << c.key.date.toStdString();
    }
}

// 上张/下张 go by the voucher's key over the whole voucher table: lines of
// one voucher apart in table order, numbers 9 and 10, two types under one
// number, a line without type or number; each press lands where sqlite3's
// order of the keys says, and nothing lies past either end.
TEST(VoucherOrder, StepsByTheKeyInTheBooksOrder)
{
    ledger::LedgerFixture fx;
    fx.addLine("20240110", "2", "1001", 5, 0, "记");
    fx.addLine("20240105", "1", "1001", 5, 0, "记");
    fx.addLine("20240110", "2", "1002", 0, 5, "记");
    fx.addLine("20240110", "2", "1002", 0, 5, "收");
    fx.addLine("20240105", "10", "1002", 0, 5, "记");
    fx.addLine("20240105", "9", "1002", 0, 5, "记");
    fx.addLine("20240105", "1", "1002", 0, 5, "记");
    fx.addLine("20240120", "", "1002", 0, 5, "记");  // no number: no voucher
    fx.addLine("20240121", "3", "1002", 0, 5, "记");
    fx.addLine("20240121", "3", "1001", 5, 0, "记");
    fx.db().exec("UPDATE PZK SET PZLX = NULL WHERE PZRQ = '20240121'");
    db::Database &db = fx.db();
    QVector<VoucherKey> keys;
    for (const auto &r : db.rows("SELECT DISTINCT PZRQ, PZBH, coalesce(PZLX, '') FROM PZK WHERE PZBH <> '' "
                                 "ORDER BY PZRQ, length(PZBH), PZBH, PZLX"))
        keys.push_back({r[0].toString(), r[1].toString(), r[2].toString()});
    ASSERT_EQ(keys.size(), 6);
    EXPECT_EQ(keys[1].number, "9");  // before 10
    VoucherOrder order(db);
    for (int i = 0; i < keys.size(); ++i) {
        const auto next = order.neighbour(keys[i], true), previous = order.neighbour(keys[i], false);
        if (i + 1 < keys.size())
            EXPECT_EQ(next, keys[i + 1]) << i;
        else
            EXPECT_FALSE(next) << "past the last voucher";
        if (i > 0)
            EXPECT_EQ(previous, keys[i - 1]) << i;
        else
            EXPECT_FALSE(previous) << "before the first voucher";
    }
    // A key that names no voucher (a ledger's month row) steps to its neighbours.
    EXPECT_EQ(order.neighbour({"202401", "", ""}, true), keys.first());
    EXPECT_EQ(order.neighbour({"20240115", "", ""}, false), (VoucherKey{"20240110", "2", "记"}));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'PZK_voucher_key'").toInt(), 1);
}

// Voucher tables of a client's own shape: without a type every voucher is
// its date and number; without a number there is nothing to step to, and
// nothing fails.
TEST(VoucherOrder, VoucherTablesWithoutTypeOrNumber)
{
    ledger::LedgerFixture fx;
    db::Database &db = fx.db();
    db.exec("DROP TABLE PZK");
    db.exec("CREATE TABLE PZK (PZRQ TEXT, PZBH TEXT, KMBH TEXT, JFJE REAL, DFJE REAL)");
    db.exec("INSERT INTO PZK VALUES ('20240105', '2', '1002', 1, 0), ('20240105', '10', '1002', 0, 1), "
            "('20240106', '1', '1002', 1, 0)");
    VoucherOrder order(db);
    EXPECT_EQ(order.neighbour({"20240105", "2", ""}, true), (VoucherKey{"20240105", "10", ""}));
    EXPECT_EQ(order.neighbour({"20240106", "1", ""}, false), (VoucherKey{"20240105", "10", ""}));
    EXPECT_FALSE(order.neighbour({"20240106", "1", ""}, true));
    db.exec("DROP TABLE PZK");
    db.exec("CREATE TABLE PZK (PZRQ TEXT, KMBH TEXT, JFJE REAL, DFJE REAL)");
    db.exec("INSERT INTO PZK VALUES ('20240105', '1002', 1, 0)");
    EXPECT_FALSE(order.neighbour({"20240105", "", ""}, true));
    EXPECT_FALSE(order.neighbour({"20240105", "", ""}, false));
}
