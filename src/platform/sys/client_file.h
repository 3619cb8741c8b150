#pragma once
// Opening a file of a client's folder for reading. The folder the user
// chose may itself be a link (that is the folder chosen); a link inside it
// could lead anywhere on the machine, and a FIFO or device would block the
// read or never end. Every reader of client files opens them here.

#include <QString>

class QFile;

namespace ad::sys {

// Opens path read-only into file. Refuses a link (the name's own entry is
// never followed) and anything that is not a regular file (checked on the
// opened descriptor, opened without blocking so that a FIFO cannot hold the
// open). On refusal returns false and sets *why to a sentence naming the
// file as `shownName` (its file name when empty); *missing is set when
// nothing stands at path. A database this process has open is refused
// without being opened.
bool openClientFile(QFile &file, const QString &path, QString *why, const QString &shownName = {},
                    bool *missing = nullptr);

// Copies a client file, opened as openClientFile opens it, into target,
// which is made or emptied but never followed when it is a link. False with
// *why (naming the source as shownName) when either cannot be used.
bool copyClientFile(const QString &source, const QString &target, QString *why, const QString &shownName = {});

// Why path may not be read as a client file (a link, a folder, a FIFO…),
// looked at without following or opening it; empty when it is a regular
// file. For readers that hand the name to a library opening it itself.
QString clientFileProblem(const QString &path, const QString &shownName = {});

// Why `folder` cannot be entered below a folder the user chose: it is a
// link (which could lead anywhere) or no folder at all. Empty when it is a
// real folder or absent.
QString subfolderProblem(const QString &folder, const QString &shownName = {});

// Whether a database connection of this process has path open; the
// database layer installs the check. Such a file is read only through
// SQLite: closing any other descriptor of it drops every POSIX lock the
// process holds on it, and another program would then take the database
// for unused (and delete its write-ahead log).
using OpenDatabaseCheck = bool (*)(const QString &path);
void setOpenDatabaseCheck(OpenDatabaseCheck check);
bool isOpenDatabase(const QString &path);

} // namespace ad::sys
