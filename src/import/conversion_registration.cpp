// Entering the converted tables into the query dictionary as kind 0 (转入库).
#include "import/conversion_engine.h"

#include "platform/db/schema.h"

#include <QSet>

namespace ad::import {

void ConversionEngine::registerConverted()
{
    db::Transaction tx(m_db);
    db::ensureTable(m_db, {"zfind1v2", {"BH INTEGER", "KNAMEC TEXT", "kLX INTEGER", "KNAMEE TEXT", "klxname TEXT"}, {}});
    db::ensureTable(m_db, {"zfind2v2",
                           {"tzpz INTEGER", "klx INTEGER", "KBH INTEGER", "KNAMEE TEXT", "KNAMEC TEXT", "ZDBH INTEGER",
                            "ZDNAMEE TEXT", "ZDNAMEC TEXT", "ZDLXC TEXT", "ZDLXINT INTEGER", "showyn TEXT"},
                           {}});
    // A table that failed or was left out keeps its earlier rows, and so its earlier entry.
    m_db.execute("DELETE FROM zfind1v2 WHERE kLX = 0 AND KNAMEC IN (SELECT TC FROM SJK WHERE JG IN (?, ?) AND YN = '是')",
                 {status::converted, status::unreadable});
    m_db.execute("DELETE FROM zfind2v2 WHERE klx = 0");
    // Only tables that converted are offered to the queries (those with
    // unreadable values too: their notes say which rows).
    m_db.execute("INSERT INTO zfind1v2 (BH, KNAMEC, kLX, KNAMEE, klxname)"
                 " SELECT BH, TC, 0, TE, '转入库' FROM SJK WHERE JG IN (?, ?) AND YN = '是'",
                 {status::converted, status::unreadable});

    QSet<QString> registered;
    for (const auto &r : m_db.rows("SELECT KNAMEC FROM zfind1v2 WHERE kLX = 0"))
        registered.insert(r[0].toString().toUpper());
    db::Statement insert = m_db.prepare(
        "INSERT INTO zfind2v2 (tzpz, klx, KBH, KNAMEE, KNAMEC, ZDBH, ZDNAMEE, ZDNAMEC, ZDLXC, ZDLXINT, showyn)"
        " VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto &t : m_tpl.tables) {
        if (!registered.contains(t.chinese.toUpper()))
            continue;
        for (const auto &f : t.fields) {
            // 基本 fields are shown by default; reserved system fields (是) are hidden.
            QString shown = f.displayMark == QStringLiteral("是")     ? QStringLiteral("不是")
                          : f.displayMark == QStringLiteral("基本") ? QStringLiteral("是")
                                                                    : f.displayMark;
            insert.bindAll({f.number, t.number, t.physical, t.chinese, f.number, f.physical, f.chinese, f.typeWord,
                            f.typeCode, shown});
            insert.run();
            insert.reset();
        }
    }
    tx.commit();
}

} // namespace ad::import
