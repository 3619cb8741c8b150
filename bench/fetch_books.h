/*
 * Building a FetchProject generates dBASE books in a temporary install, registers a project,
 * points the delivered template at the books and runs the accounting flow over them. The order is
 * fixed: registration yields the key that names the project's database and work folder, and the
 * flow fills that database before it is opened here. A flow that fails throws, so no half-built
 * project reaches a benchmark. Afterwards paperContext hands out the context for fetching into one
 * book.
 */
#pragma once
// A registered project whose generated client books (AD_BENCH_LINES voucher
// lines) went through the whole accounting flow: the books the fetch
// formulas read, and the phase a paper is added to.
#include "bench_support.h"
#include "fetch/fetch_session.h"
#include "import/delivered_templates.h"
#include "flow/flow_runner.h"
#include "papers/paper_adding.h"
#include "projects/project_registration.h"
#include "projects/wizard_papers.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <stdexcept>

namespace adbench {

using namespace ad;

struct FetchProject {
    // Declared first so that it is built before the databases under its paths and destroyed after
    // they are released.
    testkit::TempInstall install;
    db::DatabasePtr system, project;
    QString key, phase;
    papers::PaperSite site;
    qint64 lines = 0;

    explicit FetchProject(qint64 defaultLines)
    {
        namespace sd = sampledata;
        sd::Options o;
        o.lines = benchLines(defaultLines);
        const QString dir = install.tempPath() + "/client";
        lines = sd::generateFolder(o, sd::Format::Dbase, dir).summary.lines;
        system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        const QString y = QString::number(o.year);
        key = reg.linsxm({QStringLiteral("基准公司"), y + "0101", y + "1231", reg.industries().value(0),
                          import::delivered::Dbase, reg.paperSets().value(0)})
                  .key;
        // The flow's inputs name a template but no folder, so the generated books are found
        // through this row; it must be set before the run.
        system->execute("UPDATE SJLY SET PATH=?1 WHERE MBMC=?2", {dir, import::delivered::Dbase});
        import::AccountingFlowInputs in;
        in.installPath = install.root();
        in.projectKey = key;
        in.templateName = import::delivered::Dbase;
        // Approves whatever SQL is put to it, as nobody is there to answer during a benchmark.
        in.approveSql = [](const QString &, const QStringList &) { return true; };
        const import::FlowReport r = import::accountingFlow(in).run();
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());
        project = db::Database::open(install.dataPath() + key + ".db");
        phase = projects::phaseNames(*project).value(0);
        site = {install.workPath() + key + "/", key, phase, install.sourcePath()};
    }
    // The hand-over of a run of an Excel book of the phase.
    fetch::FetchContext paperContext(const QString &book) const
    {
        fetch::FetchContext c = fetch::projectContext(*system, *project, install.root(), key);
        c.zwork1_sjjdname = phase;
        c.zwork1_bookname = book;
        c.zwork1_dglx = 1;
        return c;
    }
};

} // namespace adbench
