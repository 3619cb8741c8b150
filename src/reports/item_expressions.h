#pragma once

// Statement items: "#=" cells of an amount column, evaluated term by term
// against the ledger of a project.

#include "fetch/prepared_queries.h"
#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ad::reports {

// Statement stage of the book being computed (zwork1_bblx).
enum StatementStage { MonthStatement = 1, EnteredStatement = 2, TrialStatement = 3, AuditedStatement = 4 };

// What one amount column's formula says, as the item expressions read it.
struct StatementColumn {
    int stage = MonthStatement;
    // " select ", the select list, the from line, the where lines (Jet SQL).
    QStringList query;
    // One entry per fetched field, in select-list order; the fields after
    // them are remark fields.
    QStringList signs;
    QStringList absolutes;
    // The where line restricting the account code ("… #=") and whether its
    // value is text; empty when the column has none.
    QString keyLine;
    bool keyIsText = true;
    // The where line restricting the month ("… #=yf") and its offset.
    QString monthLine;
    int monthOffset = -1;
    // 1 借, 2 贷, -1 by each account's own direction.
    int accountSide = -1;
    // The month the statement is computed for (a month statement) and the
    // last month of the month list (the other statements).
    QString selectedMonth;
    QString lastMonth;
    // Where the column's queries stay prepared; nullptr (or another
    // database's) prepares each anew.
    fetch::PreparedQueries *queries = nullptr;
};

struct ItemValue {
    double amount = 0;
    QString remark;
};

// Position (from 1) of the first operator + - * / in text; length + 1 when
// there is none.
int SIGNPOS(const QString &text);

// Code length of an account level (kmcd row bh = level - 1), -1 when the
// level does not exist.
int zcallkmcd(db::Database &db, int level);

// A month key of flzyf by number: 999 the earliest month, 1000 the latest,
// a year or year+month above 1000 the latest month beginning with it; empty
// otherwise.
QString zdnyfget(db::Database &db, int offset);

// The account code a term stands for: a number is a code as it stands; a
// name, or name.level, is the first account of that level whose name begins
// with it (empty when there is none).
QString termAccountCode(db::Database &db, const QString &term);

// The yyyymm that lies n calendar months before the month key's month.
QString monthsBack(const QString &monthKey, int months);

// Book amount of one term through the column query (term kind 1).
ItemValue VALUE(db::Database &db, const StatementColumn &column, const QString &term);
// Adjusting net plus reclassifying net of one term, each signed by the
// column's account side or the account's own direction (kind 0).
ItemValue VALUEtzfl(db::Database &db, const StatementColumn &column, const QString &term);
// One column of the roll-up totals: adjusting debit (kind 2) and credit
// (kind 3) from ztzfl1, reclassifying debit (kind 4) and credit (kind 5)
// from ztzfl1cfl. Rows numbered 9999 are never read.
ItemValue VALUEtzfl2(db::Database &db, const QString &term);
ItemValue VALUEtzfl3(db::Database &db, const QString &term);
ItemValue VALUEtzfl4(db::Database &db, const QString &term);
ItemValue VALUEtzfl5(db::Database &db, const QString &term);
// Direction of one term's account in the entered trial balance (kind 6).
ItemValue VALUEtzfl6(db::Database &db, const QString &term);

// The walk over an item text: splits it into terms and operators and sums
// the terms' amounts and remarks. Kind 0 adds every term whatever its
// operator; kind 6 stops after the first term and keeps only its remark.
using TermEvaluator = std::function<ItemValue(const QString &term)>;
ItemValue evaluateItem(int kind, const QString &cellText, const TermEvaluator &term);

// The item text evaluated for one term kind (0 to 6); another kind throws
// std::invalid_argument.
ItemValue zgetkjgtocell(db::Database &db, const StatementColumn &column, int kind, const QString &cellText);

} // namespace ad::reports
