/*
 * Keeps the target tables of one import template as rows of SJMB: a row per field, plus a row
 * without a field name that stands for the table itself. A type word goes through fieldTypeFor to
 * become the code, type name and length written to a field row; clientFieldType does the same for
 * fields copied from a client table. Mappings, conditions and other settings refer to tables and
 * fields by name, so deletions also go through those tables. The store holds no rows between
 * calls, and changes made of several writes share one transaction.
 */
#include "import/structure_store.h"
#include "import/template_rows.h"

#include "import/client_source.h"
#include "import/mapping_store.h"

namespace ad::import {

namespace {

// Supplies the WHERE clause and binds the template name, then the table name. Extra conditions
// therefore start with AND, and their values follow those two.
const QString &kKey = rows::tableKey;
using rows::text;

} // namespace

const QStringList &fieldTypeWords()
{
    // Each word here must also be a key in fieldTypeFor, or choosing it would give code 0.
    static const QStringList words{"字符型", "浮点型", "日期型", "整数型", "贷币型", "文字型", "科目编号型"};
    return words;
}

FieldType fieldTypeFor(const QString &word, int length)
{
    // A length of -1 marks a type that takes the typed length; the other lengths are fixed, so 日期型
    // is 12 whatever was typed.
    static const QHash<QString, FieldType> types{
        {"字符型", {1, "字符型", "ftstring", -1}},   {"浮点型", {2, "浮点型", "ftfloat", 0}},
        {"日期型", {3, "日期型", "ftstring", 12}},   {"整数型", {4, "整数型", "ftinteger", 0}},
        {"贷币型", {5, "贷币型", "ftCurrency", 0}},  {"文字型", {6, "文字型", "ftmemo", 0}},
        {"科目编号型", {7, "科目编号型", "ftstring", -1}},
    };
    // An unknown word yields a default FieldType with code 0, which applyType uses to leave the
    // field alone.
    FieldType t = types.value(word.trimmed());
    if (t.length < 0)
        t.length = length;
    return t;
}

namespace {

// A field's size is a width in characters for text; a number or a date
// has none (a reader's display width of a float, such as 40, is not one).
int definedSize(const ClientField &field)
{
    return field.kind == KindText || field.memo || field.kind == KindUnusable ? field.size : 0;
}

} // namespace

FieldType clientFieldType(const ClientField &field)
{
    // Tested before the kind, so a memo becomes 250 characters of text whatever its kind or own
    // size.
    if (field.memo || field.kind == KindUnusable)
        return {1, "字符型", "ftstring", 250};
    switch (field.kind) {
    case KindInteger: return {4, "整数型", "ftinteger", 0};
    case KindNumber: return {2, "浮点型", "ftfloat", definedSize(field)};
    case KindDate: return {3, "日期型", "ftstring", 12};
    default: return {1, "字符型", "ftstring", field.size};
    }
}

StructureStore::StructureStore(db::Database &system, QString mbmc) : m_db(system), m_mbmc(std::move(mbmc)) {}

QStringList StructureStore::tables()
{
    return MappingStore(m_db, m_mbmc).targetTables();
}

// The rowid travels with each field so that updateField can write back to exactly this row. It
// also settles the order of fields that share a number.
QVector<StructureField> StructureStore::fields(const QString &table)
{
    QVector<StructureField> out;
    // The column order must match the member order of StructureField, which is filled by position.
    // The condition on XZZC leaves out the table's own row.
    for (const auto &r : m_db.rows("SELECT rowid, XZBH, XZMC, XZZC, XZLZ, XZLX, XZLE, XZCD, XZSY, XZYN, XZBS FROM SJMB"
                                       + kKey + " AND coalesce(XZZC, '') <> '' ORDER BY XZBH, rowid",
                                   {m_mbmc, table}))
        out << StructureField{r[0].toLongLong(), rows::number(r[1]), text(r[2]), text(r[3]), text(r[4]), rows::number(r[5]),
                              text(r[6]),        rows::number(r[7]), text(r[8]), text(r[9]), text(r[10])};
    return out;
}

// Field name, number and physical name are not written here; a change of position goes through
// moveField.
void StructureStore::updateField(const StructureField &f)
{
    m_db.execute("UPDATE SJMB SET XZLZ = ?, XZLX = ?, XZLE = ?, XZCD = ?, XZSY = ?, XZYN = ?, XZBS = ? WHERE rowid = ?",
                 {f.typeWord, f.typeCode, f.typeName, f.length, f.indexed, f.basic, f.shown, f.rowid});
}

void StructureStore::applyType(StructureField &field, const QString &word)
{
    const FieldType t = fieldTypeFor(word, field.length);
    if (t.code == 0)
        return;
    field.typeWord = t.word;
    field.typeCode = t.code;
    // The currency type name is stored here in lower case, unlike the spelling in the fieldTypeFor
    // table.
    field.typeName = t.code == 5 ? QStringLiteral("ftcurrency") : t.name;
    // Text types keep the length they had (a former date keeps its 12).
    if (t.code != 1 && t.code != 6 && t.code != 7)
        field.length = t.length;
}

// Names are compared without regard to case and stored trimmed in upper case.
QString StructureStore::addField(const QString &table, const QString &name, const QString &typeWord, int length)
{
    const QString upper = name.trimmed().toUpper();
    if (m_db.scalar("SELECT count(*) FROM SJMB" + kKey + " AND XZZC = ? COLLATE NOCASE", {m_mbmc, table, upper})
            .toInt()
        > 0)
        return QStringLiteral("字段重名");
    // The table's own row has no number and counts as 0, so a table whose fields are all gone
    // still accepts a new one, at position 1. With a highest number of 4 the new field gets 5 and
    // the physical name A5.
    auto last = m_db.rows("SELECT coalesce(XZBH, 0), XKBH, XKMC FROM SJMB" + kKey
                              + " ORDER BY coalesce(XZBH, 0) DESC LIMIT 1",
                          {m_mbmc, table});
    if (last.isEmpty())
        return QStringLiteral("没有数据库“%1”").arg(table);
    const int position = rows::number(last[0][0]) + 1;
    const FieldType t = fieldTypeFor(typeWord, length);
    m_db.execute("INSERT INTO SJMB (XZBS, XZYN, XZSY, XKMC, XZBH, XZZC, XZLZ, XKBH, XKZC, MBMC, XZLX, XZMC, XZCD, XZLE)"
                 " VALUES ('基本', 'False', '否', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {last[0][2], position, upper, t.word, last[0][1], table, m_mbmc, t.code, "A" + QString::number(position),
                  t.length, t.name});
    return {};
}

QString StructureStore::deleteField(const QString &table, const QString &name)
{
    auto rows = m_db.rows("SELECT XZBS FROM SJMB" + kKey + " AND XZZC = ? COLLATE NOCASE", {m_mbmc, table, name});
    // A field that does not exist counts as deleted, so no message is returned.
    if (rows.isEmpty())
        return {};
    const QString mark = text(rows[0][0]).trimmed();
    // addField and fromClientTable store 基本, so their fields are refused here until updateField
    // stores another mark. The first field of addTable carries 否 and can go.
    if (mark == QStringLiteral("是") || mark == QStringLiteral("基本"))
        return QStringLiteral("保留字段不能此功能");
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM SJMB" + kKey + " AND XZZC = ? COLLATE NOCASE", {m_mbmc, table, name});
    m_db.execute("DELETE FROM SJDY" + kKey + " AND XZZC = ? COLLATE NOCASE", {m_mbmc, table, name});
    // Conditions hold the field name in ZDZC, not in XZZC.
    m_db.execute("DELETE FROM SJTJ" + kKey + " AND ZDZC = ? COLLATE NOCASE", {m_mbmc, table, name});
    tx.commit();
    return {};
}

// The neighbour is taken from the sorted list rather than by adding 1 to the number, so gaps left
// by deleted fields do not matter. Moving past either end does nothing.
void StructureStore::moveField(const QString &table, const QString &name, bool down)
{
    const auto all = fields(table);
    int at = -1;
    for (int i = 0; i < all.size(); ++i)
        if (all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            at = i;
    const int other = down ? at + 1 : at - 1;
    if (at < 0 || other < 0 || other >= all.size())
        return;
    const int mine = all[at].number, theirs = all[other].number;
    // Fields with equal numbers are left alone, because the updates below select rows by number
    // and could not tell them apart.
    if (down ? theirs <= mine : theirs >= mine)
        return;
    db::Transaction tx(m_db);
    const QString sql = "UPDATE SJMB SET XZBH = ?" + kKey + " AND coalesce(XZZC, '') <> '' AND XZBH = ?";
    // The number -111 parks this field during the swap. With 3 and 4: 3 becomes -111, 4 becomes 3,
    // -111 becomes 4. Without the parking step both fields would hold the same number and the last
    // update would move both.
    m_db.execute(sql, {-111, m_mbmc, table, mine});
    m_db.execute(sql, {mine, m_mbmc, table, theirs});
    m_db.execute(sql, {theirs, m_mbmc, table, -111});
    tx.commit();
}

// Gives 1 for a template without tables. With a highest XKBH of 7 it gives 8, and the callers name
// the physical table ZDATE8.
int StructureStore::nextTableNumber()
{
    return m_db.scalar("SELECT coalesce(max(XKBH), 0) + 1 FROM SJMB WHERE MBMC = ? COLLATE NOCASE", {m_mbmc}).toInt();
}

QString StructureStore::addTable(const QString &table, const QString &firstField, const QString &typeWord, int length)
{
    const QString name = table.trimmed().toUpper(), field = firstField.trimmed().toUpper();
    if (m_db.scalar("SELECT count(*) FROM SJMB" + kKey, {m_mbmc, name}).toInt() > 0)
        return QStringLiteral("名称重复");
    const int n = nextTableNumber();
    const QString physical = "ZDATE" + QString::number(n);
    const FieldType t = fieldTypeFor(typeWord, length);
    db::Transaction tx(m_db);
    m_db.execute("INSERT INTO SJMB (XZSY, XZBS, XZYN, XKMC, XZBH, XZZC, XZLZ, XKBH, XKZC, MBMC, XZLX, XZMC, XZCD, XZLE)"
                 " VALUES ('否', '否', 'False', ?, 1, ?, ?, ?, ?, ?, ?, 'A1', ?, ?)",
                 {physical, field, t.word, n, name, m_mbmc, t.code, t.length, t.name});
    // This row has neither field name nor position. It keeps the table present after its last
    // field is deleted, and addField copies the table number and physical name from such rows.
    m_db.execute("INSERT INTO SJMB (XKBH, XKZC, MBMC, XKMC) VALUES (?, ?, ?, ?)", {n, name, m_mbmc, physical});
    m_db.execute("INSERT INTO SJCS (XKZC, MBMC) VALUES (?, ?)", {name, m_mbmc});
    tx.commit();
    return {};
}

QString StructureStore::deleteTable(const QString &table)
{
    const QStringList all = tables();
    const int at = all.indexOf(table);
    // Positions 0 to 4 in the order of tables() are refused; a name not in the list gives -1 and
    // passes on to the deletes.
    if (at >= 0 && at < 5)
        return QStringLiteral("保留数据库不能做此功能");
    db::Transaction tx(m_db);
    for (const char *t : {"SJMB", "SJZK", "SJDY", "SJTJ", "SJCS", "SJZDCL"})
        m_db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)) + kKey, {m_mbmc, table});
    // Chained tables are keyed by the target table's name in KKMC.
    m_db.execute("DELETE FROM SJCL WHERE MBMC = ? COLLATE NOCASE AND KKMC = ?", {m_mbmc, table});
    tx.commit();
    return {};
}

QString StructureStore::fromClientTable(const QString &table, const QString &clientTable,
                                        const QVector<ClientField> &fields)
{
    const QString name = table.trimmed();
    if (m_db.scalar("SELECT count(*) FROM SJMB" + kKey, {m_mbmc, name}).toInt() > 0)
        return QStringLiteral("名称重复");
    db::Transaction tx(m_db);
    // The check above found no SJMB rows under this name, but mappings, settings or a main table
    // may remain from earlier and would attach themselves to the new table.
    for (const char *t : {"SJMB", "SJDY", "SJCS", "SJZK"})
        m_db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)) + kKey, {m_mbmc, name});
    const int n = nextTableNumber();
    const QString physical = "ZDATE" + QString::number(n);
    for (int i = 0; i < fields.size(); ++i) {
        const ClientField &f = fields[i];
        const FieldType t = clientFieldType(f);
        const int position = i + 1;
        m_db.execute("INSERT INTO SJMB (XZSY, XZBS, XZYN, XKMC, XZBH, XZZC, XZLZ, XKBH, XKZC, MBMC, XZLX, XZMC, XZCD,"
                     " XZLE) VALUES ('否', '基本', 'False', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {physical, position, f.name, t.word, n, name, m_mbmc, t.code, "A" + QString::number(position),
                      t.length, t.name});
        // The sizes are stored less one: a text field of 10 gives 9, while a number or date has
        // size 0 and gives -1.
        m_db.execute("INSERT INTO SJDY (ID3, ID4, XZZC, ID2, ANDOR, KKMC, TJ, KZMC, XKZC, MBMC)"
                     " VALUES (?, ?, ?, 0, '+', ?, '0', ?, ?, ?)",
                     {definedSize(f) - 1, definedSize(f) - 1, f.name.trimmed(), clientTable, f.name.trimmed(), name,
                      m_mbmc});
        // The rows that belong to the table as a whole are written once, together with the first
        // field.
        if (i == 0) {
            m_db.execute("INSERT INTO SJMB (XKBH, XKZC, MBMC, XKMC) VALUES (?, ?, ?, ?)", {n, name, m_mbmc, physical});
            m_db.execute("INSERT INTO SJCS (XKZC, MBMC) VALUES (?, ?)", {name, m_mbmc});
            m_db.execute("INSERT INTO SJZK (ID1, ID0, KKMC, XKZC, MBMC) VALUES (0, 0, ?, ?, ?)",
                         {clientTable, name, m_mbmc});
        }
    }
    tx.commit();
    return {};
}

} // namespace ad::import
