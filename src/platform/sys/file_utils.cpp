#include "platform/sys/file_utils.h"

#include <QRegularExpression>
#include <algorithm>
#include <filesystem>

namespace ad::sys {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString &path)
{
    return fs::path(path.toStdString());
}

void sortNames(QStringList &names)
{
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
        fs::remove(toPath(f), ec);
    }
}

bool deltree(const QString &path)
{
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
    return !fs::exists(fs::symlink_status(toPath(path), ec));
}

bool reame(const QString &oldPath, const QString &newPath)
{
    std::error_code ec;
    const fs::path from = toPath(oldPath), to = toPath(newPath);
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

} // namespace ad::sys
