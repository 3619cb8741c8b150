#include "platform/sys/client_file.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ad::sys {

namespace {

QString shown(const QString &path, const QString &shownName)
{
    return shownName.isEmpty() ? QFileInfo(path).fileName() : shownName;
}

QString linkRefused(const QString &name)
{
    return QStringLiteral("%1是一个链接，可能指向数据文件夹以外的文件，不能读取。").arg(name);
}

// What a non-regular entry is, for the message.
QString notRegular(const QString &name, mode_t mode)
{
    const QString what = S_ISDIR(mode)    ? QStringLiteral("文件夹")
                         : S_ISFIFO(mode) ? QStringLiteral("管道（FIFO）")
                         : S_ISSOCK(mode) ? QStringLiteral("套接字")
                         : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("设备")
                                                          : QStringLiteral("特殊文件");
    return QStringLiteral("%1是一个%2，不是普通文件，不能读取。").arg(name, what);
}

} // namespace

namespace {

std::atomic<OpenDatabaseCheck> &openDatabaseCheck()
{
    static std::atomic<OpenDatabaseCheck> check{nullptr};
    return check;
}

} // namespace

void setOpenDatabaseCheck(OpenDatabaseCheck check)
{
    openDatabaseCheck().store(check);
}

bool isOpenDatabase(const QString &path)
{
    const OpenDatabaseCheck check = openDatabaseCheck().load();
    return check && !path.isEmpty() && check(path);
}

bool openClientFile(QFile &file, const QString &path, QString *why, const QString &shownName, bool *missing)
{
    if (missing)
        *missing = false;
    const QString name = shown(path, shownName);
    if (isOpenDatabase(path)) {
        *why = QStringLiteral("%1是本程序正在使用的数据库，只能通过数据库连接读取。").arg(name);
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ELOOP) {
            *why = linkRefused(name);
        } else if (error != ENOENT && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            // A socket cannot be opened at all: it is named for what it is.
            *why = S_ISLNK(st.st_mode) ? linkRefused(name) : notRegular(name, st.st_mode);
        } else {
            if (error == ENOENT && missing)
                *missing = true;
            *why = QStringLiteral("无法打开文件%1：%2").arg(name, QString::fromLocal8Bit(std::strerror(error)));
        }
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = notRegular(name, st.st_mode);
        ::close(fd);
        return false;
    }
    // Reads of a regular file never block; the flag only served the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *why = QStringLiteral("无法打开文件%1：%2").arg(name, file.errorString());
        ::close(fd);
        return false;
    }
    return true;
}

bool copyClientFile(const QString &source, const QString &target, QString *why, const QString &shownName)
{
    QFile in;
    if (!openClientFile(in, source, why, shownName))
        return false;
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    const auto cannotWrite = [&](const QString &reason) {
        *why = QStringLiteral("无法把%1拷贝为%2：%3").arg(shown(source, shownName), target, reason);
        return false;
    };
    if (fd < 0)
        return cannotWrite(errno == ELOOP ? QStringLiteral("目标是一个链接") : QString::fromLocal8Bit(std::strerror(errno)));
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return cannotWrite(out.errorString());
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 got; (got = in.read(block.data(), block.size())) != 0;) {
        if (got < 0)
            return cannotWrite(in.errorString());
        if (out.write(block.constData(), got) != got)
            return cannotWrite(out.errorString());
    }
    if (!out.flush())
        return cannotWrite(out.errorString());
    return true;
}

QString clientFileProblem(const QString &path, const QString &shownName)
{
    struct stat st {};
    const QString name = shown(path, shownName);
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("无法打开文件%1：%2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return linkRefused(name);
    if (!S_ISREG(st.st_mode))
        return notRegular(name, st.st_mode);
    return {};
}

QString subfolderProblem(const QString &folder, const QString &shownName)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    const QString name = shownName.isEmpty() ? folder : shownName;
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1是一个链接，不是数据文件夹中的文件夹，不能进入。").arg(name);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1不是文件夹。").arg(name);
    return {};
}

} // namespace ad::sys
