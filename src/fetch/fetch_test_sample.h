#pragma once
// The books the fetch tests read: the sample client (seed 7, small) taken
// through the whole accounting flow after the auditor chose an industry and
// a paper set for the project.
#include "fetch/fetch_engine.h"
#include "fetch/fetch_session.h"
#include "import/flow_test_fixture.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "projects/project_registration.h"
#include "projects/wizard_papers.h"

#include <stdexcept>

namespace ad::fetch {

struct LedgeredSample {
    import::FlowProject project{7};
    db::DatabasePtr db;
    QStringList months;
    QString phase;
    papers::PaperSite site;
    LedgeredSample()
    {
        projects::ProjectRegistration reg(*project.system, project.install.root());
        reg.modify(project.registered.xmmc, project.registered.nd, reg.industries().value(0), reg.paperSets().value(0),
                   import::delivered::Dbase, true);
        const import::FlowReport r = import::accountingFlow(project.inputs()).run();
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());
        db = db::Database::open(project.install.dataPath() + project.key + ".db");
        months = projects::ledgerMonths(*db);
        phase = projects::phaseNames(*db).value(0);
        site = {project.install.workPath() + project.key + "/", project.key, phase, project.install.sourcePath()};
    }
    QString file(const QString &book) const { return site.file(book, papers::PaperKind::ExcelBook); }
    // The engine's hand-over for a run or write on an Excel book of the phase.
    FetchContext paperContext(const QString &book) const
    {
        FetchContext c = projectContext(*project.system, *db, project.install.root(), project.key);
        c.zwork1_sjjdname = phase;
        c.zwork1_bookname = book;
        c.zwork1_dglx = 1;
        return c;
    }
    // Puts the cursor on a cell and writes the formula text there.
    void put(const QString &book, const QString &sheet, const QString &cell, const QString &text) const
    {
        office::Appbook excel;
        FetchContext c = paperContext(book);
        office::Workbook *wb = excel.item(excel.open(file(book)));
        wb->setActiveSheet(wb->sheet(sheet)->index());
        wb->sheet(sheet)->setActiveCell(*office::parseCell(cell));
        excel.activate(wb);
        Tzworkf1 e(*db, excel, c);
        e.confirm = [](const QString &) { return true; };
        e.zini();
        e.writeFormulaText(text);
    }
};

} // namespace ad::fetch
