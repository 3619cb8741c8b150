#include "testkit/file_and_row_checks.h"

#include <QCryptographicHash>
#include <QFile>

namespace ad::testkit {

QStringList rowTexts(db::Database &db, const QString &sql, const QVariantList &params)
{
    QStringList out;
    for (const QVariantList &r : db.rows(sql, params)) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << v.toString();
        out << cells.join(':');
    }
    return out;
}

QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

} // namespace ad::testkit
