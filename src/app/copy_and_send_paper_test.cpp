/*
 * Tests the ways a grid's contents reach workbooks: pasting at the active cell, appending to the
 * two fixed papers, and adding worksheets to a phase's temporary paper. The fixture points the
 * shared application state and the hooks at a temporary folder and its own spreadsheet object, and
 * puts the old values back afterwards. Results are mostly checked by reopening the saved file, so
 * a paste that was never written to disk fails. Modal dialogs are driven by zero-delay timers that
 * are armed before the call that opens the dialog and fire inside its event loop.
 */
#include "app/app_state.h"
#include "app/copy_and_send.h"
#include "app/copy_and_send_forms.h"
#include "app/temporary_paper_dialog.h"
#include "platform/db/query_model.h"
#include "platform/office/appbook.h"
#include "platform/ui/data_grid.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::app;
using office::CellPos;

namespace {

// A project with a working folder, the shared spreadsheet application of the
// test, and a grid of five vouchers.
class PaperSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        // State and hooks are shared by the whole process, so both are copied here before being
        // changed and put back in TearDown().
        saved = state();
        state().sourcepath = install.sourcePath();
        state().xmkey = QStringLiteral("甲公司202301202312");
        state().workpath = install.workPath() + state().xmkey + "/";
        state().fsbtw = false;
        state().copyWithTitles = true;
        QDir().mkpath(state().workpath);
        hooks = copyAndSendHooks();
        // The hooks capture this fixture and must not outlive it.
        copyAndSendHooks().appbook = [this] { return &appbook; };
        copyAndSendHooks().zfindappbookitem = [this](const QString &path) { return appbook.findByTitle(path); };
        // Papers are addressed by a path without extension. Setting that path as the title is what
        // lets the zfindappbookitem hook find the workbook once it is open.
        copyAndSendHooks().execlopenfile = [this](const QString &path) {
            const int pos = appbook.open(path + ".xlsx");
            if (pos < 0)
                return -1;
            appbook.item(pos)->setTitle(path);
            return pos;
        };
        project = db::Database::openMemory();
        project->exec("CREATE TABLE zsjjdk1 (sjjdname TEXT, jdbh INTEGER DEFAULT 0);"
                      "CREATE TABLE zsjk1 (sjjdname TEXT, bookname TEXT, bookbh INTEGER DEFAULT 0, "
                      "onlyone INTEGER DEFAULT 0, jdbh INTEGER DEFAULT 0);"
                      "CREATE TABLE zsjk2 (sjjdname TEXT, bookname TEXT, sheetname TEXT, sheetbh INTEGER DEFAULT 0, "
                      "sheetlx TEXT, bookbh INTEGER DEFAULT 0, jdbh INTEGER DEFAULT 0, sy1 TEXT, sy2 TEXT);"
                      "CREATE TABLE pz (pzh INTEGER, zy TEXT, je REAL);"
                      "INSERT INTO pz VALUES (1,'收款',100),(2,'付款',200.5),(3,'转账',300),(4,'提现',400),(5,'存现',500)");
        model.setQuery(project, "SELECT pzh, zy, je FROM pz ORDER BY pzh");
        grid.setModel(&model);
    }
    void TearDown() override
    {
        // Closes the workbooks while their folder still exists; install is declared first and
        // therefore destroyed last.
        appbook.closeAll();
        copyAndSendHooks() = hooks;
        state() = saved;
    }
    office::Workbook *openPaper(const QString &name, CellPos active)
    {
        // The new file is saved and released in its own block before the spreadsheet object opens
        // it. The title follows the same rule as in the execlopenfile hook, and the returned
        // pointer belongs to appbook.
        const QString path = state().workpath + name;
        {
            auto wb = office::Workbook::create(path + ".xlsx", QStringLiteral("底稿"));
            wb->save();
        }
        office::Workbook *wb = appbook.item(appbook.open(path + ".xlsx"));
        wb->setTitle(path);
        appbook.setActiveCell(active);
        return wb;
    }
    void selectAllRows()
    {
        grid.view()->selectAll();
    }
    void selectCurrentCell(int row, int column)
    {
        // Making a cell current normally selects it as well, so the selection is cleared second.
        // What remains is a current cell with nothing selected.
        grid.view()->setCurrentIndex(model.index(row, column));
        grid.view()->clearSelection();
    }
    QString cell(const QString &file, const QString &sheet, int row, int col)
    {
        // Opens the file afresh, so it sees what was saved and not what the open workbook holds in
        // memory.
        auto wb = office::Workbook::open(file);
        return wb->sheet(sheet)->displayText(row, col);
    }

    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    AppState saved;
    CopyAndSendHooks hooks;
    office::Appbook appbook;
    db::DatabasePtr project;
    db::QueryModel model;
    ui::DataGrid grid;
};

} // namespace

// A single cell pasted at row 5 fills that row, gets no title line and moves the active cell to
// row 6. Five rows with a title fill rows 5 to 10 and columns 2 to 4, and the active cell goes to
// row 12, leaving one empty row between blocks.
TEST_F(PaperSend, PastesAtTheActiveCellMovesBelowAndSaves)
{
    struct Case {
        const char *what;
        bool rows;
        CellPos lastFilled;
        CellPos next;
    } cases[] = {
        {"single current cell", false, {5, 2}, {6, 2}},
        {"five rows with a title line", true, {10, 4}, {12, 2}},
    };
    for (const Case &c : cases) {
        office::Workbook *wb = openPaper(QStringLiteral("底稿%1").arg(int(c.rows)), {5, 2});
        if (c.rows)
            selectAllRows();
        else
            selectCurrentCell(1, 1);
        // Old text makes the check below meaningful: after a paste the clipboard must have been
        // emptied.
        QGuiApplication::clipboard()->setText("旧内容");
        Tzcopyandfsf form(&grid, &model, project);
        form.zfs();
        EXPECT_EQ(appbook.activeCell(), c.next) << c.what;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "") << c.what;
        const QString file = wb->path();
        EXPECT_TRUE(wb->saved()) << c.what;
        EXPECT_EQ(cell(file, "底稿", 5, 2), c.rows ? "pzh" : "付款") << c.what;
        EXPECT_NE(cell(file, "底稿", c.lastFilled.row, c.lastFilled.col), "") << c.what;
        // The cell under the last filled one must be empty, which catches a paste that runs one
        // row too long.
        EXPECT_EQ(cell(file, "底稿", c.lastFilled.row + 1, c.lastFilled.col), "") << c.what;
        if (c.rows) {
            EXPECT_EQ(cell(file, "底稿", 10, 4), "500") << c.what;
        }
    }
}

// The check for an open paper comes before anything touches the clipboard, so its old text has to
// survive.
TEST_F(PaperSend, WithoutAnOpenPaperNothingIsPasted)
{
    selectAllRows();
    QGuiApplication::clipboard()->setText("旧内容");
    Tzcopyandfsf form(&grid, &model, project);
    form.zfs();
    EXPECT_TRUE(dialogs->said("没有打开工作底稿"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "旧内容");
}

// Covers both buttons with and without the tick. The tick is stored even when 放弃 is pressed, while
// the paste depends on the button alone.
TEST_F(PaperSend, TheConfirmationSetsSendWithoutAsking)
{
    struct Case {
        const char *what;
        bool paperOpen, tick;
        const char *button;
        bool sent, fsbtw;
    } cases[] = {
        {"确定 unticked", true, false, "Button1", true, false},
        {"放弃 ticked", true, true, "Button2", false, true},
        {"确定 ticked", true, true, "Button1", true, true},
        {"no paper: closes itself", false, false, nullptr, false, false},
    };
    // Numbers the files so that each case gets a fresh paper and cannot read the paste of an
    // earlier one.
    int n = 0;
    for (const Case &c : cases) {
        state().fsbtw = false;
        dialogs->shown.clear();
        office::Workbook *wb = c.paperOpen ? openPaper(QStringLiteral("确认%1").arg(n++), {3, 1}) : nullptr;
        // Papers from the earlier cases are still open and would otherwise count as the target.
        if (!c.paperOpen)
            appbook.closeAll();
        selectCurrentCell(0, 1);
        Tzcopyandfsf form(&grid, &model, project);
        QString label;
        if (c.button)
            QTimer::singleShot(0, &form, [&] {
                // By the time the timer fires the dialog has been shown, so showEvent() has
                // already written the label.
                label = form.Label1()->text();
                form.CheckBox1()->setChecked(c.tick);
                form.findChild<QPushButton *>(c.button)->click();
            });
        form.sendToPaper();
        EXPECT_EQ(state().fsbtw, c.fsbtw) << c.what;
        if (wb) {
            EXPECT_EQ(label, "将发送至" + wb->fileName() + "-底稿 是否做?") << c.what;
            EXPECT_EQ(wb->sheet(0)->displayText(3, 1), c.sent ? "收款" : "") << c.what;
        } else {
            EXPECT_TRUE(dialogs->said("没有打开工作底稿")) << c.what;
        }
    }
    // Once set, a send pastes without the dialog.
    office::Workbook *wb = openPaper("直接", {2, 2});
    state().fsbtw = true;
    selectCurrentCell(4, 1);
    // No timer is armed to press a button, so this call returns only because the stored setting
    // skips the dialog.
    Tzcopyandfsf(&grid, &model, project).sendToPaper();
    EXPECT_EQ(wb->sheet(0)->displayText(2, 2), "存现");
}

// The first send creates a paper and its index rows; the second must find the paper and append to
// it. Vouchers go twice and verification once, to tell the two situations apart.
TEST_F(PaperSend, FixedPapersAreCreatedOnceAndAppendBelow)
{
    // Stale worksheet entries for both papers; creating the papers has to clear them, as the count
    // of 0 below shows.
    project->exec("INSERT INTO zsjk2 (sjjdname, bookname, sheetname) VALUES ('审计报告', '待查会计凭证', '旧表'), "
                  "('审计报告', '查证表', '旧表')");
    QMenu menu;
    addCopyAndSendActions(menu, &grid, &model, project,
                          {CopyAndSendItem::SendToVouchers, CopyAndSendItem::SendToVerification}, "查询");
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "发送至待查凭证");
    EXPECT_EQ(menu.actions()[1]->text(), "发送至查证表");
    selectCurrentCell(0, 0);  // the command selects every row itself
    menu.actions()[0]->trigger();
    menu.actions()[0]->trigger();
    menu.actions()[1]->trigger();

    EXPECT_EQ(project->rows("SELECT sjjdname, bookname, jdbh, bookbh, onlyone FROM zsjk1 ORDER BY bookbh"),
              (QVector<QVariantList>{{"审计报告", "待查会计凭证", 6, 2, 1}, {"审计报告", "查证表", 6, 3, 1}}));
    // Both papers belong to the same phase, which must be entered once only.
    EXPECT_EQ(project->rows("SELECT sjjdname, jdbh FROM zsjjdk1"), (QVector<QVariantList>{{"审计报告", 6}}));
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zsjk2").toInt(), 0);

    const QString base = state().workpath + state().xmkey + "-审计报告-";
    auto vouchers = office::Workbook::open(base + "待查会计凭证.xlsx");
    ASSERT_EQ(vouchers->sheetCount(), 1);
    office::Worksheet *ws = vouchers->sheet(0);
    EXPECT_EQ(ws->name(), "待查会计凭证");
    // Title line and five rows from A2 to A7; the second block three rows
    // below the first block's last row.
    EXPECT_EQ(ws->displayText(1, 1), "");
    EXPECT_EQ(ws->displayText(2, 1), "pzh");
    EXPECT_EQ(ws->displayText(7, 2), "存现");
    EXPECT_EQ(ws->displayText(8, 1), "");
    EXPECT_EQ(ws->displayText(9, 1), "");
    // The first block ends in row 7, so the second starts in row 10. Its title and five rows reach
    // row 15, and the active cell is left two rows lower, at 17.
    EXPECT_EQ(ws->displayText(10, 1), "pzh");
    EXPECT_EQ(ws->activeCell(), (CellPos{17, 1}));

    auto verification = office::Workbook::open(base + "查证表.xlsx");
    EXPECT_EQ(verification->sheet(0)->name(), "查证表");
    // This paper starts in row 1, not row 2: the title and five rows end in row 6 and the active
    // cell is at 8.
    EXPECT_EQ(verification->sheet(0)->displayText(1, 1), "pzh");
    EXPECT_EQ(verification->sheet(0)->displayText(6, 3), "500");
    EXPECT_EQ(verification->sheet(0)->activeCell(), (CellPos{8, 1}));
}

// Saves twice into one phase, first the whole grid and then a rectangle. The result must be one
// workbook with two worksheets, one zsjk1 row and two numbered zsjk2 rows.
TEST_F(PaperSend, TemporaryPaperGrowsByOneIndexedWorksheetPerSave)
{
    // An entry of another phase with number 4. Numbering is per phase, so the saves below must
    // still get 1 and 2.
    project->exec("INSERT INTO zsjk2 (bookname, sheetname, sjjdname, sheetlx, sheetbh) VALUES "
                  "('临时底稿', '别的阶段', '计划阶段', '4', 4)");
    grid.setFooterVisible(true);
    grid.setFooterText(2, "1,500.50");
    model.setHeaderLabel(2, "金额");
    grid.setColumnFormat(2, "#,##0.00");
    selectCurrentCell(0, 0);  // nothing selected: the whole grid, titled
    // Titles are switched off here, yet the whole grid is saved with its title line: this save
    // does not follow the setting.
    state().copyWithTitles = false;
    ASSERT_TRUE(saveTemporaryPaper(*project, grid, model.sql(), "实质性测试", "查询A"));
    // With nothing selected the save widens the selection to the whole grid, and the grid is left
    // that way.
    EXPECT_EQ(grid.selection().kind, ui::DataGrid::Selected::All);

    // A rectangle goes as selected; its first row is bold though not a title.
    grid.setSelectionKind(ui::DataGrid::SelectionKind::Rectangle);
    // Model rows 3 and 4, columns 1 and 2: 提现 400 and 存现 500. ClearAndSelect is needed because the
    // previous save left everything selected.
    grid.view()->selectionModel()->select(QItemSelection(model.index(3, 1), model.index(4, 2)),
                                          QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(saveTemporaryPaper(*project, grid, model.sql(), "实质性测试", "查询B"));

    const QString file = state().workpath + state().xmkey + "-实质性测试-临时底稿.xlsx";
    auto wb = office::Workbook::open(file);
    ASSERT_EQ(wb->sheetCount(), 2);
    office::Worksheet *whole = wb->sheet(0);
    EXPECT_EQ(whole->name(), "查询A");
    EXPECT_EQ(whole->displayText(1, 3), "金额");
    EXPECT_TRUE(whole->style(1, 1).bold);
    EXPECT_FALSE(whole->style(2, 1).bold);
    // The display format must not turn the amount into text. Row 3 is the second record, after the
    // title line.
    EXPECT_EQ(whole->value(3, 3).type, office::CellValue::Number);
    EXPECT_DOUBLE_EQ(whole->value(3, 3).number, 200.5);
    // Row 7 follows the title and five records. The footer text 1,500.50 arrives without its
    // thousands separator.
    EXPECT_EQ(whole->displayText(7, 3), "1500.5");  // the footer line
    office::Worksheet *rect = wb->sheet(1);
    EXPECT_EQ(rect->name(), "查询B");
    EXPECT_EQ(rect->displayText(1, 1), "提现");
    EXPECT_EQ(rect->displayText(2, 2), "500");
    EXPECT_TRUE(rect->style(1, 2).bold);
    EXPECT_FALSE(rect->style(2, 1).bold);

    EXPECT_EQ(project->rows("SELECT sheetname, sheetlx, sheetbh FROM zsjk2 WHERE sjjdname = '实质性测试' "
                            "ORDER BY sheetbh"),
              (QVector<QVariantList>{{"查询A", "4", 1}, {"查询B", "4", 2}}));
    EXPECT_EQ(project->rows("SELECT bookname, sjjdname, bookbh, onlyone FROM zsjk1"),
              (QVector<QVariantList>{{"临时底稿", "实质性测试", 100, 1}}));
}

// Each case lacks one thing the save needs, and must return false without creating the workbook or
// an index row.
TEST_F(PaperSend, TemporaryPaperSavesNothingWithoutNameOrQuery)
{
    struct Case {
        const char *what, *phase, *sheet, *sql;
    } cases[] = {
        {"no worksheet name", "实质性测试", "", "select * from pz"},
        {"no phase", "", "查询", "select * from pz"},
        {"no FROM line in the query", "实质性测试", "查询", "select 1,\n 2"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(saveTemporaryPaper(*project, grid, c.sql, c.phase, c.sheet)) << c.what;
    EXPECT_FALSE(QFile::exists(state().workpath + state().xmkey + "-实质性测试-临时底稿.xlsx"));
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zsjk2").toInt(), 0);
}

// The second name differs from the first only in case, and worksheet names in a workbook are
// compared without regard to case. The third contains brackets, which Excel does not allow in a
// worksheet name. Neither may leave a worksheet or an index row behind.
TEST_F(PaperSend, TemporaryPaperRefusesAWorksheetNameInUse)
{
    // The dialog needs phases to choose from; with an empty list 确定 does not close it and the
    // modal call would not return.
    project->exec("INSERT INTO zsjjdk1 VALUES ('计划阶段', 1), ('实质性测试', 3)");
    auto save = [&](const QString &name) {
        Tzcopyandfsf form(&grid, &model, project);
        // Armed before the call below, which blocks in the dialog's event loop until the button is
        // clicked.
        QTimer::singleShot(0, [name] {
            auto *ask = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(ask);
            ask->findChild<QLineEdit *>("Edit1")->setText(name);
            ask->findChild<QPushButton *>("Button1")->click();
        });
        form.DumpDatasetToExcel(&model, &grid, "查询", "实质性测试");
    };
    save("查询A");
    save("查询a");
    EXPECT_EQ(dialogs->last(), "工作簿中已有名为“查询a”的工作表。");
    save("坏[名]");
    auto wb = office::Workbook::open(state().workpath + state().xmkey + "-实质性测试-临时底稿.xlsx");
    EXPECT_EQ(wb->sheetCount(), 1);
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zsjk2").toInt(), 1);
}

// The results are the two string members. An unknown preset falls back to the first phase, 放弃
// empties both, and without any phase 确定 leaves the dialog open with both still empty.
TEST(TemporaryPaperDialog, PresetsAndResults)
{
    struct Case {
        const char *what;
        QStringList phases;
        QString preset;
        const char *button;
        QString chosenPhase, chosenName;
        bool closed;
    } cases[] = {
        {"preset phase kept", {"计划阶段", "实质性测试"}, "实质性测试", "Button1", "实质性测试", "查询1", true},
        {"unknown phase: the first", {"计划阶段", "实质性测试"}, "无此阶段", "Button1", "计划阶段", "查询1", true},
        {"放弃 empties both", {"计划阶段"}, "计划阶段", "Button2", "", "", true},
        {"no phases: 确定 does nothing", {}, "计划阶段", "Button1", "", "", false},
    };
    for (const Case &c : cases) {
        ad::app::Tzcopyandfsf3 ask(c.phases, c.preset, "查询1");
        // Shown without exec(), so the click is handled at once and the case that stays open does
        // not block the test.
        ask.show();
        EXPECT_EQ(ask.windowTitle(), "另存临时底稿");
        ask.findChild<QPushButton *>(c.button)->click();
        EXPECT_EQ(ask.zcopyandfs1_sjjdname, c.chosenPhase) << c.what;
        EXPECT_EQ(ask.zcopyandfs1_sheetname, c.chosenName) << c.what;
        EXPECT_EQ(ask.isVisible(), !c.closed) << c.what;
    }
}

// A file that exists but cannot be read as a workbook must not be taken for a missing one and
// created anew. Its bytes are compared afterwards to prove that nothing was written over them.
TEST_F(PaperSend, AFixedPaperThatDoesNotOpenIsReportedNotReplaced)
{
    const QString file = state().workpath + state().xmkey + "-审计报告-查证表.xlsx";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    Tzcopyandfsf form(&grid, &model, project);
    form.zfstoczb();
    EXPECT_TRUE(dialogs->last().startsWith("无法打开工作底稿")) << dialogs->last().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "not a workbook");
}

TEST_F(PaperSend, TemporaryPaperItemProposesToolWordTimeAndTheActivePhase)
{
    // The active phase is the second in the list, so a dialog that ignored the preset and showed
    // the first would be caught.
    project->exec("INSERT INTO zsjjdk1 VALUES ('计划阶段', 1), ('实质性测试', 3)");
    copyAndSendHooks().currentPhase = [] { return QStringLiteral("实质性测试"); };
    QMenu menu;
    addCopyAndSendActions(menu, &grid, &model, project, {CopyAndSendItem::SaveTemporaryPaper}, "查帐");
    ASSERT_EQ(menu.actions().value(0)->text(), "另存临时底稿");
    QString proposedName, proposedPhase;
    QTimer::singleShot(0, [&] {
        auto *ask = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(ask);
        proposedName = ask->findChild<QLineEdit *>("Edit1")->text();
        proposedPhase = ask->findChild<QComboBox *>("bsSkinComboBox1")->currentText();
        ask->findChild<QPushButton *>("Button1")->click();
    });
    menu.actions()[0]->trigger();
    // The tool word is followed by eight digits for the date and six for the time; the exact
    // moment of the click cannot be known here.
    EXPECT_TRUE(QRegularExpression("^查帐\\d{8}-\\d{6}$").match(proposedName).hasMatch()) << proposedName.toStdString();
    EXPECT_EQ(proposedPhase, "实质性测试");
    auto wb = office::Workbook::open(state().workpath + state().xmkey + "-实质性测试-临时底稿.xlsx");
    // Confirmed unchanged, the proposal becomes the worksheet name.
    EXPECT_EQ(wb->sheet(0)->name(), proposedName);
}
