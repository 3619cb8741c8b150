/*
 * Sets up a temporary install with one registered project over generated sample books, ready for
 * the accounting flow. The constructor works in a fixed order: it generates the client files,
 * opens the system database, registers the project, then points the template at those files and
 * replaces its code lengths and steps. inputs() packs the result for a flow run.
 */
#pragma once

// Test support: a registered project on generated sample books.
#include "import/delivered_templates.h"
#include "import/flow_runner.h"
#include "ledger/account_levels.h"
#include "projects/project_registration.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

namespace ad::import {

namespace sd = ad::sampledata;

// A freshly registered project whose template reads the generated sample
// books, with the template's code lengths and ledger steps set.
struct FlowProject {
    // Declared first and so destroyed last, after the system database handle is released.
    testkit::TempInstall install;
    sd::Options options;
    sd::Oracle oracle;
    QString key;
    projects::RegisteredProject registered;
    db::DatabasePtr system;
    explicit FlowProject(std::uint64_t seed = 1)
    {
        options.seed = seed;
        options.lines = sd::kSmallLines;
        const QString dir = install.tempPath() + "/client";
        oracle = sd::generateFolder(options, sd::Format::Dbase, dir);
        system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        const QString y = QString::number(options.year);
        registered = reg.linsxm({QStringLiteral("样本公司"), y + "0101", y + "1231", {}, delivered::Dbase, {}});
        key = registered.key;
        system->execute("UPDATE SJLY SET PATH=?1 WHERE MBMC=?2", {dir, delivered::Dbase});
        QStringList lengths;
        for (int n : sd::codeLevels())
            lengths << QString::number(n);
        // Steps already held for the template are removed, so the ones inserted below can be
        // numbered from BH 1.
        system->execute("DELETE FROM FLZMB1 WHERE MBMC=?1", {delivered::Dbase});
        ledger::AccountLevels::parse(lengths.join(','))->save(*system, delivered::Dbase, "main");
        int bh = 0;
        for (const char *c : {"各月发生额汇总", "年初数处理", "计算期末余额", "生成明细帐"})
            system->execute("INSERT INTO FLZMB1 (MBMC, BH, BJ, BJCHECK, BHSM, hy) VALUES (?1, ?2, ?3, '是', '1', '0')",
                            {delivered::Dbase, ++bh, QString::fromUtf8(c)});
        // The row is added only if the template has none, which avoids a duplicate.
        if (system->scalar("SELECT COUNT(*) FROM FLZMB4 WHERE MBMC=?1", {delivered::Dbase}).toInt() == 0)
            system->execute("INSERT INTO FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {delivered::Dbase});
    }
    AccountingFlowInputs inputs()
    {
        AccountingFlowInputs in;
        in.installPath = install.root();
        in.projectKey = key;
        in.templateName = projectTemplate(*system, key);
        // Approves every statement, so a run does not wait for a user.
        in.approveSql = [](const QString &, const QStringList &) { return true; };
        return in;
    }
};

} // namespace ad::import
