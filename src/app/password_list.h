#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVector>

namespace ad::app {

// The personnel password list (table zpassword of the system database).
// Passwords are kept only as salted PBKDF2 hashes; nothing here ever hands a
// password or its hash back to a caller.
class PasswordList {
public:
    struct Row {
        qint64 bh = 0;
        QString name;
        bool hasPassword = false;
    };

    // Hashes any row still holding a clear-text password, in one transaction.
    explicit PasswordList(db::Database &system);

    QVector<Row> rows();
    // A new empty row numbered after the highest existing number; returns it.
    qint64 add();
    void rename(qint64 bh, const QString &name);
    void setPassword(qint64 bh, const QString &password);
    void remove(qint64 bh);
    // By name, for the support tool: set adds the person when missing;
    // remove returns how many rows went.
    void setPasswordByName(const QString &name, const QString &password);
    int removeByName(const QString &name);

    static QString hashPassword(const QString &password);
    static bool verifyPassword(const QString &password, const QString &stored);
    static bool isHash(const QString &mm);

private:
    db::Database &m_db;
};

} // namespace ad::app
