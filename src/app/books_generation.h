#pragma once

#include "platform/db/database.h"

#include <QString>
#include <functional>

class QWidget;

namespace ad::app {

// The ledger tables (FLZ, MXZ, the journals, CCPK3, WLKSUM …) are built from
// the vouchers beside them. Every conversion raises the vouchers' generation
// in its own transaction; a ledger run that completes records the generation
// it was built from. While the two differ the ledger is older than the
// vouchers, and every reader of the ledger says so before it shows a figure.

// "凭证已重新转换，账簿尚未重新生成，请执行分类帐处理。"
QString staleLedgerMessage();
// A ledger run that did not end (killed, failed, stopped) has rewritten some
// tables and not others: the books mix it with the last complete run.
QString unfinishedLedgerMessage();
// What holds for the project now: the first, the second, or both.
QString staleLedgerMessage(db::Database &project);
// What a flow that converted but did not complete its ledger changed.
QString convertedNotBookedMessage();  // "数据已转换，账簿未重新生成"

// Raises the vouchers' generation; call inside the conversion's transaction.
void markVouchersConverted(db::Database &project);
// The vouchers' generation now (0 for a project never converted since the
// stamp existed).
qint64 vouchersGeneration(db::Database &project);
// Records that the ledger was built from the vouchers of `generation`.
void recordLedgerBuilt(db::Database &project, qint64 generation);
// True when the vouchers were converted after the ledger was last built,
// or a ledger run began and did not end.
bool ledgerIsStale(db::Database &project);

// A ledger run marks the books, committed, before its first step, and ends
// the mark when it ends: a run that is killed or fails leaves it. Started
// returns the mark as it stood, which a run of some steps only gives back.
bool markLedgerRunStarted(db::Database &project);
void markLedgerRunEnded(db::Database &project, bool unfinished);
bool ledgerRunUnfinished(db::Database &project);

// The gate of every reader of the tables the ledger derives from the vouchers
// (ledger/derived_tables.h lists them). A reader calls requireCurrentLedger
// before it shows a figure and passes its SQL through ledgerSql, which names
// the derived tables written {NAME} only when the ledger is current or this
// connection was let through.
enum class StaleLedger {
    Refuse,  // the message, and nothing is read
    Warn,    // the message, then the figures
    Ask,     // the message as a question; the figures on yes
};
// True when the read may go on. While the ledger is stale: shows the message
// as `how` says and lets this connection through for the vouchers as they
// are now. Under adtool's policies it throws StaleLedgerRefused (Refuse) or
// lets through after adtool's notice (Allow), without a box.
bool requireCurrentLedger(db::Database &project, StaleLedger how, QWidget *parent = nullptr);
// `sql` with each {NAME} written NAME. Throws StaleLedgerError while the
// ledger is stale and this connection was not let through; a read that did
// not ask first is warned once on the GUI thread.
QString ledgerSql(db::Database &project, const QString &sql);

// The same for the month list of the ledger ({flzyf} only), without the
// check: the menus list the months whatever the ledger's age, as the ledger
// run itself sets them; the figures of a month ask the gate.
QString ledgerMonthsSql(const QString &sql);

class StaleLedgerError : public db::DbError {
public:
    StaleLedgerError();
};
// What the gate throws under adtool's Refuse policy: no database error, so a
// command's own catch of those does not turn it into another message; adtool
// ends with the message and exit code 1.
class StaleLedgerRefused : public std::runtime_error {
public:
    explicit StaleLedgerRefused(const QString &message = {});
};

// adtool answers for the user: Refuse unless given --stale-ok, then Allow,
// calling `notice` once before the first derived table is handed out.
enum class StaleLedgerPolicy { Interactive, Refuse, Allow };
void setStaleLedgerPolicy(StaleLedgerPolicy policy, std::function<void()> notice = {});
// What the notice is to say: the message of the ledger the gate last let through.
QString staleLedgerNotice();

// A grid read its rows anew from the start after the data changed under it
// (QueryModel::reloadedNotice): of a current ledger its window's line goes;
// while a ledger run is under way, once the run has ended, unless the grid
// has since kept older rows.
void noteReadAnew(QWidget *grid, const db::DatabasePtr &project);

// Warns through ui::Dialogs when the ledger is stale; true when it was.
bool warnIfLedgerStale(db::Database &project, QWidget *parent = nullptr);
// Asks whether to go on with a stale ledger (fetching writes figures into
// papers); true when the ledger is current or the user said yes.
bool confirmStaleLedger(db::Database &project, QWidget *parent = nullptr);

} // namespace ad::app
