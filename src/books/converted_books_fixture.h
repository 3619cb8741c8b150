#pragma once

#include "import/conversion_run.h"
#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QFile>
#include <stdexcept>

namespace ad::books {

// A project whose books came in by converting the sample's dBASE files with
// the delivered template, so the query dictionary knows 凭证库 and its fields.
struct ConvertedBooks {
    testkit::TempInstall install;
    QString key = QStringLiteral("样本公司202301202312");
    db::DatabasePtr db;

    explicit ConvertedBooks(const sampledata::Options &options = {})
    {
        const QString dir = install.tempPath() + "/client";
        sampledata::generateFolder(options, sampledata::Format::Dbase, dir);
        if (!QFile::copy(install.dataPath() + "SOURCE.db", install.dataPath() + key + ".db"))
            throw std::runtime_error("no project database");
        import::ProjectConversion conversion;
        conversion.installPath = install.root();
        conversion.projectKey = key;
        conversion.templateName = import::delivered::Dbase;
        conversion.sourcePath = dir;
        if (conversion.run().failed())
            throw std::runtime_error("conversion failed");
        db = db::Database::open(install.dataPath() + key + ".db");
        db->attach(install.dataPath() + "mhsys.db", "mhsys");
    }

    // Display name of a field of 凭证库 in the dictionary.
    QString voucherField(const QString &physical)
    {
        return db->scalar("SELECT zdnamec FROM zfind2v2 WHERE knamec = '凭证库' AND klx = 0 AND upper(zdnamee) = ?1",
                          {physical.toUpper()})
            .toString();
    }
};

} // namespace ad::books
