/*
 * Keeps people in the zpassword table and turns each password into a salted PBKDF2-HMAC-SHA256
 * string before writing it. Constructing a PasswordList first converts stored values that lack the
 * hash marker. Records are then addressed by bh or by name. hashPassword writes and verifyPassword
 * reads the same text layout, so the two must change together.
 */
#include "app/password_list.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace ad::app {

namespace {

// Begins every stored hash; the round count, salt and key follow, separated by $, which Base64
// never contains. If the marker changed, existing hashes would pass for clear text and be hashed
// again by the constructor.
const QString marker = QStringLiteral("$pbkdf2-sha256$");
// Written into each hash, so a new count applies to new passwords while old ones still verify with
// their own.
constexpr int iterations = 600000;
constexpr int saltBytes = 16;
// Not recorded in the hash: verifyPassword compares sizes, so another length would refuse all
// hashes stored before.
constexpr int keyBytes = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int rounds)
{
    const QByteArray pw = password.toUtf8();
    QByteArray key(keyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), rounds, EVP_sha256(), keyBytes,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        throw db::DbError(QStringLiteral("无法计算口令的散列值"));
    return key;
}

} // namespace

QString PasswordList::hashPassword(const QString &password)
{
    QByteArray salt(saltBytes, '\0');
    // A fresh salt each time gives equal passwords different strings, so hashes cannot be compared
    // directly.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), saltBytes) != 1)
        throw db::DbError(QStringLiteral("无法生成口令的随机盐"));
    return marker + QString::number(iterations) + '$' + QString::fromLatin1(salt.toBase64()) + '$' +
           QString::fromLatin1(derive(password, salt, iterations).toBase64());
}

bool PasswordList::isHash(const QString &mm) { return mm.startsWith(marker); }

bool PasswordList::verifyPassword(const QString &password, const QString &stored)
{
    if (!isHash(stored))
        return false;
    const QStringList parts = stored.mid(marker.size()).split('$');
    bool ok = false;
    const int rounds = parts.value(0).toInt(&ok);
    // Must precede the use of parts[1] and parts[2], which a damaged value may not have.
    if (parts.size() != 3 || !ok || rounds <= 0)
        return false;
    const QByteArray expected = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray got = derive(password, QByteArray::fromBase64(parts[1].toLatin1()), rounds);
    // CRYPTO_memcmp takes the same time wherever the bytes differ; the sizes are compared first
    // because it reads got.size() bytes from both.
    return expected.size() == got.size() && CRYPTO_memcmp(expected.constData(), got.constData(), got.size()) == 0;
}

PasswordList::PasswordList(db::Database &system) : m_db(system)
{
    // Rows are picked by rowid because bh can be NULL.
    const auto clear = m_db.rows("SELECT rowid, mm FROM zpassword WHERE mm IS NOT NULL AND mm <> ''");
    QVector<QVariantList> toHash;
    for (const QVariantList &r : clear)
        if (!isHash(r[1].toString()))
            toHash.push_back(r);
    if (toHash.isEmpty())
        return;
    // One transaction covers all conversions, and the commit comes only after the last of them.
    db::Transaction t(m_db);
    for (const QVariantList &r : toHash)
        m_db.execute("UPDATE zpassword SET mm = ?1 WHERE rowid = ?2", {hashPassword(r[1].toString()), r[0]});
    t.commit();
}

QVector<PasswordList::Row> PasswordList::rows()
{
    QVector<Row> out;
    // Rows without a number sort first, as they always did.
    for (const QVariantList &r :
         m_db.rows("SELECT bh, name, COALESCE(mm, '') <> '' FROM zpassword ORDER BY bh IS NOT NULL, bh, rowid"))
        out.push_back({r[0].toLongLong(), r[1].toString(), r[2].toBool()});
    return out;
}

qint64 PasswordList::add()
{
    // An empty table gives 1. The number of a deleted last record is given out again: after
    // removing 3 from 1, 2, 3 the next is 3.
    const qint64 bh = m_db.scalar("SELECT COALESCE(MAX(bh), 0) + 1 FROM zpassword").toLongLong();
    m_db.execute("INSERT INTO zpassword (bh) VALUES (?1)", {bh});
    return bh;
}

void PasswordList::rename(qint64 bh, const QString &name)
{
    m_db.execute("UPDATE zpassword SET name = ?1 WHERE bh = ?2", {name, bh});
}

void PasswordList::setPassword(qint64 bh, const QString &password)
{
    // An empty password is stored as NULL, not as the hash of an empty text, so rows() reports it
    // as not set.
    m_db.execute("UPDATE zpassword SET mm = ?1 WHERE bh = ?2",
                 {password.isEmpty() ? QVariant() : QVariant(hashPassword(password)), bh});
}

void PasswordList::remove(qint64 bh) { m_db.execute("DELETE FROM zpassword WHERE bh = ?1", {bh}); }

void PasswordList::setPasswordByName(const QString &name, const QString &password)
{
    // Hashed before the transaction opens, so the slow derivation does not hold it open.
    const QString hash = password.isEmpty() ? QString() : hashPassword(password);
    db::Transaction t(m_db);
    // Changes every record of that name; only when there is none is a new one inserted, numbered
    // as in add().
    if (m_db.execute("UPDATE zpassword SET mm = ?1 WHERE name = ?2", {hash.isEmpty() ? QVariant() : hash, name}) == 0)
        m_db.execute("INSERT INTO zpassword (name, mm, bh) VALUES (?1, ?2, "
                     "(SELECT COALESCE(MAX(bh), 0) + 1 FROM zpassword))",
                     {name, hash.isEmpty() ? QVariant() : hash});
    t.commit();
}

int PasswordList::removeByName(const QString &name)
{
    return m_db.execute("DELETE FROM zpassword WHERE name = ?1", {name});
}

} // namespace ad::app
