/*
 * Compares two tables of the project, A and B, by joining them on field pairs that the user sets.
 * The choice of tables, the pairs and each side's conditions are kept in project tables, so they
 * outlast the object and every method works on the stored state. choose() has to be called for
 * both sides, and at least one complete pair of equal fields must exist, before run() can copy the
 * filtered sides into ztowsjk6 and ztowsjk7 and join them into ztowsjk8. Whatever prevents a
 * comparison is thrown as CompareRefused with a text for the user.
 */
#include "books/two_table_compare.h"

#include "books/books_schema.h"
#include "platform/db/jet_translator.h"
#include "platform/db/schema.h"
#include "query/query_engine.h"

namespace ad::books {

using db::quoteIdentifier;

TwoTableCompare::TwoTableCompare(db::Database &project) : m_db(project) {}

void TwoTableCompare::ensureTables()
{
    db::ensureTables(m_db, compareTables());
}

// Makes the texts that choose() takes apart again: kind, a dash, then the table's display name.
// Both must agree on the dash and on the limit klx < 4.
QStringList TwoTableCompare::tableChoices()
{
    QStringList out;
    for (const QVariantList &r : m_db.rows("SELECT klxname, knamec FROM zfind1v2 WHERE klx < 4 ORDER BY klx, bh"))
        out << r[0].toString() + "-" + r[1].toString();
    return out;
}

// Reads the stored choice of both sides. Without a row the Settings come back in their default
// state; an empty aknamee or bknamee means that the side has not been chosen.
TwoTableCompare::Settings TwoTableCompare::settings()
{
    ensureTables();
    Settings s;
    const auto rows =
        m_db.rows("SELECT aklx, aknamee, bklx, bknamee, aklxknamee, bklxknamee FROM ztowsjk5 ORDER BY rowid LIMIT 1");
    if (!rows.isEmpty()) {
        const QVariantList &r = rows[0];
        // Filled by position, so the column order of the SELECT and the member order of Settings
        // have to stay the same.
        s = {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString()};
    }
    return s;
}

// Replaces the stored row, so the table holds one row at most after each save. It does not create
// ztowsjk5 itself; choose() has done that before it gets here, and another caller must call
// ensureTables() first.
void TwoTableCompare::saveSettings(const Settings &s)
{
    m_db.exec("DELETE FROM ztowsjk5");
    m_db.execute("INSERT INTO ztowsjk5 (aklx, aknamee, bklx, bknamee, aklxknamee, bklxknamee) VALUES (?,?,?,?,?,?)",
                 {s.aklx, s.aknamee, s.bklx, s.bknamee, s.aklxknamee, s.bklxknamee});
}

void TwoTableCompare::choose(Side side, const QString &choiceText)
{
    ensureTables();
    // Splits at the first dash only, so a table name may contain dashes: "K-A-B" gives kind "K"
    // and name "A-B". Text without a dash is taken as a kind with an empty name.
    const int dash = choiceText.indexOf('-');
    const QString kind = dash < 0 ? choiceText : choiceText.left(dash);
    const QString name = dash < 0 ? QString() : choiceText.mid(dash + 1);
    const auto found = m_db.rows("SELECT klx, knamee FROM zfind1v2 WHERE klxname = ?1 AND knamec = ?2 AND klx < 4",
                                 {kind, name});
    if (found.isEmpty())
        throw CompareRefused{QStringLiteral("没有库表“%1”").arg(choiceText)};
    // Begun after the lookup, so a refused choice changes nothing. Removing the conditions and
    // saving the new table belong together, and both count only after commit().
    db::Transaction tx(m_db);
    // The conditions name fields of the table chosen before, so they go with it. Field pairs stay,
    // and run() checks them against the new table.
    m_db.exec("DELETE FROM " + conditionTable(side));
    // Reads the stored row back so that the other side's choice is kept when the whole row is
    // written again.
    Settings s = settings();
    if (side == A) {
        s.aklx = found[0][0].toString();
        s.aknamee = found[0][1].toString();
        s.aklxknamee = choiceText;
    } else {
        s.bklx = found[0][0].toString();
        s.bknamee = found[0][1].toString();
        s.bklxknamee = choiceText;
    }
    saveSettings(s);
    tx.commit();
}

// Lists the display names of the side's shown fields in dictionary order, or nothing while no
// table is chosen. The kind is stored as text in the settings and converted to a number for the
// query.
QStringList TwoTableCompare::fields(Side side)
{
    const Settings s = settings();
    const QString knamee = side == A ? s.aknamee : s.bknamee;
    if (knamee.isEmpty())
        return {};
    QStringList out;
    for (const QVariantList &r : m_db.rows("SELECT zdnamec FROM zfind2v2 WHERE klx = ?1 AND knamee = ?2 "
                                           "AND showyn = '是' ORDER BY zdbh",
                                           {(side == A ? s.aklx : s.bklx).toInt(), knamee}))
        out << r[0].toString();
    return out;
}

// Includes pairs with only one side filled; the missing name comes back as an empty string, and
// run() passes over such pairs.
QVector<TwoTableCompare::Pair> TwoTableCompare::pairs(bool same)
{
    ensureTables();
    QVector<Pair> out;
    for (const QVariantList &r : m_db.rows("SELECT bh, zda, zdb FROM " + pairTable(same) + " ORDER BY bh, rowid"))
        out << Pair{r[0].toInt(), r[1].toString(), r[2].toString()};
    return out;
}

// Places a field on one side of the pair list, where row is a pair's bh and a negative value means
// no target. A filled cell is replaced, an empty cell beside a filled one is completed, and in the
// remaining cases a new half pair is added.
void TwoTableCompare::dropField(bool same, Side side, const QString &field, int row)
{
    ensureTables();
    const QString t = pairTable(same);
    const QString mine = side == A ? "zda" : "zdb";
    const QString other = side == A ? "zdb" : "zda";
    if (row >= 0) {
        // A half pair holds NULL on its open side; coalesce turns that into an empty string so
        // that both cells can be tested alike.
        const auto r = m_db.rows(QStringLiteral("SELECT coalesce(%1, ''), coalesce(%2, '') FROM %3 WHERE bh = ?1")
                                     .arg(mine, other, t),
                                 {row});
        if (!r.isEmpty() && !r[0][0].toString().isEmpty()) {
            // Matches by the old name and not by bh, so every pair using that name on this side
            // changes with it. If rows 1 and 3 both hold X, dropping Y on row 1 puts Y in both.
            m_db.execute(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %2 = ?2").arg(t, mine), {field, r[0][0]});
            return;
        }
        if (!r.isEmpty() && !r[0][1].toString().isEmpty()) {
            m_db.execute(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2").arg(t, mine, other), {field, r[0][1]});
            return;
        }
    }
    // The number is worked out within the INSERT: 1 for an empty table, otherwise one above the
    // highest. After 1, 2, 5 comes 6, so gaps left by deleted pairs are not filled.
    m_db.execute(QStringLiteral("INSERT INTO %1 (%2, bh) VALUES (?1, (SELECT coalesce(MAX(bh), 0) + 1 FROM %1))")
                     .arg(t, mine),
                 {field});
}

void TwoTableCompare::addPair(bool same, const QString &a, const QString &b)
{
    ensureTables();
    m_db.execute(QStringLiteral("INSERT INTO %1 (zda, zdb, bh) VALUES (?1, ?2, (SELECT coalesce(MAX(bh), 0) + 1 FROM %1))")
                     .arg(pairTable(same)),
                 {a, b});
}

void TwoTableCompare::clearPairs(bool same)
{
    ensureTables();
    m_db.exec("DELETE FROM " + pairTable(same));
}

// The other pairs keep their numbers, so a bh still held by the caller stays valid. A number that
// does not exist deletes nothing.
void TwoTableCompare::deletePair(bool same, int bh)
{
    m_db.execute("DELETE FROM " + pairTable(same) + " WHERE bh = ?1", {bh});
}

QVector<TwoTableCompare::Condition> TwoTableCompare::conditions(Side side)
{
    ensureTables();
    QVector<Condition> out;
    for (const QVariantList &r : m_db.rows("SELECT bh, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2 FROM " +
                                           conditionTable(side) + " ORDER BY bh, rowid"))
        out << Condition{r[0].toInt(),    r[1].toString(), r[2].toString(), r[3].toString(),
                         r[4].toString(), r[5].toString(), r[6].toString()};
    return out;
}

// Adds a condition with only its field set; everything else keeps the defaults of Condition until
// updateCondition() fills it in.
void TwoTableCompare::addCondition(Side side, const QString &field)
{
    Condition c;
    c.zdnamec = field;
    addCondition(side, c);
}

// The bh in c is ignored, since the table assigns the next number. To change an existing condition
// its bh has to be read back through conditions().
void TwoTableCompare::addCondition(Side side, const Condition &c)
{
    ensureTables();
    m_db.execute(QStringLiteral("INSERT INTO %1 (bh, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2) VALUES "
                                "((SELECT coalesce(MAX(bh), 0) + 1 FROM %1), ?1, ?2, ?3, ?4, ?5, ?6)")
                     .arg(conditionTable(side)),
                 {c.andor, c.kh1, c.zdnamec, c.zdtj, c.zdtjvalue, c.kh2});
}

// Here c.bh decides which row is changed. The placeholders are numbered, so c.bh stands first in
// the list as ?1 although it appears last in the statement.
void TwoTableCompare::updateCondition(Side side, const Condition &c)
{
    m_db.execute(QStringLiteral("UPDATE %1 SET andor = ?2, kh1 = ?3, zdnamec = ?4, zdtj = ?5, zdtjvalue = ?6, kh2 = ?7 "
                                "WHERE bh = ?1")
                     .arg(conditionTable(side)),
                 {c.bh, c.andor, c.kh1, c.zdnamec, c.zdtj, c.zdtjvalue, c.kh2});
}

void TwoTableCompare::clearConditions(Side side)
{
    ensureTables();
    m_db.exec("DELETE FROM " + conditionTable(side));
}

void TwoTableCompare::deleteCondition(Side side, int bh)
{
    m_db.execute("DELETE FROM " + conditionTable(side) + " WHERE bh = ?1", {bh});
}

// Checks the chosen side and gathers what the SELECT needs. The tests go from no choice, through a
// missing data table, to no shown fields, so the user is told the first thing to put right.
TwoTableCompare::Table TwoTableCompare::table(Side side, const Settings &s)
{
    Table t;
    t.klx = (side == A ? s.aklx : s.bklx).toInt();
    t.knamee = side == A ? s.aknamee : s.bknamee;
    const QString word = side == A ? QStringLiteral("A库") : QStringLiteral("B库");
    if (t.knamee.isEmpty())
        throw CompareRefused{QStringLiteral("请先选择%1").arg(word)};
    if (!m_db.tableExists(t.knamee))
        throw CompareRefused{QStringLiteral("%1的数据表“%2”不存在").arg(word, t.knamee)};
    t.knamec = m_db.scalar("SELECT knamec FROM zfind1v2 WHERE klx = ?1 AND knamee = ?2", {t.klx, t.knamee}).toString();
    for (const QVariantList &r : m_db.rows("SELECT zdnamee, zdnamec FROM zfind2v2 WHERE klx = ?1 AND knamee = ?2 "
                                           "AND showyn = '是' ORDER BY zdbh",
                                           {t.klx, t.knamee})) {
        // physical and display are parallel lists: entry i of one is the column name in the table,
        // entry i of the other its caption. selectRows() relies on this.
        t.physical << r[0].toString();
        t.display << r[1].toString();
    }
    // Without a shown field the SELECT would have an empty column list, which is not valid SQL.
    if (t.physical.isEmpty())
        throw CompareRefused{QStringLiteral("%1“%2”没有显示字段").arg(word, t.knamec)};
    return t;
}

// SELECT of the side's visible fields under their "a库"/"b库" names, with
// the side's conditions.
QString TwoTableCompare::selectRows(Side side, const Table &t)
{
    // zfind3v2ls1 is a work table shared by both sides and emptied at each call. The conditions
    // must therefore be turned into text before the other side is prepared.
    m_db.exec("DELETE FROM zfind3v2ls1");
    m_db.execute("INSERT INTO zfind3v2ls1 (klx, bh, knamec, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2) "
                 "SELECT ?1, bh, ?2, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2 FROM " +
                     conditionTable(side),
                 {t.klx, t.knamec});
    // The stored conditions know a field only by its display name; type and physical name are
    // added from the dictionary. GROUP BY leaves one dictionary row per display name, so each
    // condition is matched by a single row.
    m_db.execute("UPDATE zfind3v2ls1 SET zdlx = f.zdlxint, zdnamee = f.zdnamee, knamee = f.knamee FROM "
                 "(SELECT zdnamec, zdlxint, zdnamee, knamee FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 "
                 "GROUP BY zdnamec) AS f WHERE f.zdnamec = zfind3v2ls1.zdnamec",
                 {t.knamec, t.klx});
    QStringList lines;
    query::queryBuilder().zwheresql(m_db, "zfind3v2ls1", 0, lines, t.klx, t.knamec);
    QString where;
    // No lines means no conditions, and the whole table is taken.
    if (!lines.isEmpty()) {
        db::jet::Translator translator(&m_db);
        // The translator is given a complete statement, of which only the part from WHERE on is
        // kept: "SELECT * FROM t WHERE x = 1" leaves "WHERE x = 1". The column list is written
        // separately below.
        const QString sql = translator.translate("select * from " + t.knamee + "\n" + lines.join('\n')).statements.value(0);
        where = " " + sql.mid(sql.indexOf(QStringLiteral("WHERE"), 0, Qt::CaseInsensitive));
    }
    // Both tables may have a field with the same caption. The prefix keeps them apart in the
    // joined table, as a库编号 and b库编号, and run() uses exactly these names in its join, so both
    // places must change together.
    const QString prefix = side == A ? QStringLiteral("a库") : QStringLiteral("b库");
    QStringList columns;
    for (int i = 0; i < t.physical.size(); ++i)
        columns << quoteIdentifier(t.physical[i]) + " AS " + quoteIdentifier(prefix + t.display[i]);
    return "SELECT " + columns.join(", ") + " FROM " + quoteIdentifier(t.knamee) + where;
}

// Does the whole comparison in one transaction and returns the columns and row count of ztowsjk8.
// progress may be empty; otherwise it receives 0, 5, 80 and 100.
TwoTableCompare::Outcome TwoTableCompare::run(const std::function<void(int)> &progress)
{
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    gauge(0);
    ensureTables();
    query::Tzqueryrunf1::ensureWorkTables(m_db);
    // A refusal thrown further down leaves before commit(), so changes to the work tables and
    // results take effect only when the whole run succeeds.
    db::Transaction tx(m_db);
    gauge(5);
    const Settings s = settings();
    const Table a = table(A, s);
    const Table b = table(B, s);

    // Physical names of the pairs, kept for the dictionary's sake.
    for (const QString &pairs : {QStringLiteral("ztowsjk1"), QStringLiteral("ztowsjk2")}) {
        // Translates the A captions of the pairs, then the B captions, each through its own
        // table's dictionary entries. A name not found there leaves the stored value as it was.
        m_db.execute(QStringLiteral("UPDATE %1 SET zdae = f.zdnamee FROM (SELECT zdnamec, zdnamee FROM zfind2v2 "
                                    "WHERE knamee = ?1 AND klx = ?2 GROUP BY zdnamec) AS f WHERE f.zdnamec = %1.zda")
                         .arg(pairs),
                     {a.knamee, a.klx});
        m_db.execute(QStringLiteral("UPDATE %1 SET zdbe = f.zdnamee FROM (SELECT zdnamec, zdnamee FROM zfind2v2 "
                                    "WHERE knamee = ?1 AND klx = ?2 GROUP BY zdnamec) AS f WHERE f.zdnamec = %1.zdb")
                         .arg(pairs),
                     {b.knamee, b.klx});
    }
    // A pair counts when both sides are filled; each must be a shown field.
    QStringList same, different;
    // Each complete pair becomes one join term. For 编号 on both sides it compares a库编号 of ztowsjk6
    // with b库编号 of ztowsjk7, using = for an equal pair and <> for a different one.
    for (bool isSame : {true, false})
        for (const Pair &p : pairs(isSame)) {
            if (p.zda.isEmpty() || p.zdb.isEmpty())
                continue;
            if (!a.display.contains(p.zda))
                throw CompareRefused{QStringLiteral("字段“%1”不是A库“%2”的显示字段").arg(p.zda, a.knamec)};
            if (!b.display.contains(p.zdb))
                throw CompareRefused{QStringLiteral("字段“%1”不是B库“%2”的显示字段").arg(p.zdb, b.knamec)};
            (isSame ? same : different)
                << QStringLiteral("ztowsjk6.%1 %2 ztowsjk7.%3")
                       .arg(quoteIdentifier("a库" + p.zda), isSame ? "=" : "<>", quoteIdentifier("b库" + p.zdb));
        }
    // At least one equality is required. With <> terms alone, nearly every row of A could be
    // matched with nearly every row of B.
    if (same.isEmpty())
        throw CompareRefused{QStringLiteral("两库相同字段不存在，不能进行比较")};

    const QString selectA = selectRows(A, a);
    const QString selectB = selectRows(B, b);
    // CREATE TABLE fails if the table exists, so the results of the previous run have to go first.
    for (const char *t : {"ztowsjk6", "ztowsjk7", "ztowsjk8"})
        m_db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
    m_db.exec("CREATE TABLE ztowsjk6 AS " + selectA);
    m_db.exec("CREATE TABLE ztowsjk7 AS " + selectB);
    // All terms must hold together, so rows without a partner on the other side do not appear, nor
    // do rows with NULL in a compared field, since NULL satisfies neither = nor <>. Repeated keys
    // multiply: two rows in A and three in B with the same key give up to six.
    m_db.exec("CREATE TABLE ztowsjk8 AS SELECT ztowsjk6.*, ztowsjk7.* FROM ztowsjk6, ztowsjk7 WHERE " +
              (same + different).join(" AND "));
    gauge(80);
    Outcome out;
    out.columns = m_db.columns("ztowsjk8");
    out.rows = m_db.scalar("SELECT COUNT(*) FROM ztowsjk8").toLongLong();
    tx.commit();
    gauge(100);
    return out;
}

} // namespace ad::books
