/*
 * Turns the stored definition of a query target, with its table in zfind1v2, its fields in
 * zfind2v2 and its conditions in zfind3v2, into the pieces of a select statement. zgetsql copies
 * the conditions to a work table, lets whereLines clean and check them there, and joins select
 * list, table, conditions and order. Sampling conditions go to a registered run instead, and the
 * statement is then built on its outcome. In mode 1 the matching vouchers are first collected in
 * zfind9 and joined back, so that whole vouchers are shown. The work tables are shared through the
 * project database, so two builds on one project must not be interleaved.
 */
#include "query/query_engine.h"
#include "app/books_generation.h"
#include "ledger/derived_tables.h"
#include "query/sampling.h"
#include "query/query_schema.h"
#include "platform/db/jet_translator.h"
#include "platform/db/schema.h"

#include <QPointer>

namespace ad::query {

// A QPointer turns null when its object is destroyed, so the accessors at the end of the file do
// not hand out a dangling pointer.
static QPointer<Tzqueryrunf1> s_builder;
static QPointer<TWqueryrun1F> s_sampling;

namespace {

const QString kShown = QStringLiteral("是");

// A LIKE pattern (standard form, escape '\') for values beginning with `prefix`.
QString prefixPattern(const QString &prefix)
{
    // Only the % added at the end acts as a wildcard: the prefix 10_1% becomes 10\_1\%%. The
    // queries that use the result must therefore say ESCAPE '\'.
    QString p;
    for (QChar c : prefix) {
        if (c == '%' || c == '_' || c == '\\')
            p += '\\';
        p += c;
    }
    return p + '%';
}

// KMCD, KMK and flzyf of the project, read with bound values.
class ProjectLookup : public WhereLookup {
public:
    // Keeps only a reference, so the object must not outlive the database; it is used here as a
    // local or a temporary.
    explicit ProjectLookup(db::Database &db) : m_db(db) {}
    // Level -1 reads the row with the highest bh; other levels read bh = level - 1, so level 1 is
    // the row with bh 0. The result is -1 when there is no row or its value is null.
    int levelLength(int level) override
    {
        const QVariant v = level == -1 ? m_db.scalar("SELECT kmcd FROM kmcd ORDER BY bh DESC LIMIT 1")
                                       : m_db.scalar("SELECT kmcd FROM kmcd WHERE bh = ?1", {level - 1});
        return v.isValid() && !v.isNull() ? v.toInt() : -1;
    }
    // All months are read in ascending order and monthOf picks from them, including the decision
    // that n names none.
    std::optional<QString> month(int n) override
    {
        QStringList months;
        auto st = m_db.prepare(app::ledgerSql(m_db, "SELECT yf FROM {flzyf} ORDER BY yf"));
        while (st.next())
            months << st.text(0);
        return monthOf(months, n);
    }
    // The prefix is matched against the name or the code, but the length test is on the code in
    // both cases. The column comes from two fixed words because a column name cannot be bound; the
    // values are bound.
    qint64 countAccounts(bool byName, const QString &prefix, int length) override
    {
        return m_db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM kmk WHERE %1 LIKE ?1 ESCAPE '\\' AND length(kmbh) = ?2")
                        .arg(byName ? "kmmc" : "kmbh"),
                    {prefixPattern(prefix), length})
            .toLongLong();
    }
    // Several names can share the prefix; the lowest code in the table's sort order is taken, and
    // the result is empty when none matches.
    QString firstCodeByName(const QString &namePrefix) override
    {
        return m_db.scalar("SELECT kmbh FROM kmk WHERE kmmc LIKE ?1 ESCAPE '\\' ORDER BY kmbh LIMIT 1",
                           {prefixPattern(namePrefix)})
            .toString();
    }
    // The prefix itself counts if it is a code: with 1001 and 100101 in kmk, the prefix 1001 gives
    // 6. MAX over no rows is null, which becomes 0.
    int longestCodeUnder(const QString &codePrefix) override
    {
        return m_db.scalar("SELECT MAX(length(kmbh)) FROM kmk WHERE kmbh LIKE ?1 ESCAPE '\\'",
                           {prefixPattern(codePrefix)})
            .toInt();
    }

private:
    db::Database &m_db;
};

// The name is pasted into SQL text, where a table name cannot be bound, so only the two condition
// work tables are let through. The spelling returned is the one listed here, not the caller's.
QString checkedScratch(const QString &scratch)
{
    for (const char *t : {"zfind3v2ls1", "zfind7v2"})
        if (scratch.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t);
    throw db::DbError(QStringLiteral("条件工作表“%1”不可用").arg(scratch));
}

// The physical table of a target, checked against the database.
QString checkedTable(db::Database &db, const QString &t, const QString &knamec)
{
    // An empty name is passed on instead of refused: it stands for a target without a table, and
    // the builders test for it themselves. Other names must be plain and exist, because they
    // become part of SQL text.
    if (t.isEmpty())
        return t;
    if (!isPlainName(t) || !db.tableExists(t))
        throw ConditionError(QStringLiteral("查询对象“%1”的数据表“%2”不存在").arg(knamec, t));
    return t;
}

// SQL column names ignore case, so a dictionary entry PZRQ has to find the column pzrq.
bool hasColumn(const QStringList &columns, const QString &name)
{
    for (const QString &c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Sorting by rowid after bh keeps the sequence fixed when two rows share a bh. The rowid is
// carried along so that whereLines can write repaired brackets back to exactly that row.
QVector<ConditionRow> readRows(db::Database &db, const QString &scratch)
{
    QVector<ConditionRow> rows;
    auto st = db.prepare("SELECT rowid, bh, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2, zdnamee, zdlx FROM " + scratch +
                         " ORDER BY bh, rowid");
    while (st.next()) {
        ConditionRow r;
        r.rowid = st.integer(0);
        r.bh = int(st.integer(1));
        r.andor = st.text(2);
        r.kh1 = st.text(3);
        r.zdnamec = st.text(4);
        r.zdtj = st.text(5);
        r.zdtjvalue = st.text(6);
        r.kh2 = st.text(7);
        r.zdnamee = st.text(8);
        r.zdlx = int(st.integer(9));
        rows << r;
    }
    return rows;
}

// Condition tables are copied column by column: an older file may hold
// them in another order.
const QString kRowColumns =
    QStringLiteral("knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue, zdnamee, zdlx, knamee");

// The last argument is everything after FROM, so it can name further tables and a WHERE part.
// Column names are qualified with the source table because a joined one, such as zfind3ls, may
// have a bh too.
QString copyRows(const QString &into, const QString &from, const QString &where)
{
    // The separators supply the qualifier for all columns but the first, which gets it from
    // prepend: "knamec, klx" from zfind3v2 becomes "zfind3v2.knamec, zfind3v2.klx".
    QString cols = kRowColumns;
    return "INSERT INTO " + into + " (" + kRowColumns + ") SELECT " +
           cols.replace(", ", ", " + from + ".").prepend(from + ".") + " FROM " + where;
}

// How a voucher key is found among a target's fields: by the field name of
// the voucher books first, else by a title.
struct KeyRole {
    // A pointer to member lets one loop in voucherKeyFields fill the date, number and type alike.
    QString VoucherKeyFields::*slot;
    const char *name;
    QStringList titles;
};

// Titles are listed by preference: a field titled 凭证日期 is taken before one titled 日期, wherever
// they stand in the dictionary.
const KeyRole kKeyRoles[] = {
    {&VoucherKeyFields::date, "pzrq", {QStringLiteral("凭证日期"), QStringLiteral("日期")}},
    {&VoucherKeyFields::number, "pzbh", {QStringLiteral("凭证编号"), QStringLiteral("凭证号")}},
    {&VoucherKeyFields::type, "pzlx", {QStringLiteral("凭证类型")}},
};

} // namespace

// Only date and number are required. The voucher type may be absent, and code that uses it has to
// allow for an empty name.
QStringList VoucherKeyFields::missing() const
{
    QStringList out;
    if (date.isEmpty())
        out << QStringLiteral("凭证日期");
    if (number.isEmpty())
        out << QStringLiteral("凭证编号");
    return out;
}

QStringList VoucherKeyFields::present() const
{
    QStringList out;
    for (const QString &k : {date, number, type})
        if (!k.isEmpty())
            out << k;
    return out;
}

// Works from the target's dictionary but keeps only fields that are real columns of its table, so
// a key returned here can be put into SQL. A target without a table gives three empty names.
VoucherKeyFields voucherKeyFields(db::Database &project, int klx, const QString &knamec)
{
    VoucherKeyFields keys;
    const QString t = queryBuilder().zfromsql(project, klx, knamec);
    if (t.isEmpty())
        return keys;
    const QStringList columns = project.columns(t);
    QVector<std::pair<QString, QString>> fields;  // field name, title
    auto st = project.prepare("SELECT zdnamee, zdnamec FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 ORDER BY zdbh");
    st.bindAll({knamec, klx});
    while (st.next())
        if (const QString name = st.text(0); isPlainName(name) && hasColumn(columns, name))
            fields.push_back({name, st.text(1).trimmed()});
    // A match on the field name beats any title: with rq titled 日期 and a field pzrq, the date key
    // is pzrq. Among fields with the same title the one with the lowest zdbh wins.
    for (const KeyRole &role : kKeyRoles) {
        QString found;
        for (const auto &[name, title] : fields)
            if (name.compare(QLatin1String(role.name), Qt::CaseInsensitive) == 0) {
                found = name;
                break;
            }
        for (const QString &title : role.titles)
            for (const auto &[name, fieldTitle] : fields)
                if (found.isEmpty() && fieldTitle == title)
                    found = name;
        keys.*role.slot = found;
    }
    return keys;
}

// The last argument ends the message: for a target X without a number field and 抽样 it reads
// "X没有凭证编号字段，不能按同张凭证抽样". Use it where going on without keys would give a wrong result;
// voucherKeyFields alone leaves that choice to the caller.
VoucherKeyFields requireVoucherKeys(db::Database &project, int klx, const QString &knamec, const QString &doing)
{
    VoucherKeyFields keys = voucherKeyFields(project, klx, knamec);
    if (const QStringList missing = keys.missing(); !missing.isEmpty())
        throw ConditionError(
            QStringLiteral("%1没有%2字段，不能按同张凭证%3").arg(knamec, missing.join(QStringLiteral("、")), doing));
    return keys;
}

// The builder created last becomes the one queryBuilder returns.
Tzqueryrunf1::Tzqueryrunf1(QObject *parent) : QObject(parent)
{
    setObjectName("zqueryrunf1");
    s_builder = this;
}

// Returned by reference so that sampling code can put its function in. It is empty until then,
// which zgetsql tests before calling it.
SamplingRun &Tzqueryrunf1::samplingRun()
{
    static SamplingRun run;
    return run;
}

void Tzqueryrunf1::ensureWorkTables(db::Database &project)
{
    db::ensureTables(project, projectTables());
}

// The two meanings of -1 are separate: as an argument it asks for the last row, as a result it
// says there was none.
int Tzqueryrunf1::zcallkmcd(db::Database &project, int level)
{
    return ProjectLookup(project).levelLength(level);
}

std::optional<QString> Tzqueryrunf1::zcallyf(db::Database &project, int n)
{
    return ProjectLookup(project).month(n);
}

// If a target is listed more than once, its oldest row by rowid counts. The name is checked before
// it is passed on, and callers test the result for being empty before they build SQL from it.
QString Tzqueryrunf1::zfromsql(db::Database &project, int klx, const QString &knamec)
{
    const QString t =
        project.scalar("SELECT knamee FROM zfind1v2 WHERE knamec = ?1 AND klx = ?2 ORDER BY rowid LIMIT 1",
                       {knamec, klx})
            .toString();
    return ledger::readRegisteredTable(project, klx, checkedTable(project, t, knamec));
}

// Cleans the conditions inside the scratch table, checks what is left against the physical table
// and turns it into text. The scratch rows are changed by this, so a caller that needs the
// original conditions again must refill the table first. The commit stands last, after the checks
// that can throw.
WhereLines Tzqueryrunf1::whereLines(db::Database &project, const QString &scratchName, int mode, int klx,
                                    const QString &knamec)
{
    const QString scratch = checkedScratch(scratchName);
    ensureWorkTables(project);
    db::Transaction tx(project);
    const QString t = zfromsql(project, klx, knamec);

    // Incomplete rows and rows on fields the target does not have go.
    project.exec("DELETE FROM " + scratch +
                 " WHERE zdnamec IS NULL OR length(zdnamec) = 0 OR zdtj IS NULL OR length(zdtj) = 0"
                 " OR andor IS NULL OR length(andor) = 0");
    // The five operators listed here work without a value; with others an empty value marks a row
    // that was not filled in.
    project.exec("DELETE FROM " + scratch +
                 " WHERE zdtj <> '空' AND zdtj <> '分组字段' AND zdtj <> '不空' AND zdtj <> '月份字段'"
                 " AND zdtj <> '#=字段' AND (zdtjvalue IS NULL OR length(zdtjvalue) = 0)");
    // zfind3v2ls2 is used to find unknown fields: it gets a copy of the rows, loses those whose
    // title the dictionary knows for this table, and what remains names the rows to delete from
    // the scratch table.
    project.exec("DELETE FROM zfind3v2ls2");
    project.exec(copyRows("zfind3v2ls2", scratch, scratch));
    project.execute("DELETE FROM zfind3v2ls2 WHERE zdnamec IN (SELECT zdnamec FROM zfind2v2 WHERE knamee = ?1 "
                    "AND klx = ?2)",
                    {t, klx});
    project.exec("DELETE FROM " + scratch + " WHERE zdnamec IN (SELECT zdnamec FROM zfind3v2ls2)");

    QVector<ConditionRow> rows = readRows(project, scratch);
    // Kept for comparison, so that only rows whose brackets the repair changed are written back.
    const QVector<ConditionRow> before = rows;
    const QStringList dropped = repairBrackets(rows);
    auto write = project.prepare("UPDATE " + scratch + " SET kh1 = ?1, kh2 = ?2 WHERE rowid = ?3");
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].kh1 != before[i].kh1 || rows[i].kh2 != before[i].kh2) {
            write.bindAll({rows[i].kh1, rows[i].kh2, rows[i].rowid});
            write.run();
            write.reset();
        }

    // A title known to the dictionary may still point to a column the table lacks. Without a table
    // the column list is empty, so any condition left over ends in this error.
    const QStringList columns = t.isEmpty() ? QStringList() : project.columns(t);
    for (const ConditionRow &r : rows)
        if (!hasColumn(columns, r.zdnamee))
            throw ConditionError(QStringLiteral("查询条件“%1 %2 %3”有误：字段“%1”不在数据表%4中")
                                     .arg(r.zdnamec, r.zdtj, r.zdtjvalue, t));
    ProjectLookup lookup(project);
    WhereLines lines = buildWhereLines(rows, mode, lookup);
    lines.droppedBrackets = dropped;
    tx.commit();
    return lines;
}

// For callers that can use only plain where text. Sampling rows cannot be expressed that way, so
// the first one is reported as an error; the output was cleared beforehand and stays empty then.
void Tzqueryrunf1::zwheresql(db::Database &project, const QString &scratch, int mode, QStringList &out, int klx,
                             const QString &knamec)
{
    out.clear();
    WhereLines lines = whereLines(project, scratch, mode, klx, knamec);
    if (!lines.samplingRows.isEmpty()) {
        const ConditionRow &r = lines.samplingRows.first();
        throw ConditionError(QStringLiteral("查询条件“%1 %2”是抽样条件，只能在查询中执行").arg(r.zdnamec, r.zdtj));
    }
    out = lines.entries;
}

// Brings the saved conditions in line with the dictionary, matched by title; conditions whose
// title is not listed keep their values. GROUP BY leaves one source row for a title that is listed
// twice.
void Tzqueryrunf1::copyFieldTypes(db::Database &project, int klx, const QString &knamec)
{
    project.execute("UPDATE zfind3v2 SET zdlx = f.zdlxint, zdnamee = f.zdnamee FROM "
                    "(SELECT zdnamec, zdlxint, zdnamee FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 "
                    "GROUP BY zdnamec) AS f WHERE f.zdnamec = zfind3v2.zdnamec AND zfind3v2.knamec = ?1 "
                    "AND zfind3v2.klx = ?2",
                    {knamec, klx});
}

// Yields the bare column list, to which callers add "select" and the rest; it stays empty if there
// is no table or no shown field. It also writes to the project: the conditions' field types and,
// where needed, the show and sort flags of the dictionary.
void Tzqueryrunf1::zselectsql(db::Database &project, int &mode, QStringList &statement, DisplaySpec &display,
                              int klx, const QString &knamec)
{
    statement.clear();
    display.clear();
    const QString t = zfromsql(project, klx, knamec);
    copyFieldTypes(project, klx, knamec);
    // A field that carries a PPS row is always shown.
    project.execute("UPDATE zfind2v2 SET showyn = '是' WHERE knamec = ?1 AND klx = ?2 AND zdnamec IN "
                    "(SELECT zdnamec FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2 AND zdtj = 'PPS')",
                    {knamec, klx});
    if (mode == 1) {
        // The voucher keys are shown and sorted on, so that each voucher's
        // lines stand together.
        const VoucherKeyFields keys = voucherKeyFields(project, klx, knamec);
        // Without both required keys nothing is marked and display.keyFields stays empty.
        if (keys.missing().isEmpty()) {
            display.keyFields = keys.present();
            auto mark = project.prepare("UPDATE zfind2v2 SET showyn = '是', orderyn = '是', orderynlen = '是' "
                                        "WHERE knamec = ?1 AND klx = ?2 AND lower(zdnamee) = lower(?3)");
            for (const QString &k : display.keyFields) {
                mark.bindAll({knamec, klx, k});
                mark.run();
                mark.reset();
            }
        }
    }
    if (t.isEmpty())
        return;
    const QStringList columns = project.columns(t);
    // Must come after the updates above, as it reads the showyn flags they set. In mode 1 tzpz
    // ranks before the field number, the same choice zordersql makes.
    auto st = project.prepare(
        QStringLiteral("SELECT zdnamee, zdnamec, showynwide, addline1, addline2, addline3, textcolor1, textcolor2, "
                       "textcolor3 FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 AND showyn = '是' ORDER BY %1")
            .arg(mode == 1 ? "tzpz, zdbh" : "zdbh"));
    st.bindAll({knamec, klx});
    while (st.next()) {
        const QString name = st.text(0);
        if (!isPlainName(name) || !hasColumn(columns, name))
            throw ConditionError(
                QStringLiteral("查询字典中字段“%1”的字段名“%2”不在数据表%3中").arg(st.text(1), name, t));
        // A name and a comma are added for each field, and the last comma is taken off after the
        // loop: fields a and b of table t give "t.a", ",", "t.b".
        statement << t + "." + name << ",";
        display.titles << st.text(1);
        display.widths << st.text(2);
        // Slot k reads its line text from result column 3 + k and its colour text from 6 + k, so k
        // = 2 takes addline3 from 5 and textcolor3 from 8. Name and text are added together, which
        // keeps the two lists of a slot in step.
        for (int k = 0; k < 3; ++k) {
            if (const QString line = st.text(3 + k); !line.isEmpty()) {
                display.lineNames[k] << name;
                display.lineTexts[k] << line;
            }
            if (const QString colour = st.text(6 + k); !colour.isEmpty()) {
                display.colourNames[k] << name;
                display.colourTexts[k] << colour;
            }
        }
    }
    if (!statement.isEmpty())
        statement.removeLast();
}

// The result begins with "order by", or is empty if there is no table or nothing to sort on;
// zgetsql sets orderAt only in the first case.
void Tzqueryrunf1::zordersql(db::Database &project, int mode, QStringList &out, int klx, const QString &knamec)
{
    out.clear();
    const QString t = zfromsql(project, klx, knamec);
    if (t.isEmpty())
        return;
    const QStringList columns = project.columns(t);
    auto st = project.prepare(QStringLiteral("SELECT zdnamee, orderyn, orderynlen FROM zfind2v2 WHERE knamec = ?1 "
                                             "AND klx = ?2 AND (orderyn = '是' OR orderynlen = '是') ORDER BY %1")
                                  .arg(mode == 1 ? "tzpz, zdbh" : "zdbh"));
    st.bindAll({knamec, klx});
    while (st.next()) {
        const QString name = st.text(0);
        if (!isPlainName(name) || !hasColumn(columns, name))
            continue;  // a sort on a missing column would only break the query
        // The length goes before the value when both flags are set, so that number-like text sorts
        // naturally: 9 comes before 10 because it is shorter.
        if (st.text(2) == kShown)
            out << "len(" + t + "." + name + ")" << ",";
        if (st.text(1) == kShown)
            out << t + "." + name << ",";
    }
    if (out.isEmpty())
        return;
    out.removeLast();
    out.prepend(" order by ");
}

// Replaces the work table's contents with the saved conditions of one target. whereLines then
// deletes and repairs rows in this copy, and zfind3v2 keeps what the user saved.
void Tzqueryrunf1::fillScratch(db::Database &project, int klx, const QString &knamec)
{
    project.exec("DELETE FROM zfind3v2ls1");
    project.execute(copyRows("zfind3v2ls1", "zfind3v2", "zfind3v2 WHERE knamec = ?1 AND klx = ?2"), {knamec, klx});
}

// The statement takes one of three shapes: on the outcome of a sampling run, joined to zfind9 for
// whole vouchers, or plain with a where clause. The returned mode says which applied, as a
// requested mode 1 can fall back to 0. An empty statement means there is nothing to show.
BuiltQuery Tzqueryrunf1::zgetsql(db::Database &project, int mode, int klx, const QString &knamec)
{
    ensureWorkTables(project);
    BuiltQuery q;
    q.mode = mode;
    q.knamec = knamec;
    q.klx = klx;
    // This pass finds out early whether any field is shown; the list is built again below, when
    // the final mode and target are known.
    zselectsql(project, q.mode, q.statement, q.display, klx, knamec);
    if (q.statement.isEmpty())
        return q;
    const QString t = zfromsql(project, klx, knamec);

    fillScratch(project, klx, knamec);
    // Checks the conditions and separates the sampling rows. Of the where entries only whether
    // there are any matters here; the text itself is made again later.
    const WhereLines work = whereLines(project, "zfind3v2ls1", 0, klx, knamec);
    // A sample of whole vouchers from a target whose lines name none is
    // refused before anything is drawn (a query shows the plain lines).
    if (q.mode == 1 && !work.samplingRows.isEmpty())
        requireVoucherKeys(project, klx, knamec, QStringLiteral("抽样"));
    // Taken from this call because zwheresql, used for the final text, does not pass the dropped
    // brackets on.
    q.droppedBrackets = work.droppedBrackets;

    if (!work.samplingRows.isEmpty()) {
        auto rowsWith = [&](const QString &word) {
            QVector<ConditionRow> rows;
            for (const ConditionRow &r : work.samplingRows)
                if (r.zdtj.compare(word, Qt::CaseInsensitive) == 0)
                    rows << r;
            return rows;
        };
        const SamplingRun &run = samplingRun();
        if (!run)
            throw ConditionError(QStringLiteral("“审计抽样”工具尚未提供"));
        SamplingOutcome outcome;
        QString lastMessage;
        // Operators are tried in the order samplingOperators gives, skipping those without rows.
        // If PPS fails and another operator has rows, that one gets its turn; a success or any
        // other failure ends the loop.
        for (const QString &word : samplingOperators()) {
            const QVector<ConditionRow> rows = rowsWith(word);
            if (rows.isEmpty())
                continue;
            outcome = run(project, {word, knamec, klx, q.mode, rows});
            if (outcome.ok)
                break;
            lastMessage = outcome.message;
            if (word != "PPS")
                break;  // only a failed PPS run lets the next word run
        }
        if (!outcome.ok)
            throw ConditionError(lastMessage.isEmpty() ? QStringLiteral("审计抽样没有抽出样本") : lastMessage);
        // From here on the sample is a target of its own, with klx 3: columns, table and order
        // come from its own definition, and no where text is added.
        q.knamec = outcome.knamec;
        q.klx = 3;
        zselectsql(project, q.mode, q.statement, q.display, q.klx, q.knamec);
        if (q.statement.isEmpty())
            return q;
        q.statement.prepend("select ");
        q.statement << " from  " << zfromsql(project, q.klx, q.knamec);
        QStringList order;
        zordersql(project, q.mode, order, q.klx, q.knamec);
        // Taken before the order is appended, so it is the index of the entry where "order by"
        // starts.
        if (!order.isEmpty())
            q.orderAt = int(q.statement.size());
        q.statement << order;
        return q;
    }

    // These report which key columns of zfind9 received any value; only those take part in the
    // join below.
    bool pzbh = false, pzlx = false, pzrq = false;
    VoucherKeyFields keys;
    if (q.mode == 1) {
        keys = voucherKeyFields(project, klx, knamec);
        if (work.entries.isEmpty() || !keys.missing().isEmpty())
            q.mode = 0;  // nothing to expand: the plain statement, never a stale zfind9
        else
            ztzpzinsertfind9(project, knamec, klx, q.mode, pzbh, pzlx, pzrq);
    }

    // Repeated because ztzpzinsertfind9 may have set the mode back to 0, which changes the order
    // of the columns.
    zselectsql(project, q.mode, q.statement, q.display, klx, knamec);
    q.statement.prepend("select ");
    q.statement << " from  " << t;
    if (q.mode == 1) {
        q.statement << " ,zfind9  " << " where 1=1 ";
        // A key column that is null throughout zfind9 would make its equality fail for all rows,
        // so it is left out. This also covers a target without a type field, where keys.type is
        // empty.
        if (pzrq)
            q.statement << " and zfind9.pzRQ=" + t + "." + keys.date;
        if (pzbh)
            q.statement << " and zfind9.pzbh=" + t + "." + keys.number;
        if (pzlx)
            q.statement << " and zfind9.pzlx=" + t + "." + keys.type;
    } else {
        // The first whereLines call has altered the work table, and the voucher step may have
        // moved rows out of it, so it is loaded afresh.
        fillScratch(project, klx, knamec);
        QStringList where;
        zwheresql(project, "zfind3v2ls1", 0, where, klx, knamec);
        q.statement << where;
    }
    QStringList order;
    zordersql(project, q.mode, order, klx, knamec);
    if (!order.isEmpty())
        q.orderAt = int(q.statement.size());
    q.statement << order;
    return q;
}

// A preview of up to 500 rows that ignores conditions and sort order, so the work tables for
// conditions are not touched.
BuiltQuery Tzqueryrunf1::zgetshow1(db::Database &project, int klx, const QString &knamec)
{
    ensureWorkTables(project);
    BuiltQuery q;
    q.knamec = knamec;
    q.klx = klx;
    zselectsql(project, q.mode, q.statement, q.display, klx, knamec);
    if (q.statement.isEmpty())
        return q;
    q.statement.prepend("select   top   500 ");
    q.statement << " from  " << zfromsql(project, klx, knamec);
    return q;
}

// Collects in zfind9 the key values of the vouchers that meet the conditions, where two conditions
// on one field may be met by different lines of a voucher. The flags report which key columns hold
// values; mode becomes 0 when the vouchers cannot be told apart or none was found.
void Tzqueryrunf1::ztzpzinsertfind9(db::Database &project, const QString &knamec, int klx, int &mode, bool &pzbh,
                                    bool &pzlx, bool &pzrq)
{
    ensureWorkTables(project);
    db::Transaction tx(project);
    // Rows left from an earlier query would otherwise count as matches of this one.
    for (const char *table : {"zfind9", "zfind91", "zfind3ls", "zfind3v2ls1", "zfind3v2ls2", "zfind7v2"})
        project.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    fillScratch(project, klx, knamec);
    const QString t = zfromsql(project, klx, knamec);
    if (t.isEmpty()) {
        tx.commit();
        return;
    }

    // Rows joined by "and" on a field an earlier row already tests are met
    // by another line of the same voucher.
    project.exec("INSERT INTO zfind3ls (bh) SELECT DISTINCT tbl1.bh FROM zfind3v2ls1 AS tbl1, zfind3v2ls1 AS tbl2 "
                 "WHERE tbl1.zdnamee = tbl2.zdnamee AND tbl1.andor = 'and' AND tbl1.bh > tbl2.bh");
    // Example: bh 1 asks for account 1001 and bh 2, joined by "and", for account 2202. No single
    // line can meet both, so row 2 moves to zfind7v2 to be tested on the other copy of the table.
    // The copy has to be made before the delete that follows.
    project.exec(copyRows("zfind7v2", "zfind3v2ls1", "zfind3v2ls1, zfind3ls WHERE zfind3v2ls1.bh = zfind3ls.bh"));
    project.exec("DELETE FROM zfind3v2ls1 WHERE bh IN (SELECT bh FROM zfind3ls)");
    const bool repeats = project.scalar("SELECT COUNT(*) FROM zfind7v2").toLongLong() > 0;

    const VoucherKeyFields found = voucherKeyFields(project, klx, knamec);
    if (!found.missing().isEmpty()) {
        // A target whose lines name no voucher: nothing to expand to.
        tx.commit();
        mode = 0;
        return;
    }
    const QStringList keys = found.present();
    // zfind9's columns from the target's own key fields, in zfind9's order.
    auto keyList = [&](const QString &prefix) {
        // NULL holds the place of a missing type, so the three values stay in line with pzbh,
        // pzlx, pzrq: with the prefix tbl1. the result is "tbl1.pzbh,NULL,tbl1.pzrq".
        return QStringList{prefix + found.number, found.type.isEmpty() ? QStringLiteral("NULL") : prefix + found.type,
                           prefix + found.date}
            .join(',');
    };

    // Two copies of the table paired on the voucher: tbl2 meets the first
    // rows, tbl1 the repeated ones.
    auto pairedStatement = [&](const QString &into) {
        QStringList s;
        s << " insert into " + into + " (pzbh,pzlx,pzrq) " << " select distinct " + keyList("tbl1.")
          << " from " + t + " as tbl1" << " , " + t + " as tbl2";
        // The mode argument chooses the copy the conditions are written for: 2 stands for tbl2
        // here, 1 for tbl1 with the repeated rows below.
        const QStringList first = whereLines(project, "zfind3v2ls1", 2, klx, knamec).entries;
        s << " where 1=1 ";
        for (const QString &k : keys)
            s << " and tbl1." + k + "=tbl2." + k;
        // The first entry opens the clause when the text stands alone; it is dropped since "where
        // 1=1" is already in place.
        if (!first.isEmpty())
            s << " and (" << first.mid(1) << " )";
        // The repeated rows were taken out of their surroundings, so their old brackets no longer
        // pair up. This has to run before whereLines reads the table.
        project.exec("UPDATE zfind7v2 SET andor = 'and', kh1 = '0', kh2 = '0'");
        const QStringList repeated = whereLines(project, "zfind7v2", 1, klx, knamec).entries;
        if (!repeated.isEmpty())
            s << " and (" << repeated.mid(1) << " )";
        db::jet::exec(project, s.join('\n'));
    };

    bool excluded = false;
    // With no field tested twice, a single pass over the table finds the vouchers.
    if (!repeats) {
        QStringList s;
        s << " insert into zfind9 (pzbh,pzlx,pzrq)  select distinct " + keyList(QString()) << " from  " + t;
        s << whereLines(project, "zfind3v2ls1", 0, klx, knamec).entries;
        db::jet::exec(project, s.join('\n'));
    } else {
        pairedStatement("zfind9");
        const bool notLike =
            project.scalar("SELECT (SELECT COUNT(*) FROM zfind3v2ls1 WHERE zdtj = '不象') + "
                           "(SELECT COUNT(*) FROM zfind7v2 WHERE zdtj = '不象')")
                .toLongLong() > 0;
        // A pair already qualifies if one line of the voucher differs from the pattern, even
        // though another line matches it. The second pass, with 不象 turned into 象, puts the
        // vouchers that do have a matching line into zfind91, and they are taken off below.
        if (notLike) {
            // The vouchers that have a line matching an excluded pattern go.
            project.exec("UPDATE zfind7v2 SET zdtj = '象' WHERE zdtj = '不象'");
            project.exec("UPDATE zfind3v2ls1 SET zdtj = '象' WHERE zdtj = '不象'");
            pairedStatement("zfind91");
            excluded = true;
        }
    }

    // One voucher with a value is enough to make a key column usable. The length of null is null,
    // so neither null nor empty text is counted.
    pzbh = project.scalar("SELECT COUNT(*) FROM zfind9 WHERE length(pzbh) > 0").toLongLong() > 0;
    pzrq = project.scalar("SELECT COUNT(*) FROM zfind9 WHERE length(pzrq) > 0").toLongLong() > 0;
    pzlx = project.scalar("SELECT COUNT(*) FROM zfind9 WHERE length(pzlx) > 0").toLongLong() > 0;
    // An empty zfind9 ends here as well, so the caller then builds the plain statement.
    if (!pzbh && !pzrq && !pzlx)
        mode = 0;
    if (mode == 1 && excluded) {
        // A first term that stands by itself lets the key comparisons be added with AND. Unused
        // key columns are left out, because null does not equal null in SQL and would keep the
        // vouchers from being matched.
        QString match = "zfind91.pzbh IS NOT NULL";
        if (pzbh)
            match += " AND zfind9.pzbh = zfind91.pzbh";
        if (pzrq)
            match += " AND zfind9.pzrq = zfind91.pzrq";
        if (pzlx)
            match += " AND zfind9.pzlx = zfind91.pzlx";
        project.exec("UPDATE zfind9 SET yn = 1 WHERE EXISTS (SELECT 1 FROM zfind91 WHERE " + match + ")");
        project.exec("DELETE FROM zfind9 WHERE yn = 1");
    }
    tx.commit();
}

// The width is stored under the field's title, not its column name; zselectsql reads it back into
// display.widths on the next build.
void Tzqueryrunf1::zsetwide(db::Database &project, const QString &zdnamec, int width, int klx,
                            const QString &knamec)
{
    project.execute("UPDATE zfind2v2 SET showynwide = ?1 WHERE knamec = ?2 AND klx = ?3 AND zdnamec = ?4",
                    {width, knamec, klx, zdnamec});
}

// Creating this object is what installs the sampling engine, so it should exist before a query
// with sampling conditions is built.
TWqueryrun1F::TWqueryrun1F(QObject *parent) : QObject(parent)
{
    setObjectName("Wqueryrun1F");
    s_sampling = this;
    SamplingEngine::install();
}

// May be null when no builder exists at the moment; queryBuilder covers that case with a fallback.
Tzqueryrunf1 *zqueryrunf1()
{
    return s_builder;
}

TWqueryrun1F *Wqueryrun1F()
{
    return s_sampling;
}

Tzqueryrunf1 &queryBuilder()
{
    // The fallback registers itself in its constructor, but that runs only once. The assignment is
    // needed when another builder had taken its place and was destroyed, which leaves the pointer
    // null again.
    if (!s_builder) {
        static Tzqueryrunf1 fallback;
        s_builder = &fallback;
    }
    return *s_builder;
}

} // namespace ad::query
