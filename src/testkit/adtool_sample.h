#pragma once
// For tests of what follows the README's first run, driven through adtool as
// support would: a fresh installation, the generated small books (seed 7) in
// SQLite, 示例公司 2023 registered with 标准SQLite格式, then the one-click flow.
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

namespace ad::testkit {

struct AdtoolSample {
    TempInstall install;
    QString home, key, books;
    sampledata::Oracle oracle;
    static QString templateName() { return QStringLiteral("标准SQLite格式"); }

    // `variants` are the generator's; `registerOptions` go to project register.
    explicit AdtoolSample(unsigned variants = 0, const QStringList &registerOptions = {})
    {
        sampledata::Options o;
        o.seed = 7;
        o.lines = sampledata::kSmallLines;
        o.variants = variants;
        books = install.tempPath() + "/books";
        oracle = sampledata::generateFolder(o, sampledata::Format::Sqlite, books);
        home = install.root();
        key = adtool(home, QStringList{"project", "register", "--client", QStringLiteral("示例公司"), "--from",
                                       "20230101", "--to", "20231231", "--template", templateName()} +
                               registerOptions)
                  .trimmed();
        adtool(home, {"flow", "--project", key, "--source", books + "/books.db"});
    }
    db::DatabasePtr open() const { return db::Database::open(install.dataPath() + key + ".db"); }
};

} // namespace ad::testkit
