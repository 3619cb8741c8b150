#pragma once
// For tests: the sample generator's dBASE books brought into a new project
// of a fresh installation by the conversion, as a user brings a client's
// files in.
#include "import/conversion_run.h"
#include "import/delivered_templates.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QFile>

namespace ad::ledger {

struct ConvertedBooks {
    QString key;
    sampledata::Oracle oracle;
    db::DatabasePtr project;  // null when the conversion failed
};

// The project has the system database attached as "mhsys".
inline ConvertedBooks convertSampleBooks(const testkit::TempInstall &install, const sampledata::Options &options)
{
    ConvertedBooks out;
    out.key = QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12);
    const QString dir = install.tempPath() + "/client";
    out.oracle = sampledata::generateFolder(options, sampledata::Format::Dbase, dir);
    const QString path = install.dataPath() + out.key + ".db";
    if (!QFile::copy(install.dataPath() + "SOURCE.db", path))
        return out;
    import::ProjectConversion conversion;
    conversion.installPath = install.root();
    conversion.projectKey = out.key;
    conversion.templateName = import::delivered::Dbase;
    conversion.sourcePath = dir;
    if (conversion.run().failed())
        return out;
    out.project = db::Database::open(path);
    out.project->attach(install.dataPath() + "mhsys.db", "mhsys");
    return out;
}

} // namespace ad::ledger
