/*
 * Drives the conversion dialog on database files in a temporary directory, with message boxes
 * captured by a scripted guard. Each test sets the start delay to a minute, shows the form so that
 * its targets get prepared, and then calls the timer slot itself, which makes the run synchronous.
 * The fixture's template fills three tables from one client table, and the second has a condition
 * on a column that does not exist.
 */
#include "import/client_source.h"
#include "import/conversion_window.h"
#include "import/import_schema.h"
#include "import/template_writer.h"
#include "platform/db/schema.h"
#include "platform/sources/data_source.h"
#include "testkit/scripted_dialogs.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad::import;

namespace {

struct WindowFixture {
    // Declared first so that it is destroyed last: the directory goes only after the members below
    // have released the databases inside it.
    QTemporaryDir dir;
    std::shared_ptr<ad::db::Database> system = ad::db::Database::openMemory();
    std::shared_ptr<ad::db::Database> project, client;
    ConversionTemplate tpl;
    std::unique_ptr<ClientSource> source;

    WindowFixture()
    {
        ad::db::ensureTables(*system, systemTables());
        project = ad::db::Database::open(dir.path() + "/p.db", ad::db::Database::Mode::Create);
        client = ad::db::Database::open(dir.path() + "/c.db", ad::db::Database::Mode::Create);
        client->exec("CREATE TABLE km (CODE TEXT, NAME TEXT); INSERT INTO km VALUES ('1001', '库存现金')");
        TemplateWriter w(*system, "T");
        w.setSource("ACCESS97(*.MDB)", dir.path() + "/c.db");
        w.addTable(1, "KMK", "科目库");
        w.addField(1, 1, "KMBH", "科目编码", 7, 20);
        w.setMainTable("科目库", "km");
        w.addItem("科目库", "科目编码", "km", "CODE");
        w.addTable(2, "PZK", "凭证库");
        w.addField(2, 1, "KMBH", "科目编码", 7, 20);
        w.setMainTable("凭证库", "km");
        w.addItem("凭证库", "科目编码", "km", "CODE");
        // The client table has just CODE and NAME, so this condition makes table 2 fail while
        // tables 1 and 3 have nothing wrong with them.
        w.addCondition("凭证库", "科目编码", "AND", "km->MISSING", "等于", "1");
        w.addTable(3, "KMYE", "科目余额库");
        w.addField(3, 1, "KMBH", "科目编码", 7, 20);
        w.setMainTable("科目余额库", "km");
        w.addItem("科目余额库", "科目编码", "km", "CODE");
        tpl = TemplateStore(*system).load("T");
        QString error;
        source = openClientSource(tpl.source, &error);
    }
};

TEST(ConversionWindow, RunsUnticksAndReportsAFailedTableOnceAndBreaksTheFlow)
{
    ad::testkit::ScriptedDialogsGuard dialogs;
    WindowFixture f;
    Tsjzhf form(*f.project, f.tpl, *f.source);
    form.setStartDelay(60000);
    form.show();
    // The grid is private to the form, so it is found by its object name, which setUp must keep.
    auto *grid = form.findChild<QTableWidget *>("DBGrid1");
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 2)->text(), "准备转换");
    // Untick 科目余额库 in the 是否转换 column before the run starts.
    emit grid->cellClicked(2, 1);
    EXPECT_EQ(grid->item(2, 1)->text(), "否");
    form.Timer1Timer();

    // A failed table keeps the others from being put in place too.
    EXPECT_EQ(grid->item(0, 2)->text(), "转换取消");
    EXPECT_EQ(grid->item(1, 2)->text(), "转换失败");
    // The unticked table takes no part in the run and keeps its initial status, unlike table 1,
    // which is cancelled because of table 2.
    EXPECT_EQ(grid->item(2, 2)->text(), "准备转换");
    EXPECT_FALSE(f.project->tableExists("KMYE"));
    EXPECT_FALSE(f.project->tableExists("KMK"));
    EXPECT_EQ(form.lkjlcl_break(), -1);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->last().contains("凭证库")) << dialogs->last().toStdString();
    EXPECT_TRUE(dialogs->last().contains("MISSING"));
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("项目中的各表均保持转换前的内容")));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(ConversionWindow, OpensByTemplateNameOnTheConnectorsSource)
{
    ad::testkit::ScriptedDialogsGuard dialogs;
    WindowFixture f;
    // With the condition on MISSING gone, table 2 no longer holds the others back, so KMK can be
    // read from the project below.
    f.system->execute("DELETE FROM SJTJ");  // every table converts
    auto client = ad::sources::openSource(ad::sources::Kind::Access, f.dir.path() + "/c.db");
    Tsjzhf form(*f.project, *f.system, "T", *client);
    form.setStartDelay(60000);
    form.show();
    form.Timer1Timer();
    EXPECT_EQ(f.project->scalar("SELECT KMBH FROM KMK").toString(), "1001");
    // The template is loaded while the constructor's arguments are evaluated, so an unknown name
    // throws before any widget exists.
    EXPECT_THROW(Tsjzhf(*f.project, *f.system, "没有的模板", *client), ad::db::DbError);
}

TEST(ConversionWindow, CancelDuringTheRunStopsBeforeTheNextTable)
{
    ad::testkit::ScriptedDialogsGuard dialogs;
    WindowFixture f;
    Tsjzhf form(*f.project, f.tpl, *f.source);
    form.setStartDelay(60000);
    form.show();
    // The zero timer fires only once events are pumped, which the engine callbacks do inside the
    // next call. By then m_running is true, so the press raises the cancel flag; pressed before
    // the run, it would just reject the dialog.
    QTimer::singleShot(0, &form, [&] { form.Button1Click(); });  // pressed while the run handles events
    form.Timer1Timer();
    EXPECT_TRUE(form.report().cancelled);
    EXPECT_EQ(form.lkjlcl_break(), -1);
    EXPECT_FALSE(f.project->tableExists("zfind1v2"));
}

} // namespace
