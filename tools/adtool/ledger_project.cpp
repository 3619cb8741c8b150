/*
 * Both file checks come before the open, so a missing database ends in a usage error and the
 * ledger tables are added only to an existing project.
 */
#include "ledger_project.h"
#include "ledger/ledger_schema.h"

#include <QFileInfo>

namespace adtool {

LedgerProject openLedgerProject(const Context &c, const QString &key, const QString &templateName)
{
    const QString dbPath = projectDatabasePath(c, key);
    const QString sysPath = c.home + "DATA/mhsys.db";
    if (!QFileInfo::exists(sysPath))
        throw UsageError{QStringLiteral("系统数据库不存在：") + sysPath};
    LedgerProject p{ad::db::Database::open(dbPath), templateName};
    ad::db::ensureTables(*p.db, ad::ledger::projectTables());
    p.db->attach(sysPath, "mhsys");
    // A given template skips this lookup; otherwise XMMC and ND joined must equal the key, as 甲公司
    // and 202301202312 do.
    if (p.templateName.isEmpty() && p.db->tableExists("SJXMK", "mhsys"))
        p.templateName = p.db->scalar("SELECT MBMC FROM mhsys.SJXMK WHERE XMMC || ND = ?1", {key}).toString();
    if (p.templateName.isEmpty())
        throw UsageError{QStringLiteral("项目没有会计流模板，请用 --template 指定")};
    return p;
}

} // namespace adtool
