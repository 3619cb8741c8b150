#pragma once
// What the analysis subcommands share: the project opened with its tables
// brought up to date, and a result printed tab-separated with a header line.

#include "command.h"
#include "platform/db/database.h"

namespace adtool {

// DATA/<key>.db with the tables of this build and the system database
// attached as "mhsys". A missing --project is a usage error.
ad::db::DatabasePtr openAnalysisProject(const Context &c, const QString &key);

// Prints every row of the statement, tab-separated, after a header line of
// the column names (or of `header` when given).
void printResult(const Context &c, ad::db::Database &db, const QString &sql, const QVariantList &params = {},
                 const QStringList &header = {});

} // namespace adtool
