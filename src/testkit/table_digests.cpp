/*
 * Reduces each table of an SQLite database to one hash, so that two states can be compared by
 * table name without keeping the rows. differingTables takes two such maps, from before and after
 * a run.
 */
#include "testkit/table_digests.h"
#include "testkit/client_files.h"

#include "platform/db/database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::testkit {

QMap<QString, QByteArray> tableDigests(const QString &databasePath, const QStringList &except)
{
    auto db = db::Database::open(databasePath);
    QMap<QString, QByteArray> out;
    for (const auto &t : db->rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
                                  " ORDER BY name")) {
        const QString name = t[0].toString();
        // The counters of writes are no content: putting a table back
        // as it was raises them too.
        if (except.contains(name) || name == QLatin1String("table_generation"))
            continue;
        QCryptographicHash h(QCryptographicHash::Sha256);
        // The fixed order makes the digest repeatable; the same rows under other rowids can give
        // another one.
        auto st = db->prepare("SELECT * FROM " + db::quoteIdentifier(name) + " ORDER BY rowid");
        while (st.next())
            for (int c = 0; c < st.columnCount(); ++c) {
                const QVariant v = st.value(c);
                // The type keeps the integer 1 apart from the text "1", and the end mark keeps
                // "ab", "c" apart from "a", "bc".
                h.addData(QByteArray::number(v.typeId()) + ':' + v.toString().toUtf8() + '\x1f');
            }
        out[name] = h.result().toHex();
    }
    return out;
}

QStringList differingTables(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList out = changedFiles(before, after);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            out << it.key();
    return out;
}

void copyFolderFiles(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite, so `to` is emptied first. It must therefore not be `from` or
    // a folder above it.
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(fi.filePath(), to + "/" + fi.fileName());
}

} // namespace ad::testkit
