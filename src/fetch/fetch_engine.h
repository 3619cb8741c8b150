#pragma once
// The fetch-formula engine: one Tzworkf1 per workspace command, given its
// inputs in a FetchContext, prepared by zini(), used for one operation
// (write one formula, run one paper) and dropped. The evaluators that later
// work adds (column, group, Word papers, statements, formula dialogs) plug
// in through FetchHooks.

#include "fetch/formula_text.h"
#include "fetch/prepared_queries.h"
#include "platform/db/database.h"
#include "platform/office/cell_ref.h"
#include "platform/office/document.h"
#include "platform/office/workbook.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ad::office {
class Appbook;
class Appword;
} // namespace ad::office

namespace ad::fetch {

// A run or a write refused or failed; the message is for the auditor and
// names sheet, cell and reason where there is one.
class FetchError : public std::runtime_error {
public:
    explicit FetchError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The hand-over values of one engine: what the workspace command sets, the
// month list, the project values the special formulas show and what the
// formula dialogs leave behind.
struct FetchContext {
    // the selected paper
    QString zwork1_sjjdname;   // phase
    QString zwork1_bookname;   // book ("X@" / "X-Y" for Word papers)
    QString zwork1_sheetname;  // sheet, or empty
    int zwork1_dglx = 0;       // 1 Excel book, 2 and 3 Word, 4 Excel sheet
    bool zwork1_dqy = false;   // 取数只取当前页
    int zwork1_qdbz = 1;       // -1: nothing is written
    // ComboBox2: the month list and the current month's index (-1 none)
    QStringList months;
    int monthIndex = -1;
    // the open project
    QString workpath;  // with the trailing '/'
    QString key;       // project key (client + period key)
    QString dwmc, sjnd, xmmc, hyname, zxr;
    // Time of the run for "取日期---"; invalid = now.
    QDateTime clock;
    // A run of one named sheet only (adtool --sheet); empty = as zwork1_dqy says.
    QString runSheet;
    // Where a Word formula is written or read: paragraph and offset.
    office::TextRange wordAt;
    // results of the formula dialogs
    QString zwork1_sjk;
    bool zwork1_btyn = false;
    QString zwork1_gzsjjdname, zwork1_gzbookname, zwork1_gzqy;
    bool zwork1_gzdqbook = false;
    int zwork1_gzyfindex = -1, zwork1_gzyfpos = 0;
    int zwork1_bbtzyx = 0, zwork1_bbxd = 0, zwork1_bbkmsx = 0, zwork1_bbqccol = 0, zwork1_bbqmcol = 0,
        zwork1_bbbtcol = 0;
    QString zwork1_tzyn, zwork1_cflyn;
    int zwork1_bblx = -1;  // statement stage of the last run
    // Size of the Excel selection a note or issue covers; 0 = the paper
    // window's selection.
    int selectionRows = 0, selectionColumns = 0;

    QString currentMonth() const { return monthIndex >= 0 && monthIndex < months.size() ? months[monthIndex] : QString(); }
};

class Tzworkf1;

// Evaluators and dialogs that other work provides; unset ones say so.
struct FetchHooks {
    // Shows the dialog of a formula kind on the engine's Memo1 and sets
    // zwork1_qdbz and the dialog's results; false when the kind has none yet.
    std::function<bool(Tzworkf1 &, int kind)> dialog;
    // Column (kind 1) and group (kind 2) evaluators on one formula cell.
    std::function<void(Tzworkf1 &, office::Worksheet &, office::CellPos)> zlqs, zfzqs;
    // The statement stage of a 会计报表 book (stage in ctx.zwork1_bblx).
    std::function<void(Tzworkf1 &, const QString &book)> statementStage;
    // The adjustment roll-up before kind-5 sources are read.
    std::function<void(Tzworkf1 &)> zssphbinsertcol;
    // The run of a Word paper.
    std::function<void(Tzworkf1 &, const QString &book)> zdgqsword;
    // Writing kinds 4 to 6 with their tables and location rows.
    std::function<void(Tzworkf1 &, int kind)> entryAndLocation;
};
FetchHooks &fetchHooks();

// A result as a formula writes it into text: numbers in general format
// with up to 15 significant digits, NULL as nothing.
QString numberText(double v);
QString valueText(const QVariant &v);

inline const QString kNotBuilt = QStringLiteral("该功能尚在建设中。");

// What a run did: formulas evaluated, and what it passed over.
struct RunReport {
    bool ran = false;       // the paper was an Excel paper of the index
    int formulas = 0;
    int cellsWritten = 0;   // blocks' cells included
    int blocks = 0;         // column and group blocks laid out
    int blockRows = 0;      // their rows, title rows included
    QStringList notes;      // formulas left to evaluators not built yet
    // "完成取数：2个公式，31个单元格，2个数据块共26行"
    QString summary() const;
};

// What the column and group evaluators wrote, added up by the run.
struct BlockTally {
    int cells = 0, blocks = 0, rows = 0;
};

class Tzworkf1 {
public:
    Tzworkf1(db::Database &project, office::Appbook &excel, FetchContext &context,
             office::Appword *word = nullptr);

    FetchContext &ctx;
    db::Database &project() { return m_db; }
    office::Appbook &excel() { return m_excel; }

    // Questions and messages; the workspace leaves the dialog service, adtool
    // and tests answer themselves.
    std::function<bool(const QString &)> confirm;
    std::function<void(const QString &)> message;

    // Buffers: the formula text being written, read or evaluated.
    QStringList Memo1, Memo2;
    QString paperPrefix, statementPrefix;

    void zini();

    // ---- writing
    void zsetexeclgs(int kind);
    // Writes a whole formula text at the place, as a dialog would leave it.
    void writeFormulaText(const QString &text);

    // ---- running
    RunReport RUN();
    void zdgqs(double &number, QString &text);
    bool zgzdgqs(QVector<QVector<office::CellValue>> &value);
    // The workbook a paper-area formula in Memo1 reads; nullptr when none.
    office::Workbook *areaSourceBook();
    // zdgqs met a numeric take (its figure is meant even when 0).
    bool tookNumber() const { return m_lastNumeric; }
    office::Appword *word() const { return m_word; }
    // Writes a built text as the comment at the place prepared by the
    // dispatcher and saves an Excel paper.
    void writeAtPlace(int kind, const QString &text, int estimate);

    // ---- dictionary look-ups
    void zcallklxknamee(const QString &source, QString &knamec, QString &klx, QString &knamee);
    void zcallklxknamekzdzdlx(const QString &knamec, int klx, int &zdlx, QString &zdnamee, const QString &zdnamec);
    void zcallzdnamec(const QString &knamec, int klx, QString &zdnamec, const QString &zdnamee);
    void zcallklxknamekzdzdlxe(const QString &knamec, int klx, int &zdlx, QString &zdnamee, const QString &name);
    // WHERE lines of the condition lines first..last of Memo1.
    void zwhere(int klx, const QString &knamec, QStringList &lines, int last, int first);
    // Column queries kept prepared for the engine's operation; zini drops them.
    PreparedQueries &preparedQueries() { return m_prepared; }

    // ---- paper index registration
    void zinsertbookname(const QString &phase, const QString &book, const QString &number);
    void zinsertbooksheetname(const QString &phase, const QString &book, const QString &file);
    void zinsertsheetname(const QString &phase, const QString &book, const QString &type, int number,
                          const QString &sheet);

    // ---- carriers
    static void zsetcommmemo1(office::Worksheet &sheet, int n, const QString &text, office::CellPos cell);
    // 1-based index of the comment at a place of the document, 0 when none.
    static int zwordgetcomment(const office::Document &doc, const office::TextRange &at);
    static void zwordcommentdel(office::Document &doc, const office::TextRange &at);
    // A cell's formula text, empty without a comment.
    static QString cellFormula(const office::Worksheet &sheet, office::CellPos cell);

    // Paper file of a book of a phase (with extension).
    QString paperFile(const QString &phase, const QString &book, bool word = false) const;

    // Column and group formulas insert and delete rows: before they change
    // a sheet's shape, the run keeps what a failure must put back.
    void keepSheetShape(office::Worksheet &sheet);
    // Before a block rewrites its hidden name: a failure puts the
    // workbook's names back.
    void keepNames(office::Workbook &book);
    BlockTally blockTally;
    // The run's report while a statement stage computes a book (which adds
    // its formulas and cells to it); nullptr otherwise.
    RunReport *statementReport = nullptr;

    // The sheet and cell being run, for messages and 取索引号.
    office::Worksheet *currentSheet() const { return m_sheet; }
    office::Workbook *currentBook() const { return m_book; }

private:
    void runSheet(office::Worksheet &sheet, RunReport &report);
    void runComment(office::Worksheet &sheet, const office::Comment &comment, RunReport &report);
    QString where(const office::Worksheet &sheet, office::CellPos cell) const;
    office::Workbook *openPaper(const QString &file, bool &opened);
    QString buildText(int kind, int &estimate);
    bool readOldText(int &oldKind);
    // The steps every write shares; false: stop, nothing is written.
    bool prepareWrite(int kind);
    QVector<QVariantList> rows(const QString &sql, const QVariantList &params = {});
    bool tableExists(const QString &table);
    void writeCell(office::Worksheet &sheet, office::CellPos p, const office::CellValue &v);
    void undoWrites(office::Workbook *book, bool opened, bool wasSaved);

    struct Undo {
        office::Worksheet *sheet;
        office::CellPos pos;
        office::CellValue value;
        QString formula;
        std::shared_ptr<office::Workbook> shape;  // the whole sheet, when its rows moved
        std::optional<QList<office::DefinedName>> names;  // the book's names, before a block changed one
    };

    db::Database &m_db;
    office::Appbook &m_excel;
    office::Appword *m_word;
    office::Workbook *m_book = nullptr;       // book2 of a run
    office::Worksheet *m_sheet = nullptr;     // the sheet being run
    office::Document *m_doc = nullptr;        // Doc1 of a Word write
    QHash<QString, QStringList> m_sources;    // source line → display name, kind, table
    QHash<QString, QPair<int, QString>> m_fields;  // target|kind|field → type, physical name
    QHash<QString, QStringList> m_wheres;     // condition lines → WHERE lines
    QHash<QString, bool> m_tables;            // physical table → exists
    QHash<QString, QString> m_translations;   // statement → its SQLite form
    PreparedQueries m_prepared{m_db};
    std::vector<Undo> m_undo;                 // cells a run wrote, to put back on failure
    bool m_lastNumeric = false;               // zdgqs met a numeric take
    bool m_keepShapes = false;                // a failed run cannot reload the paper
    QString m_oldRowMemory;                   // "已取行数：" of the block formula being replaced
};

} // namespace ad::fetch
