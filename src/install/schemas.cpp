#include "install/installer.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"

namespace ad::install {

// Each subsystem declares its tables in its own schema module; they are
// gathered here. Creating a table that exists only adds missing columns, so
// an installation made by an older build gains new tables on open.
static QVector<db::TableDecl> systemTables()
{
    QVector<db::TableDecl> all;
    all << db::TableDecl{"adinfo", {"k TEXT PRIMARY KEY", "v TEXT"}, {}};
    return all;
}

static QVector<db::TableDecl> projectTables()
{
    QVector<db::TableDecl> all;
    all << db::TableDecl{"adinfo", {"k TEXT PRIMARY KEY", "v TEXT"}, {}};
    return all;
}

void ensureSystemSchema(const QString &path)
{
    auto db = db::Database::open(path, db::Database::Mode::Create);
    db::ensureTables(*db, systemTables());
    db->execute("INSERT OR IGNORE INTO adinfo (k, v) VALUES ('kind', 'system')");
}

void ensureProjectSchema(const QString &path)
{
    auto db = db::Database::open(path, db::Database::Mode::Create);
    db::ensureTables(*db, projectTables());
    db->execute("INSERT OR IGNORE INTO adinfo (k, v) VALUES ('kind', 'project')");
}

} // namespace ad::install
