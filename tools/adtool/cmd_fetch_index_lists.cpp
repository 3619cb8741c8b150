// adtool fetch index-lists: the table work of 一级索引号制作 without its window.
#include "command.h"
#include "fetch/dialogs/index_lists.h"
#include "install/installer.h"
#include "platform/db/database.h"

namespace {

using adtool::UsageError;

// Rebuilds the index lists of one project, then prints them as stored. Arguments are checked
// before the schema is touched, since ensureProjectSchema may already change the file.
int indexLists(adtool::Context &c, QStringList args)
{
    c.requireHome();
    const QString key = adtool::takeOption(args, "--project");
    if (key.isEmpty())
        throw UsageError{QStringLiteral("缺少选项 --project")};
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    const QString path = adtool::projectDatabasePath(c, key);
    // A project made by an older build gains the index tables first.
    ad::install::ensureProjectSchema(path);
    // Opened only after the schema step, which works on the path by itself.
    auto db = ad::db::Database::open(path);
    try {
        const ad::fetch::IndexListReport r = ad::fetch::rebuildIndexLists(*db);
        // Read after the rebuild so that the new numbers show; rowid settles the order of rows
        // with equal bh.
        for (const QVariantList &row : db->rows("SELECT sjjdname, bookname FROM zsjsyhk1 ORDER BY bh, rowid"))
            c.out << adtool::tsvCell(row[0]) << "\t" << adtool::tsvCell(row[1]) << "\n";
        // The counts go to the error stream, so the output stream carries nothing but the
        // two-column list.
        c.err << QStringLiteral("底稿%1项，已有索引%2项，新增一级索引%3项，编入阶段号%4项")
                     .arg(r.allPairs)
                     .arg(r.indexedPairs)
                     .arg(r.appended)
                     .arg(r.numbered)
              << "\n";
    } catch (const ad::db::DbError &e) {
        c.err << e.fullText() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

AD_SUBCOMMAND("fetch", "index-lists", "--project 项目",
              [](adtool::Context &c, QStringList args) { return indexLists(c, args); });
