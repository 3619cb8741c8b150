// PPS sampling over a voucher table of a million lines: the whole run
// (population copy, totals, one walk, marks, sample table, registration,
// summary) against a plain SQLite copy of the same rows (CREATE TABLE … AS
// SELECT) in the same run. Goal: ratio <= 3, peak memory under 500 MB.
#include "bench_support.h"
#include "platform/db/schema.h"
#include "query/query_engine.h"
#include "query/query_schema.h"
#include "query/sampling.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct Books {
    QTemporaryDir dir;
    db::DatabasePtr db;
    qint64 lines = 0;
    Books()
    {
        lines = adbench::benchLines(1000000);
        db = db::Database::open(dir.filePath("bench.db"), db::Database::Mode::Create);
        db::ensureTables(*db, query::projectTables());
        db->exec("CREATE TABLE PZK (PZRQ TEXT, PZBH TEXT, PZLX TEXT, ZY TEXT, KMBH TEXT, KMMC TEXT, JFJE REAL, "
                 "DFJE REAL)");
        db->execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
                    "INSERT INTO PZK SELECT printf('2023%02d%02d', i * 12 / ?1 + 1, i / 4 % 28 + 1), "
                    "CAST(i / 4 % 900 + 1 AS TEXT), '记', '摘要', "
                    "CASE i % 4 WHEN 0 THEN '100201' WHEN 1 THEN '6001' WHEN 2 THEN '1122' ELSE '2221' END, '科目', "
                    "CASE WHEN i % 2 = 0 THEN 100.5 ELSE 0 END, CASE WHEN i % 2 = 1 THEN 100.5 ELSE 0 END FROM n",
                    {lines});
        // The voucher table as the conversion registers it, one condition row.
        db->exec("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES (2, '凭证库', 'PZK', 0, '转入库')");
        int n = 0;
        for (const auto &[field, title, type] :
             QList<std::tuple<QString, QString, int>>{{"PZRQ", "凭证日期", 3}, {"PZBH", "凭证编号", 1},
                                                     {"PZLX", "凭证类型", 1}, {"ZY", "摘要", 1},
                                                     {"KMBH", "科目编码", 7}, {"KMMC", "科目名称", 1},
                                                     {"JFJE", "借方金额", 2}, {"DFJE", "贷方金额", 2}}) {
            ++n;
            db->execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, tzpz, zdnamec, zdnamee, zdlxint, showyn, "
                        "orderyn, showynwide) VALUES (0, '凭证库', 'PZK', ?1, ?1, ?2, ?3, ?4, '是', ?5, 10)",
                        {n, title, field, type, n <= 2 ? "是" : "否"});
        }
        // Amounts that vary, so the walk marks key and general items.
        db->exec("UPDATE PZK SET JFJE = (rowid * 7919 % 100000) / 100.0 + CASE WHEN rowid % 5000 = 0 THEN 1e7 ELSE 0 END "
                 "WHERE JFJE <> 0");
    }
};

Books &books()
{
    static Books b;
    return b;
}

void BM_PpsSampling(benchmark::State &state)
{
    Books &b = books();
    query::SamplingEngine::install();
    b.db->exec("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
               "VALUES ('凭证库', 0, 1, 'and', '0', '0', '借方金额', 'PPS', '风险=5%,误差=5%')");
    double plain = 0, pps = 0;
    for (auto _ : state) {
        plain += adbench::timeSeconds([&] {
            b.db->exec("DROP TABLE IF EXISTS plaincopy");
            b.db->exec("CREATE TABLE plaincopy AS SELECT * FROM PZK");
        });
        pps += adbench::timeSeconds([&] {
            query::SamplingEngine::nextSeed() = 1234u;
            const query::BuiltQuery q = query::queryBuilder().zgetsql(*b.db, 0, 0, QStringLiteral("凭证库"));
            if (q.knamec != QStringLiteral("PPS抽样0"))
                state.SkipWithError("no sample");
        });
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["sample"] = b.db->scalar("SELECT COUNT(*) FROM zfindppstempa0").toDouble();
    state.counters["plain_s"] = plain / n;
    state.counters["pps_s"] = pps / n;
    state.counters["ratio"] = pps / plain;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_PpsSampling)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
