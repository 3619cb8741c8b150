/*
 * Edits how the fields of one query target are displayed: which are shown, how wide, with which
 * marks and in what order. The constructor brings the table up to date but reads no fields, so
 * load() has to run before value(), setValue() or move() can find a row. load() fills m_rows, and
 * writes go to zfind2v2 first and then reach that copy, either as a single cell or by loading
 * again.
 */
#include "query/field_display_settings.h"

#include "platform/db/schema.h"
#include "query/query_schema.h"

namespace ad::query {

namespace {

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// The rows of a target in field order; rowid breaks ties so that the order
// is the same on every read.
const char *kTargetTest = " FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2";

void ensureFieldTable(db::Database &db)
{
    for (const db::TableDecl &t : projectTables())
        if (t.name == QLatin1String("zfind2v2"))
            db::ensureTable(db, t);
}

} // namespace

const QStringList &FieldDisplaySettings::columns()
{
    // The order is a contract: it is the SELECT list of load(), the column number of value() and
    // the index into a cached row. showyn is 0 and zdbh is 11.
    static const QStringList cols = {"showyn",   "zdnamec",  "showynwide", "orderynlen", "orderyn",    "addline1",
                                     "addline2", "addline3", "textcolor1", "textcolor2", "textcolor3", "zdbh"};
    return cols;
}

int FieldDisplaySettings::columnIndex(const QString &name)
{
    return int(columns().indexOf(name.toLower()));
}

bool FieldDisplaySettings::isYesNoColumn(const QString &name)
{
    const QString n = name.toLower();
    return n == QLatin1String("showyn") || n == QLatin1String("orderynlen") || n == QLatin1String("orderyn");
}

bool FieldDisplaySettings::isEditable(const QString &name)
{
    const int i = columnIndex(name);
    return i >= 0 && name.toLower() != QLatin1String("zdnamec") && name.toLower() != QLatin1String("zdbh");
}

FieldDisplaySettings::FieldDisplaySettings(db::DatabasePtr db, QString zfind6_knamec, int zfind6_klx)
    : m_db(std::move(db)), m_knamec(std::move(zfind6_knamec)), m_klx(zfind6_klx)
{
    // Dictionaries written before the colour rules existed lack some columns.
    ensureFieldTable(*m_db);
}

void FieldDisplaySettings::load()
{
    // rowid comes after the twelve named columns, so last() on a cached row yields the key by
    // which setValue() and move() update.
    m_rows = m_db->rows("SELECT " + columns().join(", ") + ", rowid" + kTargetTest + " ORDER BY zdbh, rowid",
                        {m_knamec, m_klx});
    const int z = columnIndex("zdbh");
    m_first = m_rows.isEmpty() ? 0 : m_rows.first().value(z).toInt();
    m_last = m_rows.isEmpty() ? 0 : m_rows.last().value(z).toInt();
}

QVariant FieldDisplaySettings::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= columns().size())
        return {};
    return m_rows[row].value(column);
}

int FieldDisplaySettings::rowOf(const QString &zdnamec) const
{
    if (m_rows.isEmpty())
        return -1;
    if (zdnamec.isEmpty())
        return 0;
    // An exact match is sought through all rows before a prefix counts, so 金额 finds 金额 even when
    // 金额合计 stands earlier. With no match the first row is returned; -1 means only that there are
    // no rows.
    for (int i = 0; i < m_rows.size(); ++i)
        if (fieldName(i) == zdnamec)
            return i;
    for (int i = 0; i < m_rows.size(); ++i)
        if (fieldName(i).startsWith(zdnamec))
            return i;
    return 0;
}

void FieldDisplaySettings::setValue(int row, const QString &column, const QVariant &value)
{
    if (row < 0 || row >= m_rows.size())
        throw FieldSettingsError(QStringLiteral("没有这一行字段。"));
    const QString col = column.toLower();
    if (!isEditable(col))
        throw FieldSettingsError(QStringLiteral("“%1”不能修改。").arg(column));
    QVariant stored;
    // The trimmed text serves the yes/no and width columns: " 120 " stores 120, while 1000 or 12.5
    // throws. Rule texts are stored untrimmed, and an empty one leaves stored as an invalid
    // QVariant.
    const QString text = value.toString().trimmed();
    if (isYesNoColumn(col)) {
        if (text != kYes && text != kNo)
            throw FieldSettingsError(QStringLiteral("只能填“是”或“否”。"));
        stored = text;
    } else if (col == QLatin1String("showynwide")) {
        bool ok = false;
        const int width = text.toInt(&ok);
        if (!ok || width < 0 || width > 999)
            throw FieldSettingsError(QStringLiteral("显示宽度应为 0 到 999 之间的整数。"));
        stored = width;
    } else {
        // An empty rule is no rule: an empty text would match every value.
        if (!value.toString().isEmpty())
            stored = value.toString();
    }
    const QVariant rowid = m_rows[row].last();
    // col can be joined into the statement because isEditable() has limited it to known names. The
    // cached cell changes only after the update went through.
    m_db->execute(QStringLiteral("UPDATE zfind2v2 SET %1 = ?1 WHERE rowid = ?2").arg(col), {stored, rowid});
    m_rows[row][columnIndex(col)] = stored;
}

int FieldDisplaySettings::move(int row, Direction direction)
{
    if (row < 0 || row >= m_rows.size())
        return row;
    const QString name = fieldName(row);
    const QVariant rowid = m_rows[row].last();
    {
        db::Transaction tx(*m_db);
        // Read the order again inside the transaction: the neighbour is the
        // field next to this one now, whatever the numbers (gaps, or a field
        // numbered 100 that a fixed parking number would collide with).
        const auto order =
            m_db->rows(QStringLiteral("SELECT rowid, zdbh") + kTargetTest + " ORDER BY zdbh, rowid", {m_knamec, m_klx});
        int at = -1;
        for (int i = 0; i < order.size(); ++i)
            if (order[i].value(0) == rowid)
                at = i;
        const int other = direction == Direction::Up ? at - 1 : at + 1;
        // at stays -1 when the row is gone, and a move past either end has no neighbour; both
        // return before anything is written.
        if (at < 0 || other < 0 || other >= order.size())
            return row;
        // Each row is addressed by its rowid, so the exchange needs no
        // parking number.
        m_db->execute("UPDATE zfind2v2 SET zdbh = ?1 WHERE rowid = ?2", {order[other].value(1), rowid});
        // With numbers 3, 7 and 100, moving the last field up gives it 7 and its neighbour 100;
        // the set of numbers in use stays the same.
        m_db->execute("UPDATE zfind2v2 SET zdbh = ?1 WHERE rowid = ?2", {order[at].value(1), order[other].value(0)});
        tx.commit();
    }
    load();
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].last() == rowid)
            return i;
    return rowOf(name);
}

bool FieldDisplaySettings::applyCloseRule()
{
    const QVariant shown =
        m_db->scalar(QStringLiteral("SELECT COUNT(*)") + kTargetTest + " AND showyn = '是'", {m_knamec, m_klx});
    if (shown.toLongLong() > 0)
        return false;
    db::Transaction tx(*m_db);
    // With numbers 1 to 8 this shows fields 1 to 4. Numbers 10, 20, 30, 40 and 50 match nothing
    // here, so the second update picks the first four by order, 10 to 40.
    int changed = m_db->execute(QStringLiteral("UPDATE zfind2v2 SET showyn = '是' WHERE knamec = ?1 AND klx = ?2 "
                                               "AND zdbh < 5"),
                                {m_knamec, m_klx});
    // A target numbered from 5 on would otherwise stay without any column.
    if (changed == 0)
        changed = m_db->execute(QStringLiteral("UPDATE zfind2v2 SET showyn = '是' WHERE rowid IN (SELECT rowid") +
                                    kTargetTest + " ORDER BY zdbh, rowid LIMIT 4)",
                                {m_knamec, m_klx});
    tx.commit();
    if (changed > 0)
        load();
    return changed > 0;
}

} // namespace ad::query
