/*
 * Turns a loan as typed into days, product and interest, and keeps the results in LDKLX. Texts are
 * read by numberOr0 and parseLoanDate, and compute derives the rest for the estimate and the save
 * alike, so both give the same figures for the same valid entry. A save checks the whole entry
 * before it opens its transaction. refreshLoans repeats the formula of compute in SQL, so a change
 * to one has to be made in both.
 */
#include "analysis/loan_interest.h"

#include "app/input_checks.h"

#include <QRegularExpression>

namespace ad::analysis {

namespace {

// Blank or unreadable text counts as 0, so an empty rate passes; saveLoan parses the amount itself
// because it must refuse such text.
double numberOr0(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // -0 is 0: adding +0.0 drops the sign of a zero.
    return ok ? d + 0.0 : 0.0;
}

const QDate dayZero(1899, 12, 30);

// Needs the dates, the amount and the rates filled in. A non-zero annual rate replaces the monthly
// one: 0.12 with a typed 0.5 gives 0.01. With an annual rate of 0 the typed monthly rate stands.
void compute(LoanFigures &f)
{
    if (f.annualRate != 0)
        f.monthlyRate = f.annualRate / 12;
    f.days = f.start.daysTo(f.end);
    f.product = double(f.days) * f.amount;
    // 1000 over 30 days at 0.01 a month: 30000 * 0.01 * 12 / 365 = 9.86.
    f.interest = f.product * f.monthlyRate * 12 / 365;
}

} // namespace

std::optional<QDate> parseLoanDate(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    // The year needs four digits, so "98-1-1" is refused. The patterns check only the shape; QDate
    // rejects days such as 1998-2-30.
    static const QRegularExpression parts(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    QRegularExpressionMatch m = compact.match(t);
    if (!m.hasMatch())
        m = parts.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString loanAmountsProblem(const LoanEntry &entry)
{
    for (const auto &[text, what] : {std::pair{entry.amount, QStringLiteral("贷款额")},
                                     std::pair{entry.annualRate, QStringLiteral("年利率")},
                                     std::pair{entry.monthlyRate, QStringLiteral("月利率")}}) {
        if (const QString problem = app::amountProblem(numberOr0(text), what); !problem.isEmpty())
            return problem;
        if (const QString problem = loanFigureSign(numberOr0(text), text, what); !problem.isEmpty())
            return problem;
    }
    return {};
}

QString loanFigureSign(double value, const QString &text, const QString &what)
{
    // The window's fields take no minus sign: a negative loan or rate is no
    // loan.
    if (value < 0)
        return QStringLiteral("%1“%2”不能为负数").arg(what, text.trimmed().left(app::kMaxNameLength));
    return {};
}

LoanFigures estimateLoan(const LoanEntry &entry)
{
    LoanFigures f;
    f.amount = numberOr0(entry.amount);
    f.annualRate = numberOr0(entry.annualRate);
    f.monthlyRate = numberOr0(entry.monthlyRate);
    // Two missing dates give 0 days and no interest; a single missing one gives the distance to
    // day 0.
    f.start = parseLoanDate(entry.start).value_or(dayZero);
    f.end = parseLoanDate(entry.end).value_or(dayZero);
    compute(f);
    return f;
}

QString loanDateProblem(const QString &text, const QString &what)
{
    if (parseLoanDate(text))
        return {};
    if (text.trimmed().isEmpty())
        return QStringLiteral("%1格式不对：未填日期（如 1998-1-1）").arg(what);
    return QStringLiteral("%1格式不对：“%2”不是日期（如 1998-1-1）").arg(what, text.trimmed().left(app::kMaxNameLength));
}

int saveLoan(db::Database &project, const LoanEntry &entry, std::optional<int> editing, bool endBeforeStartConfirmed)
{
    bool ok = false;
    const double amount = entry.amount.trimmed().toDouble(&ok);
    if (!ok || amount == 0)
        throw LoanError{QStringLiteral("请输入正确贷款额")};
    if (const QString problem = loanAmountsProblem(entry); !problem.isEmpty())
        throw LoanError{problem};
    const auto start = parseLoanDate(entry.start);
    if (!start)
        throw LoanError{loanDateProblem(entry.start, QStringLiteral("起算日"))};
    const auto end = parseLoanDate(entry.end);
    if (!end)
        throw LoanError{loanDateProblem(entry.end, QStringLiteral("截止日"))};
    // Thrown before anything is written, so the caller can ask and simply call again with the flag
    // set.
    if (*end < *start && !endBeforeStartConfirmed)
        throw LoanError{QStringLiteral("截止日早于起算日，天数与利息将为负数。仍要保存吗？"), true};
    LoanFigures f;
    f.amount = amount;
    f.annualRate = numberOr0(entry.annualRate);
    f.monthlyRate = numberOr0(entry.monthlyRate);
    f.start = *start;
    f.end = *end;
    compute(f);
    // The order follows ?1 to ?8 of the UPDATE; the INSERT puts BH in front, which shifts each by
    // one.
    const QVariantList values{f.amount,
                              f.annualRate,
                              f.monthlyRate,
                              f.days,
                              f.product,
                              f.interest,
                              f.start.toString(Qt::ISODate),
                              f.end.toString(Qt::ISODate)};
    db::Transaction tx(project);
    int bh = 0;
    if (editing) {
        bh = *editing;
        QVariantList params = values;
        params << bh;
        // No row changed means the loan was deleted since it was opened for editing.
        if (project.execute("UPDATE LDKLX SET DKE = ?1, YLX = ?2, MLX = ?3, TS = ?4, JS = ?5, LX = ?6, RQ1 = ?7, "
                            "RQ2 = ?8 WHERE BH = ?9",
                            params) == 0)
            throw LoanError{QStringLiteral("编号为 %1 的贷款已不存在，未保存").arg(bh)};
    } else {
        // An empty table starts at 1, and a deleted highest number is given out again.
        bh = project.scalar("SELECT COALESCE(MAX(BH), 0) + 1 FROM LDKLX").toInt();
        QVariantList params{bh};
        params += values;
        project.execute("INSERT INTO LDKLX (BH, DKE, YLX, MLX, TS, JS, LX, RQ1, RQ2) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                        params);
    }
    tx.commit();
    return bh;
}

bool deleteLoan(db::Database &project, int bh)
{
    return project.execute("DELETE FROM LDKLX WHERE BH = ?1", {bh}) > 0;
}

void refreshLoans(db::Database &project)
{
    // The order matters: JS needs the new TS, and LX needs both JS and MLX. Loans without an
    // annual rate keep their stored monthly one.
    db::Transaction tx(project);
    project.execute("UPDATE LDKLX SET MLX = YLX / 12 WHERE YLX <> 0");
    // Dates are kept as ISO text: their difference in days.
    project.execute("UPDATE LDKLX SET TS = CAST(ROUND(julianday(RQ2) - julianday(RQ1)) AS INTEGER)");
    project.execute("UPDATE LDKLX SET JS = TS * DKE");
    project.execute("UPDATE LDKLX SET LX = JS * (MLX * 12) / 365");
    tx.commit();
}

QString loansSql()
{
    // BH comes first because the loan window takes the loan number from column 0.
    return QStringLiteral("SELECT BH, RQ1, RQ2, DKE, YLX, MLX, TS, JS, LX, rqs, rqe FROM LDKLX ORDER BY BH");
}

} // namespace ad::analysis
