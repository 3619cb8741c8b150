#pragma once

#include "platform/db/database.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace ad::ledger {

// Connection settings for one step, put back when it ends, however it ends.
class StepSettings {
public:
    explicit StepSettings(db::Database &db) : m_db(db) {}
    StepSettings(const StepSettings &) = delete;
    StepSettings &operator=(const StepSettings &) = delete;
    ~StepSettings()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
            sqlite3_exec(m_db.handle(),
                         QStringLiteral("PRAGMA main.%1 = %2").arg(it->first, it->second).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
    }
    void set(const QString &pragma, const QString &value)
    {
        QString old = m_db.scalar("PRAGMA main." + pragma).toString();
        if (pragma == "secure_delete" && old == "2")
            old = "FAST";  // read back as 2, but a 2 written means on
        m_saved.emplace_back(pragma, old);
        m_db.exec(QStringLiteral("PRAGMA main.%1 = %2").arg(pragma, value));
    }

private:
    db::Database &m_db;
    std::vector<std::pair<QString, QString>> m_saved;
};

} // namespace ad::ledger
