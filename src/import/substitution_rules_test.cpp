/*
 * Runs a small conversion from a client database into a project database and checks what
 * replacement rules do to the values on the way. SetUp builds the client tables and a template
 * that maps them; a test may then add rules through MappingStore, and convert loads the template,
 * runs the engine and returns the target rows. Rules must be stored before convert is called,
 * because the template is read there.
 */
#include "import/client_source.h"
#include "import/conversion_engine.h"
#include "import/import_schema.h"
#include "import/mapping_store.h"
#include "import/template_store.h"
#include "import/template_writer.h"
#include "platform/db/schema.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::import;
using ad::db::Database;

namespace {

// Vouchers whose sign column says 借 or 贷 and whose amounts are sometimes
// blank; the rules turn the words into digits and a blank into 0.
class SubstitutionRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = Database::openMemory();
        ad::db::ensureTables(*system, systemTables());
        project = Database::open(dir.path() + "/project.db", Database::Mode::Create);
        const QString clientPath = dir.path() + "/client.db";
        auto client = Database::open(clientPath, Database::Mode::Create);
        client->exec("CREATE TABLE pz (KM TEXT, FX TEXT, JE TEXT)");
        // The third voucher has the direction 平, which no rule names, so it shows that unmatched
        // values pass through.
        client->exec("INSERT INTO pz VALUES ('1001', '借', '10'), ('1002', '贷', ''), ('1003', '平', '7')");
        client->exec("CREATE TABLE km (DM TEXT, MC TEXT)");
        client->exec("INSERT INTO km VALUES ('1001', '现金'), ('1002', '无'), ('1003', '材料')");
        TemplateWriter w(*system, "T");
        w.setSource("ACCESS97(*.MDB)", clientPath);
        w.addTable(1, "P", QStringLiteral("凭证库"));
        w.addField(1, 1, "KMBH", QStringLiteral("科目编码"), 1, 10);
        w.addField(1, 2, "FX", QStringLiteral("方向"), 1, 10);
        w.addField(1, 3, "JE", QStringLiteral("金额"), 2);
        w.addField(1, 4, "MC", QStringLiteral("科目名称"), 1, 20);
        w.setMainTable(QStringLiteral("凭证库"), "pz");
        w.addItem(QStringLiteral("凭证库"), QStringLiteral("科目编码"), "pz", "KM");
        w.addItem(QStringLiteral("凭证库"), QStringLiteral("方向"), "pz", "FX");
        // A second item for the same field: the engine joins it to the client value, so 借 from pz
        // gives 借借 when no rule applies.
        w.addItem(QStringLiteral("凭证库"), QStringLiteral("方向"), QStringLiteral("自定义"), QStringLiteral("借"));
        w.addItem(QStringLiteral("凭证库"), QStringLiteral("金额"), "pz", "JE");
        w.addItem(QStringLiteral("凭证库"), QStringLiteral("科目名称"), "km", "MC");
        // Links the name table to the voucher by account code, so voucher 1002 takes its name from
        // the km row 1002, which is 无.
        w.addCondition(QStringLiteral("凭证库"), QStringLiteral("科目名称"), "AND", "km->DM", QStringLiteral("等于"),
                       "pz->KM");
    }

    QVector<QVariantList> convert()
    {
        tpl = TemplateStore(*system).load("T");
        QString error;
        source = openClientSource(tpl.source, &error);
        EXPECT_TRUE(source) << error.toStdString();
        ConversionEngine engine(*project, tpl, *source);
        engine.prepareTargets();
        auto report = engine.run();
        EXPECT_FALSE(report.failed()) << report.messages().join("\n").toStdString();
        return project->rows("SELECT KMBH, FX, JE, MC FROM P ORDER BY ZUSEINDEX");
    }

    // Declared first and so destroyed last, after the members that work on the files inside it.
    QTemporaryDir dir;
    std::shared_ptr<Database> system, project;
    ConversionTemplate tpl;
    std::unique_ptr<ClientSource> source;
};

} // namespace

TEST_F(SubstitutionRules, ReplaceMatchingValuesBeforeItemsAreCombined)
{
    MappingStore store(*system, "T");
    const QString table = QStringLiteral("凭证库");
    store.addReplacement(table, QStringLiteral("方向"), "pz", "FX", QStringLiteral("借"), "1");
    store.addReplacement(table, QStringLiteral("方向"), "pz", "FX", QStringLiteral("贷"), "2");
    store.addReplacement(table, QStringLiteral("金额"), "pz", "JE", "", "0.5");
    store.addReplacement(table, QStringLiteral("科目名称"), "km", "MC", QStringLiteral("无"), QStringLiteral("未知"));
    // A rule of another field's item does not leak into this one.
    store.addReplacement(table, QStringLiteral("科目编码"), "pz", "FX", "1001", "X");

    const auto rows = convert();
    ASSERT_EQ(rows.size(), 3);
    // The fixed value 借 after each item is not a client value: it stays.
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("1借"));
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("2借"));
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("平借"));
    // This field is filled from KM while the last rule names FX, so 1001 does not become X.
    EXPECT_EQ(rows[0][0].toString(), "1001");
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 10.0);
    // The same row gives 0.0 in the test without rules, so 0.5 can only come from the amount rule.
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 0.5);
    // Fields filled from another client table follow the rules too.
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("现金"));
    EXPECT_EQ(rows[1][3].toString(), QStringLiteral("未知"));
}

// The baseline for the test above: same data and template, no rules, so differences between the
// two results come from the rules alone.
TEST_F(SubstitutionRules, WithoutRulesValuesPassUnchanged)
{
    const auto rows = convert();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("借借"));
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 0.0);
    EXPECT_EQ(rows[1][3].toString(), QStringLiteral("无"));
}
