#pragma once
// A converted and ledgered sample project (seed 7, small) with the
// auditor's choices made, for tests that write and run papers of it.

#include "fetch/fetch_engine.h"
#include "fetch/fetch_session.h"
#include "testkit/flow_test_fixture.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "projects/project_registration.h"
#include "projects/wizard_papers.h"
#include "testkit/adtool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

namespace ad::fetch::testing {

struct PaperProject {
    import::FlowProject project{7};
    db::DatabasePtr db;
    QStringList months;
    QString phase;
    papers::PaperSite site;

    PaperProject()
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
    // The same at a fixed time, for formulas that show the date.
    FetchContext context(const QString &book) const
    {
        FetchContext c = paperContext(book);
        c.clock = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3));
        return c;
    }
    // Puts the cursor on a cell and writes the formula text there.
    void put(const QString &book, const QString &sheet, const QString &cell, const QString &text) const
    {
        office::Appbook excel;
        FetchContext c = context(book);
        office::Workbook *wb = excel.item(excel.open(file(book)));
        wb->setActiveSheet(wb->sheet(sheet)->index());
        wb->sheet(sheet)->setActiveCell(*office::parseCell(cell));
        excel.activate(wb);
        Tzworkf1 e(*db, excel, c);
        e.confirm = [](const QString &) { return true; };
        e.zini();
        e.writeFormulaText(text);
    }
    void addPaper(const QString &book, const QStringList &sheets)
    {
        papers::PaperAdder adder(*db, site);
        adder.addWorkbook(book, sheets.first());
        for (const QString &s : sheets.mid(1))
            adder.addWorksheet(book, s);
    }
    // What the auditor types into a paper (not formulas).
    void edit(const QString &book, const std::function<void(office::Workbook &)> &f)
    {
        auto wb = office::Workbook::open(file(book));
        f(*wb);
        wb->save();
    }
    testkit::ToolRun adtool(const QStringList &args) const
    {
        return testkit::runAdtool(QStringList{"--home", project.install.root()} + args);
    }
};

// Shows a window and saves its picture as docs/screenshots would hold it,
// when AD_SCREENSHOT_DIR names the folder; false when it is not set.
inline bool saveScreenshot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return false;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    QTest::qWait(300);
    QDir().mkpath(dir);
    return w.grab().save(dir + "/" + name);
}

} // namespace ad::fetch::testing
