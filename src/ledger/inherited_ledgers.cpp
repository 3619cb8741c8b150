/*
 * Carries the ledger rows of a client's earlier project databases into the current project, under
 * month keys that end in 继承. The system database supplies both the earlier keys and, through the
 * place of its file, the folder they are sought in. Each earlier file is attached under one fixed
 * schema name, read into temporary tables and detached; only then does a single transaction
 * replace the inherited rows in the project. The executor step chains these calls and reports
 * years that could not be read as a note, not as an error.
 */
#include "ledger/inherited_ledgers.h"

#include "ledger/ledger_executor.h"
#include "ledger/month_marks.h"

#include <QDir>
#include <QFileInfo>

namespace ad::ledger {

namespace {

const char *const kEarlier = "earlier_year";

// Columns of FLZ that the earlier project's FLZ has too, by name: a ledger
// made by another build may order or extend its columns otherwise.
QStringList sharedColumns(db::Database &db)
{
    // Names come out in this project's order and spelling. A project column the earlier table
    // lacks is left out here and so stays NULL in the copied rows.
    QStringList shared;
    const QStringList theirs = db.columns("FLZ", kEarlier);
    for (const QString &c : db.columns("FLZ"))
        for (const QString &t : theirs)
            if (t.compare(c, Qt::CaseInsensitive) == 0)
                shared << c;
    return shared;
}

} // namespace

QStringList earlierProjectKeys(db::Database &db, const QString &projectKey, const QString &systemSchema)
{
    // Without more than the 12 characters of the year key there is no client part to search by.
    if (projectKey.size() <= 12)
        return {};
    const QString client = projectKey.left(projectKey.size() - 12);
    const QString yearKey = projectKey.right(12);
    QStringList keys;
    // The strict comparison leaves out the project itself and any other of the same year key. The
    // schema name cannot be a bound parameter, so it is quoted into the text.
    auto st = db.prepare(QStringLiteral("SELECT XMMC || ND FROM %1.SJXMK WHERE XMMC = ?1 AND ND < ?2 ORDER BY ND")
                             .arg(db::quoteIdentifier(systemSchema)));
    st.bindAll({client, yearKey});
    while (st.next())
        keys << st.text(0);
    return keys;
}

QString dataFolderOf(db::Database &db, const QString &systemSchema)
{
    // Column 1 is the schema name, column 2 its file. An empty result means the schema is not
    // attached.
    auto st = db.prepare("PRAGMA database_list");
    while (st.next())
        if (st.text(1).compare(systemSchema, Qt::CaseInsensitive) == 0)
            return QFileInfo(st.text(2)).absolutePath();
    return {};
}

InheritanceResult inheritEarlierLedgers(db::Database &db, const QStringList &earlierKeys, const QString &dataFolder,
                                        const std::function<void(int)> &progress)
{
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    InheritanceResult result;
    gauge(0);
    // ATTACH is refused inside a transaction, so each earlier ledger is
    // first read into temporary tables.
    db.exec("DROP TABLE IF EXISTS temp.inherited_flz");
    // Temporary tables live as long as the connection, so a run that threw may have left them
    // behind.
    db.exec("DROP TABLE IF EXISTS temp.inherited_months");
    // WHERE 0 takes the columns without rows, in FLZ's own order, which the positional SELECT * at
    // the end relies on.
    db.exec("CREATE TEMP TABLE inherited_flz AS SELECT * FROM main.FLZ WHERE 0");
    db.exec("CREATE TEMP TABLE inherited_months (yf TEXT)");
    for (int i = 0; i < earlierKeys.size(); ++i) {
        const QString &key = earlierKeys[i];
        const QString path = QDir(dataFolder).absoluteFilePath(key + ".db");
        if (!QFileInfo::exists(path)) {
            result.missing << key;
            continue;
        }
        db.attach(path, kEarlier);
        try {
            if (!db.tableExists("FLZ", kEarlier)) {
                result.missing << key;
            } else {
                QStringList cols = sharedColumns(db);
                // Stays parallel to cols; only the month becomes an expression, so 202212 is
                // stored as 202212继承.
                QStringList values = cols;
                for (QString &v : values)
                    if (v.compare("YF", Qt::CaseInsensitive) == 0)
                        v = "YF || '继承'";
                result.rows += db.execute(QStringLiteral("INSERT INTO temp.inherited_flz (%1) SELECT %2 FROM %3.FLZ "
                                                         "WHERE %4")
                                              .arg(cols.join(", "), values.join(", "), kEarlier,
                                                   unmarkedMonth("YF")));
                // The month list is optional: a ledger without it still counts as copied.
                if (db.tableExists("flzyf", kEarlier))
                    db.exec(QStringLiteral("INSERT INTO temp.inherited_months (yf) SELECT yf || '继承' "
                                           "FROM %1.flzyf WHERE %2")
                                .arg(kEarlier, unmarkedMonth("yf")));
                result.copied << key;
            }
        } catch (...) {
            // Frees the schema name for a later run; the project's own tables are still untouched
            // here.
            db.detach(kEarlier);
            throw;
        }
        db.detach(kEarlier);
        // Three keys give 26, 53 and 80; a missing database skips this call.
        gauge(int(80.0 * (i + 1) / earlierKeys.size()));
    }

    db::Transaction tx(db);
    // Runs even when nothing was read, so rows inherited earlier from a year now missing
    // disappear, while 202312导入 stays.
    db.exec("DELETE FROM FLZ WHERE substr(YF, -2) = '继承'");
    db.exec("DELETE FROM flzyf WHERE substr(yf, -2) = '继承'");
    db.exec("INSERT INTO FLZ SELECT * FROM temp.inherited_flz");
    db.exec("INSERT INTO flzyf (yf) SELECT yf FROM temp.inherited_months");
    tx.commit();
    db.exec("DROP TABLE temp.inherited_flz");
    db.exec("DROP TABLE temp.inherited_months");
    gauge(100);
    return result;
}

void LedgerExecutor::mhwork8()
{
    const QStringList keys = earlierProjectKeys(m_db, m_inputs.flzmb4_xmmcnd, m_inputs.systemSchema);
    QString folder = dataFolderOf(m_db, m_inputs.systemSchema);
    // With the system schema not attached, the earlier databases are sought beside the project's
    // own file.
    if (folder.isEmpty())
        folder = QFileInfo(m_db.path()).absolutePath();
    const InheritanceResult r = inheritEarlierLedgers(m_db, keys, folder, [this](int p) { m_host->progress(p); });
    if (!r.missing.isEmpty())
        m_stepNote = QStringLiteral("以下以前年度项目没有分类帐，未继承：%1").arg(r.missing.join("、"));
}

} // namespace ad::ledger
