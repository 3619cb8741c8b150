#pragma once

// Test support: what the process holds on its own databases. SQLite keeps
// a POSIX lock on each open database; whoever opens and closes the file
// beside it in this process drops that lock, and another program (adtool)
// then takes the database for unused and deletes its write-ahead log.
#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace ad::testkit::locks {

// POSIX locks this process holds on the file (/proc/locks), -1 when it is
// not there.
inline int held(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
        QList<QByteArray> f = line.simplified().split(' ');
        f.removeAll("->");
        if (f.size() < 6 || f[1] != "POSIX")
            continue;
        const QList<QByteArray> id = f[5].split(':');
        if (f[4].toLongLong() == ::getpid() && id.size() == 3 && id[2].toULongLong() == quint64(st.st_ino))
            ++n;
    }
    return n;
}

// The files this process holds open that were deleted under it: the
// descriptor's own path under /proc and the name the file had, which ends
// in " (deleted)".
inline QList<QPair<QString, QString>> deletedOpenFiles()
{
    QList<QPair<QString, QString>> out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char buf[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), buf, sizeof buf - 1);
        const QString raw = n > 0 ? QString::fromLocal8Bit(buf, int(n)) : QString();
        if (raw.endsWith(QStringLiteral(" (deleted)")))
            out.append({fds.filePath(fd), raw});
    }
    return out;
}

// Descriptors of this process on files beside `path` (its -wal and -shm)
// that were deleted under it.
inline QStringList deletedBeside(const QString &path)
{
    QStringList out;
    for (const auto &[fd, name] : deletedOpenFiles())
        if (name.startsWith(path))
            out << name;
    return out;
}

// The dialog's list has typed each of the files (the type column is
// filled only once the list's worker has looked at the file).
inline bool typed(QFileDialog *dialog, const QString &folder, const QStringList &names)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!model)
        return false;
    for (const QString &name : names) {
        const QModelIndex index = model->index(QDir(folder).filePath(name), 2);
        if (!index.isValid() || index.data().toString().isEmpty())
            return false;
    }
    return true;
}

// Shows each type the dialog gave the files, for a failing check's message.
inline QString typesOf(QFileDialog *dialog, const QString &folder, const QStringList &names)
{
    QStringList out;
    if (auto *model = dialog->findChild<QFileSystemModel *>())
        for (const QString &name : names)
            out << name + "=" + model->index(QDir(folder).filePath(name), 2).data().toString();
    return out.join(", ");
}

} // namespace ad::testkit::locks
