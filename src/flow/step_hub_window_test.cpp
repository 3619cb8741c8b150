// The step hub of a template: the conversion marks, the step editors and the
// data run from the accounting-flow window, on generated dBASE books.
#include "flow/accounting_flow_window.h"
#include "testkit/flow_test_fixture.h"
#include "import/sql_steps.h"
#include "flow/step_hub_window.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Compares money as whole cents, because sums of doubles are not exact: 0.29 * 100 gives 28.999…,
// which rounds to 29 where a plain cast would give 28.
qint64 cents(const QVariant &v) { return qRound64(v.toDouble() * 100); }

// The hub is found as a child of the flow window, so the result is null when the click opened
// none; callers must check it.
Tlzlf *openHub(TlkjlclF &flow)
{
    flow.BitBtn2Click();
    return flow.findChild<Tlzlf *>();
}

TEST(StepHub, ConversionMarksCycleAndAreSavedAtOnce)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    const QString mbmc = delivered::Dbase;
    // Both odd marks, a null and an unknown word, are stored before the hub is built, since its
    // constructor reads the grid.
    p.system->execute("UPDATE SJMB SET ZHYN = NULL WHERE MBMC = ?1 AND XKMC = 'KMK' AND XZBH IS NULL", {mbmc});
    p.system->execute("UPDATE SJMB SET ZHYN = '也许' WHERE MBMC = ?1 AND XKMC = 'KMYE' AND XZBH IS NULL", {mbmc});
    Tlzlf hub(*p.system, {p.install.root(), p.key, mbmc});
    auto stored = [&](const char *table) {
        return p.system->scalar("SELECT ZHYN FROM SJMB WHERE MBMC = ?1 AND XKMC = ?2 AND XZBH IS NULL",
                                {mbmc, QString::fromLatin1(table)}).toString();
    };
    // The grid shows XKZC, not the table code, so the code is translated first. `first` needs a
    // match: a table missing from the grid would break the test here.
    auto rowOf = [&](const char *table) {
        const QString chinese = p.system->scalar("SELECT XKZC FROM SJMB WHERE MBMC = ?1 AND XKMC = ?2 AND XZBH IS NULL",
                                                 {mbmc, QString::fromLatin1(table)}).toString();
        return hub.tableGrid()->findItems(chinese, Qt::MatchExactly).first()->row();
    };
    // The rows run in order and build on each other. KMK goes from null to 是 and then 否, KMYE from
    // the unknown word to 否. PZK starts with the template's own mark, which must be neither empty
    // nor 否 for its first click to give 否.
    const struct {
        const char *table, *after;
    } steps[] = {{"KMK", "是"}, {"KMK", "否"}, {"KMYE", "否"}, {"PZK", "否"}, {"PZK", "是"}};
    for (const auto &s : steps) {
        hub.toggleConvert(rowOf(s.table));
        // The database and the cell are checked separately, as toggleConvert writes them in two
        // steps.
        EXPECT_EQ(stored(s.table), QString::fromUtf8(s.after)) << s.table;
        EXPECT_EQ(hub.tableGrid()->item(rowOf(s.table), 1)->text(), QString::fromUtf8(s.after));
    }
    EXPECT_EQ(hub.passwordBox()->echoMode(), QLineEdit::Password);

    // Nothing marked: the run says so and starts nothing.
    p.system->execute("UPDATE SJMB SET ZHYN = '否' WHERE MBMC = ?1", {mbmc});
    // A ticked step must not be enough to start a run when no table is marked.
    hub.tick(Tlzlf::Programs, true);
    hub.runClick();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选择可转换库"));
    EXPECT_TRUE(hub.lastReport().stages.isEmpty());
}

TEST(StepHub, StepEditorsCheckTheirPreconditions)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    Tlzlf hub(*p.system, {p.install.root(), p.key, delivered::Dbase});
    // The template reads dBASE files, so the text definitions must refuse to open and point to the
    // data interface.
    hub.stepList()->setCurrentRow(Tlzlf::TextFiles);
    hub.editClick();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请打开数据接口选澄衡文本文件导入"));
    // 对应定义 and 结构定义 open their editors modally over the hub.
    const struct {
        Tlzlf::Step step;
        const char *window;
    } editors[] = {{Tlzlf::Mapping, "ad::import::Tdyeditf"}, {Tlzlf::Structure, "ad::import::Tlzhmbf2"}};
    for (const auto &e : editors) {
        QString shown;
        // editClick blocks while a modal editor is open, so only a timer firing inside that
        // editor's event loop can look at it and close it.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                shown = w->metaObject()->className();
                // Rejecting is put off to the next turn of the loop, with the window as context,
                // so the call is dropped if the window is gone by then.
                QTimer::singleShot(0, w, [w] { qobject_cast<QDialog *>(w)->reject(); });
            }
        });
        poll.start(20);
        hub.stepList()->setCurrentRow(e.step);
        hub.editClick();
        poll.stop();
        EXPECT_EQ(shown, QString::fromUtf8(e.window)) << dialogs->last().toStdString();
    }
    // Modeless editors open as the hub's children.
    hub.stepList()->setCurrentRow(Tlzlf::FileCopy);
    // This one returns at once, so no timer is needed and the window can be looked up by object
    // name straight away.
    hub.editClick();
    EXPECT_NE(hub.findChild<QDialog *>("WfilecopyF"), nullptr);
}

TEST(StepHub, DataRunFromTheFlowWindowConvertsAndRunsTheTickedSql)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    const QString mbmc = delivered::Dbase;
    // The user's clean-up step, as the SQL-steps editor stores it.
    SqlSteps steps(*p.system, mbmc);
    steps.add(1);
    // Counts PZK at the moment the SQL runs, so a count equal to the converted lines shows that
    // the clean-up came after the conversion.
    steps.save(1, QStringLiteral("CREATE TABLE HUBCHECK AS SELECT count(*) AS n FROM PZK"));
    steps.renumber({1});

    TlkjlclF flow(*p.system, {p.registered.xmmc, p.registered.xmnd, p.install.root(), p.key});
    Tlzlf *hub = openHub(flow);
    ASSERT_NE(hub, nullptr);
    hub->tick(Tlzlf::Cleanup, true);
    hub->runClick();
    // The successful run has already closed the hub, yet it is still read here, so closing must
    // not destroy it.
    ASSERT_TRUE(hub->lastReport().succeeded()) << hub->lastReport().summary().toStdString();

    auto project = db::Database::open(p.install.dataPath() + p.key + ".db");
    const auto &s = p.oracle.summary;
    // The expected line count and totals come from the fixture's own summary of the generated
    // books, with the totals in cents.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK").toLongLong(), s.lines);
    EXPECT_EQ(cents(project->scalar("SELECT sum(JFJE) FROM PZK")), s.debitTotal);
    EXPECT_EQ(cents(project->scalar("SELECT sum(DFJE) FROM PZK")), s.creditTotal);
    EXPECT_EQ(project->scalar("SELECT n FROM HUBCHECK").toLongLong(), s.lines);
    EXPECT_EQ(p.system->scalar("SELECT TRYRES FROM SJUPSQL WHERE MBMC = ?1 AND BH = 1", {mbmc}).toString(),
              QStringLiteral("正常执行"));
}

TEST(StepHub, AFailingConversionStopsTheRunSayingWhy)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    const QString mbmc = delivered::Dbase;
    // The template itself stays valid and its tables stay marked, so the run gets past the checks
    // in runClick and fails only at the source.
    p.system->execute("UPDATE SJLY SET PATH = ?1 WHERE MBMC = ?2", {p.install.tempPath() + "/nowhere", mbmc});
    SqlSteps steps(*p.system, mbmc);
    steps.add(1);
    // This statement would succeed by itself, so the missing table at the end proves that the
    // clean-up stage was never reached.
    steps.save(1, QStringLiteral("CREATE TABLE HUBCHECK (n)"));
    steps.renumber({1});
    Tlzlf hub(*p.system, {p.install.root(), p.key, mbmc});
    hub.tick(Tlzlf::Cleanup, true);
    hub.runClick();
    EXPECT_FALSE(hub.lastReport().succeeded());
    // The caption belongs to the warning runClick shows for a failed report, which tells it apart
    // from a plain information box.
    EXPECT_EQ(dialogs->shown.last().caption, QStringLiteral("警告框"));
    auto project = db::Database::open(p.install.dataPath() + p.key + ".db");
    EXPECT_FALSE(project->tableExists("HUBCHECK"));
}

} // namespace
