/*
 * Reads the project register SJXMK, turns one project's client and period into paths and display
 * texts, and deletes projects. Both describeProject and deleteProject form the key from client and
 * nd and pass it to the same path helpers, so they reach the same database and work folder.
 * Deletion touches the disk first and the register last, so an exception on the way keeps the
 * project listed.
 */
#include "projects/project_register.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::projects {

QVector<RegisteredClient> loadRegister(db::Database &system)
{
    QVector<RegisteredClient> clients;
    // DISTINCT applies to the pair, so a name stored under numbers 2 and 6 comes back twice;
    // sorting by xmbh makes 2 the number that is kept.
    db::Statement st = system.prepare("SELECT DISTINCT xmmc, xmbh FROM SJXMK ORDER BY xmbh");
    while (st.next()) {
        QString name = st.text(0);
        bool seen = false;
        for (const auto &c : clients)
            seen = seen || c.xmmc == name;
        if (!seen)  // two numbers for one name still show one client
            clients.push_back({name, st.integer(1), {}});
    }
    db::Statement periods = system.prepare("SELECT xmnd, nd FROM SJXMK WHERE xmmc = ?1 ORDER BY xmnd");
    for (RegisteredClient &c : clients) {
        // One prepared statement serves the whole loop, so it must be rewound before the next name
        // is bound.
        periods.reset();
        periods.bind(1, c.xmmc);
        while (periods.next())
            c.periods.push_back({periods.text(0), periods.text(1)});
    }
    return clients;
}

QString periodText(const QString &xmnd)
{
    auto one = [](const QString &d) {
        return d.mid(0, 4) + "年" + d.mid(4, 2) + "月" + d.mid(6, 2) + "日";
    };
    // A text without a dash counts as a single date: "20230101" gives 2023年01月01日.
    int dash = xmnd.indexOf('-');
    if (dash < 0)
        return one(xmnd);
    return one(xmnd.left(dash)) + "至" + one(xmnd.mid(dash + 1));
}

OpenedProject describeProject(db::Database &system, const QString &installpath, const QString &client,
                              const QString &xmnd, const QString &nd)
{
    OpenedProject p;
    p.xmnd = xmnd;
    p.sjnd = periodText(xmnd);
    p.dwmc = client;
    p.hyname = system.scalar("SELECT HYNAME FROM SJXMK WHERE xmmc = ?1 AND xmnd = ?2", {client, xmnd}).toString();
    p.label = client + "-" + xmnd;
    p.nd = nd;
    p.xmkey = projectKey(client, nd);
    p.workpath = projectWorkFolder(installpath, p.xmkey);
    p.databasePath = projectDatabasePath(installpath, p.xmkey);
    p.caption = QStringLiteral("当前审计项目为：") + client + xmnd;
    return p;
}

void deleteProject(db::Database &system, const QString &installpath, const QString &client, const QString &nd,
                   bool onlyPeriodOfClient, const std::function<void(const QString &)> &releaseDatabase)
{
    const QString key = projectKey(client, nd);
    const QString databasePath = projectDatabasePath(installpath, key);
    if (releaseDatabase)
        releaseDatabase(databasePath);
    // The main file goes first, so if it is locked the exception leaves SQLite's side files, which
    // may hold committed data, beside it. Absent files are skipped.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString f = databasePath + suffix;
        if (QFileInfo::exists(f) && !QFile::remove(f))
            throw db::DbError(QStringLiteral("无法删除项目数据库文件：%1（可能仍在使用中）").arg(f));
    }
    QDir work(projectWorkFolder(installpath, key));
    if (work.exists() && !work.removeRecursively())
        throw db::DbError(QStringLiteral("无法删除项目工作文件夹：%1").arg(work.path()));
    if (onlyPeriodOfClient)
        system.execute("DELETE FROM SJXMK WHERE XMMC = ?1", {client});
    else
        system.execute("DELETE FROM SJXMK WHERE XMMC = ?1 AND nd = ?2", {client, nd});
}

} // namespace ad::projects
