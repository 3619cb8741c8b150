#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace ad::db {
class AliasEngine;
}

namespace ad::app {

// Holder of the system-database alias set-up (Tzsetupdatapathf1): creates or
// repoints the alias "mhsys" at DATA/mhsys.db of the installation.
class Tzsetupdatapathf1 : public QObject {
    Q_OBJECT
public:
    explicit Tzsetupdatapathf1(QObject *parent = nullptr);

    // Called after the alias was created or changed (reconnects Database11).
    std::function<void()> reconnectSystemDatabase;

    // Returns true when the alias was created or changed and saved.
    bool zsetuptdatabase();
    static bool zsetuptdatabase(db::AliasEngine &engine, const QString &datapath);
};

} // namespace ad::app
