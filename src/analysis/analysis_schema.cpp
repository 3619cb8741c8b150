#include "analysis/analysis_schema.h"

namespace ad::analysis {

QVector<db::TableDecl> systemTables()
{
    return {};
}

namespace {

QStringList amounts(const QString &prefix, int from, int to)
{
    QStringList items;
    for (int i = from; i <= to; ++i)
        items << QStringLiteral("%1%2:r0").arg(prefix).arg(i);
    return items;
}

} // namespace

QVector<db::TableDecl> projectTables()
{
    QVector<db::TableDecl> t;
    // Summary analysis: the last definition and its values, fields,
    // conditions and sort keys.
    t << db::declareTable("zhztbl1", {"knamec:t", "zdnamec:t", "zdnamec1:t"});
    t << db::declareTable("zhztbl2", {"bh:i", "andor:t", "zdnamec:t", "zdtj:t", "zdtjval:t"});
    t << db::declareTable("zhztbl3", {"lx:i", "zdname:t", "yn:t"});
    t << db::declareTable("zhztbl4", {"bh:i", "zdnamec:t", "hzzd:t", "pxzd:t"});
    t << db::declareTable("zhztbl5", {"bh:i", "zdname:t"});
    t << db::declareTable("zhztbl6", {"zdname:t", "bh:i"});
    // Graph analysis: offered months, mode, scratch list, month-account pairs
    // and the accounts to chart.
    t << db::declareTable("flzyfzb1", {"yf:t"});
    t << db::declareTable("flzyfzb2", {"yf:t", "zyesno:t"});
    t << db::declareTable("flzyfzb3", {"zyesno:t"});
    t << db::declareTable("zzbfxk3", {"yf:t", "kmbh:t"});
    t << db::declareTable("zzbfxk5", {"kmbh:t", "jf:t", "df:t"});
    // Ageing: window sums, per-key work rows, the result, the saved period
    // and the display list.
    t << db::declareTable("zwlk3", {"dwbh:t", "kmbh:t", "jf:r0", "df:r0"});
    t << db::declareTable("zwlk4", QStringList{"dwbh:t", "kmbh:t"} + amounts("j", 1, 9) + amounts("d", 1, 9) +
                                       amounts("y", 1, 8));
    t << db::declareTable("zwlk", QStringList{"dwbh:t", "dwmc:t", "kmbh:t", "kmmc:t"} + amounts("y", 1, 8) +
                                      QStringList{"j1:r0", "d1:r0", "j2:r0", "d2:r0", "j9:r0", "d9:r0", "ZCXK:r0"});
    t << db::declareTable("zwlk2", {"bh:i", "rq:t"});
    t << db::declareTable("ZWLK5", {"ZDNAMEE:t", "zdname:t", "YN:t", "bh:i"});
    return t;
}

const QVector<AgeingColumn> &ageingColumns()
{
    static const QVector<AgeingColumn> columns{
        {"dwbh", "单位代码", true},     {"dwmc", "单位名称", true},      {"kmbh", "科目代码", true},
        {"kmmc", "科目名称", true},     {"y1", "期初余额", true},        {"j1", "期初借方余额", false},
        {"d1", "期初贷方余额", false},  {"j9", "本期借方发生额", true},  {"d9", "本期贷方发生额", true},
        {"y2", "期末余额", true},       {"j2", "期末借方余额", false},   {"d2", "期末贷方余额", false},
        {"y3", "三个月以内", true},     {"y4", "三至六个月", true},      {"y5", "六个月至一年", true},
        {"y6", "一至二年", true},       {"y7", "二至三年", true},        {"y8", "三年以上", true},
        {"ZCXK", "帐龄占比(%)", true},
    };
    return columns;
}

void seedProjectRows(db::Database &project)
{
    if (!project.tableExists("ZWLK5") || project.scalar("SELECT COUNT(*) FROM ZWLK5").toInt() > 0)
        return;
    db::Transaction tx(project);
    int bh = 0;
    for (const AgeingColumn &c : ageingColumns())
        project.execute("INSERT INTO ZWLK5 (ZDNAMEE, zdname, YN, bh) VALUES (?1, ?2, ?3, ?4)",
                        {QString::fromUtf8(c.field), QString::fromUtf8(c.caption),
                         c.shown ? QStringLiteral("是") : QStringLiteral("否"), ++bh});
    tx.commit();
}

} // namespace ad::analysis
