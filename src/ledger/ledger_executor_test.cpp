/*
 * Runs the ledger steps on small fixture databases and checks what they leave behind: monthly
 * sums, balances, detail ledger, month list and query dictionary. A test fills a LedgerFixture
 * with code lengths, ticked steps, accounts and vouchers, runs a fresh executor and reads the
 * tables back by SQL or through readFlz. Lengths and ticks must be in the template before the run,
 * since prepare() reads them first. For larger data, Books keeps a second copy of the vouchers in
 * memory and works out the expected ledger on its own, which expectLedgerEquals compares with FLZ.
 * RecordingHost takes the place of the window and the user.
 */
#include "app/books_generation.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_dictionary.h"
#include "ledger/ledger_fixture.h"

#include "app/app_state.h"
#include "app/shell.h"
#include "testkit/scripted_dialogs.h"

#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
using namespace ad::ledger;

namespace {

// The captions must match the executor's step captions exactly, because steps are ticked and
// chosen by caption. They are the steps with index 0 to 3, the numbers the tests expect in
// RecordingHost::started.
const QStringList kSpine = {QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"),
                            QStringLiteral("计算期末余额"), QStringLiteral("生成明细帐")};

// A host that records what a run showed and answers the period warning
// from a queue.
struct RecordingHost : LedgerExecutor::Host {
    QStringList messages;
    // Consumed from the front, one answer for each warning. Once the queue is empty the answer is
    // 3 (退出), so an unexpected further warning ends the run instead of looping.
    QList<int> answers;
    int warnings = 0;
    // Plays the user's work in the period editor. It is called while the run waits, so whatever it
    // writes to the template is there when the step continues.
    std::function<void(const QString &)> onEditPeriods;
    // Step indexes in the order they began. A step that later fails is listed too, so this shows
    // how far a run came, not what succeeded.
    QVector<int> started;
    void stepStarted(int i) override { started << i; }
    void message(const QString &t) override { messages << t; }
    int periodWarning(const QString &) override
    {
        ++warnings;
        return answers.isEmpty() ? 3 : answers.takeFirst();
    }
    void editPeriods(const QString &t) override
    {
        if (onEditPeriods)
            onEditPeriods(t);
    }
};

// Builds a new executor for each call, so nothing carries over between two runs except what is in
// the database. An empty bz runs the ticked steps; a caption runs that step alone. The working
// folder is left empty and the system schema keeps its default, mhsys.
LedgerRunReport runLedger(LedgerFixture &fx, RecordingHost &host, const QString &bz = {})
{
    LedgerExecutor ex(fx.db(), {fx.templateName(), bz, fx.projectKey(), {}}, &host);
    return ex.execute();
}

// One FLZ row. The pairs hold debit then credit: year opening (nj, nd), movement of the month (j,
// d), movement accumulated so far (lj, ld), month opening (qcj, qcd) and closing balance (qmj,
// qmd). readFlz fills the struct by position, so the field order has to follow its SELECT list.
struct FlzRow {
    double nj = 0, nd = 0, j = 0, d = 0, lj = 0, ld = 0, qcj = 0, qcd = 0, qmj = 0, qmd = 0;
    QString fx;
};
using FlzKey = QPair<QString, QString>;  // month, code

// Loads the whole of FLZ, imported months included. A later row with the same month and code
// replaces an earlier one in the map.
QMap<FlzKey, FlzRow> readFlz(db::Database &db)
{
    QMap<FlzKey, FlzRow> out;
    auto st = db.prepare("SELECT YF, KMBH, NCJFYE, NCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE, QCJFYE, QCDFYE, "
                         "QMJFYE, QMDFYE, KMFX FROM FLZ");
    while (st.next()) {
        FlzRow r{st.real(2), st.real(3), st.real(4), st.real(5), st.real(6),
                 st.real(7), st.real(8), st.real(9), st.real(10), st.real(11), st.text(12)};
        out.insert({st.text(0), st.text(1)}, r);
    }
    return out;
}

// Books built in memory beside the database, and the ledger they must give,
// computed here line by line without SQL.
struct Books {
    // Code lengths of the levels, shortest first in the books built here. A code of 8 digits under
    // 4, 6, 8 also posts to its first 4 and first 6 digits.
    QVector<int> lengths;
    QString first, last;  // yyyymm
    struct Line {
        QString date, code;
        double debit, credit;
    };
    QVector<Line> lines;
    // expected() looks openings up by exact code and does not roll them up, so whoever fills this
    // map must enter the sums for the parent codes as well.
    QMap<QString, QPair<double, double>> openings;  // every level
    // Used twice by expected(): each code listed here gets a row in every month even without
    // vouchers, and its side is the one shown while the balance is zero.
    QMap<QString, QString> directions;              // KMK

    // Works out every row from the voucher lines by plain loops, deliberately slow and simple, so
    // that it shares no SQL with the steps under test. A month exists only if some line within the
    // period is dated in it, and every code gets a row in every such month.
    QMap<FlzKey, FlzRow> expected() const
    {
        QStringList months;
        for (const Line &l : lines) {
            QString m = l.date.left(6);
            // Dates are compared as yyyymmdd text, where text order is date order. Day 31 serves
            // as the upper bound for any last month, since no real day sorts after it.
            if (l.date >= first + "01" && l.date <= last + "31" && !months.contains(m))
                months << m;
        }
        std::sort(months.begin(), months.end());
        // Codes come from the lines as well as from the chart, so parents the chart lacks are
        // expected too: 10090101 under 4, 6, 8 yields 1009, 100901 and 10090101.
        QSet<QString> codes;
        for (const Line &l : lines)
            for (int n : lengths)
                if (l.code.size() >= n)
                    codes << l.code.left(n);
        for (auto it = directions.begin(); it != directions.end(); ++it)
            codes << it.key();
        QMap<FlzKey, FlzRow> out;
        for (const QString &code : codes) {
            double lj = 0, ld = 0;
            for (const QString &m : months) {
                FlzRow r;
                r.fx = directions.value(code);
                // A code collects the lines of all codes beginning with it, but only if its own
                // length is one of the levels. Without that test a chart code of an odd length
                // would pick up movement that belongs to no level.
                for (const Line &l : lines)
                    if (l.date.left(6) == m && l.code.startsWith(code) && lengths.contains(int(code.size()))) {
                        r.j += l.debit;
                        r.d += l.credit;
                    }
                // Accumulates over the months in ascending order, which is why the month list is
                // sorted first.
                lj += r.j;
                ld += r.d;
                r.lj = lj;
                r.ld = ld;
                r.nj = openings.value(code).first;
                r.nd = openings.value(code).second;
                // Net closing balance with debit positive; a negative value goes to the credit
                // column as a positive amount. Taking the month's own movement out again gives the
                // month opening. For year opening 0, accumulated debit 50 and credit 70, e is -20;
                // with 40 credited this month, s is -20 + 40 = 20, so the month opened at debit 20
                // and closed at credit 20.
                double e = r.nj - r.nd + lj - ld;
                r.qmj = e > 0 ? e : 0;
                r.qmd = e < 0 ? -e : 0;
                double s = e - r.j + r.d;
                r.qcj = s > 0 ? s : 0;
                r.qcd = s < 0 ? -s : 0;
                // The tolerance keeps a rounding residue of binary addition from counting as a
                // balance. At zero the chart's side stays; otherwise the side follows the sign of
                // the balance.
                if (std::abs(e) > 1e-9)
                    r.fx = e > 0 ? QStringLiteral("借") : QStringLiteral("贷");
                out.insert({m, code}, r);
            }
        }
        return out;
    }
};

// A small company: 4-2-2 codes, openings on every level, a year of
// balanced vouchers on the bottom-level accounts, one account never used.
Books writeSmallCompany(LedgerFixture &fx, quint32 seed)
{
    Books b;
    b.lengths = {4, 6, 8};
    b.first = "202401";
    b.last = "202412";
    struct Acc {
        const char *code, *name, *dir;
    };
    // The tree is uneven on purpose: 1001 has no children, 100201 ends at six digits and 100202
    // goes on to eight, so posting accounts sit on all three levels.
    const Acc accounts[] = {
        {"1001", "库存现金", "借"},   {"1002", "银行存款", "借"},     {"100201", "工商银行", "借"},
        {"100202", "建设银行", "借"}, {"10020201", "基本户", "借"},   {"10020202", "一般户", "借"},
        {"1122", "应收账款", "借"},   {"112201", "甲公司", "借"},     {"112202", "乙公司", "借"},
        {"2202", "应付账款", "贷"},   {"220201", "丙公司", "贷"},     {"4001", "实收资本", "贷"},
        {"6001", "主营业务收入", "贷"}, {"6602", "管理费用", "借"}, {"660201", "办公费", "借"},
        {"660202", "差旅费", "借"},   {"1901", "待处理财产损溢", "借"},
    };
    for (const Acc &a : accounts) {
        fx.addAccount(a.code, QString::fromUtf8(a.name), QString::fromUtf8(a.dir));
        b.directions.insert(a.code, QString::fromUtf8(a.dir));
    }
    // Codes that receive vouchers, none of which has children. 1901 is absent, which gives the
    // tests an account with neither opening nor movement.
    const QStringList leaves = {"1001", "100201", "10020201", "10020202", "112201", "112202",
                                "220201", "4001", "6001", "660201", "660202"};
    // Adds a leaf's opening to each level above it and to itself. 1002 receives 120000 from 100201
    // and 30000 from 10020201, so it opens at 150000. Over all leaves, debits and credits both
    // come to 163000.
    auto addOpening = [&](const QString &leaf, double d, double c) {
        for (int n : b.lengths)
            if (leaf.size() >= n) {
                auto &o = b.openings[leaf.left(n)];
                o.first += d;
                o.second += c;
            }
    };
    addOpening("1001", 5000, 0);
    addOpening("100201", 120000, 0);
    addOpening("10020201", 30000, 0);
    addOpening("112201", 8000, 0);
    addOpening("220201", 0, 13000);
    addOpening("4001", 0, 150000);
    // Written only after all leaves are added, so that each code gets one opening row with its
    // full sum.
    for (auto it = b.openings.begin(); it != b.openings.end(); ++it)
        fx.addOpening(it.key(), it.value().first, it.value().second);

    // A fixed seed gives the same vouchers on every run, so a failure can be repeated.
    QRandomGenerator rng(seed);
    int number = 0;
    for (int month = 1; month <= 12; ++month) {
        // Six vouchers of two lines for each of twelve months make 144 lines, and no month is left
        // without vouchers, so all twelve must appear in the ledger.
        for (int v = 0; v < 6; ++v) {
            // bounded(28) gives 0 to 27, so the day is 1 to 28 and valid in February too. Both
            // parts are padded to two digits because dates are compared as text.
            const QString date = QStringLiteral("2024%1%2").arg(month, 2, 10, QChar('0')).arg(1 + int(rng.bounded(28)), 2, 10, QChar('0'));
            const QString no = QString::number(++number);
            const QString dr = leaves[int(rng.bounded(leaves.size()))];
            QString cr = leaves[int(rng.bounded(leaves.size()))];
            // Keeps the two sides of a voucher on different accounts. If 1001 was drawn twice the
            // credit goes to 6001, and any other repeated code is credited to 1001.
            if (cr == dr)
                cr = "1001" == dr ? "6001" : "1001";
            // Drawn in whole cents from 1 to 1999999, that is 0.01 to 19999.99. The amount is
            // never zero, so every line counts as movement.
            const double amount = double(rng.bounded(1, 2000000)) / 100.0;
            fx.addLine(date, no, dr, amount, 0);
            fx.addLine(date, no, cr, 0, amount);
            b.lines.append({date, dr, amount, 0});
            b.lines.append({date, cr, 0, amount});
        }
    }
    return b;
}

// Walks the wanted rows, so a missing row is named by its trace; a surplus row shows only in the
// size comparison. The ASSERT leaves this helper, not the calling test.
void expectLedgerEquals(const QMap<FlzKey, FlzRow> &got, const QMap<FlzKey, FlzRow> &want)
{
    EXPECT_EQ(got.size(), want.size());
    for (auto it = want.begin(); it != want.end(); ++it) {
        SCOPED_TRACE((it.key().first + " " + it.key().second).toStdString());
        ASSERT_TRUE(got.contains(it.key()));
        const FlzRow &g = got[it.key()], &w = it.value();
        const double pairs[][2] = {{g.nj, w.nj}, {g.nd, w.nd},   {g.j, w.j},     {g.d, w.d},     {g.lj, w.lj},
                                   {g.ld, w.ld}, {g.qcj, w.qcj}, {g.qcd, w.qcd}, {g.qmj, w.qmj}, {g.qmd, w.qmd}};
        // Half a cent of tolerance accepts differences of binary addition but not a wrong cent.
        for (const auto &p : pairs)
            EXPECT_NEAR(p[0], p[1], 0.005);
        EXPECT_EQ(g.fx, w.fx);
    }
}

} // namespace

// End-to-end run of the first four steps over a year of random vouchers, checked against the
// independent calculation, then repeated on the same database to show that the steps replace their
// results.
TEST(LedgerExecutor, BuildsTheLedgerOfASmallCompany)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    fx.setLengths("4,6,8");
    fx.tickSteps(kSpine);
    fx.addQueryDictionary();
    Books books = writeSmallCompany(fx, 7);
    int refreshed = 0;
    app::shell().refreshMonths = [&] { ++refreshed; };
    // The callback holds a reference to a local counter, and a failed ASSERT returns from the test
    // early. The destructor removes the callback on every way out, so later tests cannot call into
    // a dead variable.
    struct Reset {
        ~Reset() { app::shell().refreshMonths = nullptr; }
    } reset;
    const auto vouchersIndexes = [&] {
        return fx.db().rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'PZK' ORDER BY name");
    };
    const auto indexedBefore = vouchersIndexes();
    RecordingHost host;
    LedgerRunReport report = runLedger(fx, host);
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    // The run rewrote the books through the log, which it leaves empty.
    ASSERT_FALSE(fx.db().walFile().isEmpty());
    // QFileInfo reports size 0 for a missing file as well, so an emptied log and a removed one
    // both pass. The path is checked first so that this does not pass merely for want of a
    // database file.
    EXPECT_EQ(QFileInfo(fx.db().walFile() + "-wal").size(), 0);
    // The vouchers' indexes are the conversion's: the run sorts nothing it does not read.
    EXPECT_EQ(vouchersIndexes(), indexedBefore);
    EXPECT_EQ(report.lengthsText, "4,6,8");
    EXPECT_EQ(host.started, (QVector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(host.messages.isEmpty());

    expectLedgerEquals(readFlz(fx.db()), books.expected());

    // Every parent carries the sum of its children (the vouchers post to bottom codes only).
    auto bad = fx.db().scalar(
        "SELECT COUNT(*) FROM FLZ p JOIN (SELECT YF, substr(KMBH, 1, 6) AS parent, SUM(JFFSE) AS j, "
        "SUM(DFFSE) AS d, SUM(QMJFYE - QMDFYE) AS e FROM FLZ WHERE length(KMBH) = 8 GROUP BY YF, parent) c "
        "ON p.YF = c.YF AND p.KMBH = c.parent "
        "WHERE abs(p.JFFSE - c.j) > 0.005 OR abs(p.DFFSE - c.d) > 0.005 OR abs(p.QMJFYE - p.QMDFYE - c.e) > 0.005");
    // Only 100202 has eight-digit children here, so the join compares its row with the sum of
    // 10020201 and 10020202 in each month.
    EXPECT_EQ(bad.toInt(), 0);

    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QStringLiteral("2024%1").arg(m, 2, 10, QChar('0'));
    // The same twelve months must come from the flzyf table and from the application state, and
    // the window's refresh must be called once for the whole run, not once for each step.
    EXPECT_EQ(LedgerExecutor::ledgerMonths(fx.db()), months);
    EXPECT_EQ(app::state().months, months);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(app::state().currentMonthKey(), "202401");

    // Detail ledger: every voucher line, one opening row per account in the
    // first month, and three summary rows per month with movement.
    auto count = [&](const QString &sql) { return fx.db().scalar(sql).toLongLong(); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 2"), books.lines.size());
    // BZ 0 marks opening rows. Accounts without an opening balance get one too, so their number
    // equals the accounts in January's ledger.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 0"), count("SELECT COUNT(*) FROM FLZ WHERE YF = '202401'"));
    // Account months with a debit or credit. Each yields one BZ 3 row and one BZ 4 row in the
    // detail ledger; months without movement yield neither.
    const qint64 moving = count("SELECT COUNT(*) FROM FLZ WHERE JFFSE <> 0 OR DFFSE <> 0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 3"), moving);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 4"), moving);
    // 1901 never moves: its closing row stands in the last month only.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 5 AND KMBH = '1901'"), 1);
    // The detail ledger writes 平 for a zero balance, whereas FLZ keeps the chart's side for the
    // same account, as expected() does.
    EXPECT_EQ(fx.db().scalar("SELECT PZRQ || KMFX FROM MXZ WHERE BZ = 5 AND KMBH = '1901'").toString(),
              QStringLiteral("202412合计平"));
    // Month totals of the detail ledger match its voucher lines.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ t WHERE BZ = 3 AND length(KMBH) = 8 AND abs(JFJE - "
                    "(SELECT TOTAL(JFJE) FROM MXZ v WHERE v.BZ = 2 AND v.KMBH = t.KMBH "
                    " AND substr(v.PZRQ, 1, 6) = t.RQ1)) > 0.005"),
              0);

    // Query dictionary: the three kind-1 tables and their field rows from zfind6.
    EXPECT_EQ(count("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 1"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 1"), 3);

    // A second run gives the same ledger (nothing accumulates).
    RecordingHost again;
    ASSERT_FALSE(runLedger(fx, again).failed);
    expectLedgerEquals(readFlz(fx.db()), books.expected());
    // Still 3 after the second run: registering replaces the earlier entries and does not add to
    // them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 1"), 3);
}

// Small figures worked out by hand. Account 101 opens at 100 and closes at 130, 80 and 120;
// account 202 closes at credit 30, debit 20 and credit 20, so its balance changes sides twice.
TEST(LedgerExecutor, BalanceRuleCases)
{
    LedgerFixture fx;
    fx.setLengths("3,5,7");
    fx.tickSteps(kSpine);
    fx.addAccount("101", "现金");
    fx.addAccount("202", "借款", QStringLiteral("贷"));
    fx.addOpening("101", 100, 0);
    fx.addLine("20240110", "1", "101", 30, 0);
    fx.addLine("20240110", "1", "202", 0, 30);
    fx.addLine("20240215", "2", "101", 0, 50);
    fx.addLine("20240215", "2", "202", 50, 0);
    fx.addLine("20240301", "3", "202", 0, 40);   // 202 ends March at credit 20
    fx.addLine("20240301", "3", "101", 40, 0);
    fx.addLine("20250105", "4", "101", 999, 0);  // next year: in no month
    RecordingHost host;
    ASSERT_FALSE(runLedger(fx, host).failed);
    auto flz = readFlz(fx.db());
    EXPECT_EQ(LedgerExecutor::ledgerMonths(fx.db()), (QStringList{"202401", "202402", "202403"}));

    // QMap's operator[] inserts an empty row for a missing key, so a row the ledger lacks shows up
    // here as zeros that fail the comparisons.
    const FlzRow jan = flz[{"202401", "101"}], feb = flz[{"202402", "101"}];
    EXPECT_DOUBLE_EQ(jan.qmj, 130);
    EXPECT_DOUBLE_EQ(jan.qcj, 100);
    // The accumulated columns still hold January's debit of 30 in February, next to February's
    // credit of 50: 100 + 30 - 50 = 80.
    EXPECT_DOUBLE_EQ(feb.lj, 30);
    EXPECT_DOUBLE_EQ(feb.ld, 50);
    EXPECT_DOUBLE_EQ(feb.qmj, 80);
    EXPECT_DOUBLE_EQ(feb.qcj, 130);
    EXPECT_EQ(feb.fx, QStringLiteral("借"));

    const FlzRow loan = flz[{"202403", "202"}];
    EXPECT_DOUBLE_EQ(loan.qmj, 0);
    EXPECT_DOUBLE_EQ(loan.qmd, 20);
    EXPECT_DOUBLE_EQ(loan.qcj, 20);  // started March at debit 20
    EXPECT_EQ(loan.fx, QStringLiteral("贷"));
    // SQLite turns a REAL 20 into the text 20.0. The joined text therefore checks the side and an
    // unsigned balance in one go.
    EXPECT_EQ(fx.db().scalar("SELECT KMFX || QMYE FROM MXZ WHERE BZ = 5 AND KMBH = '202' AND PZRQ = '202403合计'")
                  .toString(),
              QStringLiteral("贷20.0"));

    // The line of the next year stays in the detail ledger, not in the sums.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM MXZ WHERE BZ = 2").toInt(), 7);
    // January's 30 plus March's 40. The 999 dated in 2025 would make it 1069 if it were counted.
    EXPECT_DOUBLE_EQ((flz[{"202403", "101"}].lj), 70);
}

TEST(LedgerExecutor, OpeningBalanceOptions)
{
    // Bottom-level openings summed to every level, a code with blanks, an
    // account listed for side correction and one with both sides.
    LedgerFixture fx;
    fx.setLengths("3,5");
    fx.tickSteps(kSpine);
    // 101 is given no opening row of its own in this test, so its year opening can only come from
    // its children.
    fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
    fx.db().execute("INSERT INTO mhsys.FLZMB5 (MBMC, KMBH) VALUES (?1, '301')", {fx.templateName()});
    for (const char *c : {"101", "10101", "10102", "201", "301", "401"})
        fx.addAccount(c, "科目");
    fx.addOpening("10101", 60, 0);
    // The blanks around the code are part of the case: the opening must still reach 10102 and its
    // parent 101.
    fx.addOpening(" 10102 ", 40, 0);
    fx.addOpening("301", 500, 0);   // booked on the wrong side
    fx.addOpening("401", 70, 30);   // both sides
    fx.addOpening("999", 1, 0);     // no ledger row: ignored
    fx.addLine("20240105", "1", "10101", 10, 0);
    fx.addLine("20240105", "1", "201", 0, 10);
    RecordingHost host;
    ASSERT_FALSE(runLedger(fx, host).failed);
    auto flz = readFlz(fx.db());
    // 60 from 10101 plus 40 from 10102.
    EXPECT_DOUBLE_EQ((flz[{"202401", "101"}].nj), 100);
    EXPECT_DOUBLE_EQ((flz[{"202401", "10102"}].nj), 40);
    // The comparison is exact, so the row is found only if the code stands in KMYE without its
    // blanks after the run.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM KMYE WHERE KMBH = '10102'").toInt(), 1);
    // The listed account's opening moves to the credit side; it does not net to zero.
    EXPECT_DOUBLE_EQ((flz[{"202401", "301"}].nj), 0);
    EXPECT_DOUBLE_EQ((flz[{"202401", "301"}].nd), 500);
    // 301 has no vouchers, so the corrected opening passes unchanged into the closing balance, on
    // the credit side.
    EXPECT_DOUBLE_EQ((flz[{"202401", "301"}].qmd), 500);
    EXPECT_FALSE(flz.contains({"202401", "999"}));

    // The two-sided opening gets its opening row, with the net balance.
    auto open = fx.db().rows("SELECT KMFX, QMYE, PZRQ, ZY FROM MXZ WHERE BZ = 0 AND KMBH = '401'");
    ASSERT_EQ(open.size(), 1);
    // Debit 70 less credit 30 leaves a net debit of 40, and the row shows that one side only.
    EXPECT_EQ(open[0].value(0).toString(), QStringLiteral("借"));
    EXPECT_DOUBLE_EQ(open[0].value(1).toDouble(), 40);
    // Day 00 is no real date; as text it sorts before every voucher of January, which puts the
    // opening row first.
    EXPECT_EQ(open[0].value(2).toString(), "20240100");
    EXPECT_EQ(open[0].value(3).toString(), QStringLiteral("  年初余额"));
    EXPECT_EQ(fx.db().scalar("SELECT KMFX || QMYE FROM MXZ WHERE BZ = 0 AND KMBH = '301'").toString(),
              QStringLiteral("贷500.0"));
}

// A voucher may carry a parent line that repeats its sub-account line. Counting both would double
// the parent once the child is rolled up.
TEST(LedgerExecutor, BottomLevelCopyDropsRepeatedParentLines)
{
    LedgerFixture fx;
    fx.setLengths("3,5");
    fx.tickSteps(kSpine, "1", "1");
    fx.addLine("20240105", "1", "101", 100, 0);    // repeats its child below
    fx.addLine("20240105", "1", "10101", 100, 0);
    fx.addLine("20240105", "1", "201", 0, 100);
    fx.addLine("20240105", "2", "101", 50, 0);     // another voucher: kept
    fx.addLine("20240105", "2", "201", 0, 50);
    RecordingHost host;
    ASSERT_FALSE(runLedger(fx, host).failed);
    auto flz = readFlz(fx.db());
    // 100 rolled up from 10101 plus 50 from voucher 2. Keeping the repeated line of voucher 1
    // would give 250, and dropping voucher 2's parent line would give 100.
    EXPECT_DOUBLE_EQ((flz[{"202401", "101"}].j), 150);
    EXPECT_DOUBLE_EQ((flz[{"202401", "10101"}].j), 100);
}

// Each answer to the period warning gets its own fixture, since a run changes the database and the
// third case changes the template as well.
TEST(LedgerExecutor, PeriodWarningAnswers)
{
    // Every voucher is dated in the year after the project's period.
    auto makeBooks = [](LedgerFixture &fx) {
        fx.setLengths("4");
        fx.tickSteps(kSpine);
        fx.addAccount("1001", "库存现金");
        fx.addLine("20250110", "1", "1001", 10, 0);
        fx.addLine("20250110", "1", "6001", 0, 10);
        fx.addLine("20250120", "2", "1001", 5, 0);
        fx.addLine("20250120", "2", "6001", 0, 5);
    };
    {  // 退出: steps 2-4 do not run, the run still finishes.
        LedgerFixture fx;
        makeBooks(fx);
        RecordingHost host;
        host.answers = {3};
        LedgerRunReport r = runLedger(fx, host);
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(host.warnings, 1);
        // Only step 0 began, although four were ticked. Leaving at the warning is the user's
        // choice and not a failure, so the report's failed flag stays false.
        EXPECT_EQ(host.started, (QVector<int>{0}));
        EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM flzyf").toInt(), 0);
    }
    {  // 忽略: the run goes on with an empty ledger.
        LedgerFixture fx;
        makeBooks(fx);
        RecordingHost host;
        host.answers = {2};
        runLedger(fx, host);
        EXPECT_EQ(host.warnings, 1);
        EXPECT_EQ(host.started, (QVector<int>{0, 1, 2, 3}));
        // The detail ledger takes all four voucher lines whatever their period, even though the
        // monthly sums have no month to put them in.
        EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM MXZ WHERE BZ = 2").toInt(), 4);
    }
    {  // 调整: the periods are defined in the editor, the step repeats and succeeds.
        LedgerFixture fx;
        makeBooks(fx);
        RecordingHost host;
        host.answers = {1};
        // Switches the template to periods from FLZMB3 and defines two that cover the vouchers.
        // The step must read the template again after the editor returns, or it would meet the
        // same empty period.
        host.onEditPeriods = [&](const QString &t) {
            fx.db().execute("UPDATE mhsys.FLZMB1 SET BHSM = '2' WHERE MBMC = ?1", {t});
            fx.db().execute("INSERT INTO mhsys.FLZMB3 (MBMC, BH, NY, STRQ, ENDRQ) VALUES "
                            "(?1, 1, '第一期', '20250101', '20250115'), (?1, 2, '第二期', '20250116', '20250131')",
                            {t});
        };
        runLedger(fx, host);
        // One warning only: the repeated attempt finds vouchers in the new periods. A second
        // warning would meet an empty answer queue and end the run.
        EXPECT_EQ(host.warnings, 1);
        EXPECT_EQ(LedgerExecutor::ledgerMonths(fx.db()), (QStringList{QStringLiteral("第一期"), QStringLiteral("第二期")}));
        // Only the line of 10 January falls in the first period; the 5 of 20 January belongs to
        // the second.
        EXPECT_DOUBLE_EQ(fx.db().scalar("SELECT JFFSE FROM FLZ WHERE YF = '第一期' AND KMBH = '1001'").toDouble(), 10);
    }
}

// Periods set by table add each line to every period its date falls in, in
// rowid order whatever the indexes: 1e17 + 5 is 1e17, so the order of 1e17,
// -1e17 and 5 decides between 0 and 5, and a date index read in its own
// order would give 0.
TEST(LedgerExecutor, PeriodsByTableAddInRowidOrderWhateverTheIndexes)
{
    for (const char *index : {"", "CREATE INDEX PZKPZRQ ON PZK (PZRQ)",
                              "CREATE INDEX PZK_voucher_key ON PZK (PZRQ, length(PZBH), PZBH, PZLX)"}) {
        SCOPED_TRACE(index);
        LedgerFixture fx;
        fx.setLengths("4");
        fx.tickSteps(kSpine, "2");
        // The third period covers the whole month and so overlaps the other two, which makes the
        // January lines count twice in the ledger, once in each period.
        fx.db().execute("INSERT INTO mhsys.FLZMB3 (MBMC, BH, NY, STRQ, ENDRQ) VALUES "
                        "(?1, 1, '第一期', '20240101', '20240115'), (?1, 2, '第二期', '20240116', '20240131'), "
                        "(?1, 3, '一月', '20240101', '20240131')",
                        {fx.templateName()});
        fx.addAccount("1001", "库存现金");
        fx.addAccount("6001", "主营业务收入", QStringLiteral("贷"));
        // The line dated 3 January is stored last on purpose, so that date order and rowid order
        // differ.
        fx.addLine("20240105", "1", "1001", 1e17, 0);
        fx.addLine("20240106", "2", "1001", -1e17, 0);
        fx.addLine("20240103", "3", "1001", 5, 0);
        fx.addLine("20240120", "4", "1001", 10, 0);
        fx.addLine("20240120", "4", "6001", 0, 15);
        if (*index)
            fx.db().exec(QString::fromLatin1(index));
        RecordingHost host;
        ASSERT_FALSE(runLedger(fx, host).failed);
        const auto debit = [&](const char *period, const char *code) {
            return fx.db()
                .scalar("SELECT JFFSE FROM FLZ WHERE YF = ?1 AND KMBH = ?2",
                        {QString::fromUtf8(period), QString::fromLatin1(code)})
                .toDouble();
        };
        // Compared exactly, without tolerance, because the order of addition is what is being
        // tested.
        EXPECT_EQ(debit("第一期", "1001"), 5);
        EXPECT_EQ(debit("第二期", "1001"), 10);
        // The first period's 5 plus the second's 10, again in rowid order.
        EXPECT_EQ(debit("一月", "1001"), 15);  // a line counts in each period it falls in
        EXPECT_EQ(debit("第一期", "6001"), 0);
        EXPECT_EQ(fx.db().scalar("SELECT DFFSE FROM FLZ WHERE YF = '一月' AND KMBH = '6001'").toDouble(), 15);
    }
}

// Covers missing input. A step that finds nothing to work on shows a notice and the run goes on,
// whereas missing code lengths stop everything before the first step.
TEST(LedgerExecutor, StepInputMessages)
{
    {  // Template periods chosen but none defined; no vouchers at all.
        LedgerFixture fx;
        fx.setLengths("4");
        fx.tickSteps(kSpine, "2");
        RecordingHost host;
        runLedger(fx, host);
        // One notice from step 1 and one from step 2, in that order. Missing periods are reported
        // before the voucher table is looked at, so the notice about missing vouchers does not
        // appear.
        EXPECT_EQ(host.messages, (QStringList{QStringLiteral("没有定义会计期间"), QStringLiteral("没有会计年初数")}));
    }
    {
        LedgerFixture fx;
        fx.setLengths("4");
        fx.tickSteps(kSpine);
        RecordingHost host;
        const LedgerRunReport r = runLedger(fx, host);
        // Only the first notice is checked, as later steps may add their own.
        EXPECT_EQ(host.messages.value(0), QStringLiteral("没有凭证库，不能进行"));
        // Nothing summed: the run does not stand as the ledger of the vouchers.
        EXPECT_EQ(r.notBuilt, QStringLiteral("没有凭证库，不能进行"));
        // The state is read back from the database and not from the report, so it still holds for
        // readers that come after the run.
        EXPECT_TRUE(ad::app::ledgerIsStale(fx.db()));
    }
    {  // No code lengths: nothing runs, nothing is registered.
        LedgerFixture fx;
        fx.tickSteps(kSpine);
        fx.addQueryDictionary();
        RecordingHost host;
        LedgerRunReport r = runLedger(fx, host);
        EXPECT_FALSE(r.prepared);
        // The whole list is compared: no step came to run, so no second notice may follow.
        EXPECT_EQ(host.messages, QStringList{QStringLiteral("没有定义科目长度")});
        EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind1v2").toInt(), 0);
    }
}

TEST(LedgerExecutor, StepSelection)
{
    LedgerFixture fx;
    fx.setLengths("4");
    fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("计算期末余额")});
    fx.addQueryDictionary();
    fx.addLine("20240110", "1", "1001", 10, 0);
    {  // Only the ticked steps run, in order; the step between is passed over.
        RecordingHost host;
        LedgerRunReport r = runLedger(fx, host);
        ASSERT_EQ(r.steps.size(), 2);
        EXPECT_EQ(host.started, (QVector<int>{0, 2}));
        // steps holds only the selected steps, so position 1 is the step with index 2. It finishes
        // even though the opening step between them was not run.
        EXPECT_EQ(r.steps[1].state, StepState::Done) << r.error.toStdString();
        EXPECT_FALSE(r.failed);
    }
    {  // One named step runs although the template has not ticked it.
        RecordingHost host;
        runLedger(fx, host, QStringLiteral("生成明细帐"));
        // The named caption replaces the ticked selection; steps 0 and 2 are still ticked in the
        // template but do not start.
        EXPECT_EQ(host.started, QVector<int>{3});
    }
    {  // An unknown caption runs nothing, yet registers and refreshes.
        // Earlier runs in this test already filled the table. Clearing it shows that the three
        // entries below were written by this run.
        fx.db().exec("DELETE FROM zfind1v2");
        RecordingHost host;
        LedgerRunReport r = runLedger(fx, host, QStringLiteral("没有这一步"));
        EXPECT_TRUE(r.steps.isEmpty());
        EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 1").toInt(), 3);
    }
}

// Triggers raise errors in chosen steps to show where a rollback ends: the failing step leaves no
// trace, the steps before it stay committed, and those after it do not start.
TEST(LedgerExecutor, AFailingStepRollsBackAndEndsTheRun)
{
    LedgerFixture fx;
    fx.setLengths("4");
    fx.tickSteps(kSpine);
    fx.addOpening("1001", 100, 0);
    fx.addLine("20240110", "1", "1001", 30, 0);
    fx.addLine("20240110", "1", "6001", 0, 30);
    RecordingHost host;
    ASSERT_FALSE(runLedger(fx, host).failed);
    const auto before = readFlz(fx.db());
    const qint64 mxz = fx.db().scalar("SELECT COUNT(*) FROM MXZ").toLongLong();

    // The closing balances cannot be written: step 3 fails half-way.
    fx.db().exec("CREATE TRIGGER block_close BEFORE UPDATE OF QMJFYE ON FLZ "
                 "WHEN NEW.KMBH = '6001' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // New vouchers make the second run differ from the first, so results of step 1 can be told
    // apart from old ones: 1001 moves from 30 to 35.
    fx.db().exec("INSERT INTO PZK (PZRQ, PZBH, KMBH, JFJE, DFJE) VALUES ('20240120', '2', '1001', 5, 0), "
                 "('20240120', '2', '6001', 0, 5)");
    RecordingHost second;
    LedgerRunReport r = runLedger(fx, second);
    EXPECT_TRUE(r.failed);
    // A zero-based index into the step list, so 2 is 计算期末余额.
    EXPECT_EQ(r.failedStep, 2);
    EXPECT_TRUE(r.error.contains("disk full"));
    EXPECT_EQ(second.started, (QVector<int>{0, 1, 2}));
    // Steps 1 and 2 stand; step 3 left no balance half-written; step 4 did not run.
    auto after = readFlz(fx.db());
    EXPECT_DOUBLE_EQ((after[{"202401", "1001"}].j), 35);
    // The trigger stops only account 6001, yet 1001 has no closing or accumulated amount either:
    // the whole step was rolled back. The zeros also show that step 1 had already replaced the
    // first run's rows.
    EXPECT_DOUBLE_EQ((after[{"202401", "1001"}].qmj), 0);
    EXPECT_DOUBLE_EQ((after[{"202401", "1001"}].lj), 0);
    // The detail ledger still has the first run's row count, because step 4 was not reached.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM MXZ").toLongLong(), mxz);

    // A failure inside the monthly sums leaves the previous ledger whole.
    fx.db().exec("DROP TRIGGER block_close");
    ASSERT_FALSE(runLedger(fx, second).failed);
    const auto good = readFlz(fx.db());
    // This time the insertion of new monthly rows fails, after a complete ledger has been built.
    // The old rows must come back with the rollback, or the books would be left without a ledger.
    fx.db().exec("CREATE TRIGGER block_insert BEFORE INSERT ON FLZ WHEN NEW.KMBH = '6001' "
                 "BEGIN SELECT RAISE(ABORT, 'locked'); END");
    RecordingHost third;
    LedgerRunReport r3 = runLedger(fx, third);
    EXPECT_EQ(r3.failedStep, 0);
    EXPECT_EQ(readFlz(fx.db()).size(), good.size());
    // The closing balance from the last good run, 100 + 35 = 135, is still in place.
    EXPECT_DOUBLE_EQ((readFlz(fx.db())[{"202401", "1001"}].qmj), (good[{"202401", "1001"}].qmj));
    (void)before;
}

// Months marked 导入 belong to the user and must outlast a run, while months marked 继承 are cleared
// when the ledger is rebuilt.
TEST(LedgerExecutor, ImportedMonthsSurviveARun)
{
    LedgerFixture fx;
    fx.setLengths("4");
    fx.tickSteps(kSpine);
    fx.addLine("20240110", "1", "1001", 30, 0);
    // Opening 7 and closing 9 do not agree without movement. If the run recalculated the imported
    // row, the closing balance would change and show it.
    fx.db().exec("INSERT INTO FLZ (YF, KMBH, NCJFYE, QMJFYE) VALUES ('202312导入', '1001', 7, 9), "
                 "('202312继承', '1001', 1, 1)");
    fx.db().exec("INSERT INTO flzyf (yf) VALUES ('202312导入'), ('202312继承')");
    RecordingHost host;
    ASSERT_FALSE(runLedger(fx, host).failed);
    auto flz = readFlz(fx.db());
    ASSERT_TRUE(flz.contains({QStringLiteral("202312导入"), "1001"}));
    EXPECT_DOUBLE_EQ((flz[{QStringLiteral("202312导入"), "1001"}].nj), 7);
    EXPECT_DOUBLE_EQ((flz[{QStringLiteral("202312导入"), "1001"}].qmj), 9);
    EXPECT_FALSE(flz.contains({QStringLiteral("202312继承"), "1001"}));
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM flzyf WHERE yf = '202312导入'").toInt(), 1);
    // The imported month is still in flzyf, but the month list leaves marked months out.
    EXPECT_EQ(LedgerExecutor::ledgerMonths(fx.db()), QStringList{"202401"});
    // The detail ledger starts in the first month of the vouchers.
    EXPECT_EQ(fx.db().scalar("SELECT PZRQ FROM MXZ WHERE BZ = 0").toString(), "20240100");
}

TEST(LedgerExecutor, RegistersTheShippedFieldRowsOfTheComputedBooks)
{
    LedgerFixture fx;
    fx.setLengths("4");
    fx.tickSteps(kSpine);
    fx.addQueryDictionary();
    // Removes the field templates that the fixture supplied, so the counts below come from the
    // seeding alone.
    fx.db().exec("DELETE FROM zfind6 WHERE klx = 1");
    seedFieldTemplates(fx.db());
    seedFieldTemplates(fx.db());  // a second seeding adds nothing
    // The three tables have 15, 14 and 25 fields, together the 54 rows the run must later copy
    // into zfind2v2.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind6 WHERE klx = 1 AND knamee = 'flz'").toInt(), 15);
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind6 WHERE klx = 1 AND knamee = 'mxz'").toInt(), 14);
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind6 WHERE klx = 1 AND knamee = 'ccpk3'").toInt(), 25);
    // One stale kind-1 row, which the run must remove, and one kind-2 row, which it must leave
    // alone.
    fx.db().exec("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh) VALUES (1, '分类帐', 'flz', 99), "
                 "(2, '第1次中间结果库', 'zfindtwo1', 1)");
    fx.db().exec("INSERT INTO zfind3v2 (knamec, klx, bh) VALUES ('分类帐', 1, 1)");
    fx.addLine("20240110", "1", "1001", 30, 0);
    RecordingHost host;
    ASSERT_FALSE(runLedger(fx, host).failed);
    // Kind 1 is replaced as a whole; other kinds stay.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 1").toInt(), 54);
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 2").toInt(), 1);
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind3v2 WHERE klx = 1").toInt(), 0);
    EXPECT_EQ(fx.db().scalar("SELECT zdnamec FROM zfind2v2 WHERE klx = 1 AND knamee = 'flz' AND zdnamee = 'QMDFYE'")
                  .toString(),
              QStringLiteral("期末贷方余额"));
}

// The voucher table here has only date, code and the two amounts. Voucher number and summary are
// missing, yet the steps must run and fill those columns with NULL.
TEST(LedgerExecutor, AVoucherTableWithoutOptionalColumnsStillGivesItsLedger)
{
    LedgerFixture fx;
    fx.setLengths("3,5");
    fx.tickSteps(kSpine, "1", "1");
    fx.db().exec("DROP TABLE PZK");
    fx.db().exec("CREATE TABLE PZK (PZRQ TEXT, KMBH TEXT, JFJE REAL, DFJE REAL)");
    fx.db().exec("INSERT INTO PZK VALUES ('20240105', '10101', 100, 0), ('20240105', '101', 100, 0), "
                 "('20240105', '201', 0, 100)");
    RecordingHost host;
    LedgerRunReport r = runLedger(fx, host);
    ASSERT_FALSE(r.failed) << r.error.toStdString();
    // Without voucher numbers the parent line of 101 is still recognised as a repeat of 10101;
    // counting it would give 200.
    EXPECT_DOUBLE_EQ((readFlz(fx.db())[{"202401", "101"}].j), 100);
    // All three lines are in the detail ledger, including the parent line that the monthly sums
    // left out.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM MXZ WHERE BZ = 2 AND PZBH IS NULL AND ZY IS NULL").toInt(), 3);
}

// A voucher on 10090101 whose parents 1009 and 100901 are not in the chart:
// the parents still stand in every month, so each month's level-1 rows add
// up to the books' balance.
TEST(LedgerExecutor, CodesTheChartLacksStandInEveryMonth)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    fx.setLengths("4,6,8");
    fx.tickSteps(kSpine);
    fx.addQueryDictionary();
    Books b;
    b.lengths = {4, 6, 8};
    b.first = "202401";
    b.last = "202412";
    for (const auto &[code, name, dir] : {std::tuple{"1001", "库存现金", "借"}, std::tuple{"6001", "主营业务收入", "贷"}}) {
        fx.addAccount(code, QString::fromUtf8(name), QString::fromUtf8(dir));
        b.directions.insert(code, QString::fromUtf8(dir));
    }
    // Month by month the balance of 10090101 is 500, 500 and 500 - 40 = 460. February has no line
    // on it, which is the month where a row could go missing.
    const struct {
        const char *date, *no, *debit, *credit;
        double amount;
    } vouchers[] = {
        {"20240105", "1", "10090101", "6001", 500},
        {"20240210", "2", "1001", "6001", 100},
        {"20240315", "3", "1001", "10090101", 40},
    };
    for (const auto &v : vouchers) {
        fx.addLine(v.date, v.no, v.debit, v.amount, 0);
        fx.addLine(v.date, v.no, v.credit, 0, v.amount);
        b.lines.append({v.date, v.debit, v.amount, 0});
        b.lines.append({v.date, v.credit, 0, v.amount});
    }
    RecordingHost host;
    ASSERT_FALSE(runLedger(fx, host).failed);

    const auto got = readFlz(fx.db());
    for (const QString &month : {"202401", "202402", "202403"})
        for (const QString &code : {"1009", "100901", "10090101"}) {
            SCOPED_TRACE((month + " " + code).toStdString());
            ASSERT_TRUE(got.contains({month, code}));
            const FlzRow &r = got[{month, code}];
            // The child is the only source of movement, so both parents must show its balance in
            // all three months.
            EXPECT_NEAR(r.qmj - r.qmd, month == "202403" ? 460 : 500, 0.005);
        }
    expectLedgerEquals(got, b.expected());
    // In February the level-1 debits are 1001 with 100 and 1009 with 500, against 600 credit on
    // 6001. Without a row for 1009 that month would be off by 500.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM (SELECT YF FROM FLZ WHERE length(KMBH) = 4 GROUP BY YF "
                             "HAVING abs(TOTAL(QMJFYE) - TOTAL(QMDFYE)) > 0.005)")
                  .toInt(),
              0);
}

// The monthly sums are hashed in one pass over the vouchers instead of a
// GROUP BY sort; they must be the GROUP BY's to the last bit and in its row
// order. Both add in whole cents: 0.1 + 0.2 + 0.3 is 0.6, not the binary
// sum's 0.6000000000000001; key types or collations the hash does not
// handle go to the GROUP BY.
TEST(LedgerExecutor, MonthlySumsAreThoseOfTheGroupByToTheLastBit)
{
    const struct {
        const char *name, *codeColumn;
    } layouts[] = {
        {"text codes", "KMBH TEXT"},
        {"codes stored as numbers", "KMBH INTEGER"},
        {"codes compared without case", "KMBH TEXT COLLATE NOCASE"},
    };
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.name);
        LedgerFixture fx;
        fx.setLengths("4,6");
        fx.tickSteps({QStringLiteral("各月发生额汇总")});
        fx.db().exec(QStringLiteral("DROP TABLE PZK; CREATE TABLE PZK (PZRQ TEXT, PZBH TEXT, %1, KMMC TEXT, "
                                    "JFJE REAL DEFAULT 0, DFJE REAL DEFAULT 0)")
                         .arg(QString::fromUtf8(layout.codeColumn)));
        // The rows mix the awkward cases: NULL amounts, an amount given as text, a NULL code,
        // dates just outside the year, a date without a day that still sorts inside it, and codes
        // differing only in case. The credits 1e16, 1 and -1e16 add up to 0 in plain binary
        // arithmetic, so a different way of adding shows in the result.
        fx.db().exec("INSERT INTO PZK (PZRQ, KMBH, JFJE, DFJE) VALUES "
                     "('20240301', '1001', 0.1, 1e16), ('20240102', '100201', 0.7, NULL), "
                     "('20240301', '1001', 0.2, 1), ('20240115', 'a1', 3, 0), ('20240116', 'A1', 4, 0), "
                     "('20240301', '1001', 0.3, -1e16), ('20240131', '100201', 0.1, '12.5'), "
                     "('20240105', '银行01', 1, 2), ('20240105', '1001', NULL, NULL), "
                     "('20240420', '10010', 5, 0), ('20231231', '1001', 99, 0), ('20250101', '1001', 98, 0), "
                     "('20240102', NULL, 97, 0), ('202402', '1001', 0.3, 0.1), ('20240212', '1001', 0.2, 0.2), "
                     "('20240228', '1001', 0.1, 0.3), ('20240102', '100201', 0.2, 0)");
        // What the GROUP BY writes, into a twin of FLZLS2.
        fx.db().exec("CREATE TEMP TABLE want AS SELECT * FROM FLZLS2 WHERE 0");
        // Uses the same period bounds and grouping that the step has to reproduce. Rows are stored
        // in the order the GROUP BY delivers them, which the comparison by rowid relies on.
        fx.db().exec("INSERT INTO temp.want (JFFSE, DFFSE, YF, KMBH) SELECT money_total(JFJE), money_total(DFJE), "
                     "substr(PZRQ, 1, 6), KMBH FROM PZK WHERE KMBH IS NOT NULL AND "
                     "PZRQ BETWEEN '20240101' AND '20241231' GROUP BY substr(PZRQ, 1, 6), KMBH");

        RecordingHost host;
        // Built directly instead of through runLedger, because the selection is set between
        // prepare() and run(). prepare() chooses the steps itself, so setting them earlier would
        // be lost.
        LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
        ASSERT_TRUE(ex.prepare());
        for (int i = 0; i < LedgerStepCount; ++i)
            ex.setSelected(i, i == 0);
        const auto report = ex.run();
        ASSERT_FALSE(report.failed) << report.error.toStdString();

        // Renders rows as text for an exact comparison. The code's type name is included so that a
        // number and its text form differ, and 17 significant digits are enough to tell any two
        // doubles apart.
        auto rows = [&](const QString &sql) {
            QStringList out;
            auto st = fx.db().prepare(sql);
            while (st.next())
                out << QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(st.text(0), st.text(1), st.value(2).typeName())
                           .arg(st.real(3), 0, 'g', 17)
                           .arg(st.real(4), 0, 'g', 17);
            return out;
        };
        const QString read = "SELECT YF, KMBH, KMBH, JFFSE, DFFSE FROM %1 ORDER BY rowid";
        const QStringList got = rows(read.arg("FLZLS2"));
        EXPECT_EQ(got, rows(read.arg("temp.want")));
        // Guards against two empty lists being equal. The data gives eight groups, or seven where
        // a1 and A1 fall together without regard to case.
        EXPECT_GE(got.size(), 7);
        // March's 1001 debit 0.1 + 0.2 + 0.3 is the decimal sum.
        EXPECT_NE((0.1 + 0.2) + 0.3, 0.6);
        EXPECT_EQ(fx.db().scalar("SELECT JFFSE FROM FLZLS2 WHERE YF = '202403' AND KMBH = '1001'").toDouble(), 0.6);
    }
}
