/*
 * Finds accounts whose balance lies on the side opposite to their direction in KMK.
 * runBalanceDirectionCheck has rebuild fill one table from the opening columns and one from the
 * closing columns, and the SQL functions read them back in the order of insertion, so the check
 * must run first.
 */
#include "analysis/balance_direction.h"
#include "app/books_generation.h"

namespace ad::analysis {

namespace {

// One row per distinct wrong-side balance; a balance that rounds to 0.00
// lies on no side.
void rebuild(db::Database &project, const QString &table, const QString &debit, const QString &credit)
{
    project.exec("DROP TABLE IF EXISTS " + table);
    project.exec(QStringLiteral("CREATE TABLE %1 (kmbh TEXT, kmmc TEXT, kmfx TEXT, %2 DOUBLE, %3 DOUBLE)")
                     .arg(table, debit, credit));
    // The sort by code and earliest YF sets the rowids. An account marked 借 with the same credit
    // of 12.30 in 202303 and 202304 gives one row, placed by 202303; codes that KMK lacks drop out
    // in the join.
    project.exec(app::ledgerSql(project, QStringLiteral("INSERT INTO %1 SELECT F.KMBH, F.KMMC, K.KMFX, F.%2, F.%3 FROM {FLZ} F "
                                "JOIN KMK K ON K.KMBH = F.KMBH "
                                "WHERE (K.KMFX = '借' AND round(F.%3, 2) > 0) OR (K.KMFX = '贷' AND round(F.%2, 2) > 0) "
                                "GROUP BY F.KMBH, F.KMMC, K.KMFX, F.%2, F.%3 ORDER BY F.KMBH, min(F.YF)"))
                     .arg(table, debit, credit));
    for (const QString &c : {debit, credit})
        project.exec(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = 0").arg(table, c));
}

} // namespace

void runBalanceDirectionCheck(db::Database &project)
{
    // Tested before the transaction, so a missing ledger leaves both tables untouched.
    requireLedger(project);
    db::Transaction tx(project);
    rebuild(project, "KmyeTemp1", "ncjfye", "ncdfye");
    rebuild(project, "KmyeTemp2", "qmjfye", "qmdfye");
    tx.commit();
}

QString openingDirectionSql()
{
    return QStringLiteral("SELECT * FROM KmyeTemp1 ORDER BY rowid");
}

QString closingDirectionSql()
{
    return QStringLiteral("SELECT * FROM KmyeTemp2 ORDER BY rowid");
}

QStringList directionTitles(bool closing)
{
    return {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("科目方向"),
            closing ? QStringLiteral("年末借方余额") : QStringLiteral("年初借方余额"),
            closing ? QStringLiteral("年末贷方余额") : QStringLiteral("年初贷方余额")};
}

} // namespace ad::analysis
