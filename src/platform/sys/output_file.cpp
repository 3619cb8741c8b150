/*
 * Replaces files whole: the content goes to a temporary file in the target's folder, and a rename
 * then puts it in place, so a failure on the way leaves the old file as it was. OutputFile checks
 * the path, hands out the temporary file and deletes it unless commit succeeded; SaveFile offers
 * the same as a QFile, and two functions run the sequence for bytes in memory and for a copy. The
 * order is temporaryPath, write, close, commit. Failures travel as message strings, with empty
 * meaning success.
 */
#include "platform/sys/output_file.h"
#include "platform/sys/file_utils.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ad::sys {

namespace {

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

// The reason of a failed system call, in the words of a message.
QString systemReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case EROFS: return QStringLiteral("文件系统只读");
    case EIO: return QStringLiteral("读写错误");
    default: return QStringLiteral("系统错误：%1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Read, not set and restored: another thread may be creating a file.
mode_t newFileMode()
{
    // Worked out once per process, so a later change of the umask is not seen. The line "Umask:
    // 0022" is read as octal 022, giving 0666 & ~022 = 0644; 022 is also the fallback when the
    // line cannot be read.
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(m);
                }
        return mode_t(022);
    }();
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(const QString &path, const QString &what)
    : m_path(path), m_what(what), m_problem(outputFileProblem(path, what))
{
    if (m_problem.isEmpty())
        m_target = QFileInfo(path).absoluteFilePath();
}

OutputFile::~OutputFile()
{
    if (!m_temp.isEmpty() && !m_committed)
        ::unlink(nativeName(m_temp).constData());
}

QString OutputFile::temporaryPath()
{
    if (!m_problem.isEmpty())
        return {};
    if (!m_temp.isEmpty())
        return m_temp;
    const QFileInfo info(m_target);
    // For "/d/a.txt" the template is "/d/.a.txt.XXXXXX", and mkstemp overwrites the X's in place.
    // Being in the target's folder keeps the later rename within one file system.
    QByteArray name = nativeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        m_problem = QStringLiteral("无法写入%1“%2”：%3").arg(m_what, QDir::toNativeSeparators(m_path), systemReason(errno));
        return {};
    }
    ::close(fd);
    m_temp = QFile::decodeName(name);
    return m_temp;
}

QString OutputFile::commit()
{
    if (!m_problem.isEmpty())
        return m_problem;
    // Commit needs a temporary file and works once; after success the temporary name no longer
    // exists.
    if (m_temp.isEmpty() || m_committed)
        return QStringLiteral("无法写入%1“%2”").arg(m_what, QDir::toNativeSeparators(m_path));
    // What stands at the path may have changed while the work ran.
    if (const QString again = outputFileProblem(m_path, m_what); !again.isEmpty())
        return again;
    const QString why = replaceFileWith(m_temp, m_target, m_path, m_what);
    // After a failure this stays false, so the destructor still deletes the temporary file.
    m_committed = why.isEmpty();
    return why;
}

QString replaceFileWith(const QString &written, const QString &target, const QString &shownPath, const QString &what)
{
    const QString shown = QDir::toNativeSeparators(shownPath);
    auto failed = [&](int error) {
        return QStringLiteral("无法写入%1“%2”：%3").arg(what, shown, systemReason(error));
    };
    const int fd = ::open(nativeName(written).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    struct stat old {};
    int error = 0;
    // An existing regular file passes on its mode and owner. The owner is changed only if it
    // differs, since an ordinary user may not give files away and would fail without need.
    if (::lstat(nativeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            error = errno;
        else if (struct stat now {}; ::fstat(fd, &now) != 0)
            error = errno;
        else if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
            error = errno;
        // chown may clear set-id bits: set the mode again.
        else if (::fchmod(fd, old.st_mode & 07777) != 0)
            error = errno;
    } else if (::fchmod(fd, newFileMode()) != 0) {
        // mkstemp creates files with mode 0600, so a new file has to be given the usual mode here.
        error = errno;
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error)
        return failed(error);
    if (::rename(nativeName(written).constData(), nativeName(target).constData()) != 0)
        return failed(errno);
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(nativeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is already replaced at this point, so a failure to open or sync the folder does not
    // turn the result into an error.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

SaveFile::SaveFile(const QString &path, const QString &what) : m_out(path, what) {}

SaveFile::~SaveFile()
{
    // Closes before m_out is destroyed and deletes the temporary file; the base class would close
    // only afterwards.
    QFile::close();
}

bool SaveFile::open(OpenMode mode)
{
    const QString temp = m_out.temporaryPath();
    if (temp.isEmpty())
        return false;
    // The QFile works on the temporary file, so messages take the user's path from m_out.
    setFileName(temp);
    if (QFile::open(mode | QIODevice::WriteOnly))
        return true;
    m_problem = QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(m_out.path()), systemReason(errno ? errno : EIO));
    return false;
}

bool SaveFile::commit()
{
    // Flushing brings out errors still hidden in the buffer, such as a full disk, while the old
    // file is untouched. On failure m_out is not committed and its destructor cleans up.
    if (!isOpen() || error() != QFileDevice::NoError || !flush()) {
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(m_out.path()), systemReason(errno ? errno : EIO));
        QFile::close();
        return false;
    }
    QFile::close();
    m_problem = m_out.commit();
    return m_problem.isEmpty();
}

QString SaveFile::problem() const
{
    if (!m_problem.isEmpty())
        return m_problem;
    if (!m_out.problem().isEmpty())
        return m_out.problem();
    // A write error seen before commit has no saved errno, so it is reported as a general
    // read/write error.
    return error() == QFileDevice::NoError
               ? QString()
               : QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(m_out.path()), systemReason(EIO));
}

QString writeOutputFile(const QString &path, const QByteArray &bytes, const QString &what)
{
    OutputFile out(path, what);
    const QString temp = out.temporaryPath();
    if (temp.isEmpty())
        return out.problem();
    QFile f(temp);
    // A short write counts as failure. Returning without commit leaves the removal of the
    // temporary file to the destructor of out.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        return QStringLiteral("无法写入%1“%2”：%3").arg(what, QDir::toNativeSeparators(path), systemReason(errno ? errno : EIO));
    f.close();
    return out.commit();
}

QString copyToOutputFile(const QString &from, const QString &path, const QString &what)
{
    OutputFile out(path, what);
    const QString temp = out.temporaryPath();
    if (temp.isEmpty())
        return out.problem();
    QFile in(from), f(temp);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取文件“%1”").arg(QDir::toNativeSeparators(from));
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("无法写入%1“%2”：%3").arg(what, QDir::toNativeSeparators(path), systemReason(errno ? errno : EIO));
    while (!in.atEnd()) {
        // Chunks of 1 MiB bound the memory used: a file of 2.5 MiB takes three reads.
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk alone may just be the end of the file; together with an error the copy is
        // incomplete and must not be committed.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return QStringLiteral("无法读取文件“%1”").arg(QDir::toNativeSeparators(from));
        if (f.write(chunk) != chunk.size())
            return QStringLiteral("无法写入%1“%2”：%3").arg(what, QDir::toNativeSeparators(path), systemReason(errno ? errno : EIO));
    }
    if (!f.flush())
        return QStringLiteral("无法写入%1“%2”：%3").arg(what, QDir::toNativeSeparators(path), systemReason(errno ? errno : EIO));
    f.close();
    return out.commit();
}

} // namespace ad::sys
