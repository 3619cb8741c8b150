/*
 * Docks template papers into a freshly registered project and checks both halves of each drop, the
 * files on disk and the index rows. The fixture registers the project, opens the two databases and
 * builds the docker; its helpers turn paths, rows and refusals into values that are easy to
 * compare. The first three tests call the docker directly, including a row write that is made to
 * fail, and the last two go through the window and the command line to see that the same rules
 * reach the user.
 */
#include "install/content.h"
#include "papers/paper_index_writer.h"
#include "papers/paper_name.h"
#include "platform/office/workbook.h"
#include "projects/apply_template_set.h"
#include "projects/paper_docking.h"
#include "projects/paper_docking_window.h"
#include "projects/project_registration.h"
#include "projects/project_register.h"
#include "testkit/adtool_run.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace papers::PaperKind;

namespace {

// Opens the file again on each call, so it shows what was saved and not what some open workbook
// holds. Names come in workbook order, which makes comparing two lists sensitive to order as well.
QStringList sheetNames(const QString &workbook)
{
    QStringList out;
    auto wb = office::Workbook::open(workbook);
    for (int i = 0; i < wb->sheetCount(); ++i)
        out << wb->sheet(i)->name();
    return out;
}

// The sample project registered with the delivered set; papers of that set
// are docked into it.
class PaperDockingTest : public ::testing::Test {
protected:
    // The order matters: registration yields the key, the key names the project database and the
    // work folder, and the docker needs them all.
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        key = reg.linsxm({QStringLiteral("示例公司"), "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                          set})
                  .key;
        project = db::Database::open(install.dataPath() + key + ".db");
        work = projects::projectWorkFolder(install.root(), key);
        root = projects::paperTemplateRoot(install.root());
        docker = std::make_unique<projects::PaperDocker>(*project, *system, root, work, key, install.sourcePath());
    }

    QString file(const QString &phase, const QString &book, int kind, const QString &detail = {}) const
    {
        return papers::projectFilePath(work, key, phase, book, kind, detail);
    }
    QString templateFile(const QString &phase, const QString &name) const { return root + set + "/" + phase + "/" + name; }
    // Book rows "book:kind:bookbh" and sheet rows "book/sheet:kind" of a phase.
    QStringList index(const QString &phase) const
    {
        // Book rows come first and contain two colons, sheet rows contain a slash; the tests
        // filter on "name:kind:" or "name/" to pick out one sort.
        QStringList out;
        for (const auto &r : project->rows("SELECT bookname, onlyone, bookbh FROM zsjk1 WHERE sjjdname = ?1 "
                                           "AND LENGTH(bookname) > 0 ORDER BY bookname",
                                           {phase}))
            out << QStringLiteral("%1:%2:%3").arg(r[0].toString()).arg(r[1].toInt()).arg(r[2].toInt());
        for (const auto &r : project->rows("SELECT bookname, sheetname, sheetlx FROM zsjk2 WHERE sjjdname = ?1 "
                                           "ORDER BY bookname, sheetname",
                                           {phase}))
            out << QStringLiteral("%1/%2:%3").arg(r[0].toString(), r[1].toString(), r[2].toString());
        return out;
    }
    QString refusal(const projects::DockSource &s, const projects::DockTarget &t)
    {
        // Gives an empty string both when the paper was docked and when dock() returned false, so
        // it only proves something when compared with a message. A DbError is not caught and fails
        // the test.
        try {
            docker->dock(s, t);
        } catch (const papers::PaperError &e) {
            return e.message();
        }
        return {};
    }

    // Members are destroyed in reverse order: the docker goes before the databases it refers to,
    // and the databases before the temporary installation that holds their files.
    testkit::TempInstall install;
    const QString set = install::defaultPaperSetName();
    db::DatabasePtr system, project;
    QString key, work, root;
    std::unique_ptr<projects::PaperDocker> docker;
    const QString report = QStringLiteral("审计报告");
    const QString fieldwork = QStringLiteral("审计实施");
    const QString planning = QStringLiteral("审计准备");
};

TEST_F(PaperDockingTest, WorksheetsOntoAWordBookMakeItsWorkbookOnce)
{
    const QString target = file(report, QStringLiteral("管理建议书"), ExcelBook);
    // Makes sure the first drop has to start from the blank workbook; with a workbook already
    // there, that path would go untested.
    ASSERT_FALSE(QFileInfo::exists(target));
    const projects::DockSource audited{set, fieldwork, QStringLiteral("货币资金"), QStringLiteral("审定表")};
    const projects::DockTarget letter{report, QStringLiteral("管理建议书"), {}};
    ASSERT_TRUE(docker->dock(audited, letter));
    EXPECT_TRUE(sheetNames(target).contains(QStringLiteral("审定表")));
    // Still one book row of kind 2: gaining a workbook neither adds a row for the book nor changes
    // its kind.
    EXPECT_EQ(index(report).filter(QStringLiteral("管理建议书:2:")).size(), 1);
    EXPECT_TRUE(index(report).contains(QStringLiteral("管理建议书/审定表:4")));

    // The second sheet joins the same workbook; the first stays.
    ASSERT_TRUE(docker->dock({set, fieldwork, QStringLiteral("货币资金"), QStringLiteral("明细表")},
                             {report, QStringLiteral("管理建议书"), QStringLiteral("审定表")}));
    // This drop named a sheet as its target, yet the new sheet joined the book, as it would when
    // dropped on the book itself.
    const QStringList sheets = sheetNames(target);
    EXPECT_TRUE(sheets.contains(QStringLiteral("审定表")));
    EXPECT_TRUE(sheets.contains(QStringLiteral("明细表")));
    EXPECT_EQ(refusal(audited, letter), QStringLiteral("模板名重复"));
    // The refusal comes before the file step, so names and order in the workbook are as they were.
    EXPECT_EQ(sheetNames(target), sheets);
    // The copied sheet carries the template's cells.
    auto copied = office::Workbook::open(target);
    auto original = office::Workbook::open(templateFile(fieldwork, QStringLiteral("货币资金.xlsx")));
    for (int row = 1; row <= 6; ++row)
        EXPECT_EQ(copied->sheet(QStringLiteral("审定表"))->displayText(row, 1),
                  original->sheet(QStringLiteral("审定表"))->displayText(row, 1));
    // Guards the loop above, which would also pass if both sheets showed nothing but empty cells.
    EXPECT_FALSE(copied->sheet(QStringLiteral("审定表"))->displayText(1, 1).isEmpty());
}

TEST_F(PaperDockingTest, BooksJoinAPhaseWithTheirSheetsAndFiles)
{
    const QString cash = QStringLiteral("货币资金");
    // bookbh is read from the template, so the test checks that the number is carried over without
    // fixing its value here.
    const auto templateRow = system->rows("SELECT onlyone, bookbh FROM zsjk1 WHERE mbmc = ?1 AND sjjdname = ?2 "
                                          "AND bookname = ?3",
                                          {set, fieldwork, cash});
    ASSERT_EQ(templateRow.size(), 1);
    // The target book only tells which phase was meant; the docked book appears in that phase
    // under its own name.
    ASSERT_TRUE(docker->dock({set, fieldwork, cash, {}}, {planning, QStringLiteral("审计计划"), {}}));
    const QStringList rows = index(planning);
    EXPECT_TRUE(rows.contains(QStringLiteral("%1:1:%2").arg(cash).arg(templateRow[0][1].toInt())));
    EXPECT_EQ(rows.filter(cash + "/").size(), 3);
    // A whole book is copied as a file, so the digests must agree; a single worksheet goes through
    // the workbook layer, and its test compares cells instead.
    EXPECT_EQ(testkit::fileDigest(file(planning, cash, ExcelBook)), testkit::fileDigest(templateFile(fieldwork, cash + ".xlsx")));
    EXPECT_EQ(refusal({set, fieldwork, cash, {}}, {planning, QStringLiteral("审计计划"), {}}),
              QStringLiteral("模板名重复"));

    // A Word book brings its own file.
    const QString letter = QStringLiteral("审计业务约定书");
    ASSERT_TRUE(docker->dock({set, planning, letter, {}}, {fieldwork, cash, {}}));
    EXPECT_EQ(testkit::fileDigest(file(fieldwork, letter, WordBook)), testkit::fileDigest(templateFile(planning, letter + "@.docx")));

    // Case D: a book without children becomes a detail of the sheet's book;
    // a book with children dropped on a sheet does nothing.
    const QStringList before = index(report);
    // Only whether the target sheet is empty counts for choosing case D, so "x" need not exist.
    // The book is refused for its sheets and would be for being a workbook as well.
    EXPECT_FALSE(docker->dock({set, fieldwork, cash, {}}, {report, QStringLiteral("管理建议书"), QStringLiteral("x")}));
    EXPECT_EQ(index(report), before);
    // Builds on the first drop of this test, which brought the target book into this phase. The
    // same letter docked as a book above now becomes a detail, with a row of kind 3.
    ASSERT_TRUE(docker->dock({set, planning, letter, {}}, {planning, cash, QStringLiteral("审定表")}));
    EXPECT_TRUE(index(planning).contains(cash + "/" + letter + ":3"));
    EXPECT_EQ(testkit::fileDigest(file(planning, cash, WordDetail, letter)), testkit::fileDigest(templateFile(planning, letter + "@.docx")));
}

TEST_F(PaperDockingTest, AFailedRowWriteTakesTheFileBack)
{
    // The trigger makes the first sheet row fail, which is after the workbook has been written.
    // Being temporary, it exists only on this connection, so it has to be set on the one the
    // docker uses.
    project->exec("CREATE TEMP TRIGGER fail BEFORE INSERT ON main.zsjk2 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const QStringList before = index(report);
    EXPECT_THROW(docker->dock({set, fieldwork, QStringLiteral("货币资金"), QStringLiteral("审定表")},
                              {report, QStringLiteral("管理建议书"), {}}),
                 db::DbError);
    // The workbook was made from the blank one during this drop, so taking it back means that no
    // file is left at all.
    EXPECT_FALSE(QFileInfo::exists(file(report, QStringLiteral("管理建议书"), ExcelBook)));
    EXPECT_EQ(index(report), before);
}

TEST_F(PaperDockingTest, TheWindowDocksWhatIsDraggedOntoTheNodeUnderTheDrop)
{
    testkit::ScriptedDialogsGuard dialogs;
    int rebuilt = 0;
    projects::Tzdgglf7 w(*project, *system, {root, work, key, install.sourcePath(), set});
    w.rebuildWizard = [&] { ++rebuilt; };
    EXPECT_EQ(w.ComboBox2->currentText(), set);
    w.ComboBox1->setCurrentText(report);
    w.ComboBox3->setCurrentText(fieldwork);
    // Without a sheet name it returns the book's node, otherwise the child with that text; nullptr
    // means not found, which the test uses to check that a node has appeared.
    auto find = [](QTreeWidget *tree, const QString &book, const QString &sheet = {}) -> QTreeWidgetItem * {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *b = tree->topLevelItem(i);
            if (b->text(0) != book)
                continue;
            if (sheet.isEmpty())
                return b;
            for (int j = 0; j < b->childCount(); ++j)
                if (b->child(j)->text(0) == sheet)
                    return b->child(j);
        }
        return nullptr;
    };
    QTreeWidgetItem *source = find(w.TreeView2, QStringLiteral("货币资金"), QStringLiteral("审定表"));
    ASSERT_NE(source, nullptr);
    w.TreeView2->setCurrentItem(source);
    w.dropOn(find(w.TreeView1, QStringLiteral("管理建议书")));
    ASSERT_NE(find(w.TreeView1, QStringLiteral("管理建议书"), QStringLiteral("审定表")), nullptr);
    // Both nodes are looked up again, so the second drop does not lean on pointers taken before
    // the first one changed the tree.
    w.TreeView2->setCurrentItem(find(w.TreeView2, QStringLiteral("货币资金"), QStringLiteral("审定表")));
    w.dropOn(find(w.TreeView1, QStringLiteral("管理建议书")));
    EXPECT_EQ(dialogs->last(), QStringLiteral("模板名重复"));
    w.dropOn(nullptr);  // beside the nodes
    // Still one message in all: neither the successful drop nor the one beside the nodes showed
    // any.
    EXPECT_EQ(dialogs->shown.size(), 1);
    w.accept();
    // One rebuild for the whole session, counted after two drops on a node, one beside the nodes
    // and the closing accept().
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(PaperDockingTest, AdtoolDocksAndRefusesADuplicate)
{
    // --from joins phase, book and sheet with slashes. The same arguments serve both runs, so the
    // second fails only because the first one succeeded.
    const QStringList args{"--home", install.root(), "paper", "dock", "--project", key, "--set", set,
                           "--from", fieldwork + QStringLiteral("/货币资金/审定表"), "--phase", report,
                           "--onto", QStringLiteral("管理建议书")};
    auto r = testkit::runAdtool(args);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\t审定表\t4")));
    r = testkit::runAdtool(args);
    EXPECT_EQ(r.code, 1);
    // The refusal is an exit code of 1 with the plain message on the error stream; trimming takes
    // off the line end.
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("模板名重复"));
}

} // namespace
