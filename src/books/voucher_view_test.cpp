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

TEST(VoucherList, StepsToTheNextKeyAndStopsAtTheEnds)
{
    const VoucherKey a{"20240105", "1", "记"}, b{"20240110", "2", "记"}, c{"20240203", "1", "记"};
    struct Move {
        bool forward;
        VoucherKey key;
        bool atEnd;
        int row;
    };
    VoucherList list({a, a, b, c, c}, 0);
    const Move moves[] = {
        {true, b, false, 2},
        {true, c, false, 3},
        {true, c, true, 4},   // the last voucher again, and the end
        {false, b, false, 2},
        {false, a, false, 1},  // back lands on the last line of the voucher before
        {false, a, true, 0},
        {false, a, true, 0},
    };
    for (const auto &m : moves) {
        const auto s = list.step(m.forward);
        EXPECT_EQ(s.key, m.key) << m.row;
        EXPECT_EQ(s.atEnd, m.atEnd) << m.row;
        EXPECT_EQ(list.row(), m.row);
    }
    VoucherList empty(QVector<VoucherKey>{}, 0);
    EXPECT_TRUE(empty.step(true).atEnd);
}

// A detail ledger's rows: a month's subtotal row between the vouchers, and
// the lines of two vouchers interleaved (dated alike, sorted by account).
// 上张/下张 go voucher to voucher, never to a subtotal and never back and
// forth between the interleaved two.
TEST(VoucherList, StepsOverSubtotalsAndInterleavedLines)
{
    const VoucherKey v9{"20230131", "9", "记"}, v10{"20230131", "10", "记"}, v11{"20230205", "11", "记"},
        january{"202301", "", ""}, february{"202302", "", ""};
    struct Case {
        const char *what;
        QVector<VoucherKey> rows;
        int start;
        bool forward;
        QVector<VoucherKey> seen;  // keys shown by successive presses until the end
    } cases[] = {
        {"interleaved forward", {v9, v10, v9, v10, january, v11, february}, 0, true, {v10, v11}},
        {"interleaved back", {v9, v10, v9, v10, january, v11, february}, 5, false, {v10, v9}},
        {"from a subtotal row", {v9, january, v11, february}, 1, true, {v11}},
        {"back over a subtotal", {v9, january, v11, february}, 2, false, {v9}},
        {"from a later line of a voucher", {v9, v10, v9, v11}, 2, true, {v11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VoucherList list(c.rows, c.start);
        QVector<VoucherKey> seen;
        for (int presses = 0; presses < 10; ++presses) {
            const auto s = list.step(c.forward);
            if (s.atEnd)
                break;
            EXPECT_TRUE(s.key.isVoucher());
            seen << s.key;
        }
        ASSERT_EQ(seen.size(), c.seen.size());
        for (int i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], c.seen[i]) << i << " " << seen[i].number.toStdString();
    }
}

TEST(VoucherList, ReadsTheCallersStatementOnItsOwn)
{
    InquiryBooks books;
    books.build();
    // the voucher table in date order, date field PZRQ
    LedgerQuery q{"PZRQ, PZBH, PZLX", "PZK", "PZRQ, length(PZBH), PZBH, rowid", {}};
    // What the caller had loaded (here its first three rows) is copied; the
    // rest is read from the statement after them.
    db::QueryModel loaded;
    loaded.setQuery(books.fx.project(), q.sql() + " LIMIT 3", q.params);
    const db::QueryModel *callers[] = {nullptr, &loaded};
    for (const db::QueryModel *caller : callers) {
        VoucherList list(books.fx.project(), q, "PZRQ", 0, caller);
        QStringList seen{list.current().date + "/" + list.current().number};
        for (;;) {
            const auto s = list.step(true);
            if (s.atEnd)
                break;
            seen << s.key.date + "/" + s.key.number;
        }
        EXPECT_EQ(seen, (QStringList{"20240105/1", "20240110/2", "20240203/1", "20240203/2", "20240301/1"}));
        EXPECT_EQ(list.row(), 9);
    }
}
