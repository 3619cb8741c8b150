/*
 * Checks the personnel password list from three sides: the adtool command line run as a child
 * process, the PasswordList class, and the password dialog driven through its buttons and grid.
 * The fixture opens mhsys.db in a temporary install and points adtool at the same install, so what
 * the tool writes is read back here straight from zpassword. Stored values are salted, so they are
 * checked with verifyPassword, not against a fixed string.
 */
#include "app/password_dialog.h"
#include "app/password_list.h"
#include "platform/db/database.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"
#include "testkit/process_end.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// Members go in reverse order of declaration, so the database handle is released before the
// install its file lies in.
class PasswordListTest : public ::testing::Test {
protected:
    void SetUp() override { system = db::Database::open(install.dataPath() + "mhsys.db"); }

    // Input reaches the tool on standard input; closing the write channel marks its end, so a tool
    // that reads to the end does not wait for more.
    testkit::ToolRun adtool(const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        p.start(testkit::adtoolPath(), QStringList{"--home", install.root()} + args);
        p.write(input);
        p.closeWriteChannel();
        return testkit::finish(p);
    }
    // A NULL mm reads as an empty string, the sign of a person without a password.
    QString storedFor(const QString &name)
    {
        return system->scalar("SELECT mm FROM zpassword WHERE name = ?1", {name}).toString();
    }

    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    db::DatabasePtr system;
};

} // namespace

TEST_F(PasswordListTest, AdtoolKeepsOnlySaltedHashes)
{
    ASSERT_EQ(adtool({"passwords", "set", "张三"}, "秘密pw123\n").code, 0);
    ASSERT_EQ(adtool({"passwords", "set", "李四"}, "秘密pw123\n").code, 0);
    auto listed = adtool({"passwords", "list"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(listed.out, "张三\t已设置\n李四\t已设置\n");
    EXPECT_FALSE(listed.out.contains("秘密"));

    const QString zhang = storedFor("张三"), li = storedFor("李四");
    EXPECT_TRUE(zhang.startsWith("$pbkdf2-sha256$"));
    EXPECT_FALSE(zhang.contains("pw123"));
    EXPECT_NE(zhang, li);  // salted: equal passwords, different hashes
    EXPECT_TRUE(app::PasswordList::verifyPassword("秘密pw123", zhang));
    // One digit off (124 for 123) must fail; a check that accepted everything would pass the line
    // above.
    EXPECT_FALSE(app::PasswordList::verifyPassword("秘密pw124", zhang));

    // Setting again replaces the hash instead of adding a row.
    ASSERT_EQ(adtool({"passwords", "set", "张三"}, "新口令\n").code, 0);
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zpassword WHERE name = '张三'").toInt(), 1);
    EXPECT_TRUE(app::PasswordList::verifyPassword("新口令", storedFor("张三")));

    EXPECT_EQ(adtool({"passwords", "delete", "张三"}).code, 0);
    EXPECT_EQ(adtool({"passwords", "list"}).out, "李四\t已设置\n");
    // An unknown name gives exit code 1 and a message on the error stream; the surplus argument
    // below gives 2.
    auto missing = adtool({"passwords", "delete", "王五"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("没有此人员：王五"));
    // The password never travels as an argument.
    EXPECT_EQ(adtool({"passwords", "set", "王五", "口令"}).code, 2);
}

TEST_F(PasswordListTest, ClearTextRowsAreHashedOnFirstOpen)
{
    // A list kept by an older version, passwords in the clear.
    system->exec("INSERT INTO zpassword (name, mm, bh) VALUES ('张三', 'abc', 1), ('李四', NULL, 2)");
    // The constructor alone does the hashing, so storedFor already sees the result. The NULL row
    // must stay empty, or rows() would report a password nobody set.
    app::PasswordList list(*system);
    EXPECT_TRUE(app::PasswordList::verifyPassword("abc", storedFor("张三")));
    EXPECT_TRUE(storedFor("李四").isEmpty());
    const auto rows = list.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].hasPassword);
    EXPECT_FALSE(rows[1].hasPassword);
}

TEST_F(PasswordListTest, DialogNumbersRowsShowsNoPasswordAndAlwaysCloses)
{
    system->exec("INSERT INTO zpassword (name, mm, bh) VALUES ('甲', 'abc', 1), ('乙', NULL, 2), ('丙', NULL, 7)");
    app::Tzpasswordf2 form(*system);
    EXPECT_EQ(form.Edit1()->echoMode(), QLineEdit::Password);
    form.Button1Click();
    // One past the highest number: 7 gives 8, where counting the three rows would give 4.
    EXPECT_EQ(system->scalar("SELECT MAX(bh) FROM zpassword").toInt(), 8);

    // A name typed into the new row, then a password in the masked editor.
    QTableWidget *grid = form.DBGrid1();
    ASSERT_EQ(grid->rowCount(), 4);
    // Rows count from 0, so the new one is row 3. It is made current because Button4Click has to
    // store the password for this person.
    grid->item(3, 0)->setText("丁");
    grid->setCurrentCell(3, 0);
    form.Edit1()->setText("丁的口令");
    form.Button4Click();
    EXPECT_TRUE(form.Edit1()->text().isEmpty());
    EXPECT_TRUE(app::PasswordList::verifyPassword("丁的口令", storedFor("丁")));
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            EXPECT_NE(grid->item(r, c)->text(), "abc");
            EXPECT_FALSE(grid->item(r, c)->text().startsWith("$pbkdf2"));
        }
    EXPECT_EQ(grid->item(0, 1)->text(), "已设置");
    EXPECT_EQ(grid->item(1, 1)->text(), "未设置");

    // A name typed and not yet confirmed is kept when the dialog closes.
    form.show();
    form.Button1Click();
    // Button1Click leaves an in-place editor open for the new name; it is the line edit in the
    // viewport that is not hidden.
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
        if (!e->isHidden())
            editor = e;
    ASSERT_NE(editor, nullptr);
    editor->setText("戊");
    form.Button3Click();
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zpassword WHERE name = '戊'").toInt(), 1);

    // Deleting every row: 关闭 warns, yet the dialog closes.
    while (grid->rowCount() > 0) {
        grid->setCurrentCell(0, 0);
        form.Button2Click();
    }
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zpassword").toInt(), 0);
    form.show();
    form.Button3Click();
    EXPECT_EQ(dialogs->last(), "人员口令不能为空！请添加！");
    EXPECT_FALSE(form.isVisible());

    // Esc closes too.
    form.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &esc);
    EXPECT_FALSE(form.isVisible());
}
