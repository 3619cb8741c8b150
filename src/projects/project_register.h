#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVector>
#include <functional>

namespace ad::projects {

// One audit period of a client in the register SJXMK.
struct ProjectPeriod {
    QString xmnd;  // yyyymmdd-yyyymmdd
    QString nd;    // year key yyyymmyyyymm
};

struct RegisteredClient {
    QString xmmc;
    qint64 xmbh = 0;
    QVector<ProjectPeriod> periods;
};

// The register as the project tree shows it: clients by XMBH, their
// periods by XMND.
QVector<RegisteredClient> loadRegister(db::Database &system);

// "20230101-20231231" → "2023年01月01日至2023年12月31日".
QString periodText(const QString &xmnd);
// Project key: client name followed by the year key.
inline QString projectKey(const QString &xmmc, const QString &nd) { return xmmc + nd; }
// A project's database and working folder; the installation folder ends with '/'.
inline QString projectDatabasePath(const QString &installpath, const QString &key)
{
    return installpath + "DATA/" + key + ".db";
}
inline QString projectWorkFolder(const QString &installpath, const QString &key)
{
    return installpath + "WORK/" + key + "/";
}

// What opening a project sets in the shared state (and nothing else).
struct OpenedProject {
    QString label;     // client "-" period (the bar's Label1)
    QString dwmc;      // client name
    QString xmnd;      // period as dates, yyyymmdd-yyyymmdd
    QString sjnd;      // period as display text
    QString nd;        // year key (Label6)
    QString hyname;
    QString xmkey;     // client + year key (xmmcnd of the design)
    QString workpath;  // WORK/<key>/
    QString databasePath;  // DATA/<key>.db
    QString caption;   // "当前审计项目为：" + client + period
};

OpenedProject describeProject(db::Database &system, const QString &installpath, const QString &client,
                              const QString &xmnd, const QString &nd);

// Deletes a project: its working folder, its register rows (all rows of the
// client when this was its only period) and its database file.
// `releaseDatabase` is called with the file's path first so that no
// connection keeps it open. Throws DbError when the file cannot be deleted;
// the register rows are only removed when the files are gone.
void deleteProject(db::Database &system, const QString &installpath, const QString &client, const QString &nd,
                   bool onlyPeriodOfClient, const std::function<void(const QString &)> &releaseDatabase);

} // namespace ad::projects
