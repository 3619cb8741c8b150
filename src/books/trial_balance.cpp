/*
 * Turns a filter and a column list into SQL over the ledger, totals the result, and stores a
 * month-by-month pivot in the project database. Columns from standardColumns or readColumnFile go
 * into ordinaryQuery; its TbQuery can be run as it is or handed to columnSums, whose sums
 * balanceNote compares in pairs. levelCondition supplies the level filter to the ordinary and
 * pivot queries alike. The pivot needs an order of calls: buildPivot must have written flzshow1
 * for the wanted months before pivotQuery names their columns, and pivotReady checks that for the
 * first month.
 */
#include "books/trial_balance.h"
#include "app/books_generation.h"

#include "ledger/account_levels.h"

#include "platform/sys/encoding.h"
#include "platform/sys/output_file.h"
#include "platform/ui/data_grid.h"

#include <QFile>

#include <cmath>
#include <optional>

namespace ad::books {

namespace {
// The default view, the column file reader and the captions in balanceNote go through this table.
// A caption changed here no longer matches column files that hold the old text, and its column
// then drops out of the view.
const QVector<QPair<QString, QString>> &columnTable()
{
    static const QVector<QPair<QString, QString>> t = {
        {QStringLiteral("科目编号"), "KMBH"},   {QStringLiteral("科目名称"), "KMMC"},
        {QStringLiteral("月份 "), "YF"},        {QStringLiteral("年初借方"), "NCJFYE"},
        {QStringLiteral("年初贷方"), "NCDFYE"}, {QStringLiteral("期初借方"), "QCJFYE"},
        {QStringLiteral("期初贷方"), "QCDFYE"}, {QStringLiteral("借方发生额"), "JFFSE"},
        {QStringLiteral("贷方发生额"), "DFFSE"}, {QStringLiteral("本年借累计"), "JFLJFSE"},
        {QStringLiteral("本年贷累计"), "DFLJFSE"}, {QStringLiteral("期末借方"), "QMJFYE"},
        {QStringLiteral("期末贷方"), "QMDFYE"},
    };
    return t;
}

// Month first, then the caption, as in 202401借方发生额. Building, checking and querying the pivot
// agree on column names because they share this form.
QString pivotColumn(const QString &month, const char *suffix)
{
    return month + QString::fromUtf8(suffix);
}
} // namespace

QVector<TbColumn> standardColumns()
{
    QVector<TbColumn> out;
    for (const auto &[caption, field] : columnTable())
        out.push_back({caption, field, true});
    return out;
}

// The comparison is exact: 月份 without its trailing blank finds no field, and ordinaryQuery then
// skips the column.
QString fieldOfCaption(const QString &caption)
{
    for (const auto &[c, f] : columnTable())
        if (c == caption)
            return f;
    return {};
}

// An unindented line opens a column and the first indented line after it sets its flag. A column
// starts hidden, so a caption without a flag line stays hidden.
QVector<TbColumn> readColumnFile(const QString &path)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return standardColumns();
    const QString text = sys::fromGb18030(f.readAll());
    QStringList lines = text.split('\n');
    QVector<TbColumn> out;
    bool flagSeen = true;
    for (QString line : lines) {
        // Just the line end is cut. Trimming the whole line would lose the trailing blank of "月份 "
        // and with it the field.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        int depth = 0;
        while (depth < line.size() && (line[depth] == '\t' || line[depth] == ' '))
            ++depth;
        if (depth == 0) {
            out.push_back({line, fieldOfCaption(line), false});
            flagSeen = false;
        } else if (!out.isEmpty() && !flagSeen) {
            // Only the caption's first flag line counts.
            out.last().shown = line.mid(depth) == QStringLiteral("1");
            flagSeen = true;
        }
    }
    // A file without a single caption counts like a missing one. A file that hides every column is
    // returned as it stands.
    return out.isEmpty() ? standardColumns() : out;
}

void writeColumnFile(const QString &path, const QVector<TbColumn> &columns)
{
    QString text;
    for (const TbColumn &c : columns)
        text += c.caption + "\r\n\t" + (c.shown ? "1" : "2") + "\r\n";
    sys::SaveFile f(path);
    // The chain stops at the first failing step, so commit is reached only after a successful open
    // and write. Whichever step fails, the same exception carries the file's problem text.
    if (!f.open(QIODevice::WriteOnly) || f.write(sys::toGb18030(text)) < 0 || !f.commit())
        throw db::DbError(QStringLiteral("无法保存字段排列文件：%1").arg(f.problem()));
}

TrialBalance::TrialBalance(db::Database &project) : m_db(project) {}

// unbalancedNote takes the last entry as the latest month, so the ascending order must stay.
QStringList TrialBalance::months()
{
    QStringList out;
    if (!m_db.tableExists("flzyf"))
        return out;
    for (const auto &r : m_db.rows(app::ledgerSql(m_db, "SELECT DISTINCT YF FROM {flzyf} WHERE YF IS NOT NULL ORDER BY YF")))
        out << r[0].toString();
    return out;
}

// Without KMCD the list is empty; levelCondition then knows no level and adds no filter.
QVector<int> TrialBalance::levelLengths()
{
    if (!m_db.tableExists("KMCD"))
        return {};
    return ledger::AccountLevels::loadProject(m_db).lengths();
}

// With lengths 1, 3, 5, level 1 and prefix 101, a level-1 filter would ask for one-character codes
// that begin with three characters and find nothing; the loop returns level 2, the first with
// length 3 or more. A prefix longer than the deepest level leaves the level as it was.
int TrialBalance::autoLevel(const QVector<int> &lengths, int level, const QString &prefix)
{
    if (level < 1 || level > lengths.size() || prefix.isEmpty())
        return level;
    if (lengths[level - 1] >= prefix.size())
        return level;
    for (int i = 0; i < lengths.size(); ++i)
        if (lengths[i] >= prefix.size())
            return i + 1;
    return level;
}

// Lengths 4, 6, 8 and level 2 give length(KMBH)=6. An empty result means no restriction, so
// callers test for it before adding AND.
QString levelCondition(const QVector<int> &lengths, int level, bool multiLevel, const QString &column)
{
    if (level < 1 || level > lengths.size())
        return {};
    if (!multiLevel)
        return QStringLiteral("length(%1)=%2").arg(column).arg(lengths[level - 1]);
    return ledger::AccountLevels(lengths).levelFilterSql(level, column);
}

TbQuery TrialBalance::ordinaryQuery(const QVector<TbColumn> &columns, const TbFilter &filter,
                                    const QVector<int> &lengths)
{
    QStringList fields;
    // A field that the column file names twice is selected once.
    for (const TbColumn &c : columns)
        if (c.shown && !c.field.isEmpty() && !fields.contains(c.field))
            fields << c.field;
    TbQuery q;
    if (fields.isEmpty())
        return q;
    q.sql = " select " + fields.join(", ") + " from {FLZ} WHERE KMBH IS NOT NULL";
    // Values fill the question marks by position, so params must grow in the order of the text:
    // month, prefix length, prefix.
    if (!filter.allMonths) {
        q.sql += " AND YF=?";
        q.params << filter.month;
    }
    q.wholeYear = filter.allMonths;
    const QString lc = levelCondition(lengths, filter.level, filter.multiLevel);
    if (!lc.isEmpty())
        q.sql += " AND " + lc;
    if (!filter.prefix.isEmpty()) {
        // Prefix compared as text: a code never acts as a pattern.
        q.sql += " AND substr(KMBH,1,?)=?";
        q.params << filter.prefix.size() << filter.prefix;
    }
    q.sql += " ORDER BY KMBH ,YF ";
    return q;
}

// Wraps the display query as a subquery, so the totals obey the same filters and bound values as
// the rows. Results match `columns` by index.
QVector<double> TrialBalance::columnSums(const TbQuery &query, const QStringList &columns)
{
    QVector<double> out(columns.size(), 0.0);
    if (query.sql.isEmpty() || columns.isEmpty())
        return out;
    QString inner = app::ledgerSql(m_db, query.sql);
    // Sorting does not change a sum. The search ignores case because pivotQuery writes its clause
    // in small letters.
    const int order = inner.lastIndexOf(QStringLiteral(" ORDER BY"), -1, Qt::CaseInsensitive);
    if (order > 0)
        inner.truncate(order);
    QStringList sums;
    QString from = "(" + inner + ")";
    // Everything from the first FROM on is reused under SELECT *, so KMBH and YF are at hand even
    // when the view hides those columns.
    const int select = int(inner.indexOf(QStringLiteral(" from "), 0, Qt::CaseInsensitive));
    if (query.wholeYear && select > 0) {
        // An account's balances at the start of the year and of the period
        // are those of its first month; its closing balances and running
        // totals those of its last. Only the movements add up over months.
        static const QStringList opening = {"NCJFYE", "NCDFYE", "QCJFYE", "QCDFYE"};
        static const QStringList closing = {"QMJFYE", "QMDFYE", "JFLJFSE", "DFLJFSE"};
        from = "(SELECT *, MIN(YF) OVER (PARTITION BY KMBH) AS first_month, MAX(YF) OVER (PARTITION BY KMBH) AS "
               "last_month FROM (SELECT *" + inner.mid(select) + "))";
        // CASE without ELSE gives NULL for the other months, and TOTAL skips NULL. Closing debits
        // of 20, 40 and 60 in three months thus add 60, not 120.
        for (const QString &c : columns) {
            const QString q = db::quoteIdentifier(c);
            if (opening.contains(c, Qt::CaseInsensitive))
                sums << "TOTAL(CASE WHEN YF = first_month THEN " + q + " END)";
            else if (closing.contains(c, Qt::CaseInsensitive))
                sums << "TOTAL(CASE WHEN YF = last_month THEN " + q + " END)";
            else
                sums << "TOTAL(" + q + ")";
        }
    } else {
        for (const QString &c : columns)
            sums << "TOTAL(" + db::quoteIdentifier(c) + ")";
    }
    // TOTAL returns 0.0 instead of NULL when no row matches, so an empty month gives zeros.
    const auto rows = m_db.rows("SELECT " + sums.join(',') + " FROM " + from, query.params);
    if (!rows.isEmpty())
        for (int i = 0; i < columns.size(); ++i)
            out[i] = rows[0].value(i).toDouble();
    return out;
}

QString balanceNote(const QStringList &fields, const QVector<double> &sums)
{
    static const QList<QPair<QString, QString>> pairs{{"NCJFYE", "NCDFYE"}, {"QCJFYE", "QCDFYE"},
                                                     {"JFFSE", "DFFSE"},   {"JFLJFSE", "DFLJFSE"},
                                                     {"QMJFYE", "QMDFYE"}};
    // An absent field gives no value rather than 0; otherwise hiding one side of a pair would
    // report the other side's whole sum as a gap.
    const auto sumOf = [&](const QString &field) -> std::optional<double> {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
                return sums.value(i);
        return std::nullopt;
    };
    const auto captionOf = [](const QString &field) {
        for (const TbColumn &c : standardColumns())
            if (c.field.compare(field, Qt::CaseInsensitive) == 0)
                return c.caption;
        return field;
    };
    QStringList gaps;
    for (const auto &[debit, credit] : pairs) {
        const auto d = sumOf(debit), c = sumOf(credit);
        // Half a cent of tolerance absorbs floating-point residue and keeps out gaps that would
        // print as 0.00.
        if (!d || !c || std::abs(*d - *c) < 0.005)
            continue;
        gaps << QStringLiteral("%1（%2－%3）").arg(ui::formatNumber(*d - *c, "#,##0.00"), captionOf(debit), captionOf(credit));
    }
    return gaps.isEmpty() ? QString() : QStringLiteral("借贷不平：差额 ") + gaps.join(QStringLiteral("；"));
}

QString unbalancedNote(db::Database &project)
{
    TrialBalance tb(project);
    const QStringList months = tb.months();
    if (months.isEmpty())
        return {};
    // One level of one month: sub-accounts repeat amounts of their parents, and mixing levels
    // would count them twice.
    TbFilter filter;
    filter.month = months.last();
    filter.level = 1;
    const QVector<TbColumn> columns = standardColumns();
    QStringList fields;
    for (const TbColumn &c : columns)
        if (!c.field.isEmpty() && c.field.compare("KMBH", Qt::CaseInsensitive) != 0 &&
            c.field.compare("KMMC", Qt::CaseInsensitive) != 0 && c.field.compare("YF", Qt::CaseInsensitive) != 0)
            fields << c.field;
    return balanceNote(fields, tb.columnSums(TrialBalance::ordinaryQuery(columns, filter, tb.levelLengths()), fields));
}

// buildPivot relies on this order when it assigns f1 to f4: debit, credit, closing debit, closing
// credit.
QStringList TrialBalance::pivotColumns(const QString &month, bool debit, bool credit, bool closing)
{
    QStringList out;
    if (debit)
        out << pivotColumn(month, "借方发生额");
    if (credit)
        out << pivotColumn(month, "贷方发生额");
    if (closing)
        out << pivotColumn(month, "期末借方余额") << pivotColumn(month, "期末贷方余额");
    return out;
}

// An empty prefix or month list returns before the first statement, so an earlier pivot stays
// untouched.
void TrialBalance::buildPivot(const QStringList &months, const QString &prefix, int level,
                              const QVector<int> &lengths)
{
    if (prefix.isEmpty() || months.isEmpty())
        return;
    // Numbered parameters let the account insert and the monthly inserts share this text; the
    // monthly ones append the month as ?3.
    QString where = " WHERE substr(kmbh,1,?1)=?2";
    const QString lc = levelCondition(lengths, level, true, "kmbh");
    if (!lc.isEmpty())
        where += " AND " + lc;
    const QVariantList params{prefix.size(), prefix};

    db::Transaction tx(m_db);
    m_db.exec("DROP TABLE IF EXISTS flzshow1");
    QStringList cols{"kmbh TEXT", "kmmc TEXT", "kmfx TEXT"};
    // Accounts without a row in some month are never updated for it, so the default of 0 is what
    // they show.
    for (const QString &m : months)
        for (const QString &c : pivotColumns(m, true, true, true))
            cols << db::quoteIdentifier(c) + " REAL DEFAULT 0";
    m_db.exec("CREATE TABLE flzshow1 (" + cols.join(',') + ")");
    // Every account that has a row in any month, with its latest name.
    m_db.execute(app::ledgerSql(m_db, "INSERT INTO flzshow1 (kmbh,kmmc,kmfx) SELECT kmbh, kmmc, kmfx FROM "
                 "(SELECT kmbh, kmmc, kmfx, MAX(yf) FROM {flz}") + where + " AND yf IS NOT NULL GROUP BY kmbh)",
                 params);
    if (!m_db.tableExists("flzshow2"))
        m_db.exec("CREATE TABLE flzshow2 (kmbh TEXT, f1 REAL, f2 REAL, f3 REAL, f4 REAL)");
    for (const QString &m : months) {
        // Without this, an account missing in this month would get the figures left from the month
        // before.
        m_db.exec("DELETE FROM flzshow2");
        QVariantList p = params;
        p << m;
        m_db.execute(app::ledgerSql(m_db, "INSERT INTO flzshow2 (kmbh,f1,f2,f3,f4) SELECT kmbh, jffse, dffse, qmjfye, qmdfye FROM {flz}") +
                         where + " AND yf=?3",
                     p);
        const QStringList c = pivotColumns(m, true, true, true);
        // The four names are filled in by one arg call, so text inserted for one is not searched
        // for further place markers.
        m_db.exec(QStringLiteral("UPDATE flzshow1 SET %1=coalesce(s.f1,0), %2=coalesce(s.f2,0), %3=coalesce(s.f3,0), "
                                 "%4=coalesce(s.f4,0) FROM flzshow2 s WHERE flzshow1.kmbh=s.kmbh")
                      .arg(db::quoteIdentifier(c[0]), db::quoteIdentifier(c[1]), db::quoteIdentifier(c[2]),
                           db::quoteIdentifier(c[3])));
    }
    tx.commit();
}

// One column is enough to test, since buildPivot creates the four columns of a month together.
bool TrialBalance::pivotReady(const QString &firstMonth)
{
    return m_db.tableExists("flzshow1") &&
           m_db.columns("flzshow1").contains(pivotColumn(firstMonth, "借方发生额"));
}

// `months` must be among those last given to buildPivot. The names begin with digits and need
// quoting.
TbQuery TrialBalance::pivotQuery(const QStringList &months, bool debit, bool credit, bool closing, int level,
                                 bool multiLevel, const QVector<int> &lengths)
{
    QStringList fields{"kmbh", "kmmc", "kmfx"};
    for (const QString &m : months)
        for (const QString &c : pivotColumns(m, debit, credit, closing))
            fields << db::quoteIdentifier(c);
    TbQuery q;
    q.sql = " select " + fields.join(',') + " from flzshow1 WHERE KMBH IS NOT NULL";
    const QString lc = levelCondition(lengths, level, multiLevel);
    if (!lc.isEmpty())
        q.sql += " AND " + lc;
    q.sql += " order by kmbh ";
    return q;
}

} // namespace ad::books
