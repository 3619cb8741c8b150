// adtool docx, as support and the tests of other subsystems call it.
#include "platform/office/document.h"
#include "testkit/adtool_run.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;

namespace {
using ad::testkit::ToolRun;
using ad::testkit::runAdtool;
} // namespace

// Papers are built through Document, then read back only through the tool's exit code, stdout and
// stderr, so a change in the command line output shows here.
TEST(AdtoolDocx, DumpAndJoin)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir;
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        files << dir.filePath(QStringLiteral("底稿%1.docx").arg(i));
        auto doc = Document::create(files.last());
        const int p = doc->appendParagraph(QStringLiteral("第%1份\t正文").arg(i));
        doc->addComment(TextRange::within(p, 0, 3), QStringLiteral("公式%1\n第二行").arg(i));
        doc->setHeaderText(0, QStringLiteral("页眉%1").arg(i));
        doc->setFooterText(0, QStringLiteral("页脚%1").arg(i));
        doc->save();
    }
    ToolRun r = runAdtool({QStringLiteral("docx"), QStringLiteral("dump"), files[0]});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // A tab or newline inside a text is printed as \t or \n, which keeps every record on one line
    // with real tabs only between fields.
    EXPECT_EQ(r.out, QStringLiteral("#p\t第1份\\t正文\n#comment\t第1份\t公式1\\n第二行\n#header\t页眉1\n#footer\t页脚1\n"));

    const QString out = dir.filePath(QStringLiteral("pldy.docx"));
    r = runAdtool(QStringList{QStringLiteral("docx"), QStringLiteral("join"), out} + files);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = runAdtool({QStringLiteral("docx"), QStringLiteral("dump"), out});
    // Only the first paper's header and footer remain, because appending leaves out a paper's
    // final section properties. The empty #p between two papers is the paragraph that carries the
    // page break.
    EXPECT_EQ(r.out, QStringLiteral("#p\t第1份\\t正文\n#p\t\n#p\t第2份\\t正文\n#p\t\n#p\t第3份\\t正文\n"
                                    "#comment\t第1份\t公式1\\n第二行\n#comment\t第2份\t公式2\\n第二行\n"
                                    "#comment\t第3份\t公式3\\n第二行\n#header\t页眉1\n#footer\t页脚1\n"));

    // Exit code 1 stands for a file that cannot be used, 2 for a subcommand the tool does not
    // know.
    r = runAdtool({QStringLiteral("docx"), QStringLiteral("dump"), dir.filePath(QStringLiteral("无.docx"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("不存在")));
    EXPECT_TRUE(r.out.isEmpty());
    r = runAdtool({QStringLiteral("docx"), QStringLiteral("print")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("未知的 docx 子命令")));
}
