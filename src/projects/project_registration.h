#pragma once

#include "platform/db/database.h"
#include "projects/project_register.h"

#include <QString>
#include <QStringList>

namespace ad::projects {

// Removes what a client name may not hold: the separators of the project
// key and file names (";", " ", ".", "-", "(", ")") and the characters a file
// name cannot hold (\ / : * ? " < > | and the apostrophe).
QString cleanProjectName(const QString &name);

// What cleanProjectName takes out of name and why, for the user ("名称中的
// “-”已去掉……"); empty when it takes nothing. Invisible characters are
// named by their code (U+202E).
QString cleanedNameNote(const QString &name);

// Checks a period given as yyyymmdd texts: both real dates, the start not
// after the end. Returns the message for the user, empty when sound.
QString checkPeriod(const QString &start, const QString &end);

// "yyyymmdd-yyyymmdd" and the year key yyyymmyyyymm.
inline QString periodOf(const QString &start, const QString &end) { return start + "-" + end; }
inline QString yearKeyOf(const QString &start, const QString &end) { return start.left(6) + end.left(6); }

// A refused registration: the message is for the user, nothing was written.
class RegistrationError : public db::DbError {
public:
    using db::DbError::DbError;
};

struct RegistrationInput {
    QString name;                // as typed; cleaned before use
    QString start, end;          // yyyymmdd
    QString industry;            // HYNAME, may be empty
    QString conversionTemplate;  // MBMC, may be empty
    QString paperSet;            // DGMB, may be empty (no papers)
};

struct RegisteredProject {
    QString xmmc, xmnd, nd, key;
    qint64 xmbh = 0;
    QStringList papers;  // paper files copied into the working folder
};

// Registration and modification of projects (the logic behind 项目登记 and
// `adtool project`). Works on the system database; the installation folder
// ends with '/'.
class ProjectRegistration {
public:
    ProjectRegistration(db::Database &system, QString installpath);

    // Lists of the dialog.
    QStringList clientNames();
    QStringList industries();           // by hy
    QStringList paperSets();            // template sets of the system paper index
    QStringList conversionTemplates();  // by BH
    // Position of an industry in the list (its hy code); 0 when not found.
    int industryNumber(const QString &industry);

    // Registers a new project: register row, project database copied from
    // DATA/SOURCE.db, working folder, and the papers of the chosen set
    // (limited to the selection in zsjk2temp, if any). All of it or nothing:
    // on any failure the row, the database and what was put into the folder
    // are removed again. Throws RegistrationError ("年度重复", a bad period,
    // a missing template database or set) or DbError.
    RegisteredProject linsxm(const RegistrationInput &input);

    // Writes industry and templates into the register row of a project.
    void Lupxm(const QString &client, const QString &nd, const QString &industry, const QString &paperSet,
               const QString &conversionTemplate);

    // Replaces a project's papers by those of `set` (with the current
    // selection): removes the paper files its index knows, except the
    // statement workbooks ("会计报表"), then applies the set.
    QStringList zupdatexm(const QString &key, const QString &set);

    // Modifies a registered project: Lupxm, and with `replacePapers` also
    // zupdatexm for the chosen set and an emptied selection. When the papers
    // cannot be replaced the register row keeps its old settings.
    void modify(const QString &client, const QString &nd, const QString &industry, const QString &paperSet,
                const QString &conversionTemplate, bool replacePapers);

    // The paper selection scratch tables.
    void clearSelection();
    int selectionCount();

    QString systemDatabasePath() const;
    QString sourceDatabasePath() const { return m_installpath + "DATA/SOURCE.db"; }
    QString projectDatabasePath(const QString &key) const { return projects::projectDatabasePath(m_installpath, key); }
    QString workFolder(const QString &key) const { return projectWorkFolder(m_installpath, key); }

private:
    db::Database &m_system;
    QString m_installpath;
};

} // namespace ad::projects
