// Copy and send of a query result, as a result grid's popup does it.
#include "command.h"

#include "app/app_state.h"
#include "app/copy_and_send.h"
#include "install/installer.h"
#include "ledger/derived_tables.h"
#include "platform/db/query_model.h"
#include "platform/office/appbook.h"
#include "platform/ui/data_grid.h"
#include "projects/audit_wizard.h"
#include "projects/copy_and_send_wiring.h"
#include "projects/office_servers.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>

namespace {

using ad::ui::DataGrid;

// Turns a comma-separated list counted from 1 into indexes counted from 0: "2,3" gives 1 and 2.
// Empty parts are skipped before the count is checked, so "2,,3" passes as two numbers. A negative
// count accepts a list of any length, including an empty one.
QList<int> numbers(const QString &text, int count)
{
    QList<int> out;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        // Zero and negative numbers are refused together with text that isn't a number, because n
        // - 1 would give a negative index.
        if (!ok || n < 1)
            throw adtool::UsageError{QStringLiteral("“%1”不是从 1 起的序号").arg(part)};
        out << n - 1;
    }
    if (count >= 0 && out.size() != count)
        throw adtool::UsageError{QStringLiteral("“%1”应有 %2 个序号").arg(text).arg(count)};
    return out;
}

// --select all | none | cell:R,C | rows:R,… | rect:TOP,LEFT,BOTTOM,RIGHT | columns:C,… (from 1)
void applySelection(DataGrid &grid, const QString &spec)
{
    QAbstractItemModel *m = grid.model();
    // Rows that a lazily loading model hasn't fetched have no valid index yet. Fetching to the end
    // first lets a row number such as 5000 be found, and lets a selection of the whole grid cover
    // the whole result.
    while (m->canFetchMore({}))
        m->fetchMore({});
    QItemSelectionModel *sm = grid.view()->selectionModel();
    const QString kind = spec.section(':', 0, 0);
    // Takes everything after the first colon, or an empty string when there is none. "cell" and
    // "rect" without numbers are then refused by the count check, while "rows" and "columns"
    // without numbers select nothing.
    const QString args = spec.section(':', 1);
    if (kind == "all") {
        grid.selectWholeGrid();
    } else if (kind == "none") {
        // clear() drops the current index as well as the selection, unlike clearSelection() in the
        // branch below.
        sm->clear();
    } else if (kind == "cell") {
        const QList<int> rc = numbers(args, 2);
        // Making a cell current through the view can also select it, so the selection is cleared
        // afterwards. clearSelection() leaves the current index in place, which gives a grid with
        // a current cell and nothing selected.
        grid.view()->setCurrentIndex(m->index(rc[0], rc[1]));
        sm->clearSelection();
    } else if (kind == "rows") {
        grid.setSelectionKind(DataGrid::SelectionKind::Rows);
        // The index in column 0 stands for its row, and the Rows flag widens it to all columns.
        // Select adds to what is already chosen, so "rows:1,3" ends with both rows selected. The
        // columns branch works the same way from row 0.
        for (int r : numbers(args, -1))
            sm->select(m->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else if (kind == "rect") {
        // Both corners are inclusive. "rect:2,1,4,3" becomes 1,0,3,2, that is, rows 1 to 3 and
        // columns 0 to 2, or nine cells.
        const QList<int> r = numbers(args, 4);
        grid.setSelectionKind(DataGrid::SelectionKind::Rectangle);
        sm->select(QItemSelection(m->index(r[0], r[1]), m->index(r[2], r[3])), QItemSelectionModel::Select);
    } else if (kind == "columns") {
        grid.setSelectionKind(DataGrid::SelectionKind::Columns);
        for (int c : numbers(args, -1))
            sm->select(m->index(0, c), QItemSelectionModel::Select | QItemSelectionModel::Columns);
    } else {
        throw adtool::UsageError{QStringLiteral("未知的选择方式“%1”").arg(spec)};
    }
}

} // namespace

// Loads the query into a grid that is never shown, applies the selection and hands the result to
// one target. The targets form an if chain, so the first match in the order of the code wins:
// --copy together with --to-paper only copies.
AD_COMMAND("send",
           "--project 项目 --sql 语句 (--copy | --to-paper 文件.xlsx --cell B5 | --intermediate 名称 | "
           "--temporary 阶段 工作表 | --vouchers-to-examine | --verification-sheet) [--titles] "
           "[--select all|none|cell:行,列|rows:行,…|rect:上,左,下,右|columns:列,…]",
           "把查询结果复制为文本，或发送至底稿、待查凭证、查证表，或另存中间库、临时底稿",
           [](adtool::Context &c) {
               using namespace ad;
               const QString home = c.requireHome();
               const QString key = adtool::takeOption(c.args, "--project");
               const QString sql = adtool::takeOption(c.args, "--sql");
               const QString select = adtool::takeOption(c.args, "--select");
               const QString toPaper = adtool::takeOption(c.args, "--to-paper");
               const QString cell = adtool::takeOption(c.args, "--cell");
               // Presence is noted before takeOption removes the option from the arguments. An
               // --intermediate with an empty name therefore still reaches its own branch instead
               // of looking as if it were absent.
               const bool hasIntermediate = c.args.contains("--intermediate");
               const QString intermediate = adtool::takeOption(c.args, "--intermediate");
               if (key.isEmpty() || sql.isEmpty())
                   throw adtool::UsageError{QStringLiteral("需要 --project 和 --sql")};
               const QString dbPath = adtool::projectDatabasePath(c, key);
               install::ensureProjectSchema(dbPath);
               auto project = db::Database::open(dbPath);

               app::AppState &s = app::state();
               // The shared state is filled before the wizard is built and before anything is
               // sent, since the send functions below are not given these folders as arguments.
               // The paths end in a slash because file names are appended to them directly.
               s.sourcepath = home + "SOURCE/";
               s.xmkey = key;
               s.workpath = home + "WORK/" + key + "/";
               // removeAll returns the number of entries removed, so one call both tests the
               // switch and strips it. --copy is handled the same way below.
               s.copyWithTitles = c.args.removeAll("--titles") > 0;
               QDir().mkpath(s.workpath);
               projects::Tfrm_mhxm wizard;
               projects::connectCopyAndSend(&wizard);

               // Whatever tables the statement names, the ledger's pass the gate.
               ledger::gateSqlText(*project, sql);
               db::QueryModel model;
               model.setQuery(project, sql);
               DataGrid grid;
               grid.setModel(&model);
               applySelection(grid, select.isEmpty() ? QStringLiteral("all") : select);
               // Builds the text only when a branch asks for it. The lambda holds the grid and the
               // state by reference, so it sees the selection applied above. The intermediate and
               // temporary branches do not use it.
               auto text = [&] { return app::GridSelectionAsText(grid, s.copyWithTitles); };

               try {
                   if (c.args.removeAll("--copy")) {
                       const app::SelectionText t = text();
                       c.out << t.text;
                       // The line count goes to the error stream so that the standard output holds
                       // just the copied text and can be piped on.
                       c.err << QStringLiteral("行数 %1\n").arg(t.lines);
                   } else if (!toPaper.isEmpty()) {
                       // Without --cell the text goes to A1. An address that can't be parsed is
                       // refused before the workbook is opened.
                       const auto at = office::parseCell(cell.isEmpty() ? QStringLiteral("A1") : cell);
                       if (!at)
                           throw adtool::UsageError{QStringLiteral("“%1”不是单元格地址（例如 B5）").arg(cell)};
                       const QString file = QFileInfo(toPaper).absoluteFilePath();
                       // execlopenfile gets the path without its extension: "/w/a.xlsx" loses five
                       // characters and becomes "/w/a". A name without the extension is passed as
                       // it is, and a negative result means the workbook could not be opened.
                       const QString stem = file.endsWith(".xlsx", Qt::CaseInsensitive) ? file.chopped(5) : file;
                       if (wizard.execlopenfile(stem) < 0)
                           throw adtool::UsageError{QStringLiteral("无法打开工作底稿：") + file};
                       office::Appbook &book = projects::sharedAppbook();
                       // sendToActiveCell takes no address, so the target cell has to be made
                       // active first. The message below asks the book for its active cell after
                       // the send, so it reports where the cell stands then, not the option's
                       // value.
                       book.setActiveCell(*at);
                       app::sendToActiveCell(book, text());
                       c.out << QStringLiteral("已发送至 %1!%2，活动单元格 %3\n")
                                    .arg(file, book.activeSheet()->name(), office::cellName(book.activeCell()));
                   } else if (hasIntermediate) {
                       // The number becomes the suffix of the name reported below: 3 gives
                       // zfindtwo3. It is fetched before the save because saveIntermediateTable
                       // expects it as an argument.
                       const int n = app::nextIntermediateNumber(*project);
                       // Covers all the model's columns, with the captions and widths of the grid.
                       // The save receives the model and not the grid's selection, so --select has
                       // no effect on this target.
                       QList<app::IntermediateColumn> columns;
                       for (int i = 0; i < model.columnCount(); ++i)
                           columns << app::IntermediateColumn{grid.columnCaption(i), true, grid.columnWidth(i)};
                       app::saveIntermediateTable(*project, model, columns, n, intermediate);
                       c.out << QStringLiteral("已保存中间结果库 zfindtwo%1（%2）\n").arg(n).arg(intermediate);
                   } else if (const int i = c.args.indexOf("--temporary"); i >= 0) {
                       // The option needs two values after it. With --temporary at index 0 and
                       // three arguments, 0 + 2 is below 3 and passes; with two arguments it
                       // isn't, and the command stops before c.args[i + 2] would run past the end.
                       if (i + 2 >= c.args.size())
                           throw adtool::UsageError{QStringLiteral("--temporary 需要阶段和工作表名称")};
                       const QString phase = c.args[i + 1], sheet = c.args[i + 2];
                       if (!app::saveTemporaryPaper(*project, grid, sql, phase, sheet)) {
                           c.out << QStringLiteral("未保存\n");
                           return 1;
                       }
                       c.out << QStringLiteral("已存入 %1 工作表 %2\n")
                                    .arg(s.workpath + key + "-" + phase + QStringLiteral("-临时底稿.xlsx"), sheet);
                   } else if (c.args.contains("--vouchers-to-examine") || c.args.contains("--verification-sheet")) {
                       // When both options are given, --vouchers-to-examine wins.
                       const auto paper = c.args.contains("--vouchers-to-examine")
                                              ? app::FixedPaper::VouchersToExamine
                                              : app::FixedPaper::VerificationSheet;
                       app::sendToFixedPaper(*project, paper, text());
                       c.out << QStringLiteral("已发送至 %1\n")
                                    .arg(s.workpath + key + QStringLiteral("-审计报告-") + app::fixedPaperBook(paper) +
                                         ".xlsx");
                   } else {
                       throw adtool::UsageError{QStringLiteral("需要 --copy、--to-paper、--intermediate、--temporary、"
                                                               "--vouchers-to-examine 或 --verification-sheet")};
                   }
               } catch (const app::CopyAndSendError &e) {
                   // A failed send is reported by its message, the shared workbooks are closed and
                   // the exit code is 1. A UsageError thrown in a branch is not caught here and
                   // goes on to the caller.
                   c.err << e.message << "\n";
                   projects::sharedAppbook().closeAll();
                   return 1;
               }
               projects::sharedAppbook().closeAll();
               return 0;
           });
