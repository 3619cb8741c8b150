#pragma once
// acctchain: chains a 九章 package's account files (ZHANG: kmqd.dbf and one
// file per parent account) into km.dbf and collects the accounts' opening
// balances per year (jiuzhang) and from the detail ledgers (ZHANG/*.mx)
// into the tables the template reads in ZHENG. The window Tkmchuanf and
// `adtool acctchain` call these functions.

#include "satellites/common/satellite.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::satellites::acctchain {

// The folders of the package that 路径自动寻找 looks for.
QStringList packageFolders();

// The whole run from the chosen folder; with `automatic` the folder is the
// marked template's package folder instead.
Report Button1Click(const QString &folder, bool automatic, const Progress &progress = {});

// One account's opening balance: the code and the balance as stored.
struct Opening {
    QString kmbh;
    QByteArray ncye;
    QString file;       // the detail file it was read from
    qint64 record = 0;  // and its record there, from 1
};

// The balances brought forward in the detail files of folder whose names
// end with the two-digit year; *exists becomes false when there is none.
// A file that cannot be read as a table is passed over and named in
// *skipped; a balance that is no number is refused (sources::SourceError).
QVector<Opening> zsetncye(const QString &folder, const QString &yy, bool *exists, QStringList *skipped = nullptr);
// The latest balances brought forward in the folder's "…mx" files.
QVector<Opening> zsetncye1(const QString &folder, QStringList *skipped = nullptr);

// The two-digit years of the detail files in a folder, in time order, and
// the year they stand for (90–99 → 19yy, else 20yy). A name that reads as
// a number but is not digits "." digits is refused (sources::SourceError),
// as zsetncye and zsetncye1 refuse it.
QStringList detailYears(const QString &folder);
int fullYear(const QString &yy);

} // namespace ad::satellites::acctchain
