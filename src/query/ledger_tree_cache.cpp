#include "query/ledger_tree_cache.h"
#include "platform/db/schema.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFile>

namespace ad::query {

QString accountLedgerTreeFile(const QString &workpath)
{
    return QDir(workpath).filePath(QStringLiteral("zfind1"));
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

} // namespace

LedgerTreeBuild buildAccountLedgerTree(db::Database &db, const QString &workpath)
{
    LedgerTreeBuild build;
    const QString path = accountLedgerTreeFile(workpath);
    QFile::remove(path);

    ensureScratchTables(db);
    QVector<QVariantList> rows;
    {
        db::Transaction tx(db);
        db.execute(QStringLiteral("DELETE FROM KMYELS1"));
        db.execute(QStringLiteral("DELETE FROM KMYELS2"));
        db.execute(QStringLiteral("INSERT INTO KMYELS2 (KMBH) SELECT DISTINCT knamec FROM zfind1v2 WHERE klx = 4"));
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
        rows = db.rows(QStringLiteral("SELECT KMBH, KMMC FROM KMYELS1 ORDER BY KMBH"));
        tx.commit();
    }
    if (rows.isEmpty()) {
        build.message = QStringLiteral("无记录，\n可能是会计流未做");
        return build;
    }
    // Built on pure codes first, so that the parent rule compares codes.
    for (int i = 0; i < rows.size(); ++i)
        build.tree.nodeadd(rows[i].value(0).toString(), i);
    for (int i = 0; i < build.tree.count(); ++i)
        build.tree.setText(i, rows[build.tree.node(i).row].value(1).toString());
    build.ok = app::saveTreeFile(build.tree, path, &build.message);
    return build;
}

bool ztreefile(db::Database &db, const QString &workpath)
{
    try {
        const LedgerTreeBuild build = buildAccountLedgerTree(db, workpath);
        if (!build.message.isEmpty())
            ui::Dialogs::information(build.message);
        return build.ok;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return false;
    }
}

} // namespace ad::query
