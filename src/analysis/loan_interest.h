#pragma once
// Loans in LDKLX with their simple interest: days between two dates times
// amount times the monthly rate over a 365-day year.

#include "platform/db/database.h"

#include <QDate>
#include <QString>
#include <optional>

namespace ad::analysis {

// The entry panel's fields as typed.
struct LoanEntry {
    QString amount, annualRate, monthlyRate, start, end;
};

struct LoanFigures {
    double amount = 0, annualRate = 0, monthlyRate = 0;
    QDate start, end;
    qint64 days = 0;
    double product = 0, interest = 0;
};

// A refused save; `confirm` marks one the user may confirm (an end date
// before the start), to be repeated with endBeforeStartConfirmed.
struct LoanError {
    QString message;
    bool confirm = false;
};

// "1998-1-1", "1998/1/1" or "19980101".
std::optional<QDate> parseLoanDate(const QString &text);

// A date field as typed ("起算日", "截止日"): empty when it reads as a date,
// otherwise the message naming the field and the text.
QString loanDateProblem(const QString &text, const QString &what);

// The amount and rates as typed, figures a ledger can hold (a text that is
// no number counts 0); empty when they are.
QString loanAmountsProblem(const LoanEntry &entry);
// Why a loan amount or rate (`text`, read as `value`) named `what` cannot
// stand: below zero; empty when it can.
QString loanFigureSign(double value, const QString &text, const QString &what);

// 测算: missing dates count as day 0 (1899-12-30) as the estimate does.
LoanFigures estimateLoan(const LoanEntry &entry);

// 确认: inserts a new loan (editing empty) or updates loan `editing`;
// returns its number. Throws LoanError, or db::DbError when the database
// refuses (nothing is saved then).
int saveLoan(db::Database &project, const LoanEntry &entry, std::optional<int> editing,
             bool endBeforeStartConfirmed = false);

// Deletes a loan; throws db::DbError. Returns whether it existed.
bool deleteLoan(db::Database &project, int bh);

// 刷新: recomputes every stored loan in one transaction.
void refreshLoans(db::Database &project);

QString loansSql();

} // namespace ad::analysis
