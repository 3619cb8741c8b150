#pragma once
// What a program that must leave a client's files alone is checked with:
// every file below a folder with its SHA-256, taken before and after a run,
// and the program run as a child with a bound on its address space.

#include "testkit/adtool_run.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ad::testkit {

// Relative path → SHA-256 of every file below folder, hidden ones
// included; a link counts by where it points, never followed.
QMap<QString, QByteArray> fileDigests(const QString &folder);

// The entries of `before` whose file changed or went, by relative path.
QStringList changedFiles(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after);

// adtool run under `ulimit -v` of the given megabytes (a shell sets the
// bound for the child only); under AddressSanitizer, which cannot start
// under one, under its cap on resident memory of as many megabytes.
ToolRun runAdtoolLimited(int megabytes, const QStringList &args);

// What may stand under a client file's name instead of a regular file.
enum class Entry { Fifo, Link, Folder, Socket };

// Makes `kind` at path; `regular` is a readable file a link points to.
bool makeEntry(Entry kind, const QString &path, const QString &regular);

} // namespace ad::testkit
