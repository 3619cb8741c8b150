#include "analysis_project.h"

#include "install/installer.h"

namespace adtool {

ad::db::DatabasePtr openAnalysisProject(const Context &c, const QString &key)
{
    if (key.isEmpty())
        throw UsageError{QStringLiteral("缺少 --project")};
    const QString path = projectDatabasePath(c, key);
    ad::install::ensureProjectSchema(path);
    auto db = ad::db::Database::open(path);
    db->attach(c.requireHome() + "DATA/mhsys.db", "mhsys");
    return db;
}

void printResult(const Context &c, ad::db::Database &db, const QString &sql, const QVariantList &params,
                 const QStringList &header)
{
    auto st = db.prepare(sql);
    st.bindAll(params);
    QStringList names = header;
    if (names.isEmpty())
        for (int i = 0; i < st.columnCount(); ++i)
            names << st.columnName(i);
    c.out << names.join('\t') << "\n";
    while (st.next()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << tsvCell(st.value(i));
        c.out << cells.join('\t') << "\n";
    }
}

} // namespace adtool
