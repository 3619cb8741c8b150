/*
 * Builds an installation in a fixed order: folders, databases, shipped content, help pages and, if
 * asked, the path in the settings. The steps share m_created, the list of what was made. Folders
 * come first because SQLite creates a database file but not the folder around it.
 */
#include "import/delivered_templates.h"
#include "install/installer.h"
#include "install/content.h"
#include "install/content_help.h"
#include "ledger/delivered_settings.h"
#include "platform/db/database.h"
#include "platform/sys/settings.h"
#include "projects/audit_reference.h"

#include <QDir>
#include <QFileInfo>

namespace ad::install {

Installer::Installer(const QString &root)
    : m_root(sys::withTrailingSlash(QDir(root).absolutePath()))
{
}

void Installer::run(bool recordInSettings)
{
    // Cleared so that a second run on the same object reports only its own work.
    m_created.clear();
    makeFolders();
    makeDatabases();
    writeShippedContent(m_root, m_created);
    writeHelpPages(m_root, m_created);
    if (recordInSettings)
        sys::Settings::setInstallPath(m_root);
}

void Installer::makeFolders()
{
    for (const char *sub : {"DATA", "SOURCE", "WORK", "input", "output"}) {
        QString path = m_root + sub;
        if (!QFileInfo::exists(path)) {
            if (!QDir().mkpath(path))
                throw db::DbError(QStringLiteral("无法创建文件夹：%1").arg(path));
            m_created << sub;
        }
    }
}

void Installer::makeDatabases()
{
    // Asked before ensureSystemSchema, which creates the file; afterwards the check would find it
    // every time.
    if (!QFileInfo::exists(systemDatabase()))
        m_created << "DATA/mhsys.db";
    ensureSystemSchema(systemDatabase());
    {
        auto system = db::Database::open(systemDatabase());
        db::Transaction tx(*system);
        // The templates are installed first, as the argument, and their result is passed on to the
        // settings. Both are committed together before the audit reference is installed outside
        // this transaction.
        ledger::installDeliveredSettings(*system, import::installDeliveredTemplates(*system, m_root + "DATA/"));
        tx.commit();
        projects::installAuditReference(m_root, *system, m_created);
    }
    if (!QFileInfo::exists(templateProjectDatabase()))
        m_created << "DATA/SOURCE.db";
    ensureProjectSchema(templateProjectDatabase());
    // The empty master that the audit-method export copies; a plain file
    // without a write-ahead log so that a copy is complete on its own.
    const QString master = m_root + "DATA/MBSRC.db";
    if (!QFileInfo::exists(master)) {
        auto db = db::Database::open(master, db::Database::Mode::Create);
        db->exec("PRAGMA journal_mode=DELETE");
        db->exec("PRAGMA user_version=0");
        m_created << "DATA/MBSRC.db";
    }
}

} // namespace ad::install
