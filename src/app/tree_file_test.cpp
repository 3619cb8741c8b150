/*
 * Checks the parent rule for codes, the splitting of node texts, the file round trip and the depth
 * bound. Trees are mostly compared through treeText, where the tabs show the level and the line
 * order shows the tree order, so one string covers the whole structure. The file tests share a
 * fixture with a temporary folder and a sample tree whose expected text stands next to it.
 */
#include "app/tree_file.h"
#include "platform/sys/encoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

namespace {

QString treeOf(const QStringList &codes)
{
    app::TextTree tree;
    for (const QString &code : codes)
        tree.nodeadd(code);
    return app::treeText(tree);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives empty bytes, which then fail the caller's comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return; a failure here ends
// only this helper, not the calling test.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(CodeTree, ParentRuleNestsAscendingCodes)
{
    struct Case {
        const char *what;
        QStringList codes;
        QString expected;
    };
    // Several codes contain an earlier code without beginning with it: 21001 holds 1001, and
    // 2101112 holds both 10 and 1011. Each of them has to come out as a top-level line.
    const Case cases[] = {
        {"siblings and children by prefix",
         {"1001", "1002", "100201", "100202", "1003"},
         "1001\r\n1002\r\n\t100201\r\n\t100202\r\n1003\r\n"},
        {"three levels",
         {"1002", "100201", "10020101", "10020102", "100202"},
         "1002\r\n\t100201\r\n\t\t10020101\r\n\t\t10020102\r\n\t100202\r\n"},
        {"the last root's code inside, not at the start, does not nest",
         {"1002", "5100299"},
         "1002\r\n5100299\r\n"},
        {"only the last root's subtree is searched",
         {"1001", "1002", "21001"},
         "1001\r\n1002\r\n21001\r\n"},
        {"the deepest node whose code begins the new code is its parent",
         {"10", "1011", "1012", "101201", "2101112"},
         "10\r\n\t1011\r\n\t1012\r\n\t\t101201\r\n2101112\r\n"},
        {"an empty code occurs in nothing",
         {"", "1001", "100101"},
         "\r\n1001\r\n\t100101\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(treeOf(c.codes), c.expected) << c.what;
}

TEST(CodeTree, NodeCodeAndNameSplitAtTheFirstDash)
{
    EXPECT_EQ(app::nodeCode("100201-工行-北京"), "100201");
    EXPECT_EQ(app::nodeName("100201-工行-北京"), "工行-北京");
    EXPECT_EQ(app::nodeCode("1001-"), "1001");
    // An empty name comes back both for a dash at the end and for no dash at all; only the code
    // tells the two apart.
    EXPECT_EQ(app::nodeName("1001-"), "");
    EXPECT_EQ(app::nodeCode("没有横线"), "");
    EXPECT_EQ(app::nodeName("没有横线"), "");
}

class TreeFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("KMB"); }

    // Has a root with a single child and a root with a nested branch followed by a further child,
    // so reading back must both descend and return to a higher level. Any change here needs the
    // same change in sampleText.
    static app::TextTree sample()
    {
        app::TextTree t;
        const int cash = t.addRoot("1001-库存现金");
        t.addChild(cash, "100101-人民币 现金");
        const int bank = t.addRoot("1002-银行存款");
        const int icbc = t.addChild(bank, "100201-工商银行'北京");
        t.addChild(icbc, "10020101-€账户𠀀");  // outside GB2312 and the BMP
        t.addChild(bank, "100202-建行");
        return t;
    }
    static constexpr const char *sampleText = "1001-库存现金\r\n\t100101-人民币 现金\r\n1002-银行存款\r\n"
                                              "\t100201-工商银行'北京\r\n\t\t10020101-€账户𠀀\r\n\t100202-建行\r\n";
};

TEST_F(TreeFile, RoundTripsInGb18030WithTabsAndCrLf)
{
    ASSERT_TRUE(app::saveTreeFile(sample(), path()));
    const QByteArray bytes = readAll(path());
    EXPECT_EQ(bytes, sys::toGb18030(QString::fromUtf8(sampleText)));
    // The comparison above relies on toGb18030 itself; this line would also catch that function
    // handing back UTF-8.
    EXPECT_FALSE(bytes.contains("\xE5\xBA\x93"));  // not UTF-8 (库)

    app::TextTree back;
    ASSERT_TRUE(app::loadTreeFile(path(), back));
    EXPECT_EQ(app::treeText(back), QString::fromUtf8(sampleText));
    ASSERT_EQ(back.roots().size(), 2);
    const auto &bank = back.node(back.roots()[1]);
    ASSERT_EQ(bank.children.size(), 2);
    EXPECT_EQ(back.node(bank.children[0]).children.size(), 1);
    // Follows the child indices down to the third layer, which proves the links and not just the
    // text.
    EXPECT_EQ(back.node(back.node(bank.children[0]).children[0]).level, 2);
}

TEST_F(TreeFile, ReadsUtf8WithOrWithoutBomAndPlainLineFeeds)
{
    const QByteArray utf8 = QByteArray(sampleText).replace("\r\n", "\n");
    for (const QByteArray &bytes : {utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
        // The extra line feeds make blank lines at the end, which must add no nodes. The result is
        // still compared with CR LF text, because treeText writes its own line ends.
        writeAll(path(), bytes + "\n\n");
        app::TextTree t;
        ASSERT_TRUE(app::loadTreeFile(path(), t));
        EXPECT_EQ(app::treeText(t), QString::fromUtf8(sampleText));
    }
}

TEST_F(TreeFile, ABadLevelOrAMissingFileIsAnError)
{
    // The first line is on level 0, so the second may be on level 1 at most; its two tabs make it
    // level 2.
    writeAll(path(), sys::toGb18030(QStringLiteral("1001-现金\r\n\t\t100101-跳级\r\n")));
    app::TextTree t;
    // Old content, to show that a failed load leaves the tree empty and not as it was.
    t.addRoot("旧内容");
    QString error;
    EXPECT_FALSE(app::loadTreeFile(path(), t, &error));
    EXPECT_EQ(error, "树文件第2行的层次不对。");
    EXPECT_TRUE(t.isEmpty());

    EXPECT_FALSE(app::loadTreeFile(dir.filePath("nosuch"), t, &error));
    EXPECT_TRUE(error.startsWith("无法读取文件："));
}

// A file of a tree deeper than any chart (a damaged or crafted one, two
// thousand levels) is refused with a message; the deepest tree that is
// taken reads back whole.
TEST_F(TreeFile, ATreeDeeperThanTheBoundIsRefused)
{
    // Line l carries l tabs, so chain(3) gives levels 0, 1 and 2, and chain(100) ends on level 99,
    // the deepest one allowed.
    const auto chain = [](int levels) {
        QString text;
        for (int l = 0; l < levels; ++l)
            text += QString(l, '\t') + QStringLiteral("%1-层\r\n").arg(l);
        return text;
    };
    writeAll(path(), chain(app::TextTree::kMaxLevels).toUtf8());
    app::TextTree t;
    QString error;
    ASSERT_TRUE(app::loadTreeFile(path(), t, &error)) << error.toStdString();
    EXPECT_EQ(t.count(), app::TextTree::kMaxLevels);

    for (const int levels : {app::TextTree::kMaxLevels + 1, 2000}) {
        writeAll(path(), chain(levels).toUtf8());
        EXPECT_FALSE(app::loadTreeFile(path(), t, &error)) << levels;
        EXPECT_EQ(error, QStringLiteral("树文件第%1行的层次超过100层，无法建立树。").arg(app::TextTree::kMaxLevels + 1));
        EXPECT_TRUE(t.isEmpty());
    }
}

// Codes that nest by the parent rule deeper than the bound ("1", "11",
// "111", …): the one too deep is not added, and the caller is told.
TEST(CodeTree, ACodeNestingTooDeepIsNotAdded)
{
    app::TextTree tree;
    QString code;
    // The code grows by one digit per pass and each code begins the next, so pass l adds its node
    // on level l.
    for (int l = 0; l < app::TextTree::kMaxLevels; ++l)
        ASSERT_GE(tree.nodeadd(code += '1'), 0) << l;
    EXPECT_EQ(tree.nodeadd(code + '1'), -1);
    EXPECT_EQ(tree.count(), app::TextTree::kMaxLevels);
    // No node text begins "2", so it becomes a root, where depth plays no part.
    EXPECT_GE(tree.nodeadd("2"), 0);  // a new top-level code still goes in
}

TEST_F(TreeFile, SavingIntoAMissingFolderFailsWithAMessage)
{
    QString error;
    EXPECT_FALSE(app::saveTreeFile(sample(), dir.filePath("nosuch/KMB"), &error));
    EXPECT_TRUE(error.contains(dir.filePath("nosuch/KMB"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("所在的文件夹不存在"))) << error.toStdString();
}
