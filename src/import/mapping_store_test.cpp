/*
 * Runs the mapping store, the structure store and the mapping text against the system database of
 * a temporary installation. Both stores work on one connection and one template, so a table made
 * through the structure store can be mapped through the mapping store at once. The tests write
 * through the stores and then check by reading back, or with plain SQL where a stored column or a
 * NULL matters. Saving a tree does more than store items: it also derives condition columns and
 * may reset the split total, so several tests save a second time after changing conditions.
 */
#include "import/client_source.h"
#include "import/delivered_templates.h"
#include "import/import_test_support.h"
#include "import/mapping_store.h"
#include "import/mapping_text.h"
#include "import/structure_store.h"
#include "testkit/temp_install.h"

#include <gtest/gtest.h>

using namespace ad::import;

namespace {

// An installation as adinstall makes it; the delivered dBASE template is the
// one the auditor edits.
class MappingStoreTest : public ::testing::Test {
protected:
    // Members are built in this order and each needs the ones above it: the path comes from the
    // installation, and the stores are constructed on the open database and the template name.
    // Destruction runs the other way, so the stores go before the database handle and the handle
    // before the installation.
    ad::testkit::TempInstall install;
    std::shared_ptr<ad::db::Database> system = ad::db::Database::open(install.dataPath() + "mhsys.db");
    QString tpl = delivered::Dbase;
    MappingStore store{*system, tpl};
    StructureStore structure{*system, tpl};

    // Reads SJDY directly instead of through treeshow, so that a test sees the raw columns and
    // their NULLs. The tests index the result by position, for example [3] for KZMC, so the column
    // order is part of what they rely on.
    QVector<QVariantList> itemRows(const QString &table, const QString &field)
    {
        return system->rows("SELECT ID2, ANDOR, KKMC, KZMC, ID1, ID3, ID4, TJ, NOWREC FROM SJDY"
                            " WHERE MBMC = ? AND XKZC = ? AND XZZC = ? ORDER BY ID2",
                            {tpl, table, field});
    }
    // Every mapping row of the template, for before/after comparisons.
    std::string dump() { return ad::import::test_support::templateRows(*system, tpl).join('\n').toStdString(); }
};

// Goes through ItemText::parse, so the tests write items in the same notation that the mapping
// text uses. The size is separate, as it isn't part of the item text.
MappingItem item(const char *text, int size)
{
    return {ItemText::parse(QString::fromUtf8(text)), size};
}

} // namespace

// Covers whole fields, ranges, split items, a minus sign and literals under 自定义, first as stored
// columns and then as text read back by treeshow.
TEST_F(MappingStoreTest, SavedTreeWritesTheRowsOfEachItemKindAndReadsBack)
{
    const QString table = QStringLiteral("凭证库");
    auto tree = store.treeshow(table);
    ASSERT_EQ(tree.size(), 8);
    EXPECT_EQ(tree[0].name, QStringLiteral("凭证日期"));
    // Empties every field first, so that after the save only the items assigned below can have
    // rows. The check that 凭证日期 has none depends on this.
    for (auto &f : tree)
        f.items.clear();
    // Three items on the same client field differ only in range and split. With size 20 the whole
    // field is stored as ID1 1, ID3 20, ID4 20; {3,5} gives 3, 5, 20; {1,2}(拆分2) gives 1, 2, 20
    // and also sets TJ to 1 and NOWREC to 2.
    tree[1].items = {item("+PZ01->BH", 20), item("+PZ01->BH{3,5}", 20), item("+PZ01->BH{1,2}(拆分2)", 20)};
    tree[6].items = {item("+PZ01->JE", 0), item("-自定义->100", 0)};
    tree[3].items = {item("+自定义->(借)", 0)};
    store.ZINSERTTBLTREE(table, tree);

    auto rows = itemRows(table, QStringLiteral("凭证编号"));
    ASSERT_EQ(rows.size(), 3);
    // Shows NULL as "-" so that it can't pass for 0 or an empty text. In the ANDOR column a "-" is
    // the stored minus sign: "1,-,自定义,100,-,-,-,0,0" has one sign and three NULLs.
    auto cells = [](const QVariantList &r) {
        QStringList s;
        for (const auto &v : r)
            s << (v.isNull() ? "-" : v.toString());
        return s.join(',');
    };
    EXPECT_EQ(cells(rows[0]), "0,+,PZ01,BH,1,20,20,0,0");
    EXPECT_EQ(cells(rows[1]), "1,+,PZ01,BH,3,5,20,0,0");
    EXPECT_EQ(cells(rows[2]), "2,+,PZ01,BH,1,2,20,1,2");
    rows = itemRows(table, QStringLiteral("借方金额"));
    ASSERT_EQ(rows.size(), 2);
    // An item of size 0 without a range leaves ID1, ID3 and ID4 NULL rather than 0.
    EXPECT_EQ(cells(rows[0]), "0,+,PZ01,JE,-,-,-,0,0");
    EXPECT_EQ(cells(rows[1]), QStringLiteral("1,-,自定义,100,-,-,-,0,0"));
    rows = itemRows(table, QStringLiteral("摘要"));
    ASSERT_EQ(rows.size(), 1);
    // The brackets belong to the literal here. Parsing must not take them for a split suffix such
    // as (拆分2).
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("(借)"));
    EXPECT_TRUE(itemRows(table, QStringLiteral("凭证日期")).isEmpty());

    const auto back = store.treeshow(table);
    EXPECT_EQ(back[1].items[1].text.format(), "+PZ01->BH{3,5}");
    EXPECT_EQ(back[1].items[2].text.format(), QStringLiteral("+PZ01->BH{1,2}(拆分2)"));
    EXPECT_EQ(back[1].items[0].size, 20);
    EXPECT_EQ(back[3].items[0].text.format(), QStringLiteral("+自定义->(借)"));
}

// The split total outlives a save while at least one item is split, and the first save without a
// split item sets it to 0.
TEST_F(MappingStoreTest, MaxrecIsResetOnlyWhenNoItemIsSplit)
{
    const QString table = QStringLiteral("凭证库");
    auto tree = store.treeshow(table);
    store.upmaxrec(table, 3);
    tree[1].items = {item("+PZ01->BH(拆分2)", 20)};
    store.ZINSERTTBLTREE(table, tree);
    EXPECT_EQ(store.getmaxrec(table), 3);
    tree[1].items = {item("+PZ01->BH", 20)};
    store.ZINSERTTBLTREE(table, tree);
    // Asks the column itself, because getmaxrec returns an int and so can't show a NULL as
    // something other than a number.
    EXPECT_EQ(system->scalar("SELECT MAXREC FROM SJZK WHERE MBMC = ? AND XKZC = ? AND ID1 = 0", {tpl, table}),
              QVariant(0));
}

// Follows one client table name through the main table, an item and a condition, then renames it
// and clears the mapping.
TEST_F(MappingStoreTest, MainTableRenameAndClearRewriteItemsAndConditions)
{
    const QString table = QStringLiteral("凭证库");
    store.writeZK(table, "PZ.DBF");
    EXPECT_EQ(store.mainTable(table), "PZ.DBF");
    // Writing the main table leaves a single SJZK row for the target table, and its MAXREC is
    // NULL. A caller that wants to keep a split total has to write it again afterwards.
    EXPECT_EQ(system->scalar("SELECT count(*) FROM SJZK WHERE MBMC = ? AND XKZC = ?", {tpl, table}).toInt(), 1);
    EXPECT_TRUE(system->scalar("SELECT MAXREC FROM SJZK WHERE MBMC = ? AND XKZC = ?", {tpl, table}).isNull());

    auto tree = store.treeshow(table);
    tree[1].items = {item("+PZ.DBF->BH", 20)};
    store.ZINSERTTBLTREE(table, tree);
    store.addCondition(table, QStringLiteral("凭证编号"));
    // addCondition returns the TJID, not the row. The condition is read back so that the edited
    // copy carries its rowid into updateCondition.
    auto c = store.conditions(table, QStringLiteral("凭证编号")).first();
    c.tj1 = "PZ.DBF->FX";
    c.tj = QStringLiteral("等于");
    c.tj2 = QStringLiteral("借");
    store.updateCondition(c);
    store.ZINSERTTBLTREE(table, tree);  // derives KKMC1 …

    // Only the part before "->" changes: PZ.DBF->FX becomes PZA.DBF->FX, and the item keeps its
    // sign and field.
    store.replacedy(table, "PZ.DBF", "PZA.DBF");
    EXPECT_EQ(store.treeshow(table)[1].items[0].text.format(), "+PZA.DBF->BH");
    EXPECT_EQ(store.conditions(table, QStringLiteral("凭证编号")).first().tj1, "PZA.DBF->FX");

    store.cleardy(table);
    // Clearing removes the items but not the fields, so index 1 of the tree is still valid.
    EXPECT_TRUE(store.treeshow(table)[1].items.isEmpty());
    EXPECT_TRUE(store.conditions(table, QStringLiteral("凭证编号")).isEmpty());
}

// TJID counts through the whole target table and not per field, so conditions of different fields
// never start again at 1.
TEST_F(MappingStoreTest, ConditionsAreNumberedAcrossTheTableAndPastedInOrder)
{
    const QString table = QStringLiteral("凭证库");
    EXPECT_EQ(store.addCondition(table, QStringLiteral("借方金额")), 1);
    EXPECT_EQ(store.addCondition(table, QStringLiteral("贷方金额")), 2);
    EXPECT_EQ(store.conditions(table, QStringLiteral("借方金额")).first().andor, "AND");
    store.addCondition(table, QStringLiteral("贷方金额"));
    store.addCondition(table, QStringLiteral("贷方金额"));
    store.addCondition(table, QStringLiteral("贷方金额"));  // highest TJID now 5

    // The copies carry rowid 0 and TJID 0. Pasting numbers them itself from the highest TJID, so
    // after 5 they become 6, 7 and 8 in the order given.
    QVector<ConditionRow> copied{{0, "AND", "PZ->A", QStringLiteral("等于"), "1", 0},
                                 {0, "OR", "PZ->B", QStringLiteral("为空"), "", 0},
                                 {0, "AND", "PZ->C", QStringLiteral("象"), "PZ->D", 0}};
    store.pasteConditions(table, QStringLiteral("摘要"), copied);
    const auto pasted = store.conditions(table, QStringLiteral("摘要"));
    ASSERT_EQ(pasted.size(), 3);
    EXPECT_EQ(pasted[0].tjid, 6);
    EXPECT_EQ(pasted[1].tjid, 7);
    EXPECT_EQ(pasted[2].tjid, 8);
    EXPECT_EQ(pasted[1].tj1, "PZ->B");
    EXPECT_EQ(pasted[2].tj2, "PZ->D");

    // Saving the table derives the operands' parts; a literal has none.
    store.ZINSERTTBLTREE(table, store.treeshow(table));
    // An operand is split at "->": PZ->A gives KKMC1 PZ and KZMC1 A. The literal 1 in the first
    // row has no such part, so KKMC2 and KZMC2 read as empty, while PZ->D in the third row gives
    // KZMC2 D. ZDZC takes the target field's name.
    auto derived = system->rows("SELECT KKMC1, KZMC1, KKMC2, KZMC2, ZDZC FROM SJTJ WHERE MBMC = ? AND XKZC = ?"
                                " AND XZZC = ? ORDER BY TJID",
                                {tpl, table, QStringLiteral("摘要")});
    ASSERT_EQ(derived.size(), 3);
    EXPECT_EQ(derived[0][0].toString(), "PZ");
    EXPECT_EQ(derived[0][1].toString(), "A");
    EXPECT_EQ(derived[0][2].toString(), "");
    EXPECT_EQ(derived[0][3].toString(), "");
    EXPECT_EQ(derived[2][3].toString(), "D");
    EXPECT_EQ(derived[2][4].toString(), QStringLiteral("摘要"));
}

// A rule counts as the same only if field, client table, client field and both values agree. A
// second rule for the same item with another value, 贷 to 2, is accepted.
TEST_F(MappingStoreTest, SubstitutionRuleIsStoredOnce)
{
    const QString table = QStringLiteral("凭证库"), field = QStringLiteral("借方金额");
    EXPECT_TRUE(store.addReplacement(table, field, "PZ", "JD", QStringLiteral("借"), "1"));
    EXPECT_FALSE(store.addReplacement(table, field, "PZ", "JD", QStringLiteral("借"), "1"));
    EXPECT_TRUE(store.addReplacement(table, field, "PZ", "JD", QStringLiteral("贷"), "2"));
    const auto rules = store.rules(table, field, "PZ", "JD");
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0].cllx, QStringLiteral("替换"));
    // Both values share the one CLNR column, joined by "=".
    EXPECT_EQ(rules[0].clnr, QStringLiteral("借=1"));
    store.deleteRule(rules[0].rowid);
    EXPECT_EQ(store.rules(table, field, "PZ", "JD").size(), 1);
}

// Exports a mapping with one of each kind of line, loads it and expects identical rows; then does
// the same with an edited text.
TEST_F(MappingStoreTest, MappingTextLoadsBackWithoutChangingARow)
{
    const QString table = QStringLiteral("凭证库");
    auto tree = store.treeshow(table);
    tree[1].items = {item("+PZ01->BH{2,5}", 20), item("-自定义->(借)", 0)};
    tree[6].items = {item("+PZ01->JE(拆分2)", 0)};
    store.ZINSERTTBLTREE(table, tree);
    // The total of 2 survives the save further down because the item on 借方金额 is split. Without
    // that item the save would set it back to 0 and the text would have no 拆分总计 line.
    store.upmaxrec(table, 2);
    store.addCondition(table, QStringLiteral("借方金额"));
    auto c = store.conditions(table, QStringLiteral("借方金额")).first();
    c.tj1 = "PZ01->JD";
    c.tj = QStringLiteral("等于");
    c.tj2 = QStringLiteral("借");
    store.updateCondition(c);
    store.ZINSERTTBLTREE(table, store.treeshow(table));
    store.setDates(table, "YYMMDD", "/");
    store.saveChained(table, {"PZ02.DBF"});
    // The original value is empty here, so the exported line has an empty column between two tabs.
    // The client table and field match the item of 借方金额, which is how the export finds the rule.
    store.addReplacement(table, QStringLiteral("借方金额"), "PZ01", "JE", "", "0");

    // The text covers all target tables, so the delivered mappings have to survive the round trip
    // as well, not just the table changed above.
    const std::string before = dump();
    const QString text = mappingText(store, store.targetTables());
    EXPECT_TRUE(text.contains(QStringLiteral("    +PZ01->BH{2,5}\t20\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("    条件\t1\tAND\tPZ01->JD\t等于\t借\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("  日期格式\tYYMMDD\t分隔符\t/\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("  拆分总计\t2\n")));
    loadMappingText(store, text);
    EXPECT_EQ(dump(), before);

    // Edited text changes what it says and nothing else.
    QString edited = text;
    // Changes the sign and drops the range of one item. Exporting again must give exactly the
    // edited text, which shows that no other line moved or changed.
    edited.replace(QStringLiteral("+PZ01->BH{2,5}\t20"), QStringLiteral("-PZ01->BH\t20"));
    loadMappingText(store, edited);
    EXPECT_EQ(store.treeshow(table)[1].items[0].text.format(), "-PZ01->BH");
    EXPECT_EQ(mappingText(store, store.targetTables()), edited);
}

// Each case must fail with its own message and leave the rows as they were.
TEST_F(MappingStoreTest, MappingTextRefusesUnknownNamesAndWritesNothing)
{
    const std::string before = dump();
    // The first two cases are well formed and fail on a name once the transaction is open; the
    // second has a good field ahead of the bad one. The other three fail while the lines are read:
    // a field before any table, an item before any field, and a size that isn't a number.
    const struct {
        const char *text, *message;
    } cases[] = {
        {"转入库\t没有的库\n  字段\t摘要\n", "没有转入库“没有的库”"},
        {"转入库\t凭证库\n  字段\t摘要\n    +PZ->ZY\t20\n  字段\t不存在\n    +PZ->X\t1\n", "没有字段“不存在”"},
        {"  字段\t摘要\n", "第1行"},
        {"转入库\t凭证库\n    +PZ->ZY\t20\n", "第2行"},
        {"转入库\t凭证库\n  字段\t摘要\n    +PZ->ZY\tabc\n", "字段长度应为整数"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            loadMappingText(store, QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const ad::db::DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        EXPECT_EQ(dump(), before);
    }
}

// Numbers follow the highest one in use, not the count. A to E take 1 to 5; without C and D three
// fields remain, yet the next one gets 6 and the physical name A6.
TEST_F(MappingStoreTest, NewFieldTakesThePositionAfterTheHighest)
{
    ASSERT_EQ(structure.addTable(QStringLiteral("辅助库"), "a", QStringLiteral("字符型"), 10), "");
    const QString table = QStringLiteral("辅助库");
    for (const char *f : {"B", "C", "D", "E"})
        ASSERT_EQ(structure.addField(table, f, QStringLiteral("整数型"), 0), "");
    // Just added fields are display fields, which cannot be deleted until cleared.
    EXPECT_EQ(structure.deleteField(table, "C"), QStringLiteral("保留字段不能此功能"));
    // Each f is a copy, so the changed flag reaches the database only through updateField. That
    // must come before deleteField, which refuses a field still shown.
    for (auto f : structure.fields(table))
        if (f.name == "C" || f.name == "D") {
            f.shown = QStringLiteral("否");
            structure.updateField(f);
            EXPECT_EQ(structure.deleteField(table, f.name), "");
        }
    ASSERT_EQ(structure.addField(table, "f", QStringLiteral("字符型"), 8), "");
    const auto fields = structure.fields(table);
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0].name, "A");  // upper-cased
    EXPECT_EQ(fields[0].physical, "A1");
    EXPECT_EQ(fields[2].number, 5);
    EXPECT_EQ(fields[3].number, 6);
    EXPECT_EQ(fields[3].physical, "A6");
    EXPECT_EQ(fields[3].name, "F");
    EXPECT_EQ(fields[3].length, 8);
    // A lower-case b collides with the existing B, since names are stored in upper case.
    EXPECT_EQ(structure.addField(table, "b", QStringLiteral("字符型"), 8), QStringLiteral("字段重名"));
}

// A new table takes the number after the template's highest, and its physical name is ZDATE plus
// that number. The highest is read before the table is added, as it would include the new one
// afterwards.
TEST_F(MappingStoreTest, NewTableGetsItsNumberPhysicalNameAndDateRow)
{
    const int highest = system->scalar("SELECT max(XKBH) FROM SJMB WHERE MBMC = ?", {tpl}).toInt();
    ASSERT_EQ(structure.addTable(QStringLiteral("存货库"), "ch", QStringLiteral("日期型"), 4), "");
    // XZBH IS NULL picks the row of the table itself and leaves out the rows of its fields.
    auto t = system->rows("SELECT XKBH, XKMC FROM SJMB WHERE MBMC = ? AND XKZC = ? AND XZBH IS NULL",
                          {tpl, QStringLiteral("存货库")});
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0][0].toInt(), highest + 1);
    EXPECT_EQ(t[0][1].toString(), "ZDATE" + QString::number(highest + 1));
    const auto f = structure.fields(QStringLiteral("存货库"));
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].physical, "A1");
    // The length 4 passed in gives way to the fixed 12 of a date field.
    EXPECT_EQ(f[0].length, 12);
    EXPECT_EQ(f[0].shown, QStringLiteral("否"));
    EXPECT_TRUE(store.dates(QStringLiteral("存货库")).exists);
    EXPECT_EQ(structure.addTable(QStringLiteral("存货库"), "x", QStringLiteral("字符型"), 4), QStringLiteral("名称重复"));
}

// Fills every kind of mapping row for a new table, then checks that deleting the table leaves none
// behind.
TEST_F(MappingStoreTest, DeletingATableTakesItsMappingChainsAndRulesButNotAReservedOne)
{
    EXPECT_EQ(structure.deleteTable(structure.tables().first()), QStringLiteral("保留数据库不能做此功能"));
    ASSERT_EQ(structure.addTable(QStringLiteral("附表"), "X", QStringLiteral("字符型"), 4), "");
    const QString table = QStringLiteral("附表");
    store.writeZK(table, "F1.DBF");
    auto tree = store.treeshow(table);
    tree[0].items = {item("+F1.DBF->X", 4)};
    store.ZINSERTTBLTREE(table, tree);
    store.addCondition(table, "X");
    store.saveChained(table, {"F2.DBF"});
    store.addReplacement(table, "X", "F1.DBF", "X", "a", "b");
    ASSERT_EQ(structure.deleteTable(table), "");
    // Table names can't be bound as SQL parameters, so they are put into the statement as text;
    // the names come from this fixed list. The failing name is printed with the check.
    for (const char *t : {"SJMB", "SJZK", "SJDY", "SJTJ", "SJCS", "SJZDCL"})
        EXPECT_EQ(system->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE MBMC = ? AND XKZC = ?").arg(t),
                                 {tpl, table})
                      .toInt(),
                  0)
            << t;
    EXPECT_TRUE(store.chained(table).isEmpty());
}

TEST_F(MappingStoreTest, MovingSwapsNeighboursAndStopsAtTheEnds)
{
    const QString table = QStringLiteral("科目库");
    // Joins name and number, so a comparison notices a changed number as well as a changed order.
    const auto names = [&] {
        QStringList out;
        for (const auto &f : structure.fields(table))
            out << f.name + QString::number(f.number);
        return out.join(',');
    };
    const QString start = names();
    structure.moveField(table, QStringLiteral("科目编码"), false);  // first up
    structure.moveField(table, QStringLiteral("科目类型"), true);   // last down
    EXPECT_EQ(names(), start);
    // Moving down swaps numbers with the next field: 科目编码 goes from 1 to 2 and 科目名称 from 2 to 1,
    // while the other two keep theirs.
    structure.moveField(table, QStringLiteral("科目编码"), true);
    EXPECT_EQ(names(), QStringLiteral("科目名称1,科目编码2,余额方向3,科目类型4"));
}

// applyType works on the struct alone and writes no row, so the length seen here depends on the
// type set before: text keeps the 12 it finds, currency sets 0.
TEST_F(MappingStoreTest, TypeChangesFollowTheTypeRule)
{
    StructureField f;
    f.length = 12;
    StructureStore::applyType(f, QStringLiteral("日期型"));
    EXPECT_EQ(f.typeCode, 3);
    StructureStore::applyType(f, QStringLiteral("字符型"));  // keeps 12 until the user changes it
    EXPECT_EQ(f.typeCode, 1);
    EXPECT_EQ(f.length, 12);
    StructureStore::applyType(f, QStringLiteral("贷币型"));
    EXPECT_EQ(f.typeName, "ftcurrency");
    EXPECT_EQ(f.length, 0);
}

// Lengths follow the type, not always the client's width: dates become 12, numbers and integers 0,
// and BZ, whose last flag is true, 250 instead of 10.
TEST_F(MappingStoreTest, StructureFromAClientTableCopiesItsFields)
{
    // JE's 40 is the width a reader gives a float column: no size of its own.
    QVector<ClientField> fields{{"KMDM", KindText, 10}, {"KMMC", KindText, 40}, {"JE", KindNumber, 40},
                                {"BZ", KindText, 10, true}, {"RQ", KindDate, 8}, {"SL", KindInteger, 4}};
    ASSERT_EQ(structure.fromClientTable(QStringLiteral("客户科目"), "KM.DBF", fields), "");
    const auto made = structure.fields(QStringLiteral("客户科目"));
    ASSERT_EQ(made.size(), 6);
    const struct {
        const char *word;
        int length;
    } expected[] = {{"字符型", 10}, {"字符型", 40}, {"浮点型", 0}, {"字符型", 250}, {"日期型", 12}, {"整数型", 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(made[i].typeWord, QString::fromUtf8(expected[i].word)) << i;
        EXPECT_EQ(made[i].length, expected[i].length) << i;
        EXPECT_EQ(made[i].physical, "A" + QString::number(i + 1));
        EXPECT_EQ(made[i].shown, QStringLiteral("基本"));
    }
    auto items = system->rows("SELECT XZZC, ID1, ID3, ID4, KKMC FROM SJDY WHERE MBMC = ? AND XKZC = ? ORDER BY rowid",
                              {tpl, QStringLiteral("客户科目")});
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items[0][1].isNull());
    // The checked ID3 and ID4 values are the new field's length less one: 10 gives 9, 40 gives 39
    // and JE's 0 gives -1. Items saved through the tree differ, where size 20 is stored as 20.
    EXPECT_EQ(items[0][2].toInt(), 9);
    EXPECT_EQ(items[1][3].toInt(), 39);
    EXPECT_EQ(items[2][2].toInt(), -1);
    EXPECT_EQ(items[2][3].toInt(), -1);
    EXPECT_EQ(items[0][3].toInt(), 9);
    EXPECT_EQ(store.mainTable(QStringLiteral("客户科目")), "KM.DBF");
    EXPECT_TRUE(store.dates(QStringLiteral("客户科目")).exists);

    // A second table from the same client table gets its own number.
    ASSERT_EQ(structure.fromClientTable(QStringLiteral("客户科目2"), "KM.DBF", fields), "");
    EXPECT_EQ(structure.fromClientTable(QStringLiteral("客户科目"), "KM.DBF", fields), QStringLiteral("名称重复"));
    EXPECT_NE(system->scalar("SELECT XKBH FROM SJMB WHERE MBMC = ? AND XKZC = ? AND XZBH IS NULL",
                             {tpl, QStringLiteral("客户科目")}),
              system->scalar("SELECT XKBH FROM SJMB WHERE MBMC = ? AND XKZC = ? AND XZBH IS NULL",
                             {tpl, QStringLiteral("客户科目2")}));
}
