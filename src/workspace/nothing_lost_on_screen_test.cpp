// Nothing lost by one Enter or one command, on the README's project on an X
// display (run by ctest's nothing_lost_on_screen_* under openbox at 1024×768
// and 1366×768): Enter at the questions that delete a project or redo every
// paper keeps them; a formula command with no paper window open writes into
// no file; a column fetch's rerun keeps the look the auditor gave its
// table; 余额表 over a ledger taken away says what it could not read.
#include "fetch/word_fetch.h"
#include "platform/db/database.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "projects/project_tree.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

const QString kClient = QStringLiteral("示例公司");
const QString kPeriod = QStringLiteral("20230101-20231231");

// Every file under a folder with a digest of its bytes.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out[path] = f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                                : QByteArray("unreadable");
    }
    return out;
}

class NothingLostOnScreen : public app::MenusOnScreen {
protected:
    projects::Tfrm_mhxm *wizard() const { return qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard); }

    // The real box shows, recorded as the scripted ones are; Enter is
    // pressed on it through the X server once it is in front. What the box
    // returned is left to the caller to see in its effects. Returns the
    // question's text and its buttons' default, "" when none showed.
    struct Pressed {
        QString text;
        QString defaultButton;
    };
    Pressed enterAtTheQuestion(const std::function<void()> &ask)
    {
        realBoxes();
        Pressed pressed;
        bool done = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMessageBox *box = shownMessageBox();
            if (!box)
                return;
            poll.stop();
            EXPECT_TRUE(testkit::waitForFrame(box));
            EXPECT_TRUE(waitFor([&] { return box->isActiveWindow(); })) << "the question never had the keys";
            pressed.text = box->text();
            if (QPushButton *d = box->defaultButton())
                pressed.defaultButton = d->text().remove('&');
            app::onscreen::screenshot(QStringLiteral("enter-at-question%1")
                                          .arg(app::onscreen::underWindowManager() ? "-openbox" : ""));
            QWidget *keys = box->focusWidget() ? box->focusWidget() : box;
            testkit::keyClick(keys, Qt::Key_Return);
            done = true;
        });
        poll.start(50);
        ask();
        EXPECT_TRUE(waitFor([&] { return done; })) << "no question came up";
        poll.stop();
        scriptedBoxesAgain();
        return pressed;
    }

    // The Word paper opened by a double click in its group: its window, framed.
    office::DocumentWindow *openWord(const QString &phase, const QString &book)
    {
        if (!app::onscreen::doubleClickBook(phase, book))
            return nullptr;
        office::DocumentWindow *window = nullptr;
        if (!waitFor([&] {
                window = qobject_cast<office::DocumentWindow *>(shownWindow("ad::office::DocumentWindow"));
                return window != nullptr;
            })) {
            ADD_FAILURE() << book.toStdString() << " never opened";
            return nullptr;
        }
        EXPECT_TRUE(testkit::waitForFrame(window));
        return window;
    }

    // The window closed by the manager's close, the save question answered.
    void closeAnswering(office::DocumentWindow *w, ui::Dialogs::Answer answer)
    {
        const QPointer<office::DocumentWindow> closing(w);
        dialogs->answer(answer);
        w->windowHandle()->close();
        drain();
        EXPECT_TRUE(waitFor([&] { return closing.isNull() || !closing->isVisible(); })) << "the paper stayed open";
        // A paper with nothing to save asks nothing: the answer is not left for the next question.
        dialogs->answers.clear();
    }

    // 取数 on the toolbar, to its end.
    void fetchByToolbar()
    {
        QWidget *fetchButton = app::onscreen::toolButton(bar, "bsSkinSpeedButton6Click");
        ASSERT_NE(fetchButton, nullptr) << "no 取数 on the toolbar";
        dialogs->shown.clear();
        testkit::mouseClick(fetchButton, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return dialogs->said(QStringLiteral("完成取数")); })) << dialogs->last().toStdString();
    }

    // The texts of the boxes shown.
    QStringList asked()
    {
        QStringList texts;
        for (const auto &shown : dialogs->shown)
            texts << shown.text;
        return texts;
    }

    QString paperFile(const QString &phase, const QString &book) const
    {
        return app::state().workpath + app::state().xmkey + "-" + phase + "-" + book;
    }
};

// 审计项目 → the period → 删除 on the tree's toolbar: the question leaves 否
// for Enter, and Enter keeps the project's register row, its database and
// every paper of its WORK folder; the project stays open.
TEST_F(NothingLostOnScreen, EnterAtTheProjectsDeleteQuestionKeepsTheProject)
{
    auto *projects = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    QTreeWidget *tree = openPhase(QStringLiteral("审计项目")) ? projects->tree() : nullptr;
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(waitFor([&] { return tree->isVisible(); }));
    QTreeWidgetItem *period = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == kPeriod && (*it)->parent() && (*it)->parent()->text(0) == kClient)
            period = *it;
    ASSERT_NE(period, nullptr);
    period->parent()->setExpanded(true);
    tree->scrollToItem(period);
    testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(period).center());
    ASSERT_TRUE(waitFor([&] { return tree->currentItem() == period; }));
    QToolButton *remove = nullptr;
    for (QToolButton *b : projects->findChildren<QToolButton *>())
        if (b->defaultAction() && b->defaultAction()->objectName() == "ToolButton3" && b->isVisible())
            remove = b;
    ASSERT_NE(remove, nullptr) << "no 删除 on the project tree";

    const QString database = install.dataPath() + app::state().xmkey + ".db";
    const QString work = app::state().workpath;
    const QMap<QString, QByteArray> papers = filesUnder(work);
    ASSERT_FALSE(papers.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(database)) << database.toStdString();

    const Pressed pressed = enterAtTheQuestion([&] { testkit::mouseClick(remove); });
    EXPECT_EQ(pressed.text, QStringLiteral("是否删除当前项目！"));
    EXPECT_TRUE(pressed.defaultButton.startsWith(QStringLiteral("否"))) << pressed.defaultButton.toStdString();
    drain();
    EXPECT_TRUE(QFileInfo::exists(database));
    EXPECT_EQ(filesUnder(work), papers);
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM SJXMK WHERE XMMC = ?1", {kClient}).toLongLong(), 1);
    EXPECT_TRUE(app::state().projectOpen);
}

// 底稿维护 → 底稿初始化: Enter at "将删除原工作底稿，是否做？" keeps every
// paper byte for byte, a saved edit among them.
TEST_F(NothingLostOnScreen, EnterAtPaperRedoKeepsEveryPaper)
{
    const QString work = app::state().workpath;
    const QMap<QString, QByteArray> before = filesUnder(work);
    ASSERT_GT(before.size(), 3);

    const Pressed pressed = enterAtTheQuestion([&] { clickMenu("N66Click"); });
    EXPECT_EQ(pressed.text, QStringLiteral("将删除原工作底稿，是否做？"));
    EXPECT_TRUE(pressed.defaultButton.startsWith(QStringLiteral("否"))) << pressed.defaultButton.toStdString();
    drain();
    EXPECT_EQ(shownWindow("ad::projects::Tzdgglf9"), nullptr) << "the redo form opened";
    EXPECT_EQ(filesUnder(work), before);
}

// 取数公式 → 其他取数 → 时间 with the Word paper selected in the wizard but
// its window closed: the command says so and the file is not touched; with
// the window open it writes the formula there, where the user sees it.
TEST_F(NothingLostOnScreen, AFormulaCommandWritesOnlyIntoThePaperInFront)
{
    const QString phase = QStringLiteral("审计准备"), book = QStringLiteral("审计业务约定书");
    const QString file = paperFile(phase, book + "@.docx");
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    office::DocumentWindow *window = openWord(phase, book);
    ASSERT_NE(window, nullptr);
    const int comments = int(window->document()->comments().size());
    closeAnswering(window, ui::Dialogs::Answer::No);
    const QMap<QString, QByteArray> before = filesUnder(QFileInfo(file).absolutePath());

    dialogs->shown.clear();
    clickMenu("N56Click");
    drain();
    EXPECT_TRUE(dialogs->said(QStringLiteral("请在审计向导中双击应作项目"))) << dialogs->last().toStdString();
    EXPECT_EQ(filesUnder(QFileInfo(file).absolutePath()), before);
    EXPECT_EQ(wizard()->Appword->count(), 0) << "the closed paper was opened behind the user's back";

    // Open, the same command writes the date's formula into the window.
    window = openWord(phase, book);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(bringToFront(window));
    dialogs->shown.clear();
    clickMenu("N56Click");
    ASSERT_TRUE(waitFor([&] { return window->document()->comments().size() == comments + 1; }))
        << "no formula in the open paper; said: " << dialogs->last().toStdString();
    EXPECT_TRUE(window->windowTitle().endsWith(" *")) << window->windowTitle().toStdString();
    closeAnswering(window, ui::Dialogs::Answer::No);
    EXPECT_EQ(filesUnder(QFileInfo(file).absolutePath()), before);
}

// A column fetch's table in a Word paper: the auditor gives one figure
// Courier New bold and saves; the next 取数 in the paper's window writes the
// figures again in that look.
TEST_F(NothingLostOnScreen, AColumnFetchRerunKeepsACellsLook)
{
    const QString phase = QStringLiteral("审计准备"), book = QStringLiteral("审计业务约定书");
    const QString file = paperFile(phase, book + "@.docx");
    {
        auto doc = office::Document::open(file);
        const int at = doc->appendParagraph(QStringLiteral("一级科目余额："));
        doc->addComment(office::TextRange::within(at, 7, 7),
                        QStringList{"---列取数---", "---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------",
                                    "第1列", ",科目编号", "第2列", "+,期末借方余额", "-,期末贷方余额", "条件：------",
                                    "and,0,科目编号,级次,1,0", "and,0,月份,月份字段,,0", "排序：------", "科目编号",
                                    "取数行数：------"}
                            .join("\r\n"));
        doc->save();
    }
    const auto fetchedTable = [](office::Document &doc) -> std::optional<office::DocumentTable> {
        for (int i = 0; i < doc.tableCount(); ++i)
            if (doc.table(i).title() == fetch::kFetchTableTitle)
                return doc.table(i);
        return std::nullopt;
    };

    office::DocumentWindow *window = openWord(phase, book);
    ASSERT_NE(window, nullptr);
    fetchByToolbar();
    closeAnswering(window, ui::Dialogs::Answer::Yes);

    // The auditor's look on the second row's figure, saved in the paper.
    QString given;
    {
        auto doc = office::Document::open(file);
        std::optional<office::DocumentTable> t = fetchedTable(*doc);
        ASSERT_TRUE(t);
        ASSERT_GE(t->rowCount(), 3);
        t->setCellText(2, 1, t->cellText(2, 1), {true, {}, 10.0, QStringLiteral("Courier New")});
        given = t->cellLook(2, 1);
        ASSERT_TRUE(given.contains(QStringLiteral("Courier New"))) << given.toStdString();
        doc->save();
    }

    window = openWord(phase, book);
    ASSERT_NE(window, nullptr);
    fetchByToolbar();
    std::optional<office::DocumentTable> t = fetchedTable(*window->document());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->cellLook(2, 1), given);
    EXPECT_NE(t->cellLook(1, 1), given) << "the look went to a cell the auditor did not touch";
    closeAnswering(window, ui::Dialogs::Answer::No);
}

// 余额表 over a project whose 分类帐 was taken away beside the program, and
// 科目 over one whose 科目库 went: each says what it could not read and why,
// naming the table as the auditor knows it, never the raw "main.".
TEST_F(NothingLostOnScreen, ABooksWindowOverAMissingTableSaysWhatItCouldNotRead)
{
    {
        auto project = db::Database::open(install.dataPath() + app::state().xmkey + ".db");
        project->exec("ALTER TABLE FLZ RENAME TO FLZ_beside");
    }
    dialogs->shown.clear();
    app::onscreen::clickToolButton(bar, "bsSkinSpeedButton11Click");  // 余额表
    ASSERT_TRUE(waitFor([&] { return dialogs->said(QStringLiteral("分类帐（FLZ）")) || !dialogs->shown.isEmpty(); }));
    const QString said = asked().join('\n');
    EXPECT_TRUE(said.contains(QStringLiteral("余额表"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("表不存在：分类帐（FLZ）"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("main."))) << said.toStdString();
    if (QWidget *w = shownWindow("ad::books::TLBARF")) {
        lookAt(w, QStringLiteral("flz-gone"));
        w->close();
    }

    {
        auto project = db::Database::open(install.dataPath() + app::state().xmkey + ".db");
        project->exec("ALTER TABLE KMK RENAME TO KMK_beside");
    }
    dialogs->shown.clear();
    // 科目, then its 刷新 (a picker with no cached tree reads at once).
    whileModal("ad::app::Tlkmf", [&] { app::onscreen::clickToolButton(bar, "bsSkinSpeedButton2Click"); },
               [&](QWidget *picker) {
        if (!dialogs->shown.isEmpty())
            return;
        auto *refresh = picker->findChild<QPushButton *>("Button2");
        ASSERT_NE(refresh, nullptr);
        testkit::mouseClick(refresh);
        waitFor([&] { return !dialogs->shown.isEmpty(); });
    });
    ASSERT_FALSE(dialogs->shown.isEmpty()) << "科目 said nothing";
    const QString picker = asked().join('\n');
    EXPECT_TRUE(picker.contains(QStringLiteral("科目库（KMK）"))) << picker.toStdString();
    EXPECT_FALSE(picker.contains(QStringLiteral("main."))) << picker.toStdString();
}

} // namespace
