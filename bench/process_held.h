#pragma once

// What this process holds between two moments: its peak resident memory
// since a reset, SQLite's own allocations, and the disk it keeps in files
// that are deleted but still open (SQLite's temporary files, a sort's
// spill) or left in the temporary directory.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace adbench {

// Starts a new peak: VmHWM counts from now (Linux 4.0 and later).
inline void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    sqlite3_memory_highwater(1);
}

inline double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) {
            const QList<QByteArray> parts = line.mid(qstrlen(field)).simplified().split(' ');
            return parts.value(0).toDouble() / 1024.0;  // kB
        }
    return -1;
}

// Peak resident memory since the last resetPeakRss(), in MB.
inline double peakRssSinceMb() { return statusMb("VmHWM:"); }
inline double rssNowMb() { return statusMb("VmRSS:"); }
inline double sqliteHighwaterMb() { return double(sqlite3_memory_highwater(0)) / (1024.0 * 1024.0); }

struct HeldDisk {
    double deletedOpenMb = 0;  // files deleted but held open by this process
    double tempFilesMb = 0;    // files made in the temporary directories since the snapshot
    QStringList names;         // what was found, for the log
};

inline QStringList tempDirs() { return {QDir::tempPath(), QStringLiteral("/var/tmp")}; }

// The files of the temporary directories now: what a run leaves is what
// is there after it and was not before.
inline QStringList tempSnapshot()
{
    QStringList files;
    for (const QString &dir : tempDirs())
        for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
            files << fi.filePath();
    return files;
}

// The disk this process holds now besides the files it means to keep.
inline HeldDisk heldDisk(const QStringList &before)
{
    HeldDisk h;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof link - 1);
        if (n <= 0)
            continue;
        const QString target = QString::fromLocal8Bit(link, int(n));
        if (!target.endsWith(QLatin1String(" (deleted)")))
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        h.deletedOpenMb += double(st.st_blocks) * 512.0 / (1024.0 * 1024.0);
        h.names << target;
    }
    // Only names this program and SQLite give: the machine's other
    // programs write there too.
    for (const QString &dir : tempDirs())
        for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
            if (!before.contains(fi.filePath()) &&
                (fi.fileName().startsWith(QLatin1String("auditdesk-")) || fi.fileName().startsWith(QLatin1String("etilqs_")))) {
                h.tempFilesMb += double(fi.size()) / (1024.0 * 1024.0);
                h.names << fi.filePath();
            }
    return h;
}

} // namespace adbench
