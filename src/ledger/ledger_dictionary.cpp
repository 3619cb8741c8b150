/*
 * Supplies the default field descriptions (column, title, type, visibility, width) of three
 * computed books and writes them into a project's zfind6 table. Each book is a constant array, and
 * one template function turns its entries into rows, numbered in array order. The public entry
 * point seeds the books in a single transaction, then fills zfind2v2 for ccpk3 where that book is
 * registered without fields. That last copy reads zfind6, so it depends on the seeding having run
 * first.
 */
#include "ledger/ledger_dictionary.h"

namespace ad::ledger {

namespace {

struct Field {
    const char *name;
    const char *title;
    int type;  // 1 text, 2 number, 3 date-like text, 4 integer
    bool shown;
    int width;
};

// Array order matters: it becomes the field number in zdbh, so moving an entry renumbers the
// fields in newly seeded projects.
const Field kFlzFields[] = {
    {"YF", "月份", 1, true, 8},          {"KMBH", "科目编号", 1, true, 12},
    {"KMMC", "科目名称", 1, true, 20},   {"KMFX", "方向", 1, true, 4},
    {"KMLX", "科目类型", 1, false, 8},   {"NCJFYE", "年初借方余额", 2, true, 14},
    {"NCDFYE", "年初贷方余额", 2, true, 14}, {"QCJFYE", "期初借方余额", 2, true, 14},
    {"QCDFYE", "期初贷方余额", 2, true, 14}, {"JFFSE", "本期借方发生额", 2, true, 14},
    {"DFFSE", "本期贷方发生额", 2, true, 14}, {"JFLJFSE", "借方累计发生额", 2, true, 14},
    {"DFLJFSE", "贷方累计发生额", 2, true, 14}, {"QMJFYE", "期末借方余额", 2, true, 14},
    {"QMDFYE", "期末贷方余额", 2, true, 14},
};

// PZRQ is typed as date-like text because the detail ledger also stores values there that are no
// dates, such as a month followed by 合计. BZ, the row kind (0 opening, 2 voucher line, 3 to 5
// totals and balance), stays hidden.
const Field kMxzFields[] = {
    {"KMBH", "科目编号", 1, true, 12}, {"KMMC", "科目名称", 1, true, 20}, {"PZRQ", "日期", 3, true, 10},
    {"PZLX", "凭证类型", 1, true, 6},  {"PZBH", "凭证编号", 1, true, 8},  {"ZY", "摘要", 1, true, 30},
    {"JFJE", "借方金额", 2, true, 14}, {"DFJE", "贷方金额", 2, true, 14}, {"KMFX", "方向", 1, true, 4},
    {"QMYE", "余额", 2, true, 14},     {"BZ", "标志", 4, false, 4},       {"KMBH1", "科目编号1", 1, false, 12},
    {"KMMC1", "科目名称1", 1, false, 20}, {"RQ1", "日期1", 3, false, 10},
};

const Field kCcpk3Fields[] = {
    {"YF", "月份", 1, true, 8},               {"KMBH", "科目编号", 1, true, 12},
    {"KMMC", "科目名称", 1, true, 20},        {"KMFX", "方向", 1, true, 4},
    {"KMLX", "科目类型", 1, false, 8},        {"NCJFYE", "年初借方金额", 2, true, 14},
    {"NCDFYE", "年初贷方金额", 2, true, 14},  {"NCJFSL", "年初借方数量", 2, true, 12},
    {"NCDFSL", "年初贷方数量", 2, true, 12},  {"QCJFYE", "期初借方金额", 2, true, 14},
    {"QCDFYE", "期初贷方金额", 2, true, 14},  {"qcjfsl", "期初借方数量", 2, true, 12},
    {"qcdfSL", "期初贷方数量", 2, true, 12},  {"JFFSE", "本期借方金额", 2, true, 14},
    {"DFFSE", "本期贷方金额", 2, true, 14},   {"JFSL", "本期借方数量", 2, true, 12},
    {"DFSL", "本期贷方数量", 2, true, 12},    {"JFLJFSE", "借方累计金额", 2, true, 14},
    {"DFLJFSE", "贷方累计金额", 2, true, 14}, {"jfljsl", "借方累计数量", 2, true, 12},
    {"dfljsl", "贷方累计数量", 2, true, 12},  {"QMJFYE", "期末借方金额", 2, true, 14},
    {"QMDFYE", "期末贷方金额", 2, true, 14},  {"qmjfsl", "期末借方数量", 2, true, 12},
    {"qmdfsl", "期末贷方数量", 2, true, 12},
};

// Any code other than 2, 3 or 4 falls through to text, so a new type needs its own case here.
const char *typeWord(int type)
{
    switch (type) {
    case 2: return "数值";
    case 3: return "日期";
    case 4: return "整数";
    default: return "文本";
    }
}

// Taking the array by reference lets N be deduced, so the loop bound follows each book's length.
template <size_t N>
void seed(db::Database &db, const char *display, const char *table, const Field (&fields)[N])
{
    // A single existing row is enough to skip the book, so a field added to an array later does
    // not reach projects already seeded.
    if (db.scalar("SELECT COUNT(*) FROM zfind6 WHERE klx = 1 AND lower(knamee) = lower(?1)", {table}).toLongLong() > 0)
        return;
    auto ins = db.prepare("INSERT INTO zfind6 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn, "
                          "orderyn, orderynlen, showynwide, addline1) "
                          "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '否', 0, ?9, '否')");
    for (size_t i = 0; i < N; ++i) {
        const Field &f = fields[i];
        // The title is bound before the column name, the reverse of Field's order. The first flz
        // entry gives 1, 月份, YF, 文本, 1, 是, 8.
        ins.bindAll({QString::fromUtf8(display), QString::fromUtf8(table), int(i + 1), QString::fromUtf8(f.title),
                     QString::fromUtf8(f.name), QString::fromUtf8(typeWord(f.type)), f.type,
                     f.shown ? QStringLiteral("是") : QStringLiteral("否"), f.width});
        ins.run();
        // SQLite refuses new bindings on a stepped statement until it is reset.
        ins.reset();
    }
}

} // namespace

void seedFieldTemplates(db::Database &project)
{
    if (!project.tableExists("zfind6"))
        return;
    // A partly written book would pass the row count check in seed as present and never be
    // completed, so all rows commit together.
    db::Transaction tx(project);
    seed(project, "分类帐", "flz", kFlzFields);
    seed(project, "明细帐", "mxz", kMxzFields);
    seed(project, "产成品汇总库", "ccpk3", kCcpk3Fields);
    // A project registered by an older build lists the finished-goods ledger
    // without its fields: give it the titles now rather than at the next run.
    if (project.tableExists("zfind1v2") && project.tableExists("zfind2v2") &&
        project.scalar("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 1 AND lower(knamee) = 'ccpk3'").toLongLong() > 0 &&
        project.scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 1 AND lower(knamee) = 'ccpk3'").toLongLong() == 0)
        project.exec("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn, "
                     "orderyn, orderynlen, showynwide, addline1) "
                     "SELECT 1, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn, orderyn, orderynlen, "
                     "showynwide, addline1 FROM zfind6 WHERE klx = 1 AND lower(knamee) = 'ccpk3'");
    tx.commit();
}

} // namespace ad::ledger
