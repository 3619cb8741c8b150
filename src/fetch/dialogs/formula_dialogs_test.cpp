// The formula dialogs as the auditor uses them: a formula command on a cell
// of a paper of a converted and ledgered sample project opens the dialog,
// fields are dragged in, cells ticked and edited, popup menus used and 科目
// chosen in the account picker; the text written into the comment is
// checked line by line and must come back unchanged when the dialog is
// opened on it again.
#include "fetch/dialogs/column_dialogs.h"
#include "fetch/dialogs/formula_dialogs.h"
#include "fetch/dialogs/index_list_dialog.h"
#include "fetch/dialogs/paper_fetch_dialog.h"
#include "fetch/dialogs/single_cell_dialog.h"
#include "fetch/dialogs/statement_formula_dialog.h"
#include "fetch/fetch_session.h"
#include "app/account_picker.h"
#include "query/method_dialogs.h"
#include "testkit/flow_test_fixture.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "projects/project_registration.h"
#include "projects/wizard_papers.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include "fetch/paper_fixture_test.h"

#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using fetch::FetchContext;
using fetch::Tzworkf1;

namespace {

struct Sample : fetch::testing::PaperProject {
    Sample() { fetch::installFormulaDialogs(fetch::fetchHooks()); }
    papers::PaperSite siteOf(const QString &inPhase) const
    {
        papers::PaperSite other = site;
        if (!inPhase.isEmpty())
            other.phase = inPhase;
        return other;
    }
    QString file(const QString &book, const QString &inPhase = {}) const
    {
        return siteOf(inPhase).file(book, papers::PaperKind::ExcelBook);
    }
    FetchContext context(const QString &book, const QString &inPhase = {}) const
    {
        FetchContext c = fetch::projectContext(*project.system, *db, project.install.root(), project.key);
        c.zwork1_sjjdname = inPhase.isEmpty() ? phase : inPhase;
        c.zwork1_bookname = book;
        c.zwork1_dglx = 1;
        return c;
    }
    void addPaper(const QString &book, const QStringList &sheets = {"S1"}, const QString &inPhase = {})
    {
        papers::PaperAdder adder(*db, siteOf(inPhase));
        adder.addWorkbook(book, sheets.first());
        for (const QString &s : sheets.mid(1))
            adder.addWorksheet(book, s);
    }
    QString comment(const QString &book, int row, int col, const QString &inPhase = {})
    {
        auto wb = office::Workbook::open(file(book, inPhase));
        const auto c = wb->sheet(0)->comment(row, col);
        return c ? c->text : QString();
    }
};

Sample &sample()
{
    static Sample s;
    return s;
}

QStringList textLines(const QString &text)
{
    return fetch::formulaLines(text);
}

// One formula command at a cell: the dialog the engine opens is handed to
// the script and then closed as the auditor closes it (unless the script
// closed it); the account picker, when the script opens it, takes `account`.
struct Command {
    Sample &s = sample();
    QString book;
    QString phase;        // empty: the sample's first phase
    int row = 2, col = 2;
    QString account;      // code the picker selects, empty: 取消
    QStringList said;     // the engine's messages
    FetchContext ctx;
    bool dialogSeen = false;

    template <class D>
    void run(int kind, const std::function<void(D &)> &script)
    {
        office::Appbook excel;
        ctx = s.context(book, phase);
        ctx.zwork1_qdbz = -1;
        office::Workbook *wb = excel.item(excel.open(s.file(book, phase)));
        wb->sheet(0)->setActiveCell({row, col});
        excel.activate(wb);
        Tzworkf1 engine(*s.db, excel, ctx);
        engine.confirm = [](const QString &) { return true; };
        engine.message = [this](const QString &m) { said << m; };
        engine.zini();
        dialogSeen = false;
        bool inScript = false;
        // A timer does not fire again while its own slot runs, so the
        // picker, opened from inside the script, has a timer of its own.
        QTimer pickerPoll;
        QObject::connect(&pickerPoll, &QTimer::timeout, [&] {
            if (auto *picker = qobject_cast<app::Tlkmf *>(QApplication::activeModalWidget()))
                pickAccount(*picker);
        });
        pickerPoll.start(5);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            auto *d = qobject_cast<D *>(w);
            if (!d || inScript || dialogSeen)
                return;
            dialogSeen = true;
            inScript = true;
            script(*d);
            inScript = false;
            if (d->isVisible())
                d->close();
        });
        poll.start(5);
        engine.zsetexeclgs(kind);
        poll.stop();
        pickerPoll.stop();
    }
    void pickAccount(app::Tlkmf &picker)
    {
        if (account.isEmpty()) {
            picker.Button3Click();
            return;
        }
        const auto found = picker.treeView()->findItems(account + "-", Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << account.toStdString();
        picker.treeView()->setCurrentItem(found.first());
        picker.Button1Click();
    }
    QString text() { return s.comment(book, row, col, phase); }
};

// Drags a field of the source-field grid onto a cell of a grid (row -1:
// below the last row, in that column), optionally passing over another
// cell first.
void drag(fetch::FormulaDialogFrame &d, const QString &field, QTableWidget *target, int row, int column,
          std::optional<QPair<int, int>> over = std::nullopt)
{
    QTableWidget *from = d.DBGrid2;
    const auto found = from->findItems(field, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << field.toStdString();
    QMimeData *data = from->model()->mimeData({from->indexFromItem(found.first())});
    QWidget *viewport = target->viewport();
    auto point = [&](int r, int c) {
        if (r >= 0)
            return target->visualRect(target->model()->index(r, c)).center();
        const QRect cell = target->visualRect(target->model()->index(0, c));
        return QPoint(target->columnViewportPosition(c) + 5, cell.isValid() ? viewport->height() - 3 : 5);
    };
    const QPoint first = over ? point(over->first, over->second) : point(row, column);
    QDragEnterEvent enter(first, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent moveOver(first, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &moveOver);
    const QPoint at = point(row, column);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
    delete data;
}

void setText(fetch::WorkGrid *grid, int row, const QString &field, const QString &text)
{
    grid->item(row, grid->columnOf(field))->setText(text);
}

void setTicked(fetch::WorkGrid *grid, int row, const QString &field, bool on)
{
    grid->item(row, grid->columnOf(field))->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// A popup menu item of a grid, on a row.
void popup(fetch::FormulaDialogFrame &d, fetch::WorkGrid *grid, int row, const QString &caption)
{
    grid->setCurrentCell(row, 0);
    QMenu *menu = d.popupOf(grid);
    ASSERT_NE(menu, nullptr);
    for (QAction *a : menu->actions())
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    FAIL() << "no menu item " << caption.toStdString();
}

QStringList column(fetch::WorkGrid *grid, const QString &field)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, field);
    return out;
}

const QString kFlz = QStringLiteral("计算库.分类帐");

// What the auditor does in each dialog in the tests below and in the
// pictures: net movement of an account chosen with 科目 for the current
// month; a cross table of movements grouped by month; a statement column
// of balances keyed by account.
void buildSingleCell(fetch::Tzbbf4 &d)
{
    d.ComboBox1->setCurrentIndex(d.ComboBox1->findText(kFlz));
    drag(d, "本期借方发生额", d.DBGridEh2, -1, 3);
    drag(d, "本期贷方发生额", d.DBGridEh2, -1, 3);
    setTicked(d.DBGridEh2, 1, "adddel", false);
    setTicked(d.DBGridEh2, 0, "knamee", true);
    setTicked(d.DBGridEh2, 1, "knamee", true);
    drag(d, "科目编号", d.DBGridEh1, -1, 2);
    drag(d, "月份", d.DBGridEh1, -1, 2);
    setText(d.DBGridEh1, 0, "zdtj", "=");
    setText(d.DBGridEh1, 1, "zdtj", "月份字段");
    d.DBGridEh1->setCurrentCell(0, 0);
    d.BitBtn1Click();  // 科目: the picked code into the current row's value
}

void buildGroup(fetch::Tzbbf11 &d)
{
    d.ComboBox1->setCurrentIndex(d.ComboBox1->findText(kFlz));
    drag(d, "科目编号", d.DBGridEh2, -1, 2);
    drag(d, "本期借方发生额", d.DBGridEh2, 0, 0);
    drag(d, "本期贷方发生额", d.DBGridEh2, 0, 0);
    drag(d, "月份", d.DBGridEh1, -1, 2);
    setText(d.DBGridEh1, 0, "zdtj", "分组字段");
    drag(d, "科目编号", d.DBGridEh1, -1, 2);
    setText(d.DBGridEh1, 1, "zdtj", "级次");
    setText(d.DBGridEh1, 1, "zdtjval", "1");
    drag(d, "科目编号", d.DBGrid1, -1, 0);
}

void buildStatement(fetch::Tzbbf2 &d)
{
    d.ComboBox1->setCurrentIndex(d.ComboBox1->findText(kFlz));
    drag(d, "期末借方余额", d.DBGridEh2, -1, 2);
    drag(d, "期末贷方余额", d.DBGridEh2, -1, 2);
    setTicked(d.DBGridEh2, 1, "adddel", false);
    setTicked(d.DBGridEh2, 1, "kname", true);
    drag(d, "科目名称", d.DBGrid1, -1, 0);
    drag(d, "科目编号", d.DBGridEh1, -1, 2);
    setText(d.DBGridEh1, 0, "zdtj", "#=字段");
    drag(d, "月份", d.DBGridEh1, -1, 2);
    setText(d.DBGridEh1, 1, "zdtj", "月份字段");
    setText(d.DBGridEh1, 1, "zdtjval", "0");
    d.CheckBox1->setChecked(true);
    d.RadioButton2->setChecked(true);
    d.RadioButton3->setChecked(true);
    d.SpinEdit1->setValue(3);
    d.SpinEdit2->setValue(4);
}

class FormulaDialogs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(sample().months.size(), 3); }
    testkit::ScriptedDialogsGuard dialogs;
};

// ---------------------------------------------------------------------------
// 单格取数

TEST_F(FormulaDialogs, SingleCellFormulaIsBuiltByDraggingAndComesBackUnchanged)
{
    sample().addPaper("单格");
    Command c;
    c.book = "单格";
    c.account = "1002";
    c.run<fetch::Tzbbf4>(fetch::SingleCell, [&](fetch::Tzbbf4 &d) {
        EXPECT_EQ(d.windowTitle(), "单格取数公式设置");
        EXPECT_EQ(d.ComboBox1->currentIndex(), -1);
        EXPECT_EQ(d.DBGrid2->rowCount(), 0);
        // The items: kind name "." display name, the books of kind 1 among them.
        EXPECT_GE(d.ComboBox1->findText(kFlz), 0);
        EXPECT_GE(d.ComboBox1->findText("计算库.明细帐"), 0);
        buildSingleCell(d);
        EXPECT_EQ(d.DBGrid2->item(0, 0)->text(), "月份");
    });
    ASSERT_TRUE(c.dialogSeen);
    EXPECT_TRUE(c.said.isEmpty()) << c.said.join('\n').toStdString();
    const QStringList expected = {"---单格取数---", "选取数据库：---", kFlz, "取数：------",
                                  "+,,y,本期借方发生额",  "-,,y,本期贷方发生额", "条件：------",
                                  "and,,科目编号,=,1002,", "and,,月份,月份字段,,"};
    EXPECT_EQ(textLines(c.text()), expected);

    // Opened again on its own text and closed: the same text.
    const QString before = c.text();
    c.run<fetch::Tzbbf4>(fetch::SingleCell, [&](fetch::Tzbbf4 &d) {
        EXPECT_EQ(d.source(), kFlz);
        EXPECT_EQ(column(d.DBGridEh2, "zdnamec"), QStringList({"本期借方发生额", "本期贷方发生额"}));
        EXPECT_EQ(d.DBGridEh2->item(1, 0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(column(d.DBGridEh1, "zdtjval"), QStringList({"1002", ""}));
    });
    EXPECT_EQ(c.text(), before);

    // The figure the formula gives is the ledger's own for 1002.
    office::Appbook excel;
    FetchContext run = sample().context("单格");
    Tzworkf1 e(*sample().db, excel, run);
    e.zini();
    e.RUN();
    auto wb = office::Workbook::open(sample().file("单格"));
    const double expectedFigure =
        sample().db->scalar("SELECT TOTAL(JFFSE) - TOTAL(DFFSE) FROM flz WHERE KMBH = '1002' AND YF = ?1",
                            {run.months.first()}).toDouble();
    ASSERT_NE(expectedFigure, 0.0);
    EXPECT_NEAR(wb->sheet(0)->value(2, 2).number, expectedFigure, 0.005);
}

TEST_F(FormulaDialogs, ConditionGridRulesAndMenus)
{
    sample().addPaper("条件");
    Command c;
    c.book = "条件";
    c.run<fetch::Tzbbf4>(fetch::SingleCell, [&](fetch::Tzbbf4 &d) {
        // Without a source the condition grid takes nothing.
        d.DBGrid2->setRowCount(1);
        d.DBGrid2->setItem(0, 0, new QTableWidgetItem("科目编号"));
        drag(d, "科目编号", d.DBGridEh1, -1, 2);
        EXPECT_EQ(d.DBGridEh1->rowCount(), 0);

        d.ComboBox1->setCurrentIndex(d.ComboBox1->findText(kFlz));
        for (const char *f : {"科目编号", "科目名称", "月份"})
            drag(d, f, d.DBGridEh1, -1, 2);
        // A field dropped on a row's value becomes that value; below the
        // last row the same column adds a row.
        drag(d, "方向", d.DBGridEh1, 1, 4);
        EXPECT_EQ(d.DBGridEh1->value(1, "zdtjval"), "方向");
        EXPECT_EQ(d.DBGridEh1->rowCount(), 3);
        drag(d, "科目类型", d.DBGridEh1, -1, 4);
        EXPECT_EQ(column(d.DBGridEh1, "zdnamec"), QStringList({"科目编号", "科目名称", "月份", "科目类型"}));
        // A value with a comma is refused and the stored one stays.
        setText(d.DBGridEh1, 1, "zdtjval", "1001,1002");
        EXPECT_EQ(dialogs->last(), "值中不能含有逗号");
        EXPECT_EQ(d.DBGridEh1->value(1, "zdtjval"), "方向");
        EXPECT_EQ(d.DBGridEh1->item(1, d.DBGridEh1->columnOf("zdtjval"))->text(), "方向");
        // Deleting a middle row and adding another: the new one goes last.
        popup(d, d.DBGridEh1, 1, "删除");
        drag(d, "期末借方余额", d.DBGridEh1, -1, 2);
        EXPECT_EQ(column(d.DBGridEh1, "zdnamec"), QStringList({"科目编号", "月份", "科目类型", "期末借方余额"}));
        EXPECT_EQ(column(d.DBGridEh1, "bh"), QStringList({"1", "3", "4", "5"}));
        // New rows leave the brackets empty, ticking writes "1".
        EXPECT_EQ(d.DBGridEh1->value(0, "kh1"), "");
        setTicked(d.DBGridEh1, 0, "kh1", true);
        setTicked(d.DBGridEh1, 3, "kh2", true);
        setTicked(d.DBGridEh1, 3, "andor", false);
        setText(d.DBGridEh1, 3, "zdtj", ">");
        setText(d.DBGridEh1, 3, "zdtjval", "0");
        // Fetch rows keep the gaps deleting leaves: still in drop order.
        drag(d, "期末借方余额", d.DBGridEh2, -1, 3);
        drag(d, "期末贷方余额", d.DBGridEh2, -1, 3);
        popup(d, d.DBGridEh2, 0, "删除");
        drag(d, "本期借方发生额", d.DBGridEh2, -1, 3);
        EXPECT_EQ(column(d.DBGridEh2, "zdnamec"), QStringList({"期末贷方余额", "本期借方发生额"}));
        EXPECT_EQ(sample().db->scalar("SELECT MAX(bh) FROM zgzdgqsset1").toInt(), 3);
    });
    const QStringList lines = textLines(c.text());
    EXPECT_EQ(lines.mid(4), QStringList({"+,,,期末贷方余额", "+,,,本期借方发生额", "条件：------", "and,1,科目编号,,,", "and,,月份,,,",
                                         "and,,科目类型,,,", "or,,期末借方余额,>,0,1"}));

    // 全清 empties the condition grid; the text then has no conditions.
    c.run<fetch::Tzbbf4>(fetch::SingleCell, [&](fetch::Tzbbf4 &d) {
        EXPECT_EQ(d.DBGridEh1->rowCount(), 4);
        popup(d, d.DBGridEh1, 0, "全清");
        EXPECT_EQ(d.DBGridEh1->rowCount(), 0);
        EXPECT_EQ(sample().db->scalar("SELECT COUNT(*) FROM zgzdgqsset2").toInt(), 0);
    });
    EXPECT_EQ(textLines(c.text()).mid(4), QStringList({"+,,,期末贷方余额", "+,,,本期借方发生额", "条件：------"}));
}

TEST_F(FormulaDialogs, ClosingWithoutSourceWritesNothingAndUnknownSourcesLoadNothing)
{
    sample().addPaper("无来源");
    Command c;
    c.book = "无来源";
    c.run<fetch::Tzbbf4>(fetch::SingleCell, [](fetch::Tzbbf4 &d) {
        EXPECT_EQ(d.ComboBox1->currentIndex(), -1);
        EXPECT_EQ(d.DBGridEh2->rowCount(), 0);
    });
    EXPECT_TRUE(c.dialogSeen);
    EXPECT_EQ(c.ctx.zwork1_qdbz, -1);
    EXPECT_TRUE(c.text().isEmpty());

    // A formula whose source is no longer registered: nothing is loaded and
    // closing leaves the old text.
    const QString old = fetch::joinLines({"---单格取数---", "选取数据库：---", "计算库.旧帐", "取数：------",
                                          "+,n,y,本期借方发生额", "条件：------", "and,0,科目编号,=,1001,0"});
    {
        office::Appbook excel;
        FetchContext ctx = sample().context("无来源");
        office::Workbook *wb = excel.item(excel.open(sample().file("无来源")));
        wb->sheet(0)->setActiveCell({2, 2});
        excel.activate(wb);
        Tzworkf1 e(*sample().db, excel, ctx);
        e.zini();
        e.writeFormulaText(old);
    }
    c.run<fetch::Tzbbf4>(fetch::SingleCell, [](fetch::Tzbbf4 &d) {
        EXPECT_EQ(d.ComboBox1->currentIndex(), -1);
        EXPECT_EQ(d.DBGridEh2->rowCount(), 0);
        EXPECT_EQ(d.DBGridEh1->rowCount(), 0);
    });
    EXPECT_EQ(textLines(c.text()), textLines(old));
}

// ---------------------------------------------------------------------------
// 列取数 and 分组取数

TEST_F(FormulaDialogs, ColumnLayoutFollowsDropsAndEdit1)
{
    sample().addPaper("列");
    Command c;
    c.book = "列";
    c.run<fetch::Tzbbf10>(fetch::ColumnFetch, [&](fetch::Tzbbf10 &d) {
        EXPECT_EQ(d.windowTitle(), "列取数设置");
        EXPECT_EQ(d.Edit1->text(), "Edit1");
        d.ComboBox1->setCurrentIndex(d.ComboBox1->findText(kFlz));
        // First drop into an empty layout: column 1.
        drag(d, "科目编号", d.DBGridEh2, -1, 2);
        // Below the last row with Edit1 never set: still column 1.
        drag(d, "科目名称", d.DBGridEh2, -1, 2);
        // On 列位置: a new column, even over a header row.
        drag(d, "期末借方余额", d.DBGridEh2, 0, 0);
        EXPECT_EQ(column(d.DBGridEh2, "kname"), QStringList({"第1列", "", "", "第2列", ""}));
        // Passing over a row of column 1, then dropping below the rows: column 1.
        drag(d, "方向", d.DBGridEh2, -1, 2, QPair<int, int>(1, 2));
        EXPECT_EQ(d.Edit1->text(), "1");
        // Onto a field row of column 2: the column last under the pointer.
        drag(d, "期末贷方余额", d.DBGridEh2, 5, 2);
        EXPECT_EQ(d.Edit1->text(), "2");
        EXPECT_EQ(column(d.DBGridEh2, "zdnamec"),
                  QStringList({"", "科目编号", "科目名称", "方向", "", "期末借方余额", "期末贷方余额"}));
        EXPECT_EQ(column(d.DBGridEh2, "bh1"), QStringList({"1", "1", "1", "1", "2", "2", "2"}));
        setTicked(d.DBGridEh2, 6, "adddel", false);
        // Header rows: painted light, group mark "+" in the column dialog.
        EXPECT_EQ(d.DBGridEh2->item(0, 0)->background().color(), QColor(220, 253, 254));
        EXPECT_EQ(d.DBGridEh2->value(4, "adddel"), "+");
        // Sorting, conditions, title.
        drag(d, "科目编号", d.DBGrid1, -1, 0);
        drag(d, "月份", d.DBGridEh1, -1, 2);
        setText(d.DBGridEh1, 0, "zdtj", "月份字段");
        drag(d, "科目编号", d.DBGridEh1, -1, 2);
        setText(d.DBGridEh1, 1, "zdtj", "级次");
        setText(d.DBGridEh1, 1, "zdtjval", "1");
        d.CheckBox1->setChecked(true);
    });
    const QStringList expected = {"---列取数---", "---要标题---", "选取数据库：---", kFlz, "取数：------",
                                  "第1列", "+,科目编号", "+,科目名称", "+,方向", "第2列", "+,期末借方余额",
                                  "-,期末贷方余额", "条件：------", "and,,月份,月份字段,,", "and,,科目编号,级次,1,",
                                  "排序：------", "科目编号", "取数行数：------"};
    EXPECT_EQ(textLines(c.text()), expected);
    EXPECT_TRUE(c.ctx.zwork1_btyn);

    const QString before = c.text();
    c.run<fetch::Tzbbf10>(fetch::ColumnFetch, [&](fetch::Tzbbf10 &d) {
        EXPECT_TRUE(d.CheckBox1->isChecked());
        // Loaded header rows carry "-": the column text has no group mark.
        EXPECT_EQ(d.DBGridEh2->value(0, "adddel"), "-");
        EXPECT_EQ(column(d.DBGrid1, "zdnamec"), QStringList({"科目编号"}));
    });
    EXPECT_EQ(c.text(), before);

    // A deleted header leaves its fields, which then follow column 1's; a
    // later drop by Edit1 still goes to column 2. 全清 on the sort grid.
    c.run<fetch::Tzbbf10>(fetch::ColumnFetch, [&](fetch::Tzbbf10 &d) {
        popup(d, d.DBGridEh2, 4, "删除");
        EXPECT_EQ(column(d.DBGridEh2, "zdnamec"),
                  QStringList({"", "科目编号", "科目名称", "方向", "期末借方余额", "期末贷方余额"}));
        d.Edit1->setText("2");
        drag(d, "本期借方发生额", d.DBGridEh2, -1, 2);
        EXPECT_EQ(d.DBGridEh2->value(6, "bh1"), "2");
        EXPECT_EQ(d.DBGridEh2->value(6, "bh"), "3");
        popup(d, d.DBGrid1, 0, "全清");
        d.CheckBox1->setChecked(false);
    });
    EXPECT_EQ(textLines(c.text()).mid(0, 12),
              QStringList({"---列取数---", "---不要标题---", "选取数据库：---", kFlz, "取数：------", "第1列",
                           "+,科目编号", "+,科目名称", "+,方向", "+,期末借方余额", "-,期末贷方余额",
                           "+,本期借方发生额"}));
    EXPECT_EQ(textLines(c.text()).mid(15), QStringList({"排序：------", "取数行数：------"}));
}

TEST_F(FormulaDialogs, RewritingAColumnFormulaKeepsItsRowMemory)
{
    sample().addPaper("行数");
    const QString ran = fetch::joinLines({"---列取数---", "---不要标题---", "选取数据库：---", kFlz, "取数：------",
                                          "第1列", "+,科目编号", "条件：------", "and,0,月份,月份字段,,0",
                                          "排序：------", "科目编号", "取数行数：------", "已取行数：7"});
    {
        office::Appbook excel;
        FetchContext ctx = sample().context("行数");
        office::Workbook *wb = excel.item(excel.open(sample().file("行数")));
        wb->sheet(0)->setActiveCell({2, 2});
        excel.activate(wb);
        Tzworkf1 e(*sample().db, excel, ctx);
        e.zini();
        e.writeFormulaText(ran);
    }
    Command c;
    c.book = "行数";
    c.run<fetch::Tzbbf10>(fetch::ColumnFetch, [&](fetch::Tzbbf10 &d) {
        EXPECT_EQ(column(d.DBGridEh1, "zdnamec"), QStringList({"月份"}));
        EXPECT_EQ(column(d.DBGrid1, "zdnamec"), QStringList({"科目编号"}));
        drag(d, "科目名称", d.DBGridEh2, 1, 2);
    });
    const QStringList lines = textLines(c.text());
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"取数行数：------", "已取行数：7"}));
    EXPECT_EQ(lines.mid(5, 3), QStringList({"第1列", "+,科目编号", "+,科目名称"}));

    // A text without "排序：------" (made by hand in the comment; the
    // writer refuses it) still has its conditions: the section ends at the
    // next label, so a rewrite keeps them.
    c.col = 4;
    {
        auto wb = office::Workbook::open(sample().file("行数"));
        wb->sheet(0)->setComment(2, 4, fetch::joinLines({"---列取数---", "---不要标题---", "选取数据库：---", kFlz,
                                                         "取数：------", "第1列", "+,科目编号", "条件：------",
                                                         "and,0,科目编号,级次,1,0", "取数行数：------"}));
        wb->save();
    }
    c.run<fetch::Tzbbf10>(fetch::ColumnFetch, [&](fetch::Tzbbf10 &d) {
        EXPECT_EQ(column(d.DBGridEh1, "zdtj"), QStringList({"级次"}));
    });
    EXPECT_TRUE(textLines(c.text()).contains("and,0,科目编号,级次,1,0"));
}

TEST_F(FormulaDialogs, GroupDialogMarksColumnsAndComesBackUnchanged)
{
    sample().addPaper("分组");
    Command c;
    c.book = "分组";
    c.run<fetch::Tzbbf11>(fetch::GroupFetch, [&](fetch::Tzbbf11 &d) {
        EXPECT_EQ(d.windowTitle(), "分组取数设置");
        EXPECT_EQ(d.DBGridEh2->horizontalHeaderItem(1)->text(), "分组+/-");
        EXPECT_EQ(d.findChild<QCheckBox *>("CheckBox1"), nullptr);
        buildGroup(d);
        // First column not grouped, later ones grouped; the box changes it.
        EXPECT_EQ(d.DBGridEh2->value(0, "adddel"), "-");
        EXPECT_EQ(d.DBGridEh2->value(2, "adddel"), "+");
        setTicked(d.DBGridEh2, 4, "adddel", false);
    });
    const QStringList expected = {"---分组取数---", "选取数据库：---", kFlz, "取数：------", "第1列", "+,科目编号",
                                  "第2列(分组)", "+,本期借方发生额", "第3列", "+,本期贷方发生额", "条件：------",
                                  "and,,月份,分组字段,,", "and,,科目编号,级次,1,", "排序：------", "科目编号",
                                  "取数行数：------"};
    EXPECT_EQ(textLines(c.text()), expected);

    const QString before = c.text();
    c.run<fetch::Tzbbf11>(fetch::GroupFetch, [&](fetch::Tzbbf11 &d) {
        EXPECT_EQ(column(d.DBGridEh2, "adddel"), QStringList({"-", "+", "+", "+", "-", "+"}));
    });
    EXPECT_EQ(c.text(), before);
}

// ---------------------------------------------------------------------------
// 从工作底稿取数设置

TEST_F(FormulaDialogs, PaperFetchDialogPositionsOwnBookAndAbandon)
{
    Sample &s = sample();
    s.addPaper("区域");
    s.addPaper("来源表");
    {
        auto wb = office::Workbook::open(s.file("来源表"));
        wb->setDefinedName("合计", "S1!$A$1");
        wb->setDefinedName("明细", "S1!$A$2:$B$4");
        wb->save();
    }
    const int n = int(s.months.size());
    Command c;
    c.book = "区域";

    // Phase, book, area and the last month counted from the end.
    c.run<fetch::Tzbbf9>(fetch::PaperArea, [&](fetch::Tzbbf9 &d) {
        d.zini();
        EXPECT_EQ(d.ComboBox1->currentText(), s.phase);
        // Every ledger month of the evaluator's list, none chosen.
        QStringList months;
        for (int i = 0; i < d.ComboBox2->count(); ++i)
            months << d.ComboBox2->itemText(i);
        EXPECT_EQ(months, s.months);
        EXPECT_EQ(d.ComboBox2->currentIndex(), -1);
        const auto books = d.ListBox1->findItems("来源表", Qt::MatchExactly);
        ASSERT_EQ(books.size(), 1);
        d.ListBox1->setCurrentItem(books.first());
        emit d.ListBox1->itemClicked(books.first());
        ASSERT_EQ(d.ListBox2->count(), 2);
        d.ListBox2->setCurrentItem(d.ListBox2->findItems("明细", Qt::MatchExactly).value(0));
        d.ComboBox2->setCurrentIndex(n - 1);
        d.CheckBox2->setChecked(true);
        d.Button1->click();
    });
    ASSERT_TRUE(c.dialogSeen);
    EXPECT_TRUE(c.said.isEmpty()) << c.said.join('\n').toStdString();
    EXPECT_EQ(textLines(c.text()), QStringList({"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----",
                                                 "来源表", "区域：------", "明细", "月份报表：------", "-1"}));

    // Loaded again: the same choices; 确定 gives the same text.
    const QString before = c.text();
    c.run<fetch::Tzbbf9>(fetch::PaperArea, [&](fetch::Tzbbf9 &d) {
        d.zini();
        EXPECT_EQ(d.ListBox1->currentItem()->text(), "来源表");
        EXPECT_EQ(d.ListBox2->currentItem()->text(), "明细");
        EXPECT_EQ(d.ComboBox2->currentIndex(), n - 1);
        EXPECT_TRUE(d.CheckBox2->isChecked());
        d.Button1->click();
    });
    EXPECT_EQ(c.text(), before);

    // 放弃, and closing any other way: the old text stays.
    c.run<fetch::Tzbbf9>(fetch::PaperArea, [&](fetch::Tzbbf9 &d) {
        d.zini();
        d.ListBox2->setCurrentItem(d.ListBox2->findItems("合计", Qt::MatchExactly).value(0));
        d.Button2->click();
    });
    EXPECT_EQ(c.text(), before);
    c.run<fetch::Tzbbf9>(fetch::PaperArea, [&](fetch::Tzbbf9 &d) { d.zini(); });
    EXPECT_EQ(c.text(), before);

    // 使用当前工作簿 clears and locks the month; the book becomes the
    // automatic one and the text carries no month.
    c.run<fetch::Tzbbf9>(fetch::PaperArea, [&](fetch::Tzbbf9 &d) {
        d.zini();
        d.CheckBox1->click();
        EXPECT_EQ(d.ComboBox2->currentIndex(), -1);
        EXPECT_FALSE(d.ComboBox2->isEnabled());
        EXPECT_FALSE(d.GroupBox2->isEnabled());
        d.Button1->click();
    });
    const QStringList own = textLines(c.text());
    EXPECT_EQ(own, QStringList({"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----", "审计项自动替换",
                                "区域：------", "明细"}));
    c.run<fetch::Tzbbf9>(fetch::PaperArea, [&](fetch::Tzbbf9 &d) {
        d.zini();
        EXPECT_TRUE(d.CheckBox1->isChecked());
        EXPECT_EQ(d.ListBox1->currentRow(), -1);
        EXPECT_EQ(d.ListBox2->count(), 0);
    });
}

TEST_F(FormulaDialogs, PaperFetchMonthPositionsCountOverTheLedgerMonths)
{
    Sample &s = sample();
    const int n = int(s.months.size());
    struct Case {
        QString position;
        int index;      // selected month, -1 none
        bool fromEnd;
    } cases[] = {
        {"1", 0, false}, {"3", 2, false}, {QString::number(n), n - 1, false}, {"-1", n - 1, true},
        {"-2", n - 2, true}, {"0", -1, false}, {"甲", -1, false}, {QString::number(n + 1), -1, false},
    };
    office::Appbook excel;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.position.toStdString());
        FetchContext ctx = s.context("x");
        const QStringList memo = {"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----", "附表",
                                  "区域：------", "合计", "月份报表：------", k.position};
        fetch::Tzbbf9 d(*s.db, excel, ctx, memo);
        d.zini();
        EXPECT_EQ(d.ComboBox2->currentIndex(), k.index);
        EXPECT_EQ(d.CheckBox2->isChecked(), k.fromEnd);
        d.Button1Click();
        EXPECT_EQ(ctx.zwork1_qdbz, 1);
        EXPECT_EQ(ctx.zwork1_gzyfindex, k.index);
        if (k.index >= 0)
            EXPECT_EQ(ctx.zwork1_gzyfpos, k.fromEnd ? k.index - n : k.index);
    }
    // Months of imported or inherited balances are not positions: the
    // dialog counts over the same list as the area evaluator.
    FetchContext ctx = s.context("x");
    ctx.months = {"202301", "202302"};
    fetch::Tzbbf9 d(*s.db, excel, ctx, {});
    EXPECT_EQ(d.ComboBox2->count(), 2);
}

// ---------------------------------------------------------------------------
// 一级索引号制作

TEST_F(FormulaDialogs, IndexListsAreRebuiltOnceAndAppendOnlyWhatIsMissing)
{
    Sample &s = sample();
    db::Database &db = *s.db;
    const QString p1 = projects::phaseNames(db).value(0), p2 = projects::phaseNames(db).value(1);
    ASSERT_FALSE(p2.isEmpty());
    const QVector<QVariantList> pairs = db.rows("SELECT DISTINCT sjjdname, bookname FROM zsjk1");
    ASSERT_GE(pairs.size(), 3);
    const QString excludedKey = pairs[0][0].toString() + pairs[0][1].toString();
    // What the auditor's index holds: entries of two books, first-level
    // entries (one without a key, one with an empty key), one exclusion.
    db.exec("DELETE FROM zsjsyk1; DELETE FROM zsjsyk2; DELETE FROM zSJsyk3; DELETE FROM zsjsyhk1");
    db.execute("INSERT INTO zsjsyk1 (sjjdname, bookname, sjjdbh) VALUES (?1, '甲', 0), (?2, '乙', 0), ('无此阶段', "
               "'丙', 5)",
               {p1, p2});
    db.execute("INSERT INTO zsjsyk2 (sjjdname, bookname, sjjdnamebookname) VALUES (?1, '甲', ?2), (?1, '甲', ?2), "
               "(?3, '乙', ?4), (?1, '空', ''), (?1, '无键', NULL)",
               {p1, p1 + "甲", p2, p2 + "乙"});
    db.execute("INSERT INTO zSJsyk3 (sjjdnamebookname) VALUES (?1)", {excludedKey});
    db.execute("INSERT INTO zsjk1 (sjjdname, bookname) VALUES (NULL, '无阶段')");

    auto runOnce = [&] {
        fetch::Tzbbf14 d(db);
        d.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "一级索引号制作");
        const fetch::IndexListReport r = d.report();
        d.close();
        return r;
    };
    const fetch::IndexListReport first = runOnce();
    const int bookPairs = db.scalar("SELECT COUNT(*) FROM (SELECT DISTINCT sjjdname, bookname FROM zsjk1 WHERE "
                                    "sjjdname IS NOT NULL AND bookname IS NOT NULL)").toInt();
    EXPECT_EQ(first.allPairs, bookPairs - 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zsjsyhk2 WHERE sjjdnamebookname = ?1", {excludedKey}).toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zsjsyhk2 WHERE sjjdnamebookname IS NULL").toInt(), 0);
    EXPECT_EQ(first.indexedPairs, 3);
    EXPECT_EQ(first.appended, 2);
    const auto list = db.rows("SELECT sjjdname, bookname FROM zsjsyhk1 ORDER BY bh");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0][1].toString(), "甲");
    EXPECT_EQ(list[1][1].toString(), "乙");
    const QVariant j1 = db.scalar("SELECT jdbh FROM zsjjdk1 WHERE sjjdname = ?1", {p1});
    EXPECT_EQ(db.scalar("SELECT sjjdbh FROM zsjsyk1 WHERE bookname = '甲'"), j1);
    EXPECT_EQ(db.scalar("SELECT sjjdbh FROM zsjsyk1 WHERE bookname = '丙'").toInt(), 5);

    // Opened again: the lists are the same, nothing is appended twice.
    const fetch::IndexListReport second = runOnce();
    EXPECT_EQ(second.appended, 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zsjsyhk1").toInt(), 2);

    // The buttons move the selected entry.
    fetch::Tzbbf14 d(db);
    d.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(d.DBGrid1->rowCount(), 2);
    d.DBGrid1->setCurrentCell(1, 0);
    d.Button1->click();
    EXPECT_EQ(d.DBGrid1->item(0, 1)->text(), "乙");
    EXPECT_EQ(d.DBGrid1->currentRow(), 0);
    d.Button1->click();  // already first
    EXPECT_EQ(d.DBGrid1->item(0, 1)->text(), "乙");
    d.Button2->click();
    EXPECT_EQ(d.DBGrid1->item(1, 1)->text(), "乙");
    d.close();

    // adtool runs the same table work without the window.
    const auto out = testkit::runAdtool({"--home", s.project.install.root(), "fetch", "index-lists", "--project",
                                         s.project.key});
    EXPECT_EQ(out.code, 0) << out.err.toStdString();
    EXPECT_EQ(out.out.split('\n', Qt::SkipEmptyParts).size(), 2);
    EXPECT_TRUE(out.err.contains("新增一级索引0项")) << out.err.toStdString();

    // The engine's kind 8 opens the dialog and writes no formula.
    s.addPaper("索引");
    Command c;
    c.book = "索引";
    c.run<fetch::Tzbbf14>(8, [](fetch::Tzbbf14 &d) { EXPECT_EQ(d.DBGrid1->rowCount(), 2); });
    EXPECT_TRUE(c.dialogSeen);
    EXPECT_TRUE(c.text().isEmpty());
    db.exec("DELETE FROM zsjk1 WHERE sjjdname IS NULL");
}

// ---------------------------------------------------------------------------
// 报表取数公式定义

TEST_F(FormulaDialogs, StatementFormulaCarriesFlagsWizardAndRemarks)
{
    Sample &s = sample();
    const QString phase = QStringLiteral("会计报表");
    s.addPaper("报表模板", {"资产负债表"}, phase);
    Command c;
    c.book = "报表模板";
    c.phase = phase;
    c.row = 1;
    c.col = 3;
    c.account = "1122";
    c.run<fetch::Tzbbf2>(fetch::StatementColumn, [&](fetch::Tzbbf2 &d) {
        EXPECT_EQ(d.windowTitle(), "报表取数公式定义");
        EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
        // Nothing chosen at first; the columns start at 1.
        EXPECT_FALSE(d.RadioButton1->isChecked() || d.RadioButton2->isChecked() || d.RadioButton3->isChecked() ||
                     d.RadioButton4->isChecked());
        EXPECT_EQ(d.SpinEdit3->value(), 1);
        buildStatement(d);
    });
    ASSERT_TRUE(c.dialogSeen);
    EXPECT_TRUE(c.said.isEmpty()) << c.said.join('\n').toStdString();
    const QStringList expected = {"---报表取数---", "调整分录有效：------", "科目属性：贷------", "资产类向导：------",
                                  "期初列:3,期末列:4,标题列:1", "选取数据库：---", kFlz, "取数：------",
                                  "+,,期末借方余额", "-,y,期末贷方余额", "备注：------", "科目名称", "条件：------",
                                  "and,,科目编号,#=字段,,", "and,,月份,月份字段,0,"};
    EXPECT_EQ(textLines(c.text()), expected);
    EXPECT_EQ(c.ctx.zwork1_bbxd, 1);
    EXPECT_EQ(c.ctx.zwork1_bbkmsx, 2);

    const QString before = c.text();
    c.run<fetch::Tzbbf2>(fetch::StatementColumn, [&](fetch::Tzbbf2 &d) {
        EXPECT_TRUE(d.CheckBox1->isChecked());
        EXPECT_TRUE(d.RadioButton2->isChecked());
        EXPECT_EQ(d.SpinEdit1->value(), 3);
        EXPECT_EQ(column(d.DBGrid1, "zdnamec"), QStringList({"科目名称"}));
    });
    EXPECT_EQ(c.text(), before);

    // Another source throws the rows away but keeps the settings.
    c.run<fetch::Tzbbf2>(fetch::StatementColumn, [&](fetch::Tzbbf2 &d) {
        d.ComboBox1->setCurrentIndex(d.ComboBox1->findText("计算库.明细帐"));
        EXPECT_EQ(d.DBGridEh2->rowCount(), 0);
        EXPECT_EQ(d.DBGridEh1->rowCount(), 0);
        EXPECT_EQ(d.DBGrid1->rowCount(), 0);
        EXPECT_TRUE(d.Memo1->toPlainText().isEmpty());
        drag(d, "借方金额", d.DBGridEh2, -1, 2);
    });
    EXPECT_EQ(textLines(c.text()).mid(5), QStringList({"选取数据库：---", "计算库.明细帐", "取数：------",
                                                        "+,,借方金额", "备注：------", "条件：------"}));
    EXPECT_EQ(textLines(c.text()).value(4), "期初列:3,期末列:4,标题列:1");

    // A wizard line with a missing or odd number keeps that column as it is.
    FetchContext ctx = s.context("报表模板", phase);
    ctx.zwork1_qdbz = -1;
    fetch::Tzbbf2 d(*s.db, ctx, {"---报表取数---", "负债类向导：------", "期初列:,期末列:250,标题列:x",
                                 "选取数据库：---", "计算库.旧帐", "取数：------", "+,n,期末贷方余额", "备注：------",
                                 "条件：------"});
    d.show();
    EXPECT_TRUE(d.RadioButton4->isChecked());
    EXPECT_EQ(d.SpinEdit1->value(), 1);
    EXPECT_EQ(d.SpinEdit2->value(), 100);
    EXPECT_EQ(d.SpinEdit3->value(), 1);
    EXPECT_EQ(d.ComboBox1->currentIndex(), -1);
    EXPECT_EQ(d.DBGridEh2->rowCount(), 0);
    d.close();
    EXPECT_EQ(ctx.zwork1_bbxd, 2);
    EXPECT_EQ(ctx.zwork1_qdbz, -1);  // no source: nothing to write
}

// ---------------------------------------------------------------------------
// Pictures of the dialogs for the documentation:
// AD_SCREENSHOT_DIR=docs/screenshots scripts/with-window-manager
//   build/src/fetch/dialogs/ad_fetch_dialogs_test --gtest_filter=FormulaDialogs.Screenshots

TEST_F(FormulaDialogs, Screenshots)
{
    const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "AD_SCREENSHOT_DIR not set";
    Sample &s = sample();
    s.addPaper("截图");
    s.addPaper("截图来源");
    {
        auto wb = office::Workbook::open(s.file("截图来源"));
        wb->setDefinedName("期末余额", "S1!$A$1:$B$5");
        wb->setDefinedName("合计", "S1!$A$6");
        wb->save();
    }
    auto shot = [&](QWidget &w, const QString &name) {
        QApplication::processEvents();
        EXPECT_TRUE(w.window()->grab().save(out + "/" + name));
    };
    Command c;
    c.book = "截图";
    c.account = "1002";
    c.run<fetch::Tzbbf4>(fetch::SingleCell, [&](fetch::Tzbbf4 &d) {
        buildSingleCell(d);
        shot(d, "formula_single_cell_dialog.png");
    });
    c.col = 4;
    c.run<fetch::Tzbbf10>(fetch::ColumnFetch, [&](fetch::Tzbbf10 &d) {
        d.ComboBox1->setCurrentIndex(d.ComboBox1->findText(kFlz));
        drag(d, "科目编号", d.DBGridEh2, -1, 2);
        drag(d, "科目名称", d.DBGridEh2, -1, 2);
        drag(d, "期末借方余额", d.DBGridEh2, 0, 0);
        drag(d, "期末贷方余额", d.DBGridEh2, 3, 2);
        setTicked(d.DBGridEh2, 5, "adddel", false);
        drag(d, "科目编号", d.DBGrid1, -1, 0);
        drag(d, "月份", d.DBGridEh1, -1, 2);
        setText(d.DBGridEh1, 0, "zdtj", "月份字段");
        drag(d, "科目编号", d.DBGridEh1, -1, 2);
        setText(d.DBGridEh1, 1, "zdtj", "级次");
        setText(d.DBGridEh1, 1, "zdtjval", "1");
        d.CheckBox1->setChecked(true);
        shot(d, "formula_column_dialog.png");
    });
    c.col = 6;
    c.run<fetch::Tzbbf11>(fetch::GroupFetch, [&](fetch::Tzbbf11 &d) {
        buildGroup(d);
        shot(d, "formula_group_dialog.png");
    });
    c.col = 8;
    c.run<fetch::Tzbbf9>(fetch::PaperArea, [&](fetch::Tzbbf9 &d) {
        d.zini();
        const auto books = d.ListBox1->findItems("截图来源", Qt::MatchExactly);
        if (!books.isEmpty()) {
            d.ListBox1->setCurrentItem(books.first());
            d.ZShow2();
            d.ListBox2->setCurrentRow(0);
        }
        d.ComboBox2->setCurrentIndex(int(s.months.size()) - 1);
        d.CheckBox2->setChecked(true);
        shot(d, "formula_paper_area_dialog.png");
        d.Button2->click();
    });
    s.addPaper("报表模板", {"资产负债表"}, QStringLiteral("会计报表"));
    Command statement;
    statement.book = "报表模板";
    statement.phase = QStringLiteral("会计报表");
    statement.row = 1;
    statement.run<fetch::Tzbbf2>(fetch::StatementColumn, [&](fetch::Tzbbf2 &d) {
        buildStatement(d);
        shot(d, "formula_statement_dialog.png");
    });
    // Index entries as the auditor's paper index holds them.
    const QStringList phases = projects::phaseNames(*s.db);
    for (const QVariantList &r : s.db->rows("SELECT DISTINCT sjjdname, bookname FROM zsjk1 LIMIT 6"))
        s.db->execute("INSERT INTO zsjsyk2 (sjjdname, bookname, sjjdnamebookname) VALUES (?1, ?2, ?1 || ?2)",
                      {r[0], r[1]});
    fetch::Tzbbf14 index(*s.db);
    index.show();
    shot(index, "formula_first_level_index_dialog.png");
    index.close();
}

} // namespace
