// The whole conversion of a project (all six standard tables with their
// indexes, the vouchers' key index among them, as `adtool convert` and the
// flow run it) from the SQLite and the dBASE books, against a plain
// INSERT … SELECT copy of the same tables with the same indexes between two
// SQLite files in the same run. The copy is
// warmed by one untimed run and timed as the median of three, each paired
// with one conversion; the same script is also timed in the sqlite3 shell.
// Goals: SQLite ≥ 0.9× the copy, dBASE ≥ 0.5×; peak RSS under 500 MB.
// AD_BENCH_SQLITE / AD_BENCH_DBASE name folders of generated books to reuse.
// AD_BENCH_LINES sets the generated books' voucher lines.
#include "bench_support.h"
#include "plain_copy.h"
#include "import/conversion_run.h"
#include "import/delivered_templates.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

namespace sd = ad::sampledata;
using namespace ad;

struct Fixture {
    testkit::TempInstall install;
    QString key = QStringLiteral("基准公司202301202312");
    QString sqliteDir, dbaseDir;
    qint64 lines = 0;

    static Fixture &get()
    {
        static Fixture f;
        return f;
    }

    QString books(const char *env, sd::Format format, const QString &name)
    {
        QString dir = qEnvironmentVariable(env);
        if (dir.isEmpty()) {
            sd::Options o;
            o.lines = adbench::benchLines(sd::kLargeLines);
            dir = install.tempPath() + "/" + name;
            sd::generateFolder(o, format, dir);
        }
        return dir;
    }

    Fixture()
    {
        sqliteDir = books("AD_BENCH_SQLITE", sd::Format::Sqlite, "sqlite");
        dbaseDir = books("AD_BENCH_DBASE", sd::Format::Dbase, "dbase");
        auto client = db::Database::open(sqliteDir + "/books.db", db::Database::Mode::ReadOnly);
        lines = client->scalar("SELECT count(*) FROM PZK").toLongLong();
    }

    QString projectPath() const { return install.dataPath() + key + ".db"; }

    // A project as registration makes it, without books.
    void freshProject()
    {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(projectPath() + suffix);
        QFile::copy(install.dataPath() + "SOURCE.db", projectPath());
        QFile(projectPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    double convert(const QString &templateName, const QString &source)
    {
        freshProject();
        import::ProjectConversion run;
        run.installPath = install.root();
        run.projectKey = key;
        run.templateName = templateName;
        run.sourcePath = source;
        import::ConversionReport report;
        const double s = adbench::timeSeconds([&] { report = run.run(); });
        if (report.failed() || report.tables.size() != 6)
            throw std::runtime_error("conversion failed");
        return s;
    }

    // The plain copy of the client's tables, taken from the first conversion.
    adbench::PlainCopy copy;

    adbench::Yardstick plainCopy()
    {
        if (!copy.prepared())
            copy.prepare(projectPath(), sqliteDir + "/books.db", install.tempPath());
        return copy.measure();
    }
};

void run(benchmark::State &state, const QString &templateName, bool dbase, double goal)
{
    Fixture &f = Fixture::get();
    std::vector<double> ratios, converts;
    std::vector<adbench::Yardstick> yardsticks;
    const char *name = dbase ? "conversion, dBASE books" : "conversion, SQLite books";
    for (auto _ : state) {
        try {
            const double c = f.convert(templateName, dbase ? f.dbaseDir : f.sqliteDir + "/books.db");
            const adbench::Yardstick y = f.plainCopy();
            state.SetIterationTime(c);
            std::fprintf(stderr, "%s: conversion %.2f s, plain copy %.2f s (unwarmed %.2f s, shell %.2f s), ratio %.3f\n",
                         name, c, y.seconds, y.firstSeconds, y.shellSeconds, y.seconds / c);
            converts.push_back(c);
            yardsticks.push_back(y);
            ratios.push_back(y.seconds / c);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    std::vector<double> copies;
    for (const auto &y : yardsticks)
        copies.push_back(y.seconds);
    state.counters["lines"] = double(f.lines);
    state.counters["convert_s"] = adbench::median(converts);
    state.counters["copy_s"] = adbench::median(copies);
    state.counters["ratio_to_copy"] = adbench::median(ratios);
    state.counters["goal"] = goal;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
    // Here the ratio is copy / conversion: higher is better.
    adbench::reportRatio(name, ratios, goal, yardsticks, adbench::PlainCopy::description(),
                         adbench::Direction::AtLeast);
}

void BM_ConvertSqliteBooks(benchmark::State &state) { run(state, import::delivered::Sqlite, false, 0.9); }
void BM_ConvertDbaseBooks(benchmark::State &state) { run(state, import::delivered::Dbase, true, 0.5); }

// AD_BENCH_RUNS=N pairs N conversions with their copies instead of five (a
// large book); the ratio wants three at least.
int runs()
{
    bool ok = false;
    const int n = qEnvironmentVariable("AD_BENCH_RUNS").toInt(&ok);
    return ok && n > 0 ? n : 5;
}

BENCHMARK(BM_ConvertSqliteBooks)->UseManualTime()->Iterations(runs())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDbaseBooks)->UseManualTime()->Iterations(runs())->Unit(benchmark::kMillisecond);

} // namespace
