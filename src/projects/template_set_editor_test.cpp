/*
 * Drives the template set window on a temporary installation and compares three views after each
 * step: the tree, the zsjk1 and zsjk2 rows, and the folders on disk. The dialogs are scripted, so
 * an answer has to be queued before the call that asks for it. The tests then read the last dialog
 * shown to tell a refusal from a success. The last test makes the same kinds of edits through the
 * adtool command line instead of the window.
 */
#include "install/content.h"
#include "projects/apply_template_set.h"
#include "projects/template_set_editor.h"
#include "projects/template_set_editor_window.h"
#include "testkit/adtool_run.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using Answer = ui::Dialogs::Answer;

namespace {

// The template-set editor of a fresh installation, driven as the auditor
// drives it: tree selection, menu commands, input boxes and questions.
class TemplateSetEditorTest : public ::testing::Test {
protected:
    // The window keeps a reference to the database and fills its tree while being constructed, so
    // the database is opened first.
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        root = projects::paperTemplateRoot(install.root());
        window = std::make_unique<projects::Tzdgglf4>(*system, install.root(), root);
    }

    // One text per set, such as "甲:审计准备,会计报表", so that order and nesting can be compared at once.
    QStringList tree() const
    {
        QStringList out;
        for (int s = 0; s < window->TreeView1->topLevelItemCount(); ++s) {
            QTreeWidgetItem *set = window->TreeView1->topLevelItem(s);
            QStringList phases;
            for (int p = 0; p < set->childCount(); ++p)
                phases << set->child(p)->text(0);
            out << set->text(0) + ":" + phases.join(',');
        }
        return out;
    }
    // Selects the set first and then the phase, so with no phase given the set stays selected.
    // Changing the current item also makes the window reload its file list.
    void select(const QString &set, const QString &phase = {})
    {
        for (int s = 0; s < window->TreeView1->topLevelItemCount(); ++s) {
            QTreeWidgetItem *node = window->TreeView1->topLevelItem(s);
            if (node->text(0) != set)
                continue;
            window->TreeView1->setCurrentItem(node);
            for (int p = 0; p < node->childCount(); ++p)
                if (node->child(p)->text(0) == phase)
                    window->TreeView1->setCurrentItem(node->child(p));
        }
    }
    // The set's name is left out of the result, so the lists taken before and after a rename can
    // be compared directly. 'k1' and 'k2' keep the rows of the two tables apart.
    QStringList indexOf(const QString &set)
    {
        return testkit::rowTexts(*system, "SELECT 'k1', sjjdname, bookname FROM zsjk1 WHERE mbmc = ?1 UNION ALL "
                             "SELECT 'k2', sjjdname, bookname || '/' || sheetname FROM zsjk2 WHERE mbmc = ?1 "
                             "ORDER BY 1, 2, 3",
                    {set});
    }

    // Members are destroyed from the last to the first, so the window goes before the database it
    // refers to, and that before the installation.
    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    db::DatabasePtr system;
    QString root;
    std::unique_ptr<projects::Tzdgglf4> window;
    const QString delivered = install::defaultPaperSetName();
};

TEST_F(TemplateSetEditorTest, NewSetGetsFourPhasesAndADuplicateIsRefused)
{
    dialogs->answerInput(QStringLiteral("甲"));
    window->addSet();
    // first() relies on 甲 sorting ahead of the delivered set in the query's mbmc order.
    EXPECT_EQ(tree().first(), QStringLiteral("甲:审计准备,会计报表,审计实施,审计报告"));
    EXPECT_EQ(testkit::rowTexts(*system, "SELECT sjjdname, jdbh FROM zsjk1 WHERE mbmc = ?1 ORDER BY jdbh", {QStringLiteral("甲")}),
              (QStringList{QStringLiteral("审计准备:1"), QStringLiteral("会计报表:2"), QStringLiteral("审计实施:3"),
                           QStringLiteral("审计报告:4")}));
    for (const char *phase : {"审计准备", "会计报表", "审计实施", "审计报告"})
        EXPECT_TRUE(QFileInfo(root + QStringLiteral("甲/") + QString::fromUtf8(phase)).isDir());

    // Taken once the new set exists; the three refused additions that follow must leave the table
    // equal to this.
    const QStringList before = testkit::rowTexts(*system, "SELECT * FROM zsjk1 ORDER BY rowid");
    for (const QString &name : {QStringLiteral("甲"), delivered}) {
        dialogs->answerInput(name);
        window->addSet();
        EXPECT_EQ(dialogs->last(), QStringLiteral("模板名重复"));
    }
    // Joined to the root, this name would make a folder beside it rather than inside.
    dialogs->answerInput(QStringLiteral("../外"));
    window->addSet();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("../外")));
    EXPECT_EQ(testkit::rowTexts(*system, "SELECT * FROM zsjk1 ORDER BY rowid"), before);

    // Phases: the same name within a set is refused, in another set allowed.
    select(QStringLiteral("甲"), QStringLiteral("审计实施"));
    dialogs->answerInput(QStringLiteral("审计准备"));
    window->addPhase();
    EXPECT_EQ(dialogs->last(), QStringLiteral("模板名重复"));
    dialogs->answerInput(QStringLiteral("负债权益"));
    window->addPhase();
    select(QStringLiteral("甲"), QStringLiteral("负债权益"));
    dialogs->answerInput(QStringLiteral("资产类"));
    window->renamePhase();
    // The added phase shares number 3 with 审计实施 but was inserted later, so it stands between that
    // and 审计报告. Renaming keeps its row and number, and so its place.
    EXPECT_TRUE(tree().first().endsWith(QStringLiteral("审计实施,资产类,审计报告")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("甲/资产类")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("甲/负债权益")));
    select(QStringLiteral("甲"), QStringLiteral("资产类"));
    dialogs->answerInput(QStringLiteral("审计实施"));
    window->renamePhase();
    EXPECT_EQ(dialogs->last(), QStringLiteral("模板名重复"));

    // 当前模板刷新 wants the set, not a phase.
    window->BitBtn2Click();
    // The refused rename left a phase selected, so the click ends with this message and opens no
    // rebuild window.
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选择当前模板名称"));
}

TEST_F(TemplateSetEditorTest, RenameMovesTheFolderAndBothTablesOrNothing)
{
    const QStringList index = indexOf(delivered);
    // Two empty lists would also compare equal, and the checks below would then prove nothing.
    ASSERT_FALSE(index.isEmpty());
    select(delivered);
    dialogs->answerInput(QStringLiteral("新底稿"));
    window->renameSet();
    EXPECT_EQ(indexOf(QStringLiteral("新底稿")), index);
    EXPECT_TRUE(indexOf(delivered).isEmpty());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("新底稿/审计实施")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + delivered));

    // A failed update puts the folder back.
    system->exec("CREATE TEMP TRIGGER fail BEFORE UPDATE ON zsjk2 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // A TEMP trigger exists only on the connection that made it; it takes effect because the
    // window works through the same one.
    select(QStringLiteral("新底稿"));
    dialogs->answerInput(QStringLiteral("第三"));
    window->renameSet();
    // The update of zsjk1 runs before the one that fails, so this also shows that the first table
    // was rolled back.
    EXPECT_EQ(indexOf(QStringLiteral("新底稿")), index);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("新底稿/审计实施")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("第三")));
}

TEST_F(TemplateSetEditorTest, DeletionsAskFirstAndTakeFolderAndRowsTogether)
{
    const QStringList index = indexOf(delivered);
    select(delivered, QStringLiteral("审计实施"));
    const int files = window->FileListBox2->count();
    // The file case below takes item(0), which is null in an empty list.
    ASSERT_GT(files, 0);

    // folder stays empty for the file case, where no whole folder is at stake.
    struct Case {
        const char *what;
        std::function<void()> run;
        QString folder;
    };
    // The first two cases use the phase selected above. The last selects the set itself, because
    // deleteSet returns without asking while a phase is selected.
    const Case cases[] = {
        {"file", [&] { window->FileListBox2->item(0)->setSelected(true); window->deleteFiles(); }, {}},
        {"phase", [&] { window->deletePhase(); }, root + delivered + QStringLiteral("/审计实施")},
        {"set", [&] { select(delivered); window->deleteSet(); }, root + delivered},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        dialogs->answer(Answer::No);
        k.run();
        EXPECT_EQ(dialogs->shown.last().kind, ui::Dialogs::Kind::Question);
        EXPECT_EQ(indexOf(delivered), index);
        if (!k.folder.isEmpty())
            EXPECT_TRUE(QFileInfo(k.folder).isDir());
    }
    // The set case moved the selection. Selecting the phase again reads its folder anew, so the
    // count shows that no file was lost.
    select(delivered, QStringLiteral("审计实施"));
    EXPECT_EQ(window->FileListBox2->count(), files);

    dialogs->answer(Answer::Yes);
    window->deletePhase();
    EXPECT_FALSE(QFileInfo::exists(root + delivered + QStringLiteral("/审计实施")));
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zsjk2 WHERE mbmc = ?1 AND sjjdname = ?2",
                             {delivered, QStringLiteral("审计实施")})
                  .toInt(),
              0);
    select(delivered);
    dialogs->answer(Answer::Yes);
    window->deleteSet();
    EXPECT_TRUE(indexOf(delivered).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + delivered));
}

TEST_F(TemplateSetEditorTest, DroppedFilesReplaceAndTheRebuildNumbersThePhases)
{
    const QString outside = install.tempPath() + QStringLiteral("/外来/");
    QDir().mkpath(outside);
    // The text "new" is what tells a copied file from one that was there before under the same
    // name.
    for (const QString &name : {QStringLiteral("说明.docx"), QStringLiteral("审计业务约定书@.docx")}) {
        QFile f(outside + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new");
    }
    select(delivered, QStringLiteral("审计准备"));
    // Calls the step in which a drop on the phase's list ends, so no drag events have to be made
    // up.
    window->dropFiles({outside + QStringLiteral("说明.docx"), outside + QStringLiteral("审计业务约定书@.docx")});
    QFile replaced(root + delivered + QStringLiteral("/审计准备/审计业务约定书@.docx"));
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), "new");
    EXPECT_FALSE(window->FileListBox2->findItems(QStringLiteral("说明.docx"), Qt::MatchExactly).isEmpty());

    select(delivered, QStringLiteral("审计实施"));
    dialogs->answerInput(QStringLiteral("负债权益"));
    window->addPhase();
    window->BitBtn1Click();
    // If anything was shown, the last must be the input box for the phase name: the rebuild
    // brought up no message of its own.
    EXPECT_TRUE(dialogs->shown.isEmpty() || dialogs->shown.last().kind == ui::Dialogs::Kind::Input);
    EXPECT_EQ(tree().first(),
              delivered + QStringLiteral(":审计准备,会计报表,审计实施,负债权益,审计报告"));
    EXPECT_EQ(system->scalar("SELECT onlyone FROM zsjk1 WHERE mbmc = ?1 AND bookname = ?2",
                             {delivered, QStringLiteral("说明")})
                  .toInt(),
              2);
    // The index has the book as 说明 while its file now ends in "@": the rebuild changes file names
    // as well as rows.
    EXPECT_TRUE(QFileInfo::exists(root + delivered + QStringLiteral("/审计准备/说明@.docx")));
}

TEST_F(TemplateSetEditorTest, AdtoolEditsSetsPhasesAndFiles)
{
    // Puts the installation and the template command in front, so each call names only what it
    // edits.
    auto tool = [&](QStringList args) {
        return testkit::runAdtool(QStringList{"--home", install.root(), "template"} + args);
    };
    auto r = tool({"set", "add", QStringLiteral("甲")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("甲\t审计准备、会计报表、审计实施、审计报告")));
    EXPECT_EQ(tool({"set", "add", QStringLiteral("甲")}).err.trimmed(), QStringLiteral("模板名重复"));
    r = tool({"phase", "--set", QStringLiteral("甲"), "rename", QStringLiteral("审计实施"), QStringLiteral("实施")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("甲/实施")).isDir());
    const QString file = install.tempPath() + QStringLiteral("/函证.docx");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    r = tool({"files", "--set", QStringLiteral("甲"), "--phase", QStringLiteral("实施"), "add", file});
    // The phase was empty before, so the listing printed after the addition is this one file.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("函证.docx"));
    // Without --yes a deletion is refused with code 2; the set's folder is still there after the
    // same refusal below.
    EXPECT_EQ(tool({"files", "--set", QStringLiteral("甲"), "--phase", QStringLiteral("实施"), "delete",
                    QStringLiteral("函证.docx")})
                  .code,
              2);
    EXPECT_EQ(tool({"set", "delete", QStringLiteral("甲")}).code, 2);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("甲")).isDir());
    r = tool({"set", "delete", QStringLiteral("甲"), "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("甲")));
    EXPECT_TRUE(indexOf(QStringLiteral("甲")).isEmpty());
}

} // namespace
