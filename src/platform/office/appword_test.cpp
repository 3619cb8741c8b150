/*
 * Runs the document collection against real .docx files in a temporary folder and checks
 * positions, captions, signals and what ends up on disk. The tests write their files with paper,
 * then open them through an Appword. Where a close would ask the user, a scripted dialog gives the
 * answer the test set just before.
 */
#include "platform/office/appword.h"
#include "testkit/scripted_dialogs.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;
using ad::ui::Dialogs;

namespace {
// The document is saved and released on return, so a later open reads it from disk.
QString paper(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    auto doc = Document::create(path);
    doc->appendParagraph(text);
    doc->save();
    return path;
}
} // namespace

TEST(Appword, DocumentsCollectionByPositionAndCaption)
{
    QTemporaryDir dir;
    const QString a = paper(dir, QStringLiteral("甲-审计报告-草稿@.docx"), QStringLiteral("甲"));
    const QString b = paper(dir, QStringLiteral("乙.docx"), QStringLiteral("乙"));
    Appword word;
    QSignalSpy opened(&word, &Appword::documentOpened);
    EXPECT_FALSE(word.isConnected());
    EXPECT_EQ(word.count(), 0);
    EXPECT_EQ(word.open(a), 1);
    EXPECT_TRUE(word.isConnected()) << "any call connects";
    EXPECT_EQ(word.open(b), 2);
    EXPECT_EQ(word.activeDocument(), word.item(2));
    // the caller makes the path without extension the paper's identity
    const QString identity = a.left(a.size() - 5);
    // The 5 characters cut from the path are the .docx ending.
    word.item(1)->setCaption(identity);
    EXPECT_EQ(word.findByCaption(identity), 1);
    EXPECT_EQ(word.findByCaption(identity.toUpper()), -1) << "captions compare exactly";
    EXPECT_EQ(word.findByCaption(QStringLiteral("乙.docx")), 2) << "a fresh document is known by its file name";
    // opening an open file again gives the same document
    EXPECT_EQ(word.open(a), 1);
    // The second open of the first file adds no entry and sends no documentOpened, but it does
    // make that document active in place of the other.
    EXPECT_EQ(word.count(), 2);
    EXPECT_EQ(opened.count(), 2);
    EXPECT_EQ(word.activeDocument(), word.item(1));
    EXPECT_THROW(word.item(3), OfficeError);
    EXPECT_THROW(word.item(0), OfficeError);
    // A missing file throws before anything joins the list, so the count below stays at 2.
    EXPECT_THROW(word.open(dir.filePath(QStringLiteral("无.docx"))), OfficeError);
    EXPECT_EQ(word.count(), 2);
}

TEST(Appword, ClosingAsksAboutUnsavedChanges)
{
    QTemporaryDir dir;
    const QString a = paper(dir, QStringLiteral("a.docx"), QStringLiteral("原文"));
    ad::testkit::ScriptedDialogsGuard dialogs;
    Appword word;
    const struct {
        Dialogs::Answer answer;
        bool closed;
        QString textOnDisk;
    } cases[] = {{Dialogs::Answer::Cancel, false, QStringLiteral("原文")},
                 {Dialogs::Answer::No, true, QStringLiteral("原文")},
                 {Dialogs::Answer::Yes, true, QStringLiteral("原文\n补充")}};
    // The cases share one file, so Yes, the only answer that changes it, has to come last: after
    // it the disk holds both paragraphs.
    for (const auto &c : cases) {
        word.open(a);
        word.item(1)->appendParagraph(QStringLiteral("补充"));
        dialogs->answer(c.answer);
        EXPECT_EQ(word.close(1), c.closed);
        EXPECT_TRUE(dialogs->last().contains(QStringLiteral("a.docx")));
        EXPECT_EQ(word.count(), c.closed ? 0 : 1);
        // Cancel leaves the document open; dropping it here empties the list, so the next round
        // opens the file afresh at position 1.
        if (!c.closed)
            word.close(1, Appword::SaveOption::DoNotSave);
        EXPECT_EQ(Document::open(a)->text(), c.textOnDisk);
    }
    // a saved document closes without a question
    const int asked = int(dialogs->shown.size());
    word.open(a);
    word.close(1);
    EXPECT_EQ(dialogs->shown.size(), asked);
}

TEST(Appword, RevertDropsChangesAndQuitNotifies)
{
    QTemporaryDir dir;
    const QString a = paper(dir, QStringLiteral("a.docx"), QStringLiteral("原文"));
    ad::testkit::ScriptedDialogsGuard dialogs;
    Appword word;
    word.open(a);
    word.item(1)->setCaption(QStringLiteral("身份"));
    word.item(1)->appendParagraph(QStringLiteral("未保存"));
    EXPECT_EQ(word.open(a, true), 1);
    EXPECT_EQ(word.item(1)->text(), QStringLiteral("原文"));
    EXPECT_EQ(word.item(1)->caption(), QStringLiteral("身份"));

    // The spies are created after the revert, which sends documentClosing for the replaced copy.
    // The single closing counted below thus comes from quit alone.
    QSignalSpy quitting(&word, &Appword::quitting);
    QSignalSpy closing(&word, &Appword::documentClosing);
    word.item(1)->appendParagraph(QStringLiteral("再改"));
    dialogs->answer(Dialogs::Answer::Cancel);
    // Cancel makes close return before it sends documentClosing, and quit return before quitting
    // is sent.
    EXPECT_FALSE(word.quit());
    EXPECT_EQ(quitting.count(), 0);
    dialogs->answer(Dialogs::Answer::No);
    EXPECT_TRUE(word.quit());
    EXPECT_EQ(quitting.count(), 1);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(word.isConnected());
    EXPECT_EQ(word.count(), 0);
    EXPECT_EQ(word.activeDocument(), nullptr);
}
