/*
 * Converts office files by running LibreOffice as a child process, and counts their pages by way
 * of PDF. An input is first read by this program's own reader, then handed to soffice, which uses
 * one profile folder for the life of this process. Batches pass through numbered copies in a
 * temporary folder, because soffice names its output after its input. Pages are then counted by
 * pdfinfo, or from the PDF's page objects when that gives no answer. Failures come back as empty
 * strings, missing entries or nullopt, with a text in the optional reason.
 */
#include "platform/office/page_count.h"
#include "platform/office/document.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QTextStream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace ad::office {

namespace {
// Callers pass null when they do not want the text. A later call replaces the earlier text and
// does not add to it.
void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}
} // namespace

// Searches the PATH anew on each call, soffice first. An empty result means neither name was
// found, and the functions that need LibreOffice test for it before other work.
QString officeProgram()
{
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty())
            return p;
    }
    return {};
}

// Reads the file as this program would and returns the message of the OfficeError that stops it,
// or an empty string. The suffix decides, in upper or lower case; types other than these four,
// such as doc, are not read and give no problem.
QString officeReaderProblem(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    try {
        if (suffix == QLatin1String("docx") || suffix == QLatin1String("docm")) {
            const auto doc = Document::open(file);
            // The results are dropped: the calls are made so that an error in these parts is
            // thrown here, inside the try.
            doc->paragraphTexts();
            doc->headerParagraphs();
            doc->footerParagraphs();
        } else if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm")) {
            const auto wb = Workbook::open(file);
            for (int i = 0; i < wb->sheetCount(); ++i)
                wb->sheet(i)->rows();
            wb->styles();
        }
    } catch (const OfficeError &e) {
        return e.message();
    }
    return {};
}

namespace {

// The mark file holds the owner's process id and start time parted by a space, as in "4321
// 987654". officeProfile writes it, and removeStaleProfiles deletes only folders with a mark of
// that form.
const char *const kProfileMark = ".auditdesk-office-profile";

// When the process started, in clock ticks since boot: with the id it
// tells this process from a later one given the same id.
QByteArray processStart(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // The command name may hold spaces; the fields after it do not.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // proc(5) numbers the start time as field 22. The cut removed fields 1 and 2, so index 0 is
    // field 3 and field 22 is at 19. A shorter line gives an empty value.
    return fields.value(19);
}

// Profile folders of runs that were killed: marked as ours, and their
// process is gone. Others' folders and those of running programs stay.
void removeStaleProfiles()
{
    QDirIterator it(QDir::tempPath(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile mark(QDir(dir).filePath(QLatin1String(kProfileMark)));
        if (!mark.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> owner = mark.readAll().trimmed().split(' ');
        mark.close();
        bool ok = false;
        const qint64 pid = owner.value(0).toLongLong(&ok);
        // A mark without exactly two fields and a positive id is left alone, also one whose start
        // time was empty, as trimming leaves one field. Zero and negative ids must not reach kill,
        // which takes them for process groups.
        if (!ok || pid <= 0 || owner.size() != 2)
            continue;
        // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does,
        // under another user. The start time decides then: a mark "4321 500" is stale if process
        // 4321 now running started at 900.
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            if (processStart(pid) == owner.value(1))
                continue;
        QDir(dir).removeRecursively();
    }
}

// A profile of our own for this process: a user's running LibreOffice
// must not take the job, and later conversions skip the first-start work.
// Removed at exit; a killed run's is removed by the next one.
QString officeProfile()
{
    // The initialiser runs once, at the first call, so sweeping and marking happen once in a
    // process. The QTemporaryDir deletes its folder when the static is destroyed at normal exit.
    static std::unique_ptr<QTemporaryDir> profile = [] {
        removeStaleProfiles();
        QString app = QCoreApplication::applicationName();
        if (app.isEmpty())
            app = QStringLiteral("auditdesk");
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + app + QLatin1String("-XXXXXX"));
        QFile mark(QDir(dir->path()).filePath(QLatin1String(kProfileMark)));
        // If the mark cannot be written the folder still serves, but no later run will know it as
        // one to remove.
        if (mark.open(QIODevice::WriteOnly))
            mark.write(QByteArray::number(qint64(::getpid())) + ' ' + processStart(::getpid()) + '\n');
        return dir;
    }();
    return profile->path();
}

// How long a conversion waits for LibreOffice, in ms (-1: as long as it
// runs): three minutes and half a minute a file, or AUDITDESK_OFFICE_TIMEOUT
// seconds, 0 for no limit. The tests set 0: each test has a limit of its
// own, and a loaded machine is slow, not broken.
int officeWaitMs(qsizetype files)
{
    bool given = false;
    const int seconds = qEnvironmentVariableIntValue("AUDITDESK_OFFICE_TIMEOUT", &given);
    // given is true only when the variable holds a whole number, so "abc" counts as not set. 90
    // gives 90000 ms; 0 or less gives -1, which QProcess takes as no limit.
    if (given)
        return seconds <= 0 ? -1 : seconds * 1000;
    // Four files get 180000 + 120000 = 300000 ms, five minutes.
    return 180000 + 30000 * int(files);
}

// Runs soffice --convert-to on files; false with the reason when it cannot run.
bool runOfficeConversion(const QStringList &files, const QString &format, const QString &outDir, QString *reason,
                         QString *errorText)
{
    const QString program = officeProgram();
    const QString profilePath = officeProfile();
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // What the child keeps under the home folder also goes into the profile folder, not into the
    // user's own.
    env.insert(QStringLiteral("HOME"), profilePath);
    proc.setProcessEnvironment(env);
    proc.setProgram(program);
    // LibreOffice expects this setting as a file URL, not as a plain path.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profilePath).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     format, QStringLiteral("--outdir"), outDir};
    // An absolute path does not depend on the working folder and cannot be taken for an option
    // when the name starts with a dash.
    for (const QString &f : files)
        args << QFileInfo(f).absoluteFilePath();
    proc.setArguments(args);
    proc.start();
    const int timeout = officeWaitMs(files.size());
    // Starting has 20 seconds of its own, and the wait for the end begins after that. Without a
    // limit both waits are open-ended.
    if (!proc.waitForStarted(timeout < 0 ? -1 : 20000) || !proc.waitForFinished(timeout)) {
        proc.kill();
        // Gives the killed process time to be reaped, so that proc is not destroyed while its
        // child still runs.
        proc.waitForFinished(5000);
        setReason(reason, QStringLiteral("LibreOffice 转换文件“%1”超时或无法启动")
                              .arg(QFileInfo(files.value(0)).fileName()));
        return false;
    }
    // Reaching this point means only that the process ended in time; its exit code is not looked
    // at, so callers check for the output file.
    if (errorText)
        *errorText = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
    return true;
}

// Works out the name soffice gives its output: the input's name without its last suffix, plus the
// part of format before a colon, after which a filter may be named. "a.b.docx" with
// "pdf:writer_pdf_Export" gives "a.b.pdf".
QString convertedName(const QString &file, const QString &format, const QString &outDir)
{
    const QString ext = format.section(QLatin1Char(':'), 0, 0);
    return QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QLatin1Char('.') + ext);
}
} // namespace

// The cheap checks come first and the reader, which goes through the document, last before the
// run. Each failure returns an empty path with a reason; soffice's own error text is added when it
// ended without the expected file.
QString convertWithOffice(const QString &file, const QString &format, const QString &outDir, QString *reason)
{
    if (officeProgram().isEmpty()) {
        setReason(reason, QStringLiteral("未安装 LibreOffice，无法转换文件"));
        return {};
    }
    if (!QFileInfo::exists(file)) {
        setReason(reason, QStringLiteral("文件“%1”不存在").arg(file));
        return {};
    }
    // What this program's reader refuses is not handed on.
    if (const QString problem = officeReaderProblem(file); !problem.isEmpty()) {
        setReason(reason, problem);
        return {};
    }
    QString errorText;
    if (!runOfficeConversion({file}, format, outDir, reason, &errorText))
        return {};
    const QString out = convertedName(file, format, outDir);
    if (!QFileInfo::exists(out)) {
        setReason(reason, QStringLiteral("LibreOffice 未能转换文件“%1”：%2").arg(QFileInfo(file).fileName(), errorText));
        return {};
    }
    return out;
}

QMap<QString, QString> convertedTargets(const QStringList &files, const QString &format, const QString &outDir)
{
    // Counts how many inputs share a base name, so that those keep their full name: a.docx and
    // a.xlsx become a.docx.pdf and a.xlsx.pdf, while a lone b.docx becomes b.pdf.
    QMap<QString, int> stems;
    for (const QString &f : files)
        ++stems[QFileInfo(f).completeBaseName()];
    const QString ext = format.section(QLatin1Char(':'), 0, 0);
    QMap<QString, QString> targets;
    for (const QString &f : files) {
        const QFileInfo info(f);
        targets.insert(f, QDir(outDir).filePath((stems.value(info.completeBaseName()) > 1 ? info.fileName()
                                                                                           : info.completeBaseName()) +
                                                QLatin1Char('.') + ext));
    }
    return targets;
}

// Once the run is over, or none was needed, each input has an entry, with an empty path where it
// failed. A return before that gives an empty map.
QMap<QString, QString> convertManyWithOffice(const QStringList &files, const QString &format, const QString &outDir,
                                             QString *reason)
{
    QMap<QString, QString> result;
    if (officeProgram().isEmpty()) {
        setReason(reason, QStringLiteral("未安装 LibreOffice，无法转换文件"));
        return result;
    }
    const QMap<QString, QString> targets = convertedTargets(files, format, outDir);
    // The targets are checked before LibreOffice starts, so one that cannot be used stops the
    // batch before any output is written.
    for (const QString &target : targets)
        if (const QString problem = sys::outputFileProblem(target, QStringLiteral("输出文件")); !problem.isEmpty()) {
            setReason(reason, problem);
            return result;
        }
    // staged under numbered names: one run takes files whose names clash
    QTemporaryDir stage;
    QStringList staged;
    QMap<QString, QString> stagedOf;
    QStringList refused;
    for (const QString &f : files) {
        const QFileInfo info(f);
        // The number is the count of copies made so far, giving 0.docx, 1.xlsx and so on. Base
        // names are thus unique, and so are the outputs 0.pdf and 1.pdf.
        const QString copy = stage.filePath(QStringLiteral("%1.%2").arg(staged.size()).arg(info.suffix()));
        if (const QString problem = info.exists() ? officeReaderProblem(f) : QString(); !problem.isEmpty()) {
            refused << problem;
            continue;
        }
        if (info.exists() && QFile::copy(f, copy)) {
            staged << copy;
            stagedOf.insert(f, copy);
        }
    }
    // A folder of its own keeps an output from landing on a staged copy when both have the same
    // suffix.
    const QString converted = stage.filePath(QStringLiteral("out"));
    QDir().mkpath(converted);
    // Set before the run, so refused files are reported even if the others convert. A failure
    // further on replaces this text.
    if (!refused.isEmpty())
        setReason(reason, refused.join(QLatin1Char('\n')));
    // With nothing staged there is no run, and the loop below still enters each input with an
    // empty path.
    if (!staged.isEmpty() && !runOfficeConversion(staged, format, converted, reason, nullptr))
        return result;
    for (const QString &f : files) {
        const QString made = stagedOf.contains(f) ? convertedName(stagedOf.value(f), format, converted) : QString();
        QString target = targets.value(f);
        if (made.isEmpty() || !QFileInfo::exists(made)) {
            target.clear();
        } else if (const QString why = sys::copyToOutputFile(made, target); !why.isEmpty()) {
            setReason(reason, why);
            target.clear();
        }
        result.insert(f, target);
    }
    return result;
}

// A file whose pages could not be counted is absent from the map, not entered as 0.
QMap<QString, int> countPagesMany(const QStringList &files, QString *reason)
{
    QMap<QString, int> pages;
    if (officeProgram().isEmpty()) {
        setReason(reason, QStringLiteral("未安装 LibreOffice，无法统计页数"));
        return pages;
    }
    // The PDFs live only as long as this folder, so they are counted before the function returns.
    QTemporaryDir out;
    const auto pdfs = convertManyWithOffice(files, QStringLiteral("pdf"), out.path(), reason);
    for (auto it = pdfs.begin(); it != pdfs.end(); ++it)
        if (!it.value().isEmpty())
            if (const auto n = pdfPageCount(it.value()))
                pages.insert(it.key(), *n);
    return pages;
}

std::optional<int> pdfPageCount(const QString &pdf)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (!pdfinfo.isEmpty()) {
        QProcess p;
        p.start(pdfinfo, {pdf});
        // A start failure, a timeout, a non-zero exit or output without a Pages line all lead on
        // to the count below.
        if (p.waitForFinished(30000) && p.exitCode() == 0) {
            static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                                  QRegularExpression::MultilineOption);
            const auto m = pages.match(QString::fromLatin1(p.readAllStandardOutput()));
            if (m.hasMatch())
                return m.captured(1).toInt();
        }
    }
    // LibreOffice writes page objects uncompressed: count them
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = f.readAll();
    if (!data.startsWith("%PDF"))
        return std::nullopt;
    // The lookahead keeps out /Type /Pages, the nodes of the page tree: three pages under one node
    // count as 3, not 4.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int n = 0;
    // Latin-1 turns each byte into one character, so the binary streams in the file do not disturb
    // the search.
    auto it = page.globalMatch(QString::fromLatin1(data));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    // No match means the number is unknown, for instance when the objects are compressed, so it is
    // not reported as zero pages.
    if (n == 0)
        return std::nullopt;
    return n;
}

std::optional<int> countPages(const QString &file, QString *reason)
{
    if (officeProgram().isEmpty()) {
        setReason(reason, QStringLiteral("未安装 LibreOffice，无法统计页数"));
        return std::nullopt;
    }
    QTemporaryDir out;
    const QString pdf = convertWithOffice(file, QStringLiteral("pdf"), out.path(), reason);
    if (pdf.isEmpty())
        return std::nullopt;
    const auto n = pdfPageCount(pdf);
    // A failed conversion has set its own reason already; this one is for a PDF that was made but
    // could not be counted.
    if (!n)
        setReason(reason, QStringLiteral("无法读取 LibreOffice 生成的 PDF 文件"));
    return n;
}

} // namespace ad::office
