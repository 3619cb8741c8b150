/*
 * Keeps the alias "mhsys" pointing at mhsys.db under the given data path. The member overload
 * passes the shared engine and the application's data path to the static one, which looks the
 * alias up, compares and saves. Only when that reports a change, and the callback is set, is the
 * database reconnected.
 */
#include "app/system_alias_setup.h"
#include "app/app_state.h"
#include "platform/db/alias_engine.h"

namespace ad::app {

Tzsetupdatapathf1::Tzsetupdatapathf1(QObject *parent) : QObject(parent)
{
    setObjectName("zsetupdatapathf1");
}

bool Tzsetupdatapathf1::zsetuptdatabase()
{
    bool changed = zsetuptdatabase(db::AliasEngine::instance(), state().datapath);
    if (changed && reconnectSystemDatabase)
        reconnectSystemDatabase();
    return changed;
}

bool Tzsetupdatapathf1::zsetuptdatabase(db::AliasEngine &engine, const QString &datapath)
{
    // The data path must end with a separator, because the file name is appended as it is.
    const QString target = (datapath + "mhsys.db").toUpper();
    const QString key = QStringLiteral("DATABASE NAME=");
    auto alias = engine.find("mhsys");
    if (!alias) {
        engine.addAlias("mhsys", "MSACCESS", {key + target, QStringLiteral("OPEN MODE=READ/WRITE")});
        engine.save();
        return true;
    }
    QStringList params = alias->params;
    for (int i = 0; i < params.size(); ++i) {
        QString upper = params[i].toUpper();
        if (!upper.contains(key))
            continue;
        if (upper.contains(target))
            return false;  // already points here: nothing is written
        params[i] = key + target;
        break;
    }
    engine.modifyAlias("mhsys", params);
    engine.save();
    return true;
}

} // namespace ad::app
