/*
 * Tests page counting in the test process and through the built adtool program. The in-process
 * tests point PATH at a folder without the helper programs, so the outcome does not depend on what
 * the machine has installed. The adtool tests put a shell script called soffice first on PATH; it
 * converts nothing and only appends to a mark file, whose presence after the run tells whether
 * adtool got as far as starting LibreOffice. TMPDIR leads to a test folder, where profile folders
 * can be planted beforehand and counted afterwards.
 */
#include "platform/office/document.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/page_count.h"
#include "testkit/adtool_run.h"
#include "testkit/crafted_packages.h"
#include "testkit/process_end.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;

TEST(PageCount, UnavailableWithoutLibreOfficeRatherThanGuessed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.docx"));
    Document::create(path)->save();
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8());
    QString reason;
    const auto pages = countPages(path, &reason);
    const QString converted = convertWithOffice(path, QStringLiteral("pdf"), dir.path());
    // PATH belongs to the whole process, so it is put back before anything is checked; later tests
    // would inherit the stripped one.
    qputenv("PATH", oldPath);
    EXPECT_FALSE(pages);
    EXPECT_TRUE(reason.contains(QStringLiteral("未安装 LibreOffice")));
    EXPECT_TRUE(converted.isEmpty());
}

TEST(PageCount, CountsPagesOfAPdf)
{
    QTemporaryDir dir;
    // a minimal two-page PDF as LibreOffice writes them: uncompressed page objects
    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two page objects and one page tree node, with one page written "/Type /Page" and the other
    // "/Type/Page". A text search that took the /Pages node for a page would count 3, and one that
    // insisted on the space would count 1.
    f.write("%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
            "2 0 obj <</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>> endobj\n"
            "3 0 obj <</Type /Page /Parent 2 0 R>> endobj\n4 0 obj <</Type/Page /Parent 2 0 R>> endobj\n"
            "trailer <</Root 1 0 R>>\n%%EOF\n");
    // Closing flushes the buffered bytes; pdfPageCount opens the file by its path.
    f.close();
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8()); // without pdfinfo
    const auto n = pdfPageCount(pdf);
    qputenv("PATH", oldPath);
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(pdfPageCount(dir.filePath(QStringLiteral("missing.pdf"))));
}

namespace {

// A LibreOffice stand-in that only notes that it was started.
QString fakeOffice(const QTemporaryDir &dir)
{
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile script(bin + QStringLiteral("/soffice"));
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\necho started >> \"$AD_FAKE_OFFICE_MARK\"\nexit 0\n");
    script.close();
    // A newly written file is not executable, and a program search on PATH passes over files that
    // are not.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder is returned rather than the script, because it goes into PATH.
    return bin;
}

struct OfficeRun {
    int code = -1;
    QString err;
    bool officeStarted = false;
};

// adtool with the stand-in first on PATH and its temporary folders in tmp.
OfficeRun adtoolWithFakeOffice(const QTemporaryDir &dir, const QString &tmp, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), fakeOffice(dir) + QStringLiteral(":/usr/bin:/bin"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("AD_FAKE_OFFICE_MARK"), dir.filePath(QStringLiteral("started")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(ad::testkit::adtoolPath(), args);
    const ad::testkit::ToolRun ran = ad::testkit::finish(p);
    OfficeRun r;
    r.code = ran.code;
    r.err = ran.err;
    r.officeStarted = QFileInfo::exists(dir.filePath(QStringLiteral("started")));
    // The mark would outlive this run and make the next one in the same folder look as if it had
    // started LibreOffice.
    QFile::remove(dir.filePath(QStringLiteral("started")));
    return r;
}

// Start time of a process from /proc, in clock ticks since boot. The process name, in parentheses,
// may itself hold spaces and parentheses, so the text is cut after the last one. What remains
// begins with field 3, so index 19 is field 22, the start time.
QByteArray processStartOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    f.open(QIODevice::ReadOnly);
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
}

} // namespace

// What the reader refuses never reaches LibreOffice: the page count ends
// at once with the reader's words.
TEST(PageCount, FilesTheReaderRefusesAreNeverHandedToLibreOffice)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir, tmp;
    const QString nestedFields = dir.filePath(QStringLiteral("fields.docx"));
    {
        auto doc = Document::create(nestedFields);
        doc->appendParagraph(QStringLiteral("说明"));
        doc->save();
        auto pkg = OoxmlPackage::open(nestedFields);
        // Well-formed XML with 10,000 fields one inside another: the depth is the only thing to
        // refuse.
        const QByteArray open = "<w:fldSimple w:instr=\"PAGE\">", close = "</w:fldSimple>";
        pkg->writePart("word/document.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\""
                       "http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p>"
                           + open.repeated(10000) + "<w:r><w:t>1</w:t></w:r>" + close.repeated(10000)
                           + "</w:p></w:body></w:document>");
        pkg->save();
    }
    const QString tampered = ad::testkit::writeTamperedEntry(dir.filePath(QStringLiteral("crc.xlsx")));
    const QString wide = ad::testkit::writeOverWideRow(dir.filePath(QStringLiteral("wide.xlsx")));
    const struct {
        QStringList args;
        const char *says;
    } cases[] = {
        {{"docx", "pages", nestedFields}, "嵌套超过"},
        {{"xlsx", "pages", tampered}, "校验码（CRC）不符"},
        {{"xlsx", "pages", wide}, "16384 列"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const OfficeRun r = adtoolWithFakeOffice(dir, tmp.path(), c.args);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.officeStarted);
    }
    // A sound document does reach it.
    const QString sound = dir.filePath(QStringLiteral("sound.docx"));
    Document::create(sound)->save();
    EXPECT_TRUE(adtoolWithFakeOffice(dir, tmp.path(), {"docx", "pages", sound}).officeStarted);
}

// A run killed while converting leaves its LibreOffice profile behind; the
// next run removes the folders that are marked as ours and whose process
// is gone, and nothing else.
TEST(PageCount, KilledRunsProfileFoldersAreRemovedByTheNextRun)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir, tmp;
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), QStringList());
    ASSERT_TRUE(gone.waitForFinished());
    // processId() can be 0 once the process has ended; a fixed number is used then.
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    const qint64 self = QCoreApplication::applicationPid();
    // A mark holds a process number and that process's start time. "reused" names this live test
    // process with a start time that is not its own, as when a number has passed to another
    // process, so the folder must go. "alive0" has both right and must stay, as must the two
    // folders without a mark.
    const struct {
        const char *folder;
        QByteArray mark; // empty: no mark
        bool removed;
    } cases[] = {
        {"adtool-dead00", QByteArray::number(deadPid) + " 12345\n", true},
        {"adtool-reused", QByteArray::number(self) + " 1\n", true},
        {"adtool-alive0", QByteArray::number(self) + ' ' + processStartOf(self) + '\n', false},
        {"adtool-nomark", {}, false},
        {"someone-elses", {}, false},
    };
    for (const auto &c : cases) {
        const QString folder = tmp.filePath(QString::fromLatin1(c.folder));
        // A subfolder with a file in it, so that removal has to work on folders that are not
        // empty.
        QDir().mkpath(folder + QStringLiteral("/user"));
        QFile(folder + QStringLiteral("/user/.lock")).open(QIODevice::WriteOnly);
        if (!c.mark.isEmpty()) {
            QFile mark(folder + QStringLiteral("/.auditdesk-office-profile"));
            mark.open(QIODevice::WriteOnly);
            mark.write(c.mark);
        }
    }
    const QString sound = dir.filePath(QStringLiteral("sound.docx"));
    Document::create(sound)->save();
    ASSERT_TRUE(adtoolWithFakeOffice(dir, tmp.path(), {"docx", "pages", sound}).officeStarted);
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(tmp.filePath(QString::fromLatin1(c.folder))), !c.removed) << c.folder;
    // The run's own profile went with it.
    QStringList left = QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{"adtool-alive0", "adtool-nomark", "someone-elses"}));
}
