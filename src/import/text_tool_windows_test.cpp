/*
 * Drives the import windows through their own widgets and checks the messages they show, the
 * schema.ini they write and the rows they put into databases. Widgets are looked up by object
 * name, such as Button1 or Edit1, so those names are part of what the tests depend on. A
 * ScriptedDialogsGuard takes the place of the user at message and input dialogs: a test queues an
 * answer before the click and reads the latest message after it. Input files and databases live in
 * temporary folders, prepared before a window is pointed at them. Pictures are taken only when
 * AD_SCREENSHOT_DIR is set.
 */
#include "import/text_tool_windows.h"

#include "import/text_definition_windows.h"

#include "import/data_source_connector.h"
#include "import/delivered_templates.h"
#include "testkit/temp_install.h"
#include "import/odbc_setup_window.h"

#include "import/import_test_support.h"
#include "platform/sys/encoding.h"
#include "sampledata/sample_books.h"
#include "testkit/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// ASSERT_TRUE needs a function that returns void, and it leaves only this helper: after a failed
// write the calling test is marked failed but runs on.
void writeGb(const QString &path, const QString &text) { ASSERT_TRUE(test_support::writeGb18030(path, text)); }

// Decoding first lets the tests compare with ordinary Unicode strings instead of GB18030 bytes.
QString readGb(const QString &path) { return sys::fromGb18030(test_support::fileBytes(path)); }

} // namespace

// Follows one file from the refusal without a separator, through the tested section and its
// preview, to a width changed by hand and saved.
TEST(SchemaWindow, TestsAFileAndSavesHandEditedWidths)
{
    // Declared ahead of the window, so the scripted dialogs are still in place when the window is
    // destroyed.
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir dir;
    writeGb(dir.filePath("pz.txt"), QStringLiteral("PZH,ZY,JE\r\n1,收款,12.50\r\n2,付款,3.00\r\n"));
    Tzsetschemaf1 w;
    w.setFolder(dir.path());
    w.selectFile(0);
    auto *current = w.findChild<QPushButton *>("Button6");
    current->click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选取字段分隔符"));
    // The refusal has to come before any writing; a section without a chosen separator must not
    // reach the folder.
    EXPECT_FALSE(QFile::exists(dir.filePath("schema.ini")));

    w.chooseSeparator(SchemaSettings::Separator::Comma);
    current->click();
    // Only the end of the file is compared, so the section name and the settings above the columns
    // may vary without failing here. The two text columns get Char, and the one holding 12.50 and
    // 3.00 gets float.
    EXPECT_TRUE(readGb(dir.filePath("schema.ini")).endsWith("Col1=F1  Char Width 20\r\nCol2=F2  Char Width 20\r\nCol3=F3  float\r\n"));
    // The preview reads the file by the new section: the header is a row.
    auto *preview = w.findChild<QTableWidget *>("DBGrid1");
    // One header line and two records give 3 rows. Indexes start at 0, so item(1, 1) is the second
    // column of the first record.
    EXPECT_EQ(preview->rowCount(), 3);
    EXPECT_EQ(preview->item(1, 1)->text(), QStringLiteral("收款"));

    // Hand-edited width of the second field, then saved.
    auto *fields = w.findChild<QListWidget *>("ListBox1");
    ASSERT_EQ(fields->count(), 3);
    fields->setCurrentRow(1);
    EXPECT_EQ(w.findChild<QComboBox *>("ComboBox1")->currentText(), QStringLiteral("字符"));
    auto *width = w.findChild<QLineEdit *>("Edit2");
    width->setText("40");
    // setText() does not emit textEdited, which Qt sends only for user typing, so the signal is
    // raised by hand to make the window take the new width.
    emit width->textEdited("40");
    w.findChild<QPushButton *>("Button1")->click();
    // The 40 entered for F2 is written as 50, while F1 and F3 keep the definitions from the test
    // run.
    EXPECT_TRUE(readGb(dir.filePath("schema.ini")).endsWith("Col1=F1  Char Width 20\r\nCol2=F2  Char Width 50\r\nCol3=F3  float\r\n"))
        << readGb(dir.filePath("schema.ini")).toStdString();
    // The file has been written twice by now, by Button6 and by Button1; the second write must
    // replace the section, not append another.
    EXPECT_EQ(readGb(dir.filePath("schema.ini")).count("[pz.txt]"), 1);
}

// Checks the order of refusals and that a file which does not fit the layout leaves no rows
// behind, then imports one that does.
TEST(TextToDatabaseWindow, BatchImportNeedsADatabaseAndReportsWhatItImported)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::TempInstall install;
    const QString books = install.tempPath() + "/books";
    ad::sampledata::Options o;
    o.lines = ad::sampledata::kTinyLines;
    ad::sampledata::generateFolder(o, ad::sampledata::Format::Text, books);
    ASSERT_TRUE(QFile::copy(DataSourceConnector::textTemplateDatabase(install.dataPath(), delivered::Text),
                            books + "/target.db"));
    // QFile::copy carries the permissions over, so a read-only template would yield a copy the
    // import could not write to.
    QFile::setPermissions(books + "/target.db", QFile::permissions(books + "/target.db") | QFile::WriteOwner);

    Tzplaccessf w;
    w.setTextFolder(books);
    w.setDatabaseFolder(books);
    // target.db lies in the same folder and must not be counted among the text files.
    ASSERT_EQ(w.textFiles()->count(), 2);  // KMK.TXT, PZK.TXT
    w.findChild<QLineEdit *>("Edit1")->setText("PZK");
    w.findChild<QCheckBox *>("CheckBox1")->setChecked(true);
    // With CheckBox2 ticked the text files need no selection, so the missing database is what the
    // first click reports.
    w.findChild<QCheckBox *>("CheckBox2")->setChecked(true);
    auto *import = w.findChild<QPushButton *>("Button1");
    import->click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择要导入的数据库"));

    w.databases()->setCurrentRow(0);
    import->click();
    // The accounts have four fields where the voucher layout has eight: the
    // file is refused by its line, not taken with half its fields empty.
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("KMK.TXT 第 2 行只有 4 个字段"))) << dialogs->last().toStdString();
    // This connection stays open during the next import and afterwards reads the rows that import
    // wrote.
    auto target = db::Database::open(books + "/target.db");
    // A missing table and an empty one are both accepted. The existence test comes first so that
    // the count is not run on a table that was never created.
    EXPECT_TRUE(!target->tableExists("KMK") || target->scalar("SELECT COUNT(*) FROM KMK").toInt() == 0);

    // Unticking CheckBox2 makes the selection count again; with only PZK.TXT selected, KMK.TXT
    // cannot fail this run.
    w.findChild<QCheckBox *>("CheckBox2")->setChecked(false);
    w.textFiles()->clearSelection();
    w.textFiles()->findItems("PZK.TXT", Qt::MatchFixedString).value(0)->setSelected(true);
    import->click();
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("已导入："))) << dialogs->last().toStdString();
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("PZK.TXT → PZK"))) << dialogs->last().toStdString();
    // The number of vouchers depends on the sample generator, so only the presence of rows is
    // checked.
    EXPECT_GT(target->scalar("SELECT COUNT(*) FROM PZK").toInt(), 0);
}

// 导入向导 opens the real layout editor on the chosen database; the layout
// saved there is what 批量导入 then uses for every file.
TEST(TextToDatabaseWindow, ImportWizardDefinesTheLayoutThatBatchImportUses)
{
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("text"));
    QDir().mkpath(dir.filePath("db"));
    const QString header = QStringLiteral("PZRQ\tPZH\tZY\tKMDM\tJFJE\tDFJE\r\n");
    writeGb(dir.filePath("text/pz01.txt"), header + QStringLiteral("20240105\t0001\t收到货款\t1002\t1200.50\t0.00\r\n"
                                                                    "20240105\t0001\t收到货款\t1122\t0.00\t1200.50\r\n"));
    writeGb(dir.filePath("text/pz02.txt"), header + QStringLiteral("20240210\t0007\t支付运费\t6601\t80.00\t0.00\r\n"
                                                                    "20240210\t0007\t支付运费\t1002\t0.00\t80.00\r\n"
                                                                    "20240211\t0008\t提现\t1001\t500.00\t0.00\r\n"));
    const QString target = dir.filePath("db/target.db");
    // Created before the window is given the folder, because row 0 of the database list is
    // expected to be this file.
    db::Database::open(target, db::Database::Mode::Create);

    Tzplaccessf w;
    w.setTextFolder(dir.filePath("text"));
    w.setDatabaseFolder(dir.filePath("db"));
    ASSERT_EQ(w.textFiles()->count(), 2);
    auto *spec = w.findChild<QLineEdit *>("Edit1");
    auto *wizard = w.findChild<QPushButton *>("Button3");
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->text(), QStringLiteral("导入向导"));

    // The real editor, driven as a user would: fields from the first file,
    // then 确定; optionally photographed for the documentation.
    QStringList opened;
    bool save = true;
    // Captures by reference, so changing save between clicks decides how the next editor run ends,
    // and opened gains one entry for each run, such as "target.db:凭证".
    w.editLayout = [&](const QString &database, const QString &layout) {
        opened << QFileInfo(database).fileName() + ":" + layout;
        TextLayoutEditor editor(database, layout, dir.filePath("text"), &w);
        // Delimiter, header and file are chosen before fieldsFromFile(), which derives the fields
        // from that file. Index 0 matches the tabs written into the samples above.
        editor.delimiterBox()->setCurrentIndex(0);  // 制表符
        editor.headerBox()->setChecked(true);
        editor.fileBox()->setCurrentIndex(0);
        editor.fieldsFromFile();
        if (const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR"); !out.isEmpty()) {
            editor.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(editor.grab().save(out + "/text_to_database_layout_editor.png"));
        }
        // The editor is not run with exec(), so nothing blocks here; clicking the button closes
        // the dialog and sets the result read on the next line.
        editor.findChild<QPushButton *>(save ? "OkButton" : "CancelButton")->click();
        return editor.result() == QDialog::Accepted;
    };

    wizard->click();
    // An empty log proves that the refusal came before the editor callback was reached.
    EXPECT_TRUE(opened.isEmpty()) << "no database chosen: asked for one";
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择要定义导入规格的数据库"));

    w.databases()->setCurrentRow(0);
    auto *import = w.findChild<QPushButton *>("Button1");
    w.findChild<QCheckBox *>("CheckBox1")->setChecked(true);
    w.findChild<QCheckBox *>("CheckBox2")->setChecked(true);
    // The new database holds no layout called PZ, so a filled name field alone is not enough for
    // an import.
    spec->setText("PZ");
    import->click();
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("请先用导入向导定义"))) << dialogs->last().toStdString();

    // Without a name the wizard asks for one; cancelling the question or the
    // editor leaves the field as it was.
    spec->clear();
    // A null string stands for a question left without an answer; the wizard must then stop before
    // opening the editor.
    dialogs->inputs.enqueue(QString());
    wizard->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(dialogs->last(), QStringLiteral("导入规格名称不能为空"));
    // Now the name is given but the editor is cancelled: the callback runs and returns false, and
    // the name must not be copied into the field.
    save = false;
    dialogs->answerInput(QStringLiteral("凭证"));
    wizard->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("target.db:凭证")});
    EXPECT_TRUE(spec->text().isEmpty());

    save = true;
    // The surrounding blanks must be gone both in the name passed to the editor and in the field
    // filled after saving.
    dialogs->answerInput(QStringLiteral(" 凭证 "));
    wizard->click();
    EXPECT_EQ(opened.last(), QStringLiteral("target.db:凭证"));
    EXPECT_EQ(spec->text(), QStringLiteral("凭证"));

    // A name already in the field is edited without asking.
    const int asked = dialogs->shown.size();
    wizard->click();
    // Three runs so far: one cancelled, one saved, and this one. The unchanged dialog count shows
    // that the name in the field was used without a question.
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(dialogs->shown.size(), asked);

    import->click();
    // The header line is not counted: pz01.txt has three lines and gives 2 rows. The table takes
    // the file's name without its extension.
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("pz01.txt → pz01（2 行）"))) << dialogs->last().toStdString();
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("pz02.txt → pz02（3 行）"))) << dialogs->last().toStdString();
    auto database = db::Database::open(target);
    // The leading zeros must survive, so PZH has to be stored as text; as a number it would come
    // back as 8.
    EXPECT_EQ(database->scalar("SELECT PZH FROM pz02 WHERE ZY = '提现'").toString(), QStringLiteral("0008"));
    // 80.00 + 0.00 + 500.00 = 580.00 over the three records of pz02, which also shows that the
    // amounts were read as numbers.
    EXPECT_DOUBLE_EQ(database->scalar("SELECT SUM(JFJE) FROM pz02").toDouble(), 580.0);
    EXPECT_DOUBLE_EQ(database->scalar("SELECT SUM(DFJE) FROM pz01").toDouble(), 1200.5);

    if (const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR"); !out.isEmpty()) {
        w.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(out + "/text_to_database_wizard.png"));
    }
}

// Pictures of the three windows on the generated text sample, for the
// documentation: AD_SCREENSHOT_DIR=docs/screenshots xvfb-run -a ad_import_test
// --gtest_filter=TextToolWindows.*
TEST(TextToolWindows, Screenshots)
{
    // Without a target folder the test is reported as skipped, not failed, and no window is
    // created.
    const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "AD_SCREENSHOT_DIR not set";
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir dir;
    namespace sd = ad::sampledata;
    sd::Options o;
    o.lines = sd::kTinyLines;
    sd::generateFolder(o, sd::Format::Text, dir.filePath("text"));
    sd::generateFolder(o, sd::Format::Dbase, dir.filePath("dbf"));
    // Removes any schema.ini that came with the sample, so the picture shows the result of the
    // clicks below.
    QFile::remove(dir.filePath("text/schema.ini"));

    Tzsetschemaf1 schema;
    schema.setFolder(dir.filePath("text"));
    schema.chooseSeparator(SchemaSettings::Separator::Tab);
    schema.selectFile(2);
    schema.findChild<QPushButton *>("Button6")->click();
    schema.findChild<QListWidget *>("ListBox1")->setCurrentRow(3);
    schema.show();
    // Lets the pending show and layout events run, so that grab() captures a finished window.
    QCoreApplication::processEvents();
    EXPECT_TRUE(schema.grab().save(out + "/schema_ini_writer.png"));

    // The batch forms keep a reference to this database, so it is declared before them and
    // outlives them.
    auto project = db::Database::openMemory();
    Tzinputtxtf1 txt(*project);
    txt.setFolder(dir.filePath("text"));
    txt.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(txt.grab().save(out + "/batch_text_import.png"));

    Tzinputdbff1 dbf(*project);
    dbf.setFolder(dir.filePath("dbf"));
    dbf.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dbf.grab().save(out + "/batch_dbf_import.png"));

    Tzplaccessf toDatabase;
    toDatabase.setTextFolder(dir.filePath("text"));
    toDatabase.setDatabaseFolder(dir.filePath("text"));
    toDatabase.textFiles()->setCurrentRow(1);
    // setCurrentRow() sends no click signal, so the handler is called directly to fill the text
    // viewer.
    toDatabase.FileListBox1Click();
    toDatabase.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(toDatabase.grab().save(out + "/text_files_to_database.png"));

    import::TlszqdF drivers;
    drivers.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(drivers.grab().save(out + "/odbc_driver_setup.png"));
}

// Every button of the schema writer, the DBF batch import and the driver
// set-up either acts or says why not, clicked on the shown window.
TEST(TextToolWindows, ButtonsWithNothingChosenSayWhy)
{
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir dir;
    // Clearing the record first keeps a message from an earlier click from passing as the answer
    // to this one. The lambda returns a value, which rules out ASSERT, hence the separate null
    // check before the click. A simulated mouse click also requires the button to be reachable on
    // the shown window.
    const auto click = [&](QWidget &w, const char *name) {
        dialogs->shown.clear();
        auto *b = w.findChild<QPushButton *>(name);
        EXPECT_TRUE(b && b->isVisible()) << name;
        if (b)
            QTest::mouseClick(b, Qt::LeftButton);
        return dialogs->last();
    };

    Tzsetschemaf1 schema;
    schema.show();
    const QString noFolder = QStringLiteral("请先点“选路径”，选择文本文件所在的文件夹");
    // 全部文件测试, 当前文件测试, 保存当前文件规格, 增加字段, 删除字段 before 选路径.
    for (const char *button : {"Button2", "Button6", "Button1", "Button3", "Button5"})
        EXPECT_EQ(click(schema, button), noFolder) << button;
    // A folder without text files is named.
    schema.setFolder(dir.path());
    EXPECT_EQ(click(schema, "Button2"),
              QStringLiteral("文件夹“%1”中没有文本文件，请重新选路径").arg(QDir::toNativeSeparators(dir.path())));
    // A folder of text files with none chosen: the per-file buttons ask for one.
    namespace sd = ad::sampledata;
    sd::Options o;
    o.lines = sd::kTinyLines;
    sd::generateFolder(o, sd::Format::Text, dir.filePath("text"));
    schema.setFolder(dir.filePath("text"));
    for (const char *button : {"Button6", "Button1", "Button3", "Button5"})
        EXPECT_EQ(click(schema, button), QStringLiteral("请先在文本文件来源中选择一个文件")) << button;
    // The separator is the last thing missing. Button2 works on the whole folder, so it succeeds
    // although no file is chosen.
    schema.chooseSeparator(SchemaSettings::Separator::Tab);
    EXPECT_TRUE(click(schema, "Button2").startsWith(QStringLiteral("完成规格已写入")));

    // 批量转入: 执行, 批量导入 and 导入向导 with nothing chosen, and again
    // once a ctrl-click has taken the selection off the chosen database.
    QDir().mkpath(dir.filePath("db"));
    db::Database::open(dir.filePath("db/target.db"), db::Database::Mode::Create);
    Tzplaccessf toDatabase;
    toDatabase.setTextFolder(dir.filePath("text"));
    toDatabase.setDatabaseFolder(dir.filePath("db"));
    toDatabase.show();
    ASSERT_GT(toDatabase.textFiles()->count(), 0);
    ASSERT_EQ(toDatabase.databases()->count(), 1);
    const struct {
        const char *button, *says;
    } transfers[] = {{"Button2", "请先选择要处理的文本文件"},
                     {"Button1", "请先选择要导入的数据库"},
                     {"Button3", "请先选择要定义导入规格的数据库"}};
    for (const auto &t : transfers)
        EXPECT_EQ(click(toDatabase, t.button), QString::fromUtf8(t.says)) << t.button;
    QListWidget *databases = toDatabase.databases();
    // visualItemRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QPoint onTarget = databases->visualItemRect(databases->item(0)).center();
    QTest::mouseClick(databases->viewport(), Qt::LeftButton, {}, onTarget);
    // A ctrl-click takes off the selection but leaves the current row at 0. A window that looked
    // only at the current row would still use this database; the two asserts confirm that the
    // state was reached.
    QTest::mouseClick(databases->viewport(), Qt::LeftButton, Qt::ControlModifier, onTarget);
    ASSERT_EQ(databases->currentRow(), 0);
    ASSERT_TRUE(databases->selectedItems().isEmpty());
    for (const auto &t : transfers)
        if (QByteArray(t.button) != "Button2")
            EXPECT_EQ(click(toDatabase, t.button), QString::fromUtf8(t.says)) << t.button << " with the selection taken off";
    // A database chosen but no text file selected, then no layout name.
    QTest::mouseClick(databases->viewport(), Qt::LeftButton, {}, onTarget);
    // Each step from here supplies just one missing thing, which pins the order of the checks:
    // database, then text files, then layout name.
    EXPECT_EQ(click(toDatabase, "Button1"), QStringLiteral("请先选择文本文件，或选中“来源中的文本文件全部转入”"));
    // Ticking CheckBox2 stands in for a selection, so the empty layout name becomes the next
    // obstacle.
    toDatabase.findChild<QCheckBox *>("CheckBox2")->setChecked(true);
    EXPECT_EQ(click(toDatabase, "Button1"), QStringLiteral("请输入导入规格名称（可用“导入向导”定义）"));
    // 执行 with files chosen but nothing to strip.
    toDatabase.textFiles()->selectAll();
    toDatabase.findChild<QCheckBox *>("CheckBox3")->setChecked(false);
    EXPECT_EQ(click(toDatabase, "Button2"), QStringLiteral("请设置首行要去掉的行数，或选中“标准格式”"));

    // DBF文件批量转入 → 执行 on a folder without DBF files.
    auto project = db::Database::openMemory();
    Tzinputdbff1 dbf(*project);
    // This folder holds only the subfolders text and db, with no DBF file directly in it.
    dbf.setFolder(dir.path());
    dbf.show();
    EXPECT_EQ(click(dbf, "Button1"),
              QStringLiteral("文件夹“%1”中没有DBF文件，请在左边选择DBF文件所在的文件夹").arg(QDir::toNativeSeparators(dir.path())));

    // 设置驱动 with no driver name, with and without 登记驱动程序.
    import::TlszqdF drivers;
    drivers.show();
    auto *name = drivers.findChild<QComboBox *>("ComboBox2");
    ASSERT_NE(name, nullptr);
    // Both the list choice and the typed text are emptied, so no driver name is left from either
    // source.
    name->setCurrentIndex(-1);
    name->setEditText({});
    EXPECT_EQ(click(drivers, "Button1"), QStringLiteral("未能完成设置：\n请选择或输入驱动名称"));
    auto *registerDriver = drivers.findChild<QCheckBox *>("CheckBox1");
    // Aims near the left edge, at the box itself, because a click in the middle of a stretched
    // check box can miss its active area.
    QTest::mouseClick(registerDriver, Qt::LeftButton, {}, QPoint(8, registerDriver->height() / 2));
    ASSERT_TRUE(registerDriver->isChecked());
    // With registration ticked the message asks only for typing a name, no longer for choosing
    // one.
    EXPECT_EQ(click(drivers, "Button1"), QStringLiteral("未能完成设置：\n请输入驱动名称"));
}
