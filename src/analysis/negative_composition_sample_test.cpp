// The negative-amount and composition analyses on the README's path: a fresh
// installation, 示例公司 2023 registered with 标准SQLite格式, the accounting
// flow on the generated small books (seed 7) — all through adtool — as it
// stands (voucher lines named by their leaf account), and again with the
// account step 科目内容含多级 ticked with the voucher library's name pair as
// a user sets it, then the account and ledger runs (full names). Expected
// figures come from the generator's oracle files.
#include "analysis/negative_analysis.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_sample.h"
#include "testkit/temp_install.h"

#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
namespace sd = ad::sampledata;

namespace {

using testkit::adtool;

// Tab-separated output: the header line, then rows (up to a "#" line).
struct Table {
    QStringList header;
    QVector<QStringList> rows;
    QString rest;  // what follows a "#" line
    QString cell(int row, const QString &column) const { return rows[row].value(int(header.indexOf(column))); }
};

Table table(const QString &out)
{
    Table t;
    QStringList lines = out.split('\n');
    if (lines.isEmpty())
        return t;
    t.header = lines.takeFirst().split('\t');
    while (!lines.isEmpty()) {
        const QString l = lines.takeFirst();
        if (l.startsWith('#')) {
            t.rest = l + '\n' + lines.join('\n');
            break;
        }
        if (!l.isEmpty())
            t.rows << l.split('\t');
    }
    return t;
}

qint64 cents(const QString &text)
{
    return text.isEmpty() ? 0 : std::llround(text.toDouble() * 100);
}

struct Sample : testkit::AdtoolSample {
    QString oracleDir;
    // fullNames: the account step with 科目内容含多级 after the first run.
    Sample(unsigned variants, bool fullNames) : AdtoolSample(variants), oracleDir(books + "/oracle")
    {
        if (!fullNames)
            return;
        const QString t = templateName();
        // The voucher library's 科目名称 with its 科目编号, as the
        // account-template editor offers them from the query dictionary.
        auto db = open();
        const QString library =
            db->scalar("SELECT knamec FROM zfind1v2 WHERE upper(knamee) = 'PZK' AND klx = 0").toString();
        auto caption = [&](const char *field) {
            return db->scalar("SELECT zdnamec FROM zfind2v2 WHERE upper(knamee) = 'PZK' AND klx = 0 AND "
                              "upper(zdnamee) = ?1",
                              {field})
                .toString();
        };
        const QString pair = library + "." + caption("KMMC") + "=" + library + "." + caption("KMBH");
        db.reset();
        adtool(home, {"template", "accounts", "--template", t, "--tick", QStringLiteral("科目内容含多级"), "--name-pair",
                      pair});
        adtool(home, {"accounts", "--project", key});
        adtool(home, {"ledger", "--project", key});
    }
};

bool adtoolBuilt()
{
    return QFileInfo::exists(testkit::adtoolPath());
}

} // namespace

TEST(NegativeOnSample, ListsExactlyTheReversedLinesWithTheirStatistics)
{
    if (!adtoolBuilt())
        GTEST_SKIP() << "adtool not built";
    for (const bool fullNames : {false, true}) {
    SCOPED_TRACE(fullNames ? "科目内容含多级" : "README");
    Sample s(sd::NegativeAmounts, fullNames);
    const sd::Summary summary = sd::readOracleSummary(s.oracleDir);
    ASSERT_EQ(summary.negativeLines.size(), 4);
    // The first-level names of the oracle's chart.
    QMap<QString, QString> firstLevel;
    for (const sd::BalanceRow &r : sd::readOracleBalances(s.oracleDir))
        if (r.level == 1)
            firstLevel[r.kmbh] = r.kmmc;

    const Table listed = table(adtool(s.home, {"negative", "--project", s.key, "--from", "20230101", "--to", "20231231"}));
    ASSERT_EQ(listed.header, QStringList({"日期", "凭证编号", "凭证类型", "摘要", "科目编号", "科目名称", "借方金额",
                                          "贷方金额"}));
    QStringList got, want;
    for (int r = 0; r < listed.rows.size(); ++r) {
        got << QStringList{listed.cell(r, "日期"), listed.cell(r, "凭证编号"), listed.cell(r, "科目编号"),
                           QString::number(cents(listed.cell(r, "借方金额"))),
                           QString::number(cents(listed.cell(r, "贷方金额")))}
                   .join(' ');
        // Full names after the account step: the first level before "-".
        if (fullNames)
            EXPECT_EQ(analysis::FirstString(listed.cell(r, "科目名称")),
                      firstLevel.value(listed.cell(r, "科目编号").left(4)));
    }
    // Sums per first-level name, by hand from the oracle: the chart's name of
    // the line's first-level code, whether the line carries the leaf alone or
    // the full name; in the order of the codes, each in the category of the
    // code where it is first met.
    struct Sums {
        QString name, category;
        qint64 debit = 0, credit = 0;
    };
    QVector<Sums> byName;
    qint64 debitTotal = 0, creditTotal = 0;
    QVector<sd::NegativeLine> byCode = summary.negativeLines;
    std::stable_sort(byCode.begin(), byCode.end(), [](const auto &a, const auto &b) { return a.kmbh < b.kmbh; });
    for (const sd::NegativeLine &l : byCode) {
        want << QStringList{l.pzrq, l.pzbh, l.kmbh, QString::number(l.debit), QString::number(l.credit)}.join(' ');
        const QString name = firstLevel.value(l.kmbh.left(4));
        auto it = std::find_if(byName.begin(), byName.end(), [&](const Sums &s) { return s.name == name; });
        if (it == byName.end())
            it = byName.insert(byName.end(), Sums{name, l.kmbh.left(1)});
        it->debit += l.debit;
        it->credit += l.credit;
        debitTotal += l.debit;
        creditTotal += l.credit;
    }
    got.sort();
    want.sort();
    EXPECT_EQ(got, want);

    // Statistics: per first-level account in code order, a subtotal per
    // category, the total; amounts and percentages recomputed here.
    const Table stats = table(
        adtool(s.home, {"negative", "--project", s.key, "--from", "20230101", "--to", "20231231", "--stats"}));
    QStringList expected;
    auto pct = [](qint64 part, qint64 total) {
        return total == 0 ? QString() : QString::number(double(part) / double(total) * 100, 'f', 2);
    };
    auto row = [&](const QString &name, qint64 d, qint64 c, bool full) {
        const bool showDebit = full || d != 0, showCredit = full || c != 0 || d == 0;
        return QStringList{name, showDebit ? QString::number(d) : QString(), showDebit ? pct(d, debitTotal) : QString(),
                           showCredit ? QString::number(c) : QString(), showCredit ? pct(c, creditTotal) : QString()}
            .join('|');
    };
    QString category;
    qint64 cd = 0, cc = 0;
    for (const Sums &it : std::as_const(byName)) {
        if (!category.isEmpty() && it.category != category) {
            expected << row(analysis::subtotalLabel(), cd, cc, true);
            cd = cc = 0;
        }
        category = it.category;
        expected << row(it.name, it.debit, it.credit, false);
        cd += it.debit;
        cc += it.credit;
    }
    expected << row(analysis::subtotalLabel(), cd, cc, true) << row(analysis::totalLabel(), debitTotal, creditTotal, true);
    QStringList actual;
    for (const QStringList &r : stats.rows) {
        auto amount = [&](int i) { return r.value(i).isEmpty() ? QString() : QString::number(cents(r.value(i))); };
        auto percent = [&](int i) {
            return r.value(i).isEmpty() ? QString() : QString::number(r.value(i).toDouble(), 'f', 2);
        };
        actual << QStringList{r.value(0), amount(1), percent(2), amount(3), percent(4)}.join('|');
    }
    EXPECT_EQ(actual, expected);

    // The lines of one reversed voucher, whatever their amounts.
    const sd::NegativeLine &first = summary.negativeLines.first();
    const Table voucher = table(adtool(s.home, {"negative", "--project", s.key, "--from", "20230101", "--to", "20231231",
                                                "--voucher", first.pzrq + "," + first.pzbh + "," + first.pzlx}));
    EXPECT_EQ(voucher.rows.size(), 2);

    // Choosing a first-level account lists its lines, by name or by code.
    QMap<QString, int> linesOfFirstLevel;
    for (const sd::NegativeLine &l : summary.negativeLines)
        ++linesOfFirstLevel[l.kmbh.left(4)];
    for (auto it = linesOfFirstLevel.begin(); it != linesOfFirstLevel.end(); ++it) {
        const Table one = table(adtool(s.home, {"negative", "--project", s.key, "--from", "20230101", "--to",
                                                "20231231", "--account", firstLevel.value(it.key())}));
        EXPECT_EQ(one.rows.size(), it.value()) << it.key().toStdString();
        const Table byCode = table(adtool(s.home, {"negative", "--project", s.key, "--from", "20230101", "--to",
                                                   "20231231", "--account", it.key()}));
        EXPECT_EQ(byCode.rows, one.rows) << it.key().toStdString();
    }
    }
}

TEST(CompositionOnSample, BankTotalsMatchTheYearsMovementAndEveryVoucherPairs)
{
    if (!adtoolBuilt())
        GTEST_SKIP() << "adtool not built";
    for (const bool fullNames : {false, true}) {
    SCOPED_TRACE(fullNames ? "科目内容含多级" : "README");
    Sample s(sd::NoVariant, fullNames);
    qint64 debit = 0, credit = 0;
    for (const sd::BalanceRow &r : sd::readOracleBalances(s.oracleDir))
        if (r.kmbh == "1002" && r.yf.startsWith("2023")) {
            debit += r.jffse;
            credit += r.dffse;
        }
    ASSERT_GT(debit, 0);
    struct Case {
        const char *side;
        const char *label;
        qint64 movement;
    } cases[] = {{"借方", "银行存款借方合计", debit}, {"贷方", "银行存款贷方合计", credit}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        const QString out = adtool(s.home, {"composition", "--project", s.key, "--from", "20230101", "--to",
                                            "20231231", "--side", QString::fromUtf8(c.side)});
        const Table report = table(out);
        EXPECT_TRUE(report.rest.isEmpty()) << report.rest.toStdString();
        ASSERT_GE(report.rows.size(), 2);
        const QStringList bank = report.rows.last(), total = report.rows[report.rows.size() - 2];
        EXPECT_EQ(bank.value(1), QString::fromUtf8(c.label));
        EXPECT_EQ(cents(bank.value(2)), c.movement);
        EXPECT_EQ(total.value(1), QStringLiteral("    合计"));
        EXPECT_EQ(cents(total.value(2)), c.movement);
        EXPECT_NEAR(total.value(3).toDouble(), 100, 1e-9);
        // The bank's sub-accounts have rows of their own beside 银行存款.
        EXPECT_TRUE(out.contains(QStringLiteral("银行存款-"))) << out.toStdString();
    }
    }
}

// A range without bank lines says so, instead of a report of zeros.
TEST(CompositionOnSample, NoBankLineIsNamed)
{
    if (!adtoolBuilt())
        GTEST_SKIP() << "adtool not built";
    Sample s(sd::NoVariant, false);
    auto db = s.open();
    db->exec("DELETE FROM PZK WHERE KMBH LIKE '1002%'");
    db.reset();
    const testkit::ToolRun r = testkit::runAdtool({"--home", s.home, "composition", "--project", s.key, "--from",
                                                   "20230101", "--to", "20231231", "--side", QStringLiteral("借方")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有银行存款的凭证行"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("银行存款借方合计"))) << r.out.toStdString();
}
