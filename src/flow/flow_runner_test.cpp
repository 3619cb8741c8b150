/*
 * Tests the flow at three levels: FlowRunner with made-up stages, accountingFlow on generated
 * sample books, and the window that drives the same flow. The sample books come with the
 * generator's own sums, so the ledger is checked against figures the flow did not produce.
 * Failures are planted as SQL steps on missing tables, as an unknown template or as a voucher that
 * does not balance. The tests then check both the stage outcomes and the summary text the user
 * reads. Stages are addressed by index, so adding or moving one means changing these tests.
 */
#include "flow/flow_runner.h"
#include "app/books_generation.h"
#include "flow/accounting_flow_window.h"

#include "books/trial_balance.h"
#include "import/delivered_templates.h"
#include "import/external_program_runner.h"
#include "ledger/account_levels.h"
#include "projects/project_registration.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/flow_test_fixture.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <QMap>
#include <QProgressBar>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Each case lists what the stages return and what the report should hold, and the two differ only
// where the run is ended early.
TEST(FlowRunner, OutcomesAndSummary)
{
    struct Case {
        const char *name;
        QVector<StageOutcome> outcomes;
        bool endsRun;  // stage 2 ends the run when it fails
        QVector<StageOutcome> expected;
        bool succeeded;
    } cases[] = {
        {"all succeed", {StageOutcome::Succeeded, StageOutcome::Succeeded, StageOutcome::Succeeded}, false,
         {StageOutcome::Succeeded, StageOutcome::Succeeded, StageOutcome::Succeeded}, true},
        {"skipped counts as done", {StageOutcome::Skipped, StageOutcome::Succeeded, StageOutcome::Succeeded}, false,
         {StageOutcome::Skipped, StageOutcome::Succeeded, StageOutcome::Succeeded}, true},
        {"a failure does not stop", {StageOutcome::Succeeded, StageOutcome::Failed, StageOutcome::Succeeded}, false,
         {StageOutcome::Succeeded, StageOutcome::Failed, StageOutcome::Succeeded}, false},
        {"a failure that ends the run", {StageOutcome::Succeeded, StageOutcome::Failed, StageOutcome::Succeeded}, true,
         {StageOutcome::Succeeded, StageOutcome::Failed, StageOutcome::NotRun}, false},
    };
    for (const Case &c : cases) {
        FlowRunner flow;
        int ran = 0;
        // The index is captured by value because the stages run after this loop has finished. The
        // case and the counter may be captured by reference, as run() is called within the same
        // pass of the outer loop.
        for (int i = 0; i < c.outcomes.size(); ++i)
            flow.addStage(QStringLiteral("环节%1").arg(i + 1), [&, i] {
                ++ran;
                return StageResult{c.outcomes[i], QStringLiteral("说明%1").arg(i + 1), 0};
            }, i == 1 && c.endsRun);
        const FlowReport r = flow.run();
        QVector<StageOutcome> got;
        for (const auto &s : r.stages)
            got << s.result.outcome;
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(r.succeeded(), c.succeeded) << c.name;
        // A full comparison of the summary also shows that skipped stages and stage messages add
        // no lines to a finished run.
        if (c.succeeded) {
            EXPECT_EQ(r.summary(), QStringLiteral("会计流处理完成")) << c.name;
        } else {
            EXPECT_TRUE(r.summary().contains(QStringLiteral("失败：环节2，说明2"))) << c.name;
            EXPECT_FALSE(r.summary().contains(QStringLiteral("会计流处理完成"))) << c.name;
        }
        if (c.endsRun)
            EXPECT_TRUE(r.summary().contains(QStringLiteral("未执行：环节3")));
    }
}

TEST(FlowRunner, ThrowingStageIsAFailure)
{
    FlowRunner flow;
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void, which does not fit StageFn.
    flow.addStage("a", []() -> StageResult { throw db::DbError(QStringLiteral("坏了")); });
    const FlowReport r = flow.run();
    EXPECT_EQ(r.stages[0].result.outcome, StageOutcome::Failed);
    EXPECT_EQ(r.failedStages(), QStringList{"a"});
}

// Amounts are compared as whole cents so that floating-point noise cannot fail a test. Rounding
// matters: 0.29 * 100 is slightly below 29, and plain truncation would give 28.
qint64 cents(double v) { return qint64(std::llround(v * 100)); }

// Runs the flow twice on the same project, first as delivered and then with four SQL steps added,
// so the second run also covers rebuilding over existing data.
TEST(AccountingFlow, OneClickOnSampleBooksThenFailingSqlSteps)
{
    FlowProject p;
    // The steps added later are stored under this template name, so the test would prove nothing
    // if the project used another one.
    ASSERT_EQ(projectTemplate(*p.system, p.key), delivered::Dbase);
    const FlowReport clean = accountingFlow(p.inputs()).run();
    EXPECT_EQ(clean.summary(), QStringLiteral("会计流处理完成"));
    ASSERT_EQ(clean.stages.size(), 6);
    // Not failed is the right test here, as a stage with nothing to do is skipped. The conversion
    // and the ledger, stages 1 and 4, must really have succeeded.
    for (const auto &s : clean.stages)
        EXPECT_NE(s.result.outcome, StageOutcome::Failed) << s.name.toStdString() << s.result.message.toStdString();
    EXPECT_EQ(clean.stages[1].result.outcome, StageOutcome::Succeeded);
    EXPECT_EQ(clean.stages[4].result.outcome, StageOutcome::Succeeded);

    // December at level 1 against the generator's own sums.
    auto project = db::Database::open(p.install.dataPath() + p.key + ".db");
    books::TrialBalance tb(*project);
    // For a sample year of 2023 this is 202312, the month used both in the query and to pick the
    // generator's rows.
    const QString dec = QString::number(p.options.year) + "12";
    const auto q = books::TrialBalance::ordinaryQuery(books::standardColumns(), {dec, false, 1, false, ""},
                                                      tb.levelLengths());
    QMap<QString, QPair<qint64, qint64>> got;
    // Columns 11 and 12 are set against the debit and credit parts of the generator's qmye for the
    // same account code.
    for (const auto &r : project->rows(app::ledgerSql(*project, q.sql), q.params))
        got[r[0].toString()] = {cents(r[11].toDouble()), cents(r[12].toDouble())};
    QMap<QString, QPair<qint64, qint64>> want;
    // Codes as long as the first level are the top accounts, which matches the level 1 asked of
    // the query.
    for (const sd::BalanceRow &r : p.oracle.balances)
        if (r.yf == dec && r.kmbh.size() == sd::codeLevels().first())
            want[r.kmbh] = {sd::BalanceRow::debitPart(r.qmye), sd::BalanceRow::creditPart(r.qmye)};
    // Without this check two empty maps would be equal and the comparison would pass with nothing
    // compared.
    ASSERT_FALSE(want.isEmpty());
    EXPECT_EQ(got, want);

    // One failing step before and one after: the other stages still run.
    auto add = [&](int xh, int bh, const QString &stage, const QString &sql) {
        // bh goes into the messages and the final ordering, so the expected texts below name steps
        // 2 and 3.
        p.system->execute("INSERT INTO SJUPSQL (MBMC, XH, BH, WFKC, WFZDC, SQLSEN) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                          {delivered::Dbase, xh, bh, QStringLiteral("第%1SQL").arg(bh), stage, sql});
    };
    add(0, 1, QStringLiteral("前"), "UPDATE PZK SET ZY = ZY");
    add(1, 2, QStringLiteral("前"), "UPDATE no_such_table SET x = 1");
    add(2, 3, QStringLiteral("后"), "DELETE FROM no_such_table_either");
    add(3, 4, QStringLiteral("后"), "UPDATE FLZ SET KMMC = KMMC");
    // Each stage has one step that works and one that fails. Steps 1 and 2 run before the ledger,
    // 3 and 4 after it.
    const FlowReport dirty = accountingFlow(p.inputs()).run();
    EXPECT_EQ(dirty.failedStages(), (QStringList{QStringLiteral("整理SQL（前）"), QStringLiteral("整理SQL（后）")}));
    // The ledger is built although the SQL stage before it failed, because only the first two
    // stages end the run.
    EXPECT_EQ(dirty.stages[4].result.outcome, StageOutcome::Succeeded);
    EXPECT_TRUE(dirty.summary().contains(QStringLiteral("第2条SQL非正常执行")));
    EXPECT_TRUE(dirty.summary().contains(QStringLiteral("第3条SQL非正常执行")));
    QStringList tryres;
    for (const auto &r : p.system->rows("SELECT TRYRES FROM SJUPSQL WHERE MBMC=?1 ORDER BY BH", {delivered::Dbase}))
        tryres << r[0].toString();
    // Step 4 is marked as run normally although step 3 failed before it, so one failing statement
    // does not hold back the next.
    EXPECT_EQ(tryres, (QStringList{"正常执行", "非正常执行", "非正常执行", "正常执行"}));
}

// Books whose debits and credits differ still run to the end, and the
// summary names the difference the rebuilt trial balance shows; adtool's
// run says the same.
TEST(AccountingFlow, UnbalancedBooksEndWithTheDifferenceNamed)
{
    struct Case {
        const char *name;
        unsigned variants;
    } cases[] = {{"balanced books", sd::NoVariant}, {"one voucher 1,000.00 / 998.00", sd::Unbalanced}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlowProject p(5, sd::Format::Dbase, c.variants);
        // The generator's list is empty for balanced books, which leaves 0. For 1,000.00 against
        // 998.00 the gap is 100000 - 99800 = 200 cents, looked for below as "2.00".
        qint64 gapCents = 0;
        for (const sd::UnbalancedVoucher &v : p.oracle.summary.unbalanced)
            gapCents += v.debit - v.credit;
        const FlowReport r = accountingFlow(p.inputs()).run();
        EXPECT_TRUE(r.succeeded()) << r.summary().toStdString();
        const QStringList lines = r.summary().split('\n');
        EXPECT_EQ(lines.value(0), QStringLiteral("会计流处理完成"));
        if (gapCents == 0) {
            // A single line also means that no voucher lines were left out and that no stage
            // raised a note.
            EXPECT_EQ(lines.size(), 1) << r.summary().toStdString();
            EXPECT_TRUE(r.balanceNote.isEmpty());
            continue;
        }
        // The year's postings to date disagree by the voucher's gap.
        const QString gap = QString::number(gapCents / 100.0, 'f', 2);
        EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("借贷不平：差额 "))) << r.summary().toStdString();
        EXPECT_TRUE(lines.value(1).contains(gap + QStringLiteral("（本年借累计－本年贷累计）"))) << r.summary().toStdString();
        EXPECT_EQ(lines.value(1), r.balanceNote);

        // The command-line part is checked only where the tool has been built; the checks above
        // have already covered the flow itself.
        if (!QFileInfo::exists(testkit::adtoolPath()))
            continue;
        // The tool runs on the same installation after the flow above, so both describe the same
        // books. An imbalance is a warning and must leave the exit code at 0.
        const testkit::ToolRun tool = testkit::runAdtool(
            {"--home", p.install.root(), "flow", "--project", p.key, "--approve-sql"});
        EXPECT_EQ(tool.code, 0) << tool.err.toStdString();
        EXPECT_TRUE(tool.out.contains(r.balanceNote)) << tool.out.toStdString();
        EXPECT_TRUE(tool.err.contains(QStringLiteral("警告：借贷不平"))) << tool.err.toStdString();
    }
}

// No project is registered here. The first stage finds no programs and is skipped, and the
// conversion stops at the template check, so the project database "none" is never opened.
TEST(AccountingFlow, TemplateWithoutDataSourceEndsTheRun)
{
    testkit::TempInstall install;
    AccountingFlowInputs in;
    in.installPath = install.root();
    in.projectKey = "none";
    in.templateName = QStringLiteral("无此模板");
    const FlowReport r = accountingFlow(in).run();
    // The missing template is named.
    EXPECT_TRUE(r.stages[1].result.message.startsWith(QStringLiteral("请选正确模板")));
    EXPECT_TRUE(r.stages[1].result.message.contains(QStringLiteral("“无此模板”已不存在")))
        << r.stages[1].result.message.toStdString();
    // The last of the six stages is the furthest from the failure, so its outcome shows that the
    // ending carried through the chain.
    EXPECT_EQ(r.stages[5].result.outcome, StageOutcome::NotRun);
    EXPECT_FALSE(r.succeeded());
}

// Covers one run with a failing last stage, and then a project whose register names no template.
TEST(AccountingFlowWindow, ChoosesTemplateAndRunsWithOutcomes)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;  // 是 to every question: the SQL steps are allowed
    p.system->execute("INSERT INTO SJUPSQL (MBMC, XH, BH, WFKC, WFZDC, SQLSEN) VALUES (?1, 0, 1, '第1SQL', '后', "
                      "'UPDATE nowhere SET a = 1')",
                      {delivered::Dbase});
    // The step is inserted before the window runs the flow, since the SQL stage looks up the
    // template's statements when its turn comes.
    TlkjlclF w(*p.system, {p.registered.xmmc, p.registered.xmnd, p.install.root(), p.key});
    EXPECT_EQ(w.templateList()->currentText(), delivered::Dbase);
    w.BitBtn7Click();
    EXPECT_EQ(w.lastReport().failedStages(), QStringList{QStringLiteral("整理SQL（后）")});
    // Rows of the stage list follow the stage indices, and column 1 holds the outcome text: row 4
    // is the ledger, row 5 the SQL stage after it.
    EXPECT_EQ(w.stageList()->topLevelItem(4)->text(1), QStringLiteral("成功"));
    EXPECT_EQ(w.stageList()->topLevelItem(5)->text(1), QStringLiteral("失败"));
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("第1条SQL非正常执行")));
    EXPECT_FALSE(dialogs->said(QStringLiteral("会计流处理完成")));
    // Only the last stage failed: the gauge still does not claim the whole run.
    ASSERT_NE(w.findChild<QProgressBar *>(), nullptr);
    EXPECT_LT(w.findChild<QProgressBar *>()->value(), 100);

    // Choosing no template in the register: the editors ask for one.
    p.system->execute("UPDATE SJXMK SET MBMC = ''");
    // A second window is opened because the first was built while the register still held a
    // template.
    TlkjlclF none(*p.system, {p.registered.xmmc, p.registered.xmnd, p.install.root(), p.key});
    EXPECT_EQ(none.templateList()->currentIndex(), -1);
    none.BitBtn3Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选会计流模板"));
    none.templateList()->setCurrentIndex(none.templateList()->findText(delivered::Sqlite));
    none.ComboBox1Change();
    // Reading the template back from the system database shows that the choice was stored, not
    // just displayed.
    EXPECT_EQ(projectTemplate(*p.system, p.key), delivered::Sqlite);
}

// The template's programs work in their windows when the flow runs in its
// window, and are told no one is there when it runs headless (adtool flow):
// a program that needs its window then ends at once instead of waiting.
TEST(AccountingFlowWindow, ProgramsAreShownOnlyWhenTheFlowRunsInItsWindow)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    // The probe script writes what it finds in its environment to seen.txt, which is how the test
    // learns the way the program was started.
    const QString seen = p.install.tempPath() + "/seen.txt", probe = p.install.tempPath() + "/probe.sh";
    {
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An unset variable expands to nothing and leaves "unattended=". The single > overwrites,
        // so the file holds only the latest run.
        f.write(QStringLiteral("#!/bin/sh\necho \"unattended=$AUDITDESK_UNATTENDED\" > '%1'\n").arg(seen).toUtf8());
    }
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ExternalProgramRunner(*p.system, delivered::Dbase).save({probe});
    // The file is read anew on each call. If the probe never ran the result is empty, which
    // differs from both expected texts, so a program that was not started cannot pass.
    const auto said = [&] {
        QFile f(seen);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };

    TlkjlclF w(*p.system, {p.registered.xmmc, p.registered.xmnd, p.install.root(), p.key});
    w.show();
    // The button is clicked with the mouse instead of calling its handler, so the connection
    // between the two is tested as well.
    QTest::mouseClick(w.findChild<QPushButton *>("BitBtn7"), Qt::LeftButton);
    EXPECT_EQ(said(), "unattended=");

    // This run uses the same project and the same probe, and leaves the window out.
    accountingFlow(p.inputs()).run();
    EXPECT_EQ(said(), "unattended=1");
}

TEST(AccountingFlowWindow, EditorButtonsOpenTheTemplateEditors)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    TlkjlclF w(*p.system, {p.registered.xmmc, p.registered.xmnd, p.install.root(), p.key});
    QStringList opened;
    // A modal dialog holds up the click that opened it, so it has to be closed from inside its own
    // event loop. The timer does that; it is declared after the list and the window its lambda
    // uses, and is therefore destroyed before them.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The window under test is itself excluded, so that only the editors opened from it are
        // recorded and closed.
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()); modal && modal != &w) {
            opened << modal->windowTitle();
            modal->close();
        }
    });
    // It must be started before the clicks, as nothing after a click runs until the dialog has
    // closed.
    timer.start(20);
    w.BitBtn3Click();
    w.BitBtn4Click();
    // Comparing the whole list checks the order, and also that each button opened exactly one
    // dialog.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("科目库处理"), QStringLiteral("分类帐处理")}));
}

} // namespace
