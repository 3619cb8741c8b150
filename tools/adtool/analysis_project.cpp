/*
 * Gives the analysis subcommands one path from a project key to printed rows. runAccountTool
 * drives it: options come off a copy of the arguments, openAnalysisProject brings the tables up to
 * date and attaches the system database, the tool's own run function does the work, and
 * printResult writes what resultSql selects. When a picture is asked for, the window is then built
 * on the same open database. Usage mistakes leave as UsageError, while a failing run is printed to
 * c.err and gives 1.
 */
#include "analysis_project.h"
#include "window_shot.h"

#include "echoed_messages.h"
#include "stale_ledger.h"

#include "analysis/account_lookup.h"
#include "app/input_checks.h"
#include "install/installer.h"

#include <QApplication>
#include <QWidget>

namespace adtool {

ad::db::DatabasePtr openAnalysisProject(const Context &c, const QString &key)
{
    if (key.isEmpty())
        throw UsageError{QStringLiteral("缺少 --project")};
    const QString path = projectDatabasePath(c, key);
    // Works on the path rather than on a connection, so it has to finish before the open below
    // hands out a handle.
    ad::install::ensureProjectSchema(path);
    auto db = ad::db::Database::open(path);
    db->attach(c.requireHome() + "DATA/mhsys.db", "mhsys");
    return db;
}

void checkBookYear(ad::db::Database &project, const QString &year, const QString &option)
{
    refuseProblem(ad::app::yearProblem(year, ad::app::bookYears(project), option));
}

void printResult(const Context &c, ad::db::Database &db, const QString &sql, const QVariantList &params,
                 const QStringList &header)
{
    auto st = db.prepare(sql);
    st.bindAll(params);
    QStringList names = header;
    // The names come from the prepared statement, so a query without rows still prints its header
    // line.
    if (names.isEmpty())
        for (int i = 0; i < st.columnCount(); ++i)
            names << st.columnName(i);
    c.out << names.join('\t') << "\n";
    while (st.next()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << tsvCell(st.value(i));
        c.out << cells.join('\t') << "\n";
    }
}

int runAccountTool(Context &c, const QStringList &required,
                   const std::function<void(ad::db::Database &, const ToolOptions &)> &run, const QString &resultSql,
                   const std::function<std::unique_ptr<QWidget>(const ad::db::DatabasePtr &, const ToolOptions &)> &window)
{
    QStringList args = c.args;
    const QString key = takeOption(args, "--project");
    ToolOptions options{{QStringLiteral("--project"), key}};
    for (const QString &name : required)
        options.insert(name, takeOption(args, name));
    const QString shot = takeShotOption(args);
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
    // Trimming serves this test alone: options keeps each value as typed.
    for (const QString &name : required)
        if (options.value(name).trimmed().isEmpty())
            throw UsageError{QStringLiteral("缺少 ") + name};
    ad::db::DatabasePtr db = openAnalysisProject(c, key);
    requireCurrentLedger(*db);
    try {
        run(*db, options);
    } catch (const ad::analysis::AccountToolError &e) {
        c.err << e.message << "\n";
        return 1;
    } catch (const ad::db::DbError &e) {
        c.err << e.fullText() << "\n";
        return 1;
    }
    printResult(c, *db, resultSql);
    if (shot.isEmpty())
        return 0;
    // Declared before the window, so it is in place while the window is built and goes away after
    // it.
    EchoedMessages echo(c);
    const std::unique_ptr<QWidget> w = window(db, options);
    // Lets pending layout and show events run before the widget is grabbed.
    QApplication::processEvents();
    if (!adtool::savePicture(w->grab(), shot)) {
        c.err << QStringLiteral("无法写入截图“%1”").arg(shot) << "\n";
        return 1;
    }
    return 0;
}

} // namespace adtool
