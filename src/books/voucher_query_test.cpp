// The voucher query's filters, each typed value matched literally.
#include "books/voucher_query.h"
#include "ledger/ledger_fixture.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;

namespace {

// Runs a query and joins date, number and summary of each row as one string. The indexes 0, 1 and
// 3 follow VoucherQuery::fields(), so a change of the column order there breaks these keys.
QStringList keysOf(db::Database &db, const LedgerQuery &q)
{
    QStringList out;
    for (const QVariantList &r : db.rows(q.sql(), q.params))
        out << r.value(0).toString() + "/" + r.value(1).toString() + "/" + r.value(3).toString();
    return out;
}

} // namespace

TEST(VoucherQuery, FiltersMatchWhatWasTypedLiterally)
{
    // Six lines, each there to tell a literal match from a looser one.
    ledger::LedgerFixture fx;
    fx.addLine("20240105", "1", "1002", 100, 0, "记", "收货款");
    fx.addLine("20240105", "1", "6001", 0, 100, "记", "收货款");
    fx.addLine("20240210", "2", "1002", 50, 0, "收", "收到 O'Neil 50% 定金");
    // The number has a leading blank and must stay apart from the 2 of the line before; the
    // summary holds an underscore.
    fx.addLine("20240210", " 2", "6001", 0, 50, "收", "100_200");
    fx.addLine("20230105", "1", "6602", 7, 0, "记", "上年费用");
    fx.addLine("20240301", "3", "6602", 9, 0, "记", "1002*");

    // The cases with a bare % or _ are the sharpest: under LIKE either would match all six
    // summaries, while here each finds one line.
    struct Case {
        VoucherFilter filter;
        QStringList expected;  // date/number/summary in table order
    } cases[] = {
        // six digits: that month; four: that year
        {{"202401", "", "", ""}, {"20240105/1/收货款", "20240105/1/收货款"}},
        {{"2023", "", "", ""}, {"20230105/1/上年费用"}},
        // a word anywhere in the summary
        {{"", "", "", "货"}, {"20240105/1/收货款", "20240105/1/收货款"}},
        // blanks around a number are compared; blanks only are ignored
        {{"", " 2", "", ""}, {"20240210/ 2/100_200"}},
        {{"   ", "2", "  ", " "}, {"20240210/2/收到 O'Neil 50% 定金"}},
        {{"", "", "收", ""}, {"20240210/2/收到 O'Neil 50% 定金", "20240210/ 2/100_200"}},
        // quotes, % and _ and * are ordinary characters
        {{"", "", "", "O'Neil"}, {"20240210/2/收到 O'Neil 50% 定金"}},
        {{"", "", "", "50%"}, {"20240210/2/收到 O'Neil 50% 定金"}},
        {{"", "", "", "0_2"}, {"20240210/ 2/100_200"}},
        {{"", "", "", "%"}, {"20240210/2/收到 O'Neil 50% 定金"}},
        {{"", "", "", "_"}, {"20240210/ 2/100_200"}},
        {{"", "", "", "1002*"}, {"20240301/3/1002*"}},
        {{"2024%", "", "", ""}, {}},
        {{"'", "", "", ""}, {}},
        // every box together
        {{"2024", "1", "记", "货款"}, {"20240105/1/收货款", "20240105/1/收货款"}},
    };
    for (const Case &c : cases) {
        // Each filter runs as real SQL against the fixture, so placeholder numbers are tested
        // along with the conditions.
        const LedgerQuery q = VoucherQuery::find(c.filter);
        EXPECT_EQ(keysOf(fx.db(), q), c.expected)
            << c.filter.date.toStdString() << "|" << c.filter.number.toStdString() << "|"
            << c.filter.type.toStdString() << "|" << c.filter.summary.toStdString();
    }
    // all boxes blank: every line
    EXPECT_EQ(keysOf(fx.db(), VoucherQuery::find({})).size(), 6);
}

TEST(VoucherQuery, OpeningListStopsAt500LinesAndFindDoesNot)
{
    ledger::LedgerFixture fx;
    // The recursive query inserts 620 lines numbered 1 to 620, all on one date, which is 120 more
    // than the opening list may show.
    fx.db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 620) "
                 "INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, JFJE, DFJE) "
                 "SELECT '20240105', i, '记', 'x', '1002', i, 0 FROM n");
    const LedgerQuery opening = VoucherQuery::opening();
    const auto rows = fx.db().rows(opening.sql(), opening.params);
    // ASSERT stops the test here, because first() and last() below need a list that is not empty.
    ASSERT_EQ(rows.size(), 500);
    EXPECT_EQ(rows.first().value(1).toString(), "1");  // table order
    EXPECT_EQ(rows.last().value(1).toString(), "500");
    // The date fits every line, so a result below 620 would mean that find() had a limit.
    const LedgerQuery all = VoucherQuery::find({"20240105", "", "", ""});
    EXPECT_EQ(fx.db().rows(all.sql(), all.params).size(), 620);
}
