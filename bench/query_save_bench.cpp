// Saving a query table of a million voucher lines with a condition into
// another project's database (query-save), against a plain SQLite
// INSERT … SELECT of the same rows into an attached file, in the same run.
// Goal: ratio <= 1.5.
#include "query_books.h"
#include "platform/db/schema.h"
#include "query/query_save.h"
#include "query/query_schema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

adbench::QueryBooks &books()
{
    // Built on the first call, which comes before the timed loop, so generating the books counts
    // for neither side.
    static adbench::QueryBooks b;
    return b;
}

void BM_QuerySave(benchmark::State &state)
{
    adbench::QueryBooks &b = books();
    double plain = 0, save = 0;
    qint64 rows = 0;
    // Both target files get their tables here, outside the timers; each iteration then writes into
    // the same two files again.
    for (const char *name : {"to.db", "plain.db"}) {
        auto to = db::Database::open(b.dir.filePath(name), db::Database::Mode::Create);
        db::ensureTables(*to, query::projectTables());
    }
    for (auto _ : state) {
        plain += adbench::timeSeconds([&] {
            b.db->attach(b.dir.filePath("plain.db"), "plain");
            {
                // The inner block ends the transaction before the detach below, because SQLite
                // refuses to detach a database that an open transaction is using.
                db::Transaction tx(*b.db);
                b.db->exec("DROP TABLE IF EXISTS plain.PZK");
                // Account 222101 is left out and 1122 is kept; a NULL KMBH makes the condition
                // NULL, so that line is dropped too. The new table carries no indexes.
                b.db->exec("CREATE TABLE plain.PZK AS SELECT * FROM main.PZK WHERE NOT (substr(KMBH, 1, 4) = '2221')");
                tx.commit();
            }
            rows = b.db->scalar("SELECT COUNT(*) FROM plain.PZK").toLongLong();
            b.db->detach("plain");
        });
        save += adbench::timeSeconds([&] {
            query::saveQueryTables(*b.db, b.dir.filePath("to.db"), {{0, QStringLiteral("凭证库")}}, {true, true});
        });
        auto to = db::Database::open(b.dir.filePath("to.db"));
        // Checked untimed in each iteration: rows left over from an earlier save would raise the
        // count above the plain one and fail the run.
        if (to->scalar("SELECT COUNT(*) FROM PZK").toLongLong() != rows)
            state.SkipWithError("query-save copied other rows than the plain statement");
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["rows"] = double(rows);
    state.counters["plain_s"] = plain / n;
    state.counters["save_s"] = save / n;
    // Both totals cover the same iterations, so n cancels out.
    state.counters["ratio"] = save / plain;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_QuerySave)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
