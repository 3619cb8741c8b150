/*
 * Lists the tables the ledger run writes and makes readers that learn a table name only at run
 * time go through the staleness check of app::ledgerSql. Lookups search one static list, ignoring
 * case. readTable, readRegisteredTable and gateSqlText each decide whether the table is derived
 * and, if so, call pass, which throws when a stale ledger is refused. The check must come before
 * the caller runs its SQL.
 */
#include "ledger/derived_tables.h"

#include "app/books_generation.h"
#include "platform/db/table_use.h"

#include <QVector>

namespace ad::ledger {

const QVector<DerivedTable> &derivedTables()
{
    using K = DerivedTable::Kind;
    static const QVector<DerivedTable> tables{
        {"FLZ", "各月发生额汇总、年初数处理、计算期末余额、继承以前年度余额表"},
        {"flzyf", "各月发生额汇总、继承以前年度余额表"},
        {"MXZ", "生成明细帐"},
        {"FLZLR", "过数去录入余额表，报表计算的审定数"},
        {"ztzfl1lrbb", "过数去录入余额表"},
        {"xjrjz", "生成分类明细帐（现金日记帐）"},
        {"yhrjz", "生成分类明细帐（银行日记帐）"},
        {"CCPK3", "产成品"},
        {"WLKSUM", "生成分类往来帐"},
        {"wlkshow", "生成分类往来帐"},
        {"wlkyf", "生成分类往来帐"},
        {"wlksum1", "生成分类往来帐"},
        {"wlksum2", "生成分类往来帐"},
        {"wlksum3", "生成分类往来帐"},
        {"FLZLS1", "各月发生额汇总", K::Scratch},
        {"FLZLS2", "各月发生额汇总、产成品、生成分类往来帐", K::Scratch},
        {"pzk2", "各月发生额汇总", K::Scratch},
        {"KMYELS1", "年初数处理、生成分类明细帐、产成品、生成分类往来帐", K::Scratch},
        {"KMYELS2", "年初数处理、生成分类明细帐、产成品、生成分类往来帐", K::Scratch},
        {"WLK", "生成分类往来帐", K::Rows, "ZY = '项目余额数'"},
        {"zfind1v2", "生成分类明细帐、生成分类往来帐、登记计算库", K::Entries, "klx IN (1, 4, 6)"},
        {"zfind2v2", "生成分类明细帐、生成分类往来帐、登记计算库", K::Entries, "klx IN (1, 4, 6)"},
        {"zfind3v2", "登记计算库", K::Entries, "klx = 1"},
    };
    return tables;
}

const DerivedTable *derivedTable(const QString &name)
{
    // The pointer handed out points into the static list, so it stays valid after the call.
    for (const DerivedTable &t : derivedTables())
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool isDerivedTable(const QString &name)
{
    const DerivedTable *t = derivedTable(name);
    return t && t->kind != DerivedTable::Kind::Entries;
}

QString tableForLedgerSql(const QString &name)
{
    return isDerivedTable(name) ? '{' + name + '}' : name;
}

namespace {

// Quoted or qualified with main, the name is still the table's.
QString bareName(const QString &name)
{
    QString bare = name.trimmed();
    if (bare.startsWith(QLatin1String("main."), Qt::CaseInsensitive))
        bare = bare.mid(5);
    // The qualifier is already gone here, so main."flz" becomes "flz" and then flz. The size test
    // keeps a lone quote from being cut to a negative length.
    if (bare.size() > 1 && QStringLiteral("\"[`").contains(bare.front()) && QStringLiteral("\"]`").contains(bare.back()))
        bare = bare.mid(1, bare.size() - 2);
    return bare;
}

// The SQL that comes back is dropped, as the call is made only for its check.
void pass(db::Database &project, const QString &table)
{
    app::ledgerSql(project, '{' + table + '}');
}

} // namespace

QString readTable(db::Database &project, const QString &name)
{
    const QString bare = bareName(name);
    if (isDerivedTable(bare))
        pass(project, bare);
    // The caller's own spelling goes back, quotes and qualifier included, so it still fits the SQL
    // it was meant for.
    return name;
}

bool isLedgerKind(int klx)
{
    return klx == 1 || klx == 4 || klx == 6;
}

bool isDerivedEntry(int klx, const QString &name)
{
    return isLedgerKind(klx) || isDerivedTable(bareName(name));
}

QString readRegisteredTable(db::Database &project, int klx, const QString &name)
{
    // The kind alone is enough: an entry of kind 4 is checked even if its table is not in the
    // list.
    if (isDerivedEntry(klx, name))
        pass(project, bareName(name));
    return name;
}

void gateSqlText(db::Database &project, const QString &sql)
{
    QVector<db::TableUse> uses;
    try {
        uses = db::tablesUsed(project, sql);
    } catch (const db::DbError &) {
        return;
    }
    // Writes and same-named tables in temp or attached databases don't count. The first derived
    // read settles it, since the ledger's age is the same for all its tables.
    for (const db::TableUse &u : uses)
        if (!u.write && u.schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
            if (isDerivedTable(u.table))
                return pass(project, u.table);
}

} // namespace ad::ledger
