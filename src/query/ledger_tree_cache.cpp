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

// The read of the books a cache is built from, the one part that grows with
// them: rows of (0, code, NULL) for the seed codes and, for the unit cache,
// (1, account code, unit name) for every unit of the current-account ledger.
QString sourceSql(const CacheKind &kind)
{
    QString sql = "SELECT 0, KMBH, NULL FROM (" + kind.seedSql + ")";
    if (kind.units)
        sql += QStringLiteral(" UNION ALL SELECT 1, KMBH, DWMC FROM (SELECT DISTINCT KMBH, DWMC FROM WLK"
                              " WHERE length(KMBH) > 0 AND length(DWMC) > 0)");
    return sql;
}

CacheKind accountKind(db::Database &db, const QString &workpath)
{
    // The accounts the ledger registered its detail ledgers under.
    ledger::readRegisteredTable(db, 4, QStringLiteral("MXZ"));
    return {accountLedgerTreeFile(workpath), QStringLiteral("SELECT DISTINCT knamec AS KMBH FROM zfind1v2 WHERE klx = 4"),
            false};
}

CacheKind unitKind(db::Database &db, const QString &workpath)
{
    return {unitLedgerTreeFile(workpath), app::ledgerSql(db, QStringLiteral("SELECT DISTINCT KMBH FROM {WLKSUM}")), true};
}

struct Unit {
    QString account;
    QString code;
    QString name;
};

// Numbers the units over all accounts in (account, name) order; the unit's
// code is its account code followed by the number, at least three digits.
QVector<Unit> addUnits(db::Database &db, const QVector<QVariantList> &source)
{
    db.execute(QStringLiteral("DELETE FROM KMYELS2"));
    db::Statement unit = db.prepare(QStringLiteral("INSERT INTO KMYELS2 (KMBH, KMMC) VALUES (?1, ?2)"));
    for (const QVariantList &r : source)
        if (r.value(0).toInt() == 1) {
            unit.reset();
            unit.bind(1, r.value(1)).bind(2, r.value(2)).run();
        }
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

LedgerTreeBuild buildCache(db::Database &db, const CacheKind &kind, const QVector<QVariantList> &source)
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
        db::Statement seed = db.prepare(QStringLiteral("INSERT INTO KMYELS2 (KMBH) VALUES (?1)"));
        for (const QVariantList &r : source)
            if (r.value(0).toInt() == 0) {
                seed.reset();
                seed.bind(1, r.value(1)).run();
            }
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
            units = addUnits(db, source);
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
    const CacheKind kind = accountKind(db, workpath);
    return buildCache(db, kind, db.rows(sourceSql(kind)));
}

LedgerTreeBuild buildUnitLedgerTree(db::Database &db, const QString &workpath)
{
    const CacheKind kind = unitKind(db, workpath);
    return buildCache(db, kind, db.rows(sourceSql(kind)));
}

LedgerTreesBeside::LedgerTreesBeside(const db::DatabasePtr &db, const QString &workpath, bool account, bool unit,
                                     QObject *context, std::function<void()> done)
{
    // Each cache in turn; `done` once both are written (or left, said why).
    auto pending = std::make_shared<int>(0);
    auto finish = [pending, done] {
        if (--*pending == 0 && done)
            done();
    };
    const bool beside = db->handle() && !db->walFile().isEmpty();
    for (const auto &[want, units] : {std::pair{account, false}, std::pair{unit, true}})
        if (want)
            ++*pending;
    for (const auto &[want, units] : {std::pair{account, false}, std::pair{unit, true}}) {
        if (!want)
            continue;
        const bool isUnit = units;
        auto build = [db, workpath, isUnit, alive = m_alive](const QVector<QVariantList> *source) {
            if (!*alive)
                return;
            buildTelling([&] {
                const CacheKind kind = isUnit ? unitKind(*db, workpath) : accountKind(*db, workpath);
                return buildCache(*db, kind, source ? *source : db->rows(sourceSql(kind)));
            });
        };
        CacheKind kind;
        try {
            kind = isUnit ? unitKind(*db, workpath) : accountKind(*db, workpath);
        } catch (const db::DbError &) {
            // Said by the build here, as before.
            QMetaObject::invokeMethod(context, [build, finish] { build(nullptr); finish(); }, Qt::QueuedConnection);
            continue;
        }
        if (!beside) {
            // No file a connection of its own reads (a database in memory): here.
            build(nullptr);
            finish();
            continue;
        }
        m_reads.push_back(std::make_unique<db::ReadBeside>(
            *db, sourceSql(kind), QVariantList{}, context,
            [build, finish](const QVector<QVariantList> &rows, const QString &error) {
                // The other connection could not read it: read here.
                build(error.isEmpty() ? &rows : nullptr);
                finish();
            }));
    }
}

LedgerTreesBeside::~LedgerTreesBeside()
{
    *m_alive = false;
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
