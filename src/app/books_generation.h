#pragma once

#include "platform/db/database.h"

#include <QString>

class QWidget;

namespace ad::app {

// The ledger tables (FLZ, MXZ, the journals, CCPK3, WLKSUM …) are built from
// the vouchers beside them. Every conversion raises the vouchers' generation
// in its own transaction; a ledger run that completes records the generation
// it was built from. While the two differ the ledger is older than the
// vouchers, and every reader of the ledger says so before it shows a figure.

// "凭证已重新转换，账簿尚未重新生成，请执行分类帐处理。"
QString staleLedgerMessage();
// What a flow that converted but did not complete its ledger changed.
QString convertedNotBookedMessage();  // "数据已转换，账簿未重新生成"

// Raises the vouchers' generation; call inside the conversion's transaction.
void markVouchersConverted(db::Database &project);
// The vouchers' generation now (0 for a project never converted since the
// stamp existed).
qint64 vouchersGeneration(db::Database &project);
// Records that the ledger was built from the vouchers of `generation`.
void recordLedgerBuilt(db::Database &project, qint64 generation);
// True when the vouchers were converted after the ledger was last built.
bool ledgerIsStale(db::Database &project);

// Warns through ui::Dialogs when the ledger is stale; true when it was.
bool warnIfLedgerStale(db::Database &project, QWidget *parent = nullptr);
// Asks whether to go on with a stale ledger (fetching writes figures into
// papers); true when the ledger is current or the user said yes.
bool confirmStaleLedger(db::Database &project, QWidget *parent = nullptr);

} // namespace ad::app
