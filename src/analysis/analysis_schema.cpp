/*
 * Declares the tables the analysis windows keep in a project database and fills the ones that need
 * starting rows. projectTables() gives the column lists, and two static lists hold the fields
 * offered for display. seedProjectRows() turns those lists into rows, numbering them by list
 * position. The tables must exist before seeding, because a missing table is skipped silently. The
 * column names in the INSERT statements have to match the declarations here.
 */
#include "analysis/analysis_schema.h"

namespace ad::analysis {

// The empty list means that analysis adds no tables to the system database; all its tables are per
// project.
QVector<db::TableDecl> systemTables()
{
    return {};
}

namespace {

// Builds numbered column declarations, both ends included: amounts("y", 1, 8) gives "y1:r0" up to
// "y8:r0". If from is greater than to, the list is empty.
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
    // 28 columns: two keys, nine j and nine d amounts, then eight y amounts.
    t << db::declareTable("zwlk4", QStringList{"dwbh:t", "kmbh:t"} + amounts("j", 1, 9) + amounts("d", 1, 9) +
                                       amounts("y", 1, 8));
    // Of the nine j/d pairs in zwlk4, only 1, 2 and 9 are kept here. Each field in ageingColumns()
    // names one of these 19 columns, so a column renamed here must be renamed there too.
    t << db::declareTable("zwlk", QStringList{"dwbh:t", "dwmc:t", "kmbh:t", "kmmc:t"} + amounts("y", 1, 8) +
                                      QStringList{"j1:r0", "d1:r0", "j2:r0", "d2:r0", "j9:r0", "d9:r0", "ZCXK:r0"});
    t << db::declareTable("zwlk2", {"bh:i", "rq:t"});
    t << db::declareTable("ZWLK5", {"ZDNAMEE:t", "zdname:t", "YN:t", "bh:i"});
    // Inventory: movements per item and the monthly summary of a costing run.
    t << db::declareTable("CHK",
                          {"CHRQ:t", "CHXH:i", "CHMC:t", "CHBH:t", "CHSL:r", "CHDJ:r", "CHJE:r", "CHLX:t", "JCSL:r",
                           "JCDJ:r", "JCJE:r", "chje1:r", "CHJE2:r", "CYL:r", "CYE:r", "JZBZ:t", "JZSL:r", "JZJE:r",
                           "CHFF:t"},
                          {"CREATE INDEX IF NOT EXISTS CHK_item ON CHK (CHMC, CHRQ, CHXH)"});
    // Uses twelve of CHK's columns but has no CHMC or CHBH, so a row does not tell which item it
    // belongs to.
    t << db::declareTable("CHKF1", {"CHRQ:t", "CHXH:i", "CHLX:t", "CHSL:r", "CHJE:r", "CHJE2:r", "CHDJ:r", "JCSL:r",
                                    "JCJE:r", "JCDJ:r", "CYL:r", "CYE:r"});
    // Loans with their interest; dates as ISO text.
    t << db::declareTable("LDKLX", {"BH:i", "RQ1:t", "RQ2:t", "DKE:r", "YLX:r", "MLX:r", "TS:i", "JS:r", "LX:r",
                                    "rqs:t", "rqe:t"});
    // Fixed assets; the descriptive fields are named after their titles.
    t << db::declareTable("GDZC", {"资产名称:t", "GRRQ:t", "类别编码:t", "LBMC:t", "ZCYZ:r", "ZJNX:i", "CZ:r",
                                   "CZL:r", "ZJFF:t", "JTZJ:r", "已提折旧:r", "gzzl:r", "DWZJ:r", "已使月份:i",
                                   "工作量单位1:t", "工作量单位2:t", "凭证编号:t", "科目编号:t", "规格:t",
                                   "存放地点:t", "卡片编号:t", "卡片记录标志:t", "使用标志:t", "使用状态:t",
                                   "BQGZL:r", "本期折旧率:r", "KZJNX:i", "NZJL:r", "YZJL:r"});
    t << db::declareTable("ZJFF", {"YZJFF:t", "ZJFF:t", "ZJL:r"});
    // Name and value pairs, both text. The row named 当前月份 is added by seedDepreciationMonth().
    t << db::declareTable("CS", {"CSMC:t", "CSNR1:t"});
    // Finished-goods display fields: title, position, shown flag, groups.
    t << db::declareTable("ccpk4", {"zdnamee:t", "zdnamec:t", "yn:t", "bh:i", "sl:t", "je:t", "jf:t", "df:t",
                                    "sl1:i", "je1:i", "jf1:i", "df1:i"});
    return t;
}

const QVector<FinishedGoodsField> &finishedGoodsFields()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. The first three fields have neither side nor kind.
    static const QVector<FinishedGoodsField> fields{
        {"YF", "月份", "", ""},           {"KMBH", "科目编号", "", ""},     {"KMMC", "科目名称", "", ""},
        {"NCJFYE", "年初借方余额", "借", "金额"}, {"NCDFYE", "年初贷方余额", "贷", "金额"},
        {"NCJFSL", "年初借方数量", "借", "数量"}, {"NCDFSL", "年初贷方数量", "贷", "数量"},
        {"QCJFYE", "期初借方余额", "借", "金额"}, {"QCDFYE", "期初贷方余额", "贷", "金额"},
        {"qcjfsl", "期初借方数量", "借", "数量"}, {"qcdfSL", "期初贷方数量", "贷", "数量"},
        {"JFFSE", "借方发生额", "借", "金额"},    {"DFFSE", "贷方发生额", "贷", "金额"},
        {"JFSL", "借方数量", "借", "数量"},       {"DFSL", "贷方数量", "贷", "数量"},
        {"JFLJFSE", "借方累计发生额", "借", "金额"}, {"DFLJFSE", "贷方累计发生额", "贷", "金额"},
        {"jfljsl", "借方累计数量", "借", "数量"}, {"dfljsl", "贷方累计数量", "贷", "数量"},
        {"QMJFYE", "期末借方余额", "借", "金额"}, {"QMDFYE", "期末贷方余额", "贷", "金额"},
        {"qmjfsl", "期末借方数量", "借", "数量"}, {"qmdfsl", "期末贷方数量", "贷", "数量"},
    };
    return fields;
}

const QVector<AgeingColumn> &ageingColumns()
{
    // The order matters: position becomes bh when seeded, and shown becomes YN. For example y1 is
    // fifth and gets bh 5 with 是, while j1 gets bh 6 with 否. Changes here do not reach a project
    // whose ZWLK5 already has rows.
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

static void seedDepreciationMonth(db::Database &project)
{
    // Looks for this one row rather than an empty table, so other rows in CS do not prevent it and
    // a month already stored is kept.
    if (project.tableExists("CS") && project.scalar("SELECT COUNT(*) FROM CS WHERE CSMC = '当前月份'").toInt() == 0)
        project.execute("INSERT INTO CS (CSMC, CSNR1) VALUES ('当前月份', '')");
}

static void seedFinishedGoodsFields(db::Database &project)
{
    if (!project.tableExists("ccpk4") || project.scalar("SELECT COUNT(*) FROM ccpk4").toInt() > 0)
        return;
    // One transaction for the whole list: a partly filled table would count as filled at the next
    // call and never be completed.
    db::Transaction tx(project);
    int bh = 0;
    const QVariant yes = QStringLiteral("是");
    for (const FinishedGoodsField &f : finishedGoodsFields()) {
        const QString side = QString::fromUtf8(f.side), kind = QString::fromUtf8(f.kind);
        // Flags that do not apply are stored as NULL, not 否. NCJFYE (借, 金额) is fourth, so it gets
        // bh 4, je and jf 是, sl and df NULL; YF gets NULL in all four.
        project.execute("INSERT INTO ccpk4 (zdnamee, zdnamec, yn, bh, sl, je, jf, df, sl1, je1, jf1, df1) "
                        "VALUES (?1, ?2, '是', ?3, ?4, ?5, ?6, ?7, 1, 1, 1, 1)",
                        {QString::fromUtf8(f.field), QString::fromUtf8(f.caption), ++bh,
                         kind == QStringLiteral("数量") ? yes : QVariant(),
                         kind == QStringLiteral("金额") ? yes : QVariant(),
                         side == QStringLiteral("借") ? yes : QVariant(),
                         side == QStringLiteral("贷") ? yes : QVariant()});
    }
    tx.commit();
}

void seedProjectRows(db::Database &project)
{
    seedDepreciationMonth(project);
    seedFinishedGoodsFields(project);
    // This check leaves the whole function, so seeding for another table must come before it, or
    // it would be skipped once ZWLK5 has rows.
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
