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
    // The sort of every voucher line: helper threads halve it. The
    // connection's settings go back however the statement ends.
    struct Sorting {
        sqlite3 *handle;
        bool ticking;
        ~Sorting()
        {
            if (ticking)
                sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            sqlite3_exec(handle, "PRAGMA threads = 0", nullptr, nullptr, nullptr);
        }
    } sorting{db.handle(), bool(tick)};
    sqlite3_exec(sorting.handle, "PRAGMA threads = 4", nullptr, nullptr, nullptr);
    // Every few million virtual-machine steps: a few times a second.
    if (sorting.ticking)
        sqlite3_progress_handler(
            sorting.handle, 4000000,
            [](void *f) {
                (*static_cast<const std::function<void()> *>(f))();
                return 0;
            },
            const_cast<std::function<void()> *>(&tick));
    db.exec(sql);
}

} // namespace ad::app
