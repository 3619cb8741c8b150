// The template library and exchange on an installation as adinstall makes it.
#include "import/delivered_templates.h"
#include "import/template_library.h"
#include "import/template_library_window.h"
#include "platform/sources/source_test_support.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Gives each test its own temporary installation and a library over its mhsys.db. The members
// depend on one another from top to bottom: the database path comes from install and the library
// works on *system, so their order of declaration must stay.
class LibraryTest : public ::testing::Test {
protected:
    testkit::TempInstall install;
    std::shared_ptr<db::Database> system = db::Database::open(install.dataPath() + "mhsys.db");
    TemplateLibrary library{*system};

    int count(const QString &sql, const QVariantList &params = {}) { return system->scalar(sql, params).toInt(); }

    // Rows of a name in every template table and bbmbk3.
    int rowsOf(const QString &name)
    {
        int n = count("SELECT count(*) FROM bbmbk3 WHERE mbmc = ?1", {name});
        // Table and column names cannot be bound as SQL parameters, so they are put in by arg
        // while the template name stays bound. The key column is taken from the table entry
        // because it is not named alike everywhere.
        for (const auto &t : templateTables())
            n += count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?1").arg(t.name, t.key), {name});
        return n;
    }

    // The rows of one template's table without the key column, as a multiset.
    QStringList tableRows(db::Database &db, const TemplateTable &t, const QString &name)
    {
        // Leaving the key out lets the rows of two templates, or of one template in two databases,
        // be compared directly. Sorting takes away the row order but keeps duplicates, so two
        // equal rows against one still differ.
        QStringList out;
        const QStringList columns = db.columns(t.name);
        // Cells are matched to column names by position, so tableSql must select the columns in
        // the order db.columns lists them.
        for (const auto &r : db.rows(TemplateLibrary::tableSql(t), {name})) {
            QStringList cells;
            // A null cell gets its own mark; otherwise it would look the same as an empty string.
            for (int i = 0; i < r.size(); ++i)
                if (columns[i].compare(t.key, Qt::CaseInsensitive) != 0)
                    cells << (r[i].isNull() ? QStringLiteral("<null>") : r[i].toString());
            out << cells.join('|');
        }
        out.sort();
        return out;
    }
};

TEST_F(LibraryTest, AddSeedsFromTheShippedDefaultsAndRefusesNamesakes)
{
    // Read before the add, because the new template must take the next number: with a highest BH
    // of 12 it gets 13, and SJLY must carry that same 13 in MBBH.
    const int last = count("SELECT max(BH) FROM MBXMK");
    library.add(QStringLiteral("新模板"));
    const QString n = QStringLiteral("新模板");
    EXPECT_EQ(count("SELECT BH FROM MBXMK WHERE MBMC = ?1", {n}), last + 1);
    EXPECT_EQ(count("SELECT count(*) FROM SJLY WHERE MBMC = ?1 AND MBBH = ?2", {n, last + 1}), 1);
    EXPECT_GT(count("SELECT count(*) FROM SJSOUR"), 0);
    // SJMB equals SJSOUR column for column, both ways.
    const char *structure = "XKBH, XKMC, XKZC, XZBH, XZMC, XZZC, XZCD, XZLE, XZLZ, XZLX, XZSY, XZBS";
    // EXCEPT catches a shipped row that is missing from the copy, but not an extra one. With A, B
    // in SJSOUR and A, B, C in SJMB it still gives 0; the comparison of counts that follows
    // catches the C.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM SJSOUR EXCEPT SELECT %1 FROM SJMB WHERE MBMC = ?1)")
                        .arg(structure), {n}), 0);
    EXPECT_EQ(count("SELECT count(*) FROM SJMB WHERE MBMC = ?1", {n}), count("SELECT count(*) FROM SJSOUR"));
    // SJCS gets one row for each distinct XKZC among the SJSOUR rows with a null XZBH, so two such
    // rows with one XKZC count once.
    EXPECT_EQ(count("SELECT count(*) FROM SJCS WHERE MBMC = ?1", {n}),
              count("SELECT count(DISTINCT XKZC) FROM SJSOUR WHERE XZBH IS NULL"));
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT BJ, SM, BH FROM FLZMB2 EXCEPT SELECT BJ, SM, BH FROM FLZMB1 WHERE MBMC = ?1)",
                    {n}), 0);
    EXPECT_EQ(count("SELECT count(*) FROM FLZMB1 WHERE MBMC = ?1", {n}), count("SELECT count(*) FROM FLZMB2"));
    EXPECT_EQ(count("SELECT count(*) FROM KMMB1 WHERE MBMC = ?1", {n}), count("SELECT count(*) FROM KMMB2"));
    EXPECT_EQ(count("SELECT count(*) FROM FLZMB4 WHERE MBMC = ?1 AND JF = '否' AND DF = '否' AND DX = '否'"
                    " AND DJH = '否' AND a1 = '否'", {n}), 1);
    EXPECT_EQ(count("SELECT count(*) FROM FLZMB4 WHERE MBMC = ?1", {n}), 1);

    // One name was added above, the other must already stand in the installation. Equal counts
    // before and after show that a refused add leaves no rows behind.
    for (const QString &clash : {QStringLiteral("新模板"), QStringLiteral("标准dbf格式")}) {
        const int before = rowsOf(clash);
        try {
            library.add(clash);
            ADD_FAILURE() << "accepted " << clash.toStdString();
        } catch (const LibraryError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("模板重名"));
        }
        EXPECT_EQ(rowsOf(clash), before);
    }
    // Quotes in a name are values like any other.
    library.add("O'Brien");
    EXPECT_EQ(count("SELECT count(*) FROM SJLY WHERE MBMC = 'O''Brien'"), 1);
}

TEST_F(LibraryTest, CopyGivesEveryTableTheSourceRowsUnderTheNewName)
{
    for (const QString &source : deliveredTemplateNames()) {
        if (!library.exists(source))
            continue;
        SCOPED_TRACE(source.toStdString());
        const QString copy = source + QStringLiteral("副本");
        library.copy(source, copy);
        for (const auto &t : templateTables()) {
            SCOPED_TRACE(t.name.toStdString());
            EXPECT_EQ(tableRows(*system, t, copy), tableRows(*system, t, source));
        }
    }
}

TEST_F(LibraryTest, ACopyFailingInOneTableLeavesNothingAndNamesTheTable)
{
    const QString source = delivered::Dbase;
    ASSERT_TRUE(library.exists(source));
    // Makes the insert into FLZMB1 fail while other tables accept theirs, so whatever the copy has
    // written by then must be taken back.
    system->exec("CREATE TRIGGER refuse BEFORE INSERT ON FLZMB1 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    try {
        library.copy(source, QStringLiteral("坏副本"));
        FAIL() << "copy went through";
    } catch (const LibraryError &e) {
        EXPECT_TRUE(e.message().contains("FLZMB1")) << e.message().toStdString();
    }
    EXPECT_EQ(rowsOf(QStringLiteral("坏副本")), 0);
    EXPECT_THROW(library.copy(QStringLiteral("没有的模板"), QStringLiteral("x")), LibraryError);
}

TEST_F(LibraryTest, DeleteRemovesTheNameEverywhereAndAnswerNoKeepsIt)
{
    const QString name = delivered::Dbase;
    system->execute("INSERT INTO bbmbk3 (mbmc) VALUES (?1)", {name});
    system->execute("INSERT INTO filename (文件命名规则, MBMC) VALUES ('PZ@YYYY', ?1)", {name});
    system->execute("INSERT INTO SJUPSQL (XH, BH, MBMC, SQLSEN) VALUES (1, 1, ?1, 'x')", {name});
    const int before = rowsOf(name);
    ASSERT_GT(before, 0);

    testkit::ScriptedDialogsGuard dialogs;
    Tzmbglf1 window(*system, install.dataPath());
    window.selectName(name);
    dialogs->answer(ui::Dialogs::Answer::No);
    window.Button2Click();
    // This short wording is used only while no project is registered with the template; otherwise
    // the question lists the projects.
    EXPECT_EQ(dialogs->last(), QStringLiteral("真的删除") + name + QStringLiteral("模板吗?!"));
    EXPECT_EQ(rowsOf(name), before);

    dialogs->answer(ui::Dialogs::Answer::Yes);
    window.Button2Click();
    EXPECT_EQ(rowsOf(name), 0);
    EXPECT_TRUE(window.grid()->findItems(name, Qt::MatchExactly).isEmpty());
    // A namesake added later starts clean.
    library.add(name);
    EXPECT_EQ(count("SELECT count(*) FROM filename WHERE MBMC = ?1", {name}), 0);
}

TEST_F(LibraryTest, ReplaceChangesTheFirstOccurrenceKeepsLongTextsAndTheKey)
{
    const QString name = QStringLiteral("替换用");
    library.add(name);
    const QString tail(400, QChar('x'));
    system->execute("INSERT INTO SJUPSQL (XH, BH, MBMC, SQLSEN) VALUES (1, 1, ?1, ?2)",
                    {name, QStringLiteral("UPDATE PZK SET a = PZK.b + PZK.c ") + tail});
    system->execute("INSERT INTO SJUPSQL (XH, BH, MBMC, SQLSEN) VALUES (1, 1, '别的', 'PZK.b')");
    // The first pair changes one of three PZK: in UPDATE PZK SET a = PZK.b + PZK.c the second and
    // third stay. The pair with an empty old value must do nothing, and the last one matches the
    // template's own name, where it must not touch the key column.
    const QVector<ReplacementPair> pairs{{"PZK", "PZK2"}, {QString(), "never"}, {QStringLiteral("替换"), "X"}};
    library.replace(name, pairs);
    EXPECT_EQ(system->scalar("SELECT SQLSEN FROM SJUPSQL WHERE MBMC = ?1", {name}).toString(),
              QStringLiteral("UPDATE PZK2 SET a = PZK.b + PZK.c ") + tail);
    EXPECT_EQ(system->scalar("SELECT SQLSEN FROM SJUPSQL WHERE MBMC = '别的'").toString(), "PZK.b");
    // The key is never renamed, so the template stays whole.
    EXPECT_EQ(rowsOf(QStringLiteral("X用")), 0);
    EXPECT_GT(count("SELECT count(*) FROM SJMB WHERE MBMC = ?1", {name}), 0);

    // Number columns take only replacements that stay numbers.
    const int lengths = count("SELECT sum(XZCD) FROM SJMB WHERE MBMC = ?1", {name});
    // Turning 10 into A0 would leave text in a number column, so such a value must stay as it is;
    // the unchanged sum and the typeof check show it.
    library.replace(name, {{"1", "A"}});
    EXPECT_EQ(count("SELECT sum(XZCD) FROM SJMB WHERE MBMC = ?1", {name}), lengths);
    EXPECT_EQ(count("SELECT count(*) FROM SJMB WHERE MBMC = ?1 AND typeof(XZBH) = 'text'", {name}), 0);
    // Without a 40 to start with, the zero count after the replacement would prove nothing.
    ASSERT_GT(count("SELECT count(*) FROM SJMB WHERE MBMC = ?1 AND XZCD = 40", {name}), 0);
    library.replace(name, {{"40", "41"}});
    EXPECT_EQ(count("SELECT count(*) FROM SJMB WHERE MBMC = ?1 AND XZCD = 40", {name}), 0);
    EXPECT_EQ(system->scalar("SELECT typeof(XZCD) FROM SJMB WHERE MBMC = ?1 AND XZCD = 41 LIMIT 1", {name}).toString(),
              "integer");

    // A failure in the middle leaves every table as it was.
    system->exec("CREATE TRIGGER refuse BEFORE UPDATE ON SJUPSQL BEGIN SELECT RAISE(ABORT, 'locked'); END");
    const QString kmk = system->scalar("SELECT group_concat(XKMC) FROM SJMB WHERE MBMC = ?1", {name}).toString();
    // PZK2 stands in SJUPSQL since the first replacement, so the second pair forces an update
    // there and sets off the trigger. The XKMC values read beforehand must come back unchanged.
    EXPECT_THROW(library.replace(name, {{"KMK", "QQQ"}, {"PZK2", "Z"}}), LibraryError);
    EXPECT_EQ(system->scalar("SELECT group_concat(XKMC) FROM SJMB WHERE MBMC = ?1", {name}).toString(), kmk);
}

TEST_F(LibraryTest, DescriptionListsEveryValueItemUnderItsTable)
{
    const auto lines = library.describe(delivered::Dbase);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().heading);
    // One source line is expected for each SJDY row that finds its SJMB row by template, XKZC and
    // XZZC; a row without a partner drops out of the join.
    const int items = count("SELECT count(*) FROM SJDY d JOIN SJMB m ON m.MBMC = d.MBMC AND m.XKZC = d.XKZC"
                            " AND m.XZZC = d.XZZC WHERE d.MBMC = ?1",
                            {delivered::Dbase});
    int sources = 0, headings = 0;
    for (const auto &l : lines) {
        sources += l.sourceLine;
        headings += l.heading;
    }
    EXPECT_EQ(sources, items);
    EXPECT_EQ(headings, count("SELECT count(DISTINCT d.XKZC) FROM SJDY d WHERE d.MBMC = ?1", {delivered::Dbase}));
}

TEST_F(LibraryTest, ExchangeMovesTemplatesWholeAndAsksBeforeReplacing)
{
    const QStringList two{delivered::Dbase, delivered::Sqlite};
    const QString file = install.dataPath() + "MB.db";
    // Exports another template to the same path first: if the second export added to the file,
    // this name would still show up in namesIn.
    TemplateExchange(*system).exportTo(file, {delivered::Text});
    const auto out = TemplateExchange(*system).exportTo(file, two);
    EXPECT_EQ(out.moved, two);
    // A second export replaces the first.
    QStringList sorted = two;
    sorted.sort();
    EXPECT_EQ(TemplateExchange::namesIn(file), sorted);

    {
        testkit::TempInstall fresh;
        auto other = db::Database::open(fresh.dataPath() + "mhsys.db");
        // With Dbase removed the receiving side meets both cases in one import: a name it lacks
        // and a name it already has.
        TemplateLibrary(*other).remove(delivered::Dbase);
        // The namesake Sqlite is refused first, then replaced after a yes.
        other->execute("INSERT INTO KMCD (mbname, BH, KMCD) VALUES (?1, 9, 99)", {delivered::Sqlite});
        // Refusing a namesake puts that template into failed; Dbase still goes through in the same
        // call.
        auto r = TemplateExchange(*other).importFrom(file, two, [](const QString &) { return false; });
        EXPECT_EQ(r.moved, QStringList{delivered::Dbase});
        ASSERT_EQ(r.failed.size(), 1);
        EXPECT_EQ(count("SELECT count(*) FROM KMCD WHERE mbname = ?1 AND BH = 9", {delivered::Sqlite}), 0);
        // The row with BH 9 marks the receiver's own Sqlite template. It must outlive the refusal,
        // and after the yes it must be gone, or the table comparison at the end would differ.
        EXPECT_EQ(other->scalar("SELECT count(*) FROM KMCD WHERE mbname = ?1 AND BH = 9", {delivered::Sqlite}).toInt(), 1);
        QStringList asked;
        r = TemplateExchange(*other).importFrom(file, {delivered::Sqlite}, [&](const QString &n) {
            asked << n;
            return true;
        });
        EXPECT_EQ(asked, QStringList{delivered::Sqlite});
        EXPECT_EQ(r.moved, QStringList{delivered::Sqlite});
        for (const QString &name : two)
            for (const auto &t : templateTables()) {
                SCOPED_TRACE((name + " " + t.name).toStdString());
                EXPECT_EQ(tableRows(*other, t, name), tableRows(*system, t, name));
            }
    }
}

TEST_F(LibraryTest, AnAccessExchangeFileIsReadThroughTheAccessReader)
{
    QString why;
    const QString mdb = sources::fetchAccessFixture(QCoreApplication::applicationDirPath() + "/fixtures/mrtg-contrib", &why);
    if (mdb.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // A real Access file without a template list is named as such, not misread.
    try {
        // The file must open far enough to show that the list table is absent; the error then
        // names MBXMK.
        TemplateExchange::namesIn(mdb);
        FAIL() << "read a template list from Monitor.mdb";
    } catch (const LibraryError &e) {
        EXPECT_TRUE(e.message().contains("MBXMK")) << e.message().toStdString();
    }
}

} // namespace
