/*
 * Keeps numbered groups of account members in zsjpzkmerr and finds the vouchers in pzk that hold a
 * matching line for each member of a group. run() reads the groups with groups(), reduces pzk to
 * one row of flags per voucher in temp.entry_flags, and writes a marker row to pzk2 for each
 * caught voucher and group. The distinct keys of the markers go to pzk1, which then picks the
 * voucher lines copied into pzk2. resultSql() reads pzk2, so it shows the last committed run.
 * run() and addGroup() create missing tables themselves; the other group methods expect them to
 * exist.
 */
#include "books/entry_check.h"

#include "books/books_schema.h"
#include "platform/db/jet_translator.h"
#include "platform/db/schema.h"
#include "query/query_engine.h"

#include <cmath>

namespace ad::books {

namespace {

const QString kVoucherTable = QStringLiteral("凭证库");
const QStringList kKeys{"pzrq", "pzbh", "pzlx"};

// Group and member numbers are text in the table; they sort and compare as numbers.
const char *kNumberOrder = "CAST(bfkmbh1 AS INTEGER), CAST(dfkmmc AS INTEGER)";

} // namespace

EntryCheck::EntryCheck(db::Database &project, QString system) : m_db(project), m_system(std::move(system)) {}

QString EntryCheck::table() const
{
    // With the default system schema this gives "mhsys.zsjpzkmerr". The name is pasted into the
    // SQL text, because a table name cannot be a bound parameter.
    return m_system.isEmpty() ? QStringLiteral("zsjpzkmerr") : m_system + ".zsjpzkmerr";
}

void EntryCheck::ensureTables()
{
    db::ensureTable(m_db, entryGroupTable(), m_system.isEmpty() ? QStringLiteral("main") : m_system);
    db::ensureTables(m_db, entryCheckTables());
}

QVector<EntryGroupRow> EntryCheck::groups()
{
    QVector<EntryGroupRow> out;
    // The order matters to run(), which starts a new group whenever the number changes. It also
    // puts a header, member 0, ahead of its members, and group 10 after group 9.
    auto st = m_db.prepare(QStringLiteral("SELECT bfkmbh1, dfkmmc, bfkmbh, bfkmmc, dfkmbh FROM %1 ORDER BY %2")
                               .arg(table(), kNumberOrder));
    while (st.next()) {
        EntryGroupRow r;
        r.group = st.text(0).trimmed().toInt();
        r.member = st.text(1).trimmed().toInt();
        r.code = st.text(2);
        r.name = st.text(3);
        // Anything but "否" reads as debit, including the blank side that addGroup() leaves on a
        // header.
        r.debit = st.text(4) != QStringLiteral("否");
        out << r;
    }
    return out;
}

int EntryCheck::addGroup()
{
    ensureTables();
    // Blank numbers and numbers with a non-digit are left out of the maximum. An empty table
    // yields NULL, which toInt() turns into 0, so the first group is 1. Gaps are not refilled:
    // with groups 1 and 3 the next is 4.
    const int n = m_db.scalar(QStringLiteral("SELECT MAX(CAST(bfkmbh1 AS INTEGER)) FROM %1 WHERE trim(bfkmbh1) <> '' "
                                             "AND trim(bfkmbh1) NOT GLOB '*[^0-9]*'")
                                  .arg(table()))
                      .toInt() +
                  1;
    // The "0" in dfkmmc is what makes this row the header.
    m_db.execute(QStringLiteral("INSERT INTO %1 (bfkmbh, bfkmbh1, dfkmmc) VALUES (?1, ?2, '0')").arg(table()),
                 {QStringLiteral("第%1组").arg(n), QString::number(n)});
    return n;
}

bool EntryCheck::deleteGroup(int group)
{
    // The header and its members share bfkmbh1, so one DELETE takes them together.
    return m_db.execute(QStringLiteral("DELETE FROM %1 WHERE trim(bfkmbh1) = ?1").arg(table()),
                        {QString::number(group)}) > 0;
}

int EntryCheck::addMember(int group, const QString &code, const QString &name)
{
    if (code.isEmpty() && name.isEmpty())
        return 0;
    const QString g = QString::number(group);
    // The existence check, the search for the next number and the insert belong to one
    // transaction, so the number is still free when the row is written.
    db::Transaction tx(m_db);
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE trim(bfkmbh1) = ?1").arg(table()), {g}).isValid())
        return 0;
    // The header counts as 0, so a group's first member gets 1. The CAST is needed because the
    // numbers are text: compared as text "9" is above "10", and the number 10 would be handed out
    // twice.
    const int member =
        m_db.scalar(QStringLiteral("SELECT MAX(CAST(dfkmmc AS INTEGER)) FROM %1 WHERE trim(bfkmbh1) = ?1").arg(table()),
                    {g})
            .toInt() +
        1;
    m_db.execute(QStringLiteral("INSERT INTO %1 (dfkmmc, bfkmbh1, bfkmbh, bfkmmc, dfkmbh) VALUES (?1, ?2, ?3, ?4, ?5)")
                     .arg(table()),
                 {QString::number(member), g, code, name, QStringLiteral("是")});
    tx.commit();
    return member;
}

bool EntryCheck::deleteRow(int group, int member)
{
    if (member == 0)
        return deleteGroup(group);
    // The remaining members keep their numbers; deleting 2 of 1, 2, 3 leaves 1 and 3.
    return m_db.execute(QStringLiteral("DELETE FROM %1 WHERE trim(bfkmbh1) = ?1 AND CAST(dfkmmc AS INTEGER) = ?2")
                            .arg(table()),
                        {QString::number(group), member}) > 0;
}

bool EntryCheck::setSide(int group, int member, bool debit)
{
    if (member == 0)
        return false;
    return m_db.execute(QStringLiteral("UPDATE %1 SET dfkmbh = ?3 WHERE trim(bfkmbh1) = ?1 "
                                       "AND CAST(dfkmmc AS INTEGER) = ?2")
                            .arg(table()),
                        {QString::number(group), member, debit ? QStringLiteral("是") : QStringLiteral("否")}) > 0;
}

std::pair<QString, QString> EntryCheck::splitNode(const QString &text)
{
    const int dash = text.indexOf('-');
    if (dash < 0)
        return {QString(), text};
    return {text.left(dash), text.mid(dash + 1)};
}

// The saved conditions of 凭证库 as a Jet block " and ( … )" on pzk lines;
// empty when none is complete.
QString EntryCheck::conditionBlock()
{
    query::Tzqueryrunf1::ensureWorkTables(m_db);
    // The conditions are copied to a work table, so filling in the field data below leaves the
    // saved rows of zfind3v2 as they are.
    m_db.exec("DELETE FROM zfind3v2ls1");
    // Sampling rows only make sense inside a query run.
    m_db.execute("INSERT INTO zfind3v2ls1 SELECT * FROM zfind3v2 WHERE knamec = ?1 AND klx = 0 "
                 "AND coalesce(zdtj, '') NOT IN ('PPS', '属性抽样', '停走抽样', '发现抽样')",
                 {kVoucherTable});
    // Adds the field's type and its field and table names from zfind2v2 to each copied condition.
    // GROUP BY zdnamec keeps one source row per field name, should a name occur twice.
    m_db.execute("UPDATE zfind3v2ls1 SET zdlx = f.zdlxint, zdnamee = f.zdnamee, knamee = f.knamee FROM "
                 "(SELECT zdnamec, zdlxint, zdnamee, knamee FROM zfind2v2 WHERE knamec = ?1 AND klx = 0 "
                 "GROUP BY zdnamec) AS f WHERE f.zdnamec = zfind3v2ls1.zdnamec AND zfind3v2ls1.knamec = ?1 "
                 "AND zfind3v2ls1.klx = 0",
                 {kVoucherTable});
    QStringList lines;
    query::queryBuilder().zwheresql(m_db, "zfind3v2ls1", 3, lines, 0, kVoucherTable);
    if (lines.isEmpty())
        return {};
    return " and (\n" + lines.join('\n') + "\n   )";
}

// Each stage feeds the next: key fields, conditions, flags per voucher, markers, distinct keys,
// lines. The deletes at the start share the transaction with the inserts, so an exception on the
// way undoes them too.
EntryCheck::Outcome EntryCheck::run(bool useConditions, const std::function<void(int)> &progress)
{
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    ensureTables();
    Outcome out;
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM pzk1");
    m_db.exec("DELETE FROM pzk2");

    QVector<bool> hasData;
    for (const QString &k : kKeys) {
        // length() is NULL for NULL and 0 for an empty text, so neither counts as data.
        hasData << m_db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pzk WHERE length(%1) > 0)").arg(k)).toBool();
        out.keyed = out.keyed || hasData.last();
    }
    gauge(10);
    if (!out.keyed) {
        // The commit keeps the two deletes: without any key field the result is an empty list, not
        // the previous one.
        tx.commit();
        return out;
    }
    // A key field without data is blank on every line: it keys nothing and
    // is written blank, so marker rows and lines sort together.
    QStringList keyColumns, lineKeys;
    for (int i = 0; i < kKeys.size(); ++i) {
        keyColumns << (hasData[i] ? "pzk." + kKeys[i] : QStringLiteral("''"));
        lineKeys << (hasData[i] ? "pzk." + kKeys[i] : QStringLiteral("''"));
    }

    QString conditions;
    if (useConditions) {
        const QString block = conditionBlock();
        if (!block.isEmpty()) {
            db::jet::Translator translator(&m_db);
            // The block starts with " and", so it is hung on a complete select with "where 1=1" to
            // make a statement the translator can take. Just the text from WHERE on is used
            // afterwards.
            const QString sql = translator.translate("select pzk.pzrq from pzk where 1=1\n" + block).statements.value(0);
            const int where = sql.indexOf(QStringLiteral("WHERE"), 0, Qt::CaseInsensitive);
            conditions = sql.mid(where);
        }
    }
    gauge(20);

    // One pass over the lines gives every voucher a flag per member (and
    // one for the conditions); a group catches the vouchers with all its flags.
    struct Group {
        int number = 0;
        QString label;
        QStringList flags;
    };
    QVector<Group> list;
    QStringList flagColumns, anyLine;
    QVariantList params;
    for (const EntryGroupRow &r : groups()) {
        // Opens a group at its first row, with a default label that serves when the header row is
        // missing.
        if (list.isEmpty() || list.last().number != r.group)
            list << Group{r.group, QStringLiteral("第%1组").arg(r.group), {}};
        if (r.isHeader()) {
            list.last().label = r.code;
            continue;
        }
        params << r.code;
        // The code is bound once and used twice by its number. Code "1002" on the credit side as
        // first parameter gives (substr(pzk.kmbh, 1, length(?1)) = ?1 AND pzk.dfje > 0), which
        // also accepts account 100201.
        const QString member = QStringLiteral("(substr(pzk.kmbh, 1, length(?%1)) = ?%1 AND pzk.%2 > 0)")
                                   .arg(params.size())
                                   .arg(r.debit ? "jfje" : "dfje");
        // The comparison yields 0 or 1 per line, so MAX over a voucher is 1 as soon as one line
        // matches. Different members may be met by different lines or by the same one.
        flagColumns << QStringLiteral("MAX(%1) AS m%2").arg(member).arg(params.size());
        anyLine << member;
        list.last().flags << QStringLiteral("m%1").arg(params.size());
    }
    if (!conditions.isEmpty()) {
        const QString condition = "(" + conditions.mid(5) + ")";  // less "WHERE"
        flagColumns << "MAX(" + condition + ") AS mc";
        anyLine << condition;
        // The condition becomes one more flag of each group, so a voucher needs some line that
        // meets it, not necessarily a line that matched a member.
        for (Group &g : list)
            g.flags << "mc";
    }
    // A group without members takes every voucher, so every line counts.
    bool everyLine = false;
    for (const Group &g : list)
        everyLine = everyLine || g.flags.isEmpty();
    QStringList groupBy;
    for (int i = 0; i < kKeys.size(); ++i)
        if (hasData[i])
            groupBy << "pzk." + kKeys[i];
    QStringList columns;
    for (int i = 0; i < kKeys.size(); ++i)
        columns << keyColumns[i] + " AS " + kKeys[i];
    m_db.exec("DROP TABLE IF EXISTS temp.entry_flags");
    if (!list.isEmpty())
        m_db.execute("CREATE TEMP TABLE entry_flags AS SELECT " + (columns + flagColumns).join(", ") + " FROM pzk" +
                         (everyLine || anyLine.isEmpty() ? QString() : " WHERE " + anyLine.join(" OR ")) +
                         " GROUP BY " + groupBy.join(", "),
                     params);
    gauge(60);
    for (int i = 0; i < list.size(); ++i) {
        // Spreads 60 to 90 over the groups; with two groups the gauge shows 60, then 75.
        gauge(60 + int(std::lround(double(i) / list.size() * 30)));
        // The ledger's scratch columns default amounts to 0; a marker row has none.
        m_db.execute("INSERT INTO pzk2 (lx1, pzk, pzrq, pzbh, pzlx, jfje, dfje) "
                     "SELECT ?1, 1, pzrq, pzbh, pzlx, NULL, NULL FROM temp.entry_flags WHERE 1 = 1" +
                         (list[i].flags.isEmpty() ? QString() : " AND " + list[i].flags.join(" AND ")),
                     {list[i].label});
    }
    m_db.exec("DROP TABLE IF EXISTS temp.entry_flags");
    gauge(95);
    m_db.exec("DELETE FROM pzk1");
    // DISTINCT because a voucher caught by two groups has two markers but its lines are to be
    // listed once.
    m_db.exec("INSERT INTO pzk1 (pzrq, pzbh, pzlx) SELECT DISTINCT pzrq, pzbh, pzlx FROM pzk2");
    // A row value IN a subquery probes a key set built once; NULL keys
    // match as blanks, as they were grouped above.
    QStringList lineKey, setKey;
    for (int i = 0; i < kKeys.size(); ++i)
        if (hasData[i]) {
            lineKey << QStringLiteral("coalesce(pzk.%1, '')").arg(kKeys[i]);
            setKey << QStringLiteral("coalesce(%1, '')").arg(kKeys[i]);
        }
    m_db.exec("INSERT INTO pzk2 (pzk, pzrq, pzbh, pzlx, zy, kmbh, kmmc, jfje, dfje) SELECT 2, " + lineKeys.join(", ") +
              ", pzk.zy, pzk.kmbh, pzk.kmmc, pzk.jfje, pzk.dfje FROM pzk WHERE (" + lineKey.join(", ") + ") IN (SELECT " +
              setKey.join(", ") + " FROM pzk1)");
    // A voucher of two lines caught by two groups adds 1 to vouchers, 2 to markers and 2 to lines.
    out.vouchers = m_db.scalar("SELECT COUNT(*) FROM pzk1").toLongLong();
    out.markers = m_db.scalar("SELECT COUNT(*) FROM pzk2 WHERE pzk = 1").toLongLong();
    out.lines = m_db.scalar("SELECT COUNT(*) FROM pzk2 WHERE pzk = 2").toLongLong();
    tx.commit();
    gauge(100);
    return out;
}

QString EntryCheck::resultSql()
{
    // Within a voucher pzk puts the markers (1) before the lines (2), and rowid keeps the order of
    // insertion, which for markers is the order of the groups.
    return QStringLiteral("SELECT lx1, pzrq, pzbh, pzlx, kmbh, kmmc, jfje, dfje, zy, pzk FROM pzk2 "
                          "ORDER BY pzrq, pzbh, pzlx, pzk, rowid");
}

const QStringList &EntryCheck::resultTitles()
{
    static const QStringList t{"来源", "日期", "凭证号", "类型", "科目编号", "科目名称", "借金额", "贷金额", "摘要"};
    return t;
}

const QVector<int> &EntryCheck::resultWidths()
{
    // One width per title, in the same order. The tenth column of resultSql(), pzk, has neither
    // title nor width.
    static const QVector<int> w{50, 80, 80, 50, 100, 120, 120, 120, 120};
    return w;
}

} // namespace ad::books
