#pragma once

#include "app/app_state.h"
#include "import/text_definitions.h"
#include "platform/db/database.h"
#include "platform/sources/text_source.h"

#include <QDialog>
#include <functional>

class QProgressBar;

namespace ad::import {

// One stored import specification: how the files of one kind are laid out
// and which table of the template database receives them. Kept in the
// template's text-import database (tables import_specs and
// import_spec_columns) in place of Access's own specifications.
struct TextImportSpec {
    QString name;  // drgg; also the receiving table
    sources::TextLayout layout;
};

namespace text_import_specs {
// Creates the import-specification tables in a template database when missing.
void ensureTables(db::Database &templateDb);
// Saves (replaces) a specification and creates its receiving table when missing.
void save(db::Database &templateDb, const TextImportSpec &spec);
std::optional<TextImportSpec> load(db::Database &templateDb, const QString &name);
} // namespace text_import_specs

// "#" stands for exactly one character; "*" and "?" as in file names;
// letter case does not matter.
bool matchesTextPattern(const QString &pattern, const QString &fileName);

// Loads a template's text files into the run copy of its text-import
// database: for each specification of the template (zwbinputk2, in bh
// order) the files matching its patterns (zwbinputk1) replace the rows of
// that import specification's table.
class TextImporter {
public:
    struct Result {
        QStringList imported;                     // file names
        QStringList skipped;                      // "file: reason"
        QMap<QString, qint64> rowsBySpecification;
        // Specifications no file of the folder matched, with their file
        // names: their tables stay as the template database holds them.
        QMap<QString, QStringList> unmatched;
        QMap<QString, QStringList> filesBySpecification;  // the files imported into each
        bool noSpecifications = false;            // the template defines none
        // Where each row of a specification's table came from: the file
        // (by its first row, 1-based) and the line of that file.
        struct RowLines {
            QStringList files;
            QVector<qint64> firstRows;
            QVector<qint64> lines;  // by row, from the first
        };
        QMap<QString, RowLines> linesBySpecification;
        QStringList notes;  // what reading the files noted (a last line without its end)
    };

    // A conversion template's text source: DATA/<模板>文本导入模板库.db copied
    // to the project's work folder and filled there.
    TextImporter(db::Database &system, const QString &datapath, const QString &workpath, const QString &mbmc,
                 const QString &folder);
    // Any definition tables, template database and run copy.
    TextImporter(db::Database &system, TextDefinitionTables tables, QString templateDb, QString runDb, QString mbmc,
                 QString folder);
    // Throws db::DbError / sources::SourceError with the message to show.
    Result run(const std::function<void(int percent)> &progress = {});

private:
    qint64 importFile(db::Database &target, const TextImportSpec &spec, const QString &file, Result &result);

    db::Database &m_system;
    TextDefinitionTables m_tables;
    QString m_templateDb, m_runDb, m_mbmc, m_folder;
};

// The small "文本导入" dialog with a gauge: starts the import a moment after
// it shows, reports what could not be imported and closes itself.
class Tzwbzhf2 : public QDialog {
    Q_OBJECT
public:
    Tzwbzhf2(db::Database &system, const app::AppState &state, const QString &zwbzh2_path, const QString &zwbzh2_mbmc,
             QWidget *parent = nullptr);
    // Every file was imported (after exec()).
    bool complete() const { return m_complete; }

private:
    void runImport();

    db::Database &m_system;
    const app::AppState &m_state;
    QString zwbzh2_path;
    QString zwbzh2_mbmc;
    QProgressBar *m_gauge;
    bool m_complete = false;
};

} // namespace ad::import
