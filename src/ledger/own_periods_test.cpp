// A template's own accounting periods in the ledger, and the answer "调整" to
// the period warning without a window.
#include "ledger/ledger_executor.h"
#include "ledger/ledger_template_store.h"

#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/installed_project.h"

#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
using namespace ad::ledger;
namespace sd = ad::sampledata;

namespace {

// Amounts are compared as whole cents, so that sums built in a different order can't differ by
// binary rounding: 0.1 + 0.2 and 0.3 are unequal as doubles, but both give 30 here.
qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

struct Quiet : LedgerExecutor::Host {
    int warnings = 0;
    void message(const QString &) override {}
    // Counts the call, then answers 3 (退出). A count still at 0 after the run shows that the
    // periods fitted the vouchers and the host was not asked.
    int periodWarning(const QString &) override { return ++warnings, 3; }
};

} // namespace

TEST(OwnPeriods, MonthKeysAreTheLabelsAndMovementsSumTheirDates)
{
    testkit::InstalledProject p;
    sd::Options options;
    options.lines = sd::kSmallLines;
    sd::writeProjectBooks(*p.db, options);
    const QString t = import::delivered::Sqlite;
    LedgerTemplateStore store(*p.db, t, "mhsys");
    store.generatePeriods("202301", "202312");
    // The periods are generated before the closing day is set, the same order PeriodAnswer::adjust
    // uses. The last period, 202312, then ends on 20231225 and not at the month end.
    store.setClosingDay(25, LedgerTemplateStore::ClosingRule::ByDate);
    // True selects the template's own periods; false leaves the bottom-level option off.
    store.setPeriodOptions(true, false);

    Quiet host;
    const LedgerRunReport report = LedgerExecutor(*p.db, {t, {}, p.key, {}}, &host).execute();
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    EXPECT_EQ(host.warnings, 0);

    // The sums per period and level, computed here from the vouchers.
    const QVector<TemplatePeriod> periods = store.periods();
    // Keyed by period label and account code prefix; the value holds the debit and the credit sum
    // in cents.
    QMap<QPair<QString, QString>, QPair<qint64, qint64>> expected;
    auto lines = p.db->prepare("SELECT PZRQ, KMBH, JFJE, DFJE FROM PZK");
    while (lines.next())
        for (const TemplatePeriod &period : periods)
            if (lines.text(0) >= period.strq && lines.text(0) <= period.endrq)
                for (int len : sd::codeLevels())
                    if (lines.text(1).size() >= len) {
                        // A line counts once for each level its code is long enough for: with
                        // levels of 4 and 6 digits, 100101 would add to both 1001 and 100101. The
                        // dates are yyyymmdd text, so comparing them as text follows the calendar,
                        // and both ends of a period belong to it.
                        auto &sum = expected[{period.ny, lines.text(1).left(len)}];
                        sum.first += cents(lines.real(2));
                        sum.second += cents(lines.real(3));
                    }
    QStringList labels;
    for (const TemplatePeriod &period : periods)
        labels << period.ny;
    // Compares the order of the months too, not just which ones are present.
    EXPECT_EQ(LedgerExecutor::ledgerMonths(*p.db), labels);
    ASSERT_FALSE(expected.isEmpty());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE((it.key().first + " " + it.key().second).toStdString());
        const auto rows = p.db->rows("SELECT JFFSE, DFFSE FROM FLZ WHERE YF = ?1 AND KMBH = ?2",
                                     {it.key().first, it.key().second});
        // Must stop the test on failure, because rows[0] is read next. Two rows for one month and
        // account would also be an error.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(cents(rows[0][0].toDouble()), it.value().first);
        EXPECT_EQ(cents(rows[0][1].toDouble()), it.value().second);
    }
    // Late December lies after the last period and is in no month.
    EXPECT_GT(p.db->scalar("SELECT COUNT(*) FROM PZK WHERE PZRQ > '20231225'").toInt(), 0);
}

// Books of 2023 in a project registered for 2024: no standard month forms.
TEST(PeriodWarningAnswer, AdjustWritesThePeriodsAndTheStepRepeatsOnce)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    struct Case {
        const char *name;
        QStringList options;
        // 1 where the adjusted periods fit the vouchers, 2 where the repeated step warns again.
        int warnings;     // shown on stderr
        int months;       // ledger months afterwards
    } cases[] = {
        {"periods", {"--period-answer", QStringLiteral("调整"), "--periods", "202301", "202312"}, 1, 12},
        {"closing day", {"--period-answer", QStringLiteral("调整"), "--periods", "202301", "202303", "--closing-day",
                         "25"}, 1, 3},
        // Nothing to adjust: the second warning ends the run as 退出.
        {"no periods", {"--period-answer", QStringLiteral("调整")}, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each case, so periods written by one case can't satisfy the next. Its
        // key covers 2024 while the vouchers are from 2023, which brings up the first warning.
        testkit::InstalledProject p(QStringLiteral("样本公司202401202412"));
        sd::Options options;
        options.lines = sd::kSmallLines;
        sd::writeProjectBooks(*p.db, options);
        const testkit::ToolRun r = testkit::runAdtool(
            QStringList{"--home", p.install.root(), "ledger", "--project", p.key, "--template", import::delivered::Sqlite} +
            c.options);
        // The exit code is 0 in the 退出 case too, so the cases are told apart by the warnings on
        // stderr and the months in the ledger.
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QStringLiteral("会计期间设置与凭证库中年度不符")), c.warnings) << r.err.toStdString();
        EXPECT_EQ(LedgerExecutor::ledgerMonths(*p.db).size(), c.months);
        // Without start and end, adjust() returns before writing. The step then warns a second
        // time, and answerFor(2) gives 3 whatever answer was chosen.
        if (c.warnings == 2) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("→ 退出")));
        }
    }
}
