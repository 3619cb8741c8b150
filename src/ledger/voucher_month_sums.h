#pragma once

#include "platform/db/database.h"

#include <QString>

namespace ad::ledger {

// The monthly sums of the vouchers into FLZLS2, hashed instead of sorted:
// the rows, their order and every sum are those of
//   INSERT INTO FLZLS2 (JFFSE, DFFSE, YF, KMBH)
//   SELECT TOTAL(JFJE), TOTAL(DFJE), substr(PZRQ, 1, 6), KMBH FROM source
//   NOT INDEXED WHERE KMBH IS NOT NULL AND PZRQ BETWEEN from AND to GROUP BY 1, 2
// Not indexed, so the lines add in rowid order whatever indexes the
// vouchers carry, and an index added later changes no sum.
// On anything it cannot match exactly it writes nothing and returns false,
// and the caller runs that statement. `committedSource`: the connection has
// no uncommitted change to the source, so other connections may read it.
bool sumVouchersByMonth(db::Database &db, const QString &source, const QString &from, const QString &to,
                        bool committedSource);

} // namespace ad::ledger
