/*
 * Records the state of a folder tree, starts adtool with a bound on its memory, and creates
 * entries that are not regular files. The comparison works on two maps of digests alone and
 * touches no file. The functions share no state.
 */
#include "testkit/client_files.h"
#include "testkit/process_end.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ad::testkit {

QMap<QString, QByteArray> fileDigests(const QString &folder)
{
    QMap<QString, QByteArray> out;
    const QDir root(folder);
    // The System flag brings in FIFOs, sockets and device files, which the iterator would
    // otherwise leave out. No flag asks it to follow links, so a linked folder is not walked.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = root.relativeFilePath(info.filePath());
        // This test comes first because isFile() follows a link and would let the target's content
        // be hashed.
        if (info.isSymLink()) {
            out[name] = "link:" + QFile::encodeName(info.symLinkTarget());
            continue;
        }
        // A FIFO or device is named, never opened: a FIFO would block.
        if (!info.isFile()) {
            out[name] = "special";
            continue;
        }
        QFile f(info.filePath());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (f.open(QIODevice::ReadOnly))
            hash.addData(&f);
        out[name] = hash.result();
    }
    return out;
}

QStringList changedFiles(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList out;
    // A path missing from the later map yields an empty array, which equals no recorded value, so
    // a removed file is listed. New files are not.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            out << it.key();
    return out;
}

ToolRun runAdtoolLimited(int megabytes, const QStringList &args)
{
    QProcess p;
    if (sanitized()) {
        // AddressSanitizer cannot start under `ulimit -v`: its own cap on
        // resident memory bounds the run instead.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString before = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", (before.isEmpty() ? "" : before + ":") + QStringLiteral("hard_rss_limit_mb=%1").arg(megabytes));
        p.setProcessEnvironment(env);
        p.start(adtoolPath(), args);
    } else {
        // ulimit counts in units of 1024 bytes, so 512 MB becomes 524288. The path arrives as $0
        // and the arguments as "$@", outside the script text, so spaces and quotes in them need no
        // escaping.
        p.start("/bin/sh", QStringList{"-c", QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(qint64(megabytes) * 1024),
                                       adtoolPath()}
                               + args);
    }
    return finish(p);
}

bool makeEntry(Entry kind, const QString &path, const QString &regular)
{
    const QByteArray p = QFile::encodeName(path);
    switch (kind) {
    case Entry::Fifo: return ::mkfifo(p.constData(), 0644) == 0;
    case Entry::Link: return QFile::link(regular, path);
    case Entry::Folder: return QDir().mkdir(path);
    case Entry::Socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // An equal length is refused too: one byte must stay for the closing zero, which the
        // cleared addr supplies.
        if (size_t(p.size()) >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        if (fd >= 0)
            ::close(fd);  // the socket's name stays in the folder
        return bound;
    }
    }
    return false;
}

} // namespace ad::testkit
