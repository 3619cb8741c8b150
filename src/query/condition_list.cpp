/*
 * Keeps the conditions of a query target as numbered rows of zfind3v2 and supplies the field names
 * and operator words that go with them. knamec and klx together pick the target, while bh orders
 * its rows and addresses one of them. New rows come from parseCondition or fieldCondition and are
 * stored by appendCondition or insertConditionBefore through insertRow, which takes bh from its
 * argument and not from the row.
 */
#include "query/condition_list.h"

namespace ad::query {

// Takes the text apart from left to right, each step cutting its part off rest. For "or (金额 >
// 100)" that gives or, kh1 "1", field 金额 and operator >, then from the remaining "100)" kh2 "1"
// and value 100.
ConditionRow parseCondition(const QString &text, int bh)
{
    ConditionRow r;
    r.bh = bh;
    r.andor = "and";
    r.kh1 = r.kh2 = "0";
    QString rest = text.trimmed();
    for (const char *word : {"and", "or"}) {
        const QString w = QLatin1String(word);
        // The space is part of the match, so a field whose name merely begins with "or" stays
        // whole.
        if (rest.startsWith(w + ' ', Qt::CaseInsensitive)) {
            r.andor = w;
            rest = rest.mid(w.size()).trimmed();
            break;
        }
    }
    if (rest.startsWith('(')) {
        r.kh1 = "1";
        rest = rest.mid(1).trimmed();
    }
    auto takeWord = [&rest]() {
        const int space = rest.indexOf(' ');
        const QString word = space < 0 ? rest : rest.left(space);
        rest = space < 0 ? QString() : rest.mid(space + 1).trimmed();
        return word;
    };
    r.zdnamec = takeWord();
    r.zdtj = takeWord();
    // An operator without a value carries the bracket itself: "(摘要 空)" arrives here as "空)". A
    // lone ")" is left as the operator.
    if (r.zdtj.size() > 1 && r.zdtj.endsWith(')') && rest.isEmpty()) {
        r.zdtj.chop(1);
        r.kh2 = "1";
    }
    if (rest.endsWith(')')) {
        rest.chop(1);
        rest = rest.trimmed();
        r.kh2 = "1";
    }
    r.zdtjvalue = rest;
    if (r.zdnamec.isEmpty() || r.zdtj.isEmpty())
        throw ConditionError(QStringLiteral("条件应写成“[and|or] [(]字段 运算 [值][)]”：") + text);
    return r;
}

QVector<ConditionRow> conditionRows(db::Database &db, const QString &knamec, int klx)
{
    QVector<ConditionRow> out;
    for (const auto &v : db.rows("SELECT rowid, bh, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2 FROM zfind3v2 "
                                 "WHERE knamec = ?1 AND klx = ?2 ORDER BY bh",
                                 {knamec, klx})) {
        ConditionRow r;
        r.rowid = v[0].toLongLong();
        r.bh = v[1].toInt();
        r.andor = v[2].toString();
        r.kh1 = v[3].toString();
        r.zdnamec = v[4].toString();
        r.zdtj = v[5].toString();
        r.zdtjvalue = v[6].toString();
        r.kh2 = v[7].toString();
        out << r;
    }
    return out;
}

namespace {

// A null QString goes in as SQL NULL, while an empty one stays an empty text.
void insertRow(db::Database &db, const QString &knamec, int klx, const ConditionRow &row, int bh)
{
    db.execute("INSERT INTO zfind3v2 (klx, andor, knamec, zdnamec, bh, kh1, kh2, zdtj, zdtjvalue) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
               {klx, row.andor, knamec, row.zdnamec, bh, row.kh1.isNull() ? QVariant() : QVariant(row.kh1),
                row.kh2.isNull() ? QVariant() : QVariant(row.kh2), row.zdtj.isNull() ? QVariant() : QVariant(row.zdtj),
                row.zdtjvalue.isNull() ? QVariant() : QVariant(row.zdtjvalue)});
}

} // namespace

int appendCondition(db::Database &db, const QString &knamec, int klx, const ConditionRow &row)
{
    const int bh =
        db.scalar("SELECT COALESCE(MAX(bh), 0) + 1 FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {knamec, klx})
            .toInt();
    insertRow(db, knamec, klx, row, bh);
    return bh;
}

void insertConditionBefore(db::Database &db, const QString &knamec, int klx, const ConditionRow &row, int before)
{
    // The shift has to come before the insert, since otherwise the new row would be moved as well;
    // both take effect with the one commit.
    db::Transaction t(db);
    // Only this target's rows move; other targets of the kind keep theirs.
    db.execute("UPDATE zfind3v2 SET bh = bh + 1 WHERE bh >= ?1 AND klx = ?2 AND knamec = ?3", {before, klx, knamec});
    insertRow(db, knamec, klx, row, before);
    t.commit();
}

ConditionRow fieldCondition(const QString &zdnamec)
{
    ConditionRow r;
    r.andor = "and";
    r.zdnamec = zdnamec;
    return r;
}

bool deleteCondition(db::Database &db, const QString &knamec, int klx, int bh)
{
    return db.execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2 AND bh = ?3", {knamec, klx, bh}) > 0;
}

void clearConditions(db::Database &db, const QString &knamec, int klx)
{
    db.execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {knamec, klx});
}

void updateCondition(db::Database &db, const QString &knamec, int klx, int bh, const QString &field,
                     const QString &value)
{
    // The column name is joined into the SQL text because it cannot be bound as a parameter, so
    // only names in this list may get that far.
    static const QStringList editable = {"andor", "kh1", "zdnamec", "zdtj", "zdtjvalue", "kh2"};
    if (!editable.contains(field))
        throw db::DbError(QStringLiteral("条件列“%1”不能修改").arg(field));
    db.execute("UPDATE zfind3v2 SET " + field + " = ?1 WHERE knamec = ?2 AND klx = ?3 AND bh = ?4",
               {value, knamec, klx, bh});
}

QStringList operatorsForField(const QString &zdnamec)
{
    // One matching character anywhere in the name decides: 金额 and 数量 get the short list, and an
    // empty name gets the text words.
    if (zdnamec.contains(QStringLiteral("额")) || zdnamec.contains(QStringLiteral("数")))
        return {"PPS", "=", ">", ">=", "<", "<=", "<>", "空", "不空"};
    return {"象", "含", "=", ">", ">=", "<", "<=", "<>", "长度", "区间", "月份", "级次", "不象", "不含", "空", "不空"};
}

QStringList targetFieldNames(db::Database &db, const QString &knamec, int klx)
{
    QStringList out;
    for (const auto &v :
         db.rows("SELECT zdnamec FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 ORDER BY zdbh", {knamec, klx}))
        out << v[0].toString();
    return out;
}

void showVoucherKeys(db::Database &db)
{
    db.execute("UPDATE zfind2v2 SET showyn = '是' WHERE (knamee = 'PZK' OR knamee = 'MXZ') "
               "AND (zdnamee = 'PZLX' OR zdnamee = 'PZBH' OR zdnamee = 'PZRQ') AND (klx = 0 OR klx = 1)");
}

QStringList shownFieldNames(db::Database &db, const QString &knamec, int klx)
{
    // This writes to the dictionary before reading, so a call that looks like a plain query turns
    // hidden voucher keys back on for PZK and MXZ, whatever target is asked for.
    showVoucherKeys(db);
    QStringList out;
    for (const auto &v : db.rows("SELECT zdnamec FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 AND showyn = '是' "
                                 "ORDER BY zdbh",
                                 {knamec, klx}))
        out << v[0].toString();
    return out;
}

int zfindklx(db::Database &db, const QString &sectionCaption)
{
    return db.scalar("SELECT klx FROM zfind1v2 WHERE klxname = ?1", {sectionCaption}).toInt();
}

bool addLeafAccountCondition(db::Database &db, const QString &code)
{
    // The account's target has klx 4 and its code as knamec. An existing condition of any sort
    // stops the addition, so a user's own rows are left alone and a second call adds nothing; the
    // row added here gets bh 1.
    if (db.scalar("SELECT COUNT(*) FROM zfind3v2 WHERE klx = 4 AND knamec = ?1", {code}).toLongLong() > 0)
        return false;
    ConditionRow r = fieldCondition(QStringLiteral("科目编号"));
    r.zdtj = "=";
    r.zdtjvalue = code;
    appendCondition(db, code, 4, r);
    return true;
}

} // namespace ad::query
