#pragma once
// What the analysis subcommands share: the project opened with its tables
// brought up to date, and a result printed tab-separated with a header line.

#include "command.h"
#include "platform/db/database.h"

#include <QMap>
#include <functional>
#include <memory>

class QWidget;

namespace adtool {

// DATA/<key>.db with the tables of this build and the system database
// attached as "mhsys". A missing --project is a usage error.
ad::db::DatabasePtr openAnalysisProject(const Context &c, const QString &key);

// The year is four digits and one the project's books hold.
void checkBookYear(ad::db::Database &project, const QString &year, const QString &option = QStringLiteral("--year"));

// Prints every row of the statement, tab-separated, after a header line of
// the column names (or of `header` when given).
void printResult(const Context &c, ad::db::Database &db, const QString &sql, const QVariantList &params = {},
                 const QStringList &header = {});

// An account tool run as its window runs it: "--project", the `required`
// options and "--show" taken (nothing else accepted), the project opened,
// `run` given the options and the project's key (its AccountToolError or DbError printed, exit
// 1), the rows of `resultSql` printed; with --show, the window `window`
// fills and queries is saved as a picture, its messages echoed.
using ToolOptions = QMap<QString, QString>;
int runAccountTool(Context &c, const QStringList &required,
                   const std::function<void(ad::db::Database &, const ToolOptions &)> &run, const QString &resultSql,
                   const std::function<std::unique_ptr<QWidget>(const ad::db::DatabasePtr &, const ToolOptions &)> &window);

} // namespace adtool
