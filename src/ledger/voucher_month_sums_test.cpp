#include "ledger/voucher_month_sums.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include <gtest/gtest.h>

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

// The lines of one month and account add up in rowid order, to the last bit,
// however far apart their rowids lie and whatever index the vouchers carry:
// 1e17 + 5 is 1e17, so the order of 1e17, -1e17 and 5 decides between 0 and 5.
// An index on the date used to send the sums through it, so the conversion's
// voucher key index changed the figures of books it was added to.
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
        double inRowidOrder = 0;
        for (const Line &l : o.lines)
            inRowidOrder += l.debit;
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
            db.exec("INSERT INTO temp.want (JFFSE, DFFSE, YF, KMBH) SELECT TOTAL(JFJE), TOTAL(DFJE), "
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
                EXPECT_EQ(db.scalar("SELECT JFFSE FROM FLZLS2 WHERE KMBH = '1001'").toDouble(), inRowidOrder);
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
