/*
 * Fills the field dictionary table zfind6 with one row per column of each table described here.
 * targets() is the data: each Target names a kind, a display name, a physical table and its
 * fields. writeFieldDictionary checks the targets one by one and inserts a target's rows only if
 * it is not yet known, all in one transaction. Type name and display width are derived from the
 * field when the row is written.
 */
#include "install/content.h"

namespace ad::install {

namespace {

// zdlxint: 1 text, 2 amount (summed in footers), 4 integer.
struct Field {
    const char *column;
    const char *caption;
    int type;
};

// Several targets may share one physical table, as the two on ztzflk2 do, so knamec is what tells
// them apart within a kind.
struct Target {
    int klx;
    const char *knamec;
    const char *knamee;
    QVector<Field> fields;
};

const QVector<Field> &detailFields()
{
    static const QVector<Field> f = {
        {"KMBH", "科目编号", 1}, {"KMMC", "科目名称", 1}, {"PZRQ", "凭证日期", 1}, {"PZLX", "凭证类型", 1},
        {"PZBH", "凭证编号", 1}, {"ZY", "摘要", 1},       {"JFJE", "借方金额", 2}, {"DFJE", "贷方金额", 2},
        {"KMFX", "余额方向", 1}, {"QMYE", "余额", 2},
    };
    return f;
}

// Shared by the audit entry and reclassification targets, so a column added here appears in both.
const QVector<Field> &entryFields()
{
    static const QVector<Field> f = {
        {"bh", "分录号", 4},   {"kmbh", "科目编号", 1}, {"kmmc", "科目名称", 1},   {"jf", "借方金额", 2},
        {"df", "贷方金额", 2}, {"yn", "是否调整", 1},   {"dbt", "不调标志", 1},    {"zlinkb", "底稿名称", 1},
        {"zlinks", "底稿表页", 1},
    };
    return f;
}

QVector<Target> targets()
{
    return {
        // Audit adjustments (kind 5), copied into a project when it is registered.
        {5, "调整余额表", "flzlr",
         {{"kmbh", "科目编号", 1},      {"kmmc", "科目名称", 1},      {"kmfx", "余额方向", 1},
          {"kmlx", "科目类型", 1},      {"yf", "月份", 1},            {"ncjfye", "年初借方余额", 2},
          {"ncdfye", "年初贷方余额", 2}, {"qcjfye", "期初借方余额", 2}, {"qcdfye", "期初贷方余额", 2},
          {"fselrj", "未审借方发生额", 2}, {"fselrd", "未审贷方发生额", 2}, {"lrTJF", "调整借方", 2},
          {"lrTDF", "调整贷方", 2},     {"jffse", "审定借方发生额", 2}, {"dffse", "审定贷方发生额", 2},
          {"jfljfse", "借方累计发生额", 2}, {"dfljfse", "贷方累计发生额", 2}, {"qmjfye", "期末借方余额", 2},
          {"qmdfye", "期末贷方余额", 2}}},
        {5, "审计分录明细", "ztzflk2", entryFields()},
        {5, "重分类明细", "ztzflk2", entryFields()},
        {5, "调整分录来源", "ztzflklink",
         {{"lx", "分录类型", 1}, {"yn", "是否调整", 1}, {"zlinkb", "底稿名称", 1}, {"zlinks", "底稿表页", 1},
          {"bh", "分录号", 4}}},
        // The per-account and per-unit ledgers (kinds 4 and 6); the computed
        // books of kind 1 are shipped by the ledger.
        {4, "明细帐", "MXZ", detailFields()},
        {6, "往来明细帐", "wlk",
         {{"KMBH", "科目编号", 1}, {"KMMC", "科目名称", 1}, {"DWBH", "单位编号", 1}, {"DWMC", "单位名称", 1},
          {"RQ", "日期", 1},       {"PZLX", "凭证类型", 1}, {"PZBH", "凭证编号", 1}, {"ZY", "摘要", 1},
          {"JF", "借方金额", 2},   {"DF", "贷方金额", 2}}},
    };
}

// The text has to agree with the number stored beside it in zdlxint; a code without a case of its
// own is labelled as text.
QString typeName(int type)
{
    switch (type) {
    case 2: return QStringLiteral("数值");
    case 4: return QStringLiteral("整数");
    default: return QStringLiteral("文本");
    }
}

// Counts two units for each caption character and never goes below 8: "分录号" has three characters,
// giving 6, raised to 8, while a five-character caption would get 10. Amounts get a fixed 14
// whatever their caption.
int widthOf(const Field &f)
{
    if (f.type == 2)
        return 14;
    const int byCaption = int(QString::fromUtf8(f.caption).size()) * 2;
    return qMax(8, byCaption);
}

} // namespace

void writeFieldDictionary(db::Database &sourceDb, QStringList &created)
{
    db::Transaction tx(sourceDb);
    // A target already there (shipped by another subsystem or tuned by a
    // user) stays as it is.
    db::Statement exists = sourceDb.prepare(
        "SELECT COUNT(*) FROM zfind6 WHERE klx = ?1 AND (knamec = ?2 OR (klx <> 5 AND LOWER(knamee) = LOWER(?3)))");
    db::Statement insert = sourceDb.prepare(
        "INSERT INTO zfind6 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn, orderyn, "
        "orderynlen, showynwide) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '是', '否', '否', ?9)");
    bool wrote = false;
    for (const Target &t : targets()) {
        exists.reset();
        // Outside kind 5, a matching physical name in any case also counts as present. Kind 5 is
        // exempt because otherwise the rows just inserted for 审计分录明细 would make 重分类明细, on the same
        // table, look present and be skipped.
        exists.bindAll({t.klx, QString::fromUtf8(t.knamec), QString::fromUtf8(t.knamee)});
        exists.next();
        if (exists.integer(0) > 0)
            continue;
        // Field numbers restart at 1 for each target and follow the order of its list.
        int number = 1;
        for (const Field &f : t.fields) {
            insert.reset();
            insert
                .bindAll({t.klx, QString::fromUtf8(t.knamec), QString::fromUtf8(t.knamee), number++,
                          QString::fromUtf8(f.caption), QString::fromUtf8(f.column), typeName(f.type), f.type,
                          widthOf(f)})
                .run();
        }
        wrote = true;
    }
    tx.commit();
    // Reported after the commit, so a failed commit leaves no entry in the list.
    if (wrote)
        created << "DATA/SOURCE.db: zfind6";
}

} // namespace ad::install
