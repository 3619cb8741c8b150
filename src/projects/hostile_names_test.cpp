// Names a user types that become file or folder names, through every adtool
// entry that takes one: each hostile name is refused with a message, nothing
// outside the installation changes and nothing inside it is deleted.
#include "install/content.h"
#include "projects/project_registration.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// Every file and folder below dir: relative path -> size and modification time.
QMap<QString, QString> tree(const QString &dir)
{
    QMap<QString, QString> out;
    // Hidden and system entries are listed too, so a stray dotfile also shows up in a comparison.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // A folder gets the fixed value "dir" because its modification time moves whenever an
        // entry is added to it. A file is compared by size and time only, not by content: an empty
        // one reads "0 " plus its milliseconds since the epoch.
        out.insert(QDir(dir).relativeFilePath(path),
                   info.isDir() ? QStringLiteral("dir")
                                : QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return out;
}

// One name to try. The label goes into the failure trace, where the name itself could be empty or
// unprintable.
struct Hostile {
    const char *label;
    QString name;
    bool fileCanExist; // whether a file of that name can be made to add
};

QVector<Hostile> hostileNames()
{
    // Lengths count differently per file system: 201 letters plus ".docx" make 206 bytes, but 300
    // Chinese characters take 900 bytes in UTF-8, above the usual 255-byte limit on Linux, so no
    // file is made for them. U+202E reverses the text shown after it, so "xcod" is displayed as
    // "docx".
    return {
        {"empty", "", false},
        {"slash", "/", false},
        {"backslash", "\\", true},
        {"dot", ".", false},
        {"dot dot", "..", false},
        {"up and out", "../../x", false},
        {"folder", QStringLiteral("审计准备/说明"), false},
        {"right-to-left override", QStringLiteral("说明") + QChar(0x202E) + "xcod", true},
        {"isolate", QStringLiteral("说明") + QChar(0x2066), true},
        {"control", QStringLiteral("说\x01明"), true},
        {"201 characters", QString(201, 'x'), true},
        {"300 Chinese characters", QString(300, QChar(0x8D26)), false},
    };
}

} // namespace

// Takes a snapshot of the tree, runs adtool once per pair of entry and name, then compares
// snapshots. All runs share one installation, which is not reset between them, so damage done by
// an early run is still looked for at the end.
TEST(HostileNames, EveryEntryRefusesThemBeforeTouchingAnything)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::TempInstall install;
    QString key;
    {
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        key = projects::ProjectRegistration(*system, install.root())
                  .linsxm({QStringLiteral("示例公司"), "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                           install::defaultPaperSetName()})
                  .key;
    }
    // With an empty key, a command could fail over its project instead of the hostile name and
    // still look like a refusal.
    ASSERT_FALSE(key.isEmpty());
    const QString set = install::defaultPaperSetName();
    const QString phase = QStringLiteral("审计准备");
    const QString outside = install.tempPath() + QStringLiteral("/外部/");
    QDir().mkpath(outside);
    // A source for adding by file, and a paper to put things under.
    const QString plain = outside + QStringLiteral("文书.docx");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(plain).open(QIODevice::WriteOnly);
    ASSERT_EQ(testkit::runAdtool({"--home", install.root(), "paper", "add", "--project", key, "--phase",
                                  QStringLiteral("审计实施"), "--word", QStringLiteral("说明书")})
                  .code,
              0);

    // Takes the text before the first tab of the first output line: "A\tB\nC" gives "A". The copy
    // entry needs this existing source so that only its target name is hostile.
    const QString conversionTemplate =
        testkit::runAdtool({"--home", install.root(), "template", "list"}).out.section('\n', 0, 0).section('\t', 0, 0);
    ASSERT_FALSE(conversionTemplate.isEmpty());

    // Both snapshots must come after the setup above and before the first hostile run, or the
    // setup's own files would count as changes.
    const auto before = tree(install.tempPath());
    const auto insideBefore = tree(install.root());

    struct Entry {
        const char *label;
        std::function<QStringList(const Hostile &)> args; // empty: not applicable to that name
    };
    // Each lambda puts the hostile name in one argument and fills the others from the setup or
    // with fixed values. They capture locals by reference, so they may only run inside this test.
    const QVector<Entry> entries = {
        {"template set add", [&](const Hostile &h) { return QStringList{"template", "set", "add", h.name}; }},
        {"template set rename",
         [&](const Hostile &h) { return QStringList{"template", "set", "rename", set, h.name}; }},
        {"template set delete",
         [&](const Hostile &h) { return QStringList{"template", "set", "delete", h.name, "--yes"}; }},
        {"template phase add",
         [&](const Hostile &h) { return QStringList{"template", "phase", "--set", set, "add", h.name}; }},
        {"template phase rename",
         [&](const Hostile &h) { return QStringList{"template", "phase", "--set", set, "rename", phase, h.name}; }},
        {"template phase delete",
         [&](const Hostile &h) { return QStringList{"template", "phase", "--set", set, "delete", h.name, "--yes"}; }},
        {"template files delete",
         [&](const Hostile &h) {
             return QStringList{"template", "files", "--set", set, "--phase", phase, "delete", h.name, "--yes"};
         }},
        {"template files add",
         [&](const Hostile &h) {
             if (!h.fileCanExist)
                 return QStringList{};
             // Here the hostile part sits in the source file's own name, so the file has to be
             // created before the tool runs. It lands in the folder that the final comparison
             // skips.
             const QString file = outside + h.name + ".docx";
             QFile(file).open(QIODevice::WriteOnly);
             return QStringList{"template", "files", "--set", set, "--phase", phase, "add", file};
         }},
        {"paper add --word",
         [&](const Hostile &h) {
             return QStringList{"paper", "add", "--project", key, "--phase", QStringLiteral("审计实施"), "--word", h.name};
         }},
        {"paper add --under",
         [&](const Hostile &h) {
             return QStringList{"paper", "add", "--project", key, "--phase", QStringLiteral("审计实施"), "--word",
                                QStringLiteral("附件"), "--under", h.name};
         }},
        {"paper add --file --name",
         [&](const Hostile &h) {
             // The source file has a plain name, which leaves the --name value as the hostile
             // part.
             return QStringList{"paper", "add", "--project", key, "--phase", QStringLiteral("审计实施"), "--file", plain,
                                "--name", h.name};
         }},
        {"conversion template add", [&](const Hostile &h) { return QStringList{"template", "add", h.name}; }},
        {"conversion template copy",
         [&](const Hostile &h) { return QStringList{"template", "copy", conversionTemplate, h.name}; }},
        {"method store",
         [&](const Hostile &h) {
             return QStringList{"methods", "--project", key, "store", "--target", QStringLiteral("凭证库"), "--kind",
                                "1", "--name", h.name};
         }},
        {"query tables saved into another project",
         [&](const Hostile &h) {
             return QStringList{"query-save", "--project", key, "--to", h.name, "--tables", QStringLiteral("凭证-凭证库")};
         }},
    };
    const QString besideX = QFileInfo(install.tempPath()).dir().filePath("x");
    // Must be recorded before the loop, since afterwards an "x" made by a run could not be told
    // from an older one.
    const bool xBeside = QFileInfo::exists(besideX);
    // 15 entries times 12 names make 180 pairs. "template files add" drops the 7 names without a
    // possible file, which leaves 173 runs.
    for (const Entry &e : entries)
        for (const Hostile &h : hostileNames()) {
            const QStringList args = e.args(h);
            if (args.isEmpty())
                continue;
            SCOPED_TRACE(std::string(e.label) + " / " + h.label);
            const testkit::ToolRun r = testkit::runAdtool(QStringList{"--home", install.root()} + args);
            // EXPECT rather than ASSERT lets the remaining pairs run after a failure.
            EXPECT_NE(r.code, 0) << r.out.toStdString();
            EXPECT_FALSE(r.err.trimmed().isEmpty());
            EXPECT_TRUE(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")).match(r.err).hasMatch())
                << "a Chinese message: " << r.err.toStdString();
        }

    // Nothing inside was deleted; nothing outside changed (the sources made
    // above for "files add" aside, which the tool only reads).
    const auto insideAfter = tree(install.root());
    // Compares paths only: a run may add or alter files inside the installation, but none may
    // vanish.
    for (auto it = insideBefore.begin(); it != insideBefore.end(); ++it)
        EXPECT_TRUE(insideAfter.contains(it.key())) << "deleted: " << it.key().toStdString();
    const auto after = tree(install.tempPath());
    const QString rootName = QDir(install.tempPath()).relativeFilePath(install.root());
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.key().startsWith(rootName) || it.key().startsWith(QStringLiteral("外部/")))
            continue;
        // value() returns an empty string for a path missing from the first snapshot, which
        // matches neither "dir" nor a size and time, so new entries fail here as well as altered
        // files.
        EXPECT_EQ(before.value(it.key()), it.value()) << "changed outside: " << it.key().toStdString();
    }
    // The loop above walks only what still exists, so removals need this pass in the other
    // direction.
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_TRUE(after.contains(it.key())) << "deleted: " << it.key().toStdString();
    // The temporary folder is shared with every other program: an "x" there
    // that was there before the run is someone else's.
    if (!xBeside)
        EXPECT_FALSE(QFileInfo::exists(besideX));
    EXPECT_FALSE(QFileInfo::exists(install.tempPath() + "/x"));
}
