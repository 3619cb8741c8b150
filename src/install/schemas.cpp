#include "install/installer.h"
#include "platform/db/database.h"

namespace ad::install {

// The table declarations of each subsystem are gathered here; creating a
// table that exists is a no-op, so older installations gain new tables.
void ensureSystemSchema(const QString &path)
{
    auto db = db::Database::open(path, db::Database::Mode::Create);
    db->exec("CREATE TABLE IF NOT EXISTS adinfo (k TEXT PRIMARY KEY, v TEXT)");
    db->execute("INSERT OR IGNORE INTO adinfo (k, v) VALUES ('kind', 'system')");
}

void ensureProjectSchema(const QString &path)
{
    auto db = db::Database::open(path, db::Database::Mode::Create);
    db->exec("CREATE TABLE IF NOT EXISTS adinfo (k TEXT PRIMARY KEY, v TEXT)");
    db->execute("INSERT OR IGNORE INTO adinfo (k, v) VALUES ('kind', 'project')");
}

} // namespace ad::install
