/*
 * Reads and writes, for one MBMC value held by the store, the rows that say how client tables fill
 * target tables. An editor would start from targetTables, load a table's fields and items through
 * treeshow, and hand the edited tree back to ZINSERTTBLTREE, which replaces the stored items.
 * Conditions, dates, substitution rules and chained tables are kept in tables of their own and
 * change independently of that tree. No results are cached here, so each call sees the current
 * database. Multi-statement rewrites mostly run in a transaction that takes effect at commit.
 */
#include "import/mapping_store.h"
#include "import/template_rows.h"

namespace ad::import {

namespace {

// A WHERE clause with two placeholders, bound as MBMC then target table. Extra conditions are
// appended with AND, and in an UPDATE the SET values must be bound before these two.
const QString &kKey = rows::tableKey;
using rows::text;

// "凭证->KMDM" → {"凭证", "KMDM"}; both empty without "->".
std::pair<QVariant, QVariant> splitOperand(const QString &operand)
{
    // Only the first arrow splits, so "A->B->C" gives "A" and "B->C"; the +2 below steps over the
    // arrow itself.
    const int at = operand.indexOf(QStringLiteral("->"));
    if (at < 0)
        return {QString(), QString()};
    return {operand.left(at), operand.mid(at + 2)};
}

} // namespace

const QStringList &dateLayouts()
{
    // Built on the first call and then shared, so the returned reference stays valid for later
    // callers.
    static const QStringList layouts{"YYYYMMDD", "YYMMDD", "MMDDYY", "MMDDYYYY", "DDMMYY", "DDMMYYYY", "MMDD", "DDMM"};
    return layouts;
}

MappingStore::MappingStore(db::Database &system, QString mbmc) : m_db(system), m_mbmc(std::move(mbmc)) {}

QStringList MappingStore::targetTables()
{
    QStringList out;
    // Rows with a null XZBH describe a target table itself; treeshow reads the ones where it is
    // set, which describe its fields.
    for (const auto &r : m_db.rows("SELECT XKZC FROM SJMB WHERE MBMC = ? COLLATE NOCASE AND XZBH IS NULL"
                                   " ORDER BY XKBH, rowid",
                                   {m_mbmc}))
        out << text(r[0]).trimmed();
    return out;
}

// Runs one query for the fields and then one per field for its items. A field without items still
// appears, with an empty list, so the caller can show it as unmapped.
QVector<MappingField> MappingStore::treeshow(const QString &table)
{
    QVector<MappingField> tree;
    for (const auto &r : m_db.rows("SELECT XZBH, XZZC FROM SJMB" + kKey
                                       + " AND XZBH IS NOT NULL AND coalesce(XZMC, '') <> '' ORDER BY XZBH, rowid",
                                   {m_mbmc, table})) {
        MappingField f;
        f.number = rows::number(r[0]);
        f.name = text(r[1]).trimmed();
        // ID2 holds the item's position as written by ZINSERTTBLTREE, so this order restores the
        // saved sequence. ID4 is used twice: to decode the item's text and as its size.
        for (const auto &i : m_db.rows("SELECT ANDOR, KKMC, KZMC, ID1, ID3, ID4, TJ, NOWREC FROM SJDY" + kKey
                                           + " AND XZZC = ? COLLATE NOCASE ORDER BY ID2, rowid",
                                       {m_mbmc, table, f.name}))
            f.items << MappingItem{itemFromRow(text(i[0]), text(i[1]), text(i[2]), i[3], i[4], i[5], text(i[6]),
                                               rows::number(i[7])),
                                   rows::number(i[5])};
        tree << f;
    }
    return tree;
}

// Replaces all items of the table with the given tree, so a field left out of the tree loses its
// stored items. It also refreshes the split operand columns of the conditions, which the condition
// editing methods do not write.
void MappingStore::ZINSERTTBLTREE(const QString &table, const QVector<MappingField> &tree)
{
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM SJDY" + kKey, {m_mbmc, table});
    bool split = false;
    db::Statement insert = m_db.prepare(
        "INSERT INTO SJDY (MBMC, XKZC, XZZC, ID2, ANDOR, KKMC, KZMC, ID1, ID3, ID4, TJ, NOWREC)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto &field : tree) {
        for (int n = 0; n < field.items.size(); ++n) {
            const auto &item = field.items[n];
            // Stays true once one item has a pass above 0; the value decides below whether MAXREC
            // is kept.
            split = split || item.text.pass > 0;
            const ItemRow row = itemRow(item.text, item.size);
            // The statement is reused for every item, and SQLite accepts new bindings only after a
            // reset.
            insert.reset();
            insert.bindAll({m_mbmc, table, field.name, n, row.andor, row.kkmc, row.kzmc, row.id1, row.id3, row.id4,
                            row.tj, row.nowrec});
            insert.run();
        }
    }
    // Derives the table and field columns from the operand text: TJ1 "凭证->KMDM" gives KKMC1 "凭证"
    // and KZMC1 "KMDM". replacedy matches on these columns, so edited conditions follow a rename
    // only after this step has run.
    for (const auto &r : m_db.rows("SELECT rowid, TJ1, TJ2, XZZC FROM SJTJ" + kKey, {m_mbmc, table})) {
        auto [t1, f1] = splitOperand(text(r[1]));
        auto [t2, f2] = splitOperand(text(r[2]));
        m_db.execute("UPDATE SJTJ SET KKMC1 = ?, KZMC1 = ?, KKMC2 = ?, KZMC2 = ?, ZDZC = XZZC WHERE rowid = ?",
                     {t1, f1, t2, f2, r[0]});
    }
    // With no item split over passes a record limit has no use, so it returns to 0.
    if (!split)
        m_db.execute("UPDATE SJZK SET MAXREC = 0" + kKey + " AND ID1 = 0", {m_mbmc, table});
    tx.commit();
}

QString MappingStore::mainTable(const QString &table)
{
    auto rows = m_db.rows("SELECT KKMC FROM SJZK" + kKey + " AND ID1 = 0 ORDER BY rowid LIMIT 1", {m_mbmc, table});
    if (rows.isEmpty())
        return {};
    const QString name = text(rows[0][0]).trimmed();
    // The literal text NULL in the column, in any case, counts as no main table, just like a
    // missing row.
    return name.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : name;
}

// Replaces the ID1 = 0 row that mainTable reads. MAXREC is not carried over to the new row, so
// upmaxrec has to come after this call.
void MappingStore::writeZK(const QString &table, const QString &clientTable)
{
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM SJZK" + kKey + " AND ID1 = 0", {m_mbmc, table});
    m_db.execute("INSERT INTO SJZK (MBMC, XKZC, KKMC, ID1) VALUES (?, ?, ?, 0)", {m_mbmc, table, clientTable});
    // Applies to all SJZK rows of the table, not just the one inserted above.
    m_db.execute("UPDATE SJZK SET ID0 = 0" + kKey, {m_mbmc, table});
    tx.commit();
}

// Renames a client table in items and in both condition operands. The old name is matched without
// NOCASE, unlike the keys.
void MappingStore::replacedy(const QString &table, const QString &oldName, const QString &newName)
{
    db::Transaction tx(m_db);
    m_db.execute("UPDATE SJDY SET KKMC = ?" + kKey + " AND KKMC = ?", {newName, m_mbmc, table, oldName});
    // Numbered parameters let the new name fill both the column and the rebuilt text: renaming to
    // "B" with KZMC1 "KMDM" gives TJ1 "B->KMDM". An operand without an arrow has no table part and
    // keeps its text.
    m_db.execute("UPDATE SJTJ SET KKMC1 = ?1, TJ1 = ?1 || '->' || coalesce(KZMC1, '')"
                 " WHERE MBMC = ?2 COLLATE NOCASE AND XKZC = ?3 COLLATE NOCASE AND KKMC1 = ?4",
                 {newName, m_mbmc, table, oldName});
    m_db.execute("UPDATE SJTJ SET KKMC2 = ?1, TJ2 = ?1 || '->' || coalesce(KZMC2, '')"
                 " WHERE MBMC = ?2 COLLATE NOCASE AND XKZC = ?3 COLLATE NOCASE AND KKMC2 = ?4",
                 {newName, m_mbmc, table, oldName});
    tx.commit();
}

void MappingStore::cleardy(const QString &table)
{
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM SJDY" + kKey, {m_mbmc, table});
    m_db.execute("DELETE FROM SJTJ" + kKey, {m_mbmc, table});
    tx.commit();
}

int MappingStore::getmaxrec(const QString &table)
{
    return rows::number(m_db.scalar("SELECT MAXREC FROM SJZK" + kKey + " AND ID1 = 0 ORDER BY rowid LIMIT 1",
                             {m_mbmc, table}));
}

void MappingStore::upmaxrec(const QString &table, int maxrec)
{
    // Changes an existing row only; without one from writeZK nothing is stored.
    m_db.execute("UPDATE SJZK SET MAXREC = ?" + kKey + " AND ID1 = 0", {maxrec, m_mbmc, table});
}

QVector<ConditionRow> MappingStore::conditions(const QString &table, const QString &field)
{
    QVector<ConditionRow> out;
    for (const auto &r : m_db.rows("SELECT rowid, ANDOR, TJ1, TJ, TJ2, TJID FROM SJTJ" + kKey
                                       + " AND XZZC = ? COLLATE NOCASE ORDER BY TJID, rowid",
                                   {m_mbmc, table, field}))
        out << ConditionRow{r[0].toLongLong(), text(r[1]), text(r[2]), text(r[3]), text(r[4]), rows::number(r[5])};
    return out;
}

// Adds an empty condition joined by AND and returns its TJID, not the rowid that updateCondition
// and deleteCondition need; conditions supplies that.
int MappingStore::addCondition(const QString &table, const QString &field)
{
    // Numbers run across the whole target table, not per field: a highest TJID of 4 gives 5, and a
    // table without conditions starts at 1.
    const int id = m_db.scalar("SELECT coalesce(max(TJID), 0) + 1 FROM SJTJ" + kKey + " AND ID1 = 1",
                               {m_mbmc, table})
                       .toInt();
    m_db.execute("INSERT INTO SJTJ (MBMC, XKZC, XZZC, TJID, ID1, ANDOR) VALUES (?, ?, ?, ?, 1, 'AND')",
                 {m_mbmc, table, field, id});
    return id;
}

void MappingStore::updateCondition(const ConditionRow &row)
{
    // Empty text is stored as NULL rather than as an empty string.
    auto nullable = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    m_db.execute("UPDATE SJTJ SET ANDOR = ?, TJ1 = ?, TJ = ?, TJ2 = ? WHERE rowid = ?",
                 {nullable(row.andor), nullable(row.tj1), nullable(row.tj), nullable(row.tj2), row.rowid});
}

void MappingStore::deleteCondition(qint64 rowid)
{
    m_db.execute("DELETE FROM SJTJ WHERE rowid = ?", {rowid});
}

void MappingStore::pasteConditions(const QString &table, const QString &field, const QVector<ConditionRow> &rows)
{
    db::Transaction tx(m_db);
    // Starts at the highest number itself because the loop increments before use: after 4, two
    // pasted rows get 5 and 6. The rowid and TJID of the copied rows are ignored.
    int id = m_db.scalar("SELECT coalesce(max(TJID), 0) FROM SJTJ" + kKey + " AND ID1 = 1", {m_mbmc, table}).toInt();
    for (const auto &r : rows)
        m_db.execute("INSERT INTO SJTJ (MBMC, XKZC, XZZC, TJID, ID1, ANDOR, TJ1, TJ, TJ2) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?)",
                     {m_mbmc, table, field, ++id, r.andor, r.tj1, r.tj, r.tj2});
    tx.commit();
}

void MappingStore::deleteFieldConditions(const QString &table, const QString &field)
{
    m_db.execute("DELETE FROM SJTJ" + kKey + " AND XZZC = ? COLLATE NOCASE", {m_mbmc, table, field});
}

MappingStore::DateRow MappingStore::dates(const QString &table)
{
    auto rows = m_db.rows("SELECT RQ, RQF FROM SJCS" + kKey + " ORDER BY rowid LIMIT 1", {m_mbmc, table});
    if (rows.isEmpty())
        return {};
    // The leading true tells a row with blank values from a missing row, which setDates relies on.
    return {true, text(rows[0][0]), text(rows[0][1])};
}

void MappingStore::setDates(const QString &table, const QString &layout, const QString &separator)
{
    // A table without its row (made outside the editors) gains one.
    if (!dates(table).exists)
        m_db.execute("INSERT INTO SJCS (MBMC, XKZC) VALUES (?, ?)", {m_mbmc, table});
    m_db.execute("UPDATE SJCS SET RQ = ?, RQF = ?" + kKey, {layout, separator, m_mbmc, table});
}

QVector<SubstitutionRule> MappingStore::rules(const QString &table, const QString &field, const QString &kkmc,
                                              const QString &kzmc)
{
    QVector<SubstitutionRule> out;
    for (const auto &r : m_db.rows("SELECT rowid, KKMC, KZMC, CLLX, CLNR FROM SJZDCL" + kKey
                                       + " AND XZZC = ? COLLATE NOCASE AND KKMC = ? COLLATE NOCASE"
                                         " AND KZMC = ? COLLATE NOCASE ORDER BY KZMC, rowid",
                                   {m_mbmc, table, field, kkmc, kzmc}))
        out << SubstitutionRule{r[0].toLongLong(), text(r[1]), text(r[2]), text(r[3]), text(r[4])};
    return out;
}

bool MappingStore::addReplacement(const QString &table, const QString &field, const QString &kkmc,
                                  const QString &kzmc, const QString &from, const QString &to)
{
    // The pair is stored as one text, so "1" and "借" become "1=借". The same text for the same
    // field and source is refused with false instead of being added twice.
    const QString kind = QStringLiteral("替换"), rule = from + "=" + to;
    const int existing = m_db.scalar("SELECT count(*) FROM SJZDCL" + kKey
                                         + " AND XZZC = ? COLLATE NOCASE AND KKMC = ? COLLATE NOCASE"
                                           " AND KZMC = ? COLLATE NOCASE AND CLLX = ? AND CLNR = ?",
                                     {m_mbmc, table, field, kkmc, kzmc, kind, rule})
                             .toInt();
    if (existing > 0)
        return false;
    m_db.execute("INSERT INTO SJZDCL (MBMC, XKZC, XZZC, KKMC, KZMC, CLLX, CLNR) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {m_mbmc, table, field, kkmc, kzmc, kind, rule});
    return true;
}

void MappingStore::deleteRule(qint64 rowid)
{
    m_db.execute("DELETE FROM SJZDCL WHERE rowid = ?", {rowid});
}

QStringList MappingStore::chained(const QString &table)
{
    QStringList out;
    for (const auto &r : m_db.rows("SELECT CLMC FROM SJCL WHERE MBMC = ? COLLATE NOCASE AND KKMC = ? ORDER BY rowid",
                                   {m_mbmc, table}))
        out << text(r[0]);
    return out;
}

// Replaces the whole list for the table; blank names are skipped. Insertion order matters, since
// chained returns the names by rowid.
void MappingStore::saveChained(const QString &table, const QStringList &clientTables)
{
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM SJCL WHERE MBMC = ? COLLATE NOCASE AND KKMC = ?", {m_mbmc, table});
    for (const auto &c : clientTables)
        if (!c.trimmed().isEmpty())
            m_db.execute("INSERT INTO SJCL (MBMC, KKMC, CLMC) VALUES (?, ?, ?)", {m_mbmc, table.trimmed(), c});
    tx.commit();
}

void MappingStore::clearChained()
{
    // Removes the lists of all tables under this MBMC, not of a single one.
    m_db.execute("DELETE FROM SJCL WHERE MBMC = ? COLLATE NOCASE", {m_mbmc});
}

} // namespace ad::import
