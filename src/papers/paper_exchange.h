#pragma once
// Moving papers out of and into a project through the installation's
// output/ and input/ folders, under their exchange names (the project file
// name without the leading key), so that a paper finds its phase and book
// again in another project.

#include "papers/paper_index_writer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ad::papers {

struct ExportResult {
    QStringList copied; // exchange names now in output/
    QStringList failed; // "name：reason"
};

class PaperExporter {
public:
    // site.phase is the phase whose papers are taken; installpath ends with '/'.
    PaperExporter(db::Database &project, QString installpath, PaperSite site);

    QString outputFolder() const { return m_installpath + "output/"; }
    // Kind of a node of the paper tree: the book's kind without child, else
    // the kind of the book's sheet or detail row; 0 when there is none.
    int kindOf(const QString &book, const QString &child = {}) const;
    // Copies the files of one node of the paper tree to output/.
    ExportResult exportNode(const QString &book, int kind, const QString &child = {}) const;
    // Deletes an exported file; false when it was already gone.
    bool removeExported(const QString &exchangeName) const;

private:
    db::Database &m_db;
    QString m_installpath;
    PaperSite m_site;
};

// An exchange file name read back.
struct ExchangeName {
    QString fileName;
    QString phase, book, detail;
    int kind = 0;    // 1 workbook, 2 Word book, 3 Word detail; 0 when refused
    QString refusal; // why the name is not a paper name
};
ExchangeName parseExchangeName(const QString &fileName);

struct ImportReport {
    QStringList imported;       // exchange names now in the project
    QStringList refused;        // "name：reason"
    QStringList unknownPhases;  // imported papers whose phase the project lacks
};

class PaperImporter {
public:
    PaperImporter(db::Database &project, QString installpath, QString workpath, QString key);

    QString inputFolder() const { return m_installpath + "input/"; }
    // Word documents, then workbooks, each in name order.
    QList<ExchangeName> scan() const;
    // Papers of the list whose project file exists already.
    QStringList existing(const QList<ExchangeName> &files) const;
    // Copies each paper and writes its index rows, paper by paper: the file
    // first, then its rows in one transaction (a failure takes the file back).
    ImportReport run(const QList<ExchangeName> &files, const std::function<void(int percent)> &progress = {});
    // Deletes every file below input/, keeping the folders.
    void emptyInput() const;

private:
    void importOne(const ExchangeName &f, int position);

    db::Database &m_db;
    QString m_installpath, m_workpath, m_key;
};

} // namespace ad::papers
