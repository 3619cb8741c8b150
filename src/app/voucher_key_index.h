#pragma once

#include "platform/db/database.h"

#include <functional>

namespace ad::app {

// The vouchers by their key (date, number with the shorter first, type): the
// voucher view steps over them by it. The conversion that writes PZK makes
// it in its own transaction; books converted by older builds get it on the
// voucher view's first step. Made only when PZK has a date and a number.
bool hasVoucherKeyIndex(db::Database &db);
// `tick` is called now and then while a large index is sorted, so that a
// gauge can move; the statement holds the thread until it ends.
void ensureVoucherKeyIndex(db::Database &db, const std::function<void()> &tick = {});

} // namespace ad::app
