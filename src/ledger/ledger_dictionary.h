#pragma once

#include "platform/db/database.h"

namespace ad::ledger {

// The field rows of the computed books (kind 1: the monthly ledger flz, the
// detail ledger mxz and the finished-goods ledger ccpk3) that a project's zfind6 ships with; the ledger
// executor copies them into the query dictionary after every run. Adds the
// rows of a book only when zfind6 has none for it, so a user's changes stay.
void seedFieldTemplates(db::Database &project);

} // namespace ad::ledger
