/*
 * Copies chosen query tables and their zfind1v2 and zfind2v2 dictionary rows from the open project
 * into a second database attached to the same connection. For each table the path is: resolve the
 * real table name, refuse unsuitable ones, swap the dictionary rows, build a SELECT, then insert
 * into or create the table. The condition helpers and the final SELECT share scratch rows in the
 * source, so their order matters. Everything between attach and detach runs in one transaction.
 */
#include "query/query_save.h"

#include "app/books_generation.h"
#include "ledger/derived_tables.h"
#include "platform/db/jet_translator.h"
#include "query/query_engine.h"

namespace ad::query {

namespace {

// The SQL strings below spell this schema name out literally, so changing the constant alone would
// break them.
const QString kDest = QStringLiteral("zfind7");

struct Detach {
    db::Database &db;
    // Runs during unwinding when a copy fails, and an exception escaping then would end the
    // program, so a DbError is swallowed.
    ~Detach()
    {
        try {
            db.detach(kDest);
        } catch (const db::DbError &) {
        }
    }
};

} // namespace

int saveQueryTables(db::Database &source, const QString &destinationPath,
                    const QVector<QPair<int, QString>> &tables, const QuerySaveOptions &options)
{
    Tzqueryrunf1::ensureWorkTables(source);
    source.attach(destinationPath, kDest);
    // Declared before the transaction so it is destroyed after it: SQLite refuses to detach a
    // database while a transaction is open.
    Detach detach{source};
    int copied = 0;
    {
        db::Transaction tx(source);
        for (const auto &[klx, knamec] : tables) {
            const QString table =
                source.scalar("SELECT knamee FROM main.zfind1v2 WHERE klx = ?1 AND knamec = ?2", {klx, knamec})
                    .toString();
            if (table.isEmpty())
                throw db::DbError(QStringLiteral("查询对象“%1”（类别%2）不存在").arg(knamec).arg(klx));
            // A table name cannot be a bound parameter and is joined into the SQL text, hence this
            // check before its first such use.
            if (!isPlainName(table))
                throw db::DbError(QStringLiteral("表名“%1”不能用于另存").arg(table));
            // A copy of the ledger's tables would carry an older ledger into
            // the other project with nothing there to say so.
            if (ledger::isDerivedEntry(klx, table) && app::ledgerIsStale(source))
                throw app::StaleLedgerError();
            if (options.replace && source.tableExists(table, kDest))
                source.execute("DROP TABLE zfind7." + table);
            // Old dictionary rows go even when options.replace is false, so a repeated save does
            // not duplicate them.
            source.execute("DELETE FROM zfind7.zfind1v2 WHERE klx = ?1 AND knamee = ?2", {klx, table});
            source.execute("DELETE FROM zfind7.zfind2v2 WHERE klx = ?1 AND knamee = ?2", {klx, table});
            source.execute("INSERT INTO zfind7.zfind1v2 (bh, knamec, klx, knamee, klxname) "
                           "SELECT bh, knamec, klx, knamee, klxname FROM main.zfind1v2 WHERE klx = ?1 AND knamee = ?2",
                           {klx, table});
            source.execute("INSERT INTO zfind7.zfind2v2 (showynwide, tzpz, orderyn, showyn, klx, knamee, knamec, "
                           "zdnamec, zdnamee, zdlxint, zdlxc, zdbh) "
                           "SELECT showynwide, tzpz, orderyn, showyn, klx, knamee, knamec, zdnamec, zdnamee, zdlxint, "
                           "zdlxc, zdbh FROM main.zfind2v2 WHERE klx = ?1 AND knamee = ?2",
                           {klx, table});
            QString select = "SELECT * FROM main." + table;
            if (options.byConditions) {
                queryBuilder().copyFieldTypes(source, klx, knamec);
                queryBuilder().fillScratch(source, klx, knamec);
                // Must stand between filling the scratch table and building the condition lines
                // from it.
                source.execute("DELETE FROM main.zfind3v2ls1 WHERE zdtj IN ('PPS', '属性抽样', '停走抽样', '发现抽样')");
                QStringList lines;
                queryBuilder().zwheresql(source, "zfind3v2ls1", 0, lines, klx, knamec);
                // With no condition lines left, select keeps its plain form and the whole table is
                // copied.
                if (!lines.isEmpty()) {
                    db::jet::Translator translator(&source);
                    select = translator.translate("select * from " + table + "\n" + lines.join('\n'))
                                 .statements.value(0);
                }
            }
            // Reached with the table still present only when replace is off; rows are then
            // appended by column position, so both tables need matching columns.
            if (source.tableExists(table, kDest))
                source.execute("INSERT INTO zfind7." + table + " " + select);
            else
                source.execute("CREATE TABLE zfind7." + table + " AS " + select);
            ++copied;
        }
        if (copied > 0 && source.tableExists("flz", kDest) && source.tableExists("flzyf", kDest)) {
            // The other project's month list, from the ledger it now holds.
            source.execute("DELETE FROM zfind7.flzyf WHERE yf NOT IN ('导入', '继承')");
            // If flz holds 1, 1, 2 and 导入, and flzyf kept 导入, only 1 and 2 are added.
            source.execute("INSERT INTO zfind7.flzyf (yf) SELECT DISTINCT yf FROM zfind7.flz "
                           "WHERE yf NOT IN (SELECT yf FROM zfind7.flzyf) ORDER BY yf");
        }
        tx.commit();
    }
    return copied;
}

} // namespace ad::query
