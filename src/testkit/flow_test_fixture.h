#pragma once

// Test support: a registered project on generated sample books.
#include "import/delivered_templates.h"
#include "flow/flow_runner.h"
#include "projects/project_registration.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

namespace ad::import {

namespace sd = ad::sampledata;

// A freshly registered project whose delivered template reads the generated
// sample books: the user only points the template at the books' folder.
struct FlowProject {
    testkit::TempInstall install;
    sd::Options options;
    sd::Oracle oracle;
    QString key;
    projects::RegisteredProject registered;
    db::DatabasePtr system;
    QString clientFolder;
    explicit FlowProject(std::uint64_t seed = 1, sd::Format format = sd::Format::Dbase, unsigned variants = 0)
    {
        options.seed = seed;
        options.variants = variants;
        options.lines = sd::kSmallLines;
        clientFolder = install.tempPath() + "/client";
        oracle = sd::generateFolder(options, format, clientFolder);
        system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        const QString y = QString::number(options.year);
        const QString name = format == sd::Format::Text     ? delivered::Text
                           : format == sd::Format::Sqlite ? delivered::Sqlite
                                                          : delivered::Dbase;
        registered = reg.linsxm({QStringLiteral("样本公司"), y + "0101", y + "1231", {}, name, {}});
        key = registered.key;
        // The SQLite books are one file in the folder.
        system->execute("UPDATE SJLY SET PATH=?1 WHERE MBMC=?2",
                        {format == sd::Format::Sqlite ? clientFolder + "/books.db" : clientFolder, name});
    }
    // A second project of the same period and template, "乙公司".
    QString registerOther()
    {
        projects::ProjectRegistration reg(*system, install.root());
        const QString y = QString::number(options.year);
        return reg.linsxm({QStringLiteral("乙公司"), y + "0101", y + "1231", {}, projectTemplate(*system, key), {}}).key;
    }
    AccountingFlowInputs inputs()
    {
        AccountingFlowInputs in;
        in.installPath = install.root();
        in.projectKey = key;
        in.templateName = projectTemplate(*system, key);
        in.approveSql = [](const QString &, const QStringList &) { return true; };
        return in;
    }
};

} // namespace ad::import
