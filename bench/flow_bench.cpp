// The one-click accounting flow (what `adtool flow` runs) on generated dBASE
// books, end to end, with the time of each stage; the reference is one plain
// GROUP BY scan of the converted vouchers in the same run.
#include "bench_support.h"
#include "import/delivered_templates.h"
#include "import/flow_runner.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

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

    static Fixture &get()
    {
        static Fixture f;
        return f;
    }

    Fixture()
    {
        sd::Options o;
        o.lines = lines();
        lineCount = o.lines;
        const QString dir = install.tempPath() + "/client";
        sd::generateFolder(o, sd::Format::Dbase, dir);
        QFile::copy(install.dataPath() + "SOURCE.db", install.dataPath() + key + ".db");
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        system->execute("UPDATE SJLY SET PATH=?1 WHERE MBMC=?2", {dir, import::delivered::Dbase});
        // One clean-up step per stage, as a template usually carries.
        system->execute("INSERT INTO SJUPSQL (MBMC, XH, BH, WFKC, WFZDC, SQLSEN) VALUES "
                        "(?1, 0, 1, '第1SQL', '前', 'UPDATE PZK SET ZY = TRIM(ZY) WHERE ZY LIKE '' *'''), "
                        "(?1, 1, 2, '第2SQL', '后', 'DELETE FROM FLZ WHERE KMBH IS NULL')",
                        {import::delivered::Dbase});
    }
};

double groupByScanSeconds(Fixture &f)
{
    auto project = db::Database::open(f.install.dataPath() + f.key + ".db", db::Database::Mode::ReadOnly);
    const auto start = std::chrono::steady_clock::now();
    project->rows("SELECT KMBH, substr(PZRQ, 1, 6), SUM(JFJE), SUM(DFJE) FROM PZK GROUP BY 1, 2");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AccountingFlow(benchmark::State &state)
{
    Fixture &f = Fixture::get();
    for (auto _ : state) {
        import::AccountingFlowInputs in;
        in.installPath = f.install.root();
        in.projectKey = f.key;
        in.templateName = import::delivered::Dbase;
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
        const double reference = groupByScanSeconds(f);
        state.counters["lines"] = double(f.lineCount);
        state.counters["scan_s"] = reference;
        state.counters["ratio_to_scan"] = seconds / reference;
    }
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}

BENCHMARK(BM_AccountingFlow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
