/*
 * Builds summary reports over registered tables from a definition that is itself stored in work
 * tables. generateItems starts a definition by listing the values of a main and an optional
 * secondary field in zhztbl3 and seeding the conditions in zhztbl2; the caller then adjusts chosen
 * values, conditions and the report fields in zhztbl4. generateReport turns this into SQL and
 * writes one detail table per chosen main value, plus a grouped summary when fields are to be
 * summed. detailSql and summarySql return the queries that read those tables. Fields are stored as
 * display references, which resolve translates into real table and column names whenever they are
 * needed.
 */
#include "analysis/summary_analysis.h"

#include "analysis/tool_frame.h"
#include "ledger/derived_tables.h"

#include <QSet>
#include <cmath>

namespace ad::analysis {

using db::quoteIdentifier;

QString ResolvedField::sql() const
{
    return quoteIdentifier(table) + "." + quoteIdentifier(field);
}

const QStringList &conditionOperators()
{
    static const QStringList ops{"=", ">", ">=", "<", "<=", "<>", "象", "含", "不象", "不含", "空", "不空", "长", "级次"};
    return ops;
}

namespace {

// The work tables keep their flags as these texts, and the SQL below compares with 'yes' and 'no'
// literally, so the spelling must stay the same in both places.
QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// LIKE with the auditor's text taken literally.
QString likeEscaped(const QString &text)
{
    QString t = text;
    // The backslash has to be doubled first, or the ones put before % and _ would be doubled as
    // well. 5%_a becomes 5\%\_a, which works only in a LIKE that carries ESCAPE '\'.
    t.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
    return t;
}

// Blanks around the number are accepted, so " 4 " gives 4, while "4.5" and an empty text give
// nothing.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

bool SummaryAnalysis::hasTables()
{
    return m_db.scalar("SELECT COUNT(*) FROM zfind1v2").toInt() > 0;
}

// An entry has the form kind-table, and fields and resolve take it apart again at the first dash.
// A kind name must therefore not contain a dash itself, whereas a table name may.
QStringList SummaryAnalysis::tableList()
{
    QStringList list;
    for (const QVariantList &r : m_db.rows("SELECT klxname, knamec FROM zfind1v2 WHERE klx < 3 ORDER BY klx, bh"))
        list << r[0].toString() + "-" + r[1].toString();
    return list;
}

// An unknown kind gives -1, which the callers pass on to their own queries as an ordinary klx. If
// a name is registered more than once, the lowest rowid decides.
int SummaryAnalysis::kindOf(const QString &kindName)
{
    const QVariant k = m_db.scalar("SELECT klx FROM zfind1v2 WHERE klxname = ?1 ORDER BY rowid LIMIT 1", {kindName});
    return k.isNull() ? -1 : k.toInt();
}

QStringList SummaryAnalysis::fields(const QString &tableEntry)
{
    const int dash = tableEntry.indexOf('-');
    if (dash < 0)
        return {};
    QStringList names;
    for (const QVariantList &r : m_db.rows("SELECT zdnamec FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 ORDER BY zdbh",
                                           {tableEntry.mid(dash + 1), kindOf(tableEntry.left(dash))}))
        names << r[0].toString();
    return names;
}

// Splits a reference at its first dot and the part before that at its first dash: K-T.F.G is kind
// K, table T and field F.G. Text that lacks either mark, or names something unregistered, gives
// nullopt instead of an error; conditionFragment depends on this to tell a field reference from a
// plain value.
std::optional<ResolvedField> SummaryAnalysis::resolve(const QString &reference)
{
    const int dot = reference.indexOf('.');
    if (dot < 0)
        return std::nullopt;
    const QString entry = reference.left(dot);
    const QString field = reference.mid(dot + 1);
    const int dash = entry.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const int kind = kindOf(entry.left(dash));
    const QVariant table =
        m_db.scalar("SELECT knamee FROM zfind1v2 WHERE knamec = ?1 AND klx = ?2 ORDER BY rowid LIMIT 1",
                    {entry.mid(dash + 1), kind});
    if (table.isNull() || table.toString().isEmpty())
        return std::nullopt;
    ledger::readRegisteredTable(m_db, kind, table.toString());
    const QVector<QVariantList> f = m_db.rows(
        "SELECT zdnamee, zdlxint FROM zfind2v2 WHERE knamee = ?1 AND zdnamec = ?2 AND klx = ?3 ORDER BY rowid LIMIT 1",
        {table, field, kind});
    if (f.isEmpty() || f[0][0].toString().isEmpty())
        return std::nullopt;
    return ResolvedField{table.toString(), f[0][0].toString(), f[0][1].toInt(), field};
}

// Returns three entries even when no definition is stored, so the caller can index them without
// checking the size.
QStringList SummaryAnalysis::lastDefinition()
{
    const QVector<QVariantList> r = m_db.rows("SELECT knamec, zdnamec, zdnamec1 FROM zhztbl1 LIMIT 1");
    if (r.isEmpty())
        return {{}, {}, {}};
    return {r[0][0].toString(), r[0][1].toString(), r[0][2].toString()};
}

// Starts a new definition and reports false, with the old one untouched, if the table is empty or
// the main field does not resolve. A secondary field that does not resolve gets no items and no
// condition.
bool SummaryAnalysis::generateItems(const QString &tableEntry, const QString &mainField, const QString &secondaryField)
{
    if (tableEntry.isEmpty())
        return false;
    const auto main = resolve(tableEntry + "." + mainField);
    if (!main)
        return false;
    const auto secondary = secondaryField.isEmpty() ? std::nullopt : resolve(tableEntry + "." + secondaryField);
    db::Transaction tx(m_db);
    // Report fields and conditions refer to the former table and items, so they are dropped along
    // with them; the caller has to add report fields again before generateReport.
    m_db.exec("DELETE FROM zhztbl3; DELETE FROM zhztbl2; DELETE FROM zhztbl4; DELETE FROM zhztbl1");
    // Stores the distinct values as text, under lx 1 for the main field and 2 for the secondary,
    // and starts with all of them chosen. NULL is not offered as an item.
    auto items = [&](const ResolvedField &f, int lx) {
        m_db.execute(QStringLiteral("INSERT INTO zhztbl3 (lx, zdname, yn) SELECT DISTINCT ?1, CAST(%1 AS TEXT), 'yes' "
                                    "FROM %2 WHERE %1 IS NOT NULL")
                         .arg(quoteIdentifier(f.field), quoteIdentifier(f.table)),
                     {lx});
    };
    items(*main, 1);
    m_db.execute("INSERT INTO zhztbl1 (knamec, zdnamec, zdnamec1) VALUES (?1, ?2, ?3)",
                 {tableEntry, mainField, secondaryField});
    // The value is a marker, not data. generateReport recognises the main condition by it and puts
    // a chosen item in its place for each detail table.
    m_db.execute("INSERT INTO zhztbl2 (bh, andor, zdnamec, zdtj, zdtjval) VALUES (0, 'and', ?1, '=', ?2)",
                 {tableEntry + "." + mainField, kMainItem});
    if (secondary) {
        items(*secondary, 2);
        m_db.execute("INSERT INTO zhztbl2 (bh, andor, zdnamec, zdtj, zdtjval) VALUES (1, 'and', ?1, '=', ?2)",
                     {tableEntry + "." + secondaryField, kSecondaryItem});
    }
    tx.commit();
    return true;
}

QStringList SummaryAnalysis::values(int lx, bool chosen)
{
    QStringList v;
    for (const QVariantList &r : m_db.rows("SELECT zdname FROM zhztbl3 WHERE lx = ?1 AND yn = ?2 "
                                           "ORDER BY zdname COLLATE BINARY",
                                           {lx, yesNo(chosen)}))
        v << r[0].toString();
    return v;
}

// The binary collation limits the update to the exact value, so items that differ in case alone
// are switched separately whatever collation the column has.
void SummaryAnalysis::choose(int lx, const QString &value, bool chosen)
{
    m_db.execute("UPDATE zhztbl3 SET yn = ?1 WHERE lx = ?2 AND zdname = ?3 COLLATE BINARY", {yesNo(chosen), lx, value});
}

void SummaryAnalysis::chooseAll(int lx, bool chosen)
{
    m_db.execute("UPDATE zhztbl3 SET yn = ?1 WHERE lx = ?2", {yesNo(chosen), lx});
}

// Replaces the current choice by the values that match. The updates do not look at lx, so main and
// secondary items are both affected, and an empty text leaves the choice as it was.
void SummaryAnalysis::filter(const QString &text, ValueFilter kind)
{
    if (text.isEmpty())
        return;
    bool isNumber = false;
    const double bound = text.trimmed().toDouble(&isNumber);
    // Checked before the reset below, so a bound that is not a number leaves the existing choice
    // alone.
    if ((kind == ValueFilter::Greater || kind == ValueFilter::Less) && !isNumber)
        throw SummaryError{QStringLiteral("请输入数字")};
    db::Transaction tx(m_db);
    m_db.exec("UPDATE zhztbl3 SET yn = 'no'");
    switch (kind) {
    case ValueFilter::Equal:
        m_db.execute("UPDATE zhztbl3 SET yn = 'yes' WHERE zdname = ?1", {text});
        break;
    case ValueFilter::Like:
        m_db.execute("UPDATE zhztbl3 SET yn = 'yes' WHERE zdname LIKE ?1 ESCAPE '\\'", {likeEscaped(text) + "%"});
        break;
    case ValueFilter::Contains:
        m_db.execute("UPDATE zhztbl3 SET yn = 'yes' WHERE zdname LIKE ?1 ESCAPE '\\'",
                     {"%" + likeEscaped(text) + "%"});
        break;
    case ValueFilter::Greater:
    case ValueFilter::Less: {
        // Compared as numbers; values that are not numbers are not chosen.
        auto update = m_db.prepare("UPDATE zhztbl3 SET yn = 'yes' WHERE rowid = ?1");
        // zdname holds text, and as text "9" sorts after "10", so the comparison is done here on
        // parsed numbers. With the bound 100 and Greater, "250" is chosen but "100" and "abc" are
        // not.
        for (const QVariantList &r : m_db.rows("SELECT rowid, zdname FROM zhztbl3")) {
            bool ok = false;
            const double v = r[1].toString().trimmed().toDouble(&ok);
            if (ok && (kind == ValueFilter::Greater ? v > bound : v < bound)) {
                // SQLite does not accept new bindings on a statement that has been stepped until
                // it is reset.
                update.reset();
                update.bind(1, r[0]);
                update.run();
            }
        }
        break;
    }
    }
    tx.commit();
}

QVector<ReportField> SummaryAnalysis::reportFields()
{
    QVector<ReportField> list;
    for (const QVariantList &r : m_db.rows("SELECT bh, zdnamec, hzzd, pxzd FROM zhztbl4 ORDER BY bh"))
        list << ReportField{r[0].toInt(), r[1].toString(), r[2].toString() == "yes", r[3].toString() == "yes"};
    return list;
}

// A numeric field is marked for summing from the start. A field that does not resolve is still
// stored, unsummed, and generateReport passes over it. Numbering begins at 1, and the empty pxzd
// reads back as not sorted.
void SummaryAnalysis::addReportField(const QString &tableEntry, const QString &field)
{
    const QString ref = tableEntry + "." + field;
    const auto f = resolve(ref);
    const int bh = m_db.scalar("SELECT COALESCE(MAX(bh), 0) + 1 FROM zhztbl4").toInt();
    m_db.execute("INSERT INTO zhztbl4 (bh, zdnamec, hzzd, pxzd) VALUES (?1, ?2, ?3, '')",
                 {bh, ref, yesNo(f && f->numeric())});
}

// bh identifies the row and is not changed here, so a field keeps its place in the report.
void SummaryAnalysis::updateReportField(const ReportField &f)
{
    m_db.execute("UPDATE zhztbl4 SET zdnamec = ?1, hzzd = ?2, pxzd = ?3 WHERE bh = ?4",
                 {f.zdnamec, yesNo(f.hzzd), f.pxzd ? QStringLiteral("yes") : QStringLiteral("no"), f.bh});
}

void SummaryAnalysis::deleteReportField(int bh)
{
    m_db.execute("DELETE FROM zhztbl4 WHERE bh = ?1", {bh});
}

QVector<ReportCondition> SummaryAnalysis::conditions()
{
    QVector<ReportCondition> list;
    for (const QVariantList &r : m_db.rows("SELECT bh, andor, zdnamec, zdtj, zdtjval FROM zhztbl2 ORDER BY bh"))
        list << ReportCondition{r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()};
    return list;
}

// Numbering begins at 0, the place of the main condition; after generateItems with a secondary
// field the next is 2. The operator stays unset, and generateReport ignores the condition until it
// has one.
void SummaryAnalysis::addCondition(const QString &tableEntry, const QString &field)
{
    const int bh = m_db.scalar("SELECT COALESCE(MAX(bh), -1) + 1 FROM zhztbl2").toInt();
    m_db.execute("INSERT INTO zhztbl2 (bh, andor, zdnamec) VALUES (?1, 'and', ?2)", {bh, tableEntry + "." + field});
}

void SummaryAnalysis::updateCondition(const ReportCondition &c)
{
    m_db.execute("UPDATE zhztbl2 SET andor = ?1, zdnamec = ?2, zdtj = ?3, zdtjval = ?4 WHERE bh = ?5",
                 {c.andor, c.zdnamec, c.zdtj, c.zdtjval, c.bh});
}

void SummaryAnalysis::deleteCondition(int bh)
{
    m_db.execute("DELETE FROM zhztbl2 WHERE bh = ?1", {bh});
}

// Translates one condition into SQL with its values as bound parameters. nullopt means the
// condition is to be left out, while a value or operator that cannot be used throws. When the
// value names another field, that field's table is added to tables so that the caller puts it into
// FROM.
std::optional<SummaryAnalysis::Fragment> SummaryAnalysis::conditionFragment(const ReportCondition &c,
                                                                            const ResolvedField &f,
                                                                            QStringList &tables)
{
    const QString op = c.zdtj;
    const QString v = c.zdtjval;
    const QString col = f.sql();
    auto pattern = [&](const QString &like, const QString &p) { return Fragment{col + like + " ESCAPE '\\'", {p}}; };
    if (op == "空")
        return Fragment{col + " IS NULL", {}};
    if (op == "不空")
        return Fragment{col + " IS NOT NULL", {}};
    if (op == "长" || op == "级次") {
        const auto n = wholeNumber(v);
        if (!n)
            throw SummaryError{QStringLiteral("条件“%1 %2 %3”的值必须是整数").arg(c.zdnamec, op, v)};
        if (op == "长")
            return Fragment{"length(" + col + ") = ?", {*n}};
        // Level n is looked up in row n - 1 of KMCD and becomes a test on the length of the code.
        // For level 2 row 1 is read, and if it holds 6 the condition is length = 6.
        const QVariant length = m_db.tableExists("KMCD")
                                    ? m_db.scalar("SELECT kmcd FROM KMCD WHERE bh = ?1 LIMIT 1", {*n - 1})
                                    : QVariant();
        if (length.isNull())
            return std::nullopt;  // no such level: the condition is left out
        return Fragment{"length(" + col + ") = ?", {length.toInt()}};
    }
    if (op == "象")
        return pattern(" LIKE ?", likeEscaped(v) + "%");
    if (op == "含")
        return pattern(" LIKE ?", "%" + likeEscaped(v) + "%");
    if (op == "不象")
        return pattern(" NOT LIKE ?", likeEscaped(v) + "%");
    if (op == "不含")
        return pattern(" NOT LIKE ?", "%" + likeEscaped(v) + "%");
    // The operator goes into the SQL as text and cannot be bound, so nothing outside this list may
    // get past here.
    if (!QStringList{"=", ">", ">=", "<", "<=", "<>"}.contains(op))
        throw SummaryError{QStringLiteral("条件“%1”的运算“%2”不认识").arg(c.zdnamec, op)};
    // The fragment has a placeholder but no parameter; generateReport supplies the item's value
    // when it builds the parameter list.
    if (v == kMainItem || v == kSecondaryItem)
        return Fragment{col + " " + op + " ?", {}};  // the slot of the item's value
    // A value that resolves as a field compares two columns, which is how two tables are joined in
    // a report.
    if (const auto other = resolve(v)) {
        if (!tables.contains(other->table))
            tables << other->table;
        return Fragment{col + " " + op + " " + other->sql(), {}};
    }
    if (!f.numeric())
        return Fragment{col + " " + op + " ?", {v}};
    bool ok = false;
    const double number = v.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw SummaryError{QStringLiteral("条件“%1 %2 %3”的值不是数字").arg(c.zdnamec, op, v)};
    return Fragment{col + " " + op + " ?", {number}};
}

namespace {

// Items were stored as text, so for a numeric field the value is turned back into a number before
// it is compared with the column. Text that does not parse is bound unchanged.
QVariant typedValue(const ResolvedField &f, const QString &value)
{
    if (f.numeric()) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok)
            return d;
    }
    return value;
}

} // namespace

// Works in stages: it resolves the fields and conditions, writes the detail tables, then the
// summary, then the sort keys. Definition errors are thrown before the transaction opens, so they
// leave the previous report in place. The gauge is optional and runs from 1 to 100.
void SummaryAnalysis::generateReport(bool secondaryUnique, const std::function<void(int)> &gauge)
{
    auto progress = [&](int p) {
        if (gauge)
            gauge(p);
    };
    progress(1);
    // Report fields.
    QStringList select, tables, sums, sumTables, sortKeys;
    QStringList summedNames;
    bool anySummed = false;
    for (const ReportField &rf : reportFields()) {
        const auto f = resolve(rf.zdnamec);
        if (!f)
            continue;
        // The display name becomes the column name of the detail table, and the sort keys, which
        // detailSql looks up there, use that same name.
        select << f->sql() + " AS " + quoteIdentifier(f->display);
        if (!tables.contains(f->table))
            tables << f->table;
        if (rf.pxzd)
            sortKeys << f->display;
        if (rf.hzzd) {
            anySummed = true;
            if (f->numeric()) {
                sums << "SUM(" + f->sql() + ") AS " + quoteIdentifier(f->display);
                summedNames << f->display;
                if (!sumTables.contains(f->table))
                    sumTables << f->table;
            }
        }
    }
    if (select.isEmpty())
        throw SummaryError{QStringLiteral("没有可用的报告字段，请在第二步设置报告字段")};
    // A text field marked for summing is passed over while some numeric field is marked too; it
    // becomes an error when no numeric one is left.
    if (anySummed && sums.isEmpty())
        throw SummaryError{QStringLiteral("汇总字段中没有数值字段")};
    progress(10);

    // Conditions, in order; the main and the secondary item's rows found.
    struct Written {
        QString andor;
        Fragment fragment;
        bool main = false, secondary = false;
    };
    QVector<Written> written;
    std::optional<ResolvedField> mainField, secondaryField;
    QStringList conditionTables;
    for (const ReportCondition &c : conditions()) {
        const auto f = resolve(c.zdnamec);
        if (!f || c.zdtj.isEmpty())
            continue;
        // Half-filled conditions do not count. The two NULL tests are the operators that need no
        // value.
        if (c.zdtj != "空" && c.zdtj != "不空" && c.zdtjval.isEmpty())
            continue;
        const auto fragment = conditionFragment(c, *f, conditionTables);
        if (!fragment)
            continue;
        if (!conditionTables.contains(f->table))
            conditionTables << f->table;
        // A missing connective counts as "and". The markers are compared here because the fragment
        // no longer shows which item its placeholder belongs to.
        Written w{c.andor.isEmpty() ? QStringLiteral("and") : c.andor, *fragment, c.zdtjval == kMainItem,
                  c.zdtjval == kSecondaryItem};
        if (w.main && !mainField)
            mainField = f;
        if (w.secondary && !secondaryField)
            secondaryField = f;
        written << w;
    }
    // The main condition gives each detail table its item and the summary its first grouping
    // column, so no report can be built without it.
    if (!mainField)
        throw SummaryError{QStringLiteral("报告条件中没有主汇总项目的条件")};

    const QStringList mainValues = chosenMainValues();
    db::Transaction tx(m_db);

    // Detail tables: the main item's row holds the slot of the value.
    QStringList detailTables = tables;
    for (const QString &t : conditionTables)
        if (!detailTables.contains(t))
            detailTables << t;
    QString where;
    bool first = true;
    // The secondary condition is skipped, so a detail table covers its main item across the
    // secondary values. The parameter loop below must skip the same conditions in the same order,
    // because the placeholders are filled by position.
    for (const Written &w : written) {
        if (w.secondary)
            continue;
        where += (first ? QString() : " " + w.andor + " ") + "(" + w.fragment.sql + ")";
        first = false;
    }
    // The tables are joined by commas, so the conditions alone relate them; two tables that no
    // condition connects yield every combination of their rows.
    QStringList from;
    for (const QString &t : detailTables)
        from << quoteIdentifier(ledger::readTable(m_db, t));
    // The nth chosen value gets the table zhztblmx with n appended, counted from 0, and detailSql
    // takes the same number.
    for (int n = 0; n < mainValues.size(); ++n) {
        const QString table = QStringLiteral("zhztblmx%1").arg(n);
        m_db.exec("DROP TABLE IF EXISTS " + table);
        QVariantList params;
        for (const Written &w : written) {
            if (w.secondary)
                continue;
            params << (w.main ? QVariantList{typedValue(*mainField, mainValues[n])} : w.fragment.params);
        }
        m_db.execute("CREATE TABLE " + table + " AS SELECT " + select.join(", ") + " FROM " + from.join(", ") +
                         " WHERE " + where,
                     params);
        // The detail tables take the gauge from 10 to 50. With 3 items the first gives 10 + 13 =
        // 23 and the last 10 + 40 = 50.
        progress(10 + int(std::lround(double(n + 1) / mainValues.size() * 40)));
    }
    progress(50);

    // The summary.
    if (!sums.isEmpty()) {
        // The prefixes keep the grouping columns apart from a summed column that has the same
        // display name.
        const QString mainColumn = QStringLiteral("主汇总") + mainField->display;
        const QString secondaryColumn = secondaryField ? QStringLiteral("副汇总") + secondaryField->display : QString();
        // A table that merely supplies an unsummed report column is not included: with no
        // condition to tie it in, it would repeat the rows and inflate the sums.
        QStringList summaryTables = sumTables;
        for (const QString &t : QStringList{mainField->table} + (secondaryField ? QStringList{secondaryField->table}
                                                                                : QStringList{}) +
                                        conditionTables)
            if (!summaryTables.contains(t))
                summaryTables << t;
        // Keeps the WHERE clause valid when there are no conditions besides the main and secondary
        // ones. Those two are left out because GROUP BY covers their values in one pass and the
        // unchosen groups are deleted afterwards.
        QString cond = "1=1";
        QVariantList params;
        for (const Written &w : written) {
            if (w.main || w.secondary)
                continue;
            cond += " " + w.andor + " (" + w.fragment.sql + ")";
            params << w.fragment.params;
        }
        QStringList groups{mainField->sql()};
        QStringList head{mainField->sql() + " AS " + quoteIdentifier(mainColumn)};
        if (secondaryField) {
            groups << secondaryField->sql();
            head << secondaryField->sql() + " AS " + quoteIdentifier(secondaryColumn);
        }
        QStringList sumFrom;
        for (const QString &t : summaryTables)
            sumFrom << quoteIdentifier(ledger::readTable(m_db, t));
        m_db.exec("DROP TABLE IF EXISTS zhztblhz0");
        m_db.execute("CREATE TABLE zhztblhz0 AS SELECT " + (head + sums).join(", ") + " FROM " + sumFrom.join(", ") +
                         " WHERE " + cond + " GROUP BY " + groups.join(", "),
                     params);
        m_db.exec("ALTER TABLE zhztblhz0 ADD COLUMN 动态自动汇 DOUBLE");
        const QString m = quoteIdentifier(mainColumn);
        // The cast is needed because zhztbl3 holds the items as text while the grouping column
        // keeps the type of its field.
        m_db.exec("DELETE FROM zhztblhz0 WHERE CAST(" + m +
                  " AS TEXT) IN (SELECT zdname COLLATE BINARY FROM zhztbl3 WHERE lx = 1 AND yn = 'no')");
        if (secondaryField) {
            const QString s = quoteIdentifier(secondaryColumn);
            m_db.exec("DELETE FROM zhztblhz0 WHERE CAST(" + s +
                      " AS TEXT) IN (SELECT zdname COLLATE BINARY FROM zhztbl3 WHERE lx = 2 AND yn = 'no')");
            // Keeps the main items that occur with as many secondary values as are chosen. With 3
            // chosen, an item that has 2 rows left goes. The count is right only after the
            // unchosen secondary values have been deleted above.
            if (secondaryUnique) {
                m_db.exec("DELETE FROM zhztbl6");
                m_db.exec("INSERT INTO zhztbl6 (zdname, bh) SELECT " + m + ", COUNT(*) FROM zhztblhz0 GROUP BY " + m);
                m_db.exec("DELETE FROM zhztblhz0 WHERE " + m + " IN (SELECT " + m + " FROM zhztblhz0 GROUP BY " + m +
                          " HAVING COUNT(*) < (SELECT COUNT(*) FROM zhztbl3 WHERE lx = 2 AND yn = 'yes'))");
            }
        }
        QStringList zeroed, added;
        for (const QString &name : summedNames + QStringList{QStringLiteral("动态自动汇")}) {
            const QString q = quoteIdentifier(name);
            zeroed << q + " = COALESCE(" + q + ", 0)";
        }
        for (const QString &name : summedNames)
            added << quoteIdentifier(name);
        // SUM over nothing but NULL is NULL, and a single NULL would make the row's total NULL
        // too, so the sums are set to 0 before they are added: 5 and NULL give 5.
        m_db.exec("UPDATE zhztblhz0 SET " + zeroed.join(", "));
        m_db.exec("UPDATE zhztblhz0 SET 动态自动汇 = " + added.join(" + "));
        m_db.exec("DELETE FROM zhztbl6");
        // The main items go in sorted, so their rowid order gives the running number set below.
        // Rows of one main item share it: A with two secondary values and then B are numbered 1,
        // 1, 2.
        m_db.exec("INSERT INTO zhztbl6 (zdname) SELECT DISTINCT " + m + " FROM zhztblhz0 ORDER BY 1");
        m_db.exec("ALTER TABLE zhztblhz0 ADD COLUMN 动态自动编号 int");
        m_db.exec("UPDATE zhztblhz0 SET 动态自动编号 = n.no FROM "
                  "(SELECT zdname AS v, ROW_NUMBER() OVER (ORDER BY rowid) AS no FROM zhztbl6) n "
                  "WHERE zhztblhz0." + m + " = n.v");
    }
    progress(95);

    // Replaced in the same transaction as the tables, so that the sort keys belong to the detail
    // tables just written. Their order is that of the report fields.
    m_db.exec("DELETE FROM zhztbl5");
    for (int k = 0; k < sortKeys.size(); ++k)
        m_db.execute("INSERT INTO zhztbl5 (bh, zdname) VALUES (?1, ?2)", {k, sortKeys[k]});
    tx.commit();
    progress(100);
}

// Gives an empty string when there is no such detail table. A sort key is used only if the table
// has that column.
QString SummaryAnalysis::detailSql(int n)
{
    const QString table = QStringLiteral("zhztblmx%1").arg(n);
    if (n < 0 || !m_db.tableExists(table))
        return {};
    QStringList order;
    const QStringList columns = m_db.columns(table);
    for (const QVariantList &r : m_db.rows("SELECT zdname FROM zhztbl5 ORDER BY bh"))
        if (columns.contains(r[0].toString()))
            order << quoteIdentifier(r[0].toString());
    return "SELECT * FROM " + table + (order.isEmpty() ? QString() : " ORDER BY " + order.join(", "));
}

// Column 1 is the main item, so its rows stand together. Without a summary table the result is
// empty.
QString SummaryAnalysis::summarySql()
{
    return m_db.tableExists("zhztblhz0") ? QStringLiteral("SELECT * FROM zhztblhz0 ORDER BY 1") : QString();
}

} // namespace ad::analysis
