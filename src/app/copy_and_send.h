#pragma once
// The copy-and-send service of the result grids: the selection as
// tab-separated text, the clipboard copy, pasting into the open working
// paper and the two fixed papers, saving as an intermediate table and as a
// worksheet of the temporary paper. Plain functions over a grid, a database
// and the spreadsheet application; the forms only ask and call them.

#include "platform/db/database.h"

#include <QString>
#include <functional>

namespace ad::ui {
class DataGrid;
}
namespace ad::db {
class QueryModel;
}
namespace ad::office {
class Appbook;
}

namespace ad::app {

// The selection text and the number of lines that the paper sends move the
// cell cursor by.
struct SelectionText {
    QString text;
    int lines = 0;
};

// What the grid's selection kind selects, as text: nothing selected gives the
// current cell; selected rows, a rectangle, selected columns or the whole grid
// give their lines, with a title line when `withTitles` (and, for columns and
// the whole grid, the footer lines). The grid keeps its current cell and
// scroll position.
SelectionText GridSelectionAsText(ui::DataGrid &grid, bool withTitles);

// Puts text on the clipboard as plain text; empty text leaves it empty.
void putOnClipboard(const QString &text);

// What the shell reaches of the audit wizard and the shared spreadsheet
// application. The program start fills them in; tests may set their own.
struct CopyAndSendHooks {
    std::function<office::Appbook *()> appbook;
    // Position of the open workbook of a paper path (without extension), -1.
    std::function<int(const QString &path)> zfindappbookitem;
    // Opens the paper path's workbook; its position, or -1.
    std::function<int(const QString &path)> execlopenfile;
    // The audit wizard's active phase.
    std::function<QString()> currentPhase;
};
CopyAndSendHooks &copyAndSendHooks();

// A send or save that could not be done; the message is for the auditor.
struct CopyAndSendError {
    QString message;
};

// Pastes the text at the active cell of the active worksheet, puts the
// active cell in the same column `lines` + 1 rows below and saves the
// workbook. False, with nothing done, when no worksheet is active.
bool sendToActiveCell(office::Appbook &appbook, const SelectionText &t);

// The two fixed papers of the phase 审计报告 that sends append to.
enum class FixedPaper { VouchersToExamine, VerificationSheet };
// Enters the paper in the project's paper index, opens or creates its
// workbook (from the blank workbook of the SOURCE folder) and pastes: below
// the active cell in column A for 待查会计凭证, at the active cell for 查证表.
void sendToFixedPaper(db::Database &project, FixedPaper paper, const SelectionText &t);
// The paper's book name, for messages and tests.
QString fixedPaperBook(FixedPaper paper);

// ---- intermediate tables ("中间库", kind 2 of the query dictionary)

// Number of the next intermediate table: one more than the highest kind-2
// number, 1 for the first.
int nextIntermediateNumber(db::Database &project);
// The dictionary's width value of a grid column: pixels / 8, halves to even.
int intermediateWidth(int pixels);

// A grid column as the dictionary records it; column i shows field i.
struct IntermediateColumn {
    QString caption;
    bool visible = true;
    int width = 64;  // pixels
};
// Copies every record of the dataset into table zfindtwo<n> (replacing one
// of that name) with the dataset's field names and types, and registers it
// with its titled, visible fields. All or nothing. Returns the number of
// records saved; `progress` hears the share done (0..100) as it goes.
int saveIntermediateTable(db::Database &project, db::QueryModel &dataset, const QList<IntermediateColumn> &columns,
                          int n, const QString &name, const std::function<void(int percent)> &progress = {});

// ---- the temporary paper ("临时底稿") of a phase

// The project's phases in their order.
QStringList projectPhases(db::Database &project);
// Saves what the grid shows as a new last worksheet `sheetName` of the
// phase's temporary paper and enters it in the paper index. Selected rows, a
// rectangle or selected columns go as selected; otherwise the whole grid,
// with its caption row, is selected and saved, unless `datasetSql` has no
// line with FROM. The first row is bold. False when nothing was saved.
bool saveTemporaryPaper(db::Database &project, ui::DataGrid &grid, const QString &datasetSql, const QString &phase,
                        const QString &sheetName);

} // namespace ad::app
