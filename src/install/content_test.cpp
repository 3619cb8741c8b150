/*
 * Checks the charts, paper templates and field dictionary of an installation by reading its
 * databases and files. The fixture holds one installation, its open system database and the folder
 * of the default paper set, and GoogleTest builds a new fixture object for each test. Some tests
 * compare two records of the same thing, such as the paper index and the files on disk; others
 * change content and run the installer or the schema step again to see what stays.
 */
#include "install/content.h"
#include "install/installer.h"
#include "papers/paper_name.h"
#include "platform/office/workbook.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

namespace {

class ContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        setFolder = install.sourcePath() + QStringLiteral("底稿模板/") + install::defaultPaperSetName() + "/";
    }
    // Must stay ahead of system: members are destroyed in reverse order, so the database handle is
    // let go before the installation it points into.
    testkit::TempInstall install;
    db::DatabasePtr system;
    QString setFolder;
};

TEST_F(ContentTest, IndustriesRunFromZeroAndChartsCarryDirectionAndType)
{
    EXPECT_EQ(system->rows("SELECT hy, HYNAME FROM hy ORDER BY hy"),
              (QVector<QVariantList>{{0, "企业会计准则"}, {1, "小企业会计准则"}, {2, "企业会计制度"}, {3, "事业单位会计制度"}}));
    // The samples include accounts that a simple rule would get wrong: 1231 and 1602 are assets
    // with direction 贷, and 5001 is a cost in chart 0 but profit and loss in chart 1, so a code
    // has to be looked up together with its HY.
    const struct {
        int hy;
        const char *code, *name, *direction, *type;
    } accounts[] = {
        {0, "1001", "库存现金", "借", "资产"},   {0, "1122", "应收账款", "借", "资产"},
        {0, "1231", "坏账准备", "贷", "资产"},   {0, "1602", "累计折旧", "贷", "资产"},
        {0, "2202", "应付账款", "贷", "负债"},   {0, "4104", "利润分配", "贷", "权益"},
        {0, "5001", "生产成本", "借", "成本"},   {0, "6001", "主营业务收入", "贷", "损益"},
        {0, "6602", "管理费用", "借", "损益"},   {0, "6901", "以前年度损益调整", "借", "损益"},
        {1, "1101", "短期投资", "借", "资产"},   {1, "5001", "主营业务收入", "贷", "损益"},
        {2, "1001", "现金", "借", "资产"},       {2, "2171", "应交税金", "贷", "负债"},
        {2, "5101", "主营业务收入", "贷", "损益"},
    };
    for (const auto &a : accounts)
        EXPECT_EQ(system->rows("SELECT KMMC, KMFX, KMLX FROM KMSYS WHERE HY = ?1 AND KMBH = ?2", {a.hy, a.code}),
                  (QVector<QVariantList>{{QString::fromUtf8(a.name), QString::fromUtf8(a.direction),
                                          QString::fromUtf8(a.type)}}))
            << a.hy << " " << a.code;

    // Every chart: unique four-digit codes, a direction and one of the five types.
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM (SELECT HY, KMBH FROM KMSYS GROUP BY HY, KMBH HAVING COUNT(*) > 1)")
                  .toInt(),
              0);
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM KMSYS WHERE LENGTH(KMBH) <> 4 OR KMFX NOT IN ('借', '贷') "
                             "OR KMLX NOT IN ('资产', '负债', '权益', '成本', '损益')")
                  .toInt(),
              0);
    // The standard chart's first digit is its class.
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM KMSYS WHERE HY = 0 AND NOT ("
                             "(SUBSTR(KMBH, 1, 1) = '1' AND KMLX = '资产') OR (SUBSTR(KMBH, 1, 1) = '2' AND KMLX = '负债') "
                             "OR (SUBSTR(KMBH, 1, 1) = '4' AND KMLX = '权益') OR (SUBSTR(KMBH, 1, 1) = '5' AND KMLX = '成本') "
                             "OR (SUBSTR(KMBH, 1, 1) = '6' AND KMLX = '损益'))")
                  .toInt(),
              0);
}

// Checks the index against the folder in both directions: two loops turn index rows into file
// names and require each file to exist, then a walk of the folder requires each file found to be
// among the names collected.
TEST_F(ContentTest, TemplateSetFoldersAndIndexAgree)
{
    const QString set = install::defaultPaperSetName();
    EXPECT_EQ(system->rows("SELECT sjjdname, jdbh FROM zsjk1 WHERE mbmc = ?1 AND bookname IS NULL "
                           "AND bookbh = 0 AND onlyone = 0 ORDER BY jdbh",
                           {set}),
              (QVector<QVariantList>{{"审计准备", 1}, {"会计报表", 2}, {"审计实施", 3}, {"审计报告", 6}}));

    QSet<QString> indexed;
    for (const QVariantList &b :
         system->rows("SELECT sjjdname, bookname, onlyone FROM zsjk1 WHERE mbmc = ?1 AND bookname IS NOT NULL", {set})) {
        const QString phase = b[0].toString(), book = b[1].toString();
        // onlyone holds the paper kind here: it goes into the file name and, below, decides
        // whether the book is a workbook with sheets to compare.
        const QString file = phase + "/" + papers::templateFileName(book, b[2].toInt());
        indexed << file;
        ASSERT_TRUE(QFileInfo::exists(setFolder + file)) << file.toStdString();
        if (b[2].toInt() != papers::PaperKind::ExcelBook)
            continue;
        // The worksheet rows are the workbook's sheets, in order.
        QStringList rows;
        for (const QVariantList &s : system->rows("SELECT sheetname FROM zsjk2 WHERE mbmc = ?1 AND sjjdname = ?2 AND "
                                                  "bookname = ?3 AND sheetlx = '4' ORDER BY sheetbh",
                                                  {set, phase, book}))
            rows << s[0].toString();
        auto wb = office::Workbook::open(setFolder + file);
        QStringList sheets;
        for (int i = 0; i < wb->sheetCount(); ++i)
            sheets << papers::normaliseSheetName(wb->sheet(i)->name());
        // Joined into one string, a difference in count, name or order shows in a single message:
        // a|b does not equal b|a.
        EXPECT_EQ(sheets.join("|").toStdString(), rows.join("|").toStdString()) << file.toStdString();
    }
    // Rows of the other kinds stand for files of their own, named from bookname, sheetlx and
    // sheetname together.
    for (const QVariantList &d : system->rows("SELECT sjjdname, bookname, sheetname, sheetlx FROM zsjk2 "
                                              "WHERE mbmc = ?1 AND sheetlx <> '4'",
                                              {set})) {
        const QString file = d[0].toString() + "/" + papers::templateFileName(d[1].toString(), d[3].toInt(), d[2].toString());
        indexed << file;
        EXPECT_TRUE(QFileInfo::exists(setFolder + file)) << file.toStdString();
    }
    // No file in a phase folder that the index does not know.
    QDirIterator it(setFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Relative to setFolder the path has the same phase/file form as the keys of indexed, for
        // instance 审计实施/存货.xlsx.
        const QString file = QDir(setFolder).relativeFilePath(it.next());
        EXPECT_TRUE(indexed.contains(file)) << file.toStdString();
    }
}

TEST_F(ContentTest, LeadScheduleAddsAdjustmentsToUnauditedFigures)
{
    for (const char *book : {"货币资金", "应收账款", "存货", "固定资产", "应付账款", "主营业务收入"}) {
        auto wb = office::Workbook::open(setFolder + QStringLiteral("审计实施/") + QString::fromUtf8(book) + ".xlsx");
        office::Worksheet *ws = wb->sheet(QStringLiteral("审定表"));
        ASSERT_TRUE(ws) << book;
        EXPECT_EQ(ws->value(5, 1).text + ws->value(5, 2).text + ws->value(5, 3).text + ws->value(5, 4).text,
                  "项目未审数调整数审定数")
            << book;
        // Rows and columns count from 1: column 2 is B (未审数) and column 3 is C (调整数), so cell (6,
        // 4) is D6 and adds the two.
        EXPECT_EQ(ws->formula(6, 4), "=B6+C6") << book;
        ASSERT_TRUE(wb->sheet(QStringLiteral("明细表"))) << book;
    }
}

TEST_F(ContentTest, FieldDictionaryHasTheAdjustmentTables)
{
    auto source = db::Database::open(install.dataPath() + "SOURCE.db");
    for (const char *target : {"调整余额表", "审计分录明细", "重分类明细", "调整分录来源"}) {
        const auto fields = source->rows("SELECT zdbh, zdnamee FROM zfind6 WHERE klx = 5 AND knamec = ?1 ORDER BY zdbh",
                                         {QString::fromUtf8(target)});
        // Without this a table missing from the dictionary would pass: the loop would not run and
        // 0 names would equal 0 fields.
        ASSERT_FALSE(fields.isEmpty()) << target;
        QSet<QString> names;
        for (int i = 0; i < fields.size(); ++i) {
            // The rows come ordered by zdbh, so the numbers must run 1, 2, 3 and on, with no gap
            // or repeat.
            EXPECT_EQ(fields[i][0].toInt(), i + 1) << target;
            // Lower-cased because SQLite ignores case in column names: KMBH and kmbh would leave
            // one name for two fields and fail the size check.
            names << fields[i][1].toString().toLower();
        }
        EXPECT_EQ(names.size(), fields.size()) << target;
    }
}

TEST_F(ContentTest, RunningAgainKeepsWhatUsersChanged)
{
    const QString paper = setFolder + QStringLiteral("审计实施/存货.xlsx");
    {
        // The end of this block closes f, which flushes the text to disk before the installer runs
        // again.
        QFile f(paper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("changed");
    }
    system->execute("UPDATE KMSYS SET KMMC = '现金（改）' WHERE HY = 0 AND KMBH = '1001'");
    system->execute("DELETE FROM zsjk1 WHERE bookname = '存货'");
    // Counted after the deletion, so a second run that brought the 存货 row back would raise the
    // number.
    const int indexRows = system->scalar("SELECT COUNT(*) FROM zsjk1").toInt();
    auto source = db::Database::open(install.dataPath() + "SOURCE.db");
    source->execute("UPDATE zfind6 SET zdnamec = '科目代码' WHERE klx = 5 AND zdnamee = 'kmbh'");
    const int fieldRows = source->scalar("SELECT COUNT(*) FROM zfind6").toInt();

    install::Installer again(install.root());
    // false keeps this run from recording the test's folder as the install path in the settings.
    again.run(false);
    EXPECT_EQ(again.created().join(",").toStdString(), "");
    QFile f(paper);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "changed");
    EXPECT_EQ(system->scalar("SELECT KMMC FROM KMSYS WHERE HY = 0 AND KMBH = '1001'").toString(), "现金（改）");
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zsjk1").toInt(), indexRows);
    EXPECT_EQ(source->scalar("SELECT COUNT(*) FROM zfind6").toInt(), fieldRows);
    // The edited caption must still be on three rows; the unchanged total above shows that no
    // fresh rows were added beside them.
    EXPECT_EQ(source->scalar("SELECT COUNT(*) FROM zfind6 WHERE zdnamec = '科目代码'").toInt(), 3);
}

// New projects are copies of SOURCE.db and get its large pages; a project
// made before keeps its own page size and its rows when its schema is brought
// up to date.
TEST_F(ContentTest, NewProjectsGetLargePagesAndOlderOnesKeepTheirs)
{
    auto pageSize = [](const QString &path) {
        return db::Database::open(path)->scalar("PRAGMA page_size").toInt();
    };
    EXPECT_EQ(pageSize(install.dataPath() + "SOURCE.db"), 16384);

    const QString older = install.dataPath() + QStringLiteral("旧项目202201202212.db");
    {
        auto db = db::Database::open(older, db::Database::Mode::Create);
        db->exec("CREATE TABLE PZK (PZRQ TEXT, KMBH TEXT, JFJE REAL); "
                 "INSERT INTO PZK VALUES ('20220105', '1001', 12.5)");
    }
    // The file exists, so the branch that makes a blank with 16384-byte pages is passed over; PZK
    // only gains the columns it lacks, and MXZ is created.
    install::ensureProjectSchema(older);
    EXPECT_EQ(pageSize(older), 4096);
    auto db = db::Database::open(older);
    EXPECT_EQ(db->scalar("SELECT JFJE FROM PZK WHERE KMBH = '1001'").toDouble(), 12.5);
    EXPECT_TRUE(db->tableExists("MXZ"));
}

TEST_F(ContentTest, TemplateSetOpensInLibreOffice)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice 未安装，跳过 LibreOffice 读取检查";
    QTemporaryDir out;
    // One paper of each shape: every paper is written by the same code.
    QStringList files;
    for (const QString &f : {QStringLiteral("审计实施/货币资金.xlsx"), QStringLiteral("审计准备/审计计划.xlsx"),
                             QStringLiteral("审计报告/审计报告@.docx")})
        files << setFolder + f;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LibreOffice keeps its profile under HOME; pointing that to the temporary folder leaves the
    // user's own profile alone.
    env.insert("HOME", out.path());
    p.setProcessEnvironment(env);
    p.start(soffice, QStringList{"--headless", "--norestore", "--convert-to", "pdf", "--outdir", out.path()} + files);
    ASSERT_TRUE(p.waitForFinished(-1));
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    EXPECT_FALSE(errors.contains("Error")) << errors.toStdString();
    for (const QString &file : files) {
        // completeBaseName drops only the last suffix, so 审计报告@.docx is looked for as 审计报告@.pdf.
        const QFileInfo pdf(out.path() + "/" + QFileInfo(file).completeBaseName() + ".pdf");
        EXPECT_TRUE(pdf.exists() && pdf.size() > 0) << file.toStdString();
    }
}

} // namespace
