/*
 * Finds the voucher lines of pzk with a negative debit or credit, names each by its first-level
 * account and sums them into the table NewFuZhi. MainQuery has to run before Analyse: it stores
 * the name order, the number of names per category and the totals, from which Analyse takes its
 * row order and percentages while it reads the sums afresh from pzk. The static builders only
 * return SQL with its values for the caller to run, and AllConditions may change the filter it is
 * given. The SQL from lineFirstLevelName serves the first query, the statistics and the account
 * filter, so a change there moves all three.
 */
#include "analysis/negative_analysis.h"

#include "analysis/account_lookup.h"
#include "analysis/tool_frame.h"
#include "app/input_checks.h"

#include <QHash>
#include <cmath>

namespace ad::analysis {

namespace {

// Six columns shared by the line selects; the amounts are appended after them, so the first amount
// has column index 6.
const QString kLineColumns = QStringLiteral(
    "Select PZRQ as 日期, PZBH as 凭证编号, PZLX as 凭证类型, ZY as 摘要, KMBH as 科目编号, KMMC as 科目名称");

bool isZero(double v)
{
    // Compares in whole cents, so a rest such as -0.004 left by summing doubles counts as zero
    // while -0.01 does not.
    return std::llround(v * 100) == 0;
}

// A percentage of a zero total stays empty.
QVariant percentOf(double part, double total)
{
    // Two negative figures give a positive share: -1000 of -3284.26 is 30.45.
    return isZero(total) ? QVariant() : QVariant(part / total * 100);
}

} // namespace

QString FirstString(const QString &accountName)
{
    const int dash = accountName.indexOf('-');
    return dash < 0 ? accountName : accountName.left(dash);
}

QString lineFirstLevelName()
{
    // Names the table pzk outright, so the enclosing select must read from pzk without an alias.
    // The code length is the first positive kmcd in bh order; if there is none, or KMK lacks the
    // code, coalesce falls back to the line's own name.
    return QStringLiteral(
        "( CASE WHEN instr(pzk.KMMC, '-') > 0 THEN substr(pzk.KMMC, 1, instr(pzk.KMMC, '-') - 1)"
        " ELSE coalesce((SELECT k.KMMC FROM KMK AS k WHERE k.KMBH = substr(trim(pzk.KMBH), 1,"
        " (SELECT kmcd FROM kmcd WHERE kmcd > 0 ORDER BY bh LIMIT 1)) ORDER BY k.rowid LIMIT 1), pzk.KMMC) END )");
}

QString subtotalLabel()
{
    return QStringLiteral("　　小计");
}

QString totalLabel()
{
    return QStringLiteral("　　合计");
}

// ------------------------------------------------------------------ filter

void NegativeFilter::setShowDebit(bool on)
{
    showDebit = on;
    // Runs before the range check: unticking the only shown side brings both back, and a debit
    // range then survives because debits are still shown.
    if (!showDebit && !showCredit)
        showDebit = showCredit = true;
    if (!showDebit && range == Range::Debit)
        range = Range::None;
}

void NegativeFilter::setShowCredit(bool on)
{
    showCredit = on;
    if (!showDebit && !showCredit)
        showDebit = showCredit = true;
    if (!showCredit && range == Range::Credit)
        range = Range::None;
}

void NegativeFilter::chooseRange(Range r)
{
    range = r;
    if (r == Range::Debit)
        showDebit = true;
    else if (r == Range::Credit)
        showCredit = true;
}

void NegativeFilter::setBounds(const QString &lowerText, const QString &upperText)
{
    // Setting the texts already held is no edit and keeps the range choice.
    if (lowerText == lower && upperText == upper)
        return;
    lower = lowerText;
    upper = upperText;
    range = Range::None;
}

QString NegativeFilter::boundsProblem(const QString &lowerText, const QString &upperText)
{
    // The lower bound is checked first and the first problem found is returned; text that is no
    // number passes here.
    for (const auto &[text, what] : {std::pair{lowerText, QStringLiteral("金额下限")}, std::pair{upperText, QStringLiteral("金额上限")}}) {
        bool number = false;
        const double value = text.trimmed().toDouble(&number);
        if (number)
            if (const QString problem = app::amountProblem(value, what); !problem.isEmpty())
                return problem;
    }
    return {};
}

QString VoucherKey::problem() const
{
    QString p = app::dateProblem(date.trimmed(), QStringLiteral("凭证日期"));
    if (p.isEmpty())
        p = app::nameProblem(number, QStringLiteral("凭证编号"));
    if (p.isEmpty())
        p = app::nameProblem(type, QStringLiteral("凭证类型"));
    return p;
}

QString firstLevelNameOf(db::Database &project, const QString &codeOrName)
{
    // Resolving to the code first lets a code and its exact name lead to the same full name, which
    // is then cut at its first dash.
    const QString code = accountCodeOf(project, codeOrName);
    return FirstString(FullAccountNames(project).of(code, accountNameByCode(project, code)));
}

bool NegativeFilter::normaliseBounds()
{
    bool replaced = false;
    bool ok = false;
    const qint64 lo = lower.trimmed().toLongLong(&ok);
    // The lower bound must be a whole number below zero, the upper one at most zero: "500" as
    // lower becomes -1000000000, "0" as upper stays. Replaced texts satisfy both tests, so a
    // second call changes nothing.
    if (!ok || lo >= 0) {
        lower = QString::number(kLowest);
        replaced = true;
    }
    const qint64 hi = upper.trimmed().toLongLong(&ok);
    if (!ok || hi > 0) {
        upper = QStringLiteral("0");
        replaced = true;
    }
    if (replaced)
        range = Range::None;
    return replaced;
}

// ------------------------------------------------------------------ selects

SqlSelect NegativeAnalysis::MainQueryFirst(const QString &from, const QString &to)
{
    // Uses the same condition and order as MainQuery, so the rows listed are the ones its names
    // and totals come from.
    return {kLineColumns + QStringLiteral(", JFJE as 借方金额, DFJE as 贷方金额 From pzk"
                                          " Where PZRQ >= ?1 And PZRQ <= ?2 And (JFJE < 0 OR DFJE < 0)"
                                          " ORDER By KMBH, rowid"),
            {from.trimmed(), to.trimmed()}};
}

SqlSelect NegativeAnalysis::AllConditions(NegativeFilter &f, const QString &from, const QString &to)
{
    // Has to come first: it may clear the range, which decides the conditions below, and it
    // ensures that both bounds parse as integers when they are bound.
    f.normaliseBounds();
    SqlSelect s;
    s.sql = kLineColumns;
    if (!f.showCredit)
        s.sql += QStringLiteral(", JFJE as 借方金额");
    else if (f.showDebit)
        s.sql += QStringLiteral(", JFJE as 借方金额, DFJE as 贷方金额");
    else
        s.sql += QStringLiteral(", DFJE as 贷方金额");
    s.sql += QStringLiteral(" From pzk Where ( PZRQ >= ?1 And PZRQ <= ?2 ) ");
    s.params = {from.trimmed(), to.trimmed()};
    using R = NegativeFilter::Range;
    // The upper bound may be 0; a zero amount is not negative, so the range
    // never lists the lines of the other side.
    if (f.range != R::None)
        s.params << f.lower.trimmed().toLongLong() << f.upper.trimmed().toLongLong();
    // The range limits its own side only. With debits from -100 to 0 and credits shown, a line
    // with debit 5 and credit -30 is still listed, through the Or branch.
    if (f.range == R::Debit)
        s.sql += f.showCredit ? QStringLiteral(" And ( ( JFJE >= ?3 And JFJE <= ?4 And JFJE < 0 ) Or DFJE < 0 ) ")
                              : QStringLiteral(" And ( JFJE >= ?3 And JFJE <= ?4 And JFJE < 0 ) ");
    else if (f.range == R::Credit)
        s.sql += f.showDebit ? QStringLiteral(" And ( ( DFJE >= ?3 And DFJE <= ?4 And DFJE < 0 ) Or JFJE < 0 ) ")
                             : QStringLiteral(" And ( DFJE >= ?3 And DFJE <= ?4 And DFJE < 0 ) ");
    else if (!f.showDebit)
        s.sql += QStringLiteral(" And ( DFJE < 0 ) ");
    else if (f.showCredit)
        s.sql += QStringLiteral(" And ( DFJE < 0 Or JFJE < 0 ) ");
    else
        s.sql += QStringLiteral(" And ( JFJE < 0 ) ");
    if (f.account.isEmpty())
        f.account = QString::fromUtf8(NegativeFilter::kAllAccounts);
    if (f.account != QString::fromUtf8(NegativeFilter::kAllAccounts)) {
        // The lines the statistics count under that name.
        s.sql += QStringLiteral(" And %1 = ?%2 ").arg(lineFirstLevelName()).arg(s.params.size() + 1);
        // Must follow the placeholder text, whose number was taken from the list size before this
        // append: ?3 without a range, ?5 with one.
        s.params << f.account;
    }
    s.sql += f.byCode ? QStringLiteral(" ORDER By KMBH, rowid") : QStringLiteral(" ORDER By PZRQ, rowid");
    return s;
}

SqlSelect NegativeAnalysis::sameVoucher(const VoucherKey &v)
{
    // An empty date or type adds no condition and so matches every value, while the number is
    // always compared.
    SqlSelect s;
    s.sql = kLineColumns + QStringLiteral(", JFJE as 借方金额, DFJE as 贷方金额 From pzk Where ( PZBH = ?1 ) ");
    s.params << v.number.trimmed();
    const QString date = v.date.trimmed(), type = v.type.trimmed();
    if (!date.isEmpty()) {
        s.sql += QStringLiteral(" And ( PZRQ = ?2 ) ");
        s.params << date;
    }
    if (!type.isEmpty()) {
        // The type is ?3 after a date and ?2 without one.
        s.sql += QStringLiteral(" And ( PZLX = ?%1 ) ").arg(s.params.size() + 1);
        s.params << type;
    }
    s.sql += QStringLiteral(" ORDER By rowid");
    return s;
}

SqlSelect NegativeAnalysis::statisticsSelect()
{
    // rowid order is the order in which Analyse inserted the rows, which keeps each subtotal below
    // its names.
    return {QStringLiteral("Select 科目, 借方金额, 借方百分比, 贷方金额, 贷方百分比 from NewFuZhi ORDER BY rowid"), {}};
}

// ------------------------------------------------------------------ first query

int NegativeAnalysis::MainQuery(const QString &from, const QString &to)
{
    // The lines of the first query, each named as the statistics name it.
    QVector<Line> lines;
    // Ordering by code brings the lines of a category together, which the counting in
    // takeFirstQuery relies on.
    db::Statement st = m_db.prepare(
        "Select KMBH, " + lineFirstLevelName() +
        ", JFJE, DFJE From pzk Where PZRQ >= ?1 And PZRQ <= ?2 And (JFJE < 0 OR DFJE < 0) ORDER By KMBH, rowid");
    st.bindAll({from.trimmed(), to.trimmed()});
    while (st.next())
        lines.push_back({st.text(0), st.text(1), number(st.value(2)), number(st.value(3))});
    takeFirstQuery(lines);
    return int(lines.size());
}

void NegativeAnalysis::takeFirstQuery(const QVector<Line> &lines)
{
    // Starts afresh on each query; the entry for all accounts stays at index 0, ahead of the names
    // found.
    m_names = QStringList{QString::fromUtf8(NegativeFilter::kAllAccounts)};
    m_categoryCounts.clear();
    m_debitTotal = m_creditTotal = 0;
    QString category;
    int count = 0;
    for (const Line &l : lines) {
        // Both amounts of a line count, even a positive one beside a negative: debit 5 with credit
        // -30 adds 5 to the debit total. The sums in Analyse do the same.
        m_debitTotal += l.debit;
        m_creditTotal += l.credit;
        const QString &name = l.name;
        if (m_names.contains(name))
            continue;
        m_names << name;
        // A category change is noticed only at a new name.
        const QString lineCategory = l.code.trimmed().left(1);
        // The category is the first character of the code. New names at 1122, 2202, 6001, 660201
        // and 660202 give the counts 1, 1, 3.
        if (count > 0 && lineCategory != category) {
            m_categoryCounts << count;
            count = 0;
        }
        category = lineCategory;
        ++count;
    }
    // Closes the last category, which no change of character ends; without lines the counts stay
    // empty.
    if (count > 0)
        m_categoryCounts << count;
}

// ------------------------------------------------------------------ statistics

QVector<NegativeStatisticsRow> NegativeAnalysis::Analyse(const QString &from, const QString &to,
                                                         const std::function<void(const QString &)> &status)
{
    auto say = [&](const QString &text) {
        if (status)
            status(text);
    };
    say(QStringLiteral("正在进行统计分析,请稍候……"));

    // One pass over the negative lines, summed per first-level name as the
    // name list has them.
    QHash<QString, QPair<double, double>> byName;
    {
        // Reads the given dates, whereas names and totals remain those of the last MainQuery. With
        // other dates the percentages and the total row still refer to that query.
        db::Statement st = m_db.prepare("Select " + lineFirstLevelName() +
                                        " AS first, Sum(JFJE), Sum(DFJE) From pzk Where PZRQ >= ?1 And PZRQ <= ?2"
                                        " And ( JFJE < 0 OR DFJE < 0 ) Group By first");
        st.bindAll({from.trimmed(), to.trimmed()});
        while (st.next()) {
            auto &sums = byName[st.text(0)];
            sums.first += number(st.value(1));
            sums.second += number(st.value(2));
        }
    }

    QVector<NegativeStatisticsRow> rows;
    // Skips the entry for all accounts at index 0, then runs on across the categories, each taking
    // the next count names.
    int name = 1;
    for (int count : std::as_const(m_categoryCounts)) {
        double categoryDebit = 0, categoryCredit = 0;
        for (int i = 0; i < count && name < m_names.size(); ++i, ++name) {
            const QString &n = m_names[name];
            say(QStringLiteral("正在分析") + n + QStringLiteral(",请稍候……"));
            // A name without negative lines in these dates yields 0 for both sums and still gets
            // its row.
            const auto sums = byName.value(n);
            const double d = sums.first, c = sums.second;
            categoryDebit += d;
            categoryCredit += c;
            NegativeStatisticsRow row{n, {}, {}, {}, {}};
            if (!isZero(d)) {
                row.debit = d;
                row.debitPercent = percentOf(d, m_debitTotal);
            }
            // A zero side is left null beside a non-zero one, but when both are zero the credit
            // shows 0 so that the row is not blank. Debit -150 with credit 0 fills only the debit
            // columns.
            if (!isZero(c) || isZero(d)) {
                row.credit = c;
                row.creditPercent = percentOf(c, m_creditTotal);
            }
            rows << row;
        }
        // Unlike the name rows, a subtotal fills both amounts even when they are 0; a percentage
        // is null only if its overall total is zero.
        rows << NegativeStatisticsRow{subtotalLabel(), categoryDebit, percentOf(categoryDebit, m_debitTotal),
                                      categoryCredit, percentOf(categoryCredit, m_creditTotal)};
    }
    rows << NegativeStatisticsRow{totalLabel(), m_debitTotal, percentOf(m_debitTotal, m_debitTotal), m_creditTotal,
                                  percentOf(m_creditTotal, m_creditTotal)};

    WorkTables::drop(m_db, QStringLiteral("NewFuZhi"));
    // Begins after the old table is dropped; the new table and its rows are committed together.
    db::Transaction t(m_db);
    m_db.exec(QStringLiteral("Create Table NewFuZhi ( \"科目\" TEXT, \"借方金额\" Double, \"借方百分比\" Double, "
                             "\"贷方金额\" Double, \"贷方百分比\" Double )"));
    db::Statement insert = m_db.prepare(QStringLiteral(
        "Insert into NewFuZhi (\"科目\", \"借方金额\", \"借方百分比\", \"贷方金额\", \"贷方百分比\") Values (?1, ?2, ?3, ?4, ?5)"));
    for (const NegativeStatisticsRow &r : std::as_const(rows)) {
        insert.bindAll({r.name, r.debit, r.debitPercent, r.credit, r.creditPercent});
        insert.run();
        // Readies the prepared insert for the next row's values.
        insert.reset();
    }
    t.commit();
    // An empty text ends the progress messages.
    say({});
    return rows;
}

} // namespace ad::analysis
