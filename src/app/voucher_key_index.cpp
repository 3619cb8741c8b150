#include "app/voucher_key_index.h"

#include <sqlite3.h>

namespace ad::app {

bool hasVoucherKeyIndex(db::Database &db)
{
    return db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'PZK_voucher_key'").toInt() > 0;
}

void ensureVoucherKeyIndex(db::Database &db, const std::function<void()> &tick)
{
    QStringList have;
    for (const QString &c : db.columns("PZK"))
        have << c.toUpper();
    if (!have.contains("PZRQ") || !have.contains("PZBH") || hasVoucherKeyIndex(db))
        return;
    const QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS PZK_voucher_key ON PZK (PZRQ, length(PZBH), PZBH%1)")
                            .arg(have.contains("PZLX") ? QStringLiteral(", PZLX") : QString());
    if (!tick) {
        db.exec(sql);
        return;
    }
    // Every few million virtual-machine steps: a few times a second.
    sqlite3_progress_handler(
        db.handle(), 4000000,
        [](void *f) {
            (*static_cast<const std::function<void()> *>(f))();
            return 0;
        },
        const_cast<std::function<void()> *>(&tick));
    try {
        db.exec(sql);
    } catch (...) {
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
        throw;
    }
    sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
}

} // namespace ad::app
