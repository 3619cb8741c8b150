#pragma once
// Small file utilities the paper units share. Paths are Qt paths with '/'
// separators; none of them depends on the process's current folder.
//
// Hidden means a name starting with "."; the Windows attributes (read-only,
// system, archive) have no Linux meaning and are not looked at.

#include <QString>
#include <QStringList>
#include <functional>

namespace ad::sys {

// The path with a trailing '/' unless it already ends in one.
QString BackSlash(const QString &path);

// Clears list, then adds every plain file matching mask (folder + wildcard
// pattern such as "dir/*.docx"; "*" and "?" match, case-sensitively),
// hidden files included, sorted by name without regard to case. With
// namesOnly the bare name, else the folder part followed by the name.
void GetFileList(const QString &mask, bool namesOnly, QStringList &list);

// Clears list, then adds the subfolders of folder whose names do not start
// with "." (symbolic links to folders are not followed), sorted like
// GetFileList.
void GetSubDirList(const QString &folder, bool namesOnly, QStringList &list);

// Deletes every file below folder; the folders themselves stay.
void RemoveTree(const QString &folder);

// Deletes the file, or the folder with everything in it. False when
// anything is left.
bool deltree(const QString &path);

// Renames a file or folder; refuses (false) when the target exists or the
// source does not.
bool reame(const QString &oldPath, const QString &newPath);

// Walks the folders below folder, depth first in name order, calling visit
// with each subfolder's path (ending in '/') before walking into it.
void DirSize(const QString &folder, const std::function<void(const QString &)> &visit);

// A file a user names for the system to write: a regular file (to be
// replaced) or a path not there yet, in a folder that exists and may be
// written. A folder, a device, a FIFO, a socket, or a link (to anything)
// is refused, so that nothing is written into it, through it or beside it;
// so is a file whose mode grants no writing (it stays as it was). Empty
// when the path may be written, else the message naming it; `what` names
// the input ("输出文件").
QString outputFileProblem(const QString &path, const QString &what);

// The same for a file that is there only to be replaced or extended (a
// database, a paper): a path that exists but is no regular file, or a link
// to such; empty otherwise, also when the path does not exist.
QString notRegularFileProblem(const QString &path, const QString &what);

} // namespace ad::sys
