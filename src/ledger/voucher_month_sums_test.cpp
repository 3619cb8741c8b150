#include "ledger/voucher_month_sums.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ad;
using namespace ad::ledger;

namespace {

struct Line {
    qint64 rowid;
    const char *date;
    double debit;
};

std::string flzls2Rows(db::Database &db, const QString &table)
{
    QStringList out;
    auto st = db.prepare(QStringLiteral("SELECT YF, KMBH, JFFSE, DFFSE FROM %1 ORDER BY rowid").arg(table));
    while (st.next())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(st.text(0), st.text(1))
                   .arg(st.real(2), 0, 'g', 17)
                   .arg(st.real(3), 0, 'g', 17);
    return out.join('\n').toStdString();
}

} // namespace

// The lines of one month and account add up to the GROUP BY's figure, to the
// last bit, however far apart their rowids lie and whatever index the
// vouchers carry. Amounts add in whole cents, so 1e17 (beyond what cents
// hold, added as it is) and -1e17 do not swallow the 5 between them.
TEST(VoucherMonthSums, AddInRowidOrderAcrossSlicesWhateverTheIndexes)
{
    const struct {
        const char *name;
        std::vector<Line> lines;
    } orders[] = {
        {"dates rising over slices and rounds",
         {{1, "20230105", 1e17}, {300000, "20230106", 5}, {300001, "20230106", 5}, {600000, "20230107", -1e17},
          {900000, "20230108", 1}, {1200000, "20230109", 2}, {1500000, "20230110", 3}}},
        {"a date falls within a slice", {{1, "20230105", 1e17}, {2, "20230106", -1e17}, {3, "20230103", 5}}},
        {"a date falls from one slice to the next",
         {{1, "20230105", 1e17}, {300000, "20230106", -1e17}, {600000, "20230103", 5}}},
    };
    const struct {
        const char *name, *sql;
    } indexes[] = {
        {"no index", nullptr},
        {"an index on the date alone", "CREATE INDEX PZKPZRQ ON PZK (PZRQ)"},
        {"the voucher key index", "CREATE INDEX PZK_voucher_key ON PZK (PZRQ, length(PZBH), PZBH, PZLX)"},
    };
    for (const auto &o : orders) {
        // The ±1e17 lines cancel: the decimal sum is that of the others.
        double exact = 0;
        for (const Line &l : o.lines)
            if (std::fabs(l.debit) < 1e15)
                exact += l.debit;
        for (const auto &index : indexes) {
            SCOPED_TRACE(std::string(o.name) + ", " + index.name);
            LedgerFixture fx;
            db::Database &db = fx.db();
            db.exec("DELETE FROM PZK");
            if (index.sql)
                db.exec(QString::fromLatin1(index.sql));
            auto ins = db.prepare("INSERT INTO PZK (rowid, PZRQ, PZBH, KMBH, JFJE, DFJE) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            for (const Line &l : o.lines) {
                // Every line twice more in other groups, so that slices hold groups of their own.
                const char *codes[] = {"1001", "100101", "2202"};
                for (int k = 0; k < 3; ++k) {
                    ins.bindAll({l.rowid * 4 + k, QString::fromLatin1(l.date), QString::number(l.rowid),
                                 QString::fromLatin1(codes[k]), l.debit, -l.debit});
                    ins.run();
                    ins.reset();
                }
            }
            // The statement the step runs when it cannot hash.
            db.exec("CREATE TEMP TABLE want AS SELECT * FROM FLZLS2 WHERE 0");
            db.exec("INSERT INTO temp.want (JFFSE, DFFSE, YF, KMBH) SELECT money_total(JFJE), money_total(DFJE), "
                    "substr(PZRQ, 1, 6), KMBH FROM PZK NOT INDEXED WHERE KMBH IS NOT NULL AND "
                    "PZRQ BETWEEN '20230101' AND '20231231' GROUP BY substr(PZRQ, 1, 6), KMBH");

            for (const bool committed : {true, false}) {
                db::Transaction tx(db);
                db.exec("DELETE FROM FLZLS2");
                ASSERT_TRUE(sumVouchersByMonth(db, "PZK", "20230101", "20231231", committed));
                tx.commit();
                const std::string want = flzls2Rows(db, "temp.want");
                EXPECT_EQ(flzls2Rows(db, "FLZLS2"), want) << (committed ? "in slices" : "in one pass");
                EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 2);  // three groups
                EXPECT_EQ(db.scalar("SELECT JFFSE FROM FLZLS2 WHERE KMBH = '1001'").toDouble(), exact);
            }
        }
    }
}

// Vouchers written in a transaction the step runs inside are not yet seen by
// other connections; the monthly sums must still count them.
TEST(VoucherMonthSums, CountLinesNotYetCommitted)
{
    LedgerFixture fx;
    fx.setLengths("4");
    fx.tickSteps({QStringLiteral("各月发生额汇总")});
    fx.addLine("20240110", "1", "1001", 30, 0);
    fx.addLine("20240110", "1", "6001", 0, 30);

    db::Transaction outer(fx.db());
    fx.addLine("20240111", "2", "1001", 7, 0);
    fx.addLine("20240111", "2", "6001", 0, 7);
    LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}});
    ASSERT_TRUE(ex.prepare());
    ex.mhwork1();
    EXPECT_EQ(fx.db().scalar("SELECT JFFSE FROM FLZ WHERE YF = '202401' AND KMBH = '1001'").toDouble(), 37);
    EXPECT_EQ(fx.db().scalar("SELECT DFFSE FROM FLZ WHERE YF = '202401' AND KMBH = '6001'").toDouble(), 37);
    outer.commit();
}

// Periods of the ledger's own: each line adds to every period its date falls
// in, in rowid order, and the rows, their order and every sum are those of
// the join the step runs when it cannot hash; a period with no end takes no
// line, two periods of one name stay two rows, and lines outside every
// period add nowhere.
TEST(VoucherMonthSums, PeriodsAreThoseOfTheJoinToTheLastBit)
{
    const QVector<VoucherPeriod> periods = {
        {QStringLiteral("第一期"), "20230101", "20230115"},
        {QStringLiteral("一月"), "20230101", "20230131"},  // overlaps the first
        {QStringLiteral("第二期"), "20230116", "20230131"},
        {QStringLiteral("无止期"), "20230101", QString()},
        {QStringLiteral("第二期"), "20230120", "20230125"},  // a name twice
    };
    const std::vector<Line> lines = {{1, "20230105", 1e17},     {300000, "20230106", -1e17}, {600000, "20230103", 5},
                                     {600001, "20230121", 7},   {900000, "20230116", 1e17},  {900001, "20230131", -1e17},
                                     {900002, "20230120", 3},   {1200000, "20230201", 11},   {1200001, "20221231", 13}};
    for (const char *index : {"", "CREATE INDEX PZKPZRQ ON PZK (PZRQ)"}) {
        SCOPED_TRACE(index);
        LedgerFixture fx;
        db::Database &db = fx.db();
        db.exec("DELETE FROM PZK");
        if (*index)
            db.exec(QString::fromLatin1(index));
        auto ins = db.prepare("INSERT INTO PZK (rowid, PZRQ, PZBH, KMBH, JFJE, DFJE) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (const Line &l : lines)
            for (const char *code : {"1001", "2202"}) {
                ins.bindAll({l.rowid * 2 + (code[0] == '2'), QString::fromLatin1(l.date), QString::number(l.rowid),
                             QString::fromLatin1(code), l.debit, -l.debit});
                ins.run();
                ins.reset();
            }
        db.exec("CREATE TEMP TABLE periods (BH INTEGER, NY TEXT, STRQ TEXT, ENDRQ TEXT)");
        for (int i = 0; i < periods.size(); ++i)
            db.execute("INSERT INTO temp.periods VALUES (?1, ?2, ?3, ?4)",
                       {i, periods[i].name, periods[i].from, periods[i].to});
        db.exec("CREATE TEMP TABLE want AS SELECT * FROM FLZLS2 WHERE 0");
        db.exec("INSERT INTO temp.want (JFFSE, DFFSE, YF, KMBH) SELECT money_total(v.JFJE), money_total(v.DFJE), p.NY, v.KMBH "
                "FROM PZK AS v NOT INDEXED CROSS JOIN (SELECT BH, rowid AS period, NY, STRQ, ENDRQ FROM temp.periods) AS p "
                "WHERE v.KMBH IS NOT NULL AND v.PZRQ BETWEEN p.STRQ AND p.ENDRQ GROUP BY p.BH, p.period, v.KMBH");
        const std::string want = flzls2Rows(db, "temp.want");
        EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 7);  // four periods with lines, by two codes
        for (const bool committed : {true, false}) {
            db::Transaction tx(db);
            db.exec("DELETE FROM FLZLS2");
            ASSERT_TRUE(sumVouchersByPeriod(db, "PZK", periods, committed));
            tx.commit();
            EXPECT_EQ(flzls2Rows(db, "FLZLS2"), want) << (committed ? "in slices" : "in one pass");
            EXPECT_EQ(db.scalar("SELECT JFFSE FROM FLZLS2 WHERE YF = '第一期' AND KMBH = '1001'").toDouble(), 5);
            // 1e17 - 1e17 + 5 + 7 + 1e17 - 1e17 + 3: the cents are not lost beside 1e17.
            EXPECT_EQ(db.scalar("SELECT JFFSE FROM FLZLS2 WHERE YF = '一月' AND KMBH = '1001'").toDouble(), 15);
        }
    }
}
