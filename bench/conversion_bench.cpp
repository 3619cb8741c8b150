// The whole conversion of a project (all six standard tables with their
// indexes, as `adtool convert` and the flow run it) from the SQLite and the
// dBASE books, against a plain INSERT … SELECT copy of the same tables with
// the same indexes between two SQLite files in the same run.
// Goals: SQLite ≥ 0.5× the copy, dBASE ≥ 0.3×; peak RSS under 500 MB.
// AD_BENCH_SQLITE / AD_BENCH_DBASE name folders of generated books to reuse.
#include "bench_support.h"
#include "import/conversion_run.h"
#include "import/delivered_templates.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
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

    // The tables and indexes the conversion made, rebuilt by a plain copy of
    // the client's tables into a fresh file.
    double plainCopy()
    {
        const QString target = install.tempPath() + "/copy.db";
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(target + suffix);
        auto converted = db::Database::open(projectPath(), db::Database::Mode::ReadOnly);
        const auto tables = converted->rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name IN "
                                            "('KMK', 'PZK', 'KMYE', 'WLK', 'CCPK1', 'ccpk2')");
        const auto indexes = converted->rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                             "AND tbl_name IN ('KMK', 'PZK', 'KMYE', 'WLK', 'CCPK1', 'ccpk2')");
        QStringList copies;
        for (const auto &t : tables) {
            const QString name = t[0].toString();
            QStringList cols;
            for (const QString &c : converted->columns(name))
                if (c.compare("ZUSEINDEX", Qt::CaseInsensitive) != 0)
                    cols << db::quoteIdentifier(c);
            copies << t[1].toString() + ";\nINSERT INTO " + db::quoteIdentifier(name) + " (" + cols.join(", ")
                          + ", ZUSEINDEX) SELECT " + cols.join(", ") + ", rowid FROM client."
                          + db::quoteIdentifier(name) + ";";
        }
        for (const auto &i : indexes)
            copies << i[0].toString() + ";";
        // The copy's file gets the project's page size, which the writes depend on.
        {
            auto blank = db::Database::openMemory();
            blank->exec("PRAGMA page_size = " + converted->scalar("PRAGMA page_size").toString());
            blank->execute("VACUUM INTO ?1", {target});
        }
        converted.reset();
        return adbench::timeSeconds([&] {
            auto copy = db::Database::open(target, db::Database::Mode::Create);
            const QByteArray uri = QUrl::fromLocalFile(sqliteDir + "/books.db").toEncoded();
            copy->attach(QString::fromUtf8(uri) + "?mode=ro", "client");
            db::Transaction tx(*copy);
            copy->exec(copies.join("\n"));
            tx.commit();
        });
    }
};

void run(benchmark::State &state, const QString &templateName, bool dbase)
{
    Fixture &f = Fixture::get();
    double convertSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        try {
            const double c = f.convert(templateName, dbase ? f.dbaseDir : f.sqliteDir + "/books.db");
            const double p = f.plainCopy();
            state.SetIterationTime(c);
            std::fprintf(stderr, "%s: conversion %.2f s, plain copy %.2f s, ratio %.3f\n",
                         dbase ? "dBASE" : "SQLite", c, p, p / c);
            convertSeconds += c;
            copySeconds += p;
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["lines"] = double(f.lines);
    state.counters["convert_s"] = convertSeconds / double(state.iterations());
    state.counters["copy_s"] = copySeconds / double(state.iterations());
    state.counters["ratio_to_copy"] = copySeconds / convertSeconds;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}

void BM_ConvertSqliteBooks(benchmark::State &state) { run(state, import::delivered::Sqlite, false); }
void BM_ConvertDbaseBooks(benchmark::State &state) { run(state, import::delivered::Dbase, true); }

BENCHMARK(BM_ConvertSqliteBooks)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDbaseBooks)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
