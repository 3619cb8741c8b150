/*
 * Fills and edits three SQL work tables whose rows carry a running number in bh. Methods that
 * append a row ask highest() for the current maximum and add one, while the insert methods store
 * the number they are given. In zgzdgqsset1, bh1 also groups rows into numbered columns, each
 * started by a header row with bh 0. Methods that take a table name pass it through checkName()
 * before it is joined into SQL; values are bound as parameters.
 */
#include "fetch/dialogs/formula_work_tables.h"

namespace ad::fetch {

namespace {

const QStringList kTables = {"zgzdgqsset1", "zgzdgqsset2", "zgzdgqsset3"};

// Any name other than the first two gets the third list, so checkName() tests the table name
// before calling this.
const QStringList &columnsOf(const QString &table)
{
    static const QStringList one = {"adddel", "kname", "knamee", "zdnamec", "bh", "bh1"};
    static const QStringList two = {"andor", "kh1", "zdnamec", "zdtj", "zdtjval", "kh2", "bh"};
    static const QStringList three = {"zdnamec", "bh"};
    return table == "zgzdgqsset1" ? one : table == "zgzdgqsset2" ? two : three;
}

// Table and column names reach SQL only from this fixed list.
void checkName(const QString &table, const QString &column = {})
{
    if (!kTables.contains(table) || (!column.isEmpty() && !columnsOf(table).contains(column)))
        throw std::logic_error("not a formula work table column");
}

} // namespace

void FormulaWorkTables::clear()
{
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM zgzdgqsset2");
    m_db.exec("DELETE FROM zgzdgqsset1");
    m_db.exec("DELETE FROM zgzdgqsset3");
    tx.commit();
}

// MAX over no rows, or over only NULLs, yields NULL, which becomes 0, so the first number handed
// out is 1. Gaps are not refilled: with 1, 2 and 5 present, the next is 6. The where text goes
// into the statement unchecked, so pass values through params.
int FormulaWorkTables::highest(const QString &table, const QString &column, const QString &where,
                               const QVariantList &params)
{
    checkName(table, column);
    const QVariant v =
        m_db.scalar("SELECT MAX(" + column + ") FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where),
                    params);
    return v.isNull() ? 0 : v.toInt();
}

void FormulaWorkTables::addTake(const QString &zdnamec)
{
    m_db.execute("INSERT INTO zgzdgqsset1 (adddel, zdnamec, bh) VALUES ('+', ?1, ?2)",
                 {zdnamec, highest("zgzdgqsset1", "bh") + 1});
}

void FormulaWorkTables::insertTake(const QString &adddel, const QString &kname, const QString &knamee,
                                   const QString &zdnamec, int bh)
{
    m_db.execute("INSERT INTO zgzdgqsset1 (adddel, kname, knamee, zdnamec, bh) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {adddel, kname, knamee, zdnamec, bh});
}

void FormulaWorkTables::addCondition(const QString &zdnamec)
{
    m_db.execute("INSERT INTO zgzdgqsset2 (andor, zdnamec, bh) VALUES ('and', ?1, ?2)",
                 {zdnamec, highest("zgzdgqsset2", "bh") + 1});
}

void FormulaWorkTables::insertCondition(const ConditionLine &c, int bh)
{
    m_db.execute("INSERT INTO zgzdgqsset2 (andor, kh1, zdnamec, zdtj, zdtjval, kh2, bh) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                 {c.andor, c.kh1, c.field, c.op, c.value, c.kh2, bh});
}

void FormulaWorkTables::setConditionValue(qint64 rowid, const QString &value)
{
    // The formula text has no escape: a comma would split the line.
    if (value.contains(','))
        throw WorkTableRefusal(kCommaInValue);
    m_db.execute("UPDATE zgzdgqsset2 SET zdtjval = ?1 WHERE rowid = ?2", {value, rowid});
}

void FormulaWorkTables::addThird(const QString &zdnamec)
{
    insertThird(zdnamec, highest("zgzdgqsset3", "bh") + 1);
}

void FormulaWorkTables::insertThird(const QString &zdnamec, int bh)
{
    m_db.execute("INSERT INTO zgzdgqsset3 (zdnamec, bh) VALUES (?1, ?2)", {zdnamec, bh});
}

QString FormulaWorkTables::headerText(int column)
{
    return QStringLiteral("第%1列").arg(column);
}

// With bh 0 the header sorts ahead of its fields, which count from 1.
void FormulaWorkTables::insertHeader(int column, bool grouped)
{
    m_db.execute("INSERT INTO zgzdgqsset1 (adddel, kname, bh1, bh) VALUES (?1, ?2, ?3, 0)",
                 {grouped ? "+" : "-", headerText(column), column});
}

void FormulaWorkTables::insertColumnField(int column, const QString &adddel, const QString &zdnamec, int bh)
{
    m_db.execute("INSERT INTO zgzdgqsset1 (adddel, zdnamec, bh1, bh) VALUES (?1, ?2, ?3, ?4)",
                 {adddel, zdnamec, column, bh});
}

// This is the highest bh1, not a count of distinct columns: if only 1 and 3 remain, it returns 3.
// Rows without bh1 are ignored.
int FormulaWorkTables::columnCount()
{
    return highest("zgzdgqsset1", "bh1");
}

// With two columns present, this writes a header (bh1 3, bh 0) and a first field (bh1 3, bh 1),
// then returns 3. Any mark but "+" gives a "-" header.
int FormulaWorkTables::startColumn(const QString &zdnamec, const QString &groupMark)
{
    db::Transaction tx(m_db);
    const int n = columnCount() + 1;
    insertHeader(n, groupMark == "+");
    insertColumnField(n, "+", zdnamec, 1);
    tx.commit();
    return n;
}

bool FormulaWorkTables::addToColumn(const QString &edit1, const QString &zdnamec)
{
    // Only a truly empty string is refused; blanks or non-numeric text fall back to column 1.
    if (edit1.isEmpty())
        return false;
    bool ok = false;
    int n = edit1.trimmed().toInt(&ok);
    if (!ok)
        n = 1;
    // Numbering restarts per column: a header at 0 and fields 1 and 2 give 3.
    const int k = highest("zgzdgqsset1", "bh", "bh1 = ?1", {n}) + 1;
    insertColumnField(n, "+", zdnamec, k);
    return true;
}

void FormulaWorkTables::update(const QString &table, qint64 rowid, const QString &column, const QString &value)
{
    checkName(table, column);
    // Sent through setConditionValue() so that the comma rule also holds for generic edits.
    if (table == "zgzdgqsset2" && column == "zdtjval") {
        setConditionValue(rowid, value);
        return;
    }
    m_db.execute("UPDATE " + table + " SET " + column + " = ?1 WHERE rowid = ?2", {value, rowid});
}

// The remaining rows keep their bh, so deleting a middle row leaves a gap.
void FormulaWorkTables::deleteRow(const QString &table, qint64 rowid)
{
    checkName(table);
    m_db.execute("DELETE FROM " + table + " WHERE rowid = ?1", {rowid});
}

void FormulaWorkTables::clearTable(const QString &table)
{
    checkName(table);
    m_db.exec("DELETE FROM " + table);
}

// For zgzdgqsset1 the header rows are counted too.
int FormulaWorkTables::rowCount(const QString &table)
{
    checkName(table);
    return m_db.scalar("SELECT COUNT(*) FROM " + table).toInt();
}

} // namespace ad::fetch
