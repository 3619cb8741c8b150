#pragma once

#include <QString>

namespace ad::ledger {

// Month keys followed by 导入 (simple-report import) or 继承 (inherited
// ledgers) are not months of this project's vouchers. Written without LIKE
// so that a connection whose LIKE follows Jet wildcards gives the same result.
inline QString unmarkedMonth(const QString &column)
{
    return QStringLiteral("COALESCE(substr(%1, -2), '') NOT IN ('导入', '继承')").arg(column);
}

} // namespace ad::ledger
