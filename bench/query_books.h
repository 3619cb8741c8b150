#pragma once
// A voucher table of a million lines registered in the query dictionary as
// 凭证库 with one condition row (科目编码 不象 2221), for the query benchmarks.

#include "bench_support.h"
#include "platform/db/schema.h"
#include "query/query_schema.h"

#include <QTemporaryDir>
#include <tuple>

namespace adbench {

using namespace ad;

struct QueryBooks {
    QTemporaryDir dir;
    db::DatabasePtr db;
    qint64 lines = 0;
    QueryBooks()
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
        db->exec("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                 "VALUES ('凭证库', 0, 1, 'and', '0', '0', '科目编码', '不象', '2221')");
    }
};

} // namespace adbench
