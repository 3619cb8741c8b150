/*
 * Tests the step store directly and then the editor dialog on top of it, both on databases in a
 * temporary install. The dialog test calls the click methods as the buttons would and checks the
 * widgets, the stored steps and a log table in the project database, whose rows show which steps
 * ran and in what order.
 */
#include "import/sql_step_editor.h"
#include "import/sql_steps.h"

#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

TEST(SqlSteps, NumbersOrdersStagesAndRemoves)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    SqlSteps steps(*system, "T");
    EXPECT_EQ(SqlSteps::nextNumber({}), 1);
    EXPECT_EQ(SqlSteps::nextNumber({1, 2, 4}), 3);
    for (int bh : {1, 2, 3})
        EXPECT_EQ(steps.add(bh).wfkc, QStringLiteral("第%1SQL").arg(bh));
    // Both rows carry number 2 but belong to different templates. Only the one of "other" may
    // survive the removal.
    system->execute("INSERT INTO SJUP (BH, MBMC) VALUES (2, 'T'), (2, 'other')");
    steps.remove(2);
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM SJUP").toInt(), 1);

    steps.renumber({3, 1});
    QVector<int> order;
    for (const auto &s : steps.list())
        order << s.bh;
    EXPECT_EQ(order, (QVector<int>{3, 1}));
    steps.renumber({1});  // 3 has no entry any more: removed
    EXPECT_EQ(steps.list().size(), 1);

    // A fresh step has no stage stored, so the first flip gives 后 and the second 前.
    EXPECT_EQ(steps.toggleStage(QStringLiteral("第1SQL")), QStringLiteral("后"));
    EXPECT_EQ(steps.toggleStage(QStringLiteral("第1SQL")), QStringLiteral("前"));

    EXPECT_EQ(SqlSteps::joinLines({"  UPDATE a ", "SET b = 1"}), " UPDATE a  SET b = 1 ");
}

// Types into the editor as a user would (the text counts as modified).
void type(TlsjSQLf &w, const QString &text)
{
    // Replacing the selection marks the document as modified. setPlainText would reset that flag,
    // and saveEditor would then skip the text.
    w.editor()->selectAll();
    w.editor()->insertPlainText(text);
}

TEST(SqlStepEditor, EditsMovesAndRunsTheChosenStage)
{
    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    const QString projectPath = install.dataPath() + "P.db";
    db::Database::open(projectPath, db::Database::Mode::Create)->exec("CREATE TABLE log (n INTEGER)");
    TlsjSQLf w(*system, projectPath, install.root(), "T");
    EXPECT_TRUE(dialogs->said(QStringLiteral("请先转换对应数据库")));
    w.buildSqlClick();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先增加SQL条目"));

    w.addClick();
    type(w, "INSERT INTO log\nVALUES (1)");
    w.addClick();  // saves the first
    type(w, "INSERT INTO log VALUES (2)");
    w.afterFlowClick();  // the second runs after
    w.upClick();         // and comes first
    w.stepList()->setCurrentRow(1);
    // The two typed lines come back as one. The double blank is the end of the first wrapped line
    // plus the start of the second.
    EXPECT_EQ(w.editor()->toPlainText(), " INSERT INTO log  VALUES (1) ");

    // 多步执行 runs the stage of the step in view, here the before stage.
    EXPECT_EQ(w.stageChoice()->currentIndex(), 0);
    w.runManyClick();
    auto project = db::Database::open(projectPath);
    EXPECT_EQ(project->scalar("SELECT group_concat(n) FROM log").toString(), "1");
    // This choice overrides the stage of the step in view, which is still the first step, so the
    // run now adds the 2.
    w.stageChoice()->setCurrentIndex(1);
    w.runManyClick();
    EXPECT_EQ(project->scalar("SELECT group_concat(n) FROM log").toString(), "1,2");
    EXPECT_EQ(system->scalar("SELECT group_concat(BH) FROM (SELECT BH FROM SJUPSQL ORDER BY XH)").toString(), "2,1");

    // After the move, row 0 holds step 2, which is why the outcome is looked up under BH=2 below.
    w.stepList()->setCurrentRow(0);
    type(w, "UPDATE nowhere SET a = 1");
    w.runOneClick();
    EXPECT_EQ(w.outcomeEdit()->text(), QStringLiteral("非正常执行"));
    EXPECT_EQ(system->scalar("SELECT TRYRES FROM SJUPSQL WHERE BH=2").toString(), QStringLiteral("非正常执行"));
}

} // namespace
