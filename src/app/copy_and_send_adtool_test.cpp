// adtool send, as support and scripted checks call it.
#include "platform/db/database.h"
#include "platform/office/workbook.h"
#include "testkit/temp_install.h"
#include "testkit/adtool_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using testkit::adtoolPath;
using testkit::ToolRun;

using testkit::runAdtool;

} // namespace

// Runs adtool as a separate process against a throwaway install and sends one three-row query to
// each target in turn. It then reads the database and workbooks back to see what those processes
// left on disk.
TEST(AdtoolSend, CopiesSendsAndSavesAQueryResult)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::TempInstall install;
    const QString key = QStringLiteral("甲公司202301202312");
    {
        auto project = db::Database::open(install.dataPath() + key + ".db", db::Database::Mode::Create);
        project->exec("CREATE TABLE pz (pzh INTEGER, zy TEXT, je REAL);"
                      "INSERT INTO pz VALUES (1,'收款',100),(2,'付款',200.5),(3,'转账',300)");
    }
    const QString paper = install.tempPath() + "/底稿.xlsx";
    {
        auto wb = office::Workbook::create(paper, "底稿");
        wb->save();
    }
    const QStringList base = {"--home", install.root(), "send", "--project", key, "--sql",
                              "select pzh, zy, je from pz order by pzh"};

    // Rows are asked for as 3,1 but come out in query order. The title line ends with a tab, the
    // data lines do not.
    const ToolRun copy = runAdtool(base + QStringList{"--copy", "--titles", "--select", "rows:3,1"});
    EXPECT_EQ(copy.code, 0) << copy.err.toStdString();
    EXPECT_EQ(copy.out, "pzh\tzy\tje\t\r\n1\t收款\t100\r\n3\t转账\t300\r\n");
    EXPECT_TRUE(copy.err.contains("行数 3")) << copy.err.toStdString();

    // Cell 2,2 of the result is 付款. Pasted at B5 it lands in row 5, column 2, and the active cell
    // moves one row down to B6.
    const ToolRun sent = runAdtool(base + QStringList{"--to-paper", paper, "--cell", "B5", "--select", "cell:2,2"});
    EXPECT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_TRUE(sent.out.contains("活动单元格 B6")) << sent.out.toStdString();
    EXPECT_EQ(office::Workbook::open(paper)->sheet(0)->displayText(5, 2), "付款");

    const ToolRun saved = runAdtool(base + QStringList{"--intermediate", "三张凭证"});
    EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
    const ToolRun temporary = runAdtool(base + QStringList{"--temporary", "实质性测试", "查询1"});
    EXPECT_EQ(temporary.code, 0) << temporary.err.toStdString();
    const ToolRun vouchers = runAdtool(base + QStringList{"--vouchers-to-examine"});
    EXPECT_EQ(vouchers.code, 0) << vouchers.err.toStdString();
    // A query with no FROM is refused for a temporary paper; 查询2 must therefore be absent from
    // zsjk2 below.
    const ToolRun noFrom = runAdtool({"--home", install.root(), "send", "--project", key, "--sql", "select 1",
                                   "--temporary", "实质性测试", "查询2"});
    EXPECT_EQ(noFrom.code, 1);

    auto project = db::Database::open(install.dataPath() + key + ".db");
    EXPECT_EQ(project->rows("SELECT knamec, knamee FROM zfind1v2 WHERE klx = 2"),
              (QVector<QVariantList>{{"三张凭证", "zfindtwo1"}}));
    // 100 + 200.5 + 300: the intermediate table holds all three rows.
    EXPECT_EQ(project->scalar("SELECT SUM(je) FROM zfindtwo1").toDouble(), 600.5);
    EXPECT_EQ(project->rows("SELECT bookname, sheetname, sheetbh FROM zsjk2"),
              (QVector<QVariantList>{{"临时底稿", "查询1", 1}}));
    const QString work = install.workPath() + key + "/" + key;
    auto temp = office::Workbook::open(work + "-实质性测试-临时底稿.xlsx");
    EXPECT_EQ(temp->sheet(0)->name(), "查询1");
    // The third record stands in row 4 because the temporary paper has a title line, although
    // --titles was not given.
    EXPECT_EQ(temp->sheet(0)->displayText(4, 2), "转账");
    auto examine = office::Workbook::open(work + "-审计报告-待查会计凭证.xlsx");
    EXPECT_EQ(examine->sheet(0)->displayText(2, 1), "1");  // no titles: rows from A2
}
