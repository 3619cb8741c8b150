// Verification tables: fill, save and reopen as the window and adtool do,
// the category modes, the refusals that keep the stored rows, and the
// static copy.
#include "fetch/paper_fixture_test.h"
#include "reports/entry_editing.h"
#include "reports/entry_gathering.h"
#include "reports/entry_text.h"
#include "reports/verification_table.h"
#include "reports/verification_summary_windows.h"
#include "reports/verification_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;
using fetch::testing::PaperProject;

namespace {

// One project serves all tests of the process, so rows and item lists changed by one test are seen
// by those that run after it. Tests keep apart by using their own table names, or by clearing the
// tables first.
PaperProject &sample()
{
    static PaperProject s;
    return s;
}

VerificationKey tableOf(const QString &item)
{
    static QStringList made;
    PaperProject &s = sample();
    // A paper is added only at the first call for its name. Later calls just build the key, so a
    // test can call this again for a table that already holds values.
    if (!made.contains(item)) {
        papers::PaperAdder(*s.db, s.site).addVerificationTable(item);
        made << item;
    }
    return {s.phase, item, "@"};
}

int rowCount(const char *table, const VerificationKey &k)
{
    // A table name cannot be bound as a parameter and is therefore put into the text; the callers
    // pass literals only.
    return sample()
        .db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3").arg(table),
                    {k.sjjd, k.sjx, k.sjxx})
        .toInt();
}

} // namespace

TEST(VerificationTable, DeliveredPageContract)
{
    db::Database &db = *sample().db;
    QHash<QString, int> kinds;
    for (const PageElement &e : pageElements(db))
        kinds.insert(e.id, e.lx);
    // The kinds matter as much as the ids: they decide which table and column a value goes to and,
    // in mixed mode, its category. xcomb1 with kind 2 and sjrdje3 with kind 7 both mean violation,
    // so changing one of them alone would split a finding.
    const std::pair<const char *, int> contract[] = {{"xcomb1", 2}, {"xcomb2", 4}, {"xcomb3", 6}, {"sjrdje1", 3},
                                                     {"sjrdje2", 5}, {"sjrdje3", 7}, {"tzfl", 1},  {"tzfltext", 1},
                                                     {"DW", 1},     {"CHSXJX", 1},  {"CHGJ", 1},   {"BSDWYJ", 1}};
    // The default -1 makes a missing element fail with a number that is no kind in the contract.
    // The ids are compared with their case here, unlike in storedValues.
    for (const auto &[id, lx] : contract)
        EXPECT_EQ(kinds.value(id, -1), lx) << id;
    EXPECT_EQ(fieldCaption(db, "DW"), "被审计单位：");
    EXPECT_EQ(fieldCaption(db, "BSDWYJ"), "被审计单位意见：");
    // How the window shows each text field: the page's notes, its hidden row.
    const struct {
        const char *id;
        bool hidden, note;
    } looks[] = {{"DW", false, false},     {"CHSXJX", false, true}, {"BSDWYJ", false, true},
                 {"tzfltext", false, true}, {"tzfl", true, false},   {"SJRY", false, false},
                 {"SJRQ", false, false}};
    // tzfl and tzfltext hold the same entry in two forms: the one to be read back by the program
    // is hidden, the readable one is shown as a note.
    for (const auto &l : looks) {
        const FieldLook look = fieldLook(db, l.id);
        EXPECT_EQ(look.hidden, l.hidden) << l.id;
        EXPECT_EQ(look.note, l.note) << l.id;
    }
    // The blank page carries every id the program relies on.
    QFile face(sample().project.install.sourcePath() + "mhhtml1.htm");
    ASSERT_TRUE(face.open(QIODevice::ReadOnly));
    // The ids are searched with their double quotes, so xra1 cannot be satisfied by a longer id
    // that merely begins with it.
    const QString html = QString::fromUtf8(face.readAll());
    for (const char *id : {"xcomb1", "sjrdje3", "xbt2", "xra1", "xra2", "xra3", "rah", "tzfl", "tzfltext", "DW"})
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(id))) << id;
}

TEST(VerificationTable, SaveAndReopenKeepModeAndValues)
{
    db::Database &db = *sample().db;
    const ItemLists lists = itemLists(db);
    // The cases below index into these lists, so too short a list has to stop the test here.
    ASSERT_GE(lists.gain.size(), 2);
    ASSERT_GE(lists.loss.size(), 1);
    ASSERT_GE(lists.violation.size(), 1);

    const VerificationKey k = tableOf("现金盘点");
    // Never saved: single mode without a category, nothing stored.
    EXPECT_EQ(storedMode(db, k), (CategoryMode{false, NoCategory}));
    EXPECT_TRUE(storedValues(db, k).isEmpty());
    EXPECT_TRUE(categoryCaptions(storedMode(db, k)).isEmpty());

    // saveAs and reloads are separate because a mode is derived from the stored rows and may come
    // back different. findingRows counts zhtml13 only; texts such as dw go to zhtml12 and are left
    // out.
    struct Case {
        const char *name;
        CategoryMode saveAs;
        QHash<QString, QString> values;
        CategoryMode reloads;
        int findingRows;
    };
    // All cases save to the same key one after the other, so the row counts also show that each
    // save replaces the one before: the last case leaves 1 row where the third had left 2.
    const Case cases[] = {
        {"single 潜盈, two findings",
         {false, Gain},
         {{"dw", "示例公司"}, {"xcomb1", lists.gain[0]}, {"sjrdje3", "1200.5"}, {"xcomb2", lists.gain[1]},
          {"sjrdje1", "30"}},
         {false, Gain},
         4},
        {"mixed, two categories",
         {true, NoCategory},
         {{"xcomb1", lists.violation[0]}, {"sjrdje3", "10"}, {"xcomb2", lists.gain[0]}, {"sjrdje1", "20"}},
         {true, NoCategory},
         4},
        {"mixed, one finding reloads single",
         {true, NoCategory},
         {{"xcomb3", lists.loss[0]}, {"sjrdje2", "7"}, {"chsxjx", "盘点现金"}},
         {false, Loss},
         2},
        {"empty amount and empty list leave no row",
         {false, Violation},
         {{"xcomb1", lists.violation[0]}, {"sjrdje3", " "}, {"xcomb2", ""}},
         {false, Violation},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        saveTable(db, k, c.saveAs, c.values);
        EXPECT_EQ(storedMode(db, k), c.reloads);
        EXPECT_EQ(rowCount("zhtml13", k), c.findingRows);
        const QHash<QString, QString> back = storedValues(db, k);
        for (auto it = c.values.begin(); it != c.values.end(); ++it) {
            // Blank values were saved as no row, so there is nothing to compare. The keys of the
            // cases must be in lower case, as storedValues returns them so.
            if (!it.value().trimmed().isEmpty())
                EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
        }
        // Every finding of a single-mode table carries its category.
        if (!c.saveAs.mixed) {
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zhtml13 WHERE sjx = ?1 AND lx1 <> ?2", {k.sjx, c.saveAs.category})
                          .toInt(),
                      0);
        }
    }
    // Mixed mode: each list's category follows its kind.
    saveTable(db, k, {true, NoCategory},
              {{"xcomb1", "a"}, {"sjrdje3", "1"}, {"xcomb2", "b"}, {"sjrdje1", "2"}, {"xcomb3", "c"}, {"sjrdje2", "3"}});
    // Kinds 2 and 7 (xcomb1, sjrdje3) give 3, kinds 4 and 3 (xcomb2, sjrdje1) give 1, kinds 6 and
    // 5 (xcomb3, sjrdje2) give 2. The texts a, b and c are in no list, which saveTable does not
    // check.
    const auto pairs = db.rows("SELECT LOWER(ID), lx1 FROM zhtml13 WHERE sjx = ?1 ORDER BY LOWER(ID)", {k.sjx});
    QStringList got;
    for (const QVariantList &r : pairs)
        got << r[0].toString() + "=" + r[1].toString();
    EXPECT_EQ(got, (QStringList{"sjrdje1=1", "sjrdje2=2", "sjrdje3=3", "xcomb1=3", "xcomb2=1", "xcomb3=2"}));
}

TEST(VerificationTable, RefusedSaveKeepsTheStoredRows)
{
    db::Database &db = *sample().db;
    const VerificationKey k = tableOf("存货盘点");
    // The ids are given as DW but read back as dw below: saving ignores the case, and loading
    // returns lower case.
    saveTable(db, k, {false, Gain}, {{"DW", "甲"}, {"xcomb1", "少计收入"}, {"sjrdje3", "5"}});
    try {
        // The new DW is valid and only the amount is not. Reading 甲 afterwards shows that the save
        // is refused as a whole, not field by field.
        saveTable(db, k, {false, Gain}, {{"DW", "乙"}, {"xcomb1", "少计收入"}, {"sjrdje3", "五元"}});
        FAIL() << "a text amount was stored";
    } catch (const VerificationError &e) {
        EXPECT_TRUE(e.message.contains("sjrdje3")) << e.message.toStdString();
    }
    EXPECT_EQ(storedValues(db, k).value("dw"), "甲");
    EXPECT_EQ(storedValues(db, k).value("sjrdje3"), "5");
}

TEST(VerificationTable, AdtoolFillShowAndStaticCopy)
{
    PaperProject &s = sample();
    const VerificationKey k = tableOf("费用查证");
    const QString paper = s.phase + "/费用查证";
    QTemporaryDir dir;
    // The command line names the paper as phase/item, while the checks read the same table through
    // its key. The violation pair gets category 3 and the gain pair category 1, which is why the
    // mode comes back as mixed.
    auto r = s.adtool({"verify", "fill", "--project", s.project.key, "--paper", paper, "--mode", "mixed", "--set",
                       "DW=示例公司", "--set", "xcomb1=私设小金库", "--set", "sjrdje3=8000", "--set", "xcomb2=少计收入",
                       "--set", "sjrdje1=1500.25"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(storedMode(*s.db, k), (CategoryMode{true, NoCategory}));

    // Refusals keep the rows: a text amount, an item not in its list.
    for (const QStringList &bad : {QStringList{"--set", "sjrdje1=abc"}, QStringList{"--set", "xcomb3=不存在的事项"}}) {
        r = s.adtool(QStringList{"verify", "fill", "--project", s.project.key, "--paper", paper} + bad);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(storedValues(*s.db, k).value("sjrdje1"), "1500.25");
    }

    // The dot belongs to the folder and not to the file name, so the name counts as having no
    // extension and .HTM is appended to it.
    const QString copy = dir.path() + "/a.b/查证";
    QDir().mkpath(dir.path() + "/a.b");
    r = s.adtool({"verify", "show", "--project", s.project.key, "--paper", paper, "--html", copy});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("类别\t混合")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("DW\t1\t被审计单位：\t示例公司")) << r.out.toStdString();
    QFile f(copy + ".HTM");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the copy goes beside a folder with a dot";
    // A value is found one line behind its piece, because the copy alternates pieces and values
    // and joins them with CR LF.
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
    const auto body = [&](const char *id) {
        return s.db->scalar("SELECT body FROM zhtml16 WHERE id = ?1", {QString(id)}).toString();
    };
    const int dw = lines.indexOf(body("DW"));
    ASSERT_GE(dw, 0);
    EXPECT_EQ(lines.value(dw + 1), "示例公司");
    // The second caption in mixed mode is that of the gains; in a single mode all three captions
    // would be equal.
    const int xbt2 = lines.indexOf(body("xbt2"));
    EXPECT_EQ(lines.value(xbt2 + 1), gainCaption());
    EXPECT_EQ(lines.value(lines.indexOf(body("xcomb1")) + 1), "私设小金库");
    EXPECT_EQ(lines.value(lines.indexOf(body("sjrdje1")) + 1), "1500.25");
    // The copy must end with the last piece itself: a value behind it would stand after the end of
    // the page.
    EXPECT_EQ(lines.last(), s.db->scalar("SELECT body FROM zhtml16 ORDER BY bh DESC LIMIT 1").toString());

    // The window's picture; showing it stores nothing.
    const QHash<QString, QString> before = storedValues(*s.db, k);
    r = s.adtool({"verify", "show", "--project", s.project.key, "--paper", paper, "--png", dir.path() + "/t.png"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage shot(dir.path() + "/t.png");
    EXPECT_GT(shot.width(), 400);
    // Closing the window saves it, so drawing a picture could easily write to the table; the
    // values are compared as a whole to rule that out.
    EXPECT_EQ(storedValues(*s.db, k), before);

    r = s.adtool({"verify", "show", "--project", s.project.key, "--paper", paper, "--html", dir.path() + "/x.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("文件类型不对"));
    // The message has to name the path as it was given, not only the kind of mistake.
    EXPECT_TRUE(r.err.contains(dir.path() + "/x.txt")) << r.err.toStdString();
}

// A classification taken off its list is not saved again by a later fill
// (the window's list shows it unselected), and cannot be set any more.
TEST(VerificationTable, AClassificationTakenOffItsListIsNotSavedAgain)
{
    PaperProject &s = sample();
    // The table of the previous test is used again. Its old values do no harm, since the fill
    // below sets the mode and the two fields checked here.
    const VerificationKey k = tableOf("费用查证");
    const QString paper = s.phase + "/费用查证";
    ASSERT_EQ(s.adtool({"verify", "items", "--project", s.project.key, "--add", "1", "临时分类"}).code, 0);
    // Mode 1 is single gain, so xcomb1 offers the gain list although its kind is 2. This is why an
    // item just added to category 1 is accepted.
    auto r = s.adtool({"verify", "fill", "--project", s.project.key, "--paper", paper, "--mode", "1", "--set",
                       "xcomb1=临时分类", "--set", "sjrdje1=5"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(storedValues(*s.db, k).value("xcomb1"), "临时分类");

    ASSERT_EQ(s.adtool({"verify", "items", "--project", s.project.key, "--delete", "1", "临时分类"}).code, 0);
    // Only DW is named; everything else comes from the stored rows. The lost classification is
    // dropped with a message naming it, while the call succeeds and the amount beside it is kept.
    r = s.adtool({"verify", "fill", "--project", s.project.key, "--paper", paper, "--set", "DW=乙公司"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("临时分类")) << r.err.toStdString();
    EXPECT_FALSE(storedValues(*s.db, k).contains("xcomb1"));
    EXPECT_EQ(storedValues(*s.db, k).value("dw"), "乙公司");
    EXPECT_EQ(storedValues(*s.db, k).value("sjrdje1"), "5");

    // Naming the lost item outright is an error, whereas the fill above only dropped it: a request
    // is refused, an inherited value is let go.
    r = s.adtool({"verify", "fill", "--project", s.project.key, "--paper", paper, "--set", "xcomb1=临时分类"});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains("不在")) << r.err.toStdString();
}

TEST(VerificationTable, ReadableEntryText)
{
    fetch::EditedEntry e;
    // One line for each form: debit only, credit only, and both sides at once. The
    // reclassification stays empty, so its headings must follow each other without blank lines.
    e.adjusting = {{"6602", "管理费用", "调", 100, 0, 1}, {"1001", "库存现金", "调", 0, 100, 2},
                   {"1002", "银行存款", "调", 5, 5, 3}};
    e.remark = {"补记费用"};
    e.tzyn = "调整";
    e.cflyn = "不调整";
    EXPECT_EQ(readableEntryText(e), QStringLiteral(" 借：管理费用(调)  100\r\n"
                                                   "  贷：库存现金(调)  100\r\n"
                                                   "银行存款(调)   借：5 贷：5\r\n"
                                                   "调整分录备注：------\r\n补记费用\r\n"
                                                   "调整分录有效：------调整\r\n"
                                                   "重分类：------\r\n"
                                                   "重分类备注：------\r\n"
                                                   "重分类有效：------不调整\r\n"));
}

namespace {

// The window as the wizard opens it, with messages collected.
struct OpenTable {
    std::unique_ptr<Txhtmf1> w;
    QStringList said;
    explicit OpenTable(const VerificationKey &k)
    {
        PaperProject &s = sample();
        w = std::make_unique<Txhtmf1>(s.db, s.site.workpath,
                                      verificationPaper(s.site.workpath, s.project.key, k.sjjd, k.sjx, k.sjxx), k);
        // The unique_ptr owns the window. If closing also deleted it, the tests could not look at
        // it afterwards and it would be deleted twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // The lambda holds this, so an OpenTable must stay where it was built and not be copied or
        // moved. Collecting the messages also lets the tests count them.
        w->warn = [this](const QString &m) { said << m; };
    }
};

void setText(Txhtmf1 &w, const QString &id, const QString &text)
{
    // A text field is either a single line or a note. An id that is neither is recorded as a
    // failure instead of being passed over, since a misspelt id would otherwise look like an empty
    // field.
    if (auto *l = qobject_cast<QLineEdit *>(w.field(id)))
        l->setText(text);
    else if (auto *t = qobject_cast<QPlainTextEdit *>(w.field(id)))
        t->setPlainText(text);
    else
        ADD_FAILURE() << "no text field " << id.toStdString();
}

} // namespace

TEST(VerificationWindow, LoadsModeListsAndValuesAndSavesOnClose)
{
    db::Database &db = *sample().db;
    const ItemLists lists = itemLists(db);
    const VerificationKey k = tableOf("往来查证");
    {
        // Never saved: no list filled, no radio checked, every field empty.
        OpenTable t(k);
        // Without a stored mode no category is chosen, so the window offers nothing until a radio
        // button is clicked.
        EXPECT_EQ(t.w->list("xcomb1")->count(), 0);
        for (const char *r : {"xra1", "xra2", "xra3", "rah"})
            EXPECT_FALSE(t.w->radio(r)->isChecked()) << r;
        // Mixed by the radio button: lists by kind, captions, amounts emptied.
        t.w->radio("rah")->click();
        EXPECT_EQ(t.w->caption(1), "违纪违规:");
        EXPECT_EQ(t.w->caption(2), gainCaption());
        EXPECT_EQ(t.w->caption(3), lossCaption());
        // Index 1 of the first list is violation[1] and index 0 of the third is loss[0], as mixed
        // mode fills the lists by kind. Together with the two amounts this leaves rows of
        // categories 3 and 2, hence the mixed mode read below.
        t.w->list("xcomb1")->setCurrentIndex(1);
        t.w->list("xcomb3")->setCurrentIndex(0);
        setText(*t.w, "sjrdje3", "300");
        setText(*t.w, "sjrdje2", "45.5");
        setText(*t.w, "DW", "示例公司");
        fetch::testing::saveScreenshot(*t.w, "Txhtmf1-mixed.png");
        // Closing without 保存 saves.
        t.w->close();
        // A failing save on close would only show as a message, so silence is part of the result.
        EXPECT_TRUE(t.said.isEmpty()) << t.said.join(';').toStdString();
    }
    EXPECT_EQ(storedMode(db, k), (CategoryMode{true, NoCategory}));
    QHash<QString, QString> v = storedValues(db, k);
    EXPECT_EQ(v.value("xcomb1"), lists.violation[1]);
    EXPECT_EQ(v.value("xcomb3"), lists.loss[0]);
    EXPECT_EQ(v.value("sjrdje2"), "45.5");
    EXPECT_EQ(v.value("dw"), "示例公司");

    // Classifications as stored against the lists as they are now: one gone
    // from its list loads unselected and the next save stores no row for
    // it; the others load and stay as they were.
    db.execute("UPDATE zhtml13 SET VAL = '旧分类' WHERE sjx = ?1 AND LOWER(ID) = 'xcomb1'", {k.sjx});
    {
        OpenTable t(k);
        EXPECT_TRUE(t.w->radio("rah")->isChecked());
        // The three lists cover three origins of a selection: an item gone from its list, one that
        // was never stored, and one still offered. The first two must look alike, both on the
        // screen and after the save.
        struct Case {
            const char *list;
            int index;           // shown selection, -1 none
            QString stored;      // after the save, empty: no row
        } cases[] = {{"xcomb1", -1, QString()}, {"xcomb2", -1, QString()}, {"xcomb3", 0, lists.loss[0]}};
        for (const Case &c : cases) {
            EXPECT_EQ(t.w->list(c.list)->currentIndex(), c.index) << c.list;
            EXPECT_EQ(t.w->values().value(c.list), c.stored) << c.list;
        }
        EXPECT_EQ(t.w->list("xcomb1")->count(), lists.violation.size());
        // This save is what removes the row of the lost item; loading the window alone did not
        // touch it.
        EXPECT_TRUE(t.w->save());
        for (const Case &c : cases)
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zhtml13 WHERE sjx = ?1 AND LOWER(ID) = ?2", {k.sjx, c.list})
                          .toInt(),
                      c.stored.isEmpty() ? 0 : 1)
                << c.list;
        // A category click refills the lists and empties the amounts.
        t.w->radio("xra2")->click();
        // xra2 stands for gain, so the first list changes from violations to gains although its
        // kind is still 2.
        EXPECT_EQ(t.w->caption(1), gainCaption());
        EXPECT_EQ(t.w->list("xcomb1")->count(), lists.gain.size());
        EXPECT_TRUE(t.w->values().value("sjrdje2").isEmpty());
        EXPECT_EQ(t.w->radioMode(), (CategoryMode{false, Gain}));
        // The click alone stores nothing; the close saves the emptied findings.
        EXPECT_EQ(storedMode(db, k), (CategoryMode{true, NoCategory}));
        t.w->close();
    }
    // The window stood on gain when it was closed, but with lists and amounts emptied no finding
    // row is left to carry the category. The mode therefore falls back to none, while the text in
    // DW survives.
    EXPECT_EQ(storedMode(db, k), (CategoryMode{false, NoCategory}));
    EXPECT_EQ(storedValues(db, k).value("dw"), "示例公司");
}

TEST(VerificationWindow, RefusedSaveKeepsRowsAndNamesTheField)
{
    db::Database &db = *sample().db;
    const VerificationKey k = tableOf("收入查证");
    saveTable(db, k, {false, Gain}, {{"xcomb1", "少计收入"}, {"sjrdje3", "99"}});
    OpenTable t(k);
    // A table saved with category 1 checks xra2, not xra1: the buttons are not numbered like the
    // categories.
    EXPECT_TRUE(t.w->radio("xra2")->isChecked());
    EXPECT_EQ(t.w->values().value("sjrdje3"), "99");
    setText(*t.w, "sjrdje3", "九十九");
    EXPECT_FALSE(t.w->save());
    // Exactly one message is expected, naming the field; the stored 99 must outlive the refused
    // text.
    ASSERT_EQ(t.said.size(), 1);
    EXPECT_TRUE(t.said[0].contains("sjrdje3"));
    EXPECT_EQ(storedValues(db, k).value("sjrdje3"), "99");
}

TEST(VerificationWindow, EntryFromTableSurvivesTheGathering)
{
    PaperProject &s = sample();
    db::Database &db = *s.db;
    const VerificationKey k = tableOf("成本查证");
    const QString htm = verificationPaper(s.site.workpath, s.project.key, k.sjjd, k.sjx, k.sjxx);
    // The place is built from the same three key parts as the table, so the entry's rows can be
    // found again by stage, item and sub-item.
    const auto place = EntryPlace::verificationItem(htm, k.sjjd, k.sjx, k.sjxx);
    fetch::EditedEntry e;
    e.accepted = true;
    e.adjusting = {{"6602", "管理费用", "调", 250, 0, 1}, {"1001", "库存现金", "调", 0, 250, 2}};
    e.remark = {"补记费用"};
    OpenTable t(k);
    // What the editor's close does, then the window's hand-over.
    t.w->takeEntry(storeEntry(db, place, e));
    const QString tzfl = t.w->values().value("tzfl");
    // This is the form the program reads back, one entry line per row with comma-separated fields.
    // The test does not set whether the two parts are in force, so both come out as 调整 by default.
    EXPECT_EQ(tzfl, QStringLiteral("---调整分录---\r\n调整分录取数：------\r\n6602,管理费用,调,250,0\r\n"
                                   "1001,库存现金,调,0,250\r\n调整分录备注：------\r\n补记费用\r\n"
                                   "调整分录有效：------\r\n调整\r\n重分类取数：------\r\n重分类备注：------\r\n"
                                   "重分类有效：------\r\n调整\r\n已取行数：3\r\n"));
    EXPECT_TRUE(t.w->values().value("tzfltext").startsWith(" 借：管理费用(调)  250\r\n  贷：库存现金(调)  250\r\n"));
    // A lambda, because the count is taken again after each step. The key parts are joined with
    // "-" in one column, and the sheet name is the sub-item followed by a fixed cell, here
    // "@!r1c1".
    const auto located = [&] {
        return db.scalar("SELECT COUNT(*) FROM ztzflk2 WHERE sjjd = ?1 AND sheetname = ?2",
                         {k.sjjd + "-" + k.sjx + "-" + k.sjxx, k.sjxx + "!r1c1"})
            .toInt();
    };
    EXPECT_GT(located(), 0);
    // The save must come before the gathering: it puts the entry's text into the table's own
    // values, which is what remains once the located rows are gone.
    ASSERT_TRUE(t.w->save());

    gatherEntries(db, s.site.workpath, s.project.key);
    EXPECT_EQ(located(), 0);
    EXPECT_EQ(storedValues(db, k).value("tzfl"), tzfl);
    // 制作调整分录 again takes the table's own text back into the store.
    QString problem;
    // The stored text alone is enough to make the rows again, so gathering an entry does not end
    // the chance to edit it from the table.
    storeEntry(db, place, readEntryText(tzfl, &problem));
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_GT(located(), 0);
}

namespace {

// Writes the row plan as short text so that a whole layout can be compared at once. Each row has
// its left, middle and right cell: "2l1" is item l1 with name code 2, "-" a cell that is neither
// an item nor the header.
QStringList cells(const QVector<SummaryRow> &rows)
{
    QStringList out;
    for (const SummaryRow &r : rows) {
        QStringList row;
        for (const SummaryCell *c : {&r.left, &r.middle, &r.right})
            row << (c->kind == SummaryCell::GainHeader ? QStringLiteral("[盈]")
                    : c->kind == SummaryCell::Item    ? QString::number(c->nameCode) + c->id
                                                      : QStringLiteral("-"));
        out << row.join(' ');
    }
    return out;
}

} // namespace

TEST(VerificationSummary, RowPlan)
{
    ItemLists l;
    // The gain header and the gain total are there even when all four lists are empty.
    EXPECT_EQ(cells(summaryRows(l)), (QStringList{"[盈] - -", "1潜盈合计 - -"}));
    l.basic = {"b1", "b2", "b3"};
    l.gain = {"g1", "g2"};
    l.loss = {"l1"};
    // The left column holds the basic items, the header, the total and then the gains: 3 + 1 + 1 +
    // 2 = 7 rows. The single loss stands beside the first of them, and the other cells stay empty.
    EXPECT_EQ(cells(summaryRows(l)), (QStringList{"4b1 2l1 -", "4b2 - -", "4b3 - -", "[盈] - -", "1潜盈合计 - -",
                                                  "1g1 - -", "1g2 - -"}));
    // The first result equals 2 + 3; in the last one the 6 outweighs 1 + 2.
    EXPECT_EQ(planLength(*sample().db, 2, 1, 0, 3), 5);
    EXPECT_EQ(planLength(*sample().db, 0, 0, 0, 0), 0);
    EXPECT_EQ(planLength(*sample().db, 1, 0, 6, 2), 6);
}

TEST(VerificationSummary, SumsCopiesAndTheMultiProjectSum)
{
    db::Database &db = *sample().db;
    // The sums run over all tables of the shared project, so values left by earlier tests have to
    // go before exact amounts can be expected.
    db.execute("DELETE FROM zhtml12");
    db.execute("DELETE FROM zhtml13");
    ItemLists lists = itemLists(db);
    lists.loss.append(lists.gain[0]);  // one text in two lists
    saveItemLists(db, lists);
    const QString shared = lists.gain[0];
    // In a single mode xcomb1 and sjrdje3 still form one finding, here 100 for the shared text.
    // xcomb2 is given no amount on purpose.
    saveTable(db, tableOf("汇总一"), {false, Gain}, {{"xcomb1", shared}, {"sjrdje3", "100"}, {"xcomb2", lists.gain[1]}});
    // The 999 stands beside the second list, which has no classification, and so must appear in no
    // sum.
    saveTable(db, tableOf("汇总二"), {false, Loss}, {{"xcomb1", shared}, {"sjrdje3", "20.5"}, {"sjrdje1", "999"}});
    saveTable(db, tableOf("汇总三"), {true, NoCategory}, {{"xcomb1", lists.violation[0]}, {"sjrdje3", "7"}});
    const QMap<QString, double> sums = rebuildSums(db);
    // 100 from the gain table and 20.5 from the loss table: the sums are kept by text, so an item
    // standing in two lists has one amount.
    EXPECT_DOUBLE_EQ(sums.value(shared), 120.5);        // both lists, one row
    EXPECT_TRUE(sums.contains(lists.gain[1]));           // classification without amount counts 0
    EXPECT_DOUBLE_EQ(sums.value(lists.gain[1]), 0);
    EXPECT_DOUBLE_EQ(sums.value("潜盈合计"), 100);      // the amount without classification counts nowhere
    EXPECT_DOUBLE_EQ(sums.value("潜亏合计"), 20.5);
    EXPECT_DOUBLE_EQ(sums.value("违纪违规合计"), 7);
    // 100 + 20.5 + 7, the three category totals.
    EXPECT_DOUBLE_EQ(auditTotal(sums), 127.5);

    // The summary's copy, line by line as the layout gives it.
    const QVector<SummaryRow> rows = summaryRows(lists);
    const auto shown = [&](const QString &id) {
        // The audit total is not among the sums and is worked out here. An id without a sum gives
        // an empty text, not 0.
        if (id == "审计总金额")
            return formatAmount(auditTotal(sums));
        return sums.contains(id) ? formatAmount(sums.value(id)) : QString();
    };
    const QStringList copy = summaryCopyLines(db, rows, shown, 4);
    const QString input = "<input class=inputmodify onKeyUp=\"value=value.replace(/[^{0-9}.]/g,'') "
                          "\"onbeforepaste=\"clipboardData.setData('text',clipboardData.getData('text').replace(/"
                          "[^{0-9}.]/g,''))\"";
    // The number in front of each name is the code of the cell, here 4, 2 and 3. The multi-project
    // summary reads such copies back, so the ids, names and values written here are also its
    // input.
    const QStringList totalsRow{
        "<tr valign=\"middle\">",
        "<td width=\"20%\" height=\"23\"><font size=\"2\" face=\"宋体\">",
        "审计总金额",
        "</font></td> <td width=\"13%\" height=\"23\"><font face=\"宋体\" size=\"2\">",
        input,
        " id=\"审计总金额\" name=\"4审计总金额\" size=\"14\" maxlength=\"14\"",
        "value=\"127.5\"  > </font></td>",
        "<td width=\"24%\" height=\"23\"><font size=\"2\" face=\"宋体\">",
        "潜亏合计",
        "</font></td> <td width=\"13%\" height=\"23\"><font face=\"宋体\" size=\"2\">",
        input + " ",
        "id=\"潜亏合计\" name=\"2潜亏合计\" size=\"14\" maxlength=\"14\"",
        "value=\"20.5\"  > </font></td>",
        "<td width=\"16%\" height=\"23\"><font size=\"2\" face=\"宋体\">",
        "违纪违规合计",
        "</font></td> <td width=\"14%\" height=\"23\"><font face=\"宋体\" size=\"2\">",
        input + " ",
        "id=\"违纪违规合计\" name=\"3违纪违规合计\" size=\"14\" maxlength=\"14\"",
        "value=\"7\"  > </font></td>",
        " </tr> "};
    // The totals row begins at the second line of the copy; comparing the whole stretch also fixes
    // the order of the lines.
    EXPECT_EQ(copy.mid(1, totalsRow.size()), totalsRow);
    EXPECT_TRUE(copy.contains(" <td colspan=\"2\"> <div align=\"center\"><font size=\"2\" face=\"宋体\"><b>潜 盈</b>"
                              "</font></div> </td>"));
    EXPECT_TRUE(copy.contains("  <td width=\"16%\">&nbsp;</td> "));

    // Two identical copies: every value doubled, every input once.
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.htm", none = dir.path() + "/none.htm";
    writeLines(a, copy);
    MultiSummary m = runMultiSummary(db, {a, a});
    // Remembered so that the refused run below can be shown to leave zhtml31 with as many rows as
    // the good run did.
    const int read = db.scalar("SELECT COUNT(*) FROM zhtml31").toInt();
    // A page without a form among them is named and nothing is summed.
    writeLines(none, {"<html><body>无表单</body></html>"});
    try {
        // The faulty page stands between two good ones, so the refusal is tested after one copy
        // could already have been read.
        runMultiSummary(db, {a, none, a});
        ADD_FAILURE() << "a page without a form was summed";
    } catch (const VerificationError &e) {
        EXPECT_TRUE(e.message.contains("none.htm")) << e.message.toStdString();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zhtml31").toInt(), read);
    EXPECT_DOUBLE_EQ(m.sums.value("违纪违规合计"), 14);
    // The shared text stands in the gain and in the loss column, so each copy has two inputs of
    // 120.5: 2 inputs times 2 copies gives 482.
    EXPECT_DOUBLE_EQ(m.sums.value(shared), 4 * 120.5);  // two inputs of that id in each copy
    EXPECT_DOUBLE_EQ(m.sums.value("审计总金额"), 255);
    // The ids are collected from the rows, not from the sums, because only the rows show how often
    // an id stands on the page. The counts serve as factors further down.
    QStringList ids;
    for (const SummaryRow &r : m.rows)
        for (const SummaryCell *c : {&r.left, &r.middle, &r.right})
            if (c->kind == SummaryCell::Item)
                ids << c->id;
    EXPECT_EQ(ids.count(shared), 2);  // once in the 潜盈 column, once in the 潜亏 column
    EXPECT_EQ(ids.count("潜盈合计"), 1);
    // 审计总金额 stays a basic-situation input: the first row holds the totals.
    EXPECT_EQ(m.rows.value(0).left.id, "审计总金额");
    EXPECT_EQ(m.rows.value(0).left.nameCode, 4);
    EXPECT_EQ(m.rows.value(0).middle.id, "潜亏合计");

    // The multi-project copy names each id once, 审计总金额 with code 1:
    // read back it sums to what it was made from, and 审计总金额 stands
    // right after the 潜盈 header.
    const QString again = dir.path() + "/again.htm";
    const QStringList multiCopy =
        multiSummaryCopyLines(db, m.rows, [&](const QString &id) { return formatAmount(m.sums.value(id)); });
    // Here the audit total has code 1 and no longer 4, which decides where it is placed when this
    // copy is read back.
    EXPECT_EQ(multiCopy.filter("name=\"1审计总金额\"").size(), 1);
    EXPECT_TRUE(multiCopy.filter("name=\"4审计总金额\"").isEmpty());
    EXPECT_EQ(multiCopy.filter("id=\"潜亏合计\"").size(), 1);
    writeLines(again, multiCopy);
    const MultiSummary back = runMultiSummary(db, {again});
    // An id standing in two columns shows its sum in both inputs: read back
    // it counts twice, as the page shows it twice; every other id once.
    ASSERT_EQ(back.sums.keys(), m.sums.keys());
    // The factor is the number of inputs an id has on the page. The shared text was 482 and is
    // shown twice, so it comes back as 964; the totals stand once and keep their value.
    for (auto it = m.sums.cbegin(); it != m.sums.cend(); ++it)
        EXPECT_DOUBLE_EQ(back.sums.value(it.key()), it.value() * ids.count(it.key())) << it.key().toStdString();
    int header = -1;
    for (int i = 0; i < back.rows.size(); ++i)
        if (back.rows[i].left.kind == SummaryCell::GainHeader)
            header = i;
    ASSERT_GE(header, 0);
    // Code 1 puts the audit total among the gains, so it follows the header instead of opening the
    // page as it does in m.
    EXPECT_EQ(back.rows.value(header + 1).left.id, "审计总金额");
    // Merged with the summary's copy: each total counted once per copy.
    const MultiSummary both = runMultiSummary(db, {a, again});
    // m was made from copy a twice, so a alone gives half of it, and the merged copy adds the
    // factor from above. For 违纪违规合计 that is 14 * 1.5 = 21, or 7 + 14.
    for (auto it = m.sums.cbegin(); it != m.sums.cend(); ++it)
        EXPECT_DOUBLE_EQ(both.sums.value(it.key()), it.value() * (0.5 + ids.count(it.key())))
            << it.key().toStdString();

    // No pick: an empty page.
    EXPECT_TRUE(runMultiSummary(db, {}).sums.isEmpty());
    // An empty choice is no error, but it clears what the run before had read.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zhtml31").toInt(), 0);
}

TEST(VerificationSummary, AdtoolItemsAndSummary)
{
    PaperProject &s = sample();
    // A category can be given by its name or by its number: 潜亏 here and 2 below mean the same
    // list, so the second add is a duplicate. The item is deleted again to leave the shared lists
    // as they were.
    auto r = s.adtool({"verify", "items", "--project", s.project.key, "--add", "潜亏", "测试事项"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("2\t潜亏\t测试事项"));
    r = s.adtool({"verify", "items", "--project", s.project.key, "--add", "2", "测试事项"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("有重复"));
    r = s.adtool({"verify", "items", "--project", s.project.key, "--delete", "2", "测试事项"});
    ASSERT_EQ(r.code, 0);
    EXPECT_FALSE(r.out.contains("测试事项"));
    QTemporaryDir dir;
    r = s.adtool({"verify", "summary", "--project", s.project.key, "--html", dir.path() + "/s.htm"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("审计总金额\t")) << r.out.toStdString();
    // The same copy is passed twice, which doubles the sums; the result is written out so that it
    // can serve as input once more.
    r = s.adtool({"verify", "multi", "--project", s.project.key, dir.path() + "/s.htm", dir.path() + "/s.htm",
                  "--html", dir.path() + "/m.htm"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("[潜 盈]"));
    // The merged copy read back gives the totals it was written with.
    const auto totals = [](const QString &out) {
        // A multimap, so that a total printed more than once shows as a difference. Each line
        // holds pairs of caption and value separated by tabs, which is why the loop goes on by
        // two.
        QMultiMap<QString, QString> t;
        for (const QString &line : out.split('\n')) {
            const QStringList f = line.split('\t');
            for (int i = 0; i + 1 < f.size(); i += 2)
                for (const char *name : {"审计总金额", "潜亏合计", "违纪违规合计", "潜盈合计"})
                    if (f[i] == QString::fromUtf8(name))
                        t.insert(f[i], f[i + 1]);
        }
        return t;
    };
    const QString written = r.out;
    r = s.adtool({"verify", "multi", "--project", s.project.key, dir.path() + "/m.htm"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Without this check two outputs lacking every total would compare as equal.
    EXPECT_FALSE(totals(written).isEmpty()) << written.toStdString();
    EXPECT_EQ(totals(r.out), totals(written)) << r.out.toStdString();
}

TEST(VerificationSummary, WindowsShowItemsAndSums)
{
    PaperProject &s = sample();
    Txhtmlf4 items(s.db);
    QStringList said;
    items.warn = [&](const QString &m) { said << m; };
    // Compared by the number of items before, since the shared project may already hold basic
    // items from its delivery or from other tests.
    const int before = items.list(Basic)->count();
    EXPECT_TRUE(items.addItem(Basic, "职工人数"));
    // The second add of the same text is refused, so only one item more is expected after saving.
    EXPECT_FALSE(items.addItem(Basic, "职工人数"));
    EXPECT_EQ(said, QStringList{"有重复"});
    items.save();
    EXPECT_EQ(itemLists(*s.db).basic.size(), before + 1);

    saveTable(*s.db, tableOf("窗口汇总"), {false, Violation},
              {{"xcomb1", itemLists(*s.db).violation[0]}, {"sjrdje3", "5"}});
    // The window is opened after the item and the table have been saved, so both have to appear in
    // it.
    Txhtmf2 summary(s.db, s.site.workpath);
    const QMap<QString, double> sums = rebuildSums(*s.db);
    EXPECT_EQ(summary.page()->shown("违纪违规合计"), formatAmount(sums.value("违纪违规合计")));
    // Sums of list items are results and cannot be typed over, while the gain total is open to
    // input.
    EXPECT_TRUE(summary.page()->input(itemLists(*s.db).violation[0])->isReadOnly());
    EXPECT_FALSE(summary.page()->input("潜盈合计")->isReadOnly());
    // input() gives a null pointer for an unknown id, so this shows that the new basic item has
    // its own field.
    EXPECT_TRUE(summary.page()->input("职工人数"));
    fetch::testing::saveScreenshot(items, "Txhtmlf4.png");
    fetch::testing::saveScreenshot(summary, "Txhtmf2.png");

    // The summary's copy read back twice by the multi-project summary.
    QTemporaryDir dir;
    const QString copy = dir.path() + "/汇总.htm";
    writeLines(copy, summary.copyLines());
    Txhtmf3 multi(s.db, s.site.workpath);
    multi.warn = [&](const QString &m) { said << m; };
    // One copy chosen twice must show double the amount, as if two projects had been given.
    multi.run({copy, copy});
    EXPECT_EQ(multi.page()->shown("违纪违规合计"), formatAmount(2 * sums.value("违纪违规合计")));
    fetch::testing::saveScreenshot(multi, "Txhtmf3.png");
    // Its own copy read back shows the totals it was made with.
    const QString merged = dir.path() + "/合并.htm";
    writeLines(merged, multi.copyLines());
    Txhtmf3 again(s.db, s.site.workpath);
    again.warn = [&](const QString &m) { said << m; };
    again.run({merged});
    // Only the totals are compared: each stands once on the page and comes back unchanged, whereas
    // an item in two columns would be counted twice.
    for (const char *total : {"审计总金额", "潜盈合计", "潜亏合计", "违纪违规合计"})
        EXPECT_EQ(again.page()->shown(QString::fromUtf8(total)), multi.page()->shown(QString::fromUtf8(total))) << total;
}
