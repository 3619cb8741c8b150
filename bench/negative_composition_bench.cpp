// The negative-amount analysis (first query and statistics) and the
// bank-deposit composition (both directions' work tables and report) on a
// large generated book with full account names, each against one plain
// GROUP BY month, account scan of PZK in the same run (medians of three,
// warmed). Goals: negative with statistics <= 2x, composition <= 4x; peak RSS
// under 500 MB.
#include "analysis/composition_analysis.h"
#include "analysis/negative_analysis.h"
#include "bench_support.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <QHash>
#include <benchmark/benchmark.h>
#include <vector>

using namespace ad;

namespace {

// Books shared by both benchmarks, so the composition is also measured on the variant with
// negative amounts. The constructor generates the vouchers, then rewrites their account names from
// the chart before anything is timed.
struct Books {
    testkit::InstalledProject p{QStringLiteral("基准公司202301202312")};
    sampledata::Summary summary;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        o.variants = sampledata::NegativeAmounts;
        summary = sampledata::writeProjectBooks(*p.db, o).summary;
        // Full names in PZK ("银行存款-工商银行"), as the account step
        // 科目内容含多级 leaves them; the composition finds banks by them.
        QHash<QString, QString> names;
        // Shorter codes come first, so a parent's full name is already in the map when its
        // children look it up.
        for (const QVariantList &r : p.db->rows("SELECT KMBH, KMMC FROM KMK ORDER BY length(KMBH), KMBH")) {
            const QString code = r[0].toString().trimmed();
            QString parent;
            // The longest parent wins: an eight-digit code takes the name under its first six
            // digits, and the four-digit one only if that is missing. With 1002 as 银行存款, 100201
            // 工商银行 becomes 银行存款-工商银行. A code with no parent found keeps its own name.
            for (int len : {6, 4})
                if (code.size() > len && names.contains(code.left(len))) {
                    parent = names.value(code.left(len));
                    break;
                }
            names[code] = parent.isEmpty() ? r[1].toString() : parent + "-" + r[1].toString();
        }
        // One transaction covers the name table and the update, which spares a commit for each
        // inserted row.
        db::Transaction t(*p.db);
        p.db->exec("CREATE TEMP TABLE full_names (code TEXT PRIMARY KEY, name TEXT)");
        auto insert = p.db->prepare("INSERT INTO full_names VALUES (?1, ?2)");
        for (auto it = names.begin(); it != names.end(); ++it) {
            insert.bindAll({it.key(), it.value()});
            insert.run();
        }
        // Without the WHERE, the subquery would set KMMC to NULL on voucher lines whose code is
        // not in the chart.
        p.db->exec("UPDATE PZK SET KMMC = (SELECT name FROM full_names WHERE code = PZK.KMBH) "
                   "WHERE KMBH IN (SELECT code FROM full_names)");
        t.commit();
    }
};

// Built on the first call and kept, so the second benchmark reuses the same books.
Books &books()
{
    static Books b;
    return b;
}

// The ratio divides one median by the other and is not a median of paired ratios: references 1.0,
// 1.1, 1.5 and runs 2.0, 2.2, 2.4 give 2.2 / 1.1 = 2.0.
void report(benchmark::State &state, const char *what, const std::vector<double> &reference,
            const std::vector<double> &measured, double goal)
{
    const double ref = adbench::median(reference), m = adbench::median(measured);
    state.counters["reference_s"] = ref;
    state.counters["analysis_s"] = m;
    state.counters["ratio"] = m / ref;
    state.counters["goal"] = goal;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
    std::printf("%s: %.3f s against %.3f s for the GROUP BY month, account scan: ratio %.2f (goal <= %.0f), "
                "peak RSS %.0f MB\n",
                what, m, ref, m / ref, goal, adbench::peakRssMb());
}

void BM_NegativeWithStatistics(benchmark::State &state)
{
    Books &b = books();
    db::Database &db = *b.p.db;
    // This scan's time is dropped, so the first recorded reference does not pay for a cold cache.
    adbench::voucherScanSeconds(db);  // warm
    std::vector<double> refs, runs;
    int lines = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            refs.push_back(adbench::voucherScanSeconds(db));
            // The analysis object is created inside the timed part, so its construction and
            // destruction count and no run starts from an earlier object's state.
            runs.push_back(adbench::timeSeconds([&] {
                analysis::NegativeAnalysis a(db);
                lines = a.MainQuery("20230101", "20231231");
                a.Analyse("20230101", "20231231");
            }));
        }
    }
    state.counters["lines"] = double(b.summary.lines);
    state.counters["negative_lines"] = lines;
    report(state, "negative with statistics", refs, runs, 2);
}

void BM_Composition(benchmark::State &state)
{
    Books &b = books();
    db::Database &db = *b.p.db;
    adbench::voucherScanSeconds(db);
    std::vector<double> refs, runs;
    int toJudge = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            refs.push_back(adbench::voucherScanSeconds(db));
            // Each run uses a new object, and the check, the table and the count are timed
            // together; the counter keeps the last run's count.
            runs.push_back(adbench::timeSeconds([&] {
                analysis::CompositionAnalysis a(db);
                a.AcountCheck("20230101", "20231231", analysis::BankSide::Debit);
                a.WriteTable();
                toJudge = a.vouchersToJudge();
            }));
        }
    }
    state.counters["lines"] = double(b.summary.lines);
    state.counters["vouchers_to_judge"] = toJudge;
    report(state, "composition", refs, runs, 4);
}

} // namespace

// One iteration already holds three scan and analysis pairs, so the library's own time is their
// sum; the counters hold the medians.
BENCHMARK(BM_NegativeWithStatistics)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Composition)->Iterations(1)->Unit(benchmark::kSecond);
