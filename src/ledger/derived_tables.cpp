#include "ledger/derived_tables.h"

#include "app/books_generation.h"

#include <QVector>

namespace ad::ledger {

const QVector<DerivedTable> &derivedTables()
{
    static const QVector<DerivedTable> tables{
        {"FLZ", "各月发生额汇总、年初数处理、计算期末余额、继承以前年度余额表"},
        {"flzyf", "各月发生额汇总"},
        {"MXZ", "生成明细帐"},
        {"FLZLR", "过数去录入余额表"},
        {"ztzfl1lrbb", "过数去录入余额表"},
        {"xjrjz", "生成分类明细帐（现金日记帐）"},
        {"yhrjz", "生成分类明细帐（银行日记帐）"},
        {"CCPK3", "产成品"},
        {"WLKSUM", "生成分类往来帐"},
        {"wlkshow", "生成分类往来帐"},
        {"wlkyf", "生成分类往来帐"},
    };
    return tables;
}

bool isDerivedTable(const QString &name)
{
    for (const DerivedTable &t : derivedTables())
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString tableForLedgerSql(const QString &name)
{
    return isDerivedTable(name) ? '{' + name + '}' : name;
}

QString readTable(db::Database &project, const QString &name)
{
    // Quoted or qualified with main, the name is still the table's.
    QString bare = name.trimmed();
    if (bare.startsWith(QLatin1String("main."), Qt::CaseInsensitive))
        bare = bare.mid(5);
    if (bare.size() > 1 && QStringLiteral("\"[`").contains(bare.front()) && QStringLiteral("\"]`").contains(bare.back()))
        bare = bare.mid(1, bare.size() - 2);
    if (!isDerivedTable(bare))
        return name;
    app::ledgerSql(project, '{' + bare + '}');
    return name;
}

} // namespace ad::ledger
