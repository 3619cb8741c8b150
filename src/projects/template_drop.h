#pragma once
// Dropping a paper of a template set into a phase of the open project: a
// template book becomes a book of the phase with the template's numbers, its
// sheet rows and every file it has; a template sheet dropped on a sheet of a
// project book joins that book (a worksheet is copied into its workbook).

#include "papers/paper_adding.h"
#include "projects/wizard_papers.h"

#include <QStringList>
#include <functional>

namespace ad::office {
class Appbook;
}

namespace ad::projects {

struct TemplatePaper {
    QString set;
    QString phase;  // the template phase
    QString book;
    QString sheet;  // empty for a book
};

struct DropTarget {
    QString book;   // the project node under the drop; empty = empty space
    QString sheet;  // set when the node is a sheet
};

enum class DropOutcome { Ignored, Added, Kept };

class TemplateDropper {
public:
    TemplateDropper(db::Database &project, db::Database &system, QString installpath, papers::PaperSite site,
                    office::Appbook &excel);

    // Asked before a paper of the same name is replaced; No keeps it.
    std::function<bool(const QString &question)> confirmReplace;
    // Called with a file before it is removed, so windows showing it close.
    std::function<void(const QString &file)> release;

    // Ignored: the drop does not apply (same phase, a sheet on a book, a
    // book on a sheet). Throws PaperError when the template or a file is
    // missing or a write fails; nothing of the project is changed then.
    DropOutcome drop(const TemplatePaper &paper, const DropTarget &target);

    // The template sets that have phases, and one set's phases, books and sheets.
    static QStringList templateSets(db::Database &system);
    static QStringList templatePhases(db::Database &system, const QString &set);
    static QVector<BookEntry> templateBooks(db::Database &system, const QString &set, const QString &phase);

private:
    DropOutcome dropBook(const TemplatePaper &paper);
    DropOutcome dropSheet(const TemplatePaper &paper, const QString &targetBook);
    QString templateFile(const TemplatePaper &paper, const QString &book, int kind, const QString &detail) const;

    db::Database &m_project;
    db::Database &m_system;
    QString m_installpath;
    papers::PaperSite m_site;
    office::Appbook &m_excel;
};

} // namespace ad::projects
