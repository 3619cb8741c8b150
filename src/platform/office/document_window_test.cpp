/*
 * Builds small Word papers in temporary directories, shows them in real document windows and
 * checks the rendered text, the headings, the comments, the title and the cursor position. Widgets
 * are reached through the object names the window's constructor gives them, and questions are
 * answered in advance through scripted dialogs. Where the saved result matters, the file is opened
 * again, so that the check reads the disk and not the copy in memory. Some tests hold the document
 * in an Appword, which ties its closing to the window's; the others own it directly and pass no
 * Appword.
 */
#include "platform/office/appword.h"
#include "platform/office/document_window.h"
#include "testkit/scripted_dialogs.h"

#include <QAction>
#include <QKeySequence>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad::office;

namespace {
// The sample paper has something for each part of the view: headings on two levels, a commented
// range, a shaded table row and a header. It is saved before the path is returned, since callers
// open it again from the file.
QString draft(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("某公司-审计报告-审计问题草稿@.docx"));
    auto doc = Document::create(path);
    doc->appendParagraph(QStringLiteral("第一部份－基本情况"), {}, Alignment::Center, QStringLiteral("1"));
    const int p = doc->appendParagraph(QStringLiteral("被审计单位：某某有限公司"));
    // The label and its full-width colon take offsets 0 to 5, so 6 to 12 covers exactly the six
    // characters of the company name. The comment list and the closing test both rely on that
    // covered text.
    doc->addComment(TextRange::within(p, 6, 12), QStringLiteral("---单格取数---"));
    doc->appendParagraph(QStringLiteral("应收账款"), {}, Alignment::Left, QStringLiteral("2"));
    DocumentTable t = doc->addTable(2, 2);
    // The angle brackets show whether cell text is escaped: unescaped, the view would take them
    // for a tag and drop the word.
    t.setCellText(0, 0, QStringLiteral("科目<名称>"));
    t.setCellText(1, 1, QStringLiteral("1,200.00"));
    t.shadeRow(0, QStringLiteral("FFFF00"));
    doc->setHeaderText(0, QStringLiteral("审计工作底稿"));
    doc->save();
    return path;
}
} // namespace

TEST(DocumentWindow, ShowsTextHeadingsTablesAndComments)
{
    QTemporaryDir dir;
    Appword word;
    word.open(draft(dir));
    // Made with new because the constructor sets WA_DeleteOnClose. The QPointer turns null once
    // the window is gone, which is how its end is checked below. Documents in an Appword count
    // from 1.
    QPointer<DocumentWindow> w = new DocumentWindow(word.item(1), &word);
    w->show();
    const QString plain = w->findChild<QTextBrowser *>(QStringLiteral("documentView"))->toPlainText();
    for (const char *s : {"审计工作底稿", "第一部份－基本情况", "被审计单位：某某有限公司", "科目<名称>", "1,200.00"})
        EXPECT_TRUE(plain.contains(QString::fromUtf8(s))) << s;
    EXPECT_TRUE(w->html().contains(QStringLiteral("&lt;名称&gt;"))) << "document text is not markup";
    EXPECT_TRUE(w->html().contains(QStringLiteral("bgcolor=\"#FFFF00\"")));
    EXPECT_TRUE(w->html().contains(QStringLiteral("<h1")));

    auto *headings = w->findChild<QTreeWidget *>(QStringLiteral("headingTree"));
    ASSERT_EQ(headings->topLevelItemCount(), 1);
    EXPECT_EQ(headings->topLevelItem(0)->text(0), QStringLiteral("第一部份－基本情况"));
    // A heading of level 2 hangs under the level 1 heading before it, so the top level holds one
    // item and not two.
    ASSERT_EQ(headings->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(headings->topLevelItem(0)->child(0)->text(0), QStringLiteral("应收账款"));

    auto *comments = w->findChild<QListWidget *>(QStringLiteral("commentList"));
    ASSERT_EQ(comments->count(), 1);
    EXPECT_EQ(comments->item(0)->text(), QStringLiteral("【某某有限公司】\n---单格取数---"));
    // File name first, then the full path (by which the wizard finds it).
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("某公司-审计报告-审计问题草稿@.docx — ")));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("/某公司-审计报告-审计问题草稿@.docx")));

    // closing the document in Word closes its window
    word.close(1);
    // A closed window is deleted through a posted event. No event loop runs here, so the deletion
    // has to be delivered by hand before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST(DocumentWindow, OpenExternallySavesFirstWhenAsked)
{
    QTemporaryDir dir;
    ad::testkit::ScriptedDialogsGuard dialogs;
    auto doc = Document::open(draft(dir));
    QStringList handed;
    // The opener is one static object shared by the whole process, so it is kept here and put back
    // at the end; otherwise later code would call a lambda whose captures are gone.
    auto saved = DocumentWindow::externalOpener();
    DocumentWindow::externalOpener() = [&](const QString &p) {
        handed << p;
        // The path is added before the count is compared: the first two calls report success, the
        // third a refusal.
        return handed.size() < 3;
    };
    DocumentWindow w(doc.get());
    QAction *open = w.findChild<QAction *>(QStringLiteral("openExternal"));
    ASSERT_TRUE(open);
    // The document was just read from its file and has no changes, so it is handed over without a
    // question.
    open->trigger();
    EXPECT_EQ(handed, QStringList{doc->path()});

    doc->appendParagraph(QStringLiteral("新增一段"));
    dialogs->answer(ad::ui::Dialogs::Answer::Cancel);
    open->trigger();
    EXPECT_EQ(handed.size(), 1) << "cancel hands nothing over";
    // Cancel left the document unsaved, so the same question comes again. Yes saves it, which is
    // why the third handover asks nothing and goes straight to the refusing opener.
    dialogs->answer(ad::ui::Dialogs::Answer::Yes);
    open->trigger();
    EXPECT_EQ(handed.size(), 2);
    EXPECT_TRUE(doc->isSaved());
    EXPECT_TRUE(Document::open(doc->path())->text().contains(QStringLiteral("新增一段")));
    // a failing desktop program is reported
    open->trigger();
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("无法用外部程序打开")));
    DocumentWindow::externalOpener() = saved;
}

// A change made while the window shows the document (a fetch run): the
// title marks it, closing asks, and the answer decides what the file holds;
// the document goes with its window unless the close is cancelled.
TEST(DocumentWindow, ClosingWithChangesAsksAndKeepsWhatTheAnswerSays)
{
    const struct {
        const char *answer;
        ad::ui::Dialogs::Answer given;
        bool windowStays, fileHasIt;
    } cases[] = {
        {"取消", ad::ui::Dialogs::Answer::Cancel, true, false},
        {"否", ad::ui::Dialogs::Answer::No, false, false},
        {"是", ad::ui::Dialogs::Answer::Yes, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        QTemporaryDir dir;
        ad::testkit::ScriptedDialogsGuard dialogs;
        Appword word;
        word.open(draft(dir));
        Document *doc = word.item(1);
        QPointer<DocumentWindow> w = new DocumentWindow(doc, &word);
        w->show();
        doc->setCoveredText(0, QStringLiteral("19013.00"));
        // The title is worked out again only on a refresh or a save, so the star does not appear
        // from the edit alone.
        w->refresh();
        EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" *")));
        dialogs->answer(c.given);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialogs->last(), QStringLiteral("是否保存对“某公司-审计报告-审计问题草稿@.docx”的更改？"));
        EXPECT_EQ(!w.isNull() && w->isVisible(), c.windowStays);
        // An accepted close also closes the document in the Appword, whatever the answer was; a
        // cancelled one leaves both in place.
        EXPECT_EQ(word.count(), c.windowStays ? 1 : 0);
        EXPECT_EQ(Document::open(dir.filePath(QStringLiteral("某公司-审计报告-审计问题草稿@.docx")))->comments().value(0).coveredText,
                  c.fileHasIt ? QStringLiteral("19013.00") : QStringLiteral("某某有限公司"));
        if (w) {
            // 保存 then closes without a question.
            QAction *save = w->findChild<QAction *>(QStringLiteral("saveAction"));
            ASSERT_TRUE(save);
            EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
            save->trigger();
            EXPECT_FALSE(w->windowTitle().endsWith(QStringLiteral(" *")));
            // The number of dialogs shown so far: if it is unchanged after the close, no question
            // was asked.
            const int asked = int(dialogs->shown.size());
            w->close();
            EXPECT_EQ(dialogs->shown.size(), asked);
            EXPECT_EQ(word.count(), 0);
        }
    }
}

TEST(DocumentWindow, InsertionPointIsTheBodyParagraphAndOffsetOfTheCursor)
{
    QTemporaryDir dir;
    auto doc = Document::create(dir.filePath("说明.docx"));
    const int first = doc->appendParagraph(QStringLiteral("货币资金"));
    doc->appendParagraph(QStringLiteral("期末余额："));
    // Cell paragraphs are counted with the others, so the count before the table is added is the
    // index of its first cell's paragraph.
    const int cellParagraph = doc->paragraphCount();
    DocumentTable t = doc->addTable(1, 2);
    Q_UNUSED(t);
    const int last = doc->appendParagraph(QStringLiteral("结论：无异常"));
    DocumentWindow w(doc.get());
    auto *view = w.findChild<QTextBrowser *>("documentView");
    ASSERT_TRUE(view);
    // The view's blocks: the body's paragraphs, plus the empty block the
    // view puts after a table.
    struct Case {
        // With the first paragraph at 0, the cells are paragraphs 2 and 3 and the conclusion is 4,
        // but its block is 5, because block 4 is the empty one after the table.
        int block, paragraph, offset;
    } cases[] = {{first, first, 0}, {first + 1, first + 1, 3}, {cellParagraph + 1, cellParagraph + 1, 0},
                 {last + 1, last, 4}};
    for (const Case &c : cases) {
        QTextCursor cur(view->document()->findBlockByNumber(c.block));
        cur.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, c.offset);
        view->setTextCursor(cur);
        const TextRange at = w.insertionPoint();
        EXPECT_EQ(at.firstParagraph, c.paragraph);
        EXPECT_EQ(at.start, c.offset);
        EXPECT_EQ(doc->paragraphText(at.firstParagraph).left(at.start),
                  cur.block().text().left(c.offset));
    }
}

// A table past what the view shows and an overlong paragraph: the view
// says what it leaves out, a click on a heading below the table still
// brings it to the cursor, and the cursor still names the right paragraph.
TEST(DocumentWindow, ALargeDocumentIsShownInPartAndStillFindsItsParagraphs)
{
    QTemporaryDir dir;
    auto doc = Document::create(dir.filePath("大.docx"));
    doc->appendParagraph(QStringLiteral("第一部份"), {}, Alignment::Left, QStringLiteral("1"));
    // Whole rows are shown until the bound: 2,000 rows of 10 use up the 20,000 cells, and the last
    // 100 rows have no blocks. From here on block numbers fall behind paragraph numbers, which the
    // checks below depend on.
    doc->addTable(2100, 10); // 1,000 cells past the 20,000 shown
    const int second = doc->appendParagraph(QStringLiteral("第二部份"), {}, Alignment::Left, QStringLiteral("1"));
    const int closing = doc->appendParagraph(QStringLiteral("结论：无异常"));
    doc->appendParagraph(QString(30000, QLatin1Char('x'))); // 10,000 characters past a paragraph's 20,000
    DocumentWindow w(doc.get());
    // This window lives on the stack, so a close must not delete it.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();

    auto *note = w.findChild<QLabel *>("tooLargeNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("1000 个表格单元格"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("10000 个字"))) << note->text().toStdString();

    auto *headings = w.findChild<QTreeWidget *>("headingTree");
    auto *view = w.findChild<QTextBrowser *>("documentView");
    ASSERT_EQ(headings->topLevelItemCount(), 2);
    QTreeWidgetItem *item = headings->topLevelItem(1);
    // Item views take mouse events on their viewport, and the item's rectangle is in viewport
    // coordinates. The click runs the window's own handler, which looks up the block number stored
    // in the item.
    QTest::mouseClick(headings->viewport(), Qt::LeftButton, {}, headings->visualItemRect(item).center());
    EXPECT_EQ(view->textCursor().block().text(), QStringLiteral("第二部份"));
    EXPECT_EQ(w.insertionPoint().firstParagraph, second);

    QTextCursor cur(view->textCursor().block().next());
    cur.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    view->setTextCursor(cur);
    const TextRange at = w.insertionPoint();
    EXPECT_EQ(at.firstParagraph, closing);
    EXPECT_EQ(at.start, 2);
}
