#include "app/books_generation.h"

#include "platform/ui/dialogs.h"

namespace ad::app {

namespace {

const char *const kTable = "books_generation";

void ensureStamp(db::Database &project)
{
    project.exec("CREATE TABLE IF NOT EXISTS main.books_generation "
                 "(vouchers INTEGER NOT NULL DEFAULT 0, ledger INTEGER NOT NULL DEFAULT 0)");
    project.exec("INSERT INTO main.books_generation (vouchers, ledger) "
                 "SELECT 0, 0 WHERE NOT EXISTS (SELECT 1 FROM main.books_generation)");
}

} // namespace

QString staleLedgerMessage()
{
    return QStringLiteral("凭证已重新转换，账簿尚未重新生成，请执行分类帐处理。");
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
    return project.scalar("SELECT count(*) FROM main.books_generation WHERE ledger < vouchers").toLongLong() > 0;
}

bool warnIfLedgerStale(db::Database &project, QWidget *parent)
{
    if (!ledgerIsStale(project))
        return false;
    ui::Dialogs::warning(staleLedgerMessage(), {}, parent);
    return true;
}

bool confirmStaleLedger(db::Database &project, QWidget *parent)
{
    if (!ledgerIsStale(project))
        return true;
    return ui::Dialogs::confirm(staleLedgerMessage() + QStringLiteral("\n是否仍按现有账簿取数？"), {}, parent);
}

} // namespace ad::app
