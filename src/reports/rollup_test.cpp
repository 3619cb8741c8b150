// The adjustment roll-up on ledgered sample books: entry lines written as the
// entry editor leaves them, totals and audited balances checked against
// sums the test makes from those lines and the generator's balances.
#include "reports/rollup.h"

#include "fetch/fetch_engine.h"
#include "platform/office/appbook.h"
#include "reports/fetch_hooks.h"
#include "reports/ledgered_sample_fixture.h"
#include "testkit/adtool_run.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;

namespace {

// One row for an entry table. The defaults make a line that counts and gets a link row, so a case
// spells out just what departs from that.
struct Line {
    QString kmbh;  // empty: a null code
    QString kmmc;
    double jf = 0, df = 0;
    QString yn = QStringLiteral("调整");
    // A QVariant, because null and empty text must stay apart: null makes the roll-up's comparison
    // dbt <> '不调' null and drops the line, while empty text passes it.
    QVariant dbt = QStringLiteral("调");  // as the editor marks a line
    // When false, both link columns are written as null, and linkEntries passes the line over.
    bool linked = true;
};

// Starts at zero, so a code missing from a map reads as no adjustment.
struct Totals {
    double jf = 0, df = 0;
};

// Entries as the entry editor records them: the lines, and the flag table
// saying they changed (levelOne null: no flag row at all).
void writeEntries(db::Database &db, const QVector<Line> &adjusting, const QVector<Line> &reclassifying,
                  const QVariant &levelOne)
{
    // The tests share one sample database, so the entries of the preceding case or test have to go
    // first. The totals and link tables are left alone, since the roll-up clears them itself.
    db.exec("DELETE FROM ztzflk2");
    db.exec("DELETE FROM ztzflk2cfl");
    db.exec("DELETE FROM ztzflk3");
    // Runs on across both tables: after three adjusting lines the first reclassifying line gets 4.
    int bh = 0;
    // The table name is spliced into the text because SQL cannot bind one. The values are bound,
    // which lets the quoted-code case store its quotes unchanged.
    for (const auto &[table, lines] : {std::pair{"ztzflk2", adjusting}, std::pair{"ztzflk2cfl", reclassifying}})
        for (const Line &l : lines)
            db.execute(QString("INSERT INTO %1 (zlinkB, ZLINKS, kmbh, kmmc, jf, df, dbt, YN, bh) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
                           .arg(table),
                       {l.linked ? QVariant("调整分录汇总") : QVariant(), l.linked ? QVariant("") : QVariant(),
                        l.kmbh.isEmpty() ? QVariant() : QVariant(l.kmbh), l.kmmc, l.jf, l.df, l.dbt, l.yn, ++bh});
    // With no row written, zssphbinsertcol has to insert its own. A written row carries '是', so
    // the next roll-up runs in either case.
    if (!levelOne.isNull())
        db.execute("INSERT INTO ztzflk3 (ztzflhz, ztzflhzwork) VALUES (?1, '是')", {levelOne});
}

// Reads a totals table keyed by code and checks bh of each row on the way. A repeated code would
// overwrite its earlier row here; the roll-up groups by code, so there is one row for each.
QMap<QString, Totals> totals(db::Database &db, const QString &table)
{
    QMap<QString, Totals> out;
    for (const QVariantList &r : db.rows("SELECT kmbh, jf, df, bh FROM " + table)) {
        EXPECT_EQ(r.at(3).toInt(), 0) << "bh of " << r.at(0).toString().toStdString();
        // Needed beside the comparison above, because toInt turns a null into 0 as well.
        EXPECT_FALSE(r.at(3).isNull());
        out[r.at(0).toString()] = {r.at(1).toDouble(), r.at(2).toDouble()};
    }
    return out;
}

// '是' means a roll-up is due, '否' that the totals are current.
QString flag(db::Database &db)
{
    return db.scalar("SELECT ztzflhzwork FROM ztzflk3").toString();
}

// TJF, TDF, CJF, CDF, sds and sdslj of one FLZLR row.
QVector<double> adjusted(db::Database &db, const QString &kmbh)
{
    const auto rows = db.rows("SELECT TJF, TDF, CJF, CDF, sds, sdslj FROM FLZLR WHERE kmbh = ?1", {kmbh});
    // A code without a row gives an empty vector, which expectRow reports as a size mismatch
    // before it indexes anything.
    if (rows.isEmpty())
        return {};
    QVector<double> v;
    for (const QVariant &x : rows.first())
        v << x.toDouble();
    return v;
}

// The audited balance the test expects from the generator's closing balance
// and accumulated movement: on the balance's own side, the side's movements
// added and the other side's taken off.
QVector<double> expectedAudited(const sampledata::BalanceRow &b, Totals adjusting, Totals reclassifying)
{
    // qmye is signed with debit positive, so its sign picks the side. The account's direction
    // decides only at a zero balance.
    const bool credit = b.qmye < 0 || (b.qmye == 0 && b.kmfx == QStringLiteral("贷"));
    const double sign = credit ? -1 : 1;
    // Net movement seen from the debit side. An adjusting credit of 100 and a reclassifying debit
    // of 30 give 30 - 100 = -70; on a credit account the sign of -1 turns that into 70 more
    // balance.
    const double debitNet = adjusting.jf + reclassifying.jf - adjusting.df - reclassifying.df;
    // The order must match the column list in adjusted, since expectRow compares by position. The
    // generator's amounts are in hundredths and are divided by 100; the entry amounts are not.
    return {adjusting.jf,
            adjusting.df,
            reclassifying.jf,
            reclassifying.df,
            sign * b.qmye / 100.0 + sign * debitNet,
            sign * (b.jfljfse - b.dfljfse) / 100.0 + sign * debitNet};
}

void expectRow(db::Database &db, const sampledata::BalanceRow &b, Totals adjusting, Totals reclassifying)
{
    SCOPED_TRACE(b.kmbh.toStdString());
    const QVector<double> got = adjusted(db, b.kmbh);
    const QVector<double> want = expectedAudited(b, adjusting, reclassifying);
    // ASSERT leaves only this helper, not the calling test, and it guards the indexing below.
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 0.005) << "column " << i;
}

// The accounts the tests post to: one with a credit balance, a parent with its child, and one more
// debit account.
struct Codes {
    const sampledata::BalanceRow *credit, *parent, *child, *debit;
};

// 100201 begins with 1002, so amounts on the child must also show up on the parent.
Codes codes()
{
    LedgeredSample &s = ledgeredSample();
    const QString last = s.months.last();
    Codes c{s.row(last, "2202"), s.row(last, "1002"), s.row(last, "100201"), s.row(last, "1122")};
    EXPECT_TRUE(c.credit && c.parent && c.child && c.debit);
    // The signs are checked because the cases rely on them: together they take expectedAudited
    // through both its credit and its debit branch.
    EXPECT_LT(c.credit->qmye, 0);
    EXPECT_GT(c.parent->qmye, 0);
    EXPECT_GT(c.child->qmye, 0);
    return c;
}

// Runs each case on the same database: write the entries, roll up, then check totals, links and
// ledger rows. A roll-up must wipe the results of the one before, so anything left over fails the
// next case.
TEST(AdjustmentRollup, TotalsAndAuditedBalances)
{
    LedgeredSample &s = ledgeredSample();
    db::Database &db = *s.db;
    const Codes c = codes();
    ASSERT_TRUE(c.credit && c.parent && c.child);
    const QString cr = c.credit->kmbh, p = c.parent->kmbh, ch = c.child->kmbh;

    struct Case {
        const char *name;
        QVector<Line> adjusting, reclassifying;
        QVariant levelOne;
        QMap<QString, Totals> adjustingTotals, reclassifyingTotals;
        // Lines of both entry tables that name a paper, counted or not. In "excluded lines" three
        // of the five do, though only one line reaches a total.
        int links;
    };
    // Read once, since the roll-up updates FLZLR rows and adds none.
    QSet<QString> ledgerCodes;
    for (const QVariantList &r : db.rows("SELECT kmbh FROM FLZLR"))
        ledgerCodes.insert(r.value(0).toString());
    // The flag of the entry in yn, not to be confused with 不调, the mark of a single line in dbt.
    // The sums filter on both.
    const QString notAdjusted = QStringLiteral("不调整");
    const Case cases[] = {
        // credit balance + adjusting credit 100 - reclassifying debit 30;
        // the empty mark takes effect
        {"credit account",
         {{cr, "应付账款", 0, 100}},
         {{cr, "应付账款", 30, 0, "调整", QString("")}},
         QString("否"),
         {{cr, {0, 100}}},
         {{cr, {30, 0}}},
         2},
        {"per code",
         {{ch, "工商银行", 40, 0}, {p, "银行存款", 60, 0}, {ch, "工商银行", 0, 15}},
         {},
         QString("否"),
         {{ch, {40, 15}}, {p, {60, 0}}},
         {},
         3},
        {"level 1",
         {{ch, "工商银行", 40, 0}, {p, "银行存款", 60, 0}, {ch, "工商银行", 0, 15}},
         {{ch, "工商银行", 0, 25}},
         QString("是"),
         {{p, {100, 15}}},
         {{p, {0, 25}}},
         4},
        // excluded lines still name their papers; a null code is left out
        {"excluded lines",
         {{p, "银行存款", 70, 0, "调整", QString("不调")},
          {p, "银行存款", 0, 80, notAdjusted},
          {QString(), "", 5, 0},
          {ch, "工商银行", 9, 0, "调整", QString("调"), false}},
         {{cr, "应付账款", 1, 0, notAdjusted, QString("调"), false}},
         QString("否"),
         {{ch, {9, 0}}},
         {},
         3},
        // the marks of a line: only a text other than 不调 counts; a line
        // without a mark (null) does not
        {"marks",
         {{p, "银行存款", 1, 0, "调整", QString("调")},
          {p, "银行存款", 2, 0, "调整", QString("")},
          {p, "银行存款", 4, 0, "调整", QVariant()},
          {p, "银行存款", 8, 0, "调整", QString("不调")},
          {p, "银行存款", 0, 16, "调整", QVariant()}},
         {{cr, "应付账款", 0, 32, "调整", QVariant()}, {cr, "应付账款", 0, 64, "调整", QString(" ")}},
         QString("否"),
         {{p, {3, 0}}},
         {{cr, {0, 64}}},
         7},
        // a code is a value, never SQL
        {"quoted code",
         {{"1002' OR kmbh<>'", "银'行", 3, 0}, {p, "银行存款", 4, 0}},
         {},
         QString("否"),
         {{"1002' OR kmbh<>'", {3, 0}}, {p, {4, 0}}},
         {},
         2},
        // no flag row: the roll-up adds it and runs
        {"empty flag table", {{p, "银行存款", 12, 0}}, {}, QVariant(), {{p, {12, 0}}}, {}, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        writeEntries(db, k.adjusting, k.reclassifying, k.levelOne);
        // Must be true in each case, because writeEntries leaves either a '是' flag or no flag row.
        ASSERT_TRUE(zssphbinsertcol(db));
        EXPECT_EQ(flag(db), "否");
        const auto adj = totals(db, "ztzfl1");
        const auto rec = totals(db, "ztzfl1cfl");
        // The loops below visit expected codes only, so this comparison is what catches a surplus
        // code. QMap keeps its keys sorted, so the lists compare directly.
        EXPECT_EQ(adj.keys(), k.adjustingTotals.keys());
        EXPECT_EQ(rec.keys(), k.reclassifyingTotals.keys());
        for (const auto &[code, t] : k.adjustingTotals.asKeyValueRange()) {
            EXPECT_NEAR(adj.value(code).jf, t.jf, 0.005) << code.toStdString();
            EXPECT_NEAR(adj.value(code).df, t.df, 0.005) << code.toStdString();
        }
        for (const auto &[code, t] : k.reclassifyingTotals.asKeyValueRange()) {
            EXPECT_NEAR(rec.value(code).jf, t.jf, 0.005) << code.toStdString();
            EXPECT_NEAR(rec.value(code).df, t.df, 0.005) << code.toStdString();
        }
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ztzflklink").toInt(), k.links);
        // Every row of the trial balance: adjusted by the totals on its code
        // and on its sub-accounts, its audited balance on its own side.
        const auto received = [](const QMap<QString, Totals> &totals, const QString &code) {
            // Prefix matching stands in for the roll-up's cut at each level length. In "per code",
            // 1002 receives 40 + 60 = 100 debit and 15 credit, while 100201 receives just 40 and
            // 15. In "quoted code" the odd code also begins with 1002, which therefore gets 3 + 4
            // = 7.
            Totals sum;
            for (const auto &[c, t] : totals.asKeyValueRange())
                if (c.startsWith(code)) {
                    sum.jf += t.jf;
                    sum.df += t.df;
                }
            return sum;
        };
        // No case posts to the debit account, so its row must show zero adjustments and its plain
        // balance.
        for (const sampledata::BalanceRow *b : {c.credit, c.parent, c.child, c.debit})
            expectRow(db, *b, received(k.adjustingTotals, b->kmbh), received(k.reclassifyingTotals, b->kmbh));
        // Codes that should carry an adjustment. Comparing their number with the adjusted rows
        // catches amounts that landed on an account outside the four checked above; it relies on
        // FLZLR holding one row per code.
        QSet<QString> touched;
        for (const QString &code : ledgerCodes) {
            const Totals a = received(k.adjustingTotals, code), r = received(k.reclassifyingTotals, code);
            if (a.jf != 0 || a.df != 0 || r.jf != 0 || r.df != 0)
                touched.insert(code);
        }
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FLZLR WHERE TJF <> 0 OR TDF <> 0 OR CJF <> 0 OR CDF <> 0").toInt(),
                  touched.size());
    }
    // Names and directions of the totals.
    EXPECT_EQ(db.rows("SELECT kmmc, kmfx FROM ztzfl1 WHERE kmbh = ?1", {p}).value(0),
              (QVariantList{"银行存款", "借"}));
}

// The steps build on each other: the 999 written below stays pending through two failed runs until
// the last one takes it, so their order matters.
TEST(AdjustmentRollup, RunsOnlyWhenTheEntriesChanged)
{
    db::Database &db = *ledgeredSample().db;
    const Codes c = codes();
    ASSERT_TRUE(c.parent);
    const QString p = c.parent->kmbh;
    writeEntries(db, {{p, "银行存款", 50, 0}}, {}, QString("否"));
    ASSERT_TRUE(zssphbinsertcol(db));

    // Lines changed without the flag: the totals stay as they were.
    db.exec("UPDATE ztzflk2 SET jf = 999");
    // The flag is '否' after the first run, so the function returns before it deletes anything.
    EXPECT_FALSE(zssphbinsertcol(db));
    EXPECT_DOUBLE_EQ(db.scalar("SELECT jf FROM ztzfl1").toDouble(), 50);
    EXPECT_DOUBLE_EQ(adjusted(db, p).value(0), 50);

    // A statement that fails leaves every table and the flag as they were.
    db.exec("UPDATE ztzflk3 SET ztzflhzwork = '是'");
    // Links are written near the end, after the totals and FLZLR have been rebuilt, so the abort
    // shows that the transaction undoes all of that work.
    db.exec("CREATE TEMP TRIGGER refuse_links BEFORE INSERT ON ztzflklink BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(zssphbinsertcol(db), db::DbError);
    db.exec("DROP TRIGGER temp.refuse_links");
    EXPECT_EQ(flag(db), "是");
    // The aborted run had already summed 999; reading 50 shows the old total came back.
    EXPECT_DOUBLE_EQ(db.scalar("SELECT jf FROM ztzfl1").toDouble(), 50);
    EXPECT_DOUBLE_EQ(adjusted(db, p).value(0), 50);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ztzflklink").toInt(), 1);

    // The level-1 roll-up without code lengths says why and changes nothing.
    db.exec("UPDATE ztzflk3 SET ztzflhz = '是'");
    // The level lengths belong to the shared sample, so they are set aside here and put back below
    // for the later runs.
    db.exec("CREATE TEMP TABLE kept_lengths AS SELECT * FROM kmcd");
    db.exec("DELETE FROM kmcd");
    try {
        zssphbinsertcol(db);
        // Does not end the test, so the level lengths are still restored.
        ADD_FAILURE() << "no error";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains("科目长度")) << e.message().toStdString();
    }
    db.exec("INSERT INTO kmcd SELECT * FROM temp.kept_lengths");
    db.exec("DROP TABLE temp.kept_lengths");
    EXPECT_EQ(flag(db), "是");

    // The next run takes the changed lines.
    db.exec("UPDATE ztzflk3 SET ztzflhz = '否'");
    // The flag stayed '是' through both failures, so no new mark is needed for this run.
    ASSERT_TRUE(zssphbinsertcol(db));
    EXPECT_DOUBLE_EQ(db.scalar("SELECT jf FROM ztzfl1").toDouble(), 999);
}

// Goes through the installed hook rather than calling the function directly, to prove that the
// hook is set and passes on the engine's own project database.
TEST(AdjustmentRollup, TheEngineHookRollsUp)
{
    db::Database &db = *ledgeredSample().db;
    const Codes c = codes();
    ASSERT_TRUE(c.debit);
    writeEntries(db, {{c.debit->kmbh, "应收账款", 0, 8}}, {}, QString("否"));
    installFetchHooks();
    ASSERT_TRUE(fetch::fetchHooks().zssphbinsertcol);
    office::Appbook excel;
    fetch::FetchContext context;
    fetch::Tzworkf1 engine(db, excel, context);
    fetch::fetchHooks().zssphbinsertcol(engine);
    EXPECT_EQ(flag(db), "否");
    // Index 1 is TDF: the credit of 8 posted above.
    EXPECT_DOUBLE_EQ(adjusted(db, c.debit->kmbh).value(1), 8);
}

TEST(AdjustmentRollup, AdtoolPrintsTheTotals)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    LedgeredSample &s = ledgeredSample();
    const Codes c = codes();
    ASSERT_TRUE(c.credit);
    writeEntries(*s.db, {{c.credit->kmbh, "应付账款", 0, 100}}, {{c.credit->kmbh, "应付账款", 30, 0}},
                 QString("否"));
    const QStringList base = {"--home", s.project.install.root(), "fetch", "rollup", "--project", s.project.key};
    const testkit::ToolRun run = testkit::runAdtool(base);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QVector<double> audited = expectedAudited(*c.credit, {0, 100}, {30, 0});
    const QStringList lines = run.out.split('\n');
    EXPECT_EQ(lines.value(0), "已汇总调整分录和重分类分录");
    EXPECT_TRUE(lines.contains(c.credit->kmbh + "\t应付账款\t贷\t0.00\t100.00\t0")) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(c.credit->kmbh + "\t应付账款\t贷\t30.00\t0.00\t0")) << run.out.toStdString();
    // TDF and CJF stand next to each other in the ledger columns, so 100.00 followed by 30.00
    // singles out the FLZLR line from the two totals lines. Without a match the text is empty and
    // the check below fails.
    const QString flzlr = lines.filter(QRegularExpression("^" + c.credit->kmbh + "\t.*\t100.00\t30.00\t")).value(0);
    // Index 4 is sds, here the closing credit balance plus 100 - 30 = 70.
    EXPECT_TRUE(flzlr.contains("\t" + QString::number(audited[4], 'f', 2) + "\t")) << run.out.toStdString();

    // The first run left the flag at '否', so the same command now has nothing to roll up.
    const testkit::ToolRun again = testkit::runAdtool(base);
    EXPECT_TRUE(again.out.startsWith("调整分录没有变动")) << again.out.toStdString();
    EXPECT_EQ(testkit::runAdtool({"--home", s.project.install.root(), "fetch", "rollup"}).code, 2);
}

} // namespace
