// Cash and bank journals: small books whose every row is known, and the
// generated sample books against a journal computed here from PZK and KMYE.
#include "ledger/journals.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include "sampledata/sample_books.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <sqlite3.h>

using namespace ad;
using namespace ad::ledger;
namespace sd = ad::sampledata;

namespace {

// TMPDIR, where the program and SQLite put their scratch files, set for a scope.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const QString &path) : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_was(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TemporaryFolder()
    {
        if (m_had)
            qputenv("TMPDIR", m_was);
        else
            qunsetenv("TMPDIR");
    }

private:
    bool m_had;
    QByteArray m_was;
};

// The bytes of journal lines a build holds in memory, set for a scope: at 1
// every build moves its lines to a scratch file at its first voucher's end.
class HeldInMemory {
public:
    explicit HeldInMemory(std::size_t bytes) { holdJournalLinesInMemory(bytes); }
    ~HeldInMemory() { holdJournalLinesInMemory(kJournalLinesInMemory); }
};

struct Quiet : LedgerExecutor::Host {
    QStringList messages;
    void message(const QString &t) override { messages << t; }
};

const QStringList kSteps = {QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"),
                            QStringLiteral("计算期末余额"), QStringLiteral("生成明细帐"),
                            QStringLiteral("生成分类明细帐")};

LedgerRunReport runSteps(LedgerFixture &fx)
{
    Quiet host;
    LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
    return ex.execute();
}

qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

struct Row {
    QString pzrq, pzbh, zy, dfkm, fx;
    qint64 jf = 0, df = 0, ye = 0;
    bool operator==(const Row &o) const
    {
        return pzrq == o.pzrq && pzbh == o.pzbh && zy == o.zy && dfkm == o.dfkm && fx == o.fx && jf == o.jf &&
               df == o.df && ye == o.ye;
    }
};

std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << (QStringList{r.pzrq, r.pzbh, r.zy, r.dfkm, r.fx}.join('|')).toStdString() << " " << r.jf << "/"
              << r.df << " ye " << r.ye;
}

// The journal as the view reads it.
QVector<Row> readJournal(db::Database &db, const QString &table)
{
    QVector<Row> rows;
    auto st = db.prepare(QStringLiteral("SELECT PZRQ, PZBH, ZY, dfkm, fx, JFJE, DFJE, ye FROM %1 ORDER BY %2")
                             .arg(table, journalOrder()));
    while (st.next())
        rows.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), cents(st.real(5)),
                        cents(st.real(6)), cents(st.real(7))});
    return rows;
}

} // namespace

TEST(Journals, SmallBooksGiveEveryRow)
{
    LedgerFixture fx;
    fx.setLengths("4,6");
    fx.tickSteps(kSteps);
    fx.addAccount("1001", QStringLiteral("库存现金"));
    fx.addAccount("6001", QStringLiteral("主营业务收入"), QStringLiteral("贷"));
    fx.addAccount("2221", QStringLiteral("应交税费"), QStringLiteral("贷"));
    fx.addAccount("6602", QStringLiteral("管理费用"));
    fx.addOpening("1001", 1000, 0);
    auto line = [&](const char *date, const char *no, const char *code, const char *name, double j, double d) {
        fx.db().execute("INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE, ZUSEINDEX) "
                        "VALUES (?1, ?2, '记', '摘要', ?3, ?4, ?5, ?6, "
                        "(SELECT COUNT(*) + 1 FROM PZK))",
                        {date, no, code, QString::fromUtf8(name), j, d});
    };
    // A receipt names the sales account; a payment names the expense.
    line("20240105", "1", "1001", "库存现金", 500, 0);
    line("20240105", "1", "6001", "主营业务收入", 0, 500);
    line("20240105", "2", "6602", "管理费用", 300, 0);
    line("20240105", "2", "1001", "库存现金", 0, 300);
    // Number 10 comes after number 9 on one day. Of two credits, the one
    // equal to the cash debit names the contra; with none equal the first
    // line of the voucher does.
    line("20240210", "10", "1001", "库存现金", 300, 0);
    line("20240210", "10", "6001", "主营业务收入", 0, 200);
    line("20240210", "10", "2221", "应交税费", 0, 300);
    line("20240210", "9", "1001", "库存现金", 2000, 0);
    line("20240210", "9", "6001", "主营业务收入", 0, 1500);
    line("20240210", "9", "2221", "应交税费", 0, 500);
    // The balance falls below zero: shown positive on the credit side.
    line("20240320", "1", "6602", "管理费用", 4000, 0);
    line("20240320", "1", "1001", "库存现金", 0, 4000);
    // An old bank journal stays when the chart has no bank account.
    fx.db().exec("INSERT INTO yhrjz (PZRQ, ZY) VALUES ('20230101', '旧')");

    LedgerRunReport r = runSteps(fx);
    ASSERT_FALSE(r.failed) << r.error.toStdString();

    const QString 借 = QStringLiteral("借"), 贷 = QStringLiteral("贷");
    const QString sales = QStringLiteral("主营业务收入"), tax = QStringLiteral("应交税费"),
                  expense = QStringLiteral("管理费用"), 摘要 = QStringLiteral("摘要");
    const QVector<Row> want = {
        {"202401", "", QStringLiteral("年初余额"), "", 借, 0, 0, 100000},
        {"20240105", "1", 摘要, sales, 借, 50000, 0, 150000},
        {"20240105", "2", 摘要, expense, 借, 0, 30000, 120000},
        {QStringLiteral("20240105日计"), "", QStringLiteral("日计"), "", "", 50000, 30000, 0},
        {QStringLiteral("202401合计"), "", QStringLiteral("本月合计"), "", 借, 50000, 30000, 120000},
        {QStringLiteral("202401累计"), "", QStringLiteral("本期累计"), "", 借, 50000, 30000, 120000},
        {"20240210", "9", 摘要, sales, 借, 200000, 0, 320000},
        {"20240210", "10", 摘要, tax, 借, 30000, 0, 350000},
        {QStringLiteral("20240210日计"), "", QStringLiteral("日计"), "", "", 230000, 0, 0},
        {QStringLiteral("202402合计"), "", QStringLiteral("本月合计"), "", 借, 230000, 0, 350000},
        {QStringLiteral("202402累计"), "", QStringLiteral("本期累计"), "", 借, 280000, 30000, 350000},
        {"20240320", "1", 摘要, expense, 贷, 0, 400000, 50000},
        {QStringLiteral("20240320日计"), "", QStringLiteral("日计"), "", "", 0, 400000, 0},
        {QStringLiteral("202403合计"), "", QStringLiteral("本月合计"), "", 贷, 0, 400000, 50000},
        {QStringLiteral("202403累计"), "", QStringLiteral("本期累计"), "", 贷, 280000, 430000, 50000},
    };
    EXPECT_EQ(readJournal(fx.db(), "xjrjz"), want);
    EXPECT_EQ(fx.db().scalar("SELECT ZY FROM yhrjz").toString(), QStringLiteral("旧"));

    // A second run gives the same journal.
    ASSERT_FALSE(runSteps(fx).failed);
    EXPECT_EQ(readJournal(fx.db(), "xjrjz"), want);
}

TEST(Journals, ACreditOpeningRunsNegated)
{
    struct Case {
        const char *name;
        double openDebit, openCredit, debit;
        qint64 opening, after;  // shown amounts
        const char *openSide, *afterSide;
    } cases[] = {
        {"credit", 0, 100, 30, 10000, 7000, "贷", "贷"},
        {"credit turning debit", 0, 100, 250, 10000, 15000, "贷", "借"},
        {"both sides net", 800, 300, 0.5, 50000, 50050, "借", "借"},
        {"nothing", 0, 0, 20, 0, 2000, "平", "借"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LedgerFixture fx;
        fx.setLengths("4");
        fx.tickSteps(kSteps);
        fx.addAccount("1002", QStringLiteral("银行存款"));
        fx.addAccount("6001", QStringLiteral("主营业务收入"), QStringLiteral("贷"));
        fx.addOpening("1002", c.openDebit, c.openCredit);
        fx.addLine("20240301", "1", "1002", c.debit, 0);
        fx.addLine("20240301", "1", "6001", 0, c.debit);
        ASSERT_FALSE(runSteps(fx).failed);
        const QVector<Row> rows = readJournal(fx.db(), "yhrjz");
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(rows[0].zy, QStringLiteral("年初余额"));
        EXPECT_EQ(rows[0].ye, c.opening);
        EXPECT_EQ(rows[0].fx, QString::fromUtf8(c.openSide));
        EXPECT_EQ(rows[1].ye, c.after);
        EXPECT_EQ(rows[1].fx, QString::fromUtf8(c.afterSide));
        // The month total closes where the last line does.
        EXPECT_EQ(rows.last().ye, c.after);
    }
}

// ---------------------------------------------------------------------------
// Sample books against a journal computed here.

namespace {

struct Line {
    QString date, number, type, code, name;
    qint64 jf, df, serial;
};

// The journal of an account computed from the voucher lines and KMYE alone.
QVector<Row> expectedJournal(db::Database &db, const QString &account, const QString &firstMonth, int year)
{
    QVector<Line> all;
    auto st = db.prepare("SELECT PZRQ, PZBH, PZLX, KMBH, KMMC, JFJE, DFJE, ZUSEINDEX FROM PZK");
    while (st.next())
        all.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), cents(st.real(5)),
                       cents(st.real(6)), st.integer(7)});
    QMap<QString, QVector<Line>> vouchers;
    for (const Line &l : all)
        vouchers[l.date + '|' + l.type + '|' + l.number].push_back(l);
    for (auto &v : vouchers)
        std::sort(v.begin(), v.end(), [](const Line &a, const Line &b) { return a.serial < b.serial; });

    QVector<Line> mine;
    for (const Line &l : all)
        if (l.code.startsWith(account))
            mine.push_back(l);
    std::sort(mine.begin(), mine.end(), [](const Line &a, const Line &b) {
        return std::make_tuple(a.date, a.number.size(), a.number, a.type, a.serial) <
               std::make_tuple(b.date, b.number.size(), b.number, b.type, b.serial);
    });

    qint64 opening = 0;
    auto ob = db.prepare("SELECT KMBH, NCJFYE, NCDFYE FROM KMYE");
    while (ob.next())
        if (ob.text(0).trimmed().startsWith(account))
            opening += cents(ob.real(1)) - cents(ob.real(2));

    auto side = [](qint64 v) {
        return v > 0 ? QStringLiteral("借") : v < 0 ? QStringLiteral("贷") : QStringLiteral("平");
    };
    QVector<Row> out;
    out.push_back({firstMonth, "", QStringLiteral("年初余额"), "", side(opening), 0, 0, std::abs(opening)});
    qint64 balance = opening, ytdJ = 0, ytdD = 0;
    QMap<QString, QPair<qint64, qint64>> days, months;
    QVector<Row> lines;
    for (const Line &l : mine) {
        balance += l.jf - l.df;
        QString contra;
        const auto &v = vouchers[l.date + '|' + l.type + '|' + l.number];
        if (l.jf != 0)
            for (const Line &o : v)
                if (o.code != l.code && o.df == l.jf) {
                    contra = o.name;
                    break;
                }
        if (contra.isEmpty())
            for (const Line &o : v)
                if (o.code != l.code) {
                    contra = o.name;
                    break;
                }
        lines.push_back({l.date, l.number, {}, contra, side(balance), l.jf, l.df, std::abs(balance)});
        days[l.date.left(8)].first += l.jf;
        days[l.date.left(8)].second += l.df;
        if (l.date.startsWith(QString::number(year))) {
            months[l.date.left(6)].first += l.jf;
            months[l.date.left(6)].second += l.df;
        }
    }
    out += lines;
    for (auto it = days.begin(); it != days.end(); ++it)
        out.push_back({it.key() + QStringLiteral("日计"), "", QStringLiteral("日计"), "", "", it->first, it->second, 0});
    qint64 closing = opening;
    for (auto it = months.begin(); it != months.end(); ++it) {
        ytdJ += it->first;
        ytdD += it->second;
        closing = opening + ytdJ - ytdD;
        out.push_back({it.key() + QStringLiteral("合计"), "", QStringLiteral("本月合计"), "", side(closing), it->first,
                       it->second, std::abs(closing)});
        out.push_back({it.key() + QStringLiteral("累计"), "", QStringLiteral("本期累计"), "", side(closing), ytdJ, ytdD,
                       std::abs(closing)});
    }
    std::stable_sort(out.begin(), out.end(), [](const Row &a, const Row &b) {
        return std::make_tuple(a.pzrq.toUtf8(), a.pzbh.size(), a.pzbh) <
               std::make_tuple(b.pzrq.toUtf8(), b.pzbh.size(), b.pzbh);
    });
    return out;
}

} // namespace

class JournalsOnSampleBooks : public ::testing::TestWithParam<unsigned> {};

// The generated small books in a project whose template ticks the journal steps.
struct SampleLedger {
    explicit SampleLedger(unsigned variants = sd::NoVariant)
        : options(smallBooks(variants)),
          fx(QStringLiteral("样本模板"),
             QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12))
    {
        QStringList lengths;
        for (int n : sd::codeLevels())
            lengths << QString::number(n);
        fx.setLengths(lengths.join(','));
        fx.tickSteps(kSteps);
    }
    static sd::Options smallBooks(unsigned variants)
    {
        sd::Options o;
        o.lines = sd::kSmallLines;
        o.variants = variants;
        return o;
    }
    void writeBooks() { sd::writeProjectBooks(fx.db(), options); }

    sd::Options options;
    LedgerFixture fx;
};

TEST_P(JournalsOnSampleBooks, EqualTheJournalComputedFromTheVouchers)
{
    SampleLedger sample(GetParam());
    LedgerFixture &fx = sample.fx;
    const sd::Options &options = sample.options;
    // The books keep openings on bottom-level accounts.
    fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
    sample.writeBooks();
    ASSERT_FALSE(runSteps(fx).failed);

    const QString first = QString::number(options.year) + "01";
    for (const auto &[account, table] : {std::pair{"1001", "xjrjz"}, std::pair{"1002", "yhrjz"}}) {
        SCOPED_TRACE(table);
        const QVector<Row> got = readJournal(fx.db(), table);
        const QVector<Row> want = expectedJournal(fx.db(), account, first, options.year);
        ASSERT_GT(want.size(), 40);
        ASSERT_EQ(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i) {
            Row g = got[i];
            g.zy.clear();  // the voucher summary is copied as it is
            Row w = want[i];
            if (w.pzbh.isEmpty())
                g.zy = got[i].zy;
            ASSERT_EQ(g, w) << "row " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, JournalsOnSampleBooks, ::testing::Values(sd::NoVariant, sd::CreditOpening));

// ---------------------------------------------------------------------------
// Contra accounts on awkward vouchers against their definition written as
// one query per line: a voucher's lines apart in PZK, a day met again, serials against the
// order of PZK, equal serials, names left to the chart, lines without a
// code, cash paid into the bank, and books without voucher numbers.

namespace {

// The contra account of every journal line by its definition, and the
// balance after it, keyed by the journal row.
QMap<qint64, QPair<QVariant, double>> definedJournal(db::Database &db, const QString &table, double opening,
                                                     bool byNumber)
{
    const QString match =
        QStringLiteral("l.pzrq = j.PZRQ AND l.pzlx = j.PZLX%1").arg(byNumber ? " AND l.pzbh = j.PZBH" : "");
    const QString lines = "(SELECT p.rowid AS rid, p.PZRQ AS pzrq, p.PZLX AS pzlx, p.PZBH AS pzbh, p.KMBH AS kmbh, "
                          "  CASE WHEN p.KMMC IS NULL OR p.KMMC = '' "
                          "       THEN (SELECT MIN(KMMC) FROM KMK WHERE KMK.KMBH = p.KMBH) ELSE p.KMMC END AS kmmc, "
                          "  COALESCE(p.DFJE, 0) AS dfje, COALESCE(p.ZUSEINDEX, p.rowid) AS serial FROM PZK p)";
    auto st = db.prepare(
        QStringLiteral("SELECT j.rowid, COALESCE("
                       "  CASE WHEN j.JFJE <> 0 THEN NULLIF((SELECT l.kmmc FROM %2 l WHERE %3 AND l.kmbh <> j.KMBH "
                       "    AND l.dfje = j.JFJE ORDER BY l.serial, l.rid LIMIT 1), '') END, "
                       "  (SELECT l.kmmc FROM %2 l WHERE %3 AND l.kmbh <> j.KMBH ORDER BY l.serial, l.rid LIMIT 1)), "
                       "  ROUND(?1 + SUM(j.JFJE - j.DFJE) OVER (ORDER BY %4, j.rowid), 2) "
                       "FROM %1 j WHERE zuseindex IS NOT NULL")
            .arg(table, lines, match, journalOrder()));
    st.bind(1, opening);
    QMap<qint64, QPair<QVariant, double>> rows;
    while (st.next())
        rows[st.integer(0)] = {st.value(1), st.real(2)};
    return rows;
}

} // namespace

TEST(Journals, ContraAccountsAndBalancesFollowTheirDefinitionOnAwkwardVouchers)
{
    for (const bool numbered : {true, false})
    for (const std::size_t held : {kJournalLinesInMemory, std::size_t(1)}) {
        SCOPED_TRACE(numbered ? "numbered vouchers" : "no voucher numbers");
        SCOPED_TRACE(held == 1 ? "lines in a scratch file" : "lines in memory");
        const HeldInMemory bound(held);
        LedgerFixture fx;
        fx.setLengths("4,6");
        fx.tickSteps(kSteps);
        fx.addAccount("1001", QStringLiteral("库存现金"));
        fx.addAccount("100101", QStringLiteral("人民币"));
        fx.addAccount("1002", QStringLiteral("银行存款"));
        fx.addAccount("6001", QStringLiteral("主营业务收入"), QStringLiteral("贷"));
        fx.addAccount("2221", QStringLiteral("应交税费"), QStringLiteral("贷"));
        fx.addAccount("6602", QStringLiteral("管理费用"));
        fx.addOpening("1001", 800, 0);
        fx.addOpening("1002", 0, 50);
        struct Line {
            const char *date, *number, *code, *name;
            double debit, credit;
            QVariant serial;
        };
        const QVariant none;
        // Rows in the order PZK holds them.
        const Line lines[] = {
            // Voucher 1's lines lie apart: its sales line comes after voucher 2.
            {"20240105", "1", "1001", "库存现金", 300, 0, 1},
            {"20240105", "2", "6602", "管理费用", 120, 0, 10},
            {"20240105", "2", "1001", "", 0, 120, 11},  // name from the chart
            {"20240105", "1", "6001", "主营业务收入", 0, 300, 2},
            {"20240105", "8", "6001", "主营业务收入", 0, 25, 71},
            // Serials against the order of PZK: the tax line comes first.
            {"20240106", "3", "1001", "库存现金", 200, 0, 22},
            {"20240106", "3", "6001", "主营业务收入", 0, 200, 21},
            {"20240106", "3", "2221", "应交税费", 0, 200, 20},
            // The equal credit has no name anywhere: the first other line names it.
            {"20240107", "4", "1001", "库存现金", 90, 0, 30},
            {"20240107", "4", "6602", "管理费用", 0, 10, 31},
            {"20240107", "4", "9999", "", 0, 90, 32},
            // Cash paid into the bank, and cash moved between its own sub-accounts.
            {"20240108", "5", "1002", "银行存款", 500, 0, 40},
            {"20240108", "5", "1001", "库存现金", 0, 500, 41},
            {"20240108", "6", "100101", "人民币", 70, 0, 50},
            {"20240108", "6", "1001", "库存现金", 0, 70, 51},
            // Equal serials, a line without a code and one without a serial.
            {"20240109", "7", "", "无科目", 0, 40, 60},
            {"20240109", "7", "6001", "主营业务收入", 0, 40, 60},
            {"20240109", "7", "1001", "库存现金", 40, 0, none},
            {"20240109", "7", "1001", "库存现金", 15, 0, 60},
            {"20240109", "7", "2221", "应交税费", 0, 15, 61},
            // A day met again: voucher 8 began among the first lines.
            {"20240105", "8", "1001", "库存现金", 25, 0, 70},
        };
        for (const Line &l : lines)
            fx.db().execute("INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE, ZUSEINDEX) "
                            "VALUES (?1, ?2, '记', '摘要', NULLIF(?3, ''), ?4, ?5, ?6, ?7)",
                            {l.date, numbered ? QVariant(l.number) : QVariant(), l.code, QString::fromUtf8(l.name),
                             l.debit, l.credit, l.serial});

        ASSERT_FALSE(runSteps(fx).failed);
        for (const auto &[table, opening] : {std::pair{"xjrjz", 800.0}, std::pair{"yhrjz", -50.0}}) {
            SCOPED_TRACE(table);
            const auto want = definedJournal(fx.db(), table, opening, numbered);
            ASSERT_FALSE(want.isEmpty());
            auto st = fx.db().prepare(QStringLiteral("SELECT rowid, dfkm, ye, fx FROM %1 WHERE zuseindex IS NOT NULL")
                                          .arg(table));
            int rows = 0;
            while (st.next()) {
                ++rows;
                const auto w = want.value(st.integer(0));
                EXPECT_EQ(st.value(1), w.first) << "row " << st.integer(0);
                EXPECT_DOUBLE_EQ(st.real(2), std::abs(w.second)) << "row " << st.integer(0);
                EXPECT_EQ(st.text(3), w.second > 0.001    ? QStringLiteral("借")
                                      : w.second < -0.001 ? QStringLiteral("贷")
                                                          : QStringLiteral("平"));
            }
            EXPECT_EQ(rows, want.size());
        }
        if (!numbered)
            continue;
        // The figures an auditor reads off the cash journal.
        auto contra = [&](const char *table, const char *number, double debit) {
            return fx.db()
                .scalar(QStringLiteral("SELECT dfkm FROM %1 WHERE PZBH = ?1 AND JFJE = ?2").arg(table),
                        {number, debit})
                .toString();
        };
        EXPECT_EQ(contra("xjrjz", "1", 300), QStringLiteral("主营业务收入"));
        EXPECT_EQ(contra("xjrjz", "3", 200), QStringLiteral("应交税费"));
        EXPECT_EQ(contra("xjrjz", "4", 90), QStringLiteral("管理费用"));
        EXPECT_EQ(contra("xjrjz", "5", 0), QStringLiteral("银行存款"));
        EXPECT_EQ(contra("yhrjz", "5", 500), QStringLiteral("库存现金"));
        EXPECT_EQ(contra("xjrjz", "6", 70), QStringLiteral("库存现金"));
        EXPECT_EQ(contra("xjrjz", "7", 40), QStringLiteral("主营业务收入"));
        EXPECT_EQ(contra("xjrjz", "8", 25), QStringLiteral("主营业务收入"));
    }
}

// Journal lines keep the values of their voucher lines as the journal's
// columns take them from PZK, type for type, in books whose PZK keeps
// values of any type: names left to the chart, NULL amounts, numbers in
// text columns, blobs. Balances are to the cent, so that amounts whose
// binary sum is off by a little show no side and no stray figure.
static QStringList journalRows(db::Database &db);

TEST(Journals, LinesKeepTheVoucherValuesOfEveryType)
{
    LedgerFixture fx;
    fx.setLengths("4,6");
    fx.tickSteps(kSteps);
    fx.addAccount("1001", QStringLiteral("库存现金"));
    fx.addAccount("1002", QStringLiteral("银行存款"));
    fx.addAccount("6001", QStringLiteral("主营业务收入"), QStringLiteral("贷"));
    fx.addOpening("1001", 800, 0);
    // A PZK whose columns have no type, as a template may lay it out.
    fx.db().exec("DROP TABLE PZK");
    fx.db().exec("CREATE TABLE PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE, ZUSEINDEX)");
    fx.db().exec("INSERT INTO PZK VALUES "
                 "('20240105', '1', '记', '摘要', '1001', NULL, 100, 0, 1), "
                 "('20240105', '1', '记', NULL, '6001', '主营业务收入', 0, 100, 2), "
                 "('20240105', 2, '记', X'00ff', '1001', '', NULL, 30, NULL), "
                 "(20240106, 3.0, 5, 7, 1001, 8, '12.5', '0', 'x'), "
                 "('20240107', '4', '记', '  ', '100199', '   ', 0, 40, 7), "
                 "('20240107', '4', '记', '', '100198', NULL, 40, NULL, 8), "
                 "('20240108', '5', '记', 'x', '1002', '银行存款', 0.1, 0, 10), "
                 "('20240108', '6', '记', 'x', '1002', '银行存款', 0.2, 0, 11), "
                 "('20240108', '7', '记', 'x', '1002', '银行存款', 0, 0.4, 12), "
                 "('20240108', '8', '记', 'x', '1002', '银行存款', 0.1, 0, 13), "
                 "('20240109', '9', '记', 'abc', '1002', X'41', 'abc', 2.25, 3.5)");
    ASSERT_FALSE(runSteps(fx).failed);

    auto quoted = [&](const QString &from) {
        QStringList rows;
        auto st = fx.db().prepare(QStringLiteral("SELECT quote(zuseindex), quote(PZRQ), quote(PZBH), quote(PZLX), "
                                                 "quote(KMBH), quote(KMMC), quote(ZY), quote(JFJE), quote(DFJE) "
                                                 "FROM %1 ORDER BY rowid")
                                      .arg(from));
        while (st.next()) {
            QStringList row;
            for (int c = 0; c < st.columnCount(); ++c)
                row << st.text(c);
            rows << row.join('|');
        }
        return rows;
    };
    for (const auto &[table, code, lines] : {std::tuple{"xjrjz", "1001", 5}, std::tuple{"yhrjz", "1002", 5}}) {
        SCOPED_TRACE(table);
        // The lines as the journal's columns take them from PZK by INSERT … SELECT.
        fx.db().exec(QStringLiteral("CREATE TEMP TABLE want AS SELECT zuseindex, PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, "
                                    "JFJE, DFJE FROM %1 WHERE 0")
                         .arg(table));
        fx.db().execute("INSERT INTO temp.want SELECT COALESCE(p.ZUSEINDEX, p.rowid), p.PZRQ, p.PZBH, p.PZLX, "
                        "  p.KMBH, CASE WHEN p.KMMC IS NULL OR p.KMMC = '' "
                        "    THEN (SELECT MIN(KMMC) FROM KMK WHERE KMK.KMBH = p.KMBH) ELSE p.KMMC END, "
                        "  p.ZY, COALESCE(p.JFJE, 0), COALESCE(p.DFJE, 0) FROM PZK p "
                        "WHERE typeof(p.KMBH) <> 'blob' AND substr(p.KMBH, 1, length(?1)) = ?1 ORDER BY p.rowid",
                        {code});
        const QStringList want = quoted("temp.want");
        EXPECT_EQ(want.size(), lines);
        EXPECT_EQ(quoted(QStringLiteral("%1 WHERE zuseindex IS NOT NULL").arg(table)), want);
        fx.db().exec("DROP TABLE temp.want");
    }
    // The figures an auditor reads: names from the chart, and balances to the cent.
    EXPECT_EQ(fx.db().scalar("SELECT group_concat(quote(KMMC), ',') FROM (SELECT KMMC FROM xjrjz "
                             "WHERE zuseindex IS NOT NULL ORDER BY rowid)")
                  .toString(),
              QStringLiteral("'库存现金','库存现金','8','   ',NULL"));
    QStringList sides;
    QVector<double> balances;
    auto st = fx.db().prepare("SELECT fx, ye FROM yhrjz WHERE zuseindex IS NOT NULL ORDER BY rowid");
    while (st.next()) {
        sides << st.text(0);
        balances << st.real(1);
    }
    EXPECT_EQ(sides, (QStringList{"借", "借", "贷", "平", "贷"}));
    const QVector<double> rounded{0.1, 0.3, 0.1, 0, 2.25};
    ASSERT_EQ(balances.size(), rounded.size());
    for (int i = 0; i < rounded.size(); ++i)
        EXPECT_EQ(balances[i], rounded[i]) << "line " << i;

    // Held in a scratch file, the lines come out the same, every value with its type.
    const QStringList inMemory = journalRows(fx.db());
    {
        const HeldInMemory bound(1);
        buildJournals(fx.db());
    }
    EXPECT_EQ(journalRows(fx.db()), inMemory);
}

// The step frees the old journals without zeroing them, and puts the
// connection's own setting back when it ends, a failed step too.
TEST(Journals, TheStepPutsBackTheConnectionSettingHoweverItEnds)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed step" : "step done");
        LedgerFixture fx;
        fx.setLengths("4,6");
        fx.tickSteps(kSteps);
        fx.addAccount("1001", QStringLiteral("库存现金"));
        fx.addAccount("1002", QStringLiteral("银行存款"));
        fx.addLine("20240105", "1", "1001", 500, 0);
        fx.addLine("20240105", "1", "1002", 0, 500);
        const QVariant setting = fx.db().scalar("PRAGMA secure_delete");
        if (fails)
            fx.db().exec("DROP TABLE yhrjz");
        const LedgerRunReport report = runSteps(fx);
        EXPECT_EQ(report.failed, fails);
        EXPECT_EQ(fx.db().scalar("PRAGMA secure_delete"), setting);
        // The cash journal written before the failure is undone with the step.
        EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM xjrjz").toInt() > 0, !fails);
    }
}

// The journals read ahead on a connection of their own equal the journals
// read in the step; when the chart names another cash account by the time
// they are built, the lines are read again for it.
TEST(Journals, ReadAheadGivesTheJournalsOfTheBooksAsTheyAreWhenBuilt)
{
    SampleLedger sample;
    LedgerFixture &fx = sample.fx;
    sample.writeBooks();
    ASSERT_FALSE(runSteps(fx).failed);
    auto snapshot = [&] {
        QStringList all;
        for (const char *table : {"xjrjz", "yhrjz"}) {
            auto st = fx.db().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
            while (st.next()) {
                QStringList row;
                for (int c = 0; c < st.columnCount(); ++c)
                    row << st.value(c).toString();
                all << row.join('|');
            }
        }
        return all;
    };

    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "cash account renamed after the read" : "books unchanged");
        auto ahead = prefetchJournals(fx.db());
        ASSERT_TRUE(ahead);
        // The journals' own tables are written by others while the read runs.
        fx.db().exec("DELETE FROM xjrjz");
        if (renamed)
            fx.db().exec("UPDATE KMK SET KMMC = '备用' WHERE KMBH = '1001'");
        buildJournals(fx.db(), {}, ahead);
        const QStringList got = snapshot();
        buildJournals(fx.db());
        EXPECT_EQ(got, snapshot());
        ASSERT_GT(got.size(), 40);
    }

    // The lines read, ahead or in the step, wait in scratch files of the
    // temporary folder, which go with the build.
    {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const TemporaryFolder in(folder.path());
        const HeldInMemory bound(1);
        const QStringList want = snapshot();
        {
            auto ahead = prefetchJournals(fx.db());
            ASSERT_TRUE(ahead);
            writeJournalsAhead(ahead);
            fx.db().exec("DELETE FROM xjrjz; DELETE FROM yhrjz");
            {
                const AttachedJournals attached(fx.db(), ahead);
                buildJournals(fx.db(), {}, ahead);
            }
            EXPECT_EQ(snapshot(), want);
        }
        fx.db().exec("DELETE FROM xjrjz; DELETE FROM yhrjz");
        buildJournals(fx.db());
        EXPECT_EQ(snapshot(), want);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Inside a transaction the vouchers may be uncommitted: nothing is read ahead.
    db::Transaction tx(fx.db());
    EXPECT_FALSE(prefetchJournals(fx.db()));
}

// Every row of both journals in row order, each value exactly with its type.
static QStringList journalRows(db::Database &db)
{
    QStringList all;
    for (const char *table : {"xjrjz", "yhrjz"}) {
        auto st = db.prepare(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(table));
        while (st.next()) {
            QStringList row;
            for (int c = 0; c < st.columnCount(); ++c) {
                sqlite3_value *v = sqlite3_column_value(st.handle(), c);
                const int type = sqlite3_value_type(v);
                row << QString::number(type) + ':' +
                           (type == SQLITE_FLOAT ? QString::number(sqlite3_value_double(v), 'g', 17)
                                                 : st.value(c).toString());
            }
            all << row.join('|');
        }
    }
    return all;
}

// The journals written ahead into a file of their own while the detail
// ledger is built, then copied in, equal those the step writes itself; when
// the monthly ledger has changed meanwhile, the step writes them anew.
TEST(Journals, WrittenAheadEqualThoseWrittenInTheStep)
{
    SampleLedger sample;
    LedgerFixture &fx = sample.fx;
    sample.writeBooks();
    ASSERT_FALSE(runSteps(fx).failed);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "opening changed after the write began" : "ledger unchanged");
        auto ahead = prefetchJournals(fx.db());
        ASSERT_TRUE(ahead);
        writeJournalsAhead(ahead);
        if (changed)
            fx.db().exec("UPDATE FLZ SET NCJFYE = NCJFYE + 100 WHERE KMBH = '1001'");
        QStringList got;
        {
            const AttachedJournals attached(fx.db(), ahead);
            // Changed while the write ran, they may have been written from
            // either ledger; only those of the ledger now held are copied.
            if (!changed) {
                EXPECT_TRUE(fx.db().isAttached("journals_ahead"));
            }
            fx.db().exec("DELETE FROM xjrjz");
            buildJournals(fx.db(), {}, ahead);
            got = journalRows(fx.db());
        }
        EXPECT_FALSE(fx.db().isAttached("journals_ahead"));
        buildJournals(fx.db());
        EXPECT_EQ(got, journalRows(fx.db()));
        ASSERT_GT(got.size(), 40);
    }
}
