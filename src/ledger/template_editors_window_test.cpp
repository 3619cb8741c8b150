// The template editors as a user works them: ticks, "编辑", "清空", the
// period dialog after "调整", drops and the account editors.
#include "ledger/account_setting_editors.h"
#include "ledger/account_template_editor.h"
#include "ledger/ledger_executor_window.h"
#include "ledger/ledger_template_editor.h"
#include "ledger/opening_settings_dialog.h"
#include "ledger/period_settings_dialog.h"
#include "ledger/period_warning_dialog.h"
#include "ledger/template_editor_widgets.h"

#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/job_window.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;

namespace {

// Closes every modal window that opens while `action` runs and returns
// their object names; `handle` may work a window before it is closed.
// `busy` names a modal that must stay open for now (a job window whose job
// has not ended yet: closing it early would cancel the run).
QStringList closingModals(const std::function<void()> &action,
                          const std::function<void(QWidget *)> &handle = {},
                          const std::function<bool(QWidget *)> &busy = {})
{
    // A modal dialog blocks action() in its own event loop, so the closing has to come from a
    // timer that fires inside that loop. The result lists the dialogs in the order they were
    // closed, and is empty if none appeared.
    QStringList seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // activeModalWidget() is the innermost modal, so nested dialogs close from the inside out.
        // A modal that is not a QDialog gives null and is left alone.
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (w && !(busy && busy(w))) {
            // The name is taken before handle runs, since handle may already close the dialog.
            seen << w->objectName();
            if (handle)
                handle(w);
            w->close();
        }
    });
    timer.start(20);
    action();
    return seen;
}

} // namespace

// Drives the window through its public parts and checks each effect twice, in the widgets and
// through a separate store on the same database.
TEST(LedgerTemplateEditor, TicksPersistOpenTheirDialogsAndEditFollowsThem)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::InstalledProject p;
    const QString t = import::delivered::Sqlite;
    Tflzmbf1 w(*p.db, t, p.key);
    ASSERT_TRUE(w.hasLengths());
    EXPECT_EQ(w.lengthsBox()->text(), "4,6,8");
    EXPECT_EQ(w.stepList()->count(), 9);
    EXPECT_EQ(w.monthList()->count(), 1);  // only "观看年初数库" without a ledger
    LedgerTemplateStore store(*p.db, t, "mhsys");

    const QString sums = QStringLiteral("各月发生额汇总"), openings = QStringLiteral("年初数处理");
    // The step starts ticked, so this first toggle unticks it and the next one ticks it again.
    EXPECT_TRUE(closingModals([&] { w.stepList()->toggle(sums); }).isEmpty());  // unticking opens nothing
    EXPECT_FALSE(store.steps()[0].ticked);
    EXPECT_FALSE(w.editButton()->isEnabled());
    // Ticking opens the step's dialog, and closing that dialog without confirming must not take
    // the tick back.
    EXPECT_EQ(closingModals([&] { w.stepList()->toggle(sums); }), QStringList{"Tflzmbf2"});
    EXPECT_TRUE(store.steps()[0].ticked);
    EXPECT_TRUE(w.editButton()->isEnabled());
    // toggle() made the step current, so the edit button opens the dialog of that same step.
    EXPECT_EQ(closingModals([&] { w.Button4Click(); }), QStringList{"Tflzmbf2"});

    // Again off, then on: only the second toggle has a dialog to open, so the result of the first
    // is not looked at.
    closingModals([&] { w.stepList()->toggle(openings); });
    EXPECT_EQ(closingModals([&] { w.stepList()->toggle(openings); }), QStringList{"Tflzmbf3"});
    w.stepList()->toggle(openings);  // unticked: "编辑" stays off
    EXPECT_FALSE(w.editButton()->isEnabled());
    // Selecting another step must re-evaluate the button without any toggle.
    w.stepList()->selectCaption(QStringLiteral("生成明细帐"));
    EXPECT_FALSE(w.editButton()->isEnabled());

    // A fresh window shows what was stored.
    Tflzmbf1 again(*p.db, t, p.key);
    EXPECT_FALSE(again.stepList()->isTicked(openings));
    EXPECT_TRUE(again.stepList()->isTicked(sums));

    // "清空" asks first.
    dialogs->answer(ui::Dialogs::Answer::No);
    w.Button3Click();
    EXPECT_TRUE(again.stepList()->isTicked(sums));
    EXPECT_TRUE(store.steps()[0].ticked);
    dialogs->answer(ui::Dialogs::Answer::Yes);
    w.Button3Click();
    // After Yes every step must be unticked in the store, not just the ones toggled above.
    for (const auto &s : store.steps())
        EXPECT_FALSE(s.ticked) << s.caption.toStdString();
}

// Follows one run through the warning, the adjustment and the continuation, with the helper
// playing the user in each dialog that opens.
TEST(LedgerTemplateEditor, AdjustOpensThePeriodDialogAndTheStepRunsOnce)
{
    testkit::ScriptedDialogsGuard dialogs;
    // The project name carries 202401 to 202412 while the books are of 2023, and this mismatch is
    // what brings up the warning.
    testkit::InstalledProject p(QStringLiteral("样本公司202401202412"));  // books of 2023
    {
        sampledata::Options options;
        options.lines = sampledata::kSmallLines;
        sampledata::writeProjectBooks(*p.db, options);
    }
    const QString t = import::delivered::Sqlite;
    Tflzmbf4 w(*p.db, {t, {}, p.key, {}});
    w.setMinimumStepTime(0);
    QStringList warnings;
    bool ended = false;
    QObject::connect(&w, &ui::JobWindow::jobEnded, [&] { ended = true; });
    // w is itself a modal dialog, so the busy test must protect it until jobEnded. After that the
    // helper closes it, which lets exec() return.
    const QStringList seen = closingModals([&] { w.exec(); }, [&](QWidget *modal) {
        if (auto *warning = qobject_cast<TFLZMBF6 *>(modal)) {
            warnings << modal->objectName();
            warning->findChild<QPushButton *>("Button1")->click();  // 调整
        } else if (auto *periods = qobject_cast<Tflzmbf2 *>(modal)) {
            // The own-period choice comes first, then the range that covers the books, and
            // Button1Click() confirms it.
            periods->ownButton()->setChecked(true);
            periods->startBox()->setText("202301");
            periods->endBox()->setText("202312");
            periods->Button1Click();
        }
    }, [&](QWidget *modal) { return modal == &w && !ended; });
    // Exactly one warning shows that the adjusted periods were used when the run went on; still
    // using the old ones would warn again.
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_TRUE(seen.contains("Tflzmbf2"));
    EXPECT_FALSE(w.report().failed);
    // 202301 to 202312 gives twelve ledger months.
    EXPECT_EQ(LedgerExecutor::ledgerMonths(*p.db).size(), 12);
    // The choice made in the dialog is stored with the template, where the own periods read back
    // as 2.
    EXPECT_EQ(LedgerTemplateStore(*p.db, t, "mhsys").periodKind(), 2);
}

TEST(OpeningSettingsDialog, OptionsLevelsAndDrops)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::InstalledProject p;
    // The codes have lengths 4, 6 and 8, and 1002, 100201 and 10020101 form one branch, which the
    // drop below relies on.
    p.db->exec("INSERT INTO KMYE (KMBH, KMMC, NCJFYE, NCDFYE) VALUES ('1001', '库存现金', 5, 0), "
               "('1002', '银行存款', 0, 0), ('100201', '工行', 10, 0), ('10020101', '基本户', 10, 0), "
               "('2202', '应付账款', 0, 8)");
    const QString t = QStringLiteral("新模板");
    // Gives the new template the lengths 4, 6 and 8 at positions 0, 1 and 2, the same positions
    // the level list is indexed by below.
    p.db->execute("INSERT INTO mhsys.KMCD (mbname, BH, KMCD) VALUES (?1, 0, 4), (?1, 1, 6), (?1, 2, 8)", {t});
    {
        Tflzmbf3 d(*p.db, t, p.key);
        // A template without options gets its row, unticked.
        EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM mhsys.FLZMB4 WHERE MBMC = ?1", {t}).toInt(), 1);
        EXPECT_FALSE(d.bottomLevelBox()->isChecked());
        auto rows = [&] { return d.openingGrid()->model()->rowCount(); };
        EXPECT_EQ(rows(), 3);  // the first length: four-character codes
        d.levelList()->setCurrentIndex(2);
        EXPECT_EQ(rows(), 4);
        d.singleLevelBox()->setChecked(true);
        // Only 10020101 has eight characters.
        EXPECT_EQ(rows(), 1);
        d.levelList()->setCurrentIndex(0);
        // With the box still ticked, the first entry shows all five accounts.
        EXPECT_EQ(rows(), 5);

        d.manyButton()->setChecked(true);
        d.openingGrid()->view()->setCurrentIndex(d.openingGrid()->model()->index(1, 0));  // 1002
        d.dropCurrentAccount();
        // With manyButton on, dropping 1002 brings its whole branch: 1002, 100201 and 10020101.
        EXPECT_EQ(d.reversalGrid()->rowCount(), 3);
        // The same drop again must be refused as a whole, so the count stays at 3 and no part of
        // the branch is added twice.
        d.dropCurrentAccount();
        EXPECT_EQ(dialogs->last(), QStringLiteral("科目重名!"));
        EXPECT_EQ(d.reversalGrid()->rowCount(), 3);
        d.reversalGrid()->setCurrentCell(0, 0);
        d.deleteReversal();
        // Deleting takes the current row only, not the branch below it: 3 becomes 2.
        EXPECT_EQ(d.reversalGrid()->rowCount(), 2);
        d.bottomLevelBox()->setChecked(true);
        d.accept();
    }
    // Read through a new store once the dialog is gone, so the value can only come from the
    // database.
    EXPECT_TRUE(LedgerTemplateStore(*p.db, t, "mhsys").bottomLevelOpenings());
}

TEST(AccountTemplateEditor, TicksOpenEditorsAndTheSeparatorPrompt)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::InstalledProject p;
    p.db->exec("INSERT INTO KMK (KMBH, KMMC) VALUES ('1001', '库存现金'), ('100101', '零钱'), ('2202', '应付账款')");
    const QString t = import::delivered::Sqlite;
    TKMMBF1 w(*p.db, t, p.key);
    EXPECT_EQ(w.stepList()->count(), 8);
    EXPECT_EQ(w.grid()->rowCount(), 3);
    w.levelList()->setCurrentIndex(2);
    EXPECT_EQ(w.grid()->rowCount(), 3);
    w.singleLevelBox()->setChecked(true);
    // One row must be 100101, the only code with six characters; 1001 and 2202 share the length 4.
    EXPECT_EQ(w.grid()->rowCount(), 1);

    // Ticking 科目去分隔符 asks for the separator at once.
    dialogs->answerInput(".");
    // The prompt appears inside toggle(), so its answer has to be scripted beforehand.
    w.stepList()->toggle(AccountTemplateStore::Separators);
    AccountTemplateStore store(*p.db, t, "mhsys");
    EXPECT_EQ(store.parameter(AccountTemplateStore::Separators), ".");
    dialogs->answerInput("");  // an empty answer keeps it
    // The separator step is still current after the toggle, so this edit asks for the separator
    // again.
    w.Button1Click();
    EXPECT_EQ(store.parameter(AccountTemplateStore::Separators), ".");

    // Ticking 科目内容含多级 opens nothing; "编辑" then opens its editor.
    EXPECT_TRUE(closingModals([&] { w.stepList()->toggle(AccountTemplateStore::MultiLevel); }).isEmpty());
    EXPECT_EQ(closingModals([&] { w.Button1Click(); }), QStringList{"Tkmmbf9"});
    // Unlike the multi-level step, this one opens its editor as soon as it is ticked.
    EXPECT_EQ(closingModals([&] { w.stepList()->toggle(AccountTemplateStore::AddDelete); }), QStringList{"Tkmmbf6"});
    w.stepList()->toggle(AccountTemplateStore::AddDelete);
    // A newly built window reads its ticks from the database, which shows that the untick was
    // stored.
    EXPECT_FALSE(TKMMBF1(*p.db, t, p.key).stepList()->isTicked(AccountTemplateStore::AddDelete));

    // The source dialog keeps what was chosen.
    {
        Tkmmbf3 source(*p.db, t, nullptr, "mhsys");
        source.sourceButton(3)->setChecked(true);
        source.Button1Click();
    }
    // The first dialog is destroyed by now, so the chosen button can only come from stored
    // settings.
    Tkmmbf3 reopened(*p.db, t, nullptr, "mhsys");
    EXPECT_TRUE(reopened.sourceButton(3)->isChecked());
}

// Makes a step fail before it can start, then repairs the cause and runs the same step from the
// same window, to show that a failure leaves the window usable.
TEST(AccountTemplateEditor, AStepRunWhileTheChartIsGoneEndsWithAMessage)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::InstalledProject p;
    // 1001 is there twice, so that the duplicates step has something to remove in the second run.
    p.db->exec("INSERT INTO KMK (KMBH, KMMC) VALUES ('1001', '库存现金'), ('1001', '库存现金'), ('2202', '应付账款')");
    TKMMBF1 w(*p.db, import::delivered::Sqlite, p.key);
    w.show();
    ASSERT_EQ(w.grid()->rowCount(), 3);
    w.stepList()->selectCaption(AccountTemplateStore::Duplicates);
    auto *single = w.findChild<QPushButton *>("Button2");
    // Stops here if the button is missing, since the clicks below need a real widget.
    ASSERT_TRUE(single);

    // The chart renamed from outside: the step cannot start, its window is
    // closed with 关闭, and the list says the chart cannot be shown.
    p.db->exec("ALTER TABLE KMK RENAME TO KMK_outside");
    QString status;
    const auto closeWhenEnded = [&](QWidget *window) {
        auto *job = static_cast<ui::JobWindow *>(window);
        // The status is read before the click, while the job window is certain to exist.
        status = job->status();
        QTest::mouseClick(job->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    };
    // Busy until its job has ended: before the job starts it is not running either.
    const auto running = [](QWidget *window) {
        // Both conditions are needed: isRunning() is false before the start as well as after the
        // end, and the disabled close button covers the time before the start.
        auto *job = static_cast<ui::JobWindow *>(window);
        return job->isRunning() || !job->findChild<QPushButton *>("closeButton")->isEnabled();
    };
    EXPECT_EQ(closingModals([&] { QTest::mouseClick(single, Qt::LeftButton); }, closeWhenEnded, running),
              QStringList{"kmmbf7"});
    EXPECT_TRUE(status.startsWith(QStringLiteral("不能开始科目处理："))) << status.toStdString();
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("科目库无法显示："))) << dialogs->last().toStdString();
    // The old rows must go too, so that the list does not show a chart that can no longer be read.
    EXPECT_EQ(w.grid()->rowCount(), 0);

    // The window answers the next click: with the chart back the step runs.
    p.db->exec("ALTER TABLE KMK_outside RENAME TO KMK");
    // No handler is passed this time: the helper itself closes the job window once running turns
    // false.
    closingModals([&] { QTest::mouseClick(single, Qt::LeftButton); }, {}, running);
    EXPECT_TRUE(w.isVisible());
    // The two 1001 rows become one, which with 2202 leaves two.
    EXPECT_EQ(w.grid()->rowCount(), 2);
}

TEST(AccountSettingEditors, AddDeleteFormAndRewritingTargets)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::InstalledProject p;
    // The source tree shows tables from zfind1v2, and their fields come from zfind2v2, so both
    // need rows for the drops below. klx and the two names tie a field to its table.
    p.db->exec("INSERT INTO zfind1v2 (bh, knamec, knamee, klx) VALUES (1, '凭证库', 'PZK', 0)");
    p.db->exec("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee) VALUES "
               "(0, '凭证库', 'PZK', 1, '科目编码', 'KMBH'), (0, '凭证库', 'PZK', 2, '科目名称', 'KMMC')");
    const QString t = import::delivered::Sqlite;
    {
        Tkmmbf6 f(*p.db, t, nullptr, "mhsys");
        // List 1 holds accounts to add. The row is appended empty and then filled cell by cell, as
        // a user would type it.
        f.appendRow(1);
        ASSERT_EQ(f.addGrid()->rowCount(), 1);
        f.addGrid()->item(0, 0)->setText("1009");
        f.addGrid()->item(0, 1)->setText(QStringLiteral("其他"));
        f.parentsBox()->setChecked(true);
        // Accepting before the block ends lets the checks below read the settings through a
        // separate store.
        f.accept();
    }
    AccountTemplateStore store(*p.db, t, "mhsys");
    ASSERT_EQ(store.listRows(1).size(), 1);
    EXPECT_EQ(store.listRows(1)[0].name, QStringLiteral("其他"));
    EXPECT_TRUE(store.insertsParents());

    Tkmmbf8 uniform(*p.db, t);
    auto *tree = uniform.source()->tree();
    // The top-level item is a group and its first child is the table; selecting it alone does not
    // load the fields.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    uniform.source()->zshow1();  // the click on the table
    ASSERT_EQ(uniform.source()->fields()->rowCount(), 2);
    uniform.source()->fields()->setCurrentCell(0, 0);
    uniform.dropField();
    // Dropping the same field twice is allowed here, unlike in the reversal list: it gives a
    // second row with bh 2.
    uniform.dropField();
    EXPECT_EQ(uniform.list()->rowCount(), 2);
    EXPECT_EQ(store.targets(1).last().bh, 2);
    EXPECT_EQ(store.targets(1).last().field, QStringLiteral("凭证库.科目编码"));

    Tkmmbf9 pairs(*p.db, t);
    auto *tree9 = pairs.source()->tree();
    tree9->setCurrentItem(tree9->topLevelItem(0)->child(0));
    pairs.source()->zshow1();
    // Row 1 is 科目名称, the name half of the pair; dropping it in column 0 starts a new pair.
    pairs.source()->fields()->setCurrentCell(1, 0);
    pairs.dropField(0);
    // The number says which pair the code field dropped next belongs to.
    pairs.numberBox()->setText("1");
    pairs.source()->fields()->setCurrentCell(0, 0);
    pairs.dropField(1);
    // The second drop must complete pair 1 and not open another, so one target holds both fields.
    ASSERT_EQ(store.targets(3).size(), 1);
    EXPECT_EQ(store.targets(3)[0].field, QStringLiteral("凭证库.科目名称"));
    EXPECT_EQ(store.targets(3)[0].codeField, QStringLiteral("凭证库.科目编码"));
}

// Every editor on a project with books and a ledger, pictured as a user sees
// it (AD_SCREENSHOT_DIR, else the temporary folder).
TEST(TemplateEditorScreens, EveryEditorShowsItsContent)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::InstalledProject p;
    sampledata::Options options;
    options.lines = sampledata::kSmallLines;
    sampledata::writeProjectBooks(*p.db, options);
    // One dictionary row per table, with the table name plus 库 as caption, for example PZK库 for
    // PZK.
    for (const char *table : {"KMK", "PZK", "KMYE", "WLK"})
        p.db->execute("INSERT INTO zfind1v2 (bh, knamec, knamee, klx) VALUES (1, ?1, ?2, 0)",
                      {QString::fromUtf8(table) + QStringLiteral("库"), table});
    p.db->exec("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee) VALUES "
               "(0, 'PZK库', 'PZK', 1, '科目编码', 'KMBH'), (0, 'PZK库', 'PZK', 2, '科目名称', 'KMMC'), "
               "(0, 'PZK库', 'PZK', 3, '摘要', 'ZY')");
    const QString t = import::delivered::Sqlite;
    // The run needs a host for its messages; this one drops them, so no window interrupts the
    // preparation.
    struct Quiet : LedgerExecutor::Host {
        void message(const QString &) override {}
    } host;
    // Generates the ledger first, because the month list checked below depends on it. ASSERT ends
    // the test if the run fails, since pictures without a ledger would show little.
    ASSERT_FALSE(LedgerExecutor(*p.db, {t, {}, p.key, {}}, &host).execute().failed);
    // From here settings are written through the stores, before any editor is built, so that each
    // one opens with content.
    LedgerTemplateStore ledgerSettings(*p.db, t, "mhsys");
    ledgerSettings.generatePeriods("202301", "202312");
    ledgerSettings.setClosingDay(25, LedgerTemplateStore::ClosingRule::ByDate);
    ledgerSettings.addReversalTree("2221", openingsUnder(*p.db, "2221"));
    AccountTemplateStore accountSettings(*p.db, t, "mhsys");
    // The condition limits the directions to accounts with four-character codes.
    accountSettings.mergeDirections(projectAccounts(*p.db, "length(KMBH) = 4"));
    accountSettings.appendRow(1, "1009", QStringLiteral("其他"));
    accountSettings.appendRow(2, "1003");
    accountSettings.addUniformField(QStringLiteral("PZK库.科目编码"));
    // The returned number identifies the pair, and the code field is attached to it afterwards.
    const int pair = accountSettings.addNameField(QStringLiteral("WLK库.科目名称"));
    accountSettings.setPairCodeField(pair, QStringLiteral("WLK库.科目编码"));

    const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR", QDir::tempPath() + "/auditdesk_screenshots");
    QDir().mkpath(dir);
    // Events are processed between show() and grab() so that layout and painting have taken place.
    // A picture that cannot be saved fails the test but does not stop the remaining ones.
    auto picture = [&](QWidget &w, const char *file, QSize size) {
        w.resize(size);
        w.show();
        QApplication::processEvents();
        const QPixmap shot = w.grab();
        EXPECT_TRUE(shot.save(dir + "/" + file)) << file;
        w.close();
    };
    Tflzmbf1 ledgerEditor(*p.db, t, p.key);
    ledgerEditor.stepList()->setCurrentRow(1);
    // Twelve months plus the entry 观看年初数库, which is listed even without a ledger.
    EXPECT_EQ(ledgerEditor.monthList()->count(), 13);
    picture(ledgerEditor, "ledger_template_editor.png", {1100, 560});
    Tflzmbf2 periods(*p.db, t, nullptr, "mhsys");
    picture(periods, "ledger_periods_dialog.png", {820, 520});
    Tflzmbf3 openingsDialog(*p.db, t, p.key);
    picture(openingsDialog, "ledger_openings_dialog.png", {1000, 560});
    TKMMBF1 accountEditor(*p.db, t, p.key);
    picture(accountEditor, "account_template_editor.png", {900, 540});
    Tkmmbf3 source(*p.db, t, nullptr, "mhsys");
    picture(source, "account_source_dialog.png", {420, 460});
    Tkmmbf4 directions(*p.db, t, p.key);
    directions.withoutDirectionBox()->setChecked(false);
    picture(directions, "account_directions_editor.png", {1100, 560});
    Tkmmbf5 byDigits(*p.db, t, nullptr, "mhsys");
    picture(byDigits, "account_directions_by_digits.png", {420, 400});
    Tkmmbf6 addDelete(*p.db, t, nullptr, "mhsys");
    picture(addDelete, "account_add_delete_editor.png", {720, 360});
    // Does what a click on the table does: select it, then load its fields with zshow1().
    auto showFields = [](DictionarySource *source) {
        source->tree()->setCurrentItem(source->tree()->topLevelItem(0)->child(2));
        source->zshow1();
    };
    Tkmmbf8 uniform(*p.db, t);
    showFields(uniform.source());
    picture(uniform, "account_uniform_fields_editor.png", {760, 420});
    Tkmmbf9 pairs(*p.db, t);
    showFields(pairs.source());
    picture(pairs, "account_name_fields_editor.png", {900, 420});
    // The editor must show one row for each stored direction, so the count is compared with the
    // store and not with a fixed number.
    EXPECT_EQ(directions.resultGrid()->rowCount(), accountSettings.directions().size());
}
