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
#include <QTemporaryDir>

#include "testkit/database_locks.h"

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
    double tempFilesMb = 0;    // files left in the private temporary folder
    QStringList names;         // what was found, for the log
};

// A temporary folder of this process's own (TMPDIR) while it lives, so that
// what a run leaves there is told apart from the machine's other programs'.
// SQLite reads TMPDIR once, but deletes its files as it opens them: those
// count among the deleted files still open.
class PrivateTempFolder {
public:
    PrivateTempFolder() : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_was(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    ~PrivateTempFolder()
    {
        if (m_had)
            qputenv("TMPDIR", m_was);
        else
            qunsetenv("TMPDIR");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_had;
    QByteArray m_was;
};

// The disk this process holds now besides the files it means to keep.
inline HeldDisk heldDisk(const PrivateTempFolder &temp)
{
    HeldDisk h;
    for (const auto &[fd, name] : ad::testkit::locks::deletedOpenFiles()) {
        struct stat st {};
        if (::stat(QFile::encodeName(fd).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        h.deletedOpenMb += double(st.st_blocks) * 512.0 / (1024.0 * 1024.0);
        h.names << name;
    }
    for (const QFileInfo &fi : QDir(temp.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
        h.tempFilesMb += double(fi.size()) / (1024.0 * 1024.0);
        h.names << fi.filePath();
    }
    return h;
}

} // namespace adbench
