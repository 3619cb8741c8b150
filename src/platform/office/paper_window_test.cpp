#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/office/formula_engine.h"
#include "platform/office/formula_test_table.h"
#include "platform/office/number_format.h"
#include "platform/office/number_format_cases.h"
#include "platform/office/paper_window.h"
#include "testkit/event_wait.h"
#include "testkit/mouse_drag.h"
#include "testkit/painted_texts.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/process_end.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ad::office;
using ad::testkit::ScriptedDialogsGuard;
using Answer = ad::ui::Dialogs::Answer;

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The build folder: this test runs from build/src/platform/office.
QString buildDir()
{
#ifdef AD_BINARY_DIR
    return QStringLiteral(AD_BINARY_DIR);
#else
    return QDir(QCoreApplication::applicationDirPath() + "/../../..").absolutePath();
#endif
}

QString makeLedger(const QString &path, int rows)
{
    auto wb = Workbook::create(path, "明细");
    Worksheet *ws = wb->sheet(0);
    ws->setText(1, 1, "凭证号");
    ws->setText(1, 2, "摘要");
    ws->setText(1, 3, "借方金额");
    for (int r = 2; r <= rows + 1; ++r) {
        ws->setNumber(r, 1, r - 1);
        ws->setText(r, 2, QStringLiteral("收到货款%1").arg(r));
        ws->setNumber(r, 3, (r - 1) * 1000.5);
    }
    ws->setFormula(rows + 2, 3, QStringLiteral("=SUM(C2:C%1)").arg(rows + 1));
    ws->setNumberFormat({{2, 3}, {rows + 2, 3}}, "#,##0.00");
    ws->setBold({{1, 1}, {1, 3}}, true);
    ws->setFillColor({{1, 1}, {1, 3}}, QColor("#FFCC99"));
    ws->setBorder({{1, 1}, {1, 3}}, AllEdges, "thin");
    ws->setColumnWidth(2, 24);
    ws->merge({{rows + 2, 1}, {rows + 2, 2}});
    ws->setText(rows + 2, 1, "合计");
    ws->setComment(2, 3, "---单格取数---\n借方发生额");
    wb->addSheet("说明")->setText(1, 1, "第二页");
    wb->save();
    return path;
}

} // namespace

TEST(PaperWindow, ShowsALargeSheetWithFormatsCommentsAndTabs)
{
    QTemporaryDir dir;
    auto wb = Workbook::open(makeLedger(dir.path() + "/明细账.xlsx", 10000));
    PaperWindow w(wb.get());
    w.show();
    QTableView *grid = w.grid();
    EXPECT_GE(grid->model()->rowCount(), 10002);
    auto at = [&](int row, int col, int role = Qt::DisplayRole) {
        return grid->model()->data(grid->model()->index(row - 1, col - 1), role);
    };
    EXPECT_EQ(at(10001, 3).toString(), "10,005,000.00");
    EXPECT_EQ(at(10002, 3).toString(), "50,030,002,500.00"); // the SUM, computed
    EXPECT_EQ(at(2, 3, Qt::ToolTipRole).toString(), "---单格取数---\n借方发生额");
    EXPECT_TRUE(at(3, 3, Qt::ToolTipRole).isNull());
    EXPECT_TRUE(at(1, 1, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(at(1, 1, Qt::BackgroundRole).value<QColor>(), QColor("#FFCC99"));
    EXPECT_EQ(grid->rowSpan(10001, 0), 1);
    EXPECT_EQ(grid->columnSpan(10001, 0), 2);
    // Column B is 24 characters wide against the default 8.43.
    double ratio = (grid->horizontalHeader()->sectionSize(1) - 5.0) / (grid->horizontalHeader()->sectionSize(0) - 5.0);
    EXPECT_NEAR(ratio, 24 / 8.43, 0.1);
    EXPECT_EQ(w.sheetTabs()->count(), 2);
    EXPECT_EQ(w.sheetTabs()->tabText(1), "说明");

    // Switching tabs switches the workbook's active sheet and the grid.
    w.sheetTabs()->setCurrentIndex(1);
    EXPECT_EQ(wb->activeSheetIndex(), 1);
    EXPECT_EQ(at(1, 1).toString(), "第二页");
    wb->setActiveSheet(0);
    EXPECT_EQ(w.sheetTabs()->currentIndex(), 0);

    // A screenshot for people to look at; the fill colour must be there.
    QImage shot = w.grab().toImage();
    shot.save(buildDir() + "/paper_window.png");
    bool fillSeen = false;
    for (int y = 0; y < shot.height() && !fillSeen; y += 2)
        for (int x = 0; x < shot.width() && !fillSeen; x += 2)
            fillSeen = shot.pixelColor(x, y) == QColor("#FFCC99");
    EXPECT_TRUE(fillSeen);
}

// A figure wider than its column shows as ###, never cut; a double click on
// the column's edge in the title row widens the column to show it whole.
TEST(PaperWindow, AFigureTooWideShowsAsHashesUntilItsColumnIsWidened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("余额.xlsx");
    {
        auto wb = Workbook::create(path, "余额");
        Worksheet *ws = wb->sheet(0);
        ws->setNumber(1, 1, 14495140.29);
        ws->setNumberFormat({{1, 1}, {1, 1}}, "#,##0.00");
        ws->setText(1, 2, QStringLiteral("其他应收款"));
        ws->setColumnWidth(1, 4);
        wb->save();
    }
    auto wb = Workbook::open(path);
    PaperWindow w(wb.get());
    ad::testkit::PaintedTexts painted;
    w.grid()->setStyle(&painted);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grid()->viewport()->repaint();
    EXPECT_TRUE(ad::testkit::allHashes(painted.cells.value({0, 0}).text)) << painted.cells.value({0, 0}).text.toStdString();

    QHeaderView *header = w.grid()->horizontalHeader();
    const int narrow = header->sectionSize(0);
    ad::testkit::doubleClick(header->viewport(), QPoint(header->sectionSize(0) - 1, header->height() / 2));
    ASSERT_TRUE(ad::testkit::waitFor([&] { return header->sectionSize(0) > narrow; })) << "the column did not widen";
    painted.cells.clear();
    w.grid()->viewport()->repaint();
    EXPECT_EQ(painted.cells.value({0, 0}).text, QStringLiteral("14,495,140.29"));
    EXPECT_TRUE(painted.cutFigures(w.grid()->font()).isEmpty()) << painted.cutFigures(w.grid()->font()).join(" | ").toStdString();
}

// Each cell of the format table, typed into a paper with its format, is
// painted as Excel shows it: the same formatter as TEXT draws the grid.
TEST(PaperWindow, CellsArePaintedThroughTheirNumberFormatsAsExcelShowsThem)
{
    using ad::office::formula_test::kFormatCases;
    QTemporaryDir dir;
    const QString path = dir.filePath("格式.xlsx");
    const int rows = int(std::size(kFormatCases));
    {
        auto wb = Workbook::create(path, "格式");
        Worksheet *ws = wb->sheet(0);
        int r = 0;
        for (const auto &c : kFormatCases) {
            ++r;
            const QString value = QString::fromUtf8(c.value);
            if (value.startsWith('"'))
                ws->setText(r, 1, value.mid(1, value.size() - 2));
            else
                ws->setNumber(r, 1, value.toDouble());
            ws->setNumberFormat({{r, 1}, {r, 1}}, QString::fromUtf8(c.code));
        }
        ws->setColumnWidth(1, 30);
        wb->save();
    }
    auto wb = Workbook::open(path);
    PaperWindow w(wb.get());
    ad::testkit::PaintedTexts painted;
    w.grid()->setStyle(&painted);
    w.resize(600, w.grid()->rowHeight(0) * (rows + 4) + 200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grid()->viewport()->repaint();
    int r = 0;
    for (const auto &c : kFormatCases) {
        ++r;
        ASSERT_TRUE(painted.cells.contains({r - 1, 0})) << "row " << r << " was not painted";
        const QString shown = painted.cells.value({r - 1, 0}).text;
        if (c.shown)
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.value << " " << c.code;
        else
            EXPECT_TRUE(ad::testkit::allHashes(shown)) << c.value << " " << c.code << ": " << shown.toStdString();
    }
    // A screenshot for people to look at.
    w.grab().save(buildDir() + "/paper_window_formats.png");
}

// The tabs of a workbook of many sheets, by the mouse: a click on a tab
// shows its sheet, the arrows scroll the tabs, a sheet made active far
// along comes into view; a formula whose chain is too deep is named in the
// status line.
TEST(PaperWindow, SheetTabsByTheMouseAndAWordOnUncomputedCells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("多表.xlsx");
    {
        auto wb = Workbook::create(path, "表1");
        for (int i = 2; i <= 300; ++i)
            wb->addSheet(QStringLiteral("表%1").arg(i))->setNumber(1, 1, i);
        Worksheet *ws = wb->sheet(0);
        for (int r = 1; r <= 2 * FormulaEngine::kMaxChain; ++r)
            ws->setFormula(r, 1, QStringLiteral("=A%1+1").arg(r + 1));
        wb->save();
    }
    auto wb = Workbook::open(path);
    PaperWindow w(wb.get());
    w.show();
    SheetTabBar *tabs = w.sheetTabs();
    ASSERT_EQ(tabs->count(), 300);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(wb->activeSheetIndex(), 2);
    EXPECT_EQ(w.grid()->model()->data(w.grid()->model()->index(0, 0)).toString(), "3");

    auto *next = tabs->findChild<QToolButton *>("nextSheets");
    auto *previous = tabs->findChild<QToolButton *>("previousSheets");
    ASSERT_TRUE(next && previous);
    EXPECT_FALSE(previous->isEnabled());
    const int x = tabs->tabRect(1).x();
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(tabs->tabRect(0).isEmpty());
    EXPECT_EQ(tabs->tabRect(2).x(), x);
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(tabs->tabRect(1).x(), x);

    wb->setActiveSheet(299);
    EXPECT_EQ(tabs->currentIndex(), 299);
    const QRect last = tabs->tabRect(299);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_LE(last.right(), tabs->width());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(298).center());
    EXPECT_EQ(wb->activeSheetIndex(), 298);

    wb->setActiveSheet(0);
    EXPECT_EQ(w.grid()->model()->data(w.grid()->model()->index(0, 0)).toString(), FormulaEngine::kTooDeepError);
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("无法计算")))
        << w.statusBar()->currentMessage().toStdString();
}

TEST(PaperWindow, GridCurrentCellIsTheActiveCellAndEditsRecalculate)
{
    QTemporaryDir dir;
    auto wb = Workbook::open(makeLedger(dir.path() + "/p.xlsx", 3));
    PaperWindow w(wb.get());
    w.show();
    Worksheet *ws = wb->sheet(0);
    // Grid → sheet.
    w.grid()->setCurrentIndex(w.grid()->model()->index(4, 2));
    EXPECT_EQ(ws->activeCell(), (CellPos{5, 3}));
    EXPECT_EQ(w.activeCell(), (CellPos{5, 3}));
    EXPECT_EQ(w.formulaBar()->text(), "=SUM(C2:C4)");
    // Sheet → grid, also far beyond the used rows.
    ws->setActiveCell({3, 2});
    EXPECT_EQ(w.grid()->currentIndex(), w.grid()->model()->index(2, 1));
    ws->setActiveCell({900, 4});
    EXPECT_EQ(w.grid()->currentIndex().row(), 899);
    // Typing into the formula bar writes the cell and the total follows.
    ws->setActiveCell({2, 3});
    w.formulaBar()->setText("5000");
    emit w.formulaBar()->returnPressed();
    EXPECT_DOUBLE_EQ(ws->value(2, 3).number, 5000);
    EXPECT_EQ(ws->activeCell(), (CellPos{3, 3}));
    QApplication::processEvents();
    EXPECT_EQ(w.grid()->model()->data(w.grid()->model()->index(4, 2)).toString(), "10,002.50");
    EXPECT_TRUE(w.windowTitle().endsWith("*"));
    // A typed date is stored as a date.
    w.grid()->model()->setData(w.grid()->model()->index(7, 0), "2023/1/5");
    EXPECT_DOUBLE_EQ(ws->value(8, 1).number, 44931);
    EXPECT_EQ(ws->displayText(8, 1), "2023-01-05");
    w.grid()->model()->setData(w.grid()->model()->index(8, 0), "2023-02-30");
    EXPECT_EQ(ws->value(9, 1).type, CellValue::Text);
    // Editing through the grid's model takes formulas too.
    w.grid()->model()->setData(w.grid()->model()->index(5, 2), "=C5*2");
    QApplication::processEvents();
    EXPECT_EQ(w.grid()->model()->data(w.grid()->model()->index(5, 2)).toString(), "20005");
}

TEST(Appbook, WorkbooksByPositionTitleAndActiveCell)
{
    QTemporaryDir dir;
    ScriptedDialogsGuard dialogs;
    QString a = makeLedger(dir.path() + "/甲.xlsx", 3);
    QString b = makeLedger(dir.path() + "/乙.xlsx", 3);
    Appbook app;
    EXPECT_EQ(app.activeWorkbook(), nullptr);
    EXPECT_EQ(app.activeCell(), (CellPos{0, 0}));
    EXPECT_EQ(app.open(a), 1);
    EXPECT_EQ(app.open(b), 2);
    EXPECT_EQ(app.open(a), 1); // not twice
    EXPECT_EQ(app.count(), 2);
    EXPECT_EQ(app.open(dir.path() + "/无.xlsx"), -1);
    EXPECT_TRUE(app.lastError().contains("不存在"));
    {
        // A damaged sheet is reported when opening, not while painting.
        QString bad = makeLedger(dir.path() + "/坏.xlsx", 2);
        auto pkg = OoxmlPackage::open(bad);
        pkg->writePart("xl/worksheets/sheet2.xml", "<worksheet><sheetData>");
        pkg->save();
        EXPECT_EQ(app.open(bad), -1);
        EXPECT_TRUE(app.lastError().contains("不是合法的 XML")) << app.lastError().toStdString();
        EXPECT_EQ(app.count(), 2);
    }

    app.item(1)->setTitle(dir.path() + "/项目-审计计划-甲");
    app.item(1)->setSaved(true);
    EXPECT_EQ(app.findByTitle((dir.path() + "/项目-审计计划-甲").toUpper()), 1);
    EXPECT_EQ(app.findByTitle("别的"), -1);

    app.activate(app.item(2));
    app.setActiveCell({3, 3});
    EXPECT_EQ(app.activeCellRow(), 3);
    EXPECT_EQ(app.activeCellColumn(), 3);
    EXPECT_DOUBLE_EQ(app.activeCellValue().number, 2001);

    // Handles follow their workbook and empty themselves when it closes.
    app.book1.connect(app.item(2));
    app.sheet1.connect(app.item(2)->sheet(0));
    app.item(2)->sheet(0)->setNumber(2, 3, 1);
    EXPECT_TRUE(app.close(app.item(2), Appbook::CloseMode::Discard));
    EXPECT_FALSE(app.book1.connected());
    EXPECT_FALSE(app.sheet1.connected());
    EXPECT_EQ(app.activeWorkbook(), app.item(1));
    EXPECT_DOUBLE_EQ(Workbook::open(b)->sheet(0)->value(2, 3).number, 1000.5); // not saved

    // Asking: Cancel keeps it open, Yes saves.
    app.item(1)->sheet(0)->setNumber(2, 3, 7);
    dialogs->answer(Answer::Cancel);
    EXPECT_FALSE(app.close(app.item(1), Appbook::CloseMode::Ask));
    EXPECT_EQ(app.count(), 1);
    dialogs->answer(Answer::Yes);
    EXPECT_TRUE(app.close(app.item(1), Appbook::CloseMode::Ask));
    EXPECT_TRUE(dialogs->last().contains("甲.xlsx"));
    EXPECT_DOUBLE_EQ(Workbook::open(a)->sheet(0)->value(2, 3).number, 7);
    EXPECT_EQ(app.activeWorkbook(), nullptr);
}

TEST(Appbook, VisibleWorkbooksGetWindowsAndReadOnlyOnesRefuseSaving)
{
    QTemporaryDir dir;
    ScriptedDialogsGuard dialogs;
    Appbook app;
    int pos = app.open(makeLedger(dir.path() + "/只读.xlsx", 2), true);
    EXPECT_EQ(app.window(app.item(pos)), nullptr);
    app.setVisible(true);
    PaperWindow *w = app.window(app.item(pos));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(app.findWindow("只读"), w);
    EXPECT_EQ(app.findWindow("别的"), nullptr);
    EXPECT_TRUE(w->isVisible());
    app.item(pos)->sheet(0)->setNumber(2, 3, 5);
    EXPECT_FALSE(app.save(app.item(pos)));
    EXPECT_TRUE(app.lastError().contains("只读"));
    // Closing the window asks nothing for a read-only workbook and closes it.
    w->close();
    EXPECT_EQ(app.count(), 0);
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST(PaperWindow, OpenExternallyHandsTheSavedFileOverAndReportsARefusal)
{
    QTemporaryDir dir;
    ScriptedDialogsGuard dialogs;
    Appbook app;
    int pos = app.open(makeLedger(dir.path() + "/外部.xlsx", 2));
    app.setVisible(true);
    PaperWindow *w = app.window(app.item(pos));
    ASSERT_NE(w, nullptr);
    QAction *open = w->findChild<QAction *>(QStringLiteral("openExternally"));
    ASSERT_TRUE(open);

    QStringList handed;
    bool accept = true;
    auto previous = DocumentWindow::externalOpener();
    DocumentWindow::externalOpener() = [&](const QString &p) {
        handed << p;
        return accept;
    };
    open->trigger();
    EXPECT_EQ(handed, QStringList{QFileInfo(app.item(pos)->path()).absoluteFilePath()});
    EXPECT_TRUE(dialogs->shown.isEmpty());

    accept = false;
    open->trigger();
    EXPECT_EQ(handed.size(), 2);
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("无法用外部程序打开"))) << dialogs->last().toStdString();
    DocumentWindow::externalOpener() = previous;
}

TEST(Appbook, ClipboardPasteAtTheActiveCellAndCopyBack)
{
    QTemporaryDir dir;
    Appbook app;
    Workbook *wb = app.add(dir.path() + "/新.xlsx");
    wb->insertSheet(0, "首页");
    EXPECT_EQ(wb->sheet(0)->name(), "首页");
    wb->setActiveSheet(1);
    app.setActiveCell({5, 2});
    QGuiApplication::clipboard()->setText("1001\t库存现金\r\n1002\t银行存款\r\n");
    EXPECT_EQ(app.pasteClipboard(), (CellRange{{5, 2}, {6, 3}}));
    EXPECT_DOUBLE_EQ(wb->sheet(1)->value(6, 2).number, 1002);
    app.copyToClipboard({{5, 2}, {6, 3}});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1001\t库存现金\r\n1002\t银行存款\r\n");
    EXPECT_TRUE(app.save(wb));
    EXPECT_EQ(Workbook::open(dir.path() + "/新.xlsx")->sheet(1)->value(5, 3).text, "库存现金");
}

TEST(PaperWindow, ScreenshotUnderXvfbShowsFormattedChineseText)
{
    QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    QString adtool = buildDir() + "/tools/adtool/adtool";
    if (xvfb.isEmpty() || !QFileInfo(adtool).isExecutable())
        GTEST_SKIP() << "xvfb-run 或 adtool 不可用";
    // Without a CJK font Chinese would come out as boxes.
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    QTemporaryDir dir;
    QString file = makeLedger(dir.path() + "/截图.xlsx", 30);
    QString png = buildDir() + "/paper_window_xvfb.png";
    QFile::remove(png);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.start(xvfb, {"-a", "-s", "-screen 0 1280x800x24", adtool, "xlsx", "show", file, png});
    const ad::testkit::ToolRun ran = ad::testkit::finish(p);
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    int fill = 0, ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            QColor c = shot.pixelColor(x, y);
            fill += c == QColor("#FFCC99");
            ink += c.lightness() < 80;
        }
    EXPECT_GT(fill, 500);  // the header's fill colour
    EXPECT_GT(ink, 2000);  // text was drawn
}

TEST(PaperWindow, LongTextRunsOverEmptyNeighboursOnly)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.path() + "/o.xlsx");
    Worksheet *ws = wb->sheet(0);
    ws->setText(2, 1, "一段很长的说明文字在相邻空白单元格上显示");
    ws->setText(3, 1, "被右侧单元格截断的长文字内容");
    ws->setNumber(3, 2, 1);
    ws->setActiveCell({10, 5});
    PaperWindow w(wb.get());
    w.show();
    QTableView *grid = w.grid();
    QImage shot = grid->viewport()->grab().toImage();
    auto inkIn = [&](int row, int col) {
        QRect r = grid->visualRect(grid->model()->index(row - 1, col - 1)).adjusted(2, 2, -2, -2);
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ink += shot.pixelColor(x, y).lightness() < 100;
        return ink;
    };
    EXPECT_GT(inkIn(2, 2), 20); // B2 is empty: A2's text runs on into it
    EXPECT_GT(inkIn(3, 2), 5);  // B3 shows its own number
    EXPECT_EQ(inkIn(3, 3), 0);  // and A3's text stops before B3

    // Selected, the cell is highlighted within itself only: the text over
    // B2 stays readable, not highlight-white on white.
    const int unselected = inkIn(2, 2);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QApplication::processEvents();
    shot = grid->viewport()->grab().toImage();
    EXPECT_EQ(inkIn(2, 2), unselected);
}

namespace {
// Another program writes the file: a later modification time.
void touchLater(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
}

void activate(QWidget *w)
{
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
}
} // namespace

// A workbook changed outside is read again when its window is activated
// again; with changes of its own the window asks first.
TEST(Appbook, PaperChangedOutsideIsReadAgainOnActivation)
{
    QTemporaryDir dir;
    ScriptedDialogsGuard dialogs;
    const QString path = makeLedger(dir.path() + "/外改.xlsx", 2);
    Appbook app;
    app.setVisible(true);
    app.open(path);
    app.item(1)->setTitle(dir.path() + "/外改");
    app.item(1)->setSaved(true);
    PaperWindow *w = app.window(app.item(1));
    w->move(205, 116);

    {
        auto outside = Workbook::open(path);
        outside->sheet(0)->setNumber(2, 3, 4321);
        outside->save();
    }
    touchLater(path);
    activate(w);
    QApplication::processEvents();
    ASSERT_EQ(app.count(), 1);
    EXPECT_DOUBLE_EQ(app.item(1)->sheet(0)->value(2, 3).number, 4321);
    EXPECT_EQ(app.item(1)->title(), dir.path() + "/外改");  // still found by its title
    EXPECT_TRUE(app.item(1)->saved());
    ASSERT_NE(app.window(app.item(1)), nullptr);
    EXPECT_EQ(app.window(app.item(1))->pos(), QPoint(205, 116));
    EXPECT_TRUE(dialogs->shown.isEmpty());

    // Unsaved changes here: the auditor is asked; 否 keeps them.
    app.item(1)->sheet(0)->setNumber(2, 3, 1);
    touchLater(path);
    dialogs->answer(ad::ui::Dialogs::Answer::No);
    activate(app.window(app.item(1)));
    QApplication::processEvents();
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("已在外部程序中修改")));
    EXPECT_DOUBLE_EQ(app.item(1)->sheet(0)->value(2, 3).number, 1);
}

// The workbook in front is the active one however its window got there
// (title bar, a click in it, the 窗口 menu): the window system's activation
// is enough, and a hidden workbook keeps the choice.
TEST(Appbook, TheWindowBroughtToTheFrontHoldsTheActiveWorkbook)
{
    QTemporaryDir dir;
    ScriptedDialogsGuard dialogs;
    Appbook app;
    app.setVisible(true);
    app.open(makeLedger(dir.path() + "/模板.xlsx", 2));
    app.open(makeLedger(dir.path() + "/月报.xlsx", 2));
    ASSERT_EQ(app.activeWorkbook(), app.item(2));
    // The window of the one opened last comes to the front first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.window(app.item(2))->isActiveWindow(); }, 60000));
    QList<Workbook *> changes;
    QObject::connect(&app, &Appbook::activeWorkbookChanged, [&](Workbook *b) { changes << b; });
    // As the window system activates a window brought to the front.
    const auto toFront = [](QWidget *w) {
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    };
    toFront(app.window(app.item(1)));
    EXPECT_EQ(app.activeWorkbook(), app.item(1));
    EXPECT_EQ(changes, QList<Workbook *>{app.item(1)});
    // Another window of the program in front changes nothing.
    QWidget elsewhere;
    elsewhere.show();
    toFront(&elsewhere);
    EXPECT_EQ(app.activeWorkbook(), app.item(1));
    toFront(app.window(app.item(2)));
    EXPECT_EQ(app.activeWorkbook(), app.item(2));
    EXPECT_EQ(changes.size(), 2);
}

TEST(DocumentWindow, DocumentChangedOutsideIsShownAgainOnActivation)
{
    QTemporaryDir dir;
    ScriptedDialogsGuard dialogs;
    const QString path = dir.path() + "/说明@.docx";
    auto doc = Document::create(path);
    doc->appendParagraph(QStringLiteral("原来的说明"));
    doc->save();
    DocumentWindow w(doc.get());
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("说明@.docx — ") + path);
    {
        auto outside = Document::open(path);
        outside->appendParagraph(QStringLiteral("外部程序加的一段"));
        outside->save();
    }
    touchLater(path);
    activate(&w);
    EXPECT_TRUE(w.html().contains(QStringLiteral("外部程序加的一段")));
    EXPECT_TRUE(doc->paragraphTexts().contains(QStringLiteral("外部程序加的一段")));
    EXPECT_TRUE(doc->isSaved());
}

// Formulas typed into the formula bar that close a circle: the grid shows
// the error in each of its cells and the status line names them; once the
// circle is broken the line goes.
TEST(PaperWindow, StatusLineNamesTheCellsOfACircleTypedIntoTheFormulaBar)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("圈.xlsx"));
    {
        auto wb = Workbook::create(path, QStringLiteral("表"));
        wb->sheet(0)->setNumber(1, 1, 1);
        wb->save();
    }
    auto wb = Workbook::open(path);
    PaperWindow w(wb.get());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto type = [&](int row, int col, const QString &text) {
        QTableView *grid = w.grid();
        const QModelIndex at = grid->model()->index(row, col);
        grid->scrollTo(at);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
        QTest::mouseClick(w.formulaBar(), Qt::LeftButton);
        w.formulaBar()->selectAll();
        QTest::keyClicks(w.formulaBar(), text);
        QTest::keyClick(w.formulaBar(), Qt::Key_Return);
        QApplication::processEvents();
    };
    type(0, 1, "=C1+A1");
    type(0, 2, "=B1*2");
    const QAbstractItemModel *m = w.grid()->model();
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), FormulaEngine::kCycleError);
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), FormulaEngine::kCycleError);
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("表!B1、表!C1 的公式循环引用")))
        << w.statusBar()->currentMessage().toStdString();
    type(0, 2, "5");
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "6");
    EXPECT_FALSE(w.statusBar()->currentMessage().contains(QStringLiteral("循环")))
        << w.statusBar()->currentMessage().toStdString();
}

// A change made elsewhere in the sheet while the user types into a cell, in
// the grid or the formula bar (a recalculation, 取数, another window), keeps
// every key typed: whether it only repaints the grid or makes it grow.
TEST(PaperWindow, TypingSurvivesAChangeElsewhereInTheSheet)
{
    const struct {
        const char *name;
        bool formulaBar;
        int row, col;  // the cell changed meanwhile
    } cases[] = {
        {"grid, a neighbour changed", false, 3, 4},
        {"grid, a cell far below (the grid grows)", false, 600, 2},
        {"formula bar, a neighbour changed", true, 3, 4},
        {"formula bar, a cell far right (the grid grows)", true, 3, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto wb = Workbook::open(makeLedger(dir.path() + "/改.xlsx", 3));
        Worksheet *ws = wb->sheet(0);
        PaperWindow w(wb.get());
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTableView *grid = w.grid();
        const QModelIndex b3 = grid->model()->index(2, 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(b3).center());
        ASSERT_EQ(ws->activeCell(), (CellPos{3, 2}));
        QWidget *typedInto = w.formulaBar();
        if (c.formulaBar) {
            QTest::mouseClick(w.formulaBar(), Qt::LeftButton);
            w.formulaBar()->selectAll();
            QTest::keyClicks(w.formulaBar(), "123");
        } else {
            QTest::keyClicks(grid, "1");
            typedInto = QApplication::focusWidget();
            ASSERT_TRUE(qobject_cast<QLineEdit *>(typedInto)) << "no cell editor opened";
            QTest::keyClicks(typedInto, "23");
        }
        const int rowsBefore = grid->model()->rowCount() + grid->model()->columnCount();
        ws->setInput(c.row, c.col, "9");
        QApplication::processEvents();
        QApplication::processEvents();
        if (c.row > 100 || c.col > 30)
            ASSERT_GT(grid->model()->rowCount() + grid->model()->columnCount(), rowsBefore) << "the grid never grew";
        ASSERT_EQ(QApplication::focusWidget(), typedInto) << "the edit was closed";
        QTest::keyClicks(typedInto, "4");
        QTest::keyClick(typedInto, Qt::Key_Return);
        ASSERT_TRUE(ad::testkit::waitFor([&] { return ws->value(3, 2).number == 1234; }))
            << "B3 holds " << ws->value(3, 2).toString().toStdString();
        EXPECT_EQ(ws->value(c.row, c.col).number, 9);
    }
}

// Keys as in a spreadsheet: a new window has the keyboard in its grid, so
// typing replaces the active cell's text; Enter enters and moves down, Tab
// right, with or without an edit open; the formula bar takes keys only once
// clicked.
TEST(PaperWindow, KeysGoToTheGridEnterMovesDownTabMovesRight)
{
    QTemporaryDir dir;
    auto wb = Workbook::open(makeLedger(dir.path() + "/键.xlsx", 3));
    Worksheet *ws = wb->sheet(0);
    ws->setActiveCell({1, 2});
    PaperWindow w(wb.get());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTableView *grid = w.grid();
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(w.formulaBar()->focusPolicy(), Qt::ClickFocus);

    const auto type = [&](const QString &keys, Qt::Key end, Qt::KeyboardModifiers mods = {}) {
        // Each key to whatever has the keyboard, as the window system sends it.
        for (const QChar ch : keys) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), end, mods);
        // The cell editor commits after the key; the grid has the keyboard again.
        ASSERT_TRUE(ad::testkit::waitFor([&] { return QApplication::focusWidget() == grid; }));
    };
    type("77", Qt::Key_Return);
    EXPECT_EQ(ws->value(1, 2).number, 77) << ws->value(1, 2).text.toStdString();
    EXPECT_EQ(ws->activeCell(), (CellPos{2, 2}));

    struct Step {
        QString keys;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        CellPos then;
    };
    ws->setActiveCell({6, 2});
    const Step steps[] = {
        {"650000", Qt::Key_Return, {}, {7, 2}},
        {"100", Qt::Key_Enter, Qt::KeypadModifier, {8, 2}},
        {"50", Qt::Key_Return, {}, {9, 2}},
        {"1", Qt::Key_Tab, {}, {9, 3}},
        {"", Qt::Key_Tab, {}, {9, 4}},
        {"", Qt::Key_Backtab, Qt::ShiftModifier, {9, 3}},
        {"", Qt::Key_Return, {}, {10, 3}},
        {"", Qt::Key_Return, Qt::ShiftModifier, {9, 3}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.keys.toStdString() + " " + std::to_string(s.key));
        type(s.keys, s.key, s.mods);
        EXPECT_EQ(ws->activeCell(), s.then);
    }
    EXPECT_EQ(ws->value(6, 2).number, 650000);
    EXPECT_EQ(ws->value(7, 2).number, 100);
    EXPECT_EQ(ws->value(8, 2).number, 50);
    EXPECT_EQ(ws->value(9, 2).number, 1);

    // Clicked into, the formula bar edits the whole text and Enter enters it.
    ws->setActiveCell({2, 2});
    QTest::mouseClick(w.formulaBar(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), w.formulaBar());
    QTest::keyClick(w.formulaBar(), Qt::Key_End);
    QTest::keyClicks(w.formulaBar(), "X");
    QTest::keyClick(w.formulaBar(), Qt::Key_Return);
    EXPECT_EQ(ws->value(2, 2).text, QStringLiteral("收到货款2X"));
    EXPECT_EQ(QApplication::focusWidget(), grid);
}

// Sheets set before the window had its width (a paper opened on its second
// sheet) leave the first tabs in view once there is room for them.
TEST(PaperWindow, FirstSheetTabsComeBackWhenThereIsRoom)
{
    QTemporaryDir dir;
    auto wb = Workbook::open(makeLedger(dir.path() + "/标签.xlsx", 2));
    wb->addSheet(QStringLiteral("第三页"));
    wb->setActiveSheet(2);
    PaperWindow w(wb.get());
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SheetTabBar *tabs = w.sheetTabs();
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_FALSE(tabs->tabRect(i).isEmpty()) << i;
    EXPECT_EQ(tabs->currentIndex(), 2);
}

// A paper window freed by someone else (a project switch closing windows)
// leaves no pointer behind: the workbook shows in a new window next time.
TEST(Appbook, AWindowFreedElsewhereIsDroppedAndMadeAgain)
{
    QTemporaryDir dir;
    Appbook app;
    app.setVisible(true);
    app.open(makeLedger(dir.path() + "/别处.xlsx", 2));
    Workbook *wb = app.item(1);
    QPointer<PaperWindow> first = app.window(wb);
    ASSERT_TRUE(first);
    delete first.data();
    EXPECT_EQ(app.window(wb), nullptr);
    EXPECT_FALSE(app.editingCell());
    EXPECT_EQ(app.findWindow(QStringLiteral("别处")), nullptr);
    app.setVisible(true);
    app.activate(wb);
    ASSERT_NE(app.window(wb), nullptr);
    EXPECT_TRUE(app.window(wb)->isVisible());
    EXPECT_TRUE(app.close(wb, Appbook::CloseMode::Discard));
    EXPECT_EQ(app.count(), 0);
}

// A workbook saved by a command (取数) was not changed outside: its window
// stays the same window.
TEST(Appbook, ItsOwnSaveIsNoChangeFromOutside)
{
    QTemporaryDir dir;
    ScriptedDialogsGuard dialogs;
    Appbook app;
    app.setVisible(true);
    app.open(makeLedger(dir.path() + "/自存.xlsx", 2));
    Workbook *wb = app.item(1);
    QPointer<PaperWindow> w = app.window(wb);
    ASSERT_TRUE(w);
    wb->sheet(0)->setNumber(2, 3, 99);
    wb->save();  // as the engine saves, not through the window
    activate(w);
    QApplication::processEvents();
    EXPECT_TRUE(w);
    EXPECT_EQ(app.window(app.item(1)), w.data());
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// Keys as fast as the window system hands them over, many before the
// program turns once: Enter enters the cell before the next key is read, so
// each value lands in its own cell down the column and no editor is
// committed after the grid let it go.
TEST(PaperWindow, ValuesTypedFasterThanTheProgramTurnsLandInTheirCells)
{
    QTemporaryDir dir;
    auto wb = Workbook::open(makeLedger(dir.path() + "/快.xlsx", 3));
    Worksheet *ws = wb->sheet(0);
    ws->setActiveCell({8, 2});
    PaperWindow w(wb.get());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { warnings << text; });
    // No event loop turn between keys: each goes to whatever has the
    // keyboard as it arrives.
    for (int i = 0; i < 50; ++i) {
        for (const QChar ch : QString::number(101 + i))
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_TRUE(ad::testkit::waitFor([&] { return !w.editingCell(); }));
    QApplication::processEvents();
    qInstallMessageHandler(previous);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ws->displayText(8 + i, 2), QString::number(101 + i)) << "row " << 8 + i;
    EXPECT_EQ(ws->activeCell(), (CellPos{58, 2}));
    for (const QString &text : warnings)
        EXPECT_FALSE(text.contains("commitData")) << text.toStdString();
}

// Closing with the program's other windows: every changed workbook is asked
// about before any closes, text still being typed into a cell counts as a
// change, a cancel at any question keeps every workbook open and unsaved,
// and once all answered the ones answered 是 are saved.
TEST(Appbook, ClosingWithTheOtherWindowsAsksAboutEveryBookFirst)
{
    QTemporaryDir dir;
    ScriptedDialogsGuard dialogs;
    Appbook app;
    app.setVisible(true);
    const QString first = makeLedger(dir.path() + "/甲.xlsx", 2), second = makeLedger(dir.path() + "/乙.xlsx", 2);
    Workbook *a = app.item(app.open(first));
    Workbook *b = app.item(app.open(second));
    a->sheet(0)->setNumber(2, 3, 11);
    // 乙 has a cell being typed into, not yet entered.
    PaperWindow *typing = app.window(b);
    QApplication::setActiveWindow(typing);
    ASSERT_TRUE(QTest::qWaitForWindowActive(typing));
    b->sheet(0)->setActiveCell({3, 3});
    for (const char key : {'2', '2'})
        QTest::keyClick(QApplication::focusWidget(), key);
    ASSERT_TRUE(typing->editingCell());
    const QString askA = QStringLiteral("是否保存对“甲.xlsx”的更改？"), askB = QStringLiteral("是否保存对“乙.xlsx”的更改？");

    using A = ad::ui::Dialogs::Answer;
    const struct {
        const char *name;
        QList<A> answers;
        QStringList asked;
    } cancelled[] = {
        {"取消 at the first", {A::Cancel}, {askA}},
        {"取消 at the second", {A::Yes, A::Cancel}, {askA, askB}},
    };
    for (const auto &c : cancelled) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        for (A answer : c.answers)
            dialogs->answer(answer);
        EXPECT_FALSE(app.askBeforeClosing());
        app.forgetAnswers();
        QStringList asked;
        for (const auto &s : dialogs->shown)
            asked << s.text;
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(app.count(), 2);
        EXPECT_FALSE(a->saved());
        EXPECT_TRUE(app.window(a)->isVisible() && app.window(b)->isVisible());
    }
    EXPECT_EQ(b->sheet(0)->value(3, 3).number, 22) << "what was typed is entered, not dropped";
    EXPECT_FALSE(b->saved());

    // 是 for 甲, 否 for 乙: 甲 is kept on disk, 乙's file stays as it was.
    dialogs->shown.clear();
    dialogs->answer(A::Yes);
    dialogs->answer(A::No);
    ASSERT_TRUE(app.askBeforeClosing());
    ASSERT_TRUE(app.keepAnswered());
    app.closeAll(Appbook::CloseMode::Discard);
    EXPECT_EQ(app.count(), 0);
    EXPECT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(Workbook::open(first)->sheet(0)->value(2, 3).number, 11);
    EXPECT_EQ(Workbook::open(second)->sheet(0)->value(3, 3).number, 2001);
}

// A tie-out paper written with the functions auditors use (typed, or as a
// spreadsheet program writes them with "_xlfn.") shows its figures in the
// paper window, and LibreOffice recalculating the same file shows the same.
TEST(PaperWindow, APaperOfTheFunctionsAuditorsUseShowsWhatLibreOfficeComputes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("核对.xlsx");
    const std::pair<const char *, const char *> cells[] = {
        {R"(=SUMIFS(明细!C2:C7,明细!A2:A7,"应收账款",明细!B2:B7,"销售部"))", "1300"},
        {R"(=SUMPRODUCT((明细!A2:A7="应付账款")*明细!C2:C7))", "1250.25"},
        {R"(=INDEX(明细!C2:C7,MATCH("其他应收款",明细!A2:A7,0)))", "10"},
        {R"(=COUNTIFS(明细!A2:A7,"应收*",明细!C2:C7,">100"))", "2"},
        {R"(=SUBTOTAL(9,明细!C2:C7))", "2860.25"},
        {R"(=ROUNDUP(AVERAGEIF(明细!B2:B7,"财务部",明细!C2:C7),-1))", "550"},
        {R"(=IFNA(VLOOKUP("存货",明细!A2:C7,3,FALSE),0))", "0"},
        {R"(=MEDIAN(明细!C2:C7))", "375.125"},
        {R"(=RANK(800,明细!C2:C7))", "2"},
        {R"(=_xlfn.MAXIFS(明细!C2:C7,明细!B2:B7,"销售部"))", "1200.5"},
        {R"(=LARGE(明细!C2:C7,3))", "450.25"},
        {R"(=INDIRECT("明细!R2C3",FALSE))", "1200.5"},
        {R"(=CEILING(明细!C4,10))", "460"},
        {R"(=IFERROR(#N/A,"无"))", "无"},
        {R"(=HLOOKUP("金额",明细!A1:C7,3,FALSE))", "300"},
    };
    {
        auto wb = Workbook::create(path, "明细");
        Worksheet *d = wb->sheet(0);
        const char *heads[] = {"科目", "部门", "金额"};
        for (int c = 0; c < 3; ++c)
            d->setText(1, c + 1, QString::fromUtf8(heads[c]));
        const struct {
            const char *account, *department;
            double amount;
        } lines[] = {{"应收账款", "销售部", 1200.5}, {"应收账款", "财务部", 300},   {"应付账款", "销售部", 450.25},
                     {"应收账款", "销售部", 99.5},   {"其他应收款", "行政部", 10}, {"应付账款", "财务部", 800}};
        int r = 1;
        for (const auto &l : lines) {
            d->setText(++r, 1, QString::fromUtf8(l.account));
            d->setText(r, 2, QString::fromUtf8(l.department));
            d->setNumber(r, 3, l.amount);
        }
        Worksheet *t = wb->addSheet("核对");
        r = 0;
        for (const auto &c : cells)
            t->setFormula(++r, 1, QString::fromUtf8(c.first));
        wb->setActiveSheet(1);
        wb->save();
    }
    auto wb = Workbook::open(path);
    PaperWindow w(wb.get());
    w.show();
    ASSERT_EQ(wb->activeSheetIndex(), 1);
    auto shownAt = [&](int r) { return w.grid()->model()->data(w.grid()->model()->index(r - 1, 0)).toString(); };
    int r = 0;
    for (const auto &c : cells) {
        ++r;
        EXPECT_EQ(shownAt(r), QString::fromUtf8(c.second)) << c.first;
    }
    EXPECT_TRUE(wb->calculationProblem().isEmpty()) << wb->calculationProblem().toStdString();

    if (QStandardPaths::findExecutable("soffice").isEmpty())
        return;
    QString problem;
    const QString converted = ad::office::formula_test::recalculatedByLibreOffice(path, dir.path(), problem);
    ASSERT_FALSE(converted.isEmpty()) << problem.toStdString();
    const auto theirs = ad::office::formula_test::storedResults(converted, "核对");
    r = 0;
    for (const auto &c : cells) {
        ++r;
        const auto it = theirs.find(QStringLiteral("A%1").arg(r));
        ASSERT_NE(it, theirs.end()) << c.first;
        EXPECT_EQ(shownAt(r), formatValue(it->second, "General")) << c.first;
    }
}

namespace {

// Answers every question with `answer`; at the first one it runs `during`
// first, as another close does while a question is open (the program's
// end, a project switch, a second click on ✕).
struct InterruptedQuestion : ad::ui::Dialogs::Responder {
    Answer show(ad::ui::Dialogs::Kind, const QString &, const QString &text, bool) override
    {
        asked << text;
        if (auto run = std::exchange(during, nullptr))
            run();
        return answer;
    }
    bool input(const QString &, const QString &, QString &) override { return false; }
    std::function<void()> during;
    Answer answer = Answer::No;
    QStringList asked;
};

// A document of one paragraph, saved: its path.
QString savedDocument(const QString &path)
{
    auto made = Document::create(path);
    made->appendParagraph(QStringLiteral("原文"));
    made->save();
    return path;
}

} // namespace

// A changed paper closed by its ✕ while something else closes it during
// the save question: the book and its window go once, the question is
// asked once, and the file is left as it was.
TEST(Appbook, APaperClosedAgainWhileItsQuestionIsOpenGoesOnce)
{
    const struct {
        const char *name;
        std::function<void(Appbook &, PaperWindow *)> during;
    } cases[] = {
        {"every book closed unasked", [](Appbook &app, PaperWindow *) { app.closeAll(Appbook::CloseMode::Discard); }},
        {"a second ✕", [](Appbook &, PaperWindow *w) { w->close(); }},
        {"a round asking about every book",
         [](Appbook &app, PaperWindow *) {
             if (app.askBeforeClosing() && app.keepAnswered())
                 app.closeAll(Appbook::CloseMode::Discard);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = makeLedger(dir.path() + "/两次.xlsx", 2);
        auto dialogs = std::make_shared<InterruptedQuestion>();
        ad::ui::Dialogs::setResponder(dialogs);
        {
            Appbook app;
            app.setVisible(true);
            Workbook *wb = app.item(app.open(file));
            wb->sheet(0)->setNumber(2, 3, 77);
            QPointer<PaperWindow> w = app.window(wb);
            ASSERT_TRUE(w);
            dialogs->during = [&app, w, run = c.during] { run(app, w.data()); };
            w->close();
            EXPECT_TRUE(w.isNull()) << "the window stayed";
            EXPECT_EQ(app.count(), 0);
        }
        ad::ui::Dialogs::setResponder(nullptr);
        EXPECT_GE(dialogs->asked.size(), 1);
        EXPECT_LE(dialogs->asked.size(), 2) << dialogs->asked.join(" / ").toStdString();
        EXPECT_EQ(Workbook::open(file)->sheet(0)->value(2, 3).number, 1000.5) << "否 saved the paper";
    }
}

// The same for a changed document: closed unasked while its question is
// open, it goes once and the list is left whole.
TEST(Appword, ADocumentClosedWhileItsQuestionIsOpenGoesOnce)
{
    QTemporaryDir dir;
    const QString path = savedDocument(dir.filePath(QStringLiteral("两次.docx")));
    auto dialogs = std::make_shared<InterruptedQuestion>();
    ad::ui::Dialogs::setResponder(dialogs);
    Appword word;
    word.open(path);
    word.item(1)->appendParagraph(QStringLiteral("改动"));
    ASSERT_FALSE(word.item(1)->isSaved());
    dialogs->during = [&word] { word.closeAll(); };
    EXPECT_TRUE(word.close(1, Appword::SaveOption::Prompt));
    EXPECT_EQ(word.count(), 0);
    EXPECT_EQ(dialogs->asked.size(), 1);
    ad::ui::Dialogs::setResponder(nullptr);
    EXPECT_FALSE(Document::open(path)->text().contains(QStringLiteral("改动")));
}

// A document window closed by its ✕ while every document is closed during
// its save question, the question's loop turning meanwhile: 是 then finds
// no document to keep, and the window closes with it rather than staying
// open on nothing; the file is left as it was.
TEST(DocumentWindow, ClosedWhileItsQuestionIsOpenGoesOnce)
{
    QTemporaryDir dir;
    const QString path = savedDocument(dir.filePath(QStringLiteral("窗口.docx")));
    auto dialogs = std::make_shared<InterruptedQuestion>();
    ad::ui::Dialogs::setResponder(dialogs);
    Appword word;
    word.open(path);
    QPointer<DocumentWindow> w = new DocumentWindow(word.item(1), &word);
    w->show();
    word.item(1)->appendParagraph(QStringLiteral("改动"));
    dialogs->answer = Answer::Yes;
    dialogs->during = [&word] {
        word.closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(word.count(), 0);
    EXPECT_EQ(dialogs->asked.size(), 1);
    ad::ui::Dialogs::setResponder(nullptr);
    EXPECT_FALSE(Document::open(path)->text().contains(QStringLiteral("改动")));
}
