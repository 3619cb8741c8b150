// The statement formula wizard's model on the README's path: a fresh
// installation, 示例公司 2023 on 标准SQLite格式, the accounting flow on
// generated SQLite books (seed 7, small), 初始化 and 算全年; then import,
// values for every month against the computed statements and the
// generator's balances, corrections written back into the template, and
// the statement checks.
#include "reports/statement_check.h"
#include "reports/statement_formula_model.h"
#include "reports/statements.h"
#include "reports/reports_schema.h"

#include "platform/db/database.h"
#include "platform/db/schema.h"
#include "platform/office/appbook.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "reports/statement_readme_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ad;
using namespace ad::reports;
namespace sd = ad::sampledata;

namespace {

using readme::ReadmeProject;
using readme::kKey;
using readme::kBalanceSheet;
using readme::ran;

// parseShow fills this aggregate by position, so the order of the fields matters: five integers
// first, with twice coming from the last printed column, then the texts, then the amounts. Moving
// a field means changing the append there as well.
struct ShownRow {
    int side = 0, row = 0, position = 0, kind = 0, twice = 0;
    QString title, sign, code, name;
    double s1 = 0, s2 = 0;
    bool empty1 = false;
};

// One parsed --show output, with the rows in printed order. term returns a pointer into rows, so
// assigning a new Shown to the same variable leaves that pointer dangling; the tests copy the row
// first when they need it later.
struct Shown {
    QString month;
    QVector<ShownRow> rows;
    QStringList uncovered;
    // The first term row with this code, or null. An account used in several lines yields just the
    // first of them.
    const ShownRow *term(const QString &code) const
    {
        for (const ShownRow &r : rows)
            if (r.kind == 0 && r.code == code)
                return &r;
        return nullptr;
    }
    // Returns copies, so the result outlives a reassigned Shown. A line with no term rows gives an
    // empty vector.
    QVector<ShownRow> item(int side, int row) const
    {
        QVector<ShownRow> out;
        for (const ShownRow &r : rows)
            if (r.kind == 0 && r.side == side && r.row == row)
                out << r;
        return out;
    }
    const ShownRow *line(const QString &title) const
    {
        for (const ShownRow &r : rows)
            if (r.title == title)
                return &r;
        return nullptr;
    }
};

// adtool statement wizard --show output.
Shown parseShow(const QString &out)
{
    // The first field decides what a line is. A table row needs exactly eleven fields and must not
    // be the heading, which begins with bh1; a line that fits no case is skipped without a
    // message. Commas are taken out of the amounts before conversion, so "1,234.50" becomes
    // 1234.5.
    Shown s;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
        // Empty fields are kept here, unlike the empty lines above. A row without a code or an
        // amount therefore still has eleven fields, and its amounts stay at 8 and 9.
        const QStringList c = line.split('\t');
        if (c.value(0) == "月份")
            s.month = c.value(1);
        else if (c.value(0) == "未对应科目")
            s.uncovered = c.value(1).split(' ', Qt::SkipEmptyParts);
        else if (c.size() == 11 && c.value(0) != "bh1")
            s.rows.append({c[0].toInt(), c[1].toInt(), c[2].toInt(), c[3].toInt(), c[10].toInt(), c[4], c[5], c[6],
                           c[7], QString(c[8]).remove(u',').toDouble(), QString(c[9]).remove(u',').toDouble(), c[8].isEmpty()});
    }
    return s;
}

// The file's bytes, as a hash.
QByteArray digest(const QString &file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The import runs through adtool and leaves its rows in zbbxdk1. The model created later in this
// process does not import again: it values those same rows month after month, so the wizard run
// has to come first.
TEST(StatementWizardReadme, ImportValuesEveryMonthAsTheComputedStatementsAndTheBalances)
{
    ReadmeProject p;
    REQUIRE_README(p);
    const testkit::ToolRun run = p.wizard({"--import", "--show"});
    ASSERT_TRUE(ran(run));
    const Shown shown = parseShow(run.out);
    ASSERT_EQ(shown.month, "202301");

    // One term row per term of each "#=" cell of the first assets and the
    // first liabilities column.
    auto templ = office::Workbook::open(p.file(kTemplateBook));
    const office::Worksheet *ws = templ->sheet(kBalanceSheet);
    ASSERT_NE(ws, nullptr);
    // Splitting at the plus sign gives one part per term: "#=1001+1012" counts two. This matches
    // the number of term rows as long as the formulas join their terms by plus alone, because a
    // leading minus brings in an extra empty term on import.
    int expected = 0;
    for (int r = 1; r <= ws->usedRange().last.row; ++r)
        for (int col : {3, 7})
            if (const QString t = ws->value(r, col).toString(); t.startsWith("#="))
                expected += int(t.mid(2).split('+').size());
    int terms = 0;
    for (const ShownRow &r : shown.rows)
        terms += r.kind == 0;
    EXPECT_EQ(terms, expected);
    // The equality above would also hold if nothing was imported and nothing was found; this lower
    // bound rules that out.
    EXPECT_GT(terms, 40);
    EXPECT_TRUE(shown.uncovered.isEmpty()) << shown.uncovered.join(' ').toStdString();

    // Every month, in process, against that month's computed statement and
    // the generator's balances.
    auto project = p.database();
    office::Appbook excel;
    excel.activate(excel.item(excel.open(p.file(kTemplateBook))));
    excel.activeWorkbook()->setTitle(p.title(kTemplateBook));
    StatementFormulaModel model(*project, excel, p.title(kTemplateBook));
    const QStringList months = model.months();
    ASSERT_EQ(months.size(), 12);
    // refresh overwrites the amounts in zbbxdk1, so the query below has to follow it within the
    // same turn of the loop.
    for (const QString &month : months) {
        SCOPED_TRACE(month.toStdString());
        model.refresh(month);
        auto statement = office::Workbook::open(p.file(monthBook(month)));
        const office::Worksheet *bs = statement->sheet(kBalanceSheet);
        ASSERT_NE(bs, nullptr);
        // Opening and closing sums of the term rows, keyed by side and sheet row. A statement cell
        // holds the sum of a line's terms, so it can be compared only when the loop over the rows
        // has ended.
        std::map<std::pair<int, int>, std::pair<double, double>> items;
        for (const QVariantList &r : project->rows("SELECT bh1, bh, kmbh, s1, s2, lx, xm FROM zbbxdk1 ORDER BY bh1, bh, bh3")) {
            const int side = r[0].toInt(), row = r[1].toInt(), kind = r[5].toInt();
            const QString code = r[2].toString(), title = r[6].toString();
            // Sheet columns of the two figures: 3 and 4 for the assets, 7 and 8 for the
            // liabilities. The check row is on neither side and does not use them.
            const int opening = side == 1 ? 3 : 7, closing = opening + 1;
            if (kind == TermRow) {
                auto &sum = items[{side, row}];
                sum.first += r[3].toDouble();
                sum.second += r[4].toDouble();
                // An account the books never touched has no balance row: 0.
                const sd::BalanceRow *b = p.balance(month, code);
                // The generator's balances are in cents with debit as positive, while the
                // liabilities side shows credit as positive. A liability with 3000 cents of
                // opening credit gives -1 * (0 - 3000) / 100 = 30.00.
                const double sign = side == 1 ? 1 : -1;
                EXPECT_NEAR(r[3].toDouble(), b ? sign * (b->ncjfye - b->ncdfye) / 100.0 : 0, 0.005) << code.toStdString();
                EXPECT_NEAR(r[4].toDouble(), b ? sign * b->qmye / 100.0 : 0, 0.005) << code.toStdString();
            } else if (title == "负债合计") {
                EXPECT_EQ(r[3].toDouble(), 0);
                EXPECT_EQ(r[4].toDouble(), 0);
            } else if (kind == CheckRow) {
                // Total assets less total liabilities and equity. The generated books balance, so
                // nothing beyond a rounding difference may remain in either column.
                EXPECT_NEAR(r[3].toDouble(), 0, 0.005);
                EXPECT_NEAR(r[4].toDouble(), 0, 0.005);
            } else if (QStringList{"流动资产合计", "非流动资产合计", "资产总计", "流动负债合计", "负债和所有者权益总计"}
                           .contains(title)) {
                EXPECT_NEAR(r[3].toDouble(), bs->value(row, opening).number, 0.005) << title.toStdString();
                // Two zeros would agree just as well, so the closing total of the assets must also
                // be clearly different from zero.
                if (title == "资产总计") {
                    EXPECT_GT(std::abs(r[4].toDouble()), 10000);
                }
                EXPECT_NEAR(r[4].toDouble(), bs->value(row, closing).number, 0.005) << title.toStdString();
            }
        }
        for (const auto &[at, sum] : items) {
            const int opening = at.first == 1 ? 3 : 7;
            EXPECT_NEAR(sum.first, bs->value(at.second, opening).number, 0.005) << at.second;
            EXPECT_NEAR(sum.second, bs->value(at.second, opening + 1).number, 0.005) << at.second;
        }
    }
}

// The "#=" texts of both formula columns (opening and closing) of a side.
QStringList formulaCells(const QString &file, int side, int row)
{
    // Reads through a workbook opened for this call, not through one an Appbook holds, so the
    // texts are those saved in the file.
    auto book = office::Workbook::open(file);
    const office::Worksheet *ws = book->sheet(kBalanceSheet);
    const int first = side == 1 ? 3 : 7;
    return {ws->value(row, first).toString(), ws->value(row, first + 1).toString()};
}

// The tab is part of the comparison, so 1122 does not match the line of a longer code such as
// 112201. The result is empty when the report has no line for the code.
QStringList checkLine(const QString &out, const QString &code)
{
    for (const QString &line : out.split('\n'))
        if (line.startsWith(code + "\t"))
            return line.split('\t');
    return {};
}

// Builds the wizard's cell argument: at(1, 8, 2) gives "1:8:2" and at(1, 8) gives "1:8". Callers
// append what the option needs, so the third field is a position after --delete but an account
// code after --add, and --sign takes the sign as a fourth.
QString at(int side, int row, int position = -1)
{
    return position < 0 ? QStringLiteral("%1:%2").arg(side).arg(row)
                        : QStringLiteral("%1:%2:%3").arg(side).arg(row).arg(position);
}

// The steps build on each other: each wizard run starts from the rows in zbbxdk1 and the template
// that the run before it left behind. A run without --import shows the corrected rows, while
// --import reads the template anew and replaces them.
TEST(StatementWizardReadme, CorrectionsAreWrittenBackAndCheckOneListsWhatTheFormulasLeaveOut)
{
    ReadmeProject p;
    REQUIRE_README(p);
    const QString templ = p.file(kTemplateBook);
    Shown s = parseShow(p.wizard({"--import", "--show"}).out);
    ASSERT_TRUE(s.term("1221") && s.term("1122"));
    // Copied because s is assigned again below, which would invalidate the pointers that term
    // returns.
    const ShownRow other = *s.term("1221"), receivableRow = *s.term("1122");
    const ShownRow *t = &other, *receivable = &receivableRow;
    ASSERT_NE(t->row, receivable->row);
    const int side = t->side, row = t->row;
    // The wizard's numbers lead straight to the template: row is the sheet row, and side selects
    // the pair of columns. The assertion on 1221 confirms that both mean the same line.
    const QStringList before = formulaCells(templ, side, row);
    ASSERT_TRUE(before[0].contains("1221"));

    // Deleting the terms 1221 and 1122 leaves both uncovered, in the wizard
    // and in check 1 with their last month's ledger figures.
    testkit::ToolRun run = p.wizard({"--delete", at(side, row, t->position), "--delete",
                                     at(receivable->side, receivable->row, receivable->position), "--write", "--show"});
    ASSERT_TRUE(ran(run));
    s = parseShow(run.out);
    // The codes are listed in ascending order, although 1221 is deleted first.
    EXPECT_EQ(s.uncovered, QStringList({"1122", "1221"}));
    // Both the opening and the closing cell are examined. The import reads one formula column per
    // side, but writing back has to change the other one too.
    for (const QString &cell : formulaCells(templ, side, row)) {
        EXPECT_FALSE(cell.contains("1221")) << cell.toStdString();
        EXPECT_TRUE(cell.startsWith("#=")) << cell.toStdString();
    }
    run = testkit::runAdtool({"statement", "check", "--project", kKey, "--uncovered"});
    ASSERT_TRUE(ran(run));
    EXPECT_TRUE(run.out.startsWith("月份\t202312\n")) << run.out.toStdString();
    for (const QString code : {"1122", "1221"}) {
        const QStringList line = checkLine(run.out, code);
        // Two leading fields, the first of them the code, and then the six amounts, which is why
        // the loop below reads from index 2.
        ASSERT_EQ(line.size(), 8) << run.out.toStdString();
        const sd::BalanceRow *b = p.balance("202312", code);
        const sd::BalanceRow none;
        if (!b)
            b = &none;
        // Same order as the amount columns of the report. The generator keeps one signed closing
        // balance, so it is split into a debit and a credit part to match the last two columns.
        const QVector<qint64> cents = {b->ncjfye, b->ncdfye, b->jfljfse, b->dfljfse,
                                       sd::BalanceRow::debitPart(b->qmye), sd::BalanceRow::creditPart(b->qmye)};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(QString(line[2 + i]).remove(u',').toDouble(), cents[i] / 100.0, 0.005) << code.toStdString() << i;
    }
    EXPECT_GT(p.balance("202312", "1122")->jfljfse, 0);

    // Added back (as a double click does), written back: covered again.
    run = p.wizard({"--add", at(side, row) + ":1221", "--add", at(receivable->side, receivable->row) + ":1122",
                    "--write", "--show"});
    ASSERT_TRUE(ran(run));
    EXPECT_TRUE(parseShow(run.out).uncovered.isEmpty());
    EXPECT_TRUE(formulaCells(templ, side, row)[1].contains("1221"));
    run = testkit::runAdtool({"statement", "check", "--project", kKey, "--uncovered"});
    // Two lines remain, the first of them the month, and no account line follows.
    EXPECT_EQ(run.out.count('\n'), 2) << run.out.toStdString();

    // A level-2 term in place of its level-1 account covers nothing.
    const sd::BalanceRow *child = nullptr;
    // s still dates from the run that deleted 1122 and 1221, so neither can be chosen as the
    // parent here. The positions it shows for other lines still hold, because adding those two
    // back touched only their own lines.
    for (const sd::BalanceRow &r : p.oracle)
        if (r.level == 2 && s.term(r.kmbh.left(4))) {
            child = &r;
            break;
        }
    ASSERT_NE(child, nullptr);
    const QString parent = child->kmbh.left(4);
    const ShownRow parentTerm = *s.term(parent);
    const ShownRow *pt = &parentTerm;
    run = p.wizard({"--delete", at(pt->side, pt->row, pt->position), "--add", at(pt->side, pt->row) + ":" + child->kmbh,
                    "--write", "--show"});
    ASSERT_TRUE(ran(run));
    // The level-2 code begins with its parent's digits, so finding those digits in the cell would
    // prove nothing. The list of uncovered accounts tells the two apart.
    EXPECT_TRUE(parseShow(run.out).uncovered.contains(parent));
    EXPECT_TRUE(formulaCells(templ, pt->side, pt->row)[0].contains(child->kmbh));
    run = testkit::runAdtool({"statement", "check", "--project", kKey, "--uncovered"});
    EXPECT_FALSE(checkLine(run.out, parent).isEmpty()) << run.out.toStdString();

    // A line's only term deleted: "#=" alone. A first term turned to "-"
    // keeps its sign.
    s = parseShow(p.wizard({"--show"}).out);
    // Both point into s.rows and are replaced by copies before s is read again. The search wants
    // lines whose first term still has a code: one with that term alone, and one with at least two
    // terms outside the sheet row changed above.
    const ShownRow *single = nullptr, *multiple = nullptr;
    for (const ShownRow &r : s.rows)
        if (r.kind == 0 && r.position == 1 && !r.code.isEmpty()) {
            const int n = int(s.item(r.side, r.row).size());
            if (n == 1 && !single)
                single = &r;
            if (n >= 2 && !multiple && r.row != pt->row)
                multiple = &r;
        }
    ASSERT_TRUE(single && multiple);
    const ShownRow singleRow = *single, multipleRow = *multiple;
    single = &singleRow;
    multiple = &multipleRow;
    // Deleting position 1 clears the term but keeps its row. The line therefore remains a formula
    // line and is written as a bare "#=" in both columns.
    run = p.wizard({"--delete", at(single->side, single->row, 1), "--sign", at(multiple->side, multiple->row, 1) + ":-",
                    "--write"});
    ASSERT_TRUE(ran(run));
    EXPECT_EQ(formulaCells(templ, single->side, single->row), QStringList({"#=", "#="}));
    const QString turned = formulaCells(templ, multiple->side, multiple->row)[0];
    // With 1122 and 1221 as the terms, turning the first gives "#=-1122+1221": the sign stands
    // directly after the equals sign, and the next term follows with its own plus.
    EXPECT_TRUE(turned.startsWith("#=-" + multiple->code + "+")) << turned.toStdString();
    // Imported again, the item reads as written.
    s = parseShow(p.wizard({"--import", "--show"}).out);
    // On import a sign starts a new term, so what stands before a leading minus becomes an empty
    // first term. "#=-1122+1221" comes back as an empty term, then 1122 with minus, then 1221.
    const QVector<ShownRow> again = s.item(multiple->side, multiple->row);
    ASSERT_GE(again.size(), 2);
    EXPECT_TRUE(again[0].code.isEmpty());
    EXPECT_EQ(again[1].code, multiple->code);
    EXPECT_EQ(again[1].sign, "-");
}

// The readiness test, a failing save and two lines of one title, in
// process on the template a user edited.
TEST(StatementWizardReadme, WriteBackIsAllOrNothingAndKeyedByLine)
{
    ReadmeProject p;
    REQUIRE_README(p);
    const QString templ = p.file(kTemplateBook);
    auto project = p.database();

    // The user gives a later item of the assets, one of several terms, the
    // first item's title.
    int first = 0, second = 0;
    QString firstText, secondText;
    {
        auto book = office::Workbook::open(templ);
        office::Worksheet *ws = book->sheet(kBalanceSheet);
        for (int r = 2; r <= ws->usedRange().last.row && !second; ++r)
            if (const QString t = ws->value(r, 3).toString(); t.startsWith("#=")) {
                if (!first) {
                    first = r;
                    firstText = t;
                } else if (t.contains('+')) {
                    second = r;
                    secondText = t;
                }
            }
        // From here on two lines carry the same title. A write that looked lines up by title would
        // give one of them the other's formula, which the last two expectations would reveal.
        ws->setText(second, 1, ws->value(first, 1).toString());
        book->save();
    }
    ASSERT_TRUE(secondText.contains('+')) << secondText.toStdString();

    office::Appbook excel;
    const int pos = excel.open(templ);
    excel.item(pos)->setTitle(p.title(kTemplateBook));
    excel.activate(excel.item(pos));
    StatementFormulaModel model(*project, excel, p.title(kTemplateBook));
    // The changed title was saved in the block above before the Appbook opened the file, so the
    // import sees it.
    model.zini("202312");
    // The last term of the second line goes.
    const int last = project->scalar("SELECT MAX(bh3) FROM zbbxdk1 WHERE bh1 = 1 AND bh = ?1", {second}).toInt();
    ASSERT_TRUE(model.deleteTerm(1, second, last, "202312"));
    // Cutting at the last plus drops the last term: "#=1001+1012+1021" becomes "#=1001+1012".
    const QString shorter = secondText.left(secondText.lastIndexOf('+'));

    // A cell being edited: nothing is written.
    excel.setVisible(true);
    office::PaperWindow *window = excel.window(excel.item(pos));
    ASSERT_NE(window, nullptr);
    // Taken after the title change and before the first attempt to write, so it is the reference
    // for both refused writes.
    const QByteArray original = digest(templ);
    // An open editor on any cell makes the Appbook count as busy, even if nothing is typed.
    window->grid()->edit(window->grid()->model()->index(0, 0));
    ASSERT_TRUE(excel.editingCell());
    try {
        model.write();
        ADD_FAILURE() << "written while a cell was edited";
    } catch (const StatementFormulaError &e) {
        EXPECT_EQ(e.message, kExcelBusy);
    }
    EXPECT_EQ(digest(templ), original);
    // Resetting the view discards the open editor. Without this the next write would again stop at
    // the busy test and not reach the failing save.
    window->grid()->reset();
    excel.setVisible(false);
    ASSERT_FALSE(excel.editingCell());

    // A template that cannot be saved stays byte for byte, in the file and
    // in the open workbook.
    excel.close(excel.item(pos), office::Appbook::CloseMode::Discard);
    // The second argument opens the file read-only. The deleted term is still missing from
    // zbbxdk1, so write has a change to make and fails at the template, not for want of work.
    const int readOnly = excel.open(templ, true);
    excel.item(readOnly)->setTitle(p.title(kTemplateBook));
    excel.activate(excel.item(readOnly));
    try {
        model.write();
        ADD_FAILURE() << "a read-only template was written";
    } catch (const StatementFormulaError &e) {
        EXPECT_TRUE(e.message.startsWith("报表模板未改动")) << e.message.toStdString();
    }
    EXPECT_EQ(digest(templ), original);
    // The file's hash says nothing about the workbook in memory. Here the cell that write would
    // have shortened must still hold the full formula.
    EXPECT_EQ(excel.item(readOnly)->sheet(kBalanceSheet)->value(second, 3).toString(), secondText);

    // Written: each line keeps its own formula, though both have one title.
    // The template, closed meanwhile, is opened again from its path.
    excel.close(excel.item(readOnly), office::Appbook::CloseMode::Discard);
    // Another paper is now the active workbook, so write cannot simply take the active one for the
    // template.
    excel.activate(excel.item(excel.open(p.file(monthBook("202312")))));
    // The opening and the closing cell of the second line. Cells whose text stays the same are not
    // counted.
    EXPECT_EQ(model.write(), 2);
    EXPECT_EQ(formulaCells(templ, 1, first), QStringList({firstText, firstText}));
    EXPECT_EQ(formulaCells(templ, 1, second), QStringList({shorter, shorter}));
}

// A small project of its own where the README's books cannot show a case:
// short template codes, one account in two lines, a month without a
// ledger row, sums with nothing in their range.
struct SmallProject {
    // Members are destroyed in reverse order, so the Appbook and the database are gone before the
    // temporary directory is removed. Keep dir first.
    QTemporaryDir dir;
    db::DatabasePtr db;
    office::Appbook excel;
    QString title;
    SmallProject()
    {
        db = db::Database::open(dir.path() + "/small.db", db::Database::Mode::Create);
        db::ensureTables(*db, projectTables());
        db->exec("CREATE TABLE kmcd (bh INTEGER, kmcd INTEGER)");
        db->exec("CREATE TABLE kmk (kmbh TEXT, kmmc TEXT, kmfx TEXT)");
        db->exec("CREATE TABLE flzyf (yf TEXT)");
        db->exec("CREATE TABLE flz (yf TEXT, kmbh TEXT, kmmc TEXT, ncjfye REAL, ncdfye REAL, jfljfse REAL, "
                 "dfljfse REAL, qmjfye REAL, qmdfye REAL)");
        // Code length by level: 4 characters for level 1 and 6 for level 2. This makes 1012 a
        // level-1 account and 101201 an account below it.
        db->exec("INSERT INTO kmcd VALUES (0, 4), (1, 6)");
        // 1011, 1012 and 101201 all begin with 101, but the last is too long for a level-1 code
        // and must not show up among the candidates.
        db->exec("INSERT INTO kmk VALUES ('1001', '库存现金', '借'), ('1011', '存放同业', '借'), "
                 "('1012', '其他货币资金', '借'), ('1021', '结算备付金', '借'), ('101201', '外埠存款', '借'), "
                 "('2202', '应付账款', '贷')");
        db->exec("INSERT INTO flzyf VALUES ('202301'), ('202302')");
        // The figures are chosen to balance at closing. January has 15 + 15 + 100 + 7 = 137
        // against 137, and February 16 + 16 + 0 + 8 = 40 against 40, with 1001 counted twice
        // because two lines use it. The opening is 20 against 30, which leaves -10. 1011 has no
        // row in February.
        db->exec("INSERT INTO flz VALUES "
                 "('202301', '1001', '库存现金', 10, 0, 0, 0, 15, 0), ('202302', '1001', '库存现金', 10, 0, 0, 0, 16, 0), "
                 "('202301', '1011', '存放同业', 0, 0, 0, 0, 100, 0), "
                 "('202301', '1021', '结算备付金', 0, 0, 0, 0, 7, 0), ('202302', '1021', '结算备付金', 0, 0, 0, 0, 8, 0), "
                 "('202301', '2202', '应付账款', 0, 30, 0, 0, 0, 137), ('202302', '2202', '应付账款', 0, 30, 0, 0, 0, 40)");
        title = dir.path() + "/小公司-会计报表-报表模板";
        auto book = office::Workbook::create(title + ".xlsx", kBalanceSheet);
        office::Worksheet *ws = book->sheet(0);
        // The comments in row 1 describe the layout of each side: opening, closing and title
        // columns are 3, 4 and 1 for the assets and 7, 8 and 5 for the liabilities.
        for (const auto &[col, side] : {std::pair{3, QStringLiteral("资产类向导：------\r\n期初列:3,期末列:4,标题列:1")},
                                        {7, QStringLiteral("负债类向导：------\r\n期初列:7,期末列:8,标题列:5")}})
            ws->setComment(1, col, "---报表取数---\r\n" + side);
        // Entry i goes to sheet row i + 2, so the lines with formulas are rows 2 to 4 and the
        // totals rows 5 to 7. A null formula leaves a line with its title alone.
        const QVector<std::pair<const char *, const char *>> assets = {
            {"货币资金", "#=1001"}, {"现金:二", "#=1001"}, {"短码", "#=101+102"}, {"流动资产合计", nullptr},
            {"非流动资产合计", nullptr}, {"资产总计", nullptr}};
        for (int i = 0; i < assets.size(); ++i) {
            ws->setText(i + 2, 1, QString::fromUtf8(assets[i].first));
            if (assets[i].second)
                ws->setText(i + 2, 3, QString::fromUtf8(assets[i].second));
        }
        // This subtotal stands above the first account of its side, so it has nothing to add up.
        ws->setText(2, 5, QStringLiteral("流动负债合计"));
        ws->setText(3, 5, QStringLiteral("应付账款"));
        ws->setText(3, 7, QStringLiteral("#=2202"));
        ws->setText(4, 5, QStringLiteral("负债和所有者权益总计"));
        book->save();
        excel.activate(excel.item(excel.open(title + ".xlsx")));
        excel.activeWorkbook()->setTitle(title);
    }
    // The first row of a line by position, so for a line of several terms this is its first term.
    // The columns argument goes into the SQL text as it is and must be a list of column names.
    QVariantList row(int side, int bh, const QString &columns = "s1, s2")
    {
        const auto r = db->rows("SELECT " + columns + " FROM zbbxdk1 WHERE bh1 = ?1 AND bh = ?2 ORDER BY bh3", {side, bh});
        return r.isEmpty() ? QVariantList{} : r.first();
    }
};

TEST(StatementFormulaModelSmall, SumsByRangeUsedTwiceMonthsWithoutRowsAndShortCodes)
{
    SmallProject p;
    StatementFormulaModel model(*p.db, p.excel, p.title);
    ASSERT_EQ(model.months(), QStringList({"202301", "202302"}));
    model.zini("202301");
    EXPECT_EQ(model.leadingCharacters(), QStringList({"1", "2"}));
    // The colon in the template's title 现金:二 arrives as a hyphen.
    EXPECT_EQ(p.row(1, 3, "xm").value(0).toString(), "现金-二");
    // 1001 as the only term of two lines is used twice.
    EXPECT_EQ(p.row(1, 2, "bh2").value(0).toInt(), 1);
    EXPECT_EQ(p.row(1, 3, "bh2").value(0).toInt(), 1);

    // Short codes: the lowest level-1 code that begins with them; 101 is
    // shared by 1011 and 1012, and named.
    const StatementFormulaModel::Match m = model.autoMatch();
    EXPECT_EQ(m.length, 3);
    EXPECT_EQ(m.replaced, 2);
    EXPECT_EQ(m.shared, QStringList({"101：1011、1012"}));
    EXPECT_EQ(model.zwriteexecl(1, 4), "#=1011+1021");
    // The codes now have the full level-1 length, so a second run finds nothing to replace.
    EXPECT_EQ(model.autoMatch().length, 0);
    // autoMatch is given no month to value the rows for, so names and amounts are read after a
    // refresh.
    model.refresh("202301");
    EXPECT_EQ(p.row(1, 4, "kmmc").value(0).toString(), "存放同业");

    // 202301: 15 + 15 + 100 + 7 closing, 10 + 10 opening on the assets.
    EXPECT_EQ(p.row(1, 5), QVariantList({20.0, 137.0}));  // 流动资产合计
    // Row 6 follows the subtotal in row 5 directly. An empty range after an earlier subtotal gives
    // 0, whereas the liabilities subtotal with nothing above it stays null.
    EXPECT_EQ(p.row(1, 6), QVariantList({0.0, 0.0}));     // nothing in its range
    EXPECT_EQ(p.row(1, 7), QVariantList({20.0, 137.0}));  // 资产总计
    EXPECT_TRUE(p.row(2, 2).value(0).isNull());           // nothing above it
    EXPECT_EQ(p.row(2, 4), QVariantList({30.0, 137.0}));
    // 20 - 30 = -10 for the opening and 137 - 137 = 0 for the closing.
    EXPECT_EQ(p.row(3, kCheckRowNumber), QVariantList({-10.0, 0.0}));
    EXPECT_TRUE(model.uncoveredCodes("202301").isEmpty());

    // 202302 has no row of 1011: it is worth 0, not January's 100.
    model.refresh("202302");
    EXPECT_EQ(p.row(1, 4, "s2j, s2"), QVariantList({0.0, 0.0}));
    // Closing: 16 + 16 + 0 + 8 = 40.
    EXPECT_EQ(p.row(1, 5), QVariantList({20.0, 40.0}));
    EXPECT_EQ(p.row(3, kCheckRowNumber), QVariantList({-10.0, 0.0}));

    // A term deleted from a line: its account is no longer covered, and 1001
    // left in one line is no longer used twice.
    ASSERT_TRUE(model.deleteTerm(1, 3, 1, "202301"));
    EXPECT_EQ(p.row(1, 2, "bh2").value(0).toInt(), 0);
    EXPECT_EQ(model.zwriteexecl(1, 3), "#=");
    // Position 3 is the second of this line's two terms, 1021, which shows that positions can have
    // gaps.
    ASSERT_TRUE(model.deleteTerm(1, 4, 3, "202301"));
    EXPECT_EQ(model.uncoveredCodes("202301"), QStringList({"1021"}));
    // Added twice to one line: used twice.
    EXPECT_EQ(model.addTerm(1, 2, "1001", "202301"), 2);
    EXPECT_EQ(p.row(1, 2, "bh2").value(0).toInt(), 1);
    EXPECT_EQ(model.addTerm(1, 5, "1021", "202301"), 0);  // a subtotal takes no account
}

// The first row whose title matches exactly. Sheet rows start at 1, so 0 can stand for not found,
// and callers must test for it before using the row.
int rowOf(const office::Worksheet &ws, int titleColumn, const QString &title)
{
    for (int r = 1; r <= ws.usedRange().last.row; ++r)
        if (ws.value(r, titleColumn).toString() == title)
            return r;
    return 0;
}

// The order matters towards the end: the count in LBBcheck is what December's check stored, and it
// is read after the template's check to show that this one left the stored lines alone.
TEST(StatementChecksReadme, NegativeLinesOfComputedStatementsReadAsNumbers)
{
    ReadmeProject p;
    REQUIRE_README(p);
    // Passes the bare file name, not the path. An empty sheet leaves the option out, so the paper
    // is checked without naming a sheet.
    const auto check = [](const QString &paper, const QString &sheet) {
        QStringList args{"statement", "check", "--project", kKey, "--negative", "--paper", QFileInfo(paper).fileName()};
        if (!sheet.isEmpty())
            args << "--sheet" << sheet;
        return testkit::runAdtool(args);
    };
    // The auditor types into December's statement.
    const QString december = p.file(monthBook("202312"));
    int cash = 0, receivable = 0, inventory = 0, payable = 0;
    {
        auto book = office::Workbook::open(december);
        office::Worksheet *ws = book->sheet(kBalanceSheet);
        cash = rowOf(*ws, 1, "货币资金");
        receivable = rowOf(*ws, 1, "应收账款");
        inventory = rowOf(*ws, 1, "存货");
        payable = rowOf(*ws, 5, "应付账款");
        ASSERT_TRUE(cash && receivable && inventory && payable);
        // Each edit is one case of reading a cell. Text with a thousands separator counts as the
        // number -1234, and the cleared cell beside it prints as an empty field. 0.00001 and the
        // text "1E-05" are tiny positive numbers despite the minus in the exponent, so that line
        // is not listed. 见附注-3 ends in a minus and a digit but is no number, so it is reported on
        // the error output.
        ws->setText(cash, 3, "-1,234.00");
        ws->clearCell(cash, 4);
        ws->setNumber(receivable, 3, 0.00001);
        ws->setText(receivable, 4, "1E-05");
        ws->setText(inventory, 3, QStringLiteral("见附注-3"));
        ws->setNumber(payable, 8, -250.5);
        book->save();
    }
    testkit::ToolRun run = check(december, kBalanceSheet);
    ASSERT_TRUE(ran(run));
    auto december2 = office::Workbook::open(december);
    // The opening figure of this line was not edited, so the expected text takes it from the
    // statement. A line is printed with both figures even if just one is negative.
    const double payableOpening = december2->sheet(kBalanceSheet)->value(payable, 7).number;
    // Each line once, though two comments of each side read it.
    EXPECT_EQ(run.out, QStringLiteral("项目名称\t年初数\t期末数\n货币资金\t-1234.00\t\n应付账款\t%1\t-250.50\n")
                           .arg(payableOpening, 0, 'f', 2));
    EXPECT_TRUE(run.err.contains(QStringLiteral("不是数字：资产负债表!C%1：见附注-3").arg(inventory)))
        << run.err.toStdString();

    // The template is no computed statement: nothing is checked.
    run = check(p.file(kTemplateBook), {});
    ASSERT_TRUE(ran(run));
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("不是计算过的会计报表")) << run.err.toStdString();
    auto project = p.database();
    // Still the two lines of December's check, 货币资金 and 应付账款.
    EXPECT_EQ(project->scalar("SELECT COUNT(DISTINCT xm) FROM LBBcheck").toInt(), 2);
    // Nor is a paper of another name.
    QFile::copy(december, p.workpath() + "别的底稿.xlsx");
    run = check(p.workpath() + "别的底稿.xlsx", {});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(kChooseComputedStatement));

    // The trial statement's liabilities sheet reads columns 1, 3 and 4,
    // whatever its comments say.
    ASSERT_TRUE(ran(testkit::runAdtool({"fetch", "run", "--project", kKey, "--paper",
                                         QFileInfo(p.file(kTrialBook)).fileName()})));
    {
        auto book = office::Workbook::open(p.file(kTrialBook));
        office::Worksheet *ws = book->sheet(kTrialLiabilities);
        ASSERT_NE(ws, nullptr);
        const int loans = rowOf(*ws, 1, "短期借款");
        ASSERT_GT(loans, 0);
        // Column 4 is the closing figure on this sheet, where the liabilities of the balance sheet
        // have theirs in column 8.
        ws->setNumber(loans, 4, -500);
        book->save();
    }
    run = check(p.file(kTrialBook), kTrialLiabilities);
    ASSERT_TRUE(ran(run));
    EXPECT_EQ(run.out, QStringLiteral("项目名称\t年初数\t期末数\n短期借款\t0.00\t-500.00\n"));
}

} // namespace
