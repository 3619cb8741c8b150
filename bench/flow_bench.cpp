// The one-click accounting flow (what `adtool flow` runs) on generated
// SQLite and dBASE books, end to end, with the time of each stage; the
// reference is a plain GROUP BY month, account scan of the converted vouchers
// on the same file in the same run, warmed by one untimed run, the median of
// three, and the same statement in the sqlite3 shell. The ratio is the median
// of five paired runs. Goal: ratio <= 3.5, peak RSS under 500 MB.
// AD_BENCH_SQLITE / AD_BENCH_DBASE name folders of generated books to reuse.
#include "bench_support.h"
#include "import/delivered_templates.h"
#include "flow/flow_runner.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

namespace sd = ad::sampledata;
using namespace ad;

qint64 lines()
{
    return adbench::benchLines(sd::kLargeLines);
}

struct Fixture {
    testkit::TempInstall install;
    QString key = QStringLiteral("基准公司202301202312");
    qint64 lineCount = 0;
    QString sqliteBooks, dbaseBooks;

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
            o.lines = lines();
            dir = install.tempPath() + "/" + name;
            sd::generateFolder(o, format, dir);
        }
        return dir;
    }

    Fixture()
    {
        sqliteBooks = books("AD_BENCH_SQLITE", sd::Format::Sqlite, "sqlite") + "/books.db";
        dbaseBooks = books("AD_BENCH_DBASE", sd::Format::Dbase, "dbase");
        lineCount = db::Database::open(sqliteBooks, db::Database::Mode::ReadOnly)
                        ->scalar("SELECT count(*) FROM PZK")
                        .toLongLong();
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        system->execute("UPDATE SJLY SET PATH=?1 WHERE MBMC=?2", {dbaseBooks, import::delivered::Dbase});
        system->execute("UPDATE SJLY SET PATH=?1 WHERE MBMC=?2", {sqliteBooks, import::delivered::Sqlite});
        // One clean-up step per stage, as a template usually carries.
        for (const QString &name : {import::delivered::Dbase, import::delivered::Sqlite})
            system->execute("INSERT INTO SJUPSQL (MBMC, XH, BH, WFKC, WFZDC, SQLSEN) VALUES "
                            "(?1, 0, 1, '第1SQL', '前', 'UPDATE PZK SET ZY = TRIM(ZY) WHERE ZY LIKE '' *'''), "
                            "(?1, 1, 2, '第2SQL', '后', 'DELETE FROM FLZ WHERE KMBH IS NULL')",
                            {name});
    }

    // A project as registration makes it, without books.
    void freshProject()
    {
        const QString path = install.dataPath() + key + ".db";
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
        QFile::copy(install.dataPath() + "SOURCE.db", path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
};

constexpr double kGoal = 3.5;

// The scan on the project the flow just built, opened as the program opens it.
adbench::Yardstick groupByScan(Fixture &f)
{
    auto project = db::Database::open(f.install.dataPath() + f.key + ".db", db::Database::Mode::ReadWrite);
    return adbench::measureYardstick(*project, QString::fromLatin1(adbench::kVoucherScanSql));
}

void runFlow(benchmark::State &state, const QString &templateName)
{
    Fixture &f = Fixture::get();
    std::vector<double> ratios, flows;
    std::vector<adbench::Yardstick> yardsticks;
    for (auto _ : state) {
        f.freshProject();
        import::AccountingFlowInputs in;
        in.installPath = f.install.root();
        in.projectKey = f.key;
        in.templateName = templateName;
        in.approveSql = [](const QString &, const QStringList &) { return true; };
        const auto start = std::chrono::steady_clock::now();
        const import::FlowReport report = import::accountingFlow(in).run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (!report.succeeded()) {
            state.SkipWithError(report.summary().toStdString().c_str());
            return;
        }
        for (const auto &s : report.stages) {
            state.counters[(s.name + "_ms").toStdString()] = double(s.result.milliseconds);
            std::fprintf(stderr, "%s\t%s\t%lld ms\t%s\n", s.name.toUtf8().constData(),
                         import::outcomeText(s.result.outcome).toUtf8().constData(),
                         static_cast<long long>(s.result.milliseconds), s.result.message.toUtf8().constData());
        }
        const adbench::Yardstick y = groupByScan(f);
        std::fprintf(stderr, "%s: flow %.2f s, scan %.3f s (unwarmed %.3f s, shell %.3f s), ratio %.2f\n",
                     templateName.toUtf8().constData(), seconds, y.seconds, y.firstSeconds, y.shellSeconds,
                     seconds / y.seconds);
        flows.push_back(seconds);
        yardsticks.push_back(y);
        ratios.push_back(seconds / y.seconds);
    }
    std::vector<double> scans;
    for (const auto &y : yardsticks)
        scans.push_back(y.seconds);
    state.counters["lines"] = double(f.lineCount);
    state.counters["flow_s"] = adbench::median(flows);
    state.counters["scan_s"] = adbench::median(scans);
    state.counters["ratio_to_scan"] = adbench::median(ratios);
    state.counters["goal"] = kGoal;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
    adbench::reportRatio(("one-click flow, " + templateName).toUtf8().constData(), ratios, kGoal, yardsticks,
                         adbench::kVoucherScanSql);
}

void BM_AccountingFlowSqlite(benchmark::State &state) { runFlow(state, import::delivered::Sqlite); }
void BM_AccountingFlowDbase(benchmark::State &state) { runFlow(state, import::delivered::Dbase); }

BENCHMARK(BM_AccountingFlowSqlite)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(BM_AccountingFlowDbase)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

} // namespace
