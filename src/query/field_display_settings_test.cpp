/*
 * Checks the field display settings against an in-memory database, first through
 * FieldDisplaySettings alone, then through the dialog's widgets, which are driven without showing
 * the window. SettingsFixture stores the same six fields under kinds 0 and 100; several tests
 * change kind 100 and compare a text snapshot of kind 0 to prove that writes stay within their
 * target. Results are mostly read back by SQL, so a mirror that differs from the database is
 * noticed. Questions and warnings are answered and recorded by scripted dialogs.
 */
#include "query/field_display_settings.h"
#include "query/field_display_settings_dialog.h"

#include "platform/db/schema.h"
#include "query/query_schema.h"
#include "testkit/scripted_dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::query;
using Direction = FieldDisplaySettings::Direction;

namespace {

// A target is a name and a kind together: 凭证库 goes with kind 0 and 凭证显示 with kind 100, and the
// tests have to pass them in these pairs.
const QString kVouchers = QStringLiteral("凭证库");
const QString kLayout = QStringLiteral("凭证显示");

// The voucher table's fields (kind 0) and the voucher window's own copy of
// them (kind 100), numbered 1 to 6, plus a physical voucher table.
struct SettingsFixture {
    // Each fixture opens its own database, so cases that build a fixture inside their loop cannot
    // affect one another.
    db::DatabasePtr db = db::Database::openMemory();

    SettingsFixture()
    {
        // Must come before the inserts: pzk is created by hand below, zfind2v2 is not.
        db::ensureTables(*db, projectTables());
        // The single voucher is what the width test measures: its texts have known lengths, and BZ
        // is NULL so that one field is empty.
        db->exec("CREATE TABLE pzk (PZBH TEXT, PZRQ TEXT, ZY TEXT, KMBH TEXT, JFJE REAL, BZ TEXT);"
                 "INSERT INTO pzk VALUES ('1', '20240105', '差旅费', '6602', 120.5, NULL)");
        // Parallel lists: index i gives the display name, the physical column and, as i + 1, the
        // order number. Row 2 of a freshly loaded target is therefore 摘要 with number 3.
        const QStringList names = {"凭证编号", "凭证日期", "摘要", "科目编号", "借方金额", "备注"};
        const QStringList fields = {"PZBH", "PZRQ", "ZY", "KMBH", "JFJE", "BZ"};
        for (const auto &[klx, knamec, knamee] :
             {std::tuple{0, kVouchers, QStringLiteral("pzk")}, std::tuple{100, kLayout, QStringLiteral("pzxs")}})
            for (int i = 0; i < names.size(); ++i)
                db->execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, showyn, showynwide, "
                            "orderyn, orderynlen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, '是', 10, '否', '否')",
                            {klx, knamec, knamee, i + 1, names[i], fields[i]});
    }
    // A whole target as text, to see that nothing of it changed.
    QString snapshot(int klx)
    {
        QStringList out;
        // Ordered by rowid, not by number, so a line keeps its place and a changed number shows up
        // as a changed cell.
        for (const auto &r : db->rows("SELECT * FROM zfind2v2 WHERE klx = ?1 ORDER BY rowid", {klx})) {
            QStringList cells;
            // NULL gets a mark of its own; otherwise it would look the same as an empty text.
            for (const auto &v : r)
                cells << (v.isNull() ? "∅" : v.toString());
            out << cells.join('|');
        }
        return out.join('\n');
    }
    // Reads the order from the table itself, not from the rows a FieldDisplaySettings holds.
    QStringList order(int klx, const QString &knamec)
    {
        QStringList out;
        for (const auto &r : db->rows("SELECT zdnamec FROM zfind2v2 WHERE klx = ?1 AND knamec = ?2 ORDER BY zdbh",
                                      {klx, knamec}))
            out << r[0].toString();
        return out;
    }
    // One digit per field in number order, 1 for exactly 是 and 0 for anything else, NULL included.
    // "110111" means that only the third field is hidden.
    QString shown(int klx, const QString &knamec)
    {
        QString out;
        for (const auto &r : db->rows("SELECT showyn FROM zfind2v2 WHERE klx = ?1 AND knamec = ?2 ORDER BY zdbh",
                                      {klx, knamec}))
            out += r[0].toString() == QStringLiteral("是") ? '1' : '0';
        return out;
    }
};

// Splits at single spaces, so an expected entry must not contain one.
QStringList names(const char *text)
{
    return QString::fromUtf8(text).split(' ');
}

} // namespace

TEST(FieldDisplaySettings, MovesAFieldByExchangingNumbersWithItsNeighbour)
{
    struct Case {
        int row;
        Direction direction;
        const char *order;
        int rowAfter;
    };
    // The first two cases reach the same order from either side: 摘要 (3) going up and 凭证日期 (2)
    // going down both exchange 2 and 3. The last two have no neighbour, so order and row stay as
    // they were.
    const Case cases[] = {
        {2, Direction::Up, "凭证编号 摘要 凭证日期 科目编号 借方金额 备注", 1},
        {1, Direction::Down, "凭证编号 摘要 凭证日期 科目编号 借方金额 备注", 2},
        {0, Direction::Up, "凭证编号 凭证日期 摘要 科目编号 借方金额 备注", 0},
        {5, Direction::Down, "凭证编号 凭证日期 摘要 科目编号 借方金额 备注", 5},
    };
    for (const Case &c : cases) {
        SettingsFixture f;
        const QString kindZero = f.snapshot(0);
        FieldDisplaySettings s(f.db, kLayout, 100);
        s.load();
        // Taken before the move, because afterwards this row holds the neighbour.
        const QString moved = s.fieldName(c.row);
        const int at = s.move(c.row, c.direction);
        EXPECT_EQ(at, c.rowAfter) << c.row;
        EXPECT_EQ(s.fieldName(at), moved);
        EXPECT_EQ(f.order(100, kLayout), names(c.order)) << c.row;
        // Numbers stay the same set; only their owners change.
        const auto numbers = f.db->rows("SELECT zdbh FROM zfind2v2 WHERE klx = 100 ORDER BY zdbh");
        // Expects 1 to 6 without gaps or duplicates, which a move that changed only one of the two
        // numbers would break.
        for (int i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i][0].toInt(), i + 1);
        EXPECT_EQ(f.snapshot(0), kindZero);
    }
}

// The neighbour is the next row in order, however far away its number is. Stepping the number by
// one would turn 200 into 199 and leave 借方金额 behind 科目编号 (100).
TEST(FieldDisplaySettings, MovesSafelyAroundNumber100AndGaps)
{
    SettingsFixture f;
    // 1, 2, 3, 100, 200, 201: a field really numbered 100 and a gap.
    f.db->exec("UPDATE zfind2v2 SET zdbh = 100 WHERE klx = 100 AND zdbh = 4;"
               "UPDATE zfind2v2 SET zdbh = 200 WHERE klx = 100 AND zdbh = 5;"
               "UPDATE zfind2v2 SET zdbh = 201 WHERE klx = 100 AND zdbh = 6");
    FieldDisplaySettings s(f.db, kLayout, 100);
    s.load();
    EXPECT_EQ(s.firstNumber(), 1);
    EXPECT_EQ(s.lastNumber(), 201);
    EXPECT_EQ(s.move(2, Direction::Up), 1);  // 摘要 (3) up past 凭证日期 (2)
    EXPECT_EQ(s.move(4, Direction::Up), 3);  // 借方金额 (200) up past 科目编号 (100)
    EXPECT_EQ(f.order(100, kLayout), names("凭证编号 摘要 凭证日期 借方金额 科目编号 备注"));
    const auto rows = f.db->rows("SELECT zdnamec, zdbh FROM zfind2v2 WHERE klx = 100 ORDER BY zdbh");
    QStringList got;
    for (const auto &r : rows)
        got << r[0].toString() + "=" + r[1].toString();
    // Both moves exchanged existing numbers: 2 with 3 and 100 with 200. The set 1, 2, 3, 100, 200,
    // 201 is unchanged.
    EXPECT_EQ(got, names("凭证编号=1 摘要=2 凭证日期=3 借方金额=100 科目编号=200 备注=201"));
}

TEST(FieldDisplaySettings, WritesCheckedValuesToItsRowOnly)
{
    SettingsFixture f;
    const QString kindZero = f.snapshot(0);
    FieldDisplaySettings s(f.db, kLayout, 100);
    s.load();
    struct Case {
        const char *column, *value;
        bool accepted;
        QVariant stored;
    };
    // The cases run in order on one fixture and the same row, so a later one starts from what
    // earlier ones stored: "yes" is refused while showyn already holds 否. The width is tried
    // inside its range, below it, above it and as a word. The text with quotes must come back
    // exactly as given, and name, number and target columns refuse any change.
    const Case cases[] = {
        {"showyn", "否", true, QStringLiteral("否")},
        {"orderyn", "是", true, QStringLiteral("是")},
        {"orderynlen", "不是", false, {}},
        {"showyn", "yes", false, {}},
        {"showynwide", "24", true, 24},
        {"showynwide", "-1", false, {}},
        {"showynwide", "宽", false, {}},
        {"showynwide", "1000", false, {}},
        {"addline1", "现金", true, QStringLiteral("现金")},
        {"textcolor3", "'; DROP TABLE zfind2v2; --", true, QStringLiteral("'; DROP TABLE zfind2v2; --")},
        {"textcolor2", "", true, QVariant()},  // an empty rule is stored as none
        {"zdnamec", "新名", false, {}},
        {"zdbh", "9", false, {}},
        {"knamec", "x", false, {}},
    };
    for (const Case &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        // A column name cannot be bound as a parameter, so it is joined into the SQL; it comes
        // from the table above. Number 3 is row 2, the row that setValue is given.
        const QVariant before = f.db->scalar("SELECT " + column + " FROM zfind2v2 WHERE klx = 100 AND zdbh = 3");
        bool accepted = true;
        try {
            s.setValue(2, column, QString::fromUtf8(c.value));
        } catch (const FieldSettingsError &e) {
            accepted = false;
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_EQ(accepted, c.accepted) << c.column << " " << c.value;
        const QVariant after = f.db->scalar("SELECT " + column + " FROM zfind2v2 WHERE klx = 100 AND zdbh = 3");
        if (c.accepted) {
            // Null is compared separately, since toString gives an empty text for a null value as
            // well and would hide the difference.
            EXPECT_EQ(after.isNull(), c.stored.isNull()) << c.column;
            if (!c.stored.isNull()) {
                EXPECT_EQ(after.toString(), c.stored.toString()) << c.column;
            }
            // The held row has to follow the write without another load().
            EXPECT_EQ(s.value(2, column).toString(), c.stored.toString());
        } else {
            EXPECT_EQ(after, before) << c.column;
        }
    }
    // Of the two showyn cases only 否 was accepted, so just the third field is hidden and its
    // neighbours are untouched.
    EXPECT_EQ(f.shown(100, kLayout), QStringLiteral("110111"));
    EXPECT_EQ(f.snapshot(0), kindZero);
}

TEST(FieldDisplaySettings, ClosingWithNothingShownShowsTheFirstFieldsAgain)
{
    struct Case {
        const char *setup;
        bool changed;
        const char *shown;
    };
    // "111100" stands for the first four fields shown again. The third case leaves field 6
    // visible, and one visible field is enough for the rule to do nothing and return false.
    const Case cases[] = {
        {"UPDATE zfind2v2 SET showyn = '否' WHERE klx = 100", true, "111100"},
        // importers write other words for "not shown"
        {"UPDATE zfind2v2 SET showyn = '不是' WHERE klx = 100", true, "111100"},
        {"UPDATE zfind2v2 SET showyn = '否' WHERE klx = 100 AND zdbh <> 6", false, "000001"},
        // numbered from 10 on: no field below 5, the first four are shown
        {"UPDATE zfind2v2 SET showyn = '否', zdbh = zdbh + 9 WHERE klx = 100", true, "111100"},
    };
    for (const Case &c : cases) {
        SettingsFixture f;
        // Runs before load(), because the object works on the rows it read then.
        f.db->exec(QString::fromUtf8(c.setup));
        const QString kindZero = f.snapshot(0);
        FieldDisplaySettings s(f.db, kLayout, 100);
        s.load();
        EXPECT_EQ(s.applyCloseRule(), c.changed) << c.setup;
        EXPECT_EQ(f.shown(100, kLayout), QString::fromUtf8(c.shown)) << c.setup;
        EXPECT_EQ(f.snapshot(0), kindZero);
    }
}

TEST(FieldDisplaySettings, AddsTheColourColumnsAnOlderDictionaryLacks)
{
    auto db = db::Database::openMemory();
    // Made by hand instead of with projectTables(), so that the table really lacks textcolor1
    // along with other columns.
    db->exec("CREATE TABLE zfind2v2 (klx INTEGER, knamec TEXT, zdbh INTEGER, zdnamec TEXT, showyn TEXT);"
             "INSERT INTO zfind2v2 VALUES (0, 'T', 1, 'A', '是')");
    FieldDisplaySettings s(db, "T", 0);
    s.load();
    // An assert, since row 0 is used next and must exist.
    ASSERT_EQ(s.rowCount(), 1);
    // Can only succeed if the missing column has been added by now; the query below names it
    // directly.
    s.setValue(0, "textcolor1", QStringLiteral("红"));
    EXPECT_EQ(db->scalar("SELECT textcolor1 FROM zfind2v2").toString(), QStringLiteral("红"));
}

// ---------------------------------------------------------------------------
// The dialog.

TEST(FieldDisplaySettingsDialog, ShowsTheTargetAndMovesTheSelectedField)
{
    SettingsFixture f;
    // The constructor already loads the rows and selects the first, so the form can be examined
    // without being shown.
    Tzfindf6 form(f.db, kLayout, 100);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("字段高级设置"));
    auto *grid = form.findChild<QTableView *>("DBGrid1");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("是否显示"));
    // Columns 4 and 5 are the two sides of the border between the grid's own columns and the
    // hidden ones.
    EXPECT_FALSE(grid->isColumnHidden(4));
    EXPECT_TRUE(grid->isColumnHidden(5));
    EXPECT_EQ(form.currentRow(), 0);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);

    // The row is chosen only once. Each click reloads the grid, and the following clicks work
    // because the selection goes along with 摘要: from row 2 up to 1, then down to 2 and 3.
    form.setCurrentRow(2);
    form.findChild<QPushButton *>("Button1")->click();
    EXPECT_EQ(form.currentRow(), 1);
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("摘要"));
    EXPECT_EQ(grid->model()->index(2, 1).data().toString(), QStringLiteral("凭证日期"));
    form.findChild<QPushButton *>("Button2")->click();
    form.findChild<QPushButton *>("Button2")->click();
    EXPECT_EQ(form.currentRow(), 3);
    EXPECT_EQ(f.order(100, kLayout), names("凭证编号 凭证日期 科目编号 摘要 借方金额 备注"));
    // The same six fields under kind 0 keep their order.
    EXPECT_EQ(f.order(0, kVouchers), names("凭证编号 凭证日期 摘要 科目编号 借方金额 备注"));
}

TEST(FieldDisplaySettingsDialog, EditsGoToTheCurrentRow)
{
    SettingsFixture f;
    const QString kindZero = f.snapshot(0);
    // In place before the form, so that the warning for the bad value below is recorded and can be
    // read.
    testkit::ScriptedDialogsGuard dialogs;
    Tzfindf6 form(f.db, kLayout, 100);
    auto *grid = form.findChild<QTableView *>("DBGrid1");
    form.setCurrentRow(1);
    // DBEdit4 is the first box of the second group and is bound to textcolor1.
    auto *edit = form.findChild<QLineEdit *>("DBEdit4");
    ASSERT_TRUE(edit);
    edit->setText(QStringLiteral("2024"));
    // setText does not emit textEdited, so the signal is sent by hand to stand for typing.
    emit edit->textEdited(edit->text());
    EXPECT_EQ(f.db->scalar("SELECT textcolor1 FROM zfind2v2 WHERE klx = 100 AND zdbh = 2").toString(),
              QStringLiteral("2024"));
    // Goes through the model as a grid edit would: column 2 is the width and column 0 takes only 是
    // or 否.
    EXPECT_TRUE(grid->model()->setData(grid->model()->index(1, 2), 16));
    EXPECT_FALSE(grid->model()->setData(grid->model()->index(1, 0), QStringLiteral("也许")));
    EXPECT_EQ(dialogs->last(), QStringLiteral("只能填“是”或“否”。"));
    EXPECT_EQ(f.db->scalar("SELECT showynwide FROM zfind2v2 WHERE klx = 100 AND zdbh = 2").toInt(), 16);
    // The boxes follow the current row.
    form.setCurrentRow(0);
    // Row 0 has no textcolor1. Going back to row 1 must bring the text back from the stored row,
    // not from what the box last held.
    EXPECT_TRUE(edit->text().isEmpty());
    form.setCurrentRow(1);
    EXPECT_EQ(edit->text(), QStringLiteral("2024"));
    EXPECT_EQ(f.snapshot(0), kindZero);
}

TEST(FieldDisplaySettingsDialog, ClosingWithEveryFieldHiddenShowsTheFirstOnes)
{
    SettingsFixture f;
    Tzfindf6 form(f.db, kLayout, 100);
    auto *grid = form.findChild<QTableView *>("DBGrid1");
    for (int r = 0; r < 6; ++r)
        ASSERT_TRUE(grid->model()->setData(grid->model()->index(r, 0), QStringLiteral("否")));
    // Hiding every field is allowed while the dialog is open; the rule acts only on closing.
    EXPECT_EQ(f.shown(100, kLayout), QStringLiteral("000000"));
    // reject() reaches the overridden done(), so cancelling applies the close rule just as
    // accepting would.
    form.reject();
    EXPECT_EQ(f.shown(100, kLayout), QStringLiteral("111100"));
    EXPECT_EQ(f.shown(0, kVouchers), QStringLiteral("111111"));
}

TEST(FieldDisplaySettingsDialog, WidthButtonsAskFirstAndChangeNothingOnNo)
{
    for (const char *button : {"Button3", "Button4"}) {
        SettingsFixture f;
        const QString before = f.snapshot(0) + f.snapshot(100);
        testkit::ScriptedDialogsGuard dialogs;
        // Has to be set before the click, which asks its question at once.
        dialogs->answer(ui::Dialogs::Answer::No);
        Tzfindf6 form(f.db, kVouchers, 0);
        form.findChild<QPushButton *>(button)->click();
        // An assert, because the next line reads the first entry. Exactly one dialog also means
        // that nothing followed the refusal.
        ASSERT_EQ(dialogs->shown.size(), 1);
        EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("需要较长时间，是否做？"));
        EXPECT_EQ(f.snapshot(0) + f.snapshot(100), before) << button;
    }
}

TEST(FieldDisplaySettingsDialog, BestWidthOnYesMeasuresTheWholeDictionary)
{
    SettingsFixture f;
    testkit::ScriptedDialogsGuard dialogs;
    dialogs->answer(ui::Dialogs::Answer::Yes);
    Tzfindf6 form(f.db, kVouchers, 0);
    // Row 2 is 摘要, whose width changes from 10 to 3, so one row shows both the kept place and the
    // new width.
    form.setCurrentRow(2);
    form.findChild<QPushButton *>("Button4")->click();
    const auto rows = f.db->rows("SELECT zdnamee, showyn, showynwide FROM zfind2v2 WHERE klx = 0 ORDER BY zdbh");
    QStringList got;
    for (const auto &r : rows)
        got << r[0].toString() + "=" + r[1].toString() + "/" + r[2].toString();
    // The widths are the lengths of the one voucher's values in characters: 20240105 gives 8, 差旅费
    // gives 3 and 120.5 gives 5. BZ is empty, so it is hidden and keeps its 10.
    EXPECT_EQ(got, names("PZBH=是/1 PZRQ=是/8 ZY=是/3 KMBH=是/4 JFJE=是/5 BZ=否/10"));
    // The voucher layout (kind 100) is measured from the vouchers: its empty 备注 is hidden as theirs is.
    EXPECT_EQ(f.shown(100, kLayout), QStringLiteral("111110"));
    // The dialog was opened for kind 0, yet the job has measured kind 100 too.
    EXPECT_EQ(f.db->scalar("SELECT showynwide FROM zfind2v2 WHERE klx = 100 AND zdnamee = 'ZY'").toInt(), 3);
    // The grid shows the new widths and keeps its place.
    EXPECT_EQ(form.currentRow(), 2);
    EXPECT_EQ(form.grid()->model()->index(2, 2).data().toInt(), 3);
}
