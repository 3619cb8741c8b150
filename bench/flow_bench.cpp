// The one-click accounting flow (what `adtool flow` runs) on generated
// SQLite and dBASE books, end to end, with the time of each stage. Its floor
// is a plain copy of the client's six tables with the conversion's indexes
// (as in the conversion benchmark) plus one plain GROUP BY month, account
// scan of the converted vouchers on the same file; each is warmed by one
// untimed run, taken as the median of three in this process, and printed
// beside the sqlite3 shell's figure for the same statements. Each flow is
// paired with its own yardsticks; the ratios are medians of five pairs.
// Goals: flow <= 1.3 x (copy + scan) on the SQLite books; the ledger stage
// <= 2 scans; peak RSS under 500 MB. The dBASE flow is reported beside the
// same floor without a goal: its conversion may take twice the copy.
// AD_BENCH_SQLITE / AD_BENCH_DBASE name folders of generated books to reuse.
#include "bench_support.h"
#include "plain_copy.h"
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

    // The plain copy of the client's SQLite tables, taken from the first flow.
    adbench::PlainCopy copy;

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

constexpr double kFloorGoal = 1.3;
constexpr double kLedgerGoal = 2.0;

// The scan on the project the flow just built, opened as the program opens it.
adbench::Yardstick groupByScan(Fixture &f)
{
    auto project = db::Database::open(f.install.dataPath() + f.key + ".db", db::Database::Mode::ReadWrite);
    return adbench::measureYardstick(*project, QString::fromLatin1(adbench::kVoucherScanSql));
}

double stageSeconds(const import::FlowReport &report, const QString &name)
{
    for (const auto &s : report.stages)
        if (s.name == name)
            return s.result.milliseconds / 1000.0;
    return 0;
}

void runFlow(benchmark::State &state, const QString &templateName, bool withGoal)
{
    Fixture &f = Fixture::get();
    std::vector<double> floorRatios, ledgerRatios, scanRatios, flows;
    std::vector<adbench::Yardstick> scans, copies, floors;
    const std::string name = ("one-click flow, " + templateName).toStdString();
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
        const adbench::Yardstick scan = groupByScan(f);
        if (!f.copy.prepared())
            f.copy.prepare(f.install.dataPath() + f.key + ".db", f.sqliteBooks, f.install.tempPath());
        const adbench::Yardstick copy = f.copy.measure();
        adbench::Yardstick floor;
        floor.seconds = copy.seconds + scan.seconds;
        floor.firstSeconds = copy.firstSeconds + scan.firstSeconds;
        if (copy.shellSeconds >= 0 && scan.shellSeconds >= 0)
            floor.shellSeconds = copy.shellSeconds + scan.shellSeconds;
        else
            floor.shellNote = copy.shellNote.isEmpty() ? scan.shellNote : copy.shellNote;
        const double ledger = stageSeconds(report, QStringLiteral("分类帐处理"));
        std::fprintf(stderr,
                     "%s: flow %.2f s (conversion %.2f s, ledger %.2f s); scan %.3f s (shell %.3f s), "
                     "plain copy %.3f s (shell %.3f s); flow / (copy + scan) %.2f, ledger / scan %.2f, "
                     "flow / scan %.2f\n",
                     name.c_str(), seconds, stageSeconds(report, QStringLiteral("数据转换")), ledger, scan.seconds,
                     scan.shellSeconds, copy.seconds, copy.shellSeconds, seconds / floor.seconds,
                     ledger / scan.seconds, seconds / scan.seconds);
        flows.push_back(seconds);
        scans.push_back(scan);
        copies.push_back(copy);
        floors.push_back(floor);
        floorRatios.push_back(seconds / floor.seconds);
        ledgerRatios.push_back(ledger / scan.seconds);
        scanRatios.push_back(seconds / scan.seconds);
    }
    auto medianOf = [](const std::vector<adbench::Yardstick> &ys) {
        std::vector<double> v;
        for (const auto &y : ys)
            v.push_back(y.seconds);
        return adbench::median(v);
    };
    state.counters["lines"] = double(f.lineCount);
    state.counters["flow_s"] = adbench::median(flows);
    state.counters["scan_s"] = medianOf(scans);
    state.counters["copy_s"] = medianOf(copies);
    state.counters["ratio_to_floor"] = adbench::median(floorRatios);
    state.counters["ledger_to_scan"] = adbench::median(ledgerRatios);
    state.counters["ratio_to_scan"] = adbench::median(scanRatios);
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
    const std::string floorName = name + ", flow / (copy + scan)";
    const std::string ledgerName = name + ", ledger / scan";
    if (withGoal) {
        state.counters["goal"] = kFloorGoal;
        adbench::reportRatio(floorName.c_str(), floorRatios, kFloorGoal, floors,
                             "plain copy (below) + scan (below)");
        adbench::reportRatio(ledgerName.c_str(), ledgerRatios, kLedgerGoal, scans, adbench::kVoucherScanSql);
    } else {
        std::fprintf(stderr, "%s: ratio %.2f (median of %zu paired runs), no goal\n", floorName.c_str(),
                     adbench::median(floorRatios), floorRatios.size());
        std::fprintf(stderr, "%s: ratio %.2f (median of %zu paired runs), no goal\n", ledgerName.c_str(),
                     adbench::median(ledgerRatios), ledgerRatios.size());
    }
    adbench::reportYardstick((name + ", plain copy").c_str(), copies, adbench::PlainCopy::description());
    adbench::reportYardstick((name + ", scan").c_str(), scans, adbench::kVoucherScanSql);
}

void BM_AccountingFlowSqlite(benchmark::State &state) { runFlow(state, import::delivered::Sqlite, true); }
void BM_AccountingFlowDbase(benchmark::State &state) { runFlow(state, import::delivered::Dbase, false); }

BENCHMARK(BM_AccountingFlowSqlite)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(BM_AccountingFlowDbase)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

} // namespace
