// The text search over small crafted files and generated large ones, its
// worker in the window, and the joining of files.
#include "books/text_search.h"
#include "books/text_search_window.h"
#include "platform/sys/encoding.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QTextBlock>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ad;
using namespace ad::books;

namespace {

// The QFile closes when the function returns, so the bytes are on disk before the path is used by
// a search or a join.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Runs one search on the calling thread and returns its hits in the order handed out. fileStarted
// stays unset in the sink, and calling an empty std::function throws, so the search has to pass
// over a callback that is not set.
QStringList searchAll(const QStringList &files, const QString &text, textsearch::Outcome *outcome = nullptr,
                      int *limits = nullptr)
{
    QStringList hits;
    textsearch::Sink sink;
    sink.hit = [&](const QString &h) { hits << h; };
    sink.limitReached = [&] {
        if (limits)
            ++*limits;
    };
    // Nothing sets this flag, so the search ends by the cap, after the last file or by
    // SearchFailed.
    std::atomic_bool stop{false};
    const auto out = textsearch::search(files, text, stop, sink);
    if (outcome)
        *outcome = out;
    return hits;
}

// `count` lines of which every one holds "现金".
QByteArray manyLines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += sys::toGb18030(QStringLiteral("20230101\t%1\t1001\t库存现金\t100.00\r\n").arg(i));
    return bytes;
}

// The worker reports by queued signals, which arrive only while this thread processes events;
// sleeping here would leave the hit list empty. The 15 seconds keep a stuck worker from hanging
// the test run, and the checks after the call then show the failure.
void waitForSearch(TfrmFind &w)
{
    QElapsedTimer t;
    t.start();
    while (w.searching() && t.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Taken before and after an operation to show that it left a file's bytes alone.
QByteArray checksum(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST(TextSearch, LinesOfEachEncodingAreFoundOncePerLine)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        QString text;
        QStringList hits;  // "line:text"
    };
    // The expected texts also fix what does not belong to a line: neither the "\r\n" nor the
    // byte-order mark is part of it. A last line without a break still counts, as "abc" does.
    const Case cases[] = {
        {"one_line_no_break", "abc", "b", {"1:abc"}},
        {"twice_in_a_line_gives_one_hit", "x\nabab\ny", "ab", {"2:abab"}},
        {"case_sensitive", "Cash\ncash\r\n", "cash", {"2:cash"}},
        {"gb18030", sys::toGb18030(QStringLiteral("一行\r\n库存现金\r\n银行存款\r\n")), QStringLiteral("现金"),
         {QStringLiteral("2:库存现金")}},
        {"utf8_without_bom", QStringLiteral("库存现金\n现金\n").toUtf8(), QStringLiteral("现金"),
         {QStringLiteral("1:库存现金"), QStringLiteral("2:现金")}},
        {"utf8_bom", "\xEF\xBB\xBF" + QStringLiteral("现金日记账\n").toUtf8(), QStringLiteral("现金"),
         {QStringLiteral("1:现金日记账")}},
        // 丄 is 81 41 in GB18030: its second byte is no "A"
        {"byte_match_inside_a_character", sys::toGb18030(QStringLiteral("丄\nA\n")), "A", {"2:A"}},
        {"empty_file", "", "a", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(dir, QString(c.name) + ".txt", c.bytes);
        QStringList got;
        for (const QString &h : searchAll({path}, c.text)) {
            const auto place = textsearch::parseHitLine(h);
            ASSERT_TRUE(place.ok) << h.toStdString();
            EXPECT_EQ(place.path, path);
            got << QString::number(place.line) + ":" + h.mid(textsearch::hitLine(path, place.line, {}).size());
        }
        EXPECT_EQ(got, c.hits);
    }
}

// The cap counts over the whole list of files, not per file: 25000 hits come from the first file
// and 5000 from the second, though that one has 15000 matching lines.
TEST(TextSearch, StopsAtThirtyThousandHitsWithOneMessage)
{
    QTemporaryDir dir;
    const QString a = write(dir, "PZK1.TXT", manyLines(25000));
    const QString b = write(dir, "PZK2.TXT", manyLines(15000));
    textsearch::Outcome out;
    int limits = 0;
    const QStringList hits = searchAll({a, b}, QStringLiteral("现金"), &out, &limits);
    EXPECT_EQ(hits.size(), 30000);
    EXPECT_EQ(limits, 1);
    EXPECT_TRUE(out.limited);
    EXPECT_EQ(textsearch::parseHitLine(hits.last()).line, 5000);  // 25000 + 5000
    EXPECT_EQ(textsearch::parseHitLine(hits.last()).path, b);
}

TEST(TextSearch, UnreadableFileEndsTheSearchNamingIt)
{
    QTemporaryDir dir;
    const QString a = write(dir, "a.txt", "hit\n");
    const QString missing = dir.filePath("没有.txt");
    QStringList hits;
    textsearch::Sink sink;
    sink.hit = [&](const QString &h) { hits << h; };
    std::atomic_bool stop{false};
    try {
        textsearch::search({a, missing, a}, "hit", stop, sink);
        ADD_FAILURE() << "no failure";
    } catch (const textsearch::SearchFailed &f) {
        EXPECT_TRUE(f.message.contains(QStringLiteral("没有.txt"))) << f.message.toStdString();
    }
    // The readable file stands on both sides of the missing one. One hit shows that the search
    // ended at the missing file; skipping it would have given two.
    EXPECT_EQ(hits.size(), 1);

    // A FIFO in the list is refused by name instead of holding the search,
    // and so is a link, which is not followed.
    const QString fifo = dir.filePath("管道.txt");
    // A plain open of a FIFO for reading waits until somebody opens it for writing, and nobody
    // does here, so a search that simply opened it would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString link = dir.filePath("链接.txt");
    // The link points to a file that has just been searched without trouble, so being a link is
    // the one thing that can make it fail.
    ASSERT_TRUE(QFile::link(a, link));
    for (const QString &refused : {fifo, link}) {
        // The sink keeps appending to the same list, so it is emptied for each round and the count
        // of 1 stands for the hit in the first file alone.
        hits.clear();
        try {
            textsearch::search({a, refused}, "hit", stop, sink);
            ADD_FAILURE() << "no failure for " << refused.toStdString();
        } catch (const textsearch::SearchFailed &f) {
            EXPECT_TRUE(f.message.contains(QFileInfo(refused).fileName())) << f.message.toStdString();
        }
        EXPECT_EQ(hits.size(), 1);
    }

    // A line longer than a record may be (a 1.2 GB hole of zeros) ends the
    // search and a join naming the file and the line, after the hits above
    // it; the join's output is not written.
    const QString huge = write(dir, "huge.txt", "hit\r\nhit\r\n");
    {
        QFile f(huge);
        ASSERT_TRUE(f.resize(qint64(1200) << 20));
    }
    hits.clear();
    try {
        textsearch::search({huge}, "hit", stop, sink);
        ADD_FAILURE() << "no failure";
    } catch (const textsearch::SearchFailed &f) {
        EXPECT_TRUE(f.message.contains(QStringLiteral("huge.txt 第3行超过 16 MB"))) << f.message.toStdString();
    }
    EXPECT_EQ(hits.size(), 2);
    try {
        textsearch::joinFiles({a, huge}, dir.filePath("joined.txt"));
        ADD_FAILURE() << "no failure";
    } catch (const textsearch::SearchFailed &f) {
        EXPECT_TRUE(f.message.contains(QStringLiteral("huge.txt 第3行超过 16 MB"))) << f.message.toStdString();
    }
    // The readable file comes first in the join, so its line must not leave an output behind
    // either.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("joined.txt")));
}

TEST(TextSearch, JoinGivesTheLinesInOrderAndRefusesAnInputAsOutput)
{
    QTemporaryDir dir;
    const QString a = write(dir, "a.txt", "a1\r\na2");
    const QString b = write(dir, "b.txt", sys::toGb18030(QStringLiteral("乙1\n乙2\n")));
    const QString out = dir.filePath("joined.txt");
    textsearch::joinFiles({a, b}, out);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // "a2" has no break of its own and gains one, otherwise 乙1 would land on the same line. The
    // bare "\n" of the second file come out as "\r\n", while its characters keep their GB18030
    // bytes.
    EXPECT_EQ(f.readAll(), "a1\r\na2\r\n" + sys::toGb18030(QStringLiteral("乙1\r\n乙2\r\n")));

    const QByteArray before = checksum(a);
    EXPECT_THROW(textsearch::joinFiles({a, b}, a), textsearch::SearchFailed);
    // The same file under another spelling: comparing the path strings alone would let this output
    // through.
    EXPECT_THROW(textsearch::joinFiles({a, b}, dir.path() + "/./b.txt"), textsearch::SearchFailed);
    // An output opened before the refusal would have been cut to nothing, which the checksum would
    // show.
    EXPECT_EQ(checksum(a), before);

    testkit::ScriptedDialogsGuard dialogs;
    // The window is on the stack and must not be closed in the test: it has WA_DeleteOnClose, so
    // closing would have Qt delete an object that it does not own.
    Tfrmselectfile w;
    // The empty list is noticed before the output path is looked at, so no save dialog comes up.
    EXPECT_FALSE(w.JoinClick(out));
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择需要合并的文件！"));
    w.show();
    auto *remove = w.findChild<QPushButton *>("BDelete");
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择要删除的文件"));
    w.addFiles({a, b, a});  // a path chosen twice is listed once
    EXPECT_EQ(w.LBfilename->count(), 2);
    // 删除 takes the file shown selected, and asks while none is.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择要删除的文件"));
    // visualItemRect is in the coordinates of the viewport, so the clicks go to the viewport and
    // not to the list widget.
    const QPoint onB = w.LBfilename->visualItemRect(w.LBfilename->item(1)).center();
    QTest::mouseClick(w.LBfilename->viewport(), Qt::LeftButton, {}, onB);
    // A click with Ctrl on the selected row takes the selection away but leaves the row current.
    // Deleting must go by the selection, or it would remove a file that is not shown as chosen.
    QTest::mouseClick(w.LBfilename->viewport(), Qt::LeftButton, Qt::ControlModifier, onB);
    // The same message was shown earlier, so without clearing, the old entry could satisfy the
    // next check.
    dialogs->shown.clear();
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择要删除的文件"));
    EXPECT_EQ(w.LBfilename->count(), 2);
    QTest::mouseClick(w.LBfilename->viewport(), Qt::LeftButton, {}, onB);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(w.LBfilename->count(), 1);
    EXPECT_EQ(w.LBfilename->item(0)->text(), a);
    // A removed path can be added again, as duplicates are looked for among the rows now in the
    // list.
    w.addFiles({b});
    EXPECT_TRUE(w.JoinClick(dir.filePath("again.txt")));
    // A FIFO as the output is refused by name, and nothing lands beside it.
    const QString fifo = dir.filePath("fifo.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Listed after the FIFO is made, so it belongs to both listings. QDir leaves out FIFOs without
    // System and dot files without Hidden; with both, a temporary file left beside the output
    // would show up as well.
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
    EXPECT_FALSE(w.JoinClick(fifo));
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("管道"))) << dialogs->last().toStdString();
    EXPECT_TRUE(dialogs->last().contains(fifo)) << dialogs->last().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), entries);
}

TEST(TextSearchWindow, SearchesOnTheWorkerAndOpensAHitAtItsText)
{
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir dir;
    const QString big = write(dir, "PZK.TXT", manyLines(40000));
    const QString small = write(dir, "KMK.TXT", sys::toGb18030(QStringLiteral("1001\t库存现金\r\n1002\t银行存款\r\n")));
    const QByteArray sumBig = checksum(big);

    TfrmFind w;
    w.show();
    w.options()->CBFindText->setEditText("");
    w.options()->OkClick();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请输入查找文本！"));
    EXPECT_FALSE(w.searching());

    w.options()->CBFindText->setEditText(QStringLiteral("现金"));
    w.options()->OkClick();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择要查找的文本文件！"));
    EXPECT_FALSE(w.searching());
    // Emptied so that the count further down covers the messages of the search alone.
    dialogs->shown.clear();

    w.options()->setFiles({small, big});
    w.options()->OkClick();
    // No events are processed between OkClick and these checks, so starting the search has to
    // disable both buttons itself.
    EXPECT_FALSE(w.findButton->isEnabled());
    EXPECT_FALSE(w.exitButton->isEnabled());
    waitForSearch(w);
    EXPECT_EQ(w.LBFileName->count(), 30000);
    EXPECT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->last(), QStringLiteral("最多只能查找出30000条记录！"));
    EXPECT_TRUE(w.findButton->isEnabled());
    EXPECT_TRUE(w.exitButton->isEnabled());
    EXPECT_EQ(checksum(big), sumBig);

    // a hit in a file not yet open opens it and selects the text
    w.LBFileName->setCurrentRow(0);
    w.LBFileNameDblClick();
    // The first file opened takes over the placeholder tab instead of adding a second one.
    EXPECT_EQ(w.TNBFile->tabText(0), small);
    EXPECT_EQ(w.currentEditor()->textCursor().selectedText(), QStringLiteral("现金"));
    w.LBFileName->setCurrentRow(5);
    w.LBFileNameDblClick();
    ASSERT_EQ(w.TNBFile->count(), 2);
    EXPECT_EQ(w.currentEditor()->textCursor().selectedText(), QStringLiteral("现金"));
    EXPECT_EQ(w.currentEditor()->textCursor().block().blockNumber(), 4);
    QApplication::processEvents();
    const QString shots = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(shots);
    w.grab().save(shots + "/text_search.png");

    // closing the first tab leaves the second file in it
    w.TNBFile->setCurrentIndex(0);
    w.CloseClick();
    ASSERT_EQ(w.TNBFile->count(), 1);
    EXPECT_EQ(w.TNBFile->tabText(0), big);
    // Checks that the text moved along with the caption.
    EXPECT_TRUE(w.currentEditor()->toPlainText().startsWith("20230101\t1\t"));
    w.CloseClick();
    // The last tab is not removed; it goes back to the placeholder caption.
    EXPECT_EQ(w.TNBFile->tabText(0), QStringLiteral("文件名..."));
    // with no file open 关闭 says so
    QTest::mouseClick(w.closeButton, Qt::LeftButton);
    EXPECT_EQ(dialogs->last(), QStringLiteral("没有打开的文件"));

    // a missing file ends the search with its name; the commands come back
    w.startSearch("x", {dir.filePath("gone.txt")});
    waitForSearch(w);
    EXPECT_TRUE(dialogs->last().contains("gone.txt"));
    EXPECT_TRUE(w.findButton->isEnabled());
}

TEST(TextSearchWindow, StopKeepsTheHitsAndClosingWaitsForTheWorker)
{
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir dir;
    QStringList files;
    // One hit in a hundred lines: 8,000 hits in all stay under the 30,000 cap,
    // so however late the stop arrives on a busy machine it is the stop that ends the run.
    QByteArray lines;
    for (int i = 1; i <= 20000; ++i)
        lines += sys::toGb18030(QStringLiteral("20230101\t%1\t%2\t库存现金\t100.00\r\n")
                                    .arg(i)
                                    .arg(i % 100 == 0 ? "9999" : "1001"));
    for (int i = 0; i < 40; ++i)
        files << write(dir, QString("f%1.txt").arg(i), lines);
    {
        TfrmFind w;
        w.startSearch("9999", files);
        // Waits for the first hit so that the stop comes with something in the list; the second
        // condition ends the loop if the search finishes without any.
        while (w.LBFileName->count() == 0 && w.searching())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        w.StopClick();
        // The commands have to come back with the stop itself, as no events are processed between
        // the two calls.
        EXPECT_TRUE(w.findButton->isEnabled());
        waitForSearch(w);
        EXPECT_GT(w.LBFileName->count(), 0);
        EXPECT_LE(w.LBFileName->count(), 8000);
        // A stopped search ends without a message.
        EXPECT_TRUE(dialogs->shown.isEmpty());
    }
    // On the heap, because closing frees it; the pointer must not be used after close().
    auto *w = new TfrmFind;
    w->startSearch("9999", files);
    w->close();  // frees the window once the worker has ended
    QApplication::processEvents();
    // The check is in getting here: a worker reporting to a freed window would crash, and one that
    // ignored the request would hold up close().
    SUCCEED();
}

TEST(TextSearch, AdtoolListsHitsAndJoins)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir;
    const QString a = write(dir, "a.txt", sys::toGb18030(QStringLiteral("库存现金\t1\r\n银行\r\n")));
    testkit::ToolRun r = testkit::runAdtool({"textsearch", QStringLiteral("现金"), a});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The tool separates path, line number and text by tabs, and the tab inside the found line
    // comes out as a space, so the output keeps three columns.
    EXPECT_EQ(r.out, a + QStringLiteral("\t1\t库存现金 1\n"));
    r = testkit::runAdtool({"textsearch", "x", dir.filePath("none.txt")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("none.txt"));
    r = testkit::runAdtool({"textsearch", "--join", dir.filePath("j.txt"), a, a});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The file already has "\r\n" after each line, so joining adds nothing and the size exactly
    // doubles. Naming an input twice is allowed here, unlike in the list of the join window.
    EXPECT_EQ(QFileInfo(dir.filePath("j.txt")).size(), 2 * QFileInfo(a).size());
}
