/*
 * Tests the account picker, its tree cache, its search and the progress form with real widgets and
 * a database file in a temporary folder. The fixture creates KMK and FLZ; a test then adds rows or
 * a ready-made cache, shows a Tlkmf, drives it through its child widgets or signals, and reads
 * AccountChoice, the decoded cache file and the recorded dialogs. AccountChoice is static and
 * outlives a picker, so the fixture empties it, and a test that needs an earlier choice plants it
 * before creating the picker. Results are read straight after show() or click(), which act
 * synchronously; deferred deletions need their events sent by hand.
 */
#include "app/account_picker.h"
#include "app/progress_form.h"
#include "platform/sys/encoding.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// A project with the account table and the monthly ledger, and a working
// folder for the cache.
class PickerBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = db::Database::open(dir.filePath("p.db"), db::Database::Mode::Create);
        db->exec("CREATE TABLE KMK (KMBH TEXT, KMMC TEXT, KMFX TEXT, KMLX TEXT);"
                 "CREATE TABLE FLZ (YF TEXT, KMBH TEXT, KMMC TEXT, NCJFYE REAL, NCDFYE REAL, JFLJFSE REAL,"
                 " DFLJFSE REAL, QMJFYE REAL, QMDFYE REAL)");
        // The cache path is workpath + "KMB" with nothing put in between, so the separator has to
        // be part of workpath.
        workpath = dir.path() + "/";
        // Static values survive from one test to the next; without this a code left by an earlier
        // test would be preselected here.
        app::AccountChoice::lkm_kmbh.clear();
        app::AccountChoice::lkm_kmbh2.clear();
        app::AccountChoice::lkm_kmmc.clear();
        app::AccountChoice::sckmbh.clear();
    }

    void account(const QString &code, const QString &name, const QString &direction = "借",
                 const QString &type = "资产")
    {
        db->execute("INSERT INTO KMK VALUES (?1, ?2, ?3, ?4)", {code, name, direction, type});
    }
    // `f` must hold six values in column order, from NCJFYE to QMDFYE.
    void month(const QString &yf, const QString &code, QVector<double> f)
    {
        db->execute("INSERT INTO FLZ VALUES (?1, ?2, '', ?3, ?4, ?5, ?6, ?7, ?8)",
                    {yf, code, f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    // Inserted out of code order, so that a correct tree proves the sort. Codes compare as text:
    // 100201 and 100202 fall between 1002 and 1003. The apostrophe in one name has to come through
    // the cache and the picker unchanged.
    void chart()
    {
        account("1003", "在途资金");
        account("100202", "建行");
        account("1001", "库存现金");
        account("1002", "银行存款");
        account("100201", "工行'北京");
        account("2202", "应付账款", "贷", "负债");
    }
    // A cache that cannot be opened reads as an empty string, the same as an empty file, so tests
    // that expect no cache ask QFile::exists instead.
    QString cacheText() const
    {
        QFile f(app::accountTreeFile(workpath));
        return f.open(QIODevice::ReadOnly) ? sys::fromGb18030(f.readAll()) : QString();
    }
    // The file is closed when `f` goes out of scope, so the text is on disk before a picker reads
    // it. A failed ASSERT leaves this helper but does not stop the calling test.
    void writeCache(const QString &text) const
    {
        QFile f(app::accountTreeFile(workpath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sys::toGb18030(text));
    }

    // Declared before `db` because members are destroyed in reverse order: the fixture lets go of
    // the database before the folder is removed.
    QTemporaryDir dir;
    db::DatabasePtr db;
    QString workpath;
    testkit::ScriptedDialogsGuard dialogs;
};

// Node texts in display order, parents before their children. Any node with a parent gets a single
// tab, whatever its depth, which is enough for the two levels of chart().
QStringList treeTexts(QTreeWidget *tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << QString((*it)->parent() ? "\t" : "") + (*it)->text(0);
    return texts;
}

// First node with exactly this text, or nullptr; setCurrentItem() would take a nullptr as clearing
// the selection.
QTreeWidgetItem *item(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

QString labelText(QWidget *w, const char *name)
{
    return w->findChild<QLabel *>(name)->text();
}

// The cache that chart() must produce: one tab per level and CRLF after each node, the last
// included. 100201 sits under 1002 because its code extends that one.
const char *const chartCache = "1001-库存现金\r\n1002-银行存款\r\n\t100201-工行'北京\r\n\t100202-建行\r\n"
                               "1003-在途资金\r\n2202-应付账款\r\n";

} // namespace

TEST_F(PickerBooks, RebuildWritesTheTreeInCodeOrderWithProgress)
{
    chart();
    QVector<int> progress;
    const app::AccountTreeBuild build = app::buildAccountTree(*db, workpath, [&](int p) { progress << p; });
    ASSERT_TRUE(build.ok) << build.message.toStdString();
    EXPECT_EQ(cacheText(), QString::fromUtf8(chartCache));
    // Progress is the position before a node is added, as a rounded share of six: 1/6 gives 17,
    // 2/6 gives 33, 5/6 gives 83. 100 is therefore not reported.
    EXPECT_EQ(progress, (QVector<int>{0, 17, 33, 50, 67, 83}));
}

TEST_F(PickerBooks, EmptyAccountTableSaysSoAndLeavesNoCache)
{
    // A stale cache has to vanish even though there is nothing to replace it with, otherwise the
    // next opening would load outdated accounts.
    writeCache("1001-旧\r\n");
    bool progressed = false;
    const app::AccountTreeBuild build = app::buildAccountTree(*db, workpath, [&](int) { progressed = true; });
    EXPECT_FALSE(build.ok);
    EXPECT_EQ(build.message, "科目库中无记录，\n可能是科目库未转过来");
    EXPECT_FALSE(QFile::exists(app::accountTreeFile(workpath)));
    EXPECT_FALSE(progressed);
}

// A client's chart whose codes nest deeper than any tree view holds ("1",
// "11", … 150 levels) builds no tree and says which code went too deep.
TEST_F(PickerBooks, ChartNestingTooDeepSaysSoAndLeavesNoCache)
{
    QString code;
    // The code grows by one digit per pass and is a prefix of the next one, so each account nests
    // below the one before.
    for (int l = 0; l < 150; ++l)
        account(code += '1', QStringLiteral("层"));
    const app::AccountTreeBuild build = app::buildAccountTree(*db, workpath, {});
    EXPECT_FALSE(build.ok);
    // A code of 100 digits sits on level 100 and still fits; the one with 101 digits is the first
    // beyond the limit, and the message names it.
    EXPECT_EQ(build.message, QStringLiteral("科目“%1”的层次超过100层，无法建立树。").arg(QString(101, '1')));
    EXPECT_FALSE(QFile::exists(app::accountTreeFile(workpath)));
}

TEST_F(PickerBooks, FiguresComeFromTheLatestMonth)
{
    chart();
    // A quote inside a code would end the string literal if the lookup pasted the code into its
    // SQL text.
    account("10'01", "引号科目");
    // The latest month goes in first, so neither the first nor the last row inserted for 100201
    // can pass for it by accident of order; YF must decide.
    month("202403", "100201", {1000, 0, 300, 120, 1180, 0});
    month("202401", "100201", {1000, 0, 100, 0, 1100, 0});
    month("202402", "100201", {1000, 0, 200, 60, 1140, 0});
    // This account has no row for 202403. Its figures are still found, so the latest month is
    // taken per account and not over the whole table.
    month("202401", "10'01", {0, 5, 0, 1234567.5, 0, 1234572.5});

    struct Case {
        QString code, kmfx, kmlx;
        QVector<double> figures;
    };
    const Case cases[] = {
        {"100201", "借", "资产", {1000, 0, 300, 120, 1180, 0}},
        {"10'01", "借", "资产", {0, 5, 0, 1234567.5, 0, 1234572.5}},
        {"2202", "贷", "负债", {0, 0, 0, 0, 0, 0}},  // no FLZ rows
        {"9999", "", "", {0, 0, 0, 0, 0, 0}},        // not in KMK
        {"", "", "", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const app::AccountFigures f = app::accountFigures(*db, c.code);
        EXPECT_EQ(f.kmfx, c.kmfx) << c.code.toStdString();
        EXPECT_EQ(f.kmlx, c.kmlx) << c.code.toStdString();
        // Same order as the values given to month(). Exact comparison of doubles works because
        // whole numbers and halves such as 1234567.5 have exact binary forms.
        EXPECT_EQ((QVector<double>{f.ncjfye, f.ncdfye, f.jfljfse, f.dfljfse, f.qmjfye, f.qmdfye}), c.figures)
            << c.code.toStdString();
    }
    EXPECT_EQ(app::figureText(1234567.5), "1,234,567.50");
    EXPECT_EQ(app::figureText(-1234.5), "-1,234.50");
    EXPECT_EQ(app::figureText(0), "0.00");
}

TEST(PickerSearch, StartsAfterTheSelectionAndNeverWraps)
{
    const QStringList texts{"1001-库存现金", "1002-银行存款", "100201-工行", "2202-应付账款", "6001-收入10"};
    struct Case {
        const char *what;
        int selected;
        QString search;
        bool atStart;
        int expected;
    };
    // Worked through: from position 2 without 象, "2202-应付账款" lacks "10" and "6001-收入10" contains
    // it, giving 4. Blanks alone trim to an empty text, which every node begins with, so that case
    // has to be refused explicitly to give -1.
    const Case cases[] = {
        {"象 after 1001 finds the next code beginning with 10", 0, "10", true, 1},
        {"nothing selected starts at the first node", -1, "10", true, 0},
        {"the search text is trimmed for 象", 1, " 10 ", true, 2},
        {"no wrap-around", 3, "1001", true, -1},
        {"without 象 a text inside matches", 2, "10", false, 4},
        {"without 象 the text is taken as typed", -1, "工行 ", false, -1},
        {"an empty box does nothing", -1, "", false, -1},
        {"blanks only match nothing with 象", -1, "  ", true, -1},
        {"no match", -1, "应收", false, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app::searchNodes(texts, c.selected, c.search, c.atStart), c.expected) << c.what;
    EXPECT_EQ(app::searchNodes({}, -1, "10", true), -1);
}

TEST_F(PickerBooks, FirstShowingBuildsTheCacheAndOkHandsBackTheAccount)
{
    chart();
    month("202401", "100201", {1000, 0, 100, 20, 1080, 0});
    app::Tlkmf lkmf(db, workpath);
    EXPECT_EQ(lkmf.windowTitle(), "科目查询");
    EXPECT_TRUE(lkmf.findChild<QCheckBox *>("CheckBox1")->isChecked());
    // No cache exists yet, so the show event builds it, and it is complete when show() returns.
    lkmf.show();
    EXPECT_EQ(cacheText(), QString::fromUtf8(chartCache));
    EXPECT_EQ(treeTexts(lkmf.treeView()).join('\n'),
              "1001-库存现金\n1002-银行存款\n\t100201-工行'北京\n\t100202-建行\n1003-在途资金\n2202-应付账款");
    // the progress form has freed itself
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No event loop runs in this test, so the posted deletion had to be delivered before the form
    // could leave the list of top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<app::TLprobarf *>(w), nullptr);

    // Making a node current is enough to fill the fields and labels; no click is involved.
    lkmf.treeView()->setCurrentItem(item(lkmf.treeView(), "100201-工行'北京"));
    EXPECT_EQ(lkmf.findChild<QLineEdit *>("Edit4")->text(), "借");
    EXPECT_EQ(lkmf.findChild<QLineEdit *>("Edit5")->text(), "资产");
    // The six values given to month() appear, in order, in Labels1, Label3, Labels2, Labels3,
    // Labels4 and Label4.
    EXPECT_EQ(labelText(&lkmf, "Labels1"), "年初借方：1,000.00");
    EXPECT_EQ(labelText(&lkmf, "Label3"), "年初贷方：0.00");
    EXPECT_EQ(labelText(&lkmf, "Labels2"), "本年借累：100.00");
    EXPECT_EQ(labelText(&lkmf, "Labels3"), "本年贷累：20.00");
    EXPECT_EQ(labelText(&lkmf, "Labels4"), "期末借方：1,080.00");
    EXPECT_EQ(labelText(&lkmf, "Label4"), "期末贷方：0.00");

    lkmf.findChild<QPushButton *>("Button1")->click();
    EXPECT_EQ(lkmf.result(), QDialog::Accepted);
    EXPECT_FALSE(lkmf.isVisible());
    // The node text is split at the dash: "100201" becomes the code in three members, "工行'北京" the
    // name.
    EXPECT_EQ(app::AccountChoice::lkm_kmbh, "100201");
    EXPECT_EQ(app::AccountChoice::lkm_kmbh2, "100201");
    EXPECT_EQ(app::AccountChoice::lkm_kmmc, "工行'北京");
    EXPECT_EQ(app::AccountChoice::sckmbh, "100201");
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_F(PickerBooks, NextOpeningLoadsTheCacheAndPreselectsTheLastChoice)
{
    chart();
    // The cache, not KMK, is what a later opening shows.
    writeCache("1001-库存现金\r\n1002-银行存款\r\n\t100201-工行\r\n\t100209-只在缓存\r\n");
    // 100209 is not in KMK, so it can be preselected only if the nodes really came from the cache.
    app::AccountChoice::sckmbh = "100209";
    app::Tlkmf lkmf(db, workpath);
    lkmf.show();
    EXPECT_EQ(treeTexts(lkmf.treeView()).size(), 4);
    ASSERT_NE(lkmf.treeView()->currentItem(), nullptr);
    EXPECT_EQ(lkmf.treeView()->currentItem()->text(0), "100209-只在缓存");
    EXPECT_EQ(lkmf.searchBox()->text(), "100209");

    // 刷新 rebuilds from KMK
    lkmf.findChild<QPushButton *>("Button4")->click();
    EXPECT_EQ(treeTexts(lkmf.treeView()).size(), 6);
    EXPECT_EQ(cacheText(), QString::fromUtf8(chartCache));
}

TEST_F(PickerBooks, AHiddenPickerRefreshesTheCacheAndAnUnreadableCacheIsRebuilt)
{
    chart();
    {
        app::Tlkmf hidden(db, workpath);
        // The rebuild must not depend on the show event, since callers may refresh the cache
        // without showing the picker.
        hidden.Button2Click();
        EXPECT_FALSE(hidden.isVisible());
    }
    EXPECT_EQ(cacheText(), QString::fromUtf8(chartCache));

    // The second line jumps from level 0 to level 2 and has no parent on level 1. Such a cache is
    // rebuilt from KMK without a dialog.
    writeCache("1001-库存现金\r\n\t\t100101-跳了一级\r\n");
    app::Tlkmf lkmf(db, workpath);
    lkmf.show();
    EXPECT_EQ(treeTexts(lkmf.treeView()).size(), 6);
    EXPECT_EQ(cacheText(), QString::fromUtf8(chartCache));
    EXPECT_TRUE(dialogs->shown.isEmpty());
    // showing again loads the cache in place of the old nodes
    lkmf.hide();
    lkmf.show();
    // Six and not twelve: the old nodes are cleared before the cache is loaded again.
    EXPECT_EQ(treeTexts(lkmf.treeView()).size(), 6);
}

TEST_F(PickerBooks, SearchBoxAndClicksDriveTheSelection)
{
    chart();
    app::Tlkmf lkmf(db, workpath);
    lkmf.show();
    QTreeWidget *tree = lkmf.treeView();
    QTreeWidgetItem *cash = item(tree, "1001-库存现金");
    tree->setCurrentItem(cash);
    // The signal is sent by hand in place of a mouse click; the handler copies the code part of
    // the node into the search box.
    emit tree->itemClicked(cash, 0);
    EXPECT_EQ(lkmf.searchBox()->text(), "1001");

    // 象 is checked by default, so "10" must begin the text. From 1001 the search reaches 1002, and
    // repeating it continues to 100201.
    lkmf.searchBox()->setText("10");
    emit lkmf.searchBox()->returnPressed();
    EXPECT_EQ(tree->currentItem()->text(0), "1002-银行存款");
    lkmf.findChild<QPushButton *>("SpeedButton1")->click();
    EXPECT_EQ(tree->currentItem()->text(0), "100201-工行'北京");

    lkmf.atStartBox()->setChecked(false);
    // The current node 100201 contains "行" too, but the search starts after it and so lands on
    // 100202.
    lkmf.searchBox()->setText("行");
    lkmf.findChild<QPushButton *>("SpeedButton1")->click();
    EXPECT_EQ(tree->currentItem()->text(0), "100202-建行");
    lkmf.findChild<QPushButton *>("SpeedButton1")->click();  // no later match, no wrap
    EXPECT_EQ(tree->currentItem()->text(0), "100202-建行");
}

TEST_F(PickerBooks, CancelClearsTheChoiceAndTheRememberedCode)
{
    chart();
    app::AccountChoice::lkm_kmbh = app::AccountChoice::lkm_kmbh2 = app::AccountChoice::sckmbh = "1002";
    app::AccountChoice::lkm_kmmc = "银行存款";
    app::Tlkmf lkmf(db, workpath);
    lkmf.show();
    EXPECT_EQ(lkmf.treeView()->currentItem()->text(0), "1002-银行存款");
    lkmf.findChild<QPushButton *>("Button3")->click();
    EXPECT_EQ(lkmf.result(), QDialog::Rejected);
    // The remembered code goes as well, which is why the next picker below opens with no current
    // node and an empty search box.
    for (const QString *v : {&app::AccountChoice::lkm_kmbh, &app::AccountChoice::lkm_kmbh2,
                             &app::AccountChoice::lkm_kmmc, &app::AccountChoice::sckmbh})
        EXPECT_TRUE(v->isEmpty());

    // the next picker opens without a preselected account
    app::Tlkmf next(db, workpath);
    next.show();
    EXPECT_EQ(next.treeView()->currentItem(), nullptr);
    EXPECT_TRUE(next.searchBox()->text().isEmpty());
}

TEST_F(PickerBooks, OkWithoutAnAccountCodeHandsBackNothing)
{
    writeCache("没有横线的节点\r\n1001-库存现金\r\n");
    // Leftovers of an earlier choice: 确定 has to overwrite them even when it has no account to hand
    // back.
    app::AccountChoice::lkm_kmbh2 = "1002";
    app::AccountChoice::lkm_kmmc = "银行存款";
    struct Case {
        const char *what;
        const char *select;  // nullptr: nothing selected
    };
    for (const Case &c : {Case{"nothing selected", nullptr}, Case{"a node without a dash", "没有横线的节点"}}) {
        app::Tlkmf lkmf(db, workpath);
        lkmf.show();
        if (c.select)
            lkmf.treeView()->setCurrentItem(item(lkmf.treeView(), c.select));
        lkmf.Button1Click();
        // The dialog still counts as accepted, so a caller has to test lkm_kmbh for emptiness
        // besides the result of exec().
        EXPECT_EQ(lkmf.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(app::AccountChoice::lkm_kmbh, "") << c.what;
        EXPECT_EQ(app::AccountChoice::lkm_kmbh2, "") << c.what;
        EXPECT_EQ(app::AccountChoice::lkm_kmmc, "") << c.what;
        EXPECT_EQ(app::AccountChoice::sckmbh, "") << c.what;
    }
}

TEST_F(PickerBooks, ShowingWithAnEmptyAccountTableSaysSoAndWritesNoFile)
{
    app::Tlkmf lkmf(db, workpath);
    lkmf.show();
    EXPECT_EQ(dialogs->last(), "科目库中无记录，\n可能是科目库未转过来");
    EXPECT_EQ(lkmf.treeView()->topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists(app::accountTreeFile(workpath)));
}

TEST_F(PickerBooks, AMissingAccountTableIsReportedNotThrown)
{
    // Reading the accounts now fails with a database error, which the picker must turn into one
    // error dialog, because an exception must not leave a Qt event handler.
    db->exec("DROP TABLE KMK");
    app::Tlkmf lkmf(db, workpath);
    lkmf.show();
    // ASSERT and not EXPECT, since the next line indexes the first entry.
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].kind, ui::Dialogs::Kind::Error);
    EXPECT_EQ(lkmf.treeView()->topLevelItemCount(), 0);
}

TEST(ProgressForm, ShowsTheBuildGauge)
{
    auto *bar = new app::TLprobarf;
    // Turns null when the form is destroyed. The form deletes itself after close(), so the test
    // neither deletes it nor touches `bar` afterwards.
    QPointer<app::TLprobarf> alive(bar);
    EXPECT_EQ(bar->windowTitle(), "正在形成科目表");
    EXPECT_EQ(bar->findChild<QLabel *>("Label1")->text(), "正在形成科目表，请稍候...");
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    auto *gauge = bar->findChild<QProgressBar *>("Gauge1");
    EXPECT_EQ(gauge->minimum(), 0);
    EXPECT_EQ(gauge->maximum(), 100);
    bar->show();
    bar->setPosition(42);
    EXPECT_EQ(bar->position(), 42);
    bar->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
