/*
 * Turns query rows, a file's bytes and a folder's contents into plain values that compare with ==.
 */
#include "testkit/file_and_row_checks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace ad::testkit {

QStringList rowTexts(db::Database &db, const QString &sql, const QVariantList &params)
{
    QStringList out;
    for (const QVariantList &r : db.rows(sql, params)) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << v.toString();
        // NULL and empty text both leave an empty cell: (1, NULL, "a") gives "1::a".
        out << cells.join(':');
    }
    return out;
}

QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    // An unopened file gives an empty array; an empty file still gives a 20-byte digest.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

QStringList folderTree(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden)) {
        out << f.fileName();
        // Each level prefixes its own folder's name, so c in a/b arrives as "a/b/c", after "a" and
        // "a/b".
        if (f.isDir())
            for (const QString &inner : folderTree(f.filePath()))
                out << f.fileName() + "/" + inner;
    }
    return out;
}

} // namespace ad::testkit
