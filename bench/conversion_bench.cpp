// The whole conversion of a project (all six standard tables with their
// indexes, as `adtool convert` and the flow run it) from the SQLite and the
// dBASE books, against a plain INSERT … SELECT copy of the same tables with
// the same indexes between two SQLite files in the same run. The copy is
// warmed by one untimed run and timed as the median of three, each paired
// with one conversion; the same script is also timed in the sqlite3 shell.
// Goals: SQLite ≥ 0.9× the copy, dBASE ≥ 0.5×; peak RSS under 500 MB.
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
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
    // the client's tables into a fresh file: the script, and a blank file of
    // the project's page size to copy into.
    QString copyScript;
    QString blankPath() const { return install.tempPath() + "/blank.db"; }
    QString copyPath() const { return install.tempPath() + "/copy.db"; }

    void prepareCopy()
    {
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
        copyScript = copies.join("\n");
        // The copy's file gets the project's page size, which the writes depend on.
        QFile::remove(blankPath());
        auto blank = db::Database::openMemory();
        blank->exec("PRAGMA page_size = " + converted->scalar("PRAGMA page_size").toString());
        blank->execute("VACUUM INTO ?1", {blankPath()});
    }

    void freshCopy()
    {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(copyPath() + suffix);
        QFile::copy(blankPath(), copyPath());
        QFile(copyPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    QString clientUri() const
    {
        return QString::fromUtf8(QUrl::fromLocalFile(sqliteDir + "/books.db").toEncoded()) + "?mode=ro";
    }

    // One plain copy in this process, on a connection opened as the
    // program opens its projects (WAL, default cache).
    double plainCopyOnce()
    {
        freshCopy();
        return adbench::timeSeconds([&] {
            auto copy = db::Database::open(copyPath(), db::Database::Mode::Create);
            copy->attach(clientUri(), "client");
            db::Transaction tx(*copy);
            copy->exec(copyScript);
            tx.commit();
        });
    }

    // The same copy in the sqlite3 shell: the sum of its statement timers;
    // < 0 when the shell is missing or fails.
    double shellCopyOnce()
    {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (shell.isEmpty())
            return -1;
        freshCopy();
        const QString script = QStringLiteral("PRAGMA journal_mode=WAL;\n.timer on\nATTACH '%1' AS client;\n"
                                              "BEGIN;\n%2\nCOMMIT;\n")
                                   .arg(clientUri(), copyScript);
        QProcess p;
        p.start(shell, {QStringLiteral("-batch"), copyPath()});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            return -1;
        static const QRegularExpression real(QStringLiteral("^Run Time: real ([0-9.]+)"),
                                             QRegularExpression::MultilineOption);
        double sum = 0;
        int n = 0;
        for (auto it = real.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext(); ++n)
            sum += it.next().captured(1).toDouble();
        return n ? sum : -1;
    }

    // The yardstick: one untimed copy, then the median of three, in process
    // and in the shell.
    adbench::Yardstick plainCopy()
    {
        if (copyScript.isEmpty())
            prepareCopy();
        adbench::Yardstick y;
        y.firstSeconds = plainCopyOnce();
        std::vector<double> own, shell;
        for (int i = 0; i < 3; ++i)
            own.push_back(plainCopyOnce());
        y.seconds = adbench::median(own);
        shellCopyOnce();
        for (int i = 0; i < 3; ++i)
            if (const double s = shellCopyOnce(); s >= 0)
                shell.push_back(s);
        if (shell.size() == 3)
            y.shellSeconds = adbench::median(shell);
        else
            y.shellNote = QStringLiteral("sqlite3 shell not on PATH or failed");
        return y;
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
    adbench::reportRatio(name, ratios, goal, yardsticks,
                         "ATTACH the client's books; CREATE TABLE + INSERT … SELECT of the six tables; "
                         "the same indexes; one transaction",
                         adbench::Direction::AtLeast);
}

void BM_ConvertSqliteBooks(benchmark::State &state) { run(state, import::delivered::Sqlite, false, 0.9); }
void BM_ConvertDbaseBooks(benchmark::State &state) { run(state, import::delivered::Dbase, true, 0.5); }

BENCHMARK(BM_ConvertSqliteBooks)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDbaseBooks)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
