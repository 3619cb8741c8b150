#pragma once
// Docking single template papers into a registered project: a template book
// dropped on a project book joins the project phase (case A); a template
// sheet or detail dropped on a project book or sheet joins that book (cases
// B and C); a template book without children dropped on a project sheet
// becomes a detail of that sheet's book (case D). Files are copied under the
// project names; worksheets are copied into the project workbook through the
// workbook layer. Each drop writes its files first and its rows in one
// transaction; a failure takes the files back.

#include "platform/db/database.h"
#include "projects/wizard_papers.h"

#include <QString>
#include <QStringList>

namespace ad::projects {

struct DockSource {
    QString set;
    QString phase;
    QString book;
    QString sheet;  // empty: the book itself
};

struct DockTarget {
    QString phase;
    QString book;
    QString sheet;  // empty: dropped on the book
};

class PaperDocker {
public:
    // root: the template root; sourcepath: SOURCE/ (for the blank workbook).
    PaperDocker(db::Database &project, db::Database &system, QString root, QString workpath, QString key,
                QString sourcepath);

    // False when the drop does not apply (a book with children on a sheet,
    // a workbook on a sheet, no target book). Throws papers::PaperError
    // ("模板名重复" for a paper already there) or db::DbError; nothing is
    // changed then.
    bool dock(const DockSource &source, const DockTarget &target);

    // The phases of the project's books, and a project phase's tree.
    static QStringList projectPhases(db::Database &project);
    static QVector<BookEntry> projectBooks(db::Database &project, const QString &phase);
    // A template phase's tree, books with their sheets and details.
    static QVector<BookEntry> templateBooks(db::Database &system, const QString &set, const QString &phase);

private:
    bool dockBook(const DockSource &source, const DockTarget &target);
    bool dockSheet(const DockSource &source, const DockTarget &target);
    bool dockBookAsDetail(const DockSource &source, const DockTarget &target);
    QString templatePath(const DockSource &source, const QString &fileName) const;
    QString projectPath(const QString &phase, const QString &book, int kind, const QString &detail = {}) const;

    db::Database &m_project;
    db::Database &m_system;
    QString m_root;
    QString m_workpath;
    QString m_key;
    QString m_sourcepath;
};

} // namespace ad::projects
