#include "ledger/account_ledger_registration.h"

#include "ledger/journals.h"
#include "ledger/ledger_executor.h"
#include "ledger/month_marks.h"
#include "ledger/step_settings.h"

#include <utility>

namespace ad::ledger {

int registerAccountLedgers(db::Database &db)
{
    if (!db.tableExists("zfind1v2") || !db.tableExists("zfind2v2"))
        return -1;
    db::Transaction tx(db);
    db.exec("DELETE FROM KMYELS1");
    db.exec("DELETE FROM KMYELS2");
    db.exec("DELETE FROM zfind1v2 WHERE klx = 4");
    db.exec("DELETE FROM zfind2v2 WHERE klx = 4");
    // Codes of this year's ledger; inherited and imported months have no
    // detail lines to show.
    db.exec("INSERT INTO KMYELS1 (KMBH) SELECT DISTINCT KMBH FROM FLZ WHERE length(KMBH) > 0 AND " +
            unmarkedMonth("YF"));
    db.exec("INSERT INTO zfind1v2 (klxname, bh, klx, knamec, knamee) "
            "SELECT '分类明细帐', ROW_NUMBER() OVER (ORDER BY KMBH), 4, KMBH, 'mxz' "
            "FROM (SELECT DISTINCT KMBH FROM KMYELS1) ORDER BY KMBH");

    // Every field-template column that the dictionary also has is copied;
    // the table kind and the code replace the template's.
    if (db.tableExists("zfind6")) {
        QStringList copied;
        const QStringList template_ = db.columns("zfind6");
        for (const QString &c : db.columns("zfind2v2")) {
            if (c.compare("klx", Qt::CaseInsensitive) == 0 || c.compare("knamec", Qt::CaseInsensitive) == 0)
                continue;
            for (const QString &t : template_)
                if (t.compare(c, Qt::CaseInsensitive) == 0)
                    copied << db::quoteIdentifier(c);
        }
        const QString list = copied.join(", ");
        db.exec(QStringLiteral("INSERT INTO zfind2v2 (klx, knamec, %1) "
                               "SELECT 4, a.knamec, %2 FROM zfind1v2 a "
                               "JOIN (SELECT * FROM zfind6 WHERE knamee = 'MXZ' COLLATE NOCASE AND klx = 4) t "
                               "WHERE a.klx = 4 ORDER BY a.bh, t.zdbh")
                    .arg(list, "t." + copied.join(", t.")));
    }
    const int count = db.scalar("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 4").toInt();
    tx.commit();
    return count;
}

void LedgerExecutor::mhwork5()
{
    // The journals' pages are freed and filled again in the same
    // transaction: zeroing them in between would write them twice.
    StepSettings settings(m_db);
    settings.set("secure_delete", "FAST");
    const std::shared_ptr<JournalPrefetch> ahead = std::exchange(m_journalsAhead, {});
    // Attached before the transaction, which an ATTACH may not be inside.
    const AttachedJournals written(m_db, ahead);
    db::Transaction tx(m_db);
    m_host->progress(0);
    if (registerAccountLedgers(m_db) < 0)
        m_stepNote = QStringLiteral("项目数据库中没有查询字典表，分类明细帐未登记");
    m_host->progress(98);
    buildJournals(m_db, [this](int p) { m_host->progress(p); }, ahead);
    tx.commit();
}

} // namespace ad::ledger
