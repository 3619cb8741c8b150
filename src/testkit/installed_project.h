#pragma once

#include "platform/db/database.h"
#include "testkit/temp_install.h"

namespace ad::testkit {

// A project of a fresh installation: DATA/<key>.db made from the template
// project database as registration makes it, open with the system database
// attached as "mhsys". Tests write books into it and run the delivered
// templates' settings unchanged.
struct InstalledProject {
    TempInstall install;
    QString key;
    db::DatabasePtr db;
    explicit InstalledProject(const QString &projectKey = QStringLiteral("样本公司202301202312"));
};

} // namespace ad::testkit
