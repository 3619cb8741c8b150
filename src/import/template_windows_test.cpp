// The windows of the template library, exchange, step hub, file
// pre-processing and replacement builder as a user sees them; each is also
// saved as a picture.
#include "import/conversion_run.h"
#include "import/delivered_templates.h"
#include "import/template_library.h"
#include "import/data_source_connector.h"
#include "testkit/adtool_run.h"
#include "import/file_copy_window.h"
#include "testkit/flow_test_fixture.h"
#include "import/replacement_builder_window.h"
#include "flow/step_hub_window.h"
#include "import/template_library_window.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Events are processed between show() and grab() so that layout and painting are done before the
// picture is taken. Without AD_BINARY_DIR the pictures go to the temporary folder.
void picture(QWidget &w, const QString &name)
{
    w.show();
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(dir);
    w.grab().save(dir + "/" + name + ".png");
}

// The texts come in the order of the child objects, not by screen position, so a comparison with a
// fixed list also pins that order.
QStringList buttonTexts(QWidget &w)
{
    QStringList out;
    for (auto *b : w.findChildren<QPushButton *>())
        out << b->text();
    return out;
}

// A template that projects use: adtool refuses to delete it, the window
// asks naming the projects (否 keeps it); once it is gone the project's
// 数据转换 and its data-source check say so by name.
TEST(TemplateWindows, DeletingATemplateInUseNamesItsProjects)
{
    FlowProject p;
    p.registerOther();
    testkit::ScriptedDialogsGuard dialogs;
    const QString unused = QStringLiteral("无人使用的模板");
    // The copy has the same content but no project naming it, which gives the case where the
    // question must list nobody.
    TemplateLibrary(*p.system).copy(delivered::Dbase, unused);

    // The command-line part runs only where the tool has been built; the window checks below do
    // not depend on it.
    if (QFileInfo::exists(testkit::adtoolPath())) {
        // Even with --yes the tool must refuse, exit with 1 and name both projects on its error
        // output.
        const testkit::ToolRun r =
            testkit::runAdtool({"--home", p.install.root(), "template", "delete", delivered::Dbase, "--yes"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("样本公司")) && r.err.contains(QStringLiteral("乙公司")))
            << r.err.toStdString();
        EXPECT_TRUE(TemplateLibrary(*p.system).exists(delivered::Dbase));
    }

    Tzmbglf1 library(*p.system, p.install.dataPath());
    library.show();
    auto *remove = library.findChild<QPushButton *>("Button2");
    ASSERT_NE(remove, nullptr);
    // The order of the cases matters: the template in use is first declined and only deleted at
    // the end, since after a deletion there would be nothing left to ask about.
    struct Case {
        const char *name;
        QString mbmc;
        ui::Dialogs::Answer answer;
        bool namesProjects;
        bool deleted;
    } cases[] = {
        {"in use, 否", delivered::Dbase, ui::Dialogs::Answer::No, true, false},
        {"unused, 是", unused, ui::Dialogs::Answer::Yes, false, true},
        {"in use, 是", delivered::Dbase, ui::Dialogs::Answer::Yes, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        library.selectName(c.mbmc);
        // The answer has to be set before the click, because the question is asked and answered
        // while the click is being handled.
        dialogs->answer(c.answer);
        QTest::mouseClick(remove, Qt::LeftButton);
        const QString asked = dialogs->last();
        EXPECT_TRUE(asked.contains(QStringLiteral("真的删除") + c.mbmc + QStringLiteral("模板吗?!"))) << asked.toStdString();
        // Compared with the flag rather than just expected, so the unused template also fails the
        // test if its question names both projects.
        EXPECT_EQ(asked.contains(QStringLiteral("样本公司")) && asked.contains(QStringLiteral("乙公司")), c.namesProjects)
            << asked.toStdString();
        EXPECT_EQ(TemplateLibrary(*p.system).exists(c.mbmc), !c.deleted);
    }
    // Nothing chosen: said, not skipped.
    library.grid()->setCurrentCell(-1, -1);
    // With no current row the click must lead to a message instead of a deletion question.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择要删除的模板"));

    // The project still names the deleted template.
    Tlzlf hub(*p.system, {p.install.root(), p.key, delivered::Dbase});
    hub.show();
    // The hub opens all the same and marks the missing template next to its name.
    EXPECT_EQ(hub.findChild<QLineEdit *>("Edit1")->text(), delivered::Dbase + QStringLiteral("（已删除）"));
    for (const char *button : {"Button1", "Button2", "Button3"}) {
        SCOPED_TRACE(button);
        // Cleared for each button, so that a message left by the previous one cannot pass for this
        // one's.
        dialogs->shown.clear();
        QTest::mouseClick(hub.findChild<QPushButton *>(button), Qt::LeftButton);
        EXPECT_TRUE(dialogs->last().contains(QStringLiteral("“标准DBF格式”已不存在"))) << dialogs->last().toStdString();
    }
    DataSourceConnector connector(*p.system);
    dialogs->shown.clear();
    // The other arguments are empty, so the template name alone has to lead to the failure,
    // reported by a negative result.
    EXPECT_LT(connector.opendatasource({}, {}, {}, {}, {}, delivered::Dbase), 0);
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("“标准DBF格式”已不存在"))) << dialogs->last().toStdString();
    // The message about a deleted template must replace the one for an unknown name, not merely be
    // similar to it.
    EXPECT_FALSE(dialogs->last().contains(QStringLiteral("没有名为 "))) << dialogs->last().toStdString();
}

TEST(TemplateWindows, LibraryAndItsDialogs)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    Tzmbglf1 library(*p.system, p.install.dataPath());
    EXPECT_EQ(library.windowTitle(), QStringLiteral("模板管理"));
    EXPECT_EQ(buttonTexts(library), QStringList({"导入模板(&I)", "导出模板(&O)", "增加模板(&A)", "删除模板(&D)",
                                                 "复制模板(&C)", "替换模板", "模板说明(&R)"}));
    ASSERT_GE(library.grid()->rowCount(), 3);
    library.selectName(delivered::Dbase);
    // Setting the item's text stands in for typing in the cell. No save step follows, so the edit
    // itself has to reach MBXMK.SM.
    library.grid()->item(library.grid()->currentRow(), 2)->setText(QStringLiteral("DBF 文件夹"));
    EXPECT_EQ(p.system->scalar("SELECT SM FROM MBXMK WHERE MBMC = ?1", {delivered::Dbase}).toString(),
              QStringLiteral("DBF 文件夹"));
    picture(library, "template_library");

    // Adding through the window: the name is asked for, a namesake refused.
    dialogs->answerInput(delivered::Dbase);
    // The scripted name already exists, so the window must refuse it after asking.
    library.Button1Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("模板重名"));

    // The pairs window works through the library window, where selectName() above left
    // delivered::Dbase as the current row; the replacement below is checked on that template.
    Tlmbthvaf pairs(*p.system, &library);
    pairs.numberEdit()->setText("1");
    // The number is filled in and the old value is not, so the complaint can only concern the old
    // value.
    pairs.oldEdit()->clear();
    pairs.confirmClick();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请输入原值！"));
    pairs.oldEdit()->setText("PZ01.DBF");
    pairs.newEdit()->setText("PZ2003.DBF");
    pairs.confirmClick();
    // One row in all: the refused attempt before it stored nothing.
    EXPECT_EQ(pairs.grid()->rowCount(), 1);
    // The reverse case: the old value is still there and only the number is missing.
    pairs.numberEdit()->clear();
    pairs.confirmClick();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请输入序号！"));
    picture(pairs, "template_replacement_pairs");
    dialogs->answer(ui::Dialogs::Answer::Yes);
    pairs.replaceClick();
    // The pair turned PZ01.DBF into PZ2003.DBF in exactly one SJZK row of the template.
    EXPECT_EQ(p.system->scalar("SELECT count(*) FROM SJZK WHERE MBMC = ?1 AND KKMC = 'PZ2003.DBF'", {delivered::Dbase})
                  .toInt(),
              1);

    Treadff description(*p.system, delivered::Dbase);
    EXPECT_TRUE(description.text()->toPlainText().contains(QStringLiteral("凭证库")));
    picture(description, "template_description");

    // Export and import are checked as a pair: one name is moved to the right and written to
    // MB.db, and the import window must then offer exactly that one. OKBtnClick() has to run
    // before the import window is opened on the file.
    Tlmboutf out(*p.system, p.install.dataPath());
    out.sourceList()->item(0)->setSelected(true);
    out.moveSelected(true);
    EXPECT_EQ(out.chosen().size(), 1);
    picture(out, "template_export");
    out.OKBtnClick();
    Tlmbinf in(*p.system, p.install.dataPath() + "MB.db");
    EXPECT_EQ(in.sourceList()->count(), 1);
    picture(in, "template_import");
}

TEST(TemplateWindows, HubFileCopyAndBuilder)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    Tlzlf hub(*p.system, {p.install.root(), p.key, delivered::Dbase});
    EXPECT_EQ(hub.windowTitle(), QStringLiteral("数据转换"));
    EXPECT_EQ(hub.stepList()->count(), 6);
    picture(hub, "template_step_hub");

    // Inserted before the window is built, which then shows it as its single rule.
    p.system->execute("INSERT INTO filename (文件命名规则, 更改为, MBMC) VALUES ('PZ##.DBF', 'XX', ?1)", {delivered::Dbase});
    TWfilecopyF copy(*p.system, delivered::Dbase, QString::number(p.options.year));
    EXPECT_GT(copy.fileList()->count(), 0);
    EXPECT_EQ(copy.ruleGrid()->rowCount(), 1);
    // The mask narrows the file list at once, without a button. It is set back to "*.*" afterwards
    // so that the picture shows the full list.
    copy.maskEdit()->setText("KM*");
    EXPECT_EQ(copy.fileList()->count(), 2);  // KMK.DBF, KMYE.DBF
    copy.maskEdit()->setText("*.*");
    picture(copy, "file_preprocessing");

    // The conversion runs first, and the builder is then opened on the database of the same
    // project.
    ProjectConversion run;
    run.installPath = p.install.root();
    run.projectKey = p.key;
    run.templateName = delivered::Dbase;
    run.run();
    QPlainTextEdit memo;
    Tlupkf builder(*p.system, p.install.dataPath() + p.key + ".db", delivered::Dbase, 1, &memo);
    // Dropped texts have the form table(PHYSICAL)->field(PHYSICAL). The generated statement uses
    // the names in brackets: 凭证库(PZK)->科目编码(KMBH) becomes PZK.KMBH.
    builder.dropOnTree(QStringLiteral("凭证库(PZK)->科目名称(KMMC)"));
    builder.dropOnTree(QStringLiteral("科目库(KMK)->科目名称(KMMC)"));
    // Row -1 starts a new condition with this field on its left. The later drop with true and row
    // 0 fills the right side of the same condition.
    builder.dropOnConditions(QStringLiteral("凭证库(PZK)->科目编码(KMBH)"), false, -1);
    ASSERT_EQ(builder.conditionGrid()->rowCount(), 1);
    // Column 2 holds the operator; 等于 appears as "=" in the WHERE clause checked below.
    builder.conditionGrid()->item(0, 2)->setText(QStringLiteral("等于"));
    builder.dropOnConditions(QStringLiteral("科目库(KMK)->科目编码(KMBH)"), true, 0);
    builder.tableList()->setCurrentRow(1);
    picture(builder, "field_replacement_builder");
    builder.generateClick();
    EXPECT_TRUE(memo.toPlainText().contains(QStringLiteral("update PZK,KMK"))) << memo.toPlainText().toStdString();
    EXPECT_TRUE(memo.toPlainText().contains(QStringLiteral("WHERE  PZK.KMBH = KMK.KMBH"))) << memo.toPlainText().toStdString();
    // Generated text must count as a change to the memo, just as typed text would.
    EXPECT_TRUE(memo.document()->isModified());
}

} // namespace

// After a ctrl-click takes the selection off the current row no template
// looks chosen: 删除模板, 复制模板 and 模板说明 ask for one and touch nothing.
// Chosen again, the row shown is the one copied.
TEST(TemplateWindows, TheLibraryActsOnlyOnTheRowShownSelected)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    testkit::ScriptedDialogsGuard dialogs;
    Tzmbglf1 library(*system, install.dataPath());
    library.show();
    auto *grid = library.findChild<QTableWidget *>("DBGrid1");
    ASSERT_GT(grid->rowCount(), 1);
    const int rows = grid->rowCount();
    const QString second = grid->item(1, 0)->text();
    // visualItemRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // grid itself.
    const QPoint at = grid->visualItemRect(grid->item(1, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    // The plain click selects the row and the ctrl-click takes the selection off again, while the
    // row stays current. The two assertions below make sure this state was reached before the
    // buttons are tried.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_EQ(grid->currentRow(), 1);
    ASSERT_TRUE(grid->selectedItems().isEmpty());
    // Clears the earlier dialogs, clicks the named button and returns the last message, so a
    // result belongs to this click alone.
    auto click = [&](const char *name) {
        dialogs->shown.clear();
        QTest::mouseClick(library.findChild<QPushButton *>(name), Qt::LeftButton);
        return dialogs->last();
    };
    const struct {
        const char *button, *says;
    } cases[] = {{"Button2", "请先选择要删除的模板"}, {"Button5", "请先选择要复制的模板"}, {"Button6", "请先选择要查看说明的模板"}};
    for (const auto &c : cases) {
        EXPECT_EQ(click(c.button), QString::fromUtf8(c.says)) << c.button;
        // Exactly one dialog: neither a deletion question nor a prompt for a new name may follow
        // the message.
        EXPECT_EQ(dialogs->shown.size(), 1) << c.button << ": nothing asked beyond";
    }
    EXPECT_TRUE(TemplateLibrary(*system).exists(second));
    EXPECT_EQ(grid->rowCount(), rows);

    // The same point is still the second row, as nothing was added or removed in between.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    dialogs->answerInput(QStringLiteral("选中行的副本"));
    click("Button5");
    ASSERT_TRUE(TemplateLibrary(*system).exists(QStringLiteral("选中行的副本")));
    // Equal row counts in SJMB show that the structure came along with the name.
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM SJMB WHERE MBMC = ?1", {QStringLiteral("选中行的副本")}).toInt(),
              system->scalar("SELECT COUNT(*) FROM SJMB WHERE MBMC = ?1", {second}).toInt());
}

// 文件预处理: 删除 and 拷贝 say why they do nothing; 删除 takes the rule
// shown selected, not a current one a ctrl-click left unselected.
TEST(TemplateWindows, FilePreprocessingButtonsSayWhy)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    // Removes the template's existing rules, so that the grid starts empty and the messages about
    // missing rules can appear.
    system->execute("DELETE FROM filename WHERE MBMC = ?1", {delivered::Dbase});
    testkit::ScriptedDialogsGuard dialogs;
    TWfilecopyF copy(*system, delivered::Dbase, "2023");
    copy.show();
    auto click = [&](const char *name) {
        dialogs->shown.clear();
        QTest::mouseClick(copy.findChild<QPushButton *>(name), Qt::LeftButton);
        return dialogs->last();
    };
    // From here each step removes one obstacle so the next message comes up: no folder, a folder
    // that does not exist, no rules, and finally no matching file.
    copy.folderEdit()->clear();
    EXPECT_EQ(click("Button3"), QStringLiteral("请先选择要删除的规则"));
    EXPECT_EQ(click("Button1"), QStringLiteral("请先选择文件夹"));
    QTemporaryDir folder;
    copy.folderEdit()->setText(folder.filePath("无此文件夹"));
    EXPECT_EQ(click("Button1"), QStringLiteral("文件夹“%1”不存在，请重新选择").arg(folder.filePath("无此文件夹")));
    {
        // The inner block closes the file before the window reads the folder. KM01.DBF is chosen
        // because it does not match the rule PZ##.DBF set later.
        QFile f(folder.filePath("KM01.DBF"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    copy.setFolder(folder.path());
    EXPECT_EQ(click("Button1"), QStringLiteral("请先增加文件命名规则"));
    click("Button2");  // 增加: a blank rule, current and selected
    QTableWidget *grid = copy.ruleGrid();
    ASSERT_EQ(grid->rowCount(), 1);
    grid->item(0, 0)->setText("PZ##.DBF");
    EXPECT_EQ(click("Button1"), QStringLiteral("文件夹中没有文件符合命名规则，没有拷贝文件"));
    // Taken only now, since the rule's row did not exist before.
    const QPoint at = grid->visualItemRect(grid->item(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_TRUE(grid->selectedItems().isEmpty());
    EXPECT_EQ(click("Button3"), QStringLiteral("请先选择要删除的规则"));
    // The refused deletion left the current but unselected rule in the table.
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM filename WHERE MBMC = ?1", {delivered::Dbase}).toInt(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(click("Button3"), QStringLiteral("该记录已删除"));
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM filename WHERE MBMC = ?1", {delivered::Dbase}).toInt(), 0);
}

// The data source as the window finds it: a folder, the client's file in a
// folder (shown as that folder), a path written with backslashes; a path
// that is not there is named in the message.
TEST(TemplateWindows, FilePreprocessingShowsTheDataSourcesFolder)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    QTemporaryDir folder;
    {
        // An empty file is enough, as only the path counts here.
        QFile f(folder.filePath("books.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString shown = QDir::toNativeSeparators(folder.path());
    const struct {
        QString path, folder, message;
    } cases[] = {
        {folder.path(), shown, {}},
        {folder.filePath("books.db"), shown, {}},
        {folder.path() + "/", shown, {}},
        {folder.filePath("无此文件夹"), {}, QStringLiteral("文件路径找不到：") + folder.filePath("无此文件夹")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Set before the window is built, because the window takes its folder from SJLY while it
        // opens.
        system->execute("UPDATE SJLY SET PATH = ?1 WHERE MBMC = ?2", {c.path, delivered::Dbase});
        // A new guard for each case starts without earlier messages, so an empty expected message
        // means that no dialog came up.
        testkit::ScriptedDialogsGuard dialogs;
        TWfilecopyF copy(*system, delivered::Dbase, "2023");
        EXPECT_EQ(dialogs->last(), c.message);
        // Both paths are cleaned and brought to forward slashes, so a trailing slash or the
        // platform's separator makes no difference. For the missing folder only the message is
        // checked.
        if (!c.folder.isEmpty())
            EXPECT_EQ(QDir::cleanPath(QDir::fromNativeSeparators(copy.folderEdit()->text())),
                      QDir::cleanPath(folder.path()));
    }
}
