/*
 * Works on two tables, keyed by template and step: SJUP holds the target and its sources, SJUPTJ
 * the conditions. Composition and conditions are not cached between calls, so generate() sees what
 * was last written to the database and not what a caller still holds in memory. store() looks up
 * physical names in SJMB as it writes, while condition operands stay text until generate() passes
 * them to resolve(). The target has to be stored before conditions are added, because
 * addCondition() copies its names from SJUP.
 */
#include "import/replacement_builder.h"

#include <QRegularExpression>

namespace ad::import {

// generate() compares these words by exact text, so a word added here needs a branch or a
// comparison there; without one, a completed condition that uses it ends in a BuilderError.
QStringList conditionWords()
{
    return {QStringLiteral("等于"), QStringLiteral("不等于"), QStringLiteral("大于"), QStringLiteral("大于等于"),
            QStringLiteral("小于"), QStringLiteral("小于等于"), QStringLiteral("含有"), QStringLiteral("不含有"),
            QStringLiteral("为空"), QStringLiteral("不为空"), QStringLiteral("象"), QStringLiteral("可视")};
}

namespace {

// "科目库(KMK)" -> display "科目库", physical "KMK".
QPair<QString, QString> splitName(const QString &text)
{
    const QString t = text.trimmed();
    // The bracket pair at the very end counts, since its content may hold no brackets: "a(b)(c)"
    // gives "a(b)" and "c". Without such a pair the whole trimmed text is the display name.
    static const QRegularExpression bracket(QStringLiteral("^(.*)\\(([^()]*)\\)$"));
    const auto m = bracket.match(t);
    if (m.hasMatch())
        return {m.captured(1).trimmed(), m.captured(2).trimmed()};
    return {t, QString()};
}

// Decides whether a typed number may stand bare in the SQL. resolve() uses 1 when SJMB holds no
// type, which is outside this set, so such a field gets a quoted value.
bool isNumericType(int type) { return type == 0 || type == 2 || type == 4 || type == 5; }

QString quoted(const QString &value)
{
    // replace() changes the string it is called on, hence the copy. O'Brien becomes 'O''Brien',
    // which keeps the apostrophe inside the literal.
    QString v = value;
    return '\'' + v.replace('\'', QStringLiteral("''")) + '\'';
}

// Both the field type and the text must be numeric for a bare number: "1002" gives 1002 for type 0
// but '1002' for type 1. A quoted value keeps its outer blanks.
QString literal(const QString &value, int type)
{
    bool number = false;
    value.trimmed().toDouble(&number);
    return isNumericType(type) && number ? value.trimmed() : quoted(value);
}

// A LIKE pattern with the value wrapped in the given wildcards.
QString pattern(const QString &before, const QString &value, const QString &after)
{
    return quoted(before + value + after);
}

// Listed once by name: KM beside KMK is a table of its own.
void addTable(QStringList &tables, const QString &table)
{
    for (const QString &t : tables)
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return;
    tables << table;
}

} // namespace

// The builder keeps a reference to the database, which therefore has to outlive it.
ReplacementBuilder::ReplacementBuilder(db::Database &system, QString mbmc, int bh)
    : m_db(system), m_mbmc(std::move(mbmc)), m_bh(bh)
{
}

QVector<ReplacementEntry> ReplacementBuilder::load()
{
    QVector<ReplacementEntry> out;
    // An empty BH1 marks the target row.
    for (const auto &r : m_db.rows("SELECT WFKC, WFKZDC FROM SJUP WHERE MBMC = ?1 AND BH = ?2 AND BH1 IS NULL"
                                   " ORDER BY XH LIMIT 1",
                                   {m_mbmc, m_bh}))
        out.push_back({true, {}, r[0].toString(), r[1].toString()});
    // Sources without a target are not returned, so a non-empty result starts with its target.
    if (out.isEmpty())
        return out;
    // store() puts the step number into BH1 of a source, so this filter needs step numbers above
    // zero.
    for (const auto &r : m_db.rows("SELECT ADDMIN, DFKC, DFKZDC FROM SJUP WHERE MBMC = ?1 AND BH = ?2 AND BH1 > 0"
                                   " ORDER BY XH, BH, BH1",
                                   {m_mbmc, m_bh}))
        out.push_back({false, r[0].toString(), r[1].toString(), r[2].toString()});
    return out;
}

void ReplacementBuilder::store(const QVector<ReplacementEntry> &entries)
{
    // Delete, inserts and both name lookups belong to one transaction, so commit() has to stay
    // last. An empty list of entries just clears the step.
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM SJUP WHERE MBMC = ?1 AND BH = ?2", {m_mbmc, m_bh});
    // A source row repeats the names of the target before it, which is why the target must come
    // first in the list.
    ReplacementEntry target;
    // The position becomes XH: a target with two sources gets 0, 1 and 2, the order in which
    // load() and generate() read them back.
    for (int p = 0; p < entries.size(); ++p) {
        const ReplacementEntry &e = entries[p];
        if (e.target) {
            target = e;
            m_db.execute("INSERT INTO SJUP (XH, BH, MBMC, WFKC, WFKZDC) VALUES (?1, ?2, ?3, ?4, ?5)",
                         {p, m_bh, m_mbmc, e.table, e.field});
        } else {
            m_db.execute("INSERT INTO SJUP (XH, BH, BH1, MBMC, WFKC, WFKZDC, ADDMIN, DFKC, DFKZDC)"
                         " VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                         {p, m_bh, m_mbmc, target.table, target.field, e.sign, e.table, e.field});
        }
    }
    // Runs after the inserts because it works on the stored rows. A name that SJMB does not know
    // leaves null here, which generate() reports to the user.
    m_db.execute("UPDATE SJUP SET WFKE = (SELECT XKMC FROM SJMB WHERE SJMB.MBMC = SJUP.MBMC AND SJMB.XKZC = SJUP.WFKC"
                 " AND SJMB.XZZC = SJUP.WFKZDC), WFKZDE = (SELECT XZMC FROM SJMB WHERE SJMB.MBMC = SJUP.MBMC AND"
                 " SJMB.XKZC = SJUP.WFKC AND SJMB.XZZC = SJUP.WFKZDC) WHERE MBMC = ?1 AND BH = ?2",
                 {m_mbmc, m_bh});
    m_db.execute("UPDATE SJUP SET DFKE = (SELECT XKMC FROM SJMB WHERE SJMB.MBMC = SJUP.MBMC AND SJMB.XKZC = SJUP.DFKC"
                 " AND SJMB.XZZC = SJUP.DFKZDC), DFKZDE = (SELECT XZMC FROM SJMB WHERE SJMB.MBMC = SJUP.MBMC AND"
                 " SJMB.XKZC = SJUP.DFKC AND SJMB.XZZC = SJUP.DFKZDC) WHERE MBMC = ?1 AND BH = ?2 AND BH1 > 0",
                 {m_mbmc, m_bh});
    tx.commit();
}

// Gives the display name; addCondition() writes it beside the condition.
QString ReplacementBuilder::targetTable()
{
    return m_db.scalar("SELECT WFKC FROM SJUP WHERE MBMC = ?1 AND BH = ?2 AND BH1 IS NULL ORDER BY XH LIMIT 1",
                       {m_mbmc, m_bh}).toString();
}

QString ReplacementBuilder::targetField()
{
    return m_db.scalar("SELECT WFKZDC FROM SJUP WHERE MBMC = ?1 AND BH = ?2 AND BH1 IS NULL ORDER BY XH LIMIT 1",
                       {m_mbmc, m_bh}).toString();
}

// Conditions belong to the step's target, whichever way they were added.
QVector<ReplacementCondition> ReplacementBuilder::conditions()
{
    QVector<ReplacementCondition> out;
    for (const auto &r : m_db.rows("SELECT TJBH, TJANDOR, TJ1, TJ, TJ2 FROM SJUPTJ WHERE MBMC = ?1 AND XZBH = ?2"
                                   " ORDER BY TJBH",
                                   {m_mbmc, m_bh}))
        out.push_back({r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()});
    return out;
}

int ReplacementBuilder::addCondition(const ReplacementCondition &c)
{
    // The number in c is ignored. An empty step starts at 1, and with 1 and 3 present the next is
    // 4, so gaps are not filled.
    const int number =
        m_db.scalar("SELECT coalesce(max(TJBH), 0) + 1 FROM SJUPTJ WHERE MBMC = ?1 AND XZBH = ?2", {m_mbmc, m_bh}).toInt();
    m_db.execute("INSERT INTO SJUPTJ (BH, TJANDOR, TJ1, TJ, TJ2, TJBH, MBMC, XKMC, XZMC, XZBH)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?1)",
                 {m_bh, c.andOr.isEmpty() ? QStringLiteral("AND") : c.andOr, c.left, c.word, c.right, number, m_mbmc,
                  targetTable(), targetField()});
    return number;
}

// Writes the four editable columns together, so the caller must pass the unchanged ones as well.
void ReplacementBuilder::updateCondition(const ReplacementCondition &c)
{
    m_db.execute("UPDATE SJUPTJ SET TJANDOR = ?1, TJ1 = ?2, TJ = ?3, TJ2 = ?4 WHERE MBMC = ?5 AND XZBH = ?6 AND TJBH = ?7",
                 {c.andOr, c.left, c.word, c.right, m_mbmc, m_bh, c.number});
}

// The remaining conditions keep their numbers, so numbers held by a caller stay valid.
void ReplacementBuilder::removeCondition(int number)
{
    m_db.execute("DELETE FROM SJUPTJ WHERE MBMC = ?1 AND XZBH = ?2 AND TJBH = ?3", {m_mbmc, m_bh, number});
}

void ReplacementBuilder::clearConditions()
{
    m_db.execute("DELETE FROM SJUPTJ WHERE MBMC = ?1 AND XZBH = ?2", {m_mbmc, m_bh});
}

ReplacementBuilder::Field ReplacementBuilder::resolve(const QString &operand)
{
    Field f;
    const int arrow = operand.indexOf(QStringLiteral("->"));
    // Without an arrow the operand is a plain value, and found stays false.
    if (arrow < 0)
        return f;
    const auto [tableShown, tablePhysical] = splitName(operand.left(arrow));
    const auto [fieldShown, fieldPhysical] = splitName(operand.mid(arrow + 2));
    // Display name or bracketed physical name will do for table and field alike, so 凭证库->科目编码 is
    // found without brackets.
    const auto rows = m_db.rows("SELECT XKMC, XZMC, XZLX FROM SJMB WHERE MBMC = ?1 AND XZBH IS NOT NULL"
                                " AND (XKZC = ?2 OR XKMC = ?3) AND (XZZC = ?4 OR XZMC = ?5) LIMIT 1",
                                {m_mbmc, tableShown, tablePhysical, fieldShown, fieldPhysical});
    if (!rows.isEmpty()) {
        f = {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].isNull() ? 1 : rows[0][2].toInt(), true};
    } else if (!tablePhysical.isEmpty() && !fieldPhysical.isEmpty()) {
        // An operand unknown to SJMB still counts if both parts carry a physical name:
        // 科目库(KMK)->科目编码(KMBH) then gives KMK.KMBH with type 1.
        f = {tablePhysical, fieldPhysical, 1, true};
    }
    return f;
}

QString ReplacementBuilder::generate()
{
    const auto rows = m_db.rows("SELECT BH1, WFKE, WFKZDE, ADDMIN, DFKE, DFKZDE, WFKC, WFKZDC, DFKC, DFKZDC FROM SJUP"
                                " WHERE BH = ?1 AND MBMC = ?2 ORDER BY XH, BH, BH1",
                                {m_bh, m_mbmc});
    if (rows.isEmpty())
        throw BuilderError(QStringLiteral("请将需替换字段从右下方拖入左上框中"));
    // Row 0 is the target, because store() gave it the lowest XH.
    const QString target = rows[0][1].toString(), targetField = rows[0][2].toString();
    if (target.isEmpty() || targetField.isEmpty())
        throw BuilderError(QStringLiteral("模板结构中没有字段“%1->%2”").arg(rows[0][6].toString(), rows[0][7].toString()));
    QStringList tables{target};
    QString set = QStringLiteral(" set  %1.%2=").arg(target, targetField);
    int sources = 0;
    for (int i = 1; i < rows.size(); ++i) {
        const QString s = rows[i][4].toString(), g = rows[i][5].toString();
        if (s.isEmpty() || g.isEmpty())
            throw BuilderError(QStringLiteral("模板结构中没有字段“%1->%2”").arg(rows[i][8].toString(), rows[i][9].toString()));
        addTable(tables, s);
        // The first source gets its sign too, so the expression can start with a plus, as in
        // PZK.JFJE=+PZK.JFJE-PZK.DFJE.
        set += (rows[i][3].toString() == "-" ? "-" : "+") + s + "." + g;
        ++sources;
    }
    if (sources == 0)
        throw BuilderError(QStringLiteral("请将替换来源字段拖入左上框中"));

    QString where;
    for (const ReplacementCondition &c : conditions()) {
        const Field left = resolve(c.left);
        const QString word = c.word.trimmed();
        const bool unary = word == QStringLiteral("为空") || word == QStringLiteral("不为空");
        // An unfinished condition, such as the blank row the window adds, is left out without an
        // error. Skipping it this early means that neither its tables nor its AND/OR reach the
        // statement.
        if (!left.found || word.isEmpty() || (c.right.trimmed().isEmpty() && !unary))
            continue;
        const Field right = resolve(c.right);
        const QString rightField = right.found ? right.table + "." + right.field : QString();
        QString op, value;
        if (word == QStringLiteral("为空")) {
            op = QStringLiteral("  is null  ");
        } else if (word == QStringLiteral("不为空")) {
            op = QStringLiteral("  is not null  ");
        } else if (word == QStringLiteral("含有") || word == QStringLiteral("包含") || word == QStringLiteral("不含有")) {
            op = word == QStringLiteral("不含有") ? QStringLiteral(" not like   ") : QStringLiteral(" like   ");
            // A typed 10 becomes '*10*'. With a field the stars are joined on at run time: '*' &
            // KMK.KMBH & '*'.
            value = right.found ? QStringLiteral("'*' & %1 & '*'").arg(rightField) : pattern("*", c.right, "*");
        } else if (word == QStringLiteral("象")) {
            op = QStringLiteral(" like   ");
            // The star stands only behind the value, so 1 finds what begins with 1.
            value = right.found ? rightField + QStringLiteral(" & '*'") : pattern({}, c.right, "*");
        } else if (word == QStringLiteral("可视") || word == QStringLiteral("科目长度")) {
            // The value is the user's own pattern, wildcards and all.
            op = QStringLiteral(" like   ");
            value = right.found ? rightField : quoted(c.right);
        } else {
            static const QHash<QString, QString> comparisons{
                {QStringLiteral("等于"), " = "},   {QStringLiteral("不等于"), " <> "}, {QStringLiteral("小于"), " < "},
                {QStringLiteral("大于"), " > "},   {QStringLiteral("小于等于"), " <= "}, {QStringLiteral("大于等于"), " >= "}};
            // The condition is complete here, so dropping it would silently widen the update.
            if (!comparisons.contains(word))
                throw BuilderError(QStringLiteral("不认识的条件：%1").arg(word));
            op = comparisons.value(word);
            value = right.found ? rightField : literal(c.right, left.type);
        }
        // A condition may name a table of its own; it joins the update too.
        addTable(tables, left.table);
        if (right.found)
            addTable(tables, right.table);
        // The joiner belongs to the condition it precedes, so that of the first one kept is not
        // used. No brackets are written and AND binds tighter: a OR b AND c means a OR (b AND c).
        if (!where.isEmpty())
            where += c.andOr.trimmed().toUpper() == "OR" ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        where += left.table + "." + left.field + op + value;
    }
    QString sql = QStringLiteral(" update ") + tables.join(',') + " " + set;
    if (!where.isEmpty())
        sql += QStringLiteral("    WHERE  ") + where;
    return sql;
}

// Expects display names, matched against XKZC. The comparison with '' leaves out null field names
// as well.
QStringList ReplacementBuilder::fieldChoices(const QStringList &tables)
{
    QStringList out;
    for (const QString &t : tables)
        for (const auto &r : m_db.rows("SELECT XKZC, XZZC FROM SJMB WHERE XKZC = ?1 AND MBMC = ?2 AND XZZC <> ''"
                                       " ORDER BY XZBH",
                                       {t, m_mbmc}))
            out << r[0].toString() + "->" + r[1].toString();
    return out;
}

} // namespace ad::import
