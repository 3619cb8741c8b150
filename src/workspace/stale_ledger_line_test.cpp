// A project whose vouchers were converted again after its ledger was built:
// every window that shows the ledger's figures says so when it first reads
// them, also after another window has said it, and keeps the line at its top.
#include "analysis/ageing_window.h"
#include "analysis/summary_window.h"
#include "app/books_generation.h"
#include "app/stale_ledger_line.h"
#include "import/delivered_templates.h"
#include "reports/simple_statement_window.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "workspace/workspace_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace ad::app {
namespace {

// The window of class W that `command` opened (windows an earlier test left
// open are not it).
template <class W>
W *openedBy(Tmhwinf1 *bar, const QString &command)
{
    QList<QWidget *> earlier;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<W *>(w))
            earlier << w;
    bar->runCommand(command);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<W *>(w); t && t->isVisible() && !earlier.contains(w))
            return t;
    return nullptr;
}

// Chooses an entry of a closed list with the arrow keys, as a user does.
bool choose(QComboBox *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    return box->currentText() == text;
}

class StaleLedgerWindows : public StartedProgram {
protected:
    int warnings()
    {
        int n = 0;
        for (const auto &d : dialogs->shown)
            n += d.text.startsWith(staleLedgerMessage());
        return n;
    }
    // The line is in the window itself, seen across its top.
    static bool showsLine(QWidget *w)
    {
        auto *line = w ? w->findChild<QLabel *>("staleLedgerLine", Qt::FindDirectChildrenOnly) : nullptr;
        return line && line->isVisible() && line->text() == staleLedgerLineText() && line->geometry().top() == 0 &&
               line->width() == w->width();
    }
};

TEST_F(StaleLedgerWindows, EveryWindowSaysItAndKeepsTheLine)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    // Books A through the whole flow, then books B converted without the ledger.
    sampledata::Options a;
    a.lines = sampledata::kSmallLines;
    a.year = 2023;
    const QString client = install.tempPath() + "/client", booksB = install.tempPath() + "/books-b";
    sampledata::generateFolder(a, sampledata::Format::Dbase, client);
    sampledata::Options b = a;
    b.seed = 2;
    sampledata::generateFolder(b, sampledata::Format::Dbase, booksB);
    db::DatabasePtr system = dataModule().database("mh");
    projects::ProjectRegistration reg(*system, install.root());
    const QString key = reg.linsxm({QStringLiteral("旧帐公司"), "20230101", "20231231", QStringLiteral("企业会计准则"),
                                    import::delivered::Dbase, install::defaultPaperSetName()})
                            .key;
    system->execute("UPDATE SJLY SET PATH = ?1 WHERE MBMC = ?2", {client, import::delivered::Dbase});
    ASSERT_EQ(testkit::runAdtool(install.root(), {"flow", "--project", key}).code, 0);
    ASSERT_EQ(testkit::runAdtool(install.root(), {"convert", "--project", key, "--source", booksB}).code, 0);
    auto *tree = static_cast<projects::Tfrm_xmtree *>(shell().projectTree);
    tree->createxm();
    tree->selectbyitem(QStringLiteral("旧帐公司"), "20230101-20231231");
    tree->openxm();
    ASSERT_TRUE(ledgerIsStale(*dataModule().database(state().xmalias)));

    // 往来分析 opens empty, with nothing to say; its 执行 reads the unit lines
    // the conversion wrote, not the ledger's: the new books' figures, with
    // neither the message nor the line.
    auto *ageing = openedBy<analysis::Tzwlzf1>(bar, "N15Click");
    ASSERT_TRUE(ageing);
    EXPECT_EQ(warnings(), 0);
    EXPECT_FALSE(showsLine(ageing));
    EXPECT_EQ(ageing->DBGridEh1()->rowCount(), 0);
    QTest::mouseClick(ageing->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    EXPECT_EQ(warnings(), 0);
    EXPECT_FALSE(showsLine(ageing));
    EXPECT_GT(ageing->DBGridEh1()->rowCount(), 0);

    // 汇总分析 after it: the message when the user builds its items from the
    // ledger, then the line.
    auto *summary = openedBy<analysis::Tzxmhzf1>(bar, "N16Click");
    ASSERT_TRUE(summary);
    QApplication::processEvents();
    const int before = warnings();
    ASSERT_TRUE(choose(summary->ComboBox1(), QStringLiteral("计算库-分类帐")));
    ASSERT_TRUE(choose(summary->ComboBox2(), QStringLiteral("科目编号")));
    QTest::mouseClick(summary->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    EXPECT_EQ(warnings(), before + 1);
    EXPECT_TRUE(showsLine(summary));
    EXPECT_FALSE(showsLine(ageing));
    // Once said, its next read of the same books says it no more.
    QTest::mouseClick(summary->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    EXPECT_EQ(warnings(), before + 1);
    EXPECT_TRUE(showsLine(summary));

    // 简式报表 after both: the message and the line again.
    auto *simple = openedBy<reports::Tzjsbbf1>(bar, "N86Click");
    ASSERT_TRUE(simple);
    EXPECT_EQ(warnings(), before + 2);
    EXPECT_TRUE(showsLine(simple));

    // A command that asks before it reads, with no window of its own yet:
    // its reads are the ones the user answered for, with no second message
    // over the window last worked in, which shows other figures.
    QWidget other;
    other.setWindowTitle(QStringLiteral("别的窗口"));
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QTest::mouseClick(&other, Qt::LeftButton);
    db::DatabasePtr project = dataModule().database(state().xmalias);
    dialogs->answer(ui::Dialogs::Answer::Yes);
    ASSERT_TRUE(requireCurrentLedger(*project, StaleLedger::Ask));
    project->scalar(ledgerSql(*project, QStringLiteral("SELECT COUNT(*) FROM {flz}")));
    EXPECT_EQ(warnings(), before + 3);
    EXPECT_FALSE(showsLine(&other));
    other.close();

    // The line goes with a ledger the window reads anew once it is built.
    ASSERT_EQ(testkit::runAdtool(install.root(), {"ledger", "--project", key}).code, 0);
    EXPECT_FALSE(ledgerIsStale(*dataModule().database(state().xmalias)));
    QTest::mouseClick(summary->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(showsLine(summary));
    EXPECT_EQ(warnings(), before + 3);

    // A conversion while they are open: the window that reads the ledger
    // says it again; 往来分析 shows the conversion's lines without a word.
    ASSERT_EQ(testkit::runAdtool(install.root(), {"convert", "--project", key, "--source", booksB}).code, 0);
    QTest::mouseClick(ageing->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    EXPECT_EQ(warnings(), before + 3);
    EXPECT_FALSE(showsLine(ageing));
    QTest::mouseClick(summary->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    EXPECT_EQ(warnings(), before + 4);
    EXPECT_TRUE(showsLine(summary));
}

} // namespace
} // namespace ad::app
