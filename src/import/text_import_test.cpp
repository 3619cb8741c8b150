/*
 * Runs the text import against real files in a temporary folder: a template database with one
 * voucher layout, twelve monthly text files and definition rows in an in-memory system database.
 * SetUp makes the folders and definition tables, makeTemplate() stores the layout with its file
 * pattern, and writeMonths() writes the input, so a test that imports calls the last two first.
 * Outcomes are checked in the returned Result, in the messages shown and by opening the run copy
 * of the database.
 */
#include "import/data_source_connector.h"
#include "import/import_test_support.h"
#include "import/text_import.h"
#include "platform/sys/encoding.h"
#include "testkit/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;
using sources::TextLayout;
using sources::ValueType;

namespace {

// Has to return void, because a failing ASSERT_TRUE leaves the function with a bare return. The
// failure is recorded, but the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets a fixture of its own, and root deletes its folder tree with it, so no rows or
// files carry over between tests.
class TextImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = db::Database::openMemory();
        test_support::createImportTables(*system);
        datapath = root.path() + "/DATA/";
        workpath = root.path() + "/WORK/key/";
        folder = root.path() + "/客户 文本";
        // The work folder is not created along with these two, so an import has to cope with its
        // absence.
        QDir().mkpath(datapath);
        QDir().mkpath(folder);
    }

    // The voucher specification: GB18030, "|"-separated, one title line
    // to skip, a header line, then 科目 | 摘要 | 金额 | 日期.
    void makeTemplate()
    {
        auto tdb = db::Database::open(DataSourceConnector::textTemplateDatabase(datapath, "T"), db::Database::Mode::Create);
        TextImportSpec spec;
        spec.name = "PZ";
        spec.layout.delimiter = '|';
        spec.layout.skipLines = 1;
        spec.layout.header = true;
        spec.layout.codePage = "936";
        spec.layout.dateFormat = "yyyyMMdd";
        spec.layout.fields = {{"KMBH", ValueType::Text, "Text", 10},
                              {"ZY", ValueType::Text, "Text", 40},
                              {"JE", ValueType::Number, "Double", 0},
                              {"RQ", ValueType::Date, "Date", 0}};
        text_import_specs::save(*tdb, spec);
        // A row that the import must replace in the run copy yet leave alone in the template.
        tdb->exec("INSERT INTO PZ (KMBH) VALUES ('template row')");
        system->exec("INSERT INTO zwbinputk2 VALUES ('T',0,'PZ'); INSERT INTO zwbinputk1 VALUES ('T','PZ',0,'PZ##.txt');");
    }

    // Month m holds m lines.
    void writeMonths()
    {
        // Line i of month m carries the amount i.50 and the day i + 1: March holds 0.50, 1.50 and
        // 2.50, dated 20230301 to 20230303.
        for (int m = 1; m <= 12; ++m) {
            QString text = QStringLiteral("某公司凭证 %1月\r\n科目|摘要|金额|日期\r\n").arg(m);
            for (int i = 0; i < m; ++i)
                text += QStringLiteral("1001|第%1月提现|%2.50|2023%3%4\r\n").arg(m).arg(i).arg(m, 2, 10, QChar('0')).arg(i + 1, 2, 10, QChar('0'));
            writeFile(QStringLiteral("%1/PZ%2.txt").arg(folder).arg(m, 2, 10, QChar('0')), sys::toGb18030(text));
        }
        // Not matched: one and three characters where the pattern has two.
        writeFile(folder + "/PZ1.txt", "x|y|1|20230101\n");
        writeFile(folder + "/PZ001.txt", "x|y|1|20230101\n");
    }

    QTemporaryDir root;
    db::DatabasePtr system;
    QString datapath, workpath, folder;
};

} // namespace

TEST_F(TextImportTest, MonthlyFilesMatchingPZHashHashGoIntoOneTable)
{
    makeTemplate();
    writeMonths();
    TextImporter importer(*system, datapath, workpath, "T", folder);
    QList<int> gauge;
    const auto result = importer.run([&](int p) { gauge << p; });
    EXPECT_EQ(result.imported.size(), 12);
    EXPECT_TRUE(result.skipped.isEmpty());
    EXPECT_EQ(result.rowsBySpecification.value("PZ"), 78);  // 1 + 2 + … + 12
    EXPECT_EQ(gauge.first(), 1);
    EXPECT_EQ(gauge.last(), 100);

    auto run = db::Database::open(DataSourceConnector::textRunDatabase(workpath, "T"));
    EXPECT_EQ(run->scalar("SELECT COUNT(*) FROM PZ").toInt(), 78) << "the template's own rows are replaced";
    // Only the last line of December has this date, so the query also proves that yyyyMMdd text
    // arrives as an ISO date and that GB18030 text is decoded.
    EXPECT_EQ(run->scalar("SELECT ZY FROM PZ WHERE RQ='2023-12-12'").toString(), QStringLiteral("第12月提现"));
    // Month m adds m halves plus 0 + 1 + … + (m - 1). Over the year that is 78 × 0.5 = 39 and 0 +
    // 1 + 3 + … + 66 = 286, together 325.
    EXPECT_DOUBLE_EQ(run->scalar("SELECT SUM(JE) FROM PZ").toDouble(), 78 * 0.5 + 286);

    // The template database itself is untouched.
    auto tdb = db::Database::open(DataSourceConnector::textTemplateDatabase(datapath, "T"));
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM PZ").toInt(), 1);
}

TEST_F(TextImportTest, PatternsCountEachHashAsExactlyOneCharacter)
{
    struct Case {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"PZ##.txt", "PZ01.txt", true},  {"PZ##.txt", "pz12.TXT", true}, {"PZ##.txt", "PZ1.txt", false},
        {"PZ##.txt", "PZ001.txt", false}, {"PZ*.txt", "PZ001.txt", true}, {"PZ?.txt", "PZ1.txt", true},
        {"KM.txt", "KM.txt.bak", false},
    };
    // A pattern has to cover the whole name: KM.txt does not take KM.txt.bak.
    for (const Case &c : cases)
        EXPECT_EQ(matchesTextPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(TextImportTest, UnreadableFilesAreReportedAndTheOthersStillArrive)
{
    makeTemplate();
    writeMonths();
    // A fixed-width spec whose widths are missing cannot read any file.
    {
        auto tdb = db::Database::open(DataSourceConnector::textTemplateDatabase(datapath, "T"));
        TextImportSpec bad;
        bad.name = "BAD";
        bad.layout.format = TextLayout::Format::FixedWidth;
        bad.layout.fields = {{"A", ValueType::Text, "Text", 0}};
        text_import_specs::save(*tdb, bad);
    }
    // PZ01.txt now belongs to two specifications: PZ reads it and BAD cannot, so it is reported
    // once while its row still counts among the 78. NONE matches no file and must appear neither
    // as skipped nor in the row counts.
    system->exec("INSERT INTO zwbinputk2 VALUES ('T',1,'BAD'); INSERT INTO zwbinputk1 VALUES ('T','BAD',0,'PZ01.txt');"
                 "INSERT INTO zwbinputk2 VALUES ('T',2,'NONE'); INSERT INTO zwbinputk1 VALUES ('T','NONE',0,'nothing*.txt');");
    const auto result = TextImporter(*system, datapath, workpath, "T", folder).run();
    EXPECT_EQ(result.rowsBySpecification.value("PZ"), 78);
    ASSERT_EQ(result.skipped.size(), 1);
    EXPECT_TRUE(result.skipped[0].startsWith("PZ01.txt")) << result.skipped[0].toStdString();
    EXPECT_FALSE(result.rowsBySpecification.contains("NONE"));
}

TEST_F(TextImportTest, DialogRunsTheImportAndReportsAMissingTemplate)
{
    testkit::ScriptedDialogsGuard dialogs;
    app::AppState state;
    state.datapath = datapath;
    state.workpath = workpath;
    {
        // Without a template, exec() must still return by itself, leaving the missing path in the
        // message.
        Tzwbzhf2 dialog(*system, state, folder, "T");
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("文本导入"));
        dialog.exec();
    }
    EXPECT_EQ(dialogs->last(), QStringLiteral("没有") + DataSourceConnector::textTemplateDatabase(datapath, "T"));

    makeTemplate();
    writeMonths();
    dialogs->shown.clear();
    Tzwbzhf2 dialog(*system, state, folder, "T");
    dialog.exec();
    EXPECT_TRUE(dialogs->shown.isEmpty());
    auto run = db::Database::open(DataSourceConnector::textRunDatabase(workpath, "T"));
    EXPECT_EQ(run->scalar("SELECT COUNT(*) FROM PZ").toInt(), 78);
}
