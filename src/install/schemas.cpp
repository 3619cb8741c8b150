#include "install/installer.h"

#include <QFileInfo>
#include "platform/db/database.h"
#include "platform/db/schema.h"
#include "platform/db/table_generation.h"
#include "app/app_schema.h"
#include "projects/projects_schema.h"
#include "papers/papers_schema.h"
#include "import/import_schema.h"
#include "ledger/current_account_ledger.h"
#include "ledger/ledger_dictionary.h"
#include "ledger/closing_tables.h"
#include "ledger/ledger_schema.h"
#include "books/books_schema.h"
#include "query/query_schema.h"
#include "fetch/fetch_schema.h"
#include "reports/reports_schema.h"
#include "analysis/analysis_schema.h"

namespace ad::install {

// Each subsystem declares its tables in its own schema module; they are
// gathered here. Creating a table that exists only adds missing columns, so
// an installation made by an older build gains new tables on open.
static QVector<db::TableDecl> systemTables()
{
    QVector<db::TableDecl> all;
    all << db::TableDecl{"adinfo", {"k TEXT PRIMARY KEY", "v TEXT"}, {}};
    all << app::systemTables();
    all << projects::systemTables();
    all << papers::systemTables();
    all << import::systemTables();
    all << ledger::systemTables();
    all << books::systemTables();
    all << query::systemTables();
    all << fetch::systemTables();
    all << reports::systemTables();
    all << analysis::systemTables();
    return all;
}

static QVector<db::TableDecl> projectTables()
{
    QVector<db::TableDecl> all;
    all << db::TableDecl{"adinfo", {"k TEXT PRIMARY KEY", "v TEXT"}, {}};
    all << app::projectTables();
    all << projects::projectTables();
    all << papers::projectTables();
    all << import::projectTables();
    all << ledger::projectTables();
    all << ledger::closingTables();
    all << books::projectTables();
    all << query::projectTables();
    all << fetch::projectTables();
    all << reports::projectTables();
    all << analysis::projectTables();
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
    // New projects are copies of this file. Pages of 16 KB make the bulk
    // writes of a conversion and a ledger run (a million voucher lines, twice
    // over with the detail ledger) markedly cheaper than 4 KB; the size is
    // fixed when a file is made, so older projects keep theirs.
    if (!QFileInfo::exists(path)) {
        auto blank = db::Database::openMemory();
        blank->exec("PRAGMA page_size = 16384");
        blank->execute("VACUUM INTO ?1", {path});
    }
    auto db = db::Database::open(path, db::Database::Mode::Create);
    db::ensureTables(*db, projectTables());
    ledger::upgradeMxzIndex(*db);
    ledger::completeCurrentAccountLines(*db);
    db->execute("INSERT OR IGNORE INTO adinfo (k, v) VALUES ('kind', 'project')");
    ledger::seedFieldTemplates(*db);
    reports::seedProjectTables(*db);
    analysis::seedProjectRows(*db);
    // Open grids learn from it which of the tables they read were written.
    db::trackTableGenerations(*db);
}

} // namespace ad::install
