#include "app/books_generation.h"

#include "app/stale_ledger_line.h"
#include "platform/ui/dialogs.h"

#include "platform/db/query_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>
#include <QThread>

namespace ad::app {

namespace {

const char *const kTable = "books_generation";

bool hasUnfinishedColumn(db::Database &project)
{
    return project.scalar("SELECT count(*) FROM pragma_table_info('books_generation') WHERE name = 'unfinished'")
               .toLongLong()
        > 0;
}

void ensureStamp(db::Database &project)
{
    project.exec("CREATE TABLE IF NOT EXISTS main.books_generation "
                 "(vouchers INTEGER NOT NULL DEFAULT 0, ledger INTEGER NOT NULL DEFAULT 0, "
                 "unfinished INTEGER NOT NULL DEFAULT 0)");
    project.exec("INSERT INTO main.books_generation (vouchers, ledger) "
                 "SELECT 0, 0 WHERE NOT EXISTS (SELECT 1 FROM main.books_generation)");
    // A stamp made before ledger runs were marked while they ran.
    if (!hasUnfinishedColumn(project))
        project.exec("ALTER TABLE main.books_generation ADD COLUMN unfinished INTEGER NOT NULL DEFAULT 0");
}

struct Policy {
    StaleLedgerPolicy policy = StaleLedgerPolicy::Interactive;
    std::function<void()> notice;
    bool noticed = false;
    QString message;  // what the notice says
};

Policy &policy()
{
    static Policy p;
    return p;
}

bool letThroughNow(db::Database &project)
{
    if (project.scalar("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table' AND name = 'stale_ledger_read'")
            .toLongLong() == 0)
        return false;
    return project.scalar("SELECT count(*) FROM temp.stale_ledger_read WHERE vouchers = ?1",
                          {vouchersGeneration(project)})
               .toLongLong() > 0;
}

// The vouchers' generation a connection was let through for lives in a
// TEMP table: it goes with the connection, and a new conversion outdates it.
void letThrough(db::Database &project)
{
    if (letThroughNow(project))
        return;
    project.exec("CREATE TEMP TABLE IF NOT EXISTS stale_ledger_read (vouchers INTEGER NOT NULL)");
    project.execute("INSERT INTO temp.stale_ledger_read (vouchers) VALUES (?1)", {vouchersGeneration(project)});
}

bool allowedByPolicy(db::Database &project)
{
    Policy &p = policy();
    if (p.policy == StaleLedgerPolicy::Refuse)
        throw StaleLedgerRefused(staleLedgerMessage(project));
    if (p.policy != StaleLedgerPolicy::Allow)
        return false;
    p.message = staleLedgerMessage(project);
    if (!p.noticed && p.notice)
        p.notice();
    p.noticed = true;
    return true;
}

bool onWindowThread()
{
    const QCoreApplication *core = QCoreApplication::instance();
    return core && QThread::currentThread() == core->thread();
}

// What a window is warned of: these vouchers, and whether the last ledger
// run ended. A new conversion or a run that stops half-way is news again.
QString booksState(db::Database &project)
{
    return QStringLiteral("%1|%2|%3")
        .arg(project.path())
        .arg(vouchersGeneration(project))
        .arg(ledgerRunUnfinished(project) ? 1 : 0);
}

QString lineText(db::Database &project)
{
    return ledgerRunUnfinished(project) ? unfinishedLedgerLineText() : staleLedgerLineText();
}

// The window being made reads an older ledger: one box for the whole
// opening, and the line once it is made.
void warnOpening(db::Database &project, QWidget *parent = nullptr)
{
    if (!staleline::warnedWhileOpening()) {
        staleline::noteWarnedWhileOpening();
        ui::Dialogs::warning(staleLedgerMessage(project), {}, parent);
    }
    staleline::noteOpeningRead(lineText(project), booksState(project));
}

// `window` reads an older ledger: a box unless it was warned of these
// books already, whichever window was warned before; the line that says
// what its figures are.
void warnWindow(db::Database &project, QWidget *window)
{
    const QString books = booksState(project);
    const bool told = staleline::warned(window, books) || (staleline::opening() && staleline::warnedWhileOpening());
    // Noted before the box, whose event loop may let the window read again.
    staleline::noteWarned(window, books);
    if (staleline::opening()) {
        // The opener's window may be this one, not yet registered as made;
        // a part of it says so on its own.
        staleline::noteWarnedWhileOpening();
        if (!staleline::isPart(window))
            staleline::noteOpeningRead(lineText(project), books);
    }
    if (!told)
        ui::Dialogs::warning(staleLedgerMessage(project), {}, window);
    staleline::noteStaleRead(window, lineText(project));
}

// A read that did not ask first still says it before the figures, once for
// each window that shows them, which then keeps the line; off the window
// thread it is refused.
void passStaleRead(db::Database &project)
{
    if (!onWindowThread()) {
        if (!letThroughNow(project))
            throw StaleLedgerError();
        return;
    }
    if (staleline::opening() && !staleline::reading()) {
        warnOpening(project);
        letThrough(project);
        return;
    }
    // The command asked before it read, with no window yet: its reads are
    // the ones answered (for these vouchers), and the window it shows next
    // gets the line.
    if (staleline::warnedThisTurn() && letThroughNow(project))
        return;
    if (QWidget *window = staleline::readingWindow()) {
        warnWindow(project, window);
        letThrough(project);
        return;
    }
    if (!letThroughNow(project))
        ui::Dialogs::warning(staleLedgerMessage(project));
    letThrough(project);
}

} // namespace

StaleLedgerError::StaleLedgerError() : db::DbError(staleLedgerMessage()) {}

StaleLedgerRefused::StaleLedgerRefused(const QString &message)
    : std::runtime_error((message.isEmpty() ? staleLedgerMessage() : message).toStdString())
{
}

void setStaleLedgerPolicy(StaleLedgerPolicy policy, std::function<void()> notice)
{
    ad::app::policy() = Policy{policy, std::move(notice), false, {}};
}

QString staleLedgerNotice()
{
    return policy().message.isEmpty() ? staleLedgerMessage() : policy().message;
}

bool requireCurrentLedger(db::Database &project, StaleLedger how, QWidget *parent)
{
    if (!ledgerIsStale(project) || allowedByPolicy(project))
        return true;
    switch (how) {
    case StaleLedger::Refuse:
        ui::Dialogs::warning(staleLedgerMessage(project), {}, parent);
        return false;
    case StaleLedger::Warn:
        // Said as the read itself would say it: once for the window.
        if (!onWindowThread())
            passStaleRead(project);
        else if (parent)
            warnWindow(project, parent);
        else if (staleline::opening() && !staleline::reading())
            warnOpening(project);
        else if (QWidget *window = staleline::reading() ? staleline::readingWindow() : nullptr)
            warnWindow(project, window);
        else {
            // Said before the window that shows the figures is made.
            ui::Dialogs::warning(staleLedgerMessage(project));
            staleline::warnedWithoutWindow(lineText(project), booksState(project));
        }
        letThrough(project);
        return true;
    case StaleLedger::Ask:
        if (!ui::Dialogs::confirm(staleLedgerMessage(project) + QStringLiteral("\n是否仍按现有账簿取数？"), {}, parent))
            return false;
        break;
    }
    letThrough(project);
    // The window that shows the figures keeps saying it.
    const QString books = booksState(project);
    if (staleline::opening()) {
        staleline::noteWarnedWhileOpening();
        staleline::noteOpeningRead(lineText(project), books);
    } else if (parent) {
        staleline::noteWarned(parent, books);
        staleline::noteStaleRead(parent, lineText(project));
    } else {
        staleline::warnedWithoutWindow(lineText(project), books);
    }
    return true;
}

QString ledgerSql(db::Database &project, const QString &sql)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    if (!sql.contains(placeholder))
        return sql;
    if (ledgerIsStale(project) && !allowedByPolicy(project))
        passStaleRead(project);
    else if (!staleline::opening() && onWindowThread())
        staleline::noteCurrentRead(staleline::refreshingWindow());
    QString out = sql;
    return out.replace(placeholder, QStringLiteral("\\1"));
}

QString ledgerMonthsSql(const QString &sql)
{
    QString out = sql;
    out.replace(QLatin1String("{flzyf}"), QLatin1String("flzyf"));
    if (out.contains('{'))
        throw db::DbError(QStringLiteral("月份表之外的账簿表须经 ledgerSql 读取"), sql);
    return out;
}

QString staleLedgerMessage()
{
    return QStringLiteral("凭证已重新转换，账簿尚未重新生成，请执行分类帐处理。");
}

QString unfinishedLedgerMessage()
{
    return QStringLiteral("上一次分类帐处理没有完成：账簿中有的表是这次未完成处理的结果，有的仍是上一次完整处理的结果。");
}

QString staleLedgerMessage(db::Database &project)
{
    if (!ledgerRunUnfinished(project))
        return staleLedgerMessage();
    if (project.scalar("SELECT count(*) FROM main.books_generation WHERE ledger < vouchers").toLongLong() > 0)
        return staleLedgerMessage() + unfinishedLedgerMessage();
    return unfinishedLedgerMessage() + QStringLiteral("请重新执行分类帐处理。");
}

QString convertedNotBookedMessage()
{
    return QStringLiteral("数据已转换，账簿未重新生成");
}

void markVouchersConverted(db::Database &project)
{
    ensureStamp(project);
    project.exec("UPDATE main.books_generation SET vouchers = vouchers + 1");
}

qint64 vouchersGeneration(db::Database &project)
{
    if (!project.tableExists(kTable))
        return 0;
    return project.scalar("SELECT max(vouchers) FROM main.books_generation").toLongLong();
}

void recordLedgerBuilt(db::Database &project, qint64 generation)
{
    ensureStamp(project);
    project.execute("UPDATE main.books_generation SET ledger = ?1", {generation});
}

bool ledgerIsStale(db::Database &project)
{
    if (!project.tableExists(kTable))
        return false;
    return project.scalar("SELECT count(*) FROM main.books_generation WHERE ledger < vouchers").toLongLong() > 0
        || ledgerRunUnfinished(project);
}

bool markLedgerRunStarted(db::Database &project)
{
    ensureStamp(project);
    const bool before = ledgerRunUnfinished(project);
    project.exec("UPDATE main.books_generation SET unfinished = 1");
    return before;
}

void markLedgerRunEnded(db::Database &project, bool unfinished)
{
    ensureStamp(project);
    project.execute("UPDATE main.books_generation SET unfinished = ?1", {unfinished ? 1 : 0});
}

bool ledgerRunUnfinished(db::Database &project)
{
    if (!project.tableExists(kTable) || !hasUnfinishedColumn(project))
        return false;
    return project.scalar("SELECT count(*) FROM main.books_generation WHERE unfinished <> 0").toLongLong() > 0;
}

namespace {

// Grids that read anew while a ledger run was under way, waiting for its end.
struct WaitingGrid {
    QPointer<QWidget> grid;
    std::weak_ptr<db::Database> project;
};

QVector<WaitingGrid> &waitingGrids()
{
    static QVector<WaitingGrid> grids;
    return grids;
}

// The grid shows what it read anew, not rows kept from before a change.
bool showsItsReread(const QWidget *grid)
{
    return grid && grid->property("dataChangedNotice").toString() == db::QueryModel::reloadedNotice();
}

void lookAtWaitingGrids()
{
    QVector<WaitingGrid> &grids = waitingGrids();
    for (int i = grids.size() - 1; i >= 0; --i) {
        const db::DatabasePtr project = grids[i].project.lock();
        if (!grids[i].grid || !project || !showsItsReread(grids[i].grid)) {
            grids.remove(i);
            continue;
        }
        try {
            if (!project->handle() || ledgerRunUnfinished(*project))
                continue;
            if (!ledgerIsStale(*project))
                staleline::noteWholeReread(grids[i].grid);
        } catch (const db::DbError &) {
        }
        grids.remove(i);
    }
}

} // namespace

void noteReadAnew(QWidget *grid, const db::DatabasePtr &project)
{
    if (!grid || !project || !project->handle())
        return;
    try {
        if (!ledgerIsStale(*project)) {
            staleline::noteWholeReread(grid);
            return;
        }
        if (!ledgerRunUnfinished(*project))
            return;
    } catch (const db::DbError &) {
        return;
    }
    for (const WaitingGrid &w : waitingGrids())
        if (w.grid == grid)
            return;
    waitingGrids().append({grid, project});
    static QPointer<QTimer> timer;
    if (!timer && qApp) {
        timer = new QTimer(qApp);
        timer->setInterval(db::QueryModel::WatchMilliseconds / 2);
        QObject::connect(timer, &QTimer::timeout, [] {
            lookAtWaitingGrids();
            if (waitingGrids().isEmpty())
                timer->stop();
        });
    }
    if (timer)
        timer->start();
}

bool warnIfLedgerStale(db::Database &project, QWidget *parent)
{
    if (!ledgerIsStale(project))
        return false;
    ui::Dialogs::warning(staleLedgerMessage(project), {}, parent);
    return true;
}

bool confirmStaleLedger(db::Database &project, QWidget *parent)
{
    if (!ledgerIsStale(project))
        return true;
    return ui::Dialogs::confirm(staleLedgerMessage(project) + QStringLiteral("\n是否仍按现有账簿取数？"), {}, parent);
}

} // namespace ad::app
