#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace ad::import {

// Passwords of client data sources. They are never written to the system
// database, the alias table or odbc.ini: they go to the desktop's secret
// store (libsecret) when one answers, otherwise they live only for this run
// and are asked for again in the next.
class PasswordStore {
public:
    static PasswordStore &instance();

    // The password kept for a template, if any.
    std::optional<QString> lookup(const QString &mbmc);
    void store(const QString &mbmc, const QString &password);
    void forget(const QString &mbmc);

    // The kept password, or asks the user (masked input). nullopt = cancelled.
    std::optional<QString> obtain(const QString &mbmc, const QString &user);

    // Whether a secret service keeps passwords beyond this run: one must
    // answer on the session bus (asked once a run; false in tests and without
    // a desktop session; AD_NO_SECRET_SERVICE=1 turns it off).
    bool secretServiceAvailable() const;

    // What the data-source form says under its password when none does.
    static QString notRememberedNote();

private:
    QHash<QString, QString> m_session;
    mutable std::optional<bool> m_serviceAnswers;
};

} // namespace ad::import
