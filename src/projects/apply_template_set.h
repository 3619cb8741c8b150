#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace ad::projects {

constexpr const char *SystemSchema = "mhsys";

// Root of the working-paper template sets: SOURCE/底稿模板/.
QString paperTemplateRoot(const QString &installpath);
// Folder of one template set.
QString paperSetFolder(const QString &installpath, const QString &set);

// Attaches the system database to a project connection as "mhsys" for the
// life of the object (unless it already is).
class SystemAttachment {
public:
    SystemAttachment(db::Database &project, const QString &path);
    ~SystemAttachment();
    SystemAttachment(const SystemAttachment &) = delete;
    SystemAttachment &operator=(const SystemAttachment &) = delete;

private:
    db::Database &m_db;
    bool m_attached = false;
};

// A book or detail paper of a project's index that has a file of its own.
struct PaperFile {
    QString phase, book, detail;
    int kind = 0;
};
QVector<PaperFile> paperFilesOfIndex(db::Database &project);

// Adds every book and sheet row of the set (system index attached as
// "mhsys") to the project's index.
void copySetPapers(db::Database &project, const QString &set);

// Registers the audit-adjustment tables (kind 5, "审计调整库") in the
// project's query dictionary, with their field rows copied from zfind6.
void registerAdjustmentTables(db::Database &project);

// What applying a template set did on disk.
struct AppliedPapers {
    QStringList copied;  // project files written, full paths
};

// Rebuilds the project's paper index (zsjjdk1, zsjk1, zsjk2) from the
// system index of `set`, whole or limited to the selection in the system's
// zsjk2temp, registers the kind-5 tables, and copies each paper's template
// file from its own phase folder into the working folder under the project
// file name. The system database is attached to `project` by its absolute
// path. The index is written in one transaction; a failed file copy throws
// and leaves the index as it was.
AppliedPapers applyTemplateSet(db::Database &project, const QString &systemDatabasePath,
                               const QString &installpath, const QString &key, const QString &set);

// Full paths of the paper files of the project's index that exist in its
// working folder.
QStringList indexedPaperFiles(db::Database &project, const QString &workpath, const QString &key);

} // namespace ad::projects
