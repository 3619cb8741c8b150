// Output files named on the command line that are no regular file: a FIFO,
// a folder and a link to a device. Every command that writes a file a user
// names refuses them by name before any work, leaves them as they were and
// puts nothing beside them (no "汇总.HTM" beside a FIFO named 汇总).
#include "reports/statement_readme_fixture.h"
#include "testkit/file_and_row_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

using namespace ad;
using namespace ad::reports;

namespace {

// Builds the project on the first call and hands the same one to each later call, so the tests of
// this process share its books and its setup runs once. Nothing can be asserted here, so a caller
// has to check p.failure before it uses the rest.
readme::ReadmeProject &project()
{
    static readme::ReadmeProject p;
    return p;
}

// The trace prints the kind as its number: 0 a FIFO, 1 a folder, 2 a link.
enum class Kind { Fifo, Folder, DeviceLink };

// Puts an object of the given kind at the path and returns whether that worked. The caller asserts
// the result, because a command run on an empty path would simply write a new file and prove
// nothing about refusal.
bool make(Kind kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::Fifo: return ::mkfifo(name.constData(), 0644) == 0;
    case Kind::Folder: return QDir().mkpath(path);
    // The target comes first and the link's own path second, so the path becomes a link that
    // points to the device.
    case Kind::DeviceLink: return QFile::link(QStringLiteral("/dev/null"), path);
    }
    return false;
}

// What stands at the path is still what the test put there.
bool unchanged(Kind kind, const QString &path)
{
    struct stat own {};
    // lstat looks at the link itself. With stat the link would be followed to /dev/null, a
    // character device, and the S_ISLNK check below could not hold.
    if (::lstat(QFile::encodeName(path).constData(), &own) != 0)
        return false;
    switch (kind) {
    case Kind::Fifo: return S_ISFIFO(own.st_mode);
    // The folder must also still be empty. Hidden and System are named so that a dot file or a
    // special file dropped inside counts too, and NoDotAndDotDot is needed since "." and ".."
    // would otherwise make every folder look filled.
    case Kind::Folder: return S_ISDIR(own.st_mode) && QDir(path).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both halves are needed: the entry is still a link, and it still leads to the device and not
    // to some other file.
    case Kind::DeviceLink: return S_ISLNK(own.st_mode) && QFile::symLinkTarget(path) == QStringLiteral("/dev/null");
    }
    return false;
}

} // namespace

// Runs each command of the list against each kind of object. A pass needs four things together: a
// failing exit code, a message that names the path, an unchanged folder listing and the object
// itself intact.
TEST(OutputPaths, NoRegularFileIsWrittenIntoOrBesideByAnyCommand)
{
    readme::ReadmeProject &p = project();
    // A failed setup ends the test here with its own message, where each command below would
    // otherwise fail for an unrelated reason.
    ASSERT_TRUE(p.failure.isEmpty()) << p.failure.toStdString();
    const QString k = readme::kKey;
    // The paper and table named need not be there: the output is refused first.
    const QString phase = QStringLiteral("审计准备");

    // Good inputs for the commands that also read files.
    QTemporaryDir inputs;
    const QString docx = inputs.filePath("a.docx");
    ASSERT_TRUE(readme::ran(testkit::runAdtool({"docx", "sample", docx})));
    const QString text = inputs.filePath("a.txt");
    {
        // The inner block closes the file, so its bytes are on disk before a command reads them.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\r\n");
    }
    const QString page = inputs.filePath(QStringLiteral("汇总"));
    ASSERT_TRUE(readme::ran(testkit::runAdtool({"verify", "summary", "--project", k, "--html", page})));
    // The page was asked for without a suffix and stands under the name with ".HTM" added. The
    // multi-project case below reads it as its second input.
    const QString summaryPage = page + ".HTM";
    const QString xlsx = p.file(readme::kBalanceSheet);

    // The arguments are a function of the output path because each run gets its own temporary
    // folder, so the path is known only inside the loop.
    struct Case {
        QString name;  // of the output in the test's folder
        std::function<QStringList(const QString &)> args;
    };
    // Makes a picture case by adding the option and the path at the end: {"journal", "--project",
    // k, "--cash"} becomes journal --project k --cash --show <folder>/out.png. The inner lambda
    // copies args and option, since both are gone once shot returns and the lambda is called
    // later.
    const auto shot = [&](QStringList args, const QString &option = QStringLiteral("--show")) {
        return Case{"out.png", [args, option](const QString &o) { return args + QStringList{option, o}; }};
    };
    // These lambdas hold references to k, docx, text and the other locals, which works because the
    // list is used only within this test. The summary page appears with and without a suffix:
    // without one the page would go to a sibling of the named object, with ".htm" to the named
    // path itself.
    const QList<Case> cases = {
        {"out.docx", [&](const QString &o) { return QStringList{"docx", "join", o, docx, docx}; }},
        {"out.docx", [&](const QString &o) { return QStringList{"docx", "sample", o}; }},
        {"out.png", [&](const QString &o) { return QStringList{"docx", "show", docx, o}; }},
        {"out.png", [&](const QString &o) { return QStringList{"xlsx", "show", xlsx, o}; }},
        {QStringLiteral("汇总"), [&](const QString &o) { return QStringList{"verify", "summary", "--project", k, "--html", o}; }},
        {QStringLiteral("汇总.htm"), [&](const QString &o) { return QStringList{"verify", "summary", "--project", k, "--html", o}; }},
        {QStringLiteral("多项目"),
         [&](const QString &o) { return QStringList{"verify", "multi", "--project", k, summaryPage, "--html", o}; }},
        {QStringLiteral("查证"),
         [&](const QString &o) {
             return QStringList{"verify", "show", "--project", k, "--paper", phase + QStringLiteral("/费用查证"), "--html", o};
         }},
        shot({"verify", "show", "--project", k, "--paper", phase + QStringLiteral("/费用查证")}, "--png"),
        {"out.xlsx", [&](const QString &o) { return QStringList{"simple", "export", "--project", k, "--out", o}; }},
        {"MB.db", [&](const QString &o) { return QStringList{"template", "export", o}; }},
        {"out.txt", [&](const QString &o) { return QStringList{"textsearch", "x", text, "--join", o}; }},
        {"new.db", [&](const QString &o) { return QStringList{"sql", "--create", o, "SELECT 1"}; }},
        {"books.db", [&](const QString &o) { return QStringList{"sample-books", o, "--size", "tiny"}; }},
        {"out.png", [&](const QString &o) { return QStringList{"wizard", "show", k, phase, QStringLiteral("银行存款"), o}; }},
        {"out.png", [&](const QString &o) { return QStringList{"paper-window", k, phase, "Tzsjf2", o}; }},
        {"out.png", [&](const QString &o) { return QStringList{"maintenance-window", k, "Tzdgglf4", o}; }},
        // The windows' pictures of the analyses and books.
        shot({"tb", "--project", k, "--month", "202312"}),
        shot({"graph", "--project", k, "--accounts", "1001"}),
        shot({"bad-debt", "--project", k, "--year", "2023", "--rate", "0.05"}),
        shot({"bank-transfer", "--project", k, "--base", QStringLiteral("银行存款-工商银行"), "--from", "20230101", "--to", "20231231"}),
        shot({"composition", "--project", k, "--from", "20230101", "--to", "20231231", "--side", QStringLiteral("借方")}),
        shot({"conditions", "--project", k, "--target", QStringLiteral("凭证库"), "--kind", "0", "--list"}),
        shot({"depreciation", "--project", k}),
        shot({"depreciation", "--project", k}, "--show-mapping"),
        shot({"direction", "--project", k}),
        shot({"finished-goods", "--project", k, "--year"}),
        shot({"finished-goods", "--project", k, "--year"}, "--show-fields"),
        shot({"inquiry", "--project", k, "--account", "1001"}),
        shot({"inquiry", "--project", k, "--account", "1001"}, "--voucher"),
        shot({"inventory", "--project", k, "--item", QStringLiteral("产品"), "list"}),
        shot({"inventory", "--project", k, "--item", QStringLiteral("产品"), "list"}, "--show-picker"),
        shot({"journal", "--project", k, "--cash"}),
        shot({"loans", "--project", k, "list"}),
        shot({"methods", "--project", k, "list"}),
        shot({"movement", "--project", k, "--base", "1002"}),
        shot({"negative", "--project", k, "--from", "20230101", "--to", "20231231", "--stats"}),
        shot({"query", "--project", k, "--target", QStringLiteral("凭证库"), "--kind", "0"}),
        shot({"ratio", "--project", k, "--num", "6001", "--den", "1122", "--year", "2023"}),
    };
    for (const Kind kind : {Kind::Fifo, Kind::Folder, Kind::DeviceLink}) {
        for (const Case &c : cases) {
            // A new folder for each run, so the listing holds nothing but the object made here and
            // no earlier command's output.
            QTemporaryDir dir;
            const QString out = dir.filePath(c.name);
            ASSERT_TRUE(make(kind, out));
            // Taken after the object is made and before the command runs, so the object belongs to
            // the expected listing and anything added or removed shows as a difference.
            const QStringList before = testkit::folderTree(dir.path());
            const QStringList args = c.args(out);
            SCOPED_TRACE((QString::number(int(kind)) + " " + args.join(' ')).toStdString());
            const testkit::ToolRun r = testkit::runAdtool(args);
            EXPECT_NE(r.code, 0) << r.out.toStdString();
            // The exit code alone could come from a missing paper or table; the path in the
            // message ties the failure to the output. A plain open of a FIFO for writing waits for
            // a reader, and there is none here, so the refusal has to come before such an open.
            EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(out))) << r.err.left(400).toStdString();
            EXPECT_EQ(testkit::folderTree(dir.path()), before);
            // Covers what a listing of names can't tell, such as a regular file put in the FIFO's
            // place under the same name.
            EXPECT_TRUE(unchanged(kind, out));
        }
    }
}

// A regular file at the path is replaced, as before.
TEST(OutputPaths, ARegularFileIsReplaced)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.docx"), out = dir.filePath("out.docx");
    ASSERT_TRUE(readme::ran(testkit::runAdtool({"docx", "sample", a})));
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(readme::ran(testkit::runAdtool({"docx", "join", out, a, a})));
    // The dumped text can't come from the "old" bytes, so finding it shows that the joined
    // document took their place.
    EXPECT_TRUE(testkit::runAdtool({"docx", "dump", out}).out.contains(QStringLiteral("审计问题汇总")));
    // The exact list also rules out a leftover temporary file. The extra parentheses keep the
    // macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(testkit::folderTree(dir.path()), (QStringList{"a.docx", "out.docx"}));
}

namespace {

// What stands at the output path before the command: a file of mode 0600, a link to a 0640 file, a
// 0444 file, or nothing. The trace shows these as 0 to 3.
enum class Existing { Private, Link, ReadOnly, New };

// A file that can't be opened gives the same empty result as an empty file. Where the seed is
// empty, the mode check next to the comparison is what notices a missing file.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes and then sets the mode explicitly, so the result doesn't depend on the umask.
// The mode comes last because a read-only file could not be opened for writing first.
bool put(const QString &path, const QByteArray &bytes, QFile::Permissions mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return QFile::setPermissions(path, mode);
}

// The mask drops the file type and keeps the permission bits: 0100600 gives 0600. A missing path
// gives mode_t(-1), which no masked mode can equal. For a link this reports the link's own mode,
// so the link cases ask for the target instead.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// The umask can be read only by setting it, so a passing value is set and the old one put back at
// once. With a mask of 022 a new file gets 0666 & ~022 = 0644, with 077 it gets 0600.
mode_t umaskMode()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

// Every writer under one rule: what stands at the path is replaced whole;
// an existing file keeps its mode (0600 stays 0600), a read-only one and a
// link (even to a regular file) are refused by name and left as they were,
// and a new file gets the umask's mode. No temporary file is left beside.
TEST(OutputPaths, EveryWriterKeepsTheModeAndRefusesLinksAndReadOnlyFiles)
{
    readme::ReadmeProject &p = project();
    ASSERT_TRUE(p.failure.isEmpty()) << p.failure.toStdString();
    const QString k = readme::kKey;
    QTemporaryDir inputs;
    const QString docx = inputs.filePath("a.docx");
    ASSERT_TRUE(readme::ran(testkit::runAdtool({"docx", "sample", docx})));
    const QString text = inputs.filePath("a.txt");
    ASSERT_TRUE(put(text, "x\r\n", QFile::ReadOwner | QFile::WriteOwner));
    const QString xlsx = inputs.filePath("a.xlsx");
    ASSERT_TRUE(readme::ran(testkit::runAdtool({"simple", "export", "--project", k, "--out", xlsx})));

    struct Case {
        QString name;
        // The command's output must differ from these bytes, since the 0600 case takes a
        // difference as proof of writing. That is why the sql case creates a table: its file has
        // to grow from empty.
        QByteArray seed;  // what stands there before
        std::function<QStringList(const QString &)> args;
    };
    const QByteArray old = "old";
    // Unlike the refusal test, each command here must also succeed, on a new path and on a 0600
    // file, so its arguments have to be complete and its inputs real.
    const QList<Case> cases = {
        {"out.docx", old, [&](const QString &o) { return QStringList{"docx", "join", o, docx, docx}; }},
        {"out.docx", old, [&](const QString &o) { return QStringList{"docx", "sample", o}; }},
        {"out.png", old, [&](const QString &o) { return QStringList{"docx", "show", docx, o}; }},
        {"out.png", old, [&](const QString &o) { return QStringList{"xlsx", "show", xlsx, o}; }},
        {"out.png", old, [&](const QString &o) { return QStringList{"tb", "--project", k, "--month", "202312", "--show", o}; }},
        {QStringLiteral("汇总.htm"), old,
         [&](const QString &o) { return QStringList{"verify", "summary", "--project", k, "--html", o}; }},
        {"out.xlsx", old, [&](const QString &o) { return QStringList{"simple", "export", "--project", k, "--out", o}; }},
        {"MB.db", old, [&](const QString &o) { return QStringList{"template", "export", o}; }},
        {"out.txt", old, [&](const QString &o) { return QStringList{"textsearch", text, "--join", o}; }},
        // An empty file is an empty database to these two.
        {"new.db", {}, [&](const QString &o) { return QStringList{"sql", "--create", o, "CREATE TABLE t (a)"}; }},
        {"books.db", {}, [&](const QString &o) { return QStringList{"sample-books", o, "--size", "tiny"}; }},
    };
    const mode_t fresh = umaskMode();
    for (const Existing kind : {Existing::Private, Existing::Link, Existing::ReadOnly, Existing::New}) {
        for (const Case &c : cases) {
            QTemporaryDir dir;
            const QString out = dir.filePath(c.name);
            // The target lies in the same folder as the link, so the listing covers both. Only the
            // link case creates it.
            const QString target = dir.filePath(QStringLiteral("目标-") + c.name);
            switch (kind) {
            case Existing::Private:
                ASSERT_TRUE(put(out, c.seed, QFile::ReadOwner | QFile::WriteOwner));
                break;
            case Existing::Link:
                // 0640 differs from the 0600 of the private case and from the 0644 a common umask
                // gives, so a target that was rewritten as a new file would show in its mode.
                ASSERT_TRUE(put(target, c.seed, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
                ASSERT_TRUE(QFile::link(target, out));
                break;
            case Existing::ReadOnly:
                // Replacing a file by rename needs write permission on the folder only, so the
                // system would not stop it here; the refusal depends on the command looking at the
                // file's own mode.
                ASSERT_TRUE(put(out, c.seed, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
                break;
            case Existing::New: break;
            }
            const QStringList before = testkit::folderTree(dir.path());
            const QStringList args = c.args(out);
            SCOPED_TRACE((QString::number(int(kind)) + " " + args.join(' ')).toStdString());
            const testkit::ToolRun r = testkit::runAdtool(args);
            switch (kind) {
            case Existing::Private:
                EXPECT_EQ(r.code, 0) << r.err.toStdString();
                EXPECT_NE(bytesOf(out), c.seed);
                // A replacement created as a plain new file would get the umask's mode, so 0600
                // shows that the old file's mode was carried over.
                EXPECT_EQ(modeOf(out), mode_t(0600));
                EXPECT_EQ(testkit::folderTree(dir.path()), before);
                break;
            case Existing::Link:
                EXPECT_NE(r.code, 0) << r.out.toStdString();
                EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(out))) << r.err.left(400).toStdString();
                EXPECT_TRUE(r.err.contains(QStringLiteral("链接"))) << r.err.left(400).toStdString();
                // Had the link been replaced by a regular file, this would return an empty string.
                // The next two checks show that nothing was written through the link either.
                EXPECT_EQ(QFile::symLinkTarget(out), target);
                EXPECT_EQ(bytesOf(target), c.seed);
                EXPECT_EQ(modeOf(target), mode_t(0640));
                EXPECT_EQ(testkit::folderTree(dir.path()), before);
                break;
            case Existing::ReadOnly:
                EXPECT_NE(r.code, 0) << r.out.toStdString();
                EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(out))) << r.err.left(400).toStdString();
                // The word for read-only must be in the message, so a failure for some other
                // reason that happens to name the path doesn't pass.
                EXPECT_TRUE(r.err.contains(QStringLiteral("只读"))) << r.err.left(400).toStdString();
                EXPECT_EQ(bytesOf(out), c.seed);
                EXPECT_EQ(modeOf(out), mode_t(0444));
                EXPECT_EQ(testkit::folderTree(dir.path()), before);
                break;
            case Existing::New:
                EXPECT_EQ(r.code, 0) << r.err.toStdString();
                EXPECT_EQ(modeOf(out), fresh);
                // The folder was empty before, so the one entry must be the output under exactly
                // the name given, with no suffix added and nothing left beside it.
                EXPECT_EQ(testkit::folderTree(dir.path()), QStringList{c.name});
                break;
            }
        }
    }
}
