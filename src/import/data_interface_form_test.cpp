/*
 * Drives the data source form and its row access against an in-memory system database that holds
 * one template row. The tests work through the form's public button methods and its named child
 * widgets, then look at the SJLY row, the password store or the global connection state to see
 * what arrived there. Scripted dialogs and a replaced file chooser answer for the user. The
 * password store outlives a single test, so the fixture clears the template's entry before each
 * one. Checks that need a working ODBC setup run only where the temporary setup reports that it is
 * available.
 */
#include "import/data_interface_form.h"
#include "import/data_source_connector.h"
#include "import/import_test_support.h"
#include "import/password_store.h"
#include "platform/sources/odbc_source.h"
#include "platform/sources/source_test_support.h"
#include "platform/sys/settings.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <shapefil.h>

using namespace ad;
using namespace ad::import;

namespace {

// The fixture row starts as an ADO source with a connection string, an empty path and no login;
// expected values such as an unchanged CONSTR rest on that.
class DataInterfaceFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set ahead of the password store's use below, because the password test asserts that no
        // secret service is available.
        qputenv("AD_NO_SECRET_SERVICE", "1");
        system = db::Database::openMemory();
        test_support::createImportTables(*system);
        system->exec(QStringLiteral("INSERT INTO SJLY (MBBH,MBMC,TYPE,PATH,CONSTR,YH,KL) "
                                    "VALUES (1,'用友','ADO连接','','DRIVER=X;DBQ=/data/a.mdb','','')"));
        // The store is one instance for the whole process while the database is new for each test,
        // so a password kept by an earlier test would otherwise turn up here under the same
        // template name.
        PasswordStore::instance().forget(QStringLiteral("用友"));
    }

    template <class T>
    T *child(QWidget &w, const char *name)
    {
        // Lookup goes by Qt object name, which makes those names part of what the form must keep:
        // renaming a widget fails the tests even if the form still works.
        T *c = w.findChild<T *>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }

    void choose(TLDataLinkF &form, const QString &kind)
    {
        auto *combo = child<QComboBox>(form, "ComboBox1");
        // The item data holds the kind as stored, while the visible text may differ, as it does
        // for the folder kind, so the search uses findData. A kind that is not listed gives -1 and
        // leaves nothing selected. The close-up handler is then called by hand, as no popup is
        // opened.
        combo->setCurrentIndex(combo->findData(kind));
        form.ComboBox1CloseUp();
    }

    QVariantList row()
    {
        // Columns by index: 0 TYPE, 1 PATH, 2 CONSTR, 3 YH, 4 KL. A missing row yields an empty
        // list instead of an access out of range.
        return system->rows(QStringLiteral("SELECT TYPE,PATH,CONSTR,YH,KL FROM SJLY WHERE MBMC='用友'")).value(0);
    }

    // Declared first, so the temporary installation is set up before the database and the dialog
    // guard and is removed after them.
    testkit::TempInstall install{testkit::TempInstall::ConfigOnly};
    db::DatabasePtr system;
    testkit::ScriptedDialogsGuard dialogs;
};

} // namespace

TEST_F(DataInterfaceFormTest, ListsKindsAndDataSourcesAndKeepsTheConnectionStringAcrossKinds)
{
    sources::TemporaryOdbcSetup odbc;
    // Registered before the form is built, because the list is checked for it straight after
    // construction.
    odbc.addSqliteDsn("client_dsn", "/tmp/none.db");
    TLDataLinkF form(*system, QStringLiteral("用友"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("数据接口"));
    EXPECT_EQ(child<QLineEdit>(form, "Edit1")->text(), QStringLiteral("用友"));
    auto *combo = child<QComboBox>(form, "ComboBox1");
    ASSERT_GE(combo->count(), 4);
    EXPECT_EQ(combo->itemText(3), kinds::Text);
    EXPECT_EQ(combo->currentText(), kinds::Ado);
    // Indexes 0 to 3 are the fixed kinds, so the first ODBC data source is expected at 4.
    if (odbc.available()) {
        EXPECT_EQ(combo->itemText(4), "client_dsn");
    }

    choose(form, kinds::Access);
    form.setFileChooser([](const QString &, const QString &, const QString &) { return QStringLiteral("/客户/账套.mdb"); });
    form.Button3Click();
    EXPECT_EQ(child<QLineEdit>(form, "Edtdatabr")->text(), QStringLiteral("/客户/账套.mdb"));
    form.Button1Click();
    // CONSTR still has the fixture's string although the kind is now Access: a change of kind
    // replaces TYPE and PATH but does not lose the connection string.
    EXPECT_EQ(row(), (QVariantList{kinds::Access, QStringLiteral("/客户/账套.mdb"), "DRIVER=X;DBQ=/data/a.mdb", "", ""}));
}

// The file kind of the SQLite template: books.db can be picked or typed, and
// a path recorded elsewhere (adtool convert --source) is what the form shows.
TEST_F(DataInterfaceFormTest, SqliteBooksCanBePickedTypedOrRecorded)
{
    {
        TLDataLinkF form(*system, QStringLiteral("用友"));
        choose(form, kinds::Access);
        QString filter;
        form.setFileChooser([&](const QString &, const QString &f, const QString &) {
            filter = f;
            return QStringLiteral("/客户/books.db");
        });
        form.Button3Click();
        EXPECT_TRUE(filter.contains("*.db")) << filter.toStdString();
        auto *path = child<QLineEdit>(form, "Edtdatabr");
        EXPECT_FALSE(path->isReadOnly());
        path->clear();
        // Key events are used instead of setText because a read-only field ignores typing but
        // accepts setText; this shows that the field can really be edited. The typed path must win
        // over the one picked before.
        QTest::keyClicks(path, "/elsewhere/books.db");
        form.Button1Click();
    }
    EXPECT_EQ(row().value(0), kinds::Access);
    EXPECT_EQ(row().value(1), QStringLiteral("/elsewhere/books.db"));

    // A connection-string kind derives its path: the field stays read-only.
    {
        TLDataLinkF form(*system, QStringLiteral("用友"));
        choose(form, kinds::Ado);
        EXPECT_TRUE(child<QLineEdit>(form, "Edtdatabr")->isReadOnly());
    }

    // Recording keeps the kind and login and makes the path absolute.
    system->execute("UPDATE SJLY SET TYPE=?1, YH='dba' WHERE MBMC='用友'", {kinds::Access});
    const QString previous = QDir::currentPath();
    // A relative path is resolved against the current directory, so that is moved to the temporary
    // folder for the call: "books/books.db" must be stored as that folder plus "/books/books.db".
    // The old directory is put back before the checks.
    QDir::setCurrent(install.tempPath());
    DataLink(*system, QStringLiteral("用友")).recordPath("books/books.db");
    QDir::setCurrent(previous);
    EXPECT_EQ(row().value(0), kinds::Access);
    EXPECT_EQ(row().value(1), install.tempPath() + "/books/books.db");
    EXPECT_EQ(row().value(3), "dba");
    TLDataLinkF form(*system, QStringLiteral("用友"));
    EXPECT_EQ(child<QLineEdit>(form, "Edtdatabr")->text(), install.tempPath() + "/books/books.db");
}

TEST_F(DataInterfaceFormTest, PasswordIsMaskedAndNeverStoredInTheRow)
{
    TLDataLinkF form(*system, QStringLiteral("用友"));
    auto *kl = child<QLineEdit>(form, "EdtKL");
    EXPECT_EQ(kl->echoMode(), QLineEdit::Password);
    // Without a secret service the form says the password will not be remembered.
    ASSERT_FALSE(PasswordStore::instance().secretServiceAvailable());
    auto *note = child<QLabel>(form, "passwordNote");
    // The form is never shown here, so isVisible would be false in any case; isVisibleTo tells
    // whether the note would appear together with the form.
    EXPECT_TRUE(note->isVisibleTo(&form));
    EXPECT_EQ(note->text(), QStringLiteral("本机没有密钥服务，口令只在本次运行中保留，不会记住；下次运行时会再询问。"));
    child<QLineEdit>(form, "EdtYH")->setText("auditor");
    kl->setText("s3cret");
    form.Button1Click();
    EXPECT_EQ(row()[3].toString(), "auditor");
    EXPECT_EQ(row()[4].toString(), "") << "SJLY.KL holds no password";
    EXPECT_EQ(PasswordStore::instance().lookup(QStringLiteral("用友")).value_or(""), "s3cret");

    // A password inside a typed connection string is moved out of it.
    EXPECT_EQ(DataLink::splitPassword("DSN=a;UID=u;PWD={p;w}}d};X=1"), (std::pair<QString, QString>{"DSN=a;UID=u;X=1", "p;w}d"}));
    // The separator goes with the removed item, also when the password comes first: "DSN=a" is
    // left without a leading semicolon.
    EXPECT_EQ(DataLink::splitPassword("Password=abc;DSN=a"), (std::pair<QString, QString>{"DSN=a", "abc"}));
    DataLink link(*system, QStringLiteral("用友"));
    // The password field is empty here, so the one found inside the connection string is what
    // reaches the store.
    link.save({kinds::Ado, "", "DRIVER=X;Pwd=hidden", "", ""});
    EXPECT_EQ(row()[2].toString(), "DRIVER=X");
    EXPECT_EQ(PasswordStore::instance().lookup(QStringLiteral("用友")).value_or(""), "hidden");
    // Puts a separate user and password back in place of "hidden", so the reopened form is seen to
    // show the latest saved value.
    link.save({kinds::Ado, "", "DRIVER=X", "auditor", "s3cret"});

    // Shown again (masked) when the form reopens.
    TLDataLinkF again(*system, QStringLiteral("用友"));
    EXPECT_EQ(child<QLineEdit>(again, "EdtKL")->text(), "s3cret");
}

// Keys match as a whole, without regard to case or surrounding blanks, so PWDHINT stays while pw
// goes. Braces protect a semicolon: "{x;y}" is one value and comes out as "x;y".
TEST_F(DataInterfaceFormTest, EveryPasswordKeyIsTakenOutOfTheConnectionString)
{
    const struct {
        const char *constr, *rest, *password;
    } cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=j3t", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb", "j3t"},
        {"DSN=a;PASS=p1", "DSN=a", "p1"},
        {"DSN=a;pw=p2;UID=u", "DSN=a;UID=u", "p2"},
        {"DSN=a;PASSWD=p3", "DSN=a", "p3"},
        {"DSN=a; Password = {x;y} ;UID=u", "DSN=a;UID=u", "x;y"},
        // Keys that only look alike stay.
        {"DSN=a;Persist Security Info=False;Jet OLEDB:System database=s.mdw", "DSN=a;Persist Security Info=False;Jet OLEDB:System database=s.mdw", ""},
        {"DSN=a;PWDHINT=x", "DSN=a;PWDHINT=x", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DataLink::splitPassword(c.constr), (std::pair<QString, QString>{c.rest, c.password})) << c.constr;
}

TEST_F(DataInterfaceFormTest, OldClearTextPasswordsMoveToTheStoreOnFirstRead)
{
    const struct {
        const char *constr, *kl, *password;
    } cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=j3t", "", "j3t"},
        {"DSN=a", "old", "old"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.constr);
        // Without this the second round could be answered by the password that the first one left
        // in the store.
        PasswordStore::instance().forget(QStringLiteral("用友"));
        system->execute("UPDATE SJLY SET CONSTR=?, KL=? WHERE MBMC='用友'", {QString(c.constr), QString(c.kl)});
        // Loading has a side effect: it takes the clear-text password out of the row, whether it
        // sat in CONSTR or in KL, and hands it to the store.
        const DataLinkValues v = DataLink(*system, QStringLiteral("用友")).load();
        EXPECT_EQ(v.kl, c.password);
        EXPECT_FALSE(row()[2].toString().contains(c.password));
        EXPECT_EQ(row()[4].toString(), "");
        EXPECT_EQ(PasswordStore::instance().lookup(QStringLiteral("用友")).value_or(""), c.password);
    }
}

TEST_F(DataInterfaceFormTest, PathIsTakenFromTheConnectionString)
{
    struct Case {
        const char *constr, *path;
    } cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a\\b.mdb;Persist Security Info=False", "C:\\a\\b.mdb"},
        {"Data Source=x.mdb", "x.mdb"},
        {"DRIVER={Microsoft Access Driver};DBQ=D:\\zt\\2023.mdb;UID=admin", "D:\\zt\\2023.mdb"},
        {"Data Source=ms access;DBQ=/srv/a.mdb", "/srv/a.mdb"},
        {"DSN=client", ""},
    };
    // With "Data Source=ms access;DBQ=/srv/a.mdb" the result is the DBQ file, and a string that
    // names only a DSN gives an empty path.
    for (const Case &c : cases)
        EXPECT_EQ(DataLink::pathFromConnectionString(c.constr), QString(c.path)) << c.constr;

    TLDataLinkF form(*system, QStringLiteral("用友"));
    // The row is of the ADO kind, so browsing asks for a connection string by input dialog, not
    // for a file; the answer has to be queued before the click. The Database= item is not taken as
    // the path, DBQ is.
    dialogs->answerInput("DRIVER=SQLite3;Database=/data/x.db;DBQ=/data/q.mdb");
    form.Button3Click();
    EXPECT_EQ(form.values().path, "/data/q.mdb");
    EXPECT_EQ(form.values().constr, "DRIVER=SQLite3;Database=/data/x.db;DBQ=/data/q.mdb");
}

TEST_F(DataInterfaceFormTest, CwbaseSourcesGetTheConfiguredLoginAndOthersNone)
{
    sources::TemporaryOdbcSetup odbc;
    odbc.addSqliteDsn("CwBase_2023", "/data/old.db");
    odbc.addSqliteDsn("other", "/data/other.db");
    sources::setOdbcDsnValue("CwBase_2023", "DatabaseFile", "/data/old.db");
    TLDataLinkF form(*system, QStringLiteral("用友"));
    // A source without a built-in login is chosen first, so the DBA login seen next must come from
    // the change of kind.
    choose(form, "other");
    EXPECT_EQ(child<QLineEdit>(form, "EdtYH")->text(), "");
    choose(form, "CwBase_2023");
    EXPECT_EQ(child<QLineEdit>(form, "EdtYH")->text(), "DBA");
    EXPECT_EQ(child<QLineEdit>(form, "EdtKL")->text(), "QXV");
    if (odbc.available()) {
        EXPECT_EQ(child<QLineEdit>(form, "Edtdatabr")->text(), "/data/old.db");
    }

    // The default is a setting, not a literal.
    sys::Settings::setValue("import/cwbase_user", "ADMIN");
    // Choosing the same kind again is enough to pick up the new setting, since the login is read
    // at each choice.
    choose(form, "CwBase_2023");
    EXPECT_EQ(child<QLineEdit>(form, "EdtYH")->text(), "ADMIN");

    if (!odbc.available())
        return;
    form.setFileChooser([](const QString &, const QString &, const QString &preset) {
        EXPECT_EQ(preset, "/data/old.db");
        return QStringLiteral("/data/new.db");
    });
    // For this kind the chosen file and the user are written into the ODBC data source itself at
    // once, without waiting for the form to close.
    form.Button3Click();
    EXPECT_EQ(sources::odbcDsnValue("CwBase_2023", "DatabaseFile"), "/data/new.db");
    EXPECT_EQ(sources::odbcDsnValue("CwBase_2023", "UID"), "ADMIN");
    EXPECT_EQ(sources::odbcDsnValue("CwBase_2023", "PWD"), "") << "the password stays out of odbc.ini";
}

TEST_F(DataInterfaceFormTest, TestButtonConnectsAndSaysSo)
{
    QTemporaryDir dir;
    DBFHandle h = DBFCreateEx(QFile::encodeName(dir.path() + "/KMK.dbf").constData(), "LDID/122");
    DBFAddField(h, "KMBH", FTString, 10, 0);
    // Closing writes the table to disk; the form opens the folder through its own reader.
    DBFClose(h);
    TLDataLinkF form(*system, QStringLiteral("用友"));
    choose(form, kinds::Folder);
    // The chooser returns a file inside the folder although the kind reads a whole folder, and the
    // connection must still work.
    form.setFileChooser([&](const QString &, const QString &, const QString &) { return dir.path() + "/KMK.dbf"; });
    form.Button3Click();
    form.Button2Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("数据设置正常"));
    // The form connects through the global state, where every kind except ADO is recorded as
    // "BDE".
    EXPECT_EQ(app::state().ljlx, "BDE");
}
