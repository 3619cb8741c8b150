// adtool fetch statements init|year: the 财务帐表 commands 初始化 and 算全年
// of the workspace, on a project of the installation.
#include "command.h"
#include "stale_ledger.h"
#include "fetch/fetch_session.h"
#include "platform/office/appbook.h"
#include "reports/statements.h"

namespace {

using adtool::UsageError;
using namespace ad;

// What init and year share: both databases and the fetch context made from them. It uses c.home as
// it stands, so callers run requireHome() first.
struct StatementSession {
    db::DatabasePtr system, project;
    fetch::FetchContext ctx;

    StatementSession(adtool::Context &c, const QString &key)
    {
        project = db::Database::open(adtool::projectDatabasePath(c, key));
        system = db::Database::open(c.home + "DATA/mhsys.db");
        project->attach(c.home + "DATA/mhsys.db", "mhsys");
        // The session is built outside the try blocks of its callers, so a fetch error is turned
        // into a usage error here and would otherwise pass them by.
        try {
            ctx = fetch::projectContext(*system, *project, c.home, key);
        } catch (const fetch::FetchError &e) {
            throw UsageError{e.message()};
        }
    }
};

// Takes the list by reference: the option must leave the caller's own list, or noneLeft would
// reject it afterwards.
QString requireKey(QStringList &args)
{
    const QString key = adtool::takeOption(args, "--project");
    if (key.isEmpty())
        throw UsageError{QStringLiteral("需要 --project 项目")};
    return key;
}

void noneLeft(const QStringList &args)
{
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
}

// Prepares the statement books of a project. The context is filled in by hand because no paper is
// opened that could supply these values.
int init(adtool::Context &c, QStringList args)
{
    c.requireHome();
    const QString key = requireKey(args);
    const bool yes = args.removeAll("--yes") > 0;
    noneLeft(args);
    StatementSession s(c, key);
    s.ctx.zwork1_sjjdname = reports::kStatementPhase;
    s.ctx.zwork1_dglx = 1;
    s.ctx.zwork1_qdbz = -1;
    // The first month is chosen when there is one; -1 stands for no month.
    s.ctx.monthIndex = s.ctx.months.isEmpty() ? -1 : 0;
    office::Appbook excel;
    fetch::Tzworkf1 engine(*s.project, excel, s.ctx);
    // The question is shown with its answer, so a run without --yes still tells what was asked and
    // declined.
    engine.confirm = [&](const QString &q) {
        c.err << q << (yes ? QStringLiteral("（--yes：是）") : QStringLiteral("（未给 --yes：否）")) << "\n";
        return yes;
    };
    engine.zini();
    try {
        const reports::StatementInit r = reports::initialiseStatements(engine, c.home + "SOURCE/");
        // Ending without an exception is not yet success: done is tested too, and code 1 tells a
        // script that nothing was initialised.
        if (!r.done) {
            c.out << QStringLiteral("未初始化") << "\n";
            return 1;
        }
        // The sheets are counted in a subquery, so a book without rows in zsjk2 is still listed,
        // with 0; an inner join would drop it.
        const auto books = s.project->rows("SELECT bookname, bookbh, (SELECT COUNT(*) FROM zsjk2 WHERE "
                                           "zsjk2.sjjdname = zsjk1.sjjdname AND zsjk2.bookname = zsjk1.bookname) "
                                           "FROM zsjk1 WHERE sjjdname = ?1 ORDER BY bookbh",
                                           {reports::kStatementPhase});
        for (const auto &b : books)
            c.out << b[1].toString() << "\t" << b[0].toString() << "\t" << QStringLiteral("%1张表").arg(b[2].toInt())
                  << "\n";
        if (r.carried > 0)
            c.out << QStringLiteral("保留原报表模板的公式：%1处").arg(r.carried) << "\n";
        // Formulas that found no place are listed on the error stream, but the return code stays
        // 0.
        for (const QString &u : r.unplaced)
            c.err << QStringLiteral("原报表模板的公式无处安放：%1").arg(u) << "\n";
        return 0;
    } catch (const fetch::FetchError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
}

int year(adtool::Context &c, QStringList args)
{
    c.requireHome();
    const QString key = requireKey(args);
    const bool staleOk = adtool::takeStaleOk(args);
    noneLeft(args);
    StatementSession s(c, key);
    // Tested on the project that is already open, before any statement is recomputed from its
    // ledger.
    if (adtool::refuseStaleLedger(c, *s.project, staleOk))
        return 1;
    office::Appbook excel;
    reports::YearRun run{*s.project, excel, s.ctx, c.home + "SOURCE/", {}, {}};
    // Progress goes to the output stream as a line such as "进度", tab, 40, ahead of the book names;
    // the second argument is ignored.
    run.progress = [&](int p, int) { c.out << QStringLiteral("进度\t%1").arg(p) << "\n"; };
    run.message = [&](const QString &m) { c.err << m << "\n"; };
    try {
        reports::recomputeYear(run);
    } catch (const fetch::FetchError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    // Reached only when the whole year went through, so a failed run lists no books.
    for (const QString &m : s.ctx.months)
        c.out << reports::monthBook(m) << "\n";
    return 0;
}

// With no word after statements the action is empty and ends in the same usage error as an unknown
// one.
int statements(adtool::Context &c, QStringList args)
{
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    if (action == "init")
        return init(c, args);
    if (action == "year")
        return year(c, args);
    throw UsageError{QStringLiteral("未知操作：statements 之后应为 init 或 year")};
}

} // namespace

AD_SUBCOMMAND("fetch", "statements", "(init --project 项目 [--yes] | year --project 项目 [--stale-ok])", statements);
