#pragma once
// vouchchain: chains a 九章 package's voucher files (ZHENG: SKPZ01.DBF,
// SKPZ02.DBF, FKPZ01.DBF …) into one file per voucher kind (SKPZ.DBF …)
// in the same folder, which the template reads. The window Tkmchuanf and
// `adtool vouchchain` call these functions.

#include "satellites/common/satellite.h"

#include <QString>
#include <QStringList>

namespace ad::satellites::vouchchain {

// The voucher kinds in the order they are chained.
QStringList voucherKinds();

// The voucher files of one kind in a folder's listing, in its order.
QStringList voucherFiles(const QStringList &listing, const QString &kind);

// The whole run on the chosen folder; with `automatic` the folder ZHENG of
// the marked template's package instead.
Report Button2Click(const QString &folder, bool automatic, const Progress &progress = {});

} // namespace ad::satellites::vouchchain
