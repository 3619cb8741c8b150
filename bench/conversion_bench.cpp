// Conversion of client voucher lines from an SQLite source into PZK, against
// a raw prepared-statement insert of the same rows in the same run.
#include "bench_support.h"
#include "import/client_source.h"
#include "import/conversion_engine.h"
#include "import/import_schema.h"
#include "import/template_store.h"
#include "import/template_writer.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"
#include "sampledata/sample_books.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

namespace {

namespace sd = ad::sampledata;
using namespace ad::import;

qint64 lines()
{
    return adbench::benchLines(sd::kLargeLines);
}


struct Fixture {
    QTemporaryDir dir;
    QString client;
    qint64 rows = 0;

    static Fixture &get()
    {
        static Fixture f;
        return f;
    }

    Fixture()
    {
        // AD_BENCH_CLIENT reuses a generated books.db (profiling without the generator).
        client = qEnvironmentVariable("AD_BENCH_CLIENT");
        if (client.isEmpty()) {
            sd::Options o;
            o.lines = lines();
            sd::generateFolder(o, sd::Format::Sqlite, dir.path() + "/client");
            client = dir.path() + "/client/books.db";
        }
        auto db = ad::db::Database::open(client, ad::db::Database::Mode::ReadOnly);
        rows = db->scalar("SELECT count(*) FROM PZK").toLongLong();
    }

    std::shared_ptr<ad::db::Database> freshProject(const char *name)
    {
        QString path = dir.path() + "/" + name;
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        return ad::db::Database::open(path, ad::db::Database::Mode::Create);
    }
};

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Timing {
    double wall = 0, cpu = 0;
};

template <typename F>
Timing timed(F &&f)
{
    auto start = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    f();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpuSeconds() - cpu};
}

// Reads the client rows with a statement and inserts them typed through one
// prepared statement in one transaction: the floor of any conversion.
qint64 rawInsert(Fixture &f)
{
    auto project = f.freshProject("raw.db");
    project->exec("CREATE TABLE PZK (PZRQ VARCHAR(12), PZBH VARCHAR(20), PZLX VARCHAR(20), ZY VARCHAR(200),"
                  " KMBH VARCHAR(40), KMMC VARCHAR(80), JFJE REAL, DFJE REAL, ZUSEINDEX INTEGER)");
    auto source = ad::db::Database::open(f.client, ad::db::Database::Mode::ReadOnly);
    ad::db::Transaction tx(*project);
    auto read = source->prepare("SELECT PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE FROM PZK");
    auto insert = project->prepare("INSERT INTO PZK VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *in = insert.handle(), *out = read.handle();
    qint64 n = 0;
    while (read.next()) {
        for (int c = 0; c < 6; ++c)
            sqlite3_bind_text(in, c + 1, reinterpret_cast<const char *>(sqlite3_column_text(out, c)),
                              sqlite3_column_bytes(out, c), SQLITE_TRANSIENT);
        sqlite3_bind_double(in, 7, sqlite3_column_double(out, 6));
        sqlite3_bind_double(in, 8, sqlite3_column_double(out, 7));
        sqlite3_bind_int64(in, 9, ++n);
        sqlite3_step(in);
        sqlite3_reset(in);
    }
    tx.commit();
    return n;
}

ConversionTemplate voucherTemplate(ad::db::Database &system, const QString &client)
{
    ad::db::ensureTables(system, systemTables());
    TemplateWriter w(system, "bench");
    w.setSource("ACCESS97(*.MDB)", client);
    w.addTable(2, "PZK", "凭证库");
    const char *fields[][4] = {{"PZRQ", "凭证日期", "3", "12"}, {"PZBH", "凭证编号", "1", "20"},
                               {"PZLX", "凭证类型", "1", "20"}, {"ZY", "摘要", "1", "200"},
                               {"KMBH", "科目编码", "7", "40"}, {"KMMC", "科目名称", "1", "80"},
                               {"JFJE", "借方金额", "2", "0"},  {"DFJE", "贷方金额", "2", "0"}};
    int n = 1;
    for (const auto &fd : fields)
        w.addField(2, n++, fd[0], QString::fromUtf8(fd[1]), atoi(fd[2]), atoi(fd[3]));
    w.setMainTable("凭证库", "PZK");
    for (const auto &fd : fields)
        w.addItem("凭证库", QString::fromUtf8(fd[1]), "PZK", fd[0]);
    return TemplateStore(system).load("bench");
}

// Each iteration runs the raw insert and then the conversion of the same
// rows, so that both see the same machine; the ratios are over all iterations.
void BM_ConvertVouchersAgainstRawInsert(benchmark::State &state)
{
    Fixture &f = Fixture::get();
    auto system = ad::db::Database::openMemory();
    const ConversionTemplate tpl = voucherTemplate(*system, f.client);
    Timing raw, conv;
    for (auto _ : state) {
        Timing r = timed([&] { rawInsert(f); });
        ConversionReport report;
        Timing c = timed([&] {
            auto project = f.freshProject("convert.db");
            QString error;
            auto source = openClientSource(tpl.source, &error);
            ConversionEngine engine(*project, tpl, *source);
            engine.prepareTargets();
            report = engine.run();
        });
        if (report.failed() || report.tables.value(0).rows != f.rows) {
            state.SkipWithError("conversion failed or lost rows");
            return;
        }
        state.SetIterationTime(c.wall);
        raw.wall += r.wall;
        raw.cpu += r.cpu;
        conv.wall += c.wall;
        conv.cpu += c.cpu;
    }
    const double iterations = double(state.iterations());
    state.counters["rows"] = double(f.rows);
    state.counters["raw_rows_per_s"] = f.rows * iterations / raw.wall;
    state.counters["rows_per_s"] = f.rows * iterations / conv.wall;
    state.counters["ratio_to_raw"] = raw.wall / conv.wall;  // goal >= 0.5
    state.counters["cpu_ratio_to_raw"] = raw.cpu / conv.cpu;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}

BENCHMARK(BM_ConvertVouchersAgainstRawInsert)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
