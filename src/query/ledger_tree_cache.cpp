#include "query/ledger_tree_cache.h"

#include "ledger/derived_tables.h"
#include "app/books_generation.h"
#include "platform/db/schema.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <functional>

namespace ad::query {

QString accountLedgerTreeFile(const QString &workpath)
{
    return QDir(workpath).filePath(QStringLiteral("zfind1"));
}

QString unitLedgerTreeFile(const QString &workpath)
{
    return QDir(workpath).filePath(QStringLiteral("zfind2"));
}

namespace {

// The scratch tables belong to the ledger's schema; a project made before
// they were declared still gets the columns this build uses.
void ensureScratchTables(db::Database &db)
{
    for (const char *name : {"KMYELS1", "KMYELS2"})
        db::ensureTable(db, {QString::fromLatin1(name), {"KMBH TEXT", "KMMC TEXT", "KMLX TEXT"}, {}});
}

// Cumulative code lengths of the levels, in level order. Lengths that are
// not positive would only add an empty code, so they are left out.
QVector<int> accountLevels(db::Database &db, bool &defined)
{
    const QVector<QVariantList> rows = db.rows(QStringLiteral("SELECT KMCD FROM KMCD ORDER BY BH"));
    defined = !rows.isEmpty();
    QVector<int> levels;
    for (const QVariantList &r : rows) {
        const int length = r.value(0).toInt();
        if (length > 0)
            levels.append(length);
    }
    return levels;
}

// Which cache is built: the seed of account codes, and whether the units of
// the current-account ledger are added under their accounts.
struct CacheKind {
    QString file;
    QString seedSql;
    bool units = false;
};

struct Unit {
    QString account;
    QString code;
    QString name;
};

// Numbers the units over all accounts in (account, name) order; the unit's
// code is its account code followed by the number, at least three digits.
QVector<Unit> addUnits(db::Database &db)
{
    db.execute(QStringLiteral("DELETE FROM KMYELS2"));
    db.execute(QStringLiteral("INSERT INTO KMYELS2 (KMBH, KMMC) SELECT DISTINCT KMBH, DWMC FROM WLK"
                              " WHERE length(KMBH) > 0 AND length(DWMC) > 0"));
    const QVector<QVariantList> rows = db.rows(QStringLiteral("SELECT KMBH, KMMC FROM KMYELS2 ORDER BY KMBH, KMMC"));
    db::Statement insert = db.prepare(QStringLiteral("INSERT INTO KMYELS1 (KMBH, KMMC) VALUES (?1, ?2)"));
    QVector<Unit> units;
    for (int n = 0; n < rows.size(); ++n) {
        const QString account = rows[n].value(0).toString();
        units.append({account, account + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')),
                      rows[n].value(1).toString()});
        insert.reset();
        insert.bind(1, units.last().code).bind(2, units.last().name).run();
    }
    return units;
}

LedgerTreeBuild buildCache(db::Database &db, const CacheKind &kind)
{
    LedgerTreeBuild build;
    QFile::remove(kind.file);

    ensureScratchTables(db);
    QVector<QVariantList> accounts;
    QVector<Unit> units;
    {
        db::Transaction tx(db);
        db.execute(QStringLiteral("DELETE FROM KMYELS1"));
        db.execute(QStringLiteral("DELETE FROM KMYELS2"));
        db.execute(kind.seedSql);
        bool defined = false;
        const QVector<int> levels = accountLevels(db, defined);
        if (!defined) {
            tx.commit();
            build.message = QStringLiteral("没有定义科目长度");
            return build;
        }
        // Every code contributes its prefix of each level length it reaches,
        // so every ancestor of a ledger account becomes a code too.
        for (int length : levels)
            db.execute(QStringLiteral("INSERT INTO KMYELS1 (KMBH) SELECT DISTINCT substr(KMBH, 1, ?1) FROM KMYELS2"
                                      " WHERE length(KMBH) >= ?1"),
                       {length});
        db.execute(QStringLiteral("DELETE FROM KMYELS2"));
        db.execute(QStringLiteral("INSERT INTO KMYELS2 (KMBH) SELECT DISTINCT KMBH FROM KMYELS1"));
        db.execute(QStringLiteral("DELETE FROM KMYELS1"));
        db.execute(QStringLiteral("INSERT INTO KMYELS1 (KMBH, KMLX) SELECT DISTINCT KMBH, '4' FROM KMYELS2"));
        db.execute(QStringLiteral(
            "UPDATE KMYELS1 SET KMMC = (SELECT KMK.KMBH || '-' || KMK.KMMC FROM KMK"
            " WHERE KMK.KMBH = KMYELS1.KMBH AND length(KMK.KMMC) > 0 LIMIT 1)"
            " WHERE KMLX = '4' AND EXISTS (SELECT 1 FROM KMK WHERE KMK.KMBH = KMYELS1.KMBH AND length(KMK.KMMC) > 0)"));
        db.execute(QStringLiteral("UPDATE KMYELS1 SET KMMC = KMBH || '-' WHERE length(KMMC) = 0 OR KMMC IS NULL"));
        if (kind.units)
            units = addUnits(db);
        accounts = db.rows(QStringLiteral("SELECT KMBH, KMMC FROM KMYELS1 WHERE KMLX = '4' ORDER BY KMBH"));
        tx.commit();
    }
    if (accounts.isEmpty() && units.isEmpty()) {
        build.message = QStringLiteral("无记录，\n可能是会计流未做");
        return build;
    }
    // Built on pure codes first, so that the parent rule compares codes; the
    // node's row (accounts, then units) gives its text afterwards.
    QHash<QString, int> nodeOfAccount;
    const auto tooDeep = [&](const QString &code) {
        build.message = app::tooDeepMessage(QStringLiteral("“%1”").arg(code));
        build.tree.clear();
        return build;
    };
    for (int i = 0; i < accounts.size(); ++i) {
        const QString code = accounts[i].value(0).toString();
        const int node = build.tree.nodeadd(code, i);
        if (node < 0)
            return tooDeep(code);
        nodeOfAccount.insert(code, node);
    }
    // A unit's running number can make its code contain another account's
    // code (113101 inside 1131010) or another unit's, so a unit goes straight
    // under its own account; only a unit whose account is not in the tree is
    // placed by the code rule.
    for (int j = 0; j < units.size(); ++j) {
        const int row = int(accounts.size()) + j;
        const auto account = nodeOfAccount.constFind(units[j].account);
        const int node = account != nodeOfAccount.constEnd() ? build.tree.addChild(*account, units[j].code, row)
                                                             : build.tree.nodeadd(units[j].code, row);
        if (node < 0)
            return tooDeep(units[j].code);
    }
    for (int i = 0; i < build.tree.count(); ++i) {
        const int row = build.tree.node(i).row;
        build.tree.setText(i, row < accounts.size() ? accounts[row].value(1).toString()
                                                    : units[row - accounts.size()].name);
    }
    build.ok = app::saveTreeFile(build.tree, kind.file, &build.message);
    return build;
}

bool buildTelling(const std::function<LedgerTreeBuild()> &run)
{
    try {
        const LedgerTreeBuild build = run();
        if (!build.message.isEmpty())
            ui::Dialogs::information(build.message);
        return build.ok;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return false;
    }
}

} // namespace

LedgerTreeBuild buildAccountLedgerTree(db::Database &db, const QString &workpath)
{
    // The accounts the ledger registered its detail ledgers under.
    ledger::readRegisteredTable(db, 4, QStringLiteral("MXZ"));
    return buildCache(db, {accountLedgerTreeFile(workpath),
                           QStringLiteral("INSERT INTO KMYELS2 (KMBH) SELECT DISTINCT knamec FROM zfind1v2 WHERE klx = 4"),
                           false});
}

LedgerTreeBuild buildUnitLedgerTree(db::Database &db, const QString &workpath)
{
    return buildCache(db, {unitLedgerTreeFile(workpath),
                           app::ledgerSql(db, QStringLiteral("INSERT INTO KMYELS2 (KMBH) SELECT DISTINCT KMBH FROM {WLKSUM}")), true});
}

bool ztreefile(db::Database &db, const QString &workpath)
{
    return buildTelling([&] { return buildAccountLedgerTree(db, workpath); });
}

bool ztreefile1(db::Database &db, const QString &workpath)
{
    return buildTelling([&] { return buildUnitLedgerTree(db, workpath); });
}

} // namespace ad::query
