/*
 * Lists, walks, deletes and renames files, and judges whether a path may be written. Both listings
 * share one helper that filters directory entries through a predicate and sorts the names, and the
 * recursive functions descend through the subfolder listing, so they do not follow links to
 * folders. The two path checks return an empty string when they have no objection and otherwise a
 * finished message; the check for output files starts with the more general one and adds its own
 * rules on links, permissions and the folder.
 */
#include "platform/sys/file_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ad::sys {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString &path)
{
    return fs::path(path.toStdString());
}

void sortNames(QStringList &names)
{
    // Names that differ only in case compare as equal, and the stable sort keeps them in the order
    // the directory gave.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

// Names of the entries of folder that pass keep, sorted.
QStringList entryNames(const QString &folder, const std::function<bool(const fs::directory_entry &)> &keep)
{
    QStringList names;
    std::error_code ec;
    fs::directory_iterator it(toPath(folder), ec);
    // A folder that is missing or cannot be opened gives an empty list, just like an empty folder.
    if (ec)
        return names;
    for (const fs::directory_entry &e : it)
        if (keep(e))
            names << QString::fromStdString(e.path().filename().string());
    sortNames(names);
    return names;
}

} // namespace

QString BackSlash(const QString &path)
{
    return path.endsWith('/') ? path : path + '/';
}

void GetFileList(const QString &mask, bool namesOnly, QStringList &list)
{
    list.clear();
    const int slash = mask.lastIndexOf('/');
    const QString folder = slash < 0 ? QStringLiteral("./") : mask.left(slash + 1);
    const QString pattern = mask.mid(slash + 1);
    // "*.*" takes names without a dot too, as the original's masks did.
    const bool all = pattern == "*.*" || pattern == "*";
    const QRegularExpression anchored(QRegularExpression::wildcardToRegularExpression(pattern));
    for (const QString &name : entryNames(folder, [](const fs::directory_entry &e) {
             std::error_code ec;
             return e.is_regular_file(ec);
         }))
        if (all || anchored.match(name).hasMatch())
            list << (namesOnly ? name : (slash < 0 ? name : folder + name));
}

void GetSubDirList(const QString &folder, bool namesOnly, QStringList &list)
{
    list.clear();
    for (const QString &name : entryNames(folder, [](const fs::directory_entry &e) {
             std::error_code ec;
             // The link test is needed because is_directory follows links: a link to a parent
             // folder would otherwise send the recursive callers round in circles.
             return !e.is_symlink(ec) && e.is_directory(ec) && !e.path().filename().string().starts_with('.');
         }))
        list << (namesOnly ? name : BackSlash(folder) + name);
}

void RemoveTree(const QString &folder)
{
    QStringList sub;
    GetSubDirList(folder, false, sub);
    for (const QString &s : sub)
        RemoveTree(s);
    QStringList files;
    GetFileList(BackSlash(folder) + "*.*", false, files);
    for (const QString &f : files) {
        std::error_code ec;
        // The listing includes links to regular files; remove deletes such a link and leaves its
        // target.
        fs::remove(toPath(f), ec);
    }
}

bool deltree(const QString &path)
{
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
    // Success is judged by what is left, so a path that never existed counts as deleted. A
    // dangling link still counts as something there.
    return !fs::exists(fs::symlink_status(toPath(path), ec));
}

bool reame(const QString &oldPath, const QString &newPath)
{
    std::error_code ec;
    const fs::path from = toPath(oldPath), to = toPath(newPath);
    // Looking at the links themselves lets a dangling link be renamed, and makes one at the new
    // name block the rename. The target must be checked first because rename replaces an existing
    // file.
    if (!fs::exists(fs::symlink_status(from, ec)) || fs::exists(fs::symlink_status(to, ec)))
        return false;
    fs::rename(from, to, ec);
    return !ec;
}

void DirSize(const QString &folder, const std::function<void(const QString &)> &visit)
{
    QStringList sub;
    GetSubDirList(folder, false, sub);
    for (const QString &s : sub) {
        visit(BackSlash(s));
        DirSize(s, visit);
    }
}

namespace {

// What a file that is no regular file is, in the words of a message.
QString kindWord(fs::file_type type)
{
    switch (type) {
    case fs::file_type::directory: return QStringLiteral("文件夹");
    case fs::file_type::character:
    case fs::file_type::block: return QStringLiteral("设备");
    case fs::file_type::fifo: return QStringLiteral("管道（FIFO）");
    case fs::file_type::socket: return QStringLiteral("套接字");
    default: return QStringLiteral("特殊文件");
    }
}

} // namespace

QString notRegularFileProblem(const QString &path, const QString &what)
{
    const QString shown = QDir::toNativeSeparators(path);
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(toPath(path), ec);
    if (ec || own.type() == fs::file_type::not_found || own.type() == fs::file_type::regular)
        return {};
    if (own.type() != fs::file_type::symlink) {
        if (own.type() == fs::file_type::directory)
            return QStringLiteral("%1“%2”是文件夹，不是文件").arg(what, shown);
        return QStringLiteral("%1“%2”是%3，不是普通文件").arg(what, shown, kindWord(own.type()));
    }
    // Only links get this far, and status follows them to the final target. A link to a regular
    // file gives no message here; outputFileProblem refuses it by itself.
    const fs::file_status target = fs::status(toPath(path), ec);
    const QString to = QDir::toNativeSeparators(QFileInfo(path).symLinkTarget());
    if (ec || target.type() == fs::file_type::not_found)
        return QStringLiteral("%1“%2”是指向不存在的“%3”的链接，不是普通文件").arg(what, shown, to);
    if (target.type() == fs::file_type::regular)
        return {};
    if (target.type() == fs::file_type::directory)
        return QStringLiteral("%1“%2”是指向文件夹“%3”的链接，不是文件").arg(what, shown, to);
    return QStringLiteral("%1“%2”是指向%3“%4”的链接，不是普通文件").arg(what, shown, kindWord(target.type()), to);
}

namespace {

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

QString outputFileProblem(const QString &path, const QString &what)
{
    if (path.trimmed().isEmpty())
        return QStringLiteral("缺少%1").arg(what);
    if (const QString problem = notRegularFileProblem(path, what); !problem.isEmpty())
        return problem;
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).absoluteDir().exists())
        return QStringLiteral("%1“%2”所在的文件夹不存在").arg(what, shown);
    std::error_code ec;
    if (fs::symlink_status(toPath(path), ec).type() == fs::file_type::symlink)
        return QStringLiteral("%1“%2”是指向“%3”的链接：不通过链接写入文件")
            .arg(what, shown, QDir::toNativeSeparators(QFileInfo(path).symLinkTarget()));
    const QString target = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    // For a file not there yet stat fails, and only the folder's permissions decide. Mode 0444 has
    // none of the 0222 bits, so it is refused even for root, whom access alone would let through.
    if (::stat(nativeName(target).constData(), &st) == 0) {
        // A file marked read-only stays as it is, whoever runs the program.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(nativeName(target).constData(), W_OK) != 0)
            return QStringLiteral("%1“%2”是只读文件，不能写入").arg(what, shown);
    }
    const QString folder = QFileInfo(target).absolutePath();
    // The folder must be writable even for an existing file, because OutputFile creates its
    // temporary file there and renames it over the target.
    if (::access(nativeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("%1“%2”所在的文件夹“%3”不能写入").arg(what, shown, QDir::toNativeSeparators(folder));
    return {};
}

} // namespace ad::sys
