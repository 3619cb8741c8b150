// import-dbf of the large dBASE sample against reading the same files
// through the dBASE source alone, in the same run.
#include "bench_support.h"
#include "import/batch_import.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"
#include "platform/sources/dbase_source.h"
#include "query/query_schema.h"
#include "sampledata/sample_books.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

namespace sd = ad::sampledata;

// The sample folder lives inside dir, so the dBASE files and the project database written beside
// them last as long as this object and go when QTemporaryDir is destroyed.
struct Fixture {
    QTemporaryDir dir;
    QString folder;

    // The function-local static generates the sample on the first call only. The benchmark calls
    // this before its loop, which keeps generation out of both timings.
    static Fixture &get()
    {
        static Fixture f;
        return f;
    }

    Fixture()
    {
        folder = dir.path() + "/dbf";
        sd::Options o;
        o.lines = adbench::benchLines(sd::kLargeLines);
        sd::generateFolder(o, sd::Format::Dbase, folder);
    }
};

// Every value of every file, as the import reads them.
qint64 readAll(const QString &folder)
{
    qint64 rows = 0;
    ad::sources::DbaseSource source(folder);
    for (const QString &t : source.tables()) {
        auto cursor = source.open(t);
        const int n = cursor->columnCount();
        while (cursor->next()) {
            // Fetching each value makes the yardstick pay for decoding fields, not just for
            // stepping over records.
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(cursor->value(i));
            ++rows;
        }
    }
    return rows;
}

void BM_ImportDbfAgainstReadingIt(benchmark::State &state)
{
    Fixture &f = Fixture::get();
    double readWall = 0, importWall = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        readWall += adbench::timeSeconds([&] { rows = readAll(f.folder); });
        const QString path = f.dir.path() + "/project.db";
        // Each iteration must import into an empty database, or rows of the previous one would
        // remain. Creating it and its tables stays outside the timed part.
        QFile::remove(path);
        auto project = ad::db::Database::open(path, ad::db::Database::Mode::Create);
        ad::db::ensureTables(*project, ad::query::projectTables());
        qint64 imported = 0;
        const double wall = adbench::timeSeconds([&] {
            for (const auto &r : ad::import::BatchImporter(*project, ad::import::BatchImporter::Kind::Dbase, f.folder).run())
                imported += r.rows;
        });
        importWall += wall;
        // The ratio means something only if both sides handled the same number of rows.
        if (imported != rows)
            state.SkipWithError("the import lost rows");
        state.SetIterationTime(wall);
    }
    const double iterations = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["read_rows_per_s"] = rows * iterations / readWall;
    state.counters["import_rows_per_s"] = rows * iterations / importWall;
    // Read time over import time, so higher is better: 4 s of reading against 8 s of importing
    // gives 0.5.
    state.counters["ratio_to_read"] = readWall / importWall;  // goal >= 0.5
    state.counters["peak_rss_mb"] = adbench::peakRssMb();     // goal < 500
}

} // namespace

BENCHMARK(BM_ImportDbfAgainstReadingIt)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
