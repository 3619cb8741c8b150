/*
 * Tests saving a query result as a numbered intermediate table, from the popup item down to the
 * rows written. A scripted responder stands in for the dialogs: it answers the name box and
 * records what was proposed and reported. The fixture's in-memory database holds the two register
 * tables, zfind1v2 for the saved tables and zfind2v2 for their fields, and a small source table.
 * Each save test first shows a query in the grid, then sets the answer, then triggers the item.
 * Numbering and width conversion are also checked on their own.
 */
#include "app/copy_and_send.h"
#include "app/copy_and_send_forms.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::app;

namespace {

// Answers the name box from a script and keeps what it proposed.
struct NameBox : ui::Dialogs::Responder {
    ui::Dialogs::Answer show(ui::Dialogs::Kind, const QString &, const QString &text, bool) override
    {
        messages << text;
        return ui::Dialogs::Answer::Ok;
    }
    bool input(const QString &caption, const QString &label, QString &value) override
    {
        asked << caption + "|" + label + "|" + value;
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    // No value means the box was cancelled; an empty string means it was confirmed with the name
    // deleted. The two lead to different results below.
    std::optional<QString> answer;
    QStringList asked, messages;
};

class Intermediate : public ::testing::Test {
protected:
    void SetUp() override
    {
        box = std::make_shared<NameBox>();
        // The responder is global to the process, so TearDown() has to take it out again for tests
        // that follow.
        ui::Dialogs::setResponder(box);
        project = db::Database::openMemory();
        project->exec("CREATE TABLE zfind1v2 (bh INTEGER, knamec TEXT, knamee TEXT, klx INTEGER, klxname TEXT);"
                      "CREATE TABLE zfind2v2 (klx INTEGER, knamec TEXT, knamee TEXT, zdbh INTEGER, zdnamec TEXT, "
                      "zdnamee TEXT, zdlxc TEXT, zdlxint INTEGER, showyn TEXT, orderyn TEXT, orderynlen INTEGER, "
                      "showynwide TEXT, addline1 TEXT, tzpz INTEGER, KBH INTEGER);"
                      "CREATE TABLE pz (kmbh TEXT, rq TEXT, bz TEXT, je REAL, pzh INTEGER);"
                      "INSERT INTO pz VALUES ('1001','20230105','x',100.25,1),('1002','20230106',NULL,200,2),"
                      "('1122','20230107','z',NULL,3)");
    }
    void TearDown() override { ui::Dialogs::setResponder(nullptr); }

    // The grid shows pz with rq hidden and bz without a caption.
    void show(const QString &sql)
    {
        // The query and model come first because hiding and widths apply to columns that must
        // already exist. Both go by position, so a query with other fields hides whatever stands
        // second.
        model.setQuery(project, sql);
        grid.setModel(&model);
        const QStringList captions = {"科目编码", "日期", "", "金额", "凭证号"};
        for (int c = 0; c < model.columnCount() && c < captions.size(); ++c)
            model.setHeaderLabel(c, captions[c]);
        grid.view()->setColumnHidden(1, true);
        grid.setColumnWidths("100,80,90,108,64");
    }
    void save()
    {
        QMenu menu;
        // Goes through the menu item, so the wiring of the action is tested along with the save.
        addCopyAndSendActions(menu, &grid, &model, project, {CopyAndSendItem::SaveIntermediate}, "查询");
        ASSERT_EQ(menu.actions().value(0)->text(), "另存中间库");
        menu.actions()[0]->trigger();
    }

    // Members are destroyed in reverse order: the grid goes before the model it shows, and the
    // model before this reference to the database.
    std::shared_ptr<NameBox> box;
    db::DatabasePtr project;
    db::QueryModel model;
    ui::DataGrid grid;
};

} // namespace

// The next number is one above the highest bh with klx 2. Entries 1, 2, 5 give 6, so gaps are not
// filled, and a bh of 9 under klx 1 does not count.
TEST_F(Intermediate, NumberFollowsTheHighestKindTwoEntry)
{
    struct Case {
        const char *rows;
        int next;
    } cases[] = {
        {"", 1},
        {"(1,2),(2,2),(5,2)", 6},
        {"(1,2),(9,1),(3,3)", 2},
    };
    for (const Case &c : cases) {
        project->exec("DELETE FROM zfind1v2");
        if (*c.rows)
            project->exec(QStringLiteral("INSERT INTO zfind1v2 (bh, klx) VALUES ") + c.rows);
        EXPECT_EQ(nextIntermediateNumber(*project), c.next) << c.rows;
    }
}

// 100/8 is 12.5 and goes down to 12, while 108/8 is 13.5 and goes up to 14: halves go to the even
// neighbour. 13/8 is 1.625 and rounds normally to 2.
TEST(IntermediateWidth, PixelsOverEightWithHalvesToEven)
{
    const int cases[][2] = {{100, 12}, {108, 14}, {64, 8}, {4, 0}, {12, 2}, {13, 2}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(intermediateWidth(c[0]), c[1]) << c[0];
}

TEST_F(Intermediate, SavesEveryRecordAndRegistersTitledVisibleFields)
{
    project->exec("INSERT INTO zfind1v2 (bh, klx) VALUES (1,2),(2,2),(5,2)");
    // A table left by an earlier save of the same number is replaced.
    project->exec("CREATE TABLE zfindtwo6 (old TEXT); INSERT INTO zfind2v2 (klx, knamee, zdnamee) "
                  "VALUES (2, 'zfindtwo6', 'old')");
    show("SELECT kmbh, rq, bz, je, pzh FROM pz ORDER BY kmbh");
    grid.view()->selectRow(1);  // the selection does not matter
    // The apostrophe would break any SQL statement that pasted the name in unquoted.
    box->answer = QStringLiteral("王's 结果");
    save();
    EXPECT_EQ(box->asked, QStringList{"增加中间结果库|请输入中间结果库名|第6次中间结果库"});
    // The table keeps all five fields with their types, including the hidden rq and the
    // uncaptioned bz.
    EXPECT_EQ(project->rows("SELECT name, type FROM pragma_table_info('zfindtwo6') ORDER BY cid"),
              (QVector<QVariantList>{{"kmbh", "TEXT"}, {"rq", "TEXT"}, {"bz", "TEXT"}, {"je", "REAL"}, {"pzh", "INTEGER"}}));
    EXPECT_EQ(project->rows("SELECT kmbh, rq, bz, je, pzh FROM zfindtwo6 ORDER BY kmbh"),
              project->rows("SELECT kmbh, rq, bz, je, pzh FROM pz ORDER BY kmbh"));
    EXPECT_EQ(project->rows("SELECT bh, knamec, knamee, klx, klxname FROM zfind1v2 WHERE bh = 6"),
              (QVector<QVariantList>{{6, "王's 结果", "zfindtwo6", 2, "中间库"}}));
    // Only fields that are visible and captioned are registered, under their original positions 1,
    // 4 and 5. The stored widths are the converted ones: 100, 108 and 64 pixels become 12, 14 and
    // 8. The 'old' row is gone.
    EXPECT_EQ(project->rows("SELECT klx, showyn, showynwide, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxint "
                            "FROM zfind2v2 ORDER BY zdbh"),
              (QVector<QVariantList>{{2, "是", "12", "王's 结果", "zfindtwo6", 1, "科目编码", "kmbh", 1},
                                     {2, "是", "14", "王's 结果", "zfindtwo6", 4, "金额", "je", 2},
                                     {2, "是", "8", "王's 结果", "zfindtwo6", 5, "凭证号", "pzh", 4}}));
}

// In the second case pzh is renamed to kmbh, so the new table would need two columns of one name.
// The save must fail with a single message and leave neither table nor register rows, just as a
// cancel does without a message.
TEST_F(Intermediate, CancelOrAFailingCopyWritesNothing)
{
    struct Case {
        const char *what;
        const char *sql;
        std::optional<QString> answer;
        bool message;
    } cases[] = {
        {"cancelled", "SELECT kmbh, rq, bz, je, pzh FROM pz", std::nullopt, false},
        {"two fields of one name", "SELECT kmbh, rq, bz, je, pzh AS kmbh FROM pz", QStringLiteral("重名"), true},
    };
    for (const Case &c : cases) {
        show(c.sql);
        box->answer = c.answer;
        box->messages.clear();
        save();
        EXPECT_FALSE(project->tableExists("zfindtwo1")) << c.what;
        EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zfind1v2").toInt(), 0) << c.what;
        EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zfind2v2").toInt(), 0) << c.what;
        EXPECT_EQ(box->messages.size(), c.message ? 1 : 0) << c.what;
    }
}

// Confirming an emptied name is not a cancel: the table is created with no rows and registered
// under an empty title.
TEST_F(Intermediate, AnEmptiedNameSavesAnEmptyResultAsText)
{
    show("SELECT kmbh, je FROM pz WHERE 0");
    box->answer = QString();
    save();
    EXPECT_EQ(project->rows("SELECT knamec, knamee FROM zfind1v2"), (QVector<QVariantList>{{"", "zfindtwo1"}}));
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zfindtwo1").toInt(), 0);
    // je stands where the grid hides its second column.
    EXPECT_EQ(project->rows("SELECT zdnamee, zdlxint FROM zfind2v2"), (QVector<QVariantList>{{"kmbh", 1}}));
}
