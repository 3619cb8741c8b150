#include "ledger/ledger_schema.h"

#include "ledger/current_account_ledger.h"
#include "ledger/finished_goods_ledger.h"

namespace ad::ledger {

QVector<db::TableDecl> systemTables()
{
    return {
        // Cumulative code lengths per conversion template.
        {"KMCD", {"mbname TEXT", "BH INTEGER", "KMCD INTEGER"},
         {"CREATE INDEX IF NOT EXISTS KMCD_mbname ON KMCD (mbname, BH)"}},
        // Ledger steps of a template; BHSM and hy stay text because a value that
        // is not a whole number has a meaning of its own (the default).
        {"FLZMB1", {"MBMC TEXT", "BH INTEGER", "BJ TEXT", "SM TEXT", "BJCHECK TEXT", "BHSM TEXT", "hy TEXT"}, {}},
        // The master list of ledger steps, delivered with the system.
        {"FLZMB2", {"BH INTEGER", "BJ TEXT", "SM TEXT"}, {}},
        // Accounting periods of a template.
        {"FLZMB3", {"MBMC TEXT", "BH INTEGER", "NY TEXT", "STRQ TEXT", "ENDRQ TEXT"}, {}},
        // Opening-balance options of a template.
        {"FLZMB4", {"MBMC TEXT", "JF TEXT", "DF TEXT", "DX TEXT", "DJH TEXT", "a1 TEXT"}, {}},
        // Accounts whose opening side is corrected.
        {"FLZMB5", {"MBMC TEXT", "KMBH TEXT", "KMMC TEXT"}, {}},
        // Account-processing steps of a template; BHSM holds the step's
        // parameter (source, separator, filler, '是'), HY the industry's position.
        {"KMMB1", {"MBMC TEXT", "BH INTEGER", "BJ TEXT", "SM TEXT", "BJCHECK TEXT", "BHSM TEXT", "HY INTEGER"}, {}},
        // The master list of account-processing steps, delivered with the system.
        {"KMMB2", {"BH INTEGER", "BJ TEXT", "SM TEXT"}, {}},
        // Balance directions and types of a template's accounts.
        {"KMMB3", {"MBMC TEXT", "KMBH TEXT", "KMMC TEXT", "KMFX TEXT", "KMLX TEXT"}, {}},
        // Accounts to add (ADDDEL 1) or delete (ADDDEL 2).
        {"KMMB4", {"MBMC TEXT", "BH INTEGER", "KMBH TEXT", "KMMC TEXT", "ADDDEL INTEGER"}, {}},
        // Fields whose codes or names the code rewriting reaches, by display name.
        {"KMMB5", {"mbmc TEXT", "lxbh INTEGER", "knamezdname TEXT", "kname TEXT", "bh INTEGER"}, {}},
    };
}

static QStringList ledgerMoneyColumns()
{
    return {"NCJFYE REAL DEFAULT 0", "NCDFYE REAL DEFAULT 0", "QCJFYE REAL DEFAULT 0",
            "QCDFYE REAL DEFAULT 0", "JFFSE REAL DEFAULT 0",  "DFFSE REAL DEFAULT 0",
            "JFLJFSE REAL DEFAULT 0", "DFLJFSE REAL DEFAULT 0", "QMJFYE REAL DEFAULT 0",
            "QMDFYE REAL DEFAULT 0"};
}

QString mxzIndexSql()
{
    // The inquiry's locate matches the typed date, number and type on these
    // columns while walking an account in date order; holding them in the
    // index spares a table read per row of a large account.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS MXZ_KMBH_PZRQ ON MXZ (KMBH, PZRQ, BZ, length(PZBH), PZBH, RQ1)");
}

void upgradeMxzIndex(db::Database &db)
{
    const QString stored =
        db.scalar("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'MXZ_KMBH_PZRQ'").toString();
    QString wanted = mxzIndexSql();
    wanted.remove(QStringLiteral("IF NOT EXISTS "));
    if (stored.isEmpty() || stored.simplified() == wanted.simplified())
        return;
    db::Transaction tx(db);
    db.exec("DROP INDEX MXZ_KMBH_PZRQ");
    db.exec(mxzIndexSql());
    tx.commit();
}

QVector<db::TableDecl> projectTables()
{
    const QStringList flzColumns =
        QStringList{"YF TEXT", "KMBH TEXT", "KMMC TEXT", "KMFX TEXT", "KMLX TEXT"} + ledgerMoneyColumns();
    const QVector<db::TableDecl> tables{
        // Standard accounting tables as the ledger reads them; the conversion
        // creates them per project from the template's structure and may add
        // further columns.
        {"KMK", {"KMBH TEXT", "KMMC TEXT", "KMFX TEXT", "KMLX TEXT"}, {}},
        {"PZK",
         {"PZRQ TEXT", "PZBH TEXT", "PZLX TEXT", "ZY TEXT", "KMBH TEXT", "KMMC TEXT",
          "JFJE REAL DEFAULT 0", "DFJE REAL DEFAULT 0", "ZUSEINDEX INTEGER"},
         {}},
        {"KMYE", {"KMBH TEXT", "KMMC TEXT", "NCJFYE REAL DEFAULT 0", "NCDFYE REAL DEFAULT 0"}, {}},

        // Code lengths of the project's template.
        {"kmcd", {"bh INTEGER", "kmcd INTEGER"}, {}},

        {"FLZ", flzColumns, {"CREATE INDEX IF NOT EXISTS FLZ_KMBH_YF ON FLZ (KMBH, YF)"}},
        {"flzyf", {"yf TEXT"}, {}},
        {"MXZ",
         {"KMBH TEXT", "KMMC TEXT", "KMFX TEXT", "PZRQ TEXT", "PZLX TEXT", "PZBH TEXT", "ZY TEXT",
          "JFJE REAL DEFAULT 0", "DFJE REAL DEFAULT 0", "QMYE REAL DEFAULT 0", "BZ INTEGER DEFAULT 0",
          "KMBH1 TEXT", "KMMC1 TEXT", "RQ1 TEXT"},
         {mxzIndexSql()}},

        // Scratch tables of the steps.
        {"FLZLS1", {"YF TEXT", "KMBH TEXT", "KMBHY INTEGER DEFAULT 0"}, {}},
        {"FLZLS2",
         {"JFFSE REAL DEFAULT 0", "DFFSE REAL DEFAULT 0", "YF TEXT", "KMBH TEXT", "JFSL REAL DEFAULT 0",
          "DFSL REAL DEFAULT 0"},
         {}},
        {"KMYELS1",
         {"KMBH TEXT", "KMMC TEXT", "NCJFYE REAL DEFAULT 0", "NCDFYE REAL DEFAULT 0",
          "NCJFSL REAL DEFAULT 0", "NCDFSL REAL DEFAULT 0", "KMLX TEXT"},
         {}},
        {"KMYELS2",
         {"KMBH TEXT", "KMMC TEXT", "NCJFYE REAL DEFAULT 0", "NCDFYE REAL DEFAULT 0",
          "NCJFSL REAL DEFAULT 0", "NCDFSL REAL DEFAULT 0", "KMLX TEXT"},
         {}},
        {"pzk2",
         {"kmbh TEXT", "pzrq TEXT", "pzbh TEXT", "pzlx TEXT", "jfje REAL DEFAULT 0", "dfje REAL DEFAULT 0",
          "lx1 TEXT"},
         {}},
        {"flz1", flzColumns, {}},
    };
    return tables + finishedGoodsTables() + currentAccountTables();
}

} // namespace ad::ledger
