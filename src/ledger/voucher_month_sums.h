#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVector>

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

// A period of the ledger's own: its name (FLZLS2's YF) and first and last dates.
struct VoucherPeriod {
    QString name, from, to;
};

// The same by periods, each line added to every period its date falls in:
// the rows, their order and every sum are those of
//   INSERT INTO FLZLS2 (JFFSE, DFFSE, YF, KMBH)
//   SELECT TOTAL(v.JFJE), TOTAL(v.DFJE), p.name, v.KMBH FROM source AS v NOT INDEXED
//   CROSS JOIN periods AS p WHERE v.KMBH IS NOT NULL AND v.PZRQ BETWEEN p.from AND p.to
//   GROUP BY p's place in the list, v.KMBH
// with the same fallback.
bool sumVouchersByPeriod(db::Database &db, const QString &source, const QVector<VoucherPeriod> &periods,
                         bool committedSource);

} // namespace ad::ledger
