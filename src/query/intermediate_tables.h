#pragma once

#include "platform/db/database.h"

#include <QString>

namespace ad::query {

// Removes the query-dictionary registration of an intermediate result
// (kind 2) by its display name: its table, field and condition rows. The
// table itself stays in the project database.
void deleteIntermediateRegistration(db::Database &db, const QString &knamec);

} // namespace ad::query
