#pragma once

#include <QString>
#include <QStringList>

namespace ad::testkit {

// adtool as built beside the tests, run as a separate process.
QString adtoolPath();

struct ToolRun {
    int code = -1;
    QString out, err;
};

// Runs adtool with the arguments (add "--home", DIR where needed) and waits
// for it, up to two minutes.
ToolRun runAdtool(const QStringList &args);

} // namespace ad::testkit
