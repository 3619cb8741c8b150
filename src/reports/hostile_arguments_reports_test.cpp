// Hostile arguments to the statement, drafts, adjustment, simple-statement,
// verification and wizard commands on the README's project: each is refused
// with its message and a non-zero exit, nothing is stored, and nothing is
// written beside or into a folder given as output.
#include "reports/statement_readme_fixture.h"
#include "testkit/file_and_row_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ad;
using namespace ad::reports;

namespace {

// With the delivered paper set and the verification table 审计准备/银行存款
// that the entries are made at.
struct PapersProject : readme::ReadmeProject {
    // The base constructor builds the project first, with the paper set named in its arguments,
    // because the verification table below is added to that finished project by a separate tool
    // run.
    PapersProject() : ReadmeProject({"--papers", QStringLiteral("通用审计底稿")})
    {
        const testkit::ToolRun r = testkit::runAdtool({"paper", "add", "--project", readme::kKey, "--phase",
                                                       QStringLiteral("审计准备"), "--verification", QStringLiteral("银行存款")});
        // The first failure is kept: an error left by the base constructor explains more than the
        // failed paper command that follows from it. Tests have to assert that failure is empty
        // before they use the project.
        if (r.code != 0 && failure.isEmpty())
            failure = r.err;
    }
};

readme::ReadmeProject &project()
{
    // Built on the first call and shared by both tests, since setting up a project takes several
    // tool runs. Rows stored by one test are therefore visible to the other, so a test compares
    // against its own starting state and not against fixed counts.
    static PapersProject p;
    return p;
}

// Writes an entry text with the given adjusting and reclassifying rows between the marker lines
// and returns its path, or an empty string when the file can't be opened. Each row has to end with
// a line feed, otherwise the next marker would run on in the same line. Fields are code, name, 调,
// debit and credit; an empty argument leaves that section without rows.
QString entryFile(const QString &path, const QString &adjusting, const QString &reclass = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // Both texts go into a single arg call, so a percent sign inside the first one is not taken
    // for a placeholder of the second.
    f.write(QStringLiteral("---调整分录---\n调整分录取数：------\n%1调整分录备注：------\n调整分录有效：------\n调整\n"
                           "重分类取数：------\n%2重分类备注：------\n重分类有效：------\n调整\n已取行数：3\n")
                .arg(adjusting, reclass)
                .toUtf8());
    return path;
}

} // namespace

TEST(HostileReportArguments, EachIsRefusedWithItsMessageAndNothingIsWritten)
{
    readme::ReadmeProject &p = project();
    ASSERT_TRUE(p.failure.isEmpty()) << p.failure.toStdString();
    const QString k = readme::kKey;
    QTemporaryDir outside;
    const QString folder = outside.filePath("副本");
    // Three folders serve as bad outputs: one with a plain name and two whose names end like
    // files. The summary case passes 汇总 without a suffix and still expects the folder message,
    // although the folder on disk is 汇总.HTM.
    QDir().mkpath(folder);
    QDir().mkpath(outside.filePath("表.xlsx"));
    QDir().mkpath(outside.filePath("汇总.HTM"));
    // The first row is good and the second names code 9999, so the message has to point to row 2
    // and row 1 must not be stored on its own.
    const QString unknownCode = entryFile(outside.filePath("分录1.txt"),
                                          "1122,应收账款,调,100,0\n9999,不存在的科目,调,0,100\n");
    // The second row leaves the code empty, which makes the lookup go by name and gives a
    // different message from the unknown code above.
    const QString unknownName =
        entryFile(outside.filePath("分录2.txt"), "1122,应收账款,调,5,0\n,不存在的科目,调,0,5\n");
    // The amounts balance, so only their size can be the ground for refusal. The adjusting section
    // is empty, which makes the message count the row within 重分类.
    const QString hugeReclass =
        entryFile(outside.filePath("分录3.txt"), {}, "1122,应收账款,调,1e300,0\n2203,预收账款,调,0,1e300\n");
    // An entry stored at the item before: a refused make leaves it as it was.
    const QString good = entryFile(outside.filePath("分录4.txt"), "1122,应收账款,调,7,0\n6001,主营业务收入,调,0,7\n");
    ASSERT_TRUE(readme::ran(testkit::runAdtool(
        {"adjust", "make", "--project", k, "--verification", "审计准备/银行存款", "--entry", good})));
    // This text lacks the 调整分录备注 marker line, so the refusal has to come from the layout and not
    // from a row.
    const QString withoutNote = outside.filePath("分录5.txt");
    {
        QFile f(withoutNote);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("---调整分录---\n调整分录取数：------\n调整分录有效：------\n调整\n").toUtf8());
    }
    // Taken after the last input file is written; a snapshot made earlier would report the test's
    // own files as changes.
    const QStringList before = testkit::folderTree(outside.path());
    const QString templateBook = p.file(kTemplateBook);
    const QByteArray templateHash = testkit::fileDigest(templateBook);
    auto db = p.database();
    // Row counts show whether a refused command added or removed rows in these tables. They are
    // read again after the cases and compared as a list, in the order of the table names.
    const auto counts = [&] {
        QStringList out;
        for (const char *table : {"ztzflk2", "ztzflk2cfl", "ztzflk2lrbb", "zbbxdk1", "zjsbb1", "zcflk1"})
            out << db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toString();
        return out;
    };
    const QStringList rowsBefore = counts();
    // Counts alone would miss an entry that was deleted and stored again with other values, so the
    // full rows of both entry tables are compared as well.
    const auto storedEntries = [&] {
        return testkit::rowTexts(*db, "SELECT * FROM ztzflk2 ORDER BY rowid") +
               testkit::rowTexts(*db, "SELECT * FROM ztzflk2cfl ORDER BY rowid");
    };
    const QStringList entriesBefore = storedEntries();
    // One character over the limit of 100, the shortest name that has to be refused.
    const QString longName(101, QChar(0x540D));
    struct Case {
        QStringList args;
        QString says;
    };
    // Each case pairs a command line with a part of the message it must print. The /dev/zero cases
    // name a path that exists but never ends when read, so the refusal has to come from the kind
    // of file and not from its content. Cases with --write check that the flag doesn't get past
    // the argument checks.
    const QList<Case> cases = {
        {{"statement", "wizard", "--project", k, "--add", "1:5:9999"}, "科目库中没有科目编号“9999”"},
        {{"statement", "wizard", "--project", k, "--write", "--add", "1:5:9999"}, "科目库中没有科目编号“9999”"},
        {{"statement", "wizard", "--project", k, "--write", "--month", "202313"}, "--month“202313”不是年月"},
        {{"statement", "wizard", "--project", k, "--month", "202201"}, "不在项目的月份中"},
        {{"statement", "wizard", "--project", k, "--write", "--sign", "1:5:1:*"}, "符号应为 + 或 -"},
        {{"statement", "wizard", "--project", k, "--delete", "1:x:1"}, "“x”不是整数"},
        {{"statement", "check", "--project", k, "--negative", "--paper", folder}, "不是文件"},
        {{"statement", "check", "--project", k, "--negative", "--paper", outside.filePath("没有.xlsx")}, "不存在"},
        {{"drafts", "notes", "--project", k, "--gather", "多余"}, "多余的参数"},
        {{"adjust", "make", "--project", k, "--verification", "审计准备/银行存款", "--entry", unknownCode},
         "调整分录第2行：科目库中没有科目编号“9999”（不存在的科目）"},
        {{"adjust", "make", "--project", k, "--verification", "审计准备/银行存款", "--entry", unknownName},
         "调整分录第2行：科目库中没有名为“不存在的科目”的科目"},
        {{"adjust", "make", "--project", k, "--verification", "审计准备/银行存款", "--entry", hugeReclass},
         "重分类第1行：借方金额 1e+300 超出可记录的金额范围"},
        {{"adjust", "make", "--project", k, "--verification", "审计准备/银行存款", "--entry", withoutNote},
         "分录文本缺少“调整分录备注：------”一行"},
        {{"adjust", "make", "--project", k, "--verification", "不存在的阶段/不存在的项", "--entry", good},
         "没有这张审计查证表：不存在的阶段/不存在的项"},
        {{"adjust", "make", "--project", k, "--verification", "审计准备/银行存款", "--entry", "/dev/zero"},
         "分录文件“/dev/zero”不是文件"},
        {{"adjust", "entered", "--project", k, "--add", "/dev/zero"}, "分录文件“/dev/zero”不是文件"},
        {{"adjust", "entered", "--project", k, "--add", unknownCode}, "科目库中没有科目编号“9999”"},
        {{"adjust", "reclass", "--project", k, "--pair", "1122:2203,9999:2203", "--write"}, "科目库中没有科目编号“9999”"},
        {{"adjust", "reclass", "--project", k, "--pair", "1122:2203", "--untick", "9999", "--write"},
         "科目库中没有科目编号“9999”"},
        {{"simple", "export", "--project", k, "--out", outside.filePath("表.xlsx")}, "是文件夹"},
        {{"simple", "export", "--project", k, "--out", outside.filePath("没有/表.xlsx")}, "所在的文件夹不存在"},
        {{"simple", "show", "--project", k, "--month", "2023-1"}, "不是年月"},
        {{"simple", "edit", "--project", k, "--statement", "1", "--modify", "资产", "--name", longName},
         "报表项名称长 101 个字符，超出 100 个字符的限度"},
        {{"simple", "edit", "--project", k, "--statement", "1", "--modify", "资产", "--code", "-9999"},
         "科目库中没有科目编号“9999”"},
        {{"verify", "summary", "--project", k, "--html", outside.filePath("汇总")}, "是文件夹"},
        {{"verify", "summary", "--project", k, "--html", folder}, "是文件夹"},
        {{"wizard", "show", k, "审计准备", "银行存款", folder}, "是文件夹"},
    };
    // EXPECT keeps the loop going after a failed case, and the trace names the command. The state
    // checks come after the loop, so a difference there may stem from any of the cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').left(200).toStdString());
        const testkit::ToolRun r = testkit::runAdtool(c.args);
        EXPECT_NE(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.left(400).toStdString();
    }
    EXPECT_EQ(testkit::folderTree(outside.path()), before);
    EXPECT_EQ(counts(), rowsBefore);
    EXPECT_EQ(storedEntries(), entriesBefore);
    EXPECT_EQ(testkit::fileDigest(templateBook), templateHash);
}

// The same commands with good arguments still run, and an output names the
// file it wrote.
TEST(HostileReportArguments, GoodArgumentsStillRunAndTheOutputIsNamed)
{
    readme::ReadmeProject &p = project();
    ASSERT_TRUE(p.failure.isEmpty()) << p.failure.toStdString();
    const QString k = readme::kKey;
    QTemporaryDir outside;
    // A reclassification may move a balance to an account the client never opened.
    const QString entry = entryFile(outside.filePath("分录.txt"), "1122,应收账款,调,100,0\n6001,主营业务收入,调,0,100\n",
                                    "1122,应收账款,调,5,0\n2203,预收账款,调,0,5\n");
    testkit::ToolRun r =
        testkit::runAdtool({"adjust", "make", "--project", k, "--verification", "审计准备/银行存款", "--entry", entry});
    EXPECT_TRUE(readme::ran(r));
    r = testkit::runAdtool({"adjust", "entered", "--project", k, "--add", entry});
    EXPECT_TRUE(readme::ran(r));
    const QString out = outside.filePath("简式报表.xlsx");
    r = testkit::runAdtool({"simple", "export", "--project", k, "--out", out});
    ASSERT_TRUE(readme::ran(r));
    // The path is expected with the platform's own separators, while outside.filePath returns
    // forward slashes; without the conversion the texts would differ on Windows.
    EXPECT_TRUE(r.out.contains(QStringLiteral("已写入：%1").arg(QDir::toNativeSeparators(out)))) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(out));
}
