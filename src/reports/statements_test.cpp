// The statement workbooks on converted and ledgered sample books, through
// the shipped path: the delivered industry templates, 初始化, the month,
// entered, trial and audited computations and 算全年, checked against sums
// the test makes from FLZ and the generator's own balances.
#include "reports/statements.h"
#include "reports/fetch_hooks.h"
#include "reports/statements_window.h"

#include "fetch/fetch_session.h"
#include "testkit/flow_test_fixture.h"
#include "install/statement_templates.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "testkit/adtool_run.h"
#include "testkit/frame_wait.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ad;
using namespace ad::reports;
namespace sd = ad::sampledata;

namespace {

// One converted and ledgered project of the small sample (seed 7).
struct Sample {
    import::FlowProject project{7};
    // Declared after project, so this handle is released before the installation whose data path
    // holds the database file is torn down.
    db::DatabasePtr db;
    QStringList months;
    Sample()
    {
        // The hooks go in before the constructor returns, because the statement computation is
        // reached through the engine's hooks. A test that builds a Sample can therefore run an
        // engine straight away.
        installFetchHooks();
        const import::FlowReport r = import::accountingFlow(project.inputs()).run();
        // A failed flow ends the constructor with its summary. Otherwise the tests would go on to
        // compare statements with ledger tables that were never filled.
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());
        db = db::Database::open(project.install.dataPath() + project.key + ".db");
        // Attached to the same connection under the name mhsys, so one SQL statement can reach
        // both the project tables and the system tables.
        db->attach(project.install.dataPath() + "mhsys.db", "mhsys");
        // This comes last because context() dereferences db, which has to be open by then.
        months = context().months;
    }
    // Builds a new context on each call, so a stage, book name or current-page flag set in one
    // test engine does not carry over to the next. The book name is left for the caller to fill
    // in.
    fetch::FetchContext context() const
    {
        fetch::FetchContext c = fetch::projectContext(*project.system, *db, project.install.root(), project.key);
        c.zwork1_sjjdname = kStatementPhase;
        c.zwork1_dglx = 1;
        c.zwork1_qdbz = -1;
        return c;
    }
    QString sourcepath() const { return project.install.sourcePath(); }
    QString file(const QString &book) const
    {
        // The path is spelled out here and not taken from statementFile, so the tests fail if the
        // naming of the books drifts. For the template the name is the project key followed by
        // "-会计报表-报表模板.xlsx", inside the project's own folder.
        return project.install.workPath() + project.key + "/" + project.key + "-会计报表-" + book + ".xlsx";
    }
    // Closing, opening and movement figures of the generator, in yuan.
    const sd::BalanceRow *balance(const QString &yf, const QString &kmbh) const
    {
        // Returns the first row for the month and account, or nullptr when the generator has none,
        // so callers check the pointer before use. The tests divide the amounts by 100 before they
        // compare them with sheet cells.
        for (const sd::BalanceRow &b : project.oracle.balances)
            if (b.yf == yf && b.kmbh == kmbh)
                return &b;
        return nullptr;
    }
};

// An engine of the project with its own spreadsheet application.
struct Engine {
    // The member order matters: engine is constructed from excel and ctx, so both must stand
    // before it and outlive it. The engine works on this ctx and not on a private copy, so a test
    // can change the stage in ctx after construction and the engine sees it.
    office::Appbook excel;
    fetch::FetchContext ctx;
    fetch::Tzworkf1 engine;
    QStringList said;
    Engine(Sample &s, bool yes = true) : ctx(s.context()), engine(*s.db, excel, ctx)
    {
        // Questions and messages go into the same list in the order they arrive, so a test can
        // check both what was said and that nothing else was. The lambda holds this, so an Engine
        // must stay where it was built and not be copied or moved.
        engine.confirm = [yes, this](const QString &q) {
            said << q;
            return yes;
        };
        engine.message = [this](const QString &m) { said << m; };
        // Called after the two callbacks are set, so that anything raised while the engine
        // initialises is recorded too.
        engine.zini();
    }
};

// Takes a snapshot of the phase, book and sheet registration as plain strings. Sorting by kind and
// name makes two snapshots comparable whatever the insertion order, so a row added, lost, doubled
// or renumbered between two calls shows up as a difference.
QVector<QStringList> indexRows(db::Database &db)
{
    QVector<QStringList> out;
    for (const auto &r : db.rows("SELECT 'book', bookname, bookbh, onlyone FROM zsjk1 WHERE sjjdname = '会计报表' "
                                 "UNION ALL SELECT 'sheet', bookname || '/' || sheetname, sheetbh, sheetlx FROM zsjk2 "
                                 "WHERE sjjdname = '会计报表' UNION ALL SELECT 'phase', sjjdname, jdbh, '' FROM zsjjdk1 "
                                 "WHERE sjjdname = '会计报表' ORDER BY 1, 2")) {
        QStringList line;
        for (const QVariant &v : r)
            line << v.toString();
        out << line;
    }
    return out;
}

// A file that cannot be opened gives the same empty array as an empty file, so a non-empty result
// shows that the file exists and has content.
QByteArray bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sign and level-1 code of each term of an item text, read the simple
// way the delivered items are written ("#=a+b", "#=-a-b").
QVector<QPair<int, QString>> terms(const QString &item)
{
    // The first two characters, "#=", are dropped before matching. "#=-1001+1002" gives (-1, 1001)
    // and (1, 1002). Text with no digits after its second character gives an empty list, so blank
    // cells can be passed in as well.
    QVector<QPair<int, QString>> out;
    static const QRegularExpression term(QStringLiteral("([+-]?)(\\d+)"));
    auto it = term.globalMatch(item.mid(2));
    while (it.hasNext()) {
        const auto m = it.next();
        // The first term may have no sign; the captured text is then empty and counts as plus.
        out.append({m.captured(1) == "-" ? -1 : 1, m.captured(2)});
    }
    return out;
}

// What a cell of a statement column reads for one account, from the ledger
// table itself: the fields the column's heading names, side by side.
struct ColumnFields {
    // A column's amount is plus minus minus. Asset columns take debit less credit, while liability
    // and income columns take credit less debit, so the usual balance of each side comes out
    // positive.
    const char *plus, *minus;
};
// The key is the sheet name and the 1-based column. Columns that are missing here, such as
// captions and line numbers, are not checked by checkItems, so a new amount column needs an entry
// of its own.
const std::map<std::pair<QString, int>, ColumnFields> &columnFields()
{
    static const std::map<std::pair<QString, int>, ColumnFields> m = {
        {{"资产负债表", 3}, {"NCJFYE", "NCDFYE"}},  {{"资产负债表", 4}, {"QMJFYE", "QMDFYE"}},
        {{"资产负债表", 7}, {"NCDFYE", "NCJFYE"}},  {{"资产负债表", 8}, {"QMDFYE", "QMJFYE"}},
        {{"利润表", 3}, {"DFFSE", "JFFSE"}},        {{"利润表", 4}, {"DFLJFSE", "JFLJFSE"}},
    };
    return m;
}

// TOTAL gives 0.0 and not NULL when no row matches, so an account without a ledger row counts as
// zero. An empty month drops the YF condition, which suits the entered trial balance; on a table
// with several months it would add them all together.
double ledgerAmount(db::Database &db, const QString &table, const ColumnFields &f, const QString &code,
                    const QString &month)
{
    const QString sql = QStringLiteral("SELECT TOTAL(%1) - TOTAL(%2) FROM %3 WHERE KMBH = ?1%4")
                            .arg(f.plus, f.minus, table, month.isEmpty() ? QString() : " AND YF = ?2");
    // The number of bound values has to follow the SQL text: ?2 exists only when a month is given.
    return db.scalar(sql, month.isEmpty() ? QVariantList{code} : QVariantList{code, month}).toDouble();
}

// Every item of the two statements of a computed book against the ledger;
// returns the number of items checked.
int checkItems(Sample &s, const QString &bookFile, const QString &table, const QString &month)
{
    // The items are read from the project template because the computed book holds numbers in the
    // same cells. The two are matched by sheet name, row and column, which relies on the
    // computation leaving the layout of these sheets alone.
    auto templ = office::Workbook::open(s.file(kTemplateBook));
    auto book = office::Workbook::open(bookFile);
    int checked = 0;
    for (const auto &[key, fields] : columnFields()) {
        const office::Worksheet *t = templ->sheet(key.first);
        const office::Worksheet *b = book->sheet(key.first);
        // The failure is recorded without leaving the function, since a fatal assertion cannot be
        // used where a value is returned. The next test then skips the sheet before either pointer
        // is used.
        if (!t || !b)
            ADD_FAILURE() << "missing sheet " << key.first.toStdString();
        if (!t || !b)
            continue;
        // Row 1 holds the headings and the column formulas, so items begin in row 2.
        for (int r = 2; r <= t->usedRange().last.row; ++r) {
            const office::CellValue item = t->value(r, key.second);
            if (item.type != office::CellValue::Text || !item.text.startsWith("#="))
                continue;
            double expected = 0;
            // For "#=1001+1002" the expected figure is the ledger amount of 1001 plus that of
            // 1002, each read on its own, so a wrong sign or a dropped term in the computation
            // shows as a difference.
            for (const auto &[sign, code] : terms(item.text))
                expected += sign * ledgerAmount(*s.db, table, fields, code, month);
            const office::CellValue got = b->value(r, key.second);
            EXPECT_EQ(got.type, office::CellValue::Number) << key.first.toStdString() << " r" << r;
            // Half a cent of tolerance absorbs the rounding of binary sums but still catches an
            // error of one cent.
            EXPECT_NEAR(got.number, expected, 0.005)
                << key.first.toStdString() << " " << office::cellName({r, key.second}).toStdString() << " "
                << item.text.toStdString();
            ++checked;
        }
    }
    // Callers compare this count with a minimum. A template without items would otherwise pass
    // with nothing checked.
    return checked;
}

// Matches the whole cell text and returns the first row that has it, or -1 when there is none.
int rowOf(const office::Worksheet &ws, int col, const QString &caption)
{
    for (int r = 1; r <= ws.usedRange().last.row; ++r)
        if (ws.value(r, col).text == caption)
            return r;
    return -1;
}

// 取数 on one statement book, as the workspace runs it; the stage it ran as.
int runBook(Sample &s, const QString &book)
{
    // Each run gets its own context, application and engine, so it depends only on the database
    // and the files that earlier runs have saved.
    fetch::FetchContext ctx = s.context();
    ctx.zwork1_bookname = book;
    office::Appbook excel;
    fetch::Tzworkf1 engine(*s.db, excel, ctx);
    engine.zini();
    const fetch::RunReport r = engine.RUN();
    EXPECT_TRUE(r.ran) << book.toStdString();
    // "完成取数" counts what the computation did: every item of a sheet is a
    // formula that wrote its cell.
    EXPECT_GT(r.formulas, 0) << book.toStdString();
    // Integer division: 101 formulas require at least 50 written cells. This guards against a run
    // that counts its formulas but leaves the sheet mostly untouched.
    EXPECT_GE(r.cellsWritten, r.formulas / 2) << book.toStdString() << " " << r.summary().toStdString();
    // The results have to be on disk before returning, because the tests open the book again from
    // its file with a workbook of their own.
    excel.closeAll(office::Appbook::CloseMode::Save);
    // The engine writes the stage into the shared ctx while it runs, which is why the value is
    // read only now.
    return ctx.zwork1_bblx;
}

// ---------------------------------------------------------------------------

TEST(StatementTemplates, EveryChartAccountLandsInOneLineOfEachColumn)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    // The industries come from the chart of accounts itself, so an industry added there without a
    // delivered template fails at the file check below.
    const auto industries = system->rows("SELECT DISTINCT HY FROM KMSYS ORDER BY HY");
    ASSERT_GE(industries.size(), 3);
    for (const auto &row : industries) {
        const int hy = row[0].toInt();
        SCOPED_TRACE(hy);
        const QString file = install.sourcePath() + install::statementTemplateName(hy);
        ASSERT_TRUE(QFileInfo::exists(file));
        auto book = office::Workbook::open(file);
        ASSERT_EQ(book->sheetCount(), 3);
        EXPECT_EQ(book->sheet(0)->name(), "资产负债表");
        EXPECT_EQ(book->sheet(1)->name(), "利润表");
        EXPECT_EQ(book->sheet(2)->name(), "指标");
        const office::Worksheet &bs = *book->sheet(0);
        const QStringList heads = {"资产", "行次", "年初数", "期末数", "负债和所有者权益（或股东权益）", "行次", "年初数", "期末数"};
        for (int c = 1; c <= 8; ++c)
            EXPECT_EQ(bs.value(1, c).text, heads[c - 1]);

        // Maps each account code of the industry to its type. The map serves twice: to decide
        // which side a code belongs on, and as the list of codes that must all appear.
        QMap<QString, QString> typeOf;
        for (const auto &a : system->rows("SELECT KMBH, KMLX FROM KMSYS WHERE HY = ?1", {hy}))
            typeOf[a[0].toString()] = a[1].toString();
        // Both balance-sheet columns of a side: each code exactly once over the two sides.
        for (const QPair<int, int> &cols : {QPair<int, int>{3, 7}, QPair<int, int>{4, 8}}) {
            // Counted over the left and right column together. A code seen 0 times would be
            // missing from the statement and one seen twice would be counted double; either would
            // stop the two sides from balancing.
            QMap<QString, int> seen;
            for (int c : {cols.first, cols.second}) {
                const auto comment = bs.comment(1, c);
                ASSERT_TRUE(comment.has_value());
                EXPECT_TRUE(comment->text.startsWith("---报表取数---"));
                EXPECT_TRUE(comment->text.contains(c <= 4 ? "科目属性：借------" : "科目属性：贷------"));
                // Only the closing columns 4 and 8 are marked as taking adjustments; the opening
                // columns 3 and 7 must not carry the mark.
                EXPECT_EQ(comment->text.contains("调整分录有效：------"), c == 4 || c == 8);
                for (int r = 2; r <= bs.usedRange().last.row; ++r)
                    for (const auto &[sign, code] : terms(bs.value(r, c).text)) {
                        ++seen[code];
                        EXPECT_EQ(sign, 1) << code.toStdString();
                        // Assets and costs on the left, the rest on the right.
                        const bool left = typeOf[code] == "资产" || typeOf[code] == "成本";
                        EXPECT_EQ(c <= 4, left) << code.toStdString();
                    }
            }
            for (auto it = typeOf.cbegin(); it != typeOf.cend(); ++it)
                EXPECT_EQ(seen.value(it.key()), 1) << it.key().toStdString();
        }
        const office::Worksheet &is = *book->sheet(1);
        for (int c : {3, 4})
            EXPECT_TRUE(is.comment(1, c).has_value() && is.comment(1, c)->text.contains("选取数据库：---\n计算库.分类帐"));
    }
}

TEST(StatementInit, RegistersEveryBookOnceAndASecondRunChangesNothing)
{
    Sample s;
    // The counts below rest on this: 4 fixed books and 12 months make 16 registered books.
    ASSERT_EQ(s.months.size(), 12);
    {
        Engine e(s);
        const StatementInit r = initialiseStatements(e.engine, s.sourcepath());
        EXPECT_TRUE(r.done);
        EXPECT_EQ(e.said.value(0), kInitQuestion);
        EXPECT_TRUE(r.unplaced.isEmpty());
    }
    const auto books = s.db->rows("SELECT bookname, bookbh FROM zsjk1 WHERE sjjdname = '会计报表' ORDER BY bookbh");
    ASSERT_EQ(books.size(), 16);
    const QStringList fixed = {"报表模板", "录入报表", "试算报表", "审定报表"};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(books[i][1].toInt(), i + 1);
        // The fixed books take numbers 1 to 4 and the months follow in ledger order, so index 4 is
        // the first month's statement with number 5.
        EXPECT_EQ(books[i][0].toString(), i < 4 ? fixed[i] : s.months[i - 4] + "月份计算报表");
        const auto sheets = s.db->rows("SELECT sheetname, sheetbh, sheetlx FROM zsjk2 WHERE sjjdname = '会计报表' AND "
                                       "bookname = ?1 ORDER BY sheetbh",
                                       {books[i][0]});
        ASSERT_EQ(sheets.size(), 3);
        EXPECT_EQ(sheets[0][0].toString(), "资产负债表");
        EXPECT_EQ(sheets[2][0].toString(), "指标");
        EXPECT_EQ(sheets[2][1].toInt(), 3);
        EXPECT_EQ(sheets[0][2].toInt(), 4);
        EXPECT_TRUE(QFileInfo::exists(s.file(books[i][0].toString())));
    }
    // Taken between the two runs. Equality afterwards shows that the second run neither doubled
    // nor renumbered the registration.
    const auto rows = indexRows(*s.db);
    const QByteArray templ = bytes(s.file(kTemplateBook));
    {
        Engine again(s);
        EXPECT_TRUE(initialiseStatements(again.engine, s.sourcepath()).done);
    }
    EXPECT_EQ(indexRows(*s.db), rows);
    auto fresh = office::Workbook::open(s.file(kTemplateBook));
    auto delivered = office::Workbook::open(s.sourcepath() + "BBS0.xlsx");
    EXPECT_EQ(fresh->sheet(0)->value(3, 4), delivered->sheet(0)->value(3, 4));

    // Answered No: not a file or a row changes.
    const QString monthFile = s.file(monthBook(s.months.first()));
    // The file is removed on purpose: if a refused run still rebuilt the books, this one would
    // reappear and the check below would notice it.
    QFile::remove(monthFile);
    {
        Engine no(s, false);
        EXPECT_FALSE(initialiseStatements(no.engine, s.sourcepath()).done);
        EXPECT_EQ(no.said, QStringList{kInitQuestion});
    }
    EXPECT_EQ(indexRows(*s.db), rows);
    EXPECT_FALSE(QFileInfo::exists(monthFile));
    EXPECT_FALSE(bytes(s.file(kTemplateBook)).isEmpty());
    Q_UNUSED(templ);
}

TEST(StatementInit, CarriesTheAuditorsFormulasAndListsWhatHasNoPlace)
{
    Sample s;
    {
        Engine e(s);
        initialiseStatements(e.engine, s.sourcepath());
    }
    const QString templ = s.file(kTemplateBook);
    const QString ownColumn = "---报表取数---\n科目属性：借------\n选取数据库：---\n计算库.分类帐\n取数：------\n+,n,期末借方余额\n"
                              "备注：------\n条件：------\nand,0,科目编号,#=字段,,0\nand,0,月份,月份字段,1,0";
    {
        // The edits are saved and the workbook is released at the end of this block, before the
        // engine reads the template and replaces it.
        auto book = office::Workbook::open(templ);
        book->sheet(0)->setText(3, 4, "#=1001");         // an item changed
        book->sheet(0)->setComment(1, 3, ownColumn);     // a column formula changed
        office::Worksheet *own = book->addSheet("自编表");
        own->setText(2, 2, "#=1122");                    // on a sheet the template lacks
        book->sheet(1)->setText(200, 3, "#=6001");       // outside the fresh sheet
        book->save();
    }
    Engine e(s);
    const StatementInit r = initialiseStatements(e.engine, s.sourcepath());
    ASSERT_TRUE(r.done);
    // The two carried pieces are the item in D3 and the column formula on C1 of the balance sheet.
    // The other two edits have no cell in the fresh template, so they are listed and not counted.
    EXPECT_EQ(r.carried, 2);
    EXPECT_EQ(r.unplaced, (QStringList{"利润表!C200", "自编表!B2"}));
    auto fresh = office::Workbook::open(templ);
    EXPECT_EQ(fresh->sheet(0)->value(3, 4).text, "#=1001");
    EXPECT_EQ(fresh->sheet(0)->comment(1, 3)->text, ownColumn);
    // A sheet the industry template lacks is not recreated; its item survives only as an entry in
    // unplaced.
    EXPECT_EQ(fresh->sheetCount(), 3);
    // The month books are copied from the template as carried over.
    auto month = office::Workbook::open(s.file(monthBook(s.months.first())));
    EXPECT_EQ(month->sheet(0)->value(3, 4).text, "#=1001");
}

TEST(StatementInit, AMissingIndustryTemplateRegistersNothing)
{
    Sample s;
    ASSERT_TRUE(QFile::remove(s.sourcepath() + "BBS0.xlsx"));
    Engine e(s);
    // The exception is caught by hand so that its message can be checked. FAIL is reached only
    // when the call returns normally.
    try {
        initialiseStatements(e.engine, s.sourcepath());
        FAIL() << "no error";
    } catch (const fetch::FetchError &err) {
        EXPECT_TRUE(err.message().startsWith("没有行业报表模板")) << err.message().toStdString();
    }
    EXPECT_TRUE(indexRows(*s.db).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(s.file(kEnteredBook)));
}

TEST(StatementRun, EveryMonthMatchesTheLedgerAndBalances)
{
    Sample s;
    office::Appbook excel;
    // No initialisation runs before this, so the year run itself has to create the template, copy
    // the books and register them. The message callback is left empty.
    YearRun run{*s.db, excel, s.context(), s.sourcepath(), {}, {}};
    QVector<int> gauge;
    run.progress = [&](int p, int) { gauge << p; };
    recomputeYear(run);  // creates the template first: none exists yet
    // One call for the start and one for each of the 12 months make 13.
    EXPECT_EQ(gauge.size(), 13);
    EXPECT_EQ(gauge.first(), 1);
    EXPECT_EQ(gauge.last(), 100);
    // The application still holds the computed books, so they are saved and closed before the
    // files are opened separately below.
    excel.closeAll(office::Appbook::CloseMode::Save);

    const QString year = QString::number(s.project.options.year);
    for (const QString &month : s.months) {
        SCOPED_TRACE(month.toStdString());
        const QString file = s.file(monthBook(month));
        EXPECT_GT(checkItems(s, file, "FLZ", month), 60);
        auto book = office::Workbook::open(file);
        const office::Worksheet &bs = *book->sheet("资产负债表");
        const int assets = rowOf(bs, 1, "资产总计"), total = rowOf(bs, 5, "负债和所有者权益总计");
        ASSERT_GT(assets, 0);
        ASSERT_GT(total, 0);
        // The oracle's own balances: debit-positive level-1 closings.
        double left = 0, right = 0, cash = 0;
        // Only level-1 rows are added, since sub-accounts are already contained in them. Codes
        // starting with 1 or 5 form the asset side, as in the templates. Credit balances are
        // negative here, so the right-hand total is compared with its sign turned.
        for (const sd::BalanceRow &b : s.project.oracle.balances)
            if (b.yf == month && b.level == 1) {
                (b.kmbh[0] == '1' || b.kmbh[0] == '5' ? left : right) += b.qmye / 100.0;
                if (b.kmbh == "1001" || b.kmbh == "1002" || b.kmbh == "1012")
                    cash += b.qmye / 100.0;
            }
        EXPECT_NEAR(bs.value(assets, 4).number, left, 0.005);
        EXPECT_NEAR(bs.value(total, 8).number, -right, 0.005);
        EXPECT_NEAR(bs.value(assets, 4).number, bs.value(total, 8).number, 0.005);
        EXPECT_NEAR(bs.value(assets, 3).number, bs.value(total, 7).number, 0.005);
        EXPECT_NEAR(bs.value(rowOf(bs, 1, "货币资金"), 4).number, cash, 0.005);
        // Remarks name the accounts found.
        const auto remark = bs.comment(rowOf(bs, 1, "应收账款"), 4);
        ASSERT_TRUE(remark.has_value());
        EXPECT_TRUE(remark->text.contains("应收账款"));
        const office::Worksheet &is = *book->sheet("利润表");
        const sd::BalanceRow *sales = s.balance(month, "6001");
        ASSERT_NE(sales, nullptr);
        // Row 2 of the income statement is sales. Column 4 holds the cumulative figure and column
        // 3 the month's own, both as credit less debit.
        EXPECT_NEAR(is.value(2, 4).number, (sales->dfljfse - sales->jfljfse) / 100.0, 0.005);
        EXPECT_NEAR(is.value(2, 3).number, (sales->dffse - sales->jffse) / 100.0, 0.005);
        // The indicators are figures of this month's statements.
        const office::Worksheet &ind = *book->sheet("指标");
        EXPECT_EQ(ind.value(4, 1).text, "资产负债率");
        // The ratio is stored rounded to four decimals: liabilities of 300 against assets of 700
        // give 0.428571, times 10000 and rounded 4286, so 0.4286. The expected value is rounded
        // the same way, which allows the very tight tolerance.
        EXPECT_NEAR(ind.value(4, 2).number,
                    std::round(bs.value(rowOf(bs, 5, "负债合计"), 8).number / bs.value(assets, 4).number * 1e4) / 1e4,
                    1e-9);
    }
    Q_UNUSED(year);
}

TEST(StatementRun, EnteredTrialAndAuditedStatementsWithoutEntries)
{
    Sample s;
    Engine init(s);
    initialiseStatements(init.engine, s.sourcepath());
    auto run = [&](const QString &book) { return runBook(s, book); };
    // The last month is computed first because its saved book is the yardstick for the other three
    // statements.
    EXPECT_EQ(run(monthBook(s.months.last())), MonthStatement);
    EXPECT_EQ(run(kEnteredBook), EnteredStatement);
    EXPECT_EQ(run(kAuditedBook), AuditedStatement);
    EXPECT_EQ(run(kTrialBook), TrialStatement);

    // The entered trial balance stands for the last month's ledger.
    EXPECT_GT(checkItems(s, s.file(kEnteredBook), "FLZLR", {}), 60);
    auto december = office::Workbook::open(s.file(monthBook(s.months.last())));
    // Without entries both statements must equal the December statement cell for cell, captions
    // and blanks included, so whole cell values are compared and not just the amounts.
    for (const QString &book : {kEnteredBook, kAuditedBook}) {
        auto b = office::Workbook::open(s.file(book));
        for (const char *sheet : {"资产负债表", "利润表"})
            for (int r = 1; r <= 40; ++r)
                for (int c = 1; c <= 8; ++c)
                    EXPECT_EQ(b->sheet(sheet)->value(r, c), december->sheet(sheet)->value(r, c))
                        << book.toStdString() << " " << sheet << " " << office::cellName({r, c}).toStdString();
    }

    // The trial statement: the two trial-balance sheets, each adjusted
    // amount column followed by its five titled columns.
    auto trial = office::Workbook::open(s.file(kTrialBook));
    // The reshaped book has two sheets where the template has three, and the registration must
    // follow, which the query below checks.
    ASSERT_EQ(trial->sheetCount(), 2);
    EXPECT_EQ(trial->sheet(0)->name(), kTrialAssets);
    EXPECT_EQ(trial->sheet(1)->name(), kTrialLiabilities);
    const auto trialSheets = s.db->rows("SELECT sheetname FROM zsjk2 WHERE sjjdname = '会计报表' AND bookname = '试算报表' "
                                        "ORDER BY sheetbh");
    ASSERT_EQ(trialSheets.size(), 2);
    EXPECT_EQ(trialSheets[1][0].toString(), kTrialLiabilities);
    const office::Worksheet &bsDec = *december->sheet("资产负债表");
    for (int k = 0; k < 2; ++k) {
        const office::Worksheet &ws = *trial->sheet(k);
        const QStringList titles = {k == 0 ? "资产" : "负债和所有者权益（或股东权益）", "行次", "年初数", "期末数",
                                    "调整借方", "调整贷方", "重分类借方", "重分类贷方", "审定数"};
        for (int c = 1; c <= 9; ++c)
            EXPECT_EQ(ws.value(1, c).text, titles[c - 1]) << k << " " << c;
        const int item = rowOf(ws, 1, k == 0 ? "应收账款" : "应付账款");
        ASSERT_GT(item, 0);
        // Seen from column 9, RC[-5] is the closing figure in column 4 and RC[-4] to RC[-1] are
        // the four entry columns 5 to 8. Debits raise an asset and credits lower it; on the
        // liability side the signs are turned round.
        EXPECT_EQ(ws.formulaR1C1(item, 9), k == 0 ? "=RC[-5]+RC[-4]-RC[-3]+RC[-2]-RC[-1]"
                                                  : "=RC[-5]-RC[-4]+RC[-3]-RC[-2]+RC[-1]");
        // The trial sheets keep the row numbers of the balance sheet, so one row index serves both
        // books. The liability amounts come from column 8 of the full statement.
        EXPECT_NEAR(ws.value(item, 9).number, bsDec.value(item, k == 0 ? 4 : 8).number, 0.005);
        const int total = rowOf(ws, 1, k == 0 ? "资产总计" : "负债和所有者权益总计");
        EXPECT_NEAR(ws.value(total, 9).number, bsDec.value(total, k == 0 ? 4 : 8).number, 0.005);
    }
}

// An adjusting and a reclassifying entry, rolled up per account and then
// into level-1 accounts: the audited statement adds their net, the trial
// statement shows them in its five columns.
TEST(StatementRun, EntriesReachTheTrialAndAuditedStatements)
{
    Sample s;
    reports::installFetchHooks();
    ASSERT_TRUE(fetch::fetchHooks().zssphbinsertcol);
    Engine init(s);
    initialiseStatements(init.engine, s.sourcepath());
    auto run = [&](const QString &book) { runBook(s, book); };
    run(monthBook(s.months.last()));
    // Each underscore stands for exactly one character, so this picks the lowest six-character
    // code below 1002 and never 1002 itself.
    const QString bank = s.db->scalar("SELECT KMBH FROM KMK WHERE KMBH LIKE '1002__' ORDER BY KMBH LIMIT 1").toString();
    ASSERT_FALSE(bank.isEmpty());
    auto entry = [&](const char *table, const QString &kmbh, double jf, double df) {
        s.db->execute(QStringLiteral("INSERT INTO %1 (kmbh, kmmc, jf, df, yn, bh, dbt) VALUES (?1, '', ?2, ?3, '调整', 1, "
                                     "'调')")
                          .arg(table),
                      {kmbh, jf, df});
    };
    // Debits equal credits within each table: 1200 on each side for the adjusting entries and 300
    // for the reclassification. The bank line is booked on a sub-account, which makes the two
    // roll-up modes differ.
    entry("ztzflk2", "1122", 1000, 0);
    entry("ztzflk2", "6001", 0, 1000);
    entry("ztzflk2", bank, 200, 0);
    entry("ztzflk2", "6602", 0, 200);
    entry("ztzflk2cfl", "1122", 300, 0);
    entry("ztzflk2cfl", "2203", 0, 300);

    auto december = office::Workbook::open(s.file(monthBook(s.months.last())));
    const office::Worksheet &dec = *december->sheet("资产负债表");
    const int receivable = rowOf(dec, 1, "应收账款"), cash = rowOf(dec, 1, "货币资金");
    const int advances = rowOf(dec, 5, "预收款项"), retained = rowOf(dec, 5, "未分配利润");
    const int assets = rowOf(dec, 1, "资产总计"), total = rowOf(dec, 5, "负债和所有者权益总计");
    for (const bool levelOne : {false, true}) {
        SCOPED_TRACE(levelOne);
        // The table is emptied first so that exactly one settings row exists. Its first field asks
        // for a roll-up, the second chooses whether sub-accounts are rolled into level 1.
        s.db->exec("DELETE FROM ztzflk3");
        s.db->execute("INSERT INTO ztzflk3 (ztzflhzwork, ztzflhz) VALUES ('是', ?1)",
                      {levelOne ? QStringLiteral("是") : QStringLiteral("否")});
        run(kAuditedBook);
        // The run clears the request once it has rolled the entries up, so a further roll-up has
        // to be requested again.
        EXPECT_EQ(s.db->scalar("SELECT ztzflhzwork FROM ztzflk3").toString(), "否");
        // The bank sub-account reaches 货币资金 only when rolled into 1002.
        const double bankMove = levelOne ? 200 : 0;
        auto audited = office::Workbook::open(s.file(kAuditedBook));
        const office::Worksheet &bs = *audited->sheet("资产负债表");
        // 1300 is the adjusting debit of 1000 plus the reclassifying debit of 300 on account 1122.
        EXPECT_NEAR(bs.value(receivable, 4).number, dec.value(receivable, 4).number + 1300, 0.005);
        EXPECT_NEAR(bs.value(cash, 4).number, dec.value(cash, 4).number + bankMove, 0.005);
        EXPECT_NEAR(bs.value(advances, 8).number, dec.value(advances, 8).number + 300, 0.005);
        // The credits on 6001 and 6602 both reach retained earnings, as 1000 more income and 200
        // less expense.
        EXPECT_NEAR(bs.value(retained, 8).number, dec.value(retained, 8).number + 1000 + 200, 0.005);
        EXPECT_NEAR(bs.value(assets, 4).number, dec.value(assets, 4).number + 1300 + bankMove, 0.005);
        // The right side grows by 300 and 1200, so by 1500 in both modes. The left side grows by
        // 1300 plus the bank move, so the two sides agree only when the sub-account is rolled into
        // level 1.
        EXPECT_NEAR(bs.value(total, 8).number, dec.value(total, 8).number + 1500, 0.005);
        // Opening figures take no adjustment.
        EXPECT_NEAR(bs.value(receivable, 3).number, dec.value(receivable, 3).number, 0.005);
        const auto remark = bs.comment(receivable, 4);
        ASSERT_TRUE(remark.has_value());
        EXPECT_TRUE(remark->text.contains("调整分录")) << remark->text.toStdString();
        EXPECT_TRUE(remark->text.contains("重分类")) << remark->text.toStdString();
        const office::Worksheet &is = *audited->sheet("利润表");
        const office::Worksheet &decIs = *december->sheet("利润表");
        EXPECT_NEAR(is.value(2, 4).number, decIs.value(2, 4).number + 1000, 0.005);
        // The adjustments go into the cumulative column only; the month's own column stays as in
        // December.
        EXPECT_NEAR(is.value(2, 3).number, decIs.value(2, 3).number, 0.005);
        EXPECT_NEAR(is.value(rowOf(is, 1, "管理费用"), 4).number, decIs.value(rowOf(decIs, 1, "管理费用"), 4).number - 200,
                    0.005);

        // Roll up again for the trial statement, as the entries were saved.
        s.db->exec("UPDATE ztzflk3 SET ztzflhzwork = '是'");
        run(kTrialBook);
        auto trial = office::Workbook::open(s.file(kTrialBook));
        const office::Worksheet &left = *trial->sheet(kTrialAssets);
        const office::Worksheet &right = *trial->sheet(kTrialLiabilities);
        // Columns 5 to 8 in order: adjusting debit and credit, then reclassifying debit and
        // credit. The column 9 formula makes 1000 - 0 + 300 - 0 of them, the 1300 checked next.
        const QVector<double> receivableRow = {1000, 0, 300, 0};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(left.value(receivable, 5 + k).number, receivableRow[k], 0.005) << k;
        EXPECT_NEAR(left.value(receivable, 9).number, dec.value(receivable, 4).number + 1300, 0.005);
        EXPECT_NEAR(left.value(cash, 5).number, bankMove, 0.005);
        EXPECT_NEAR(right.value(advances, 8).number, 300, 0.005);
        EXPECT_NEAR(right.value(advances, 9).number, dec.value(advances, 8).number + 300, 0.005);
        EXPECT_NEAR(right.value(retained, 6).number, 1200, 0.005);
        // Without the level-1 roll-up the bank debit of 200 is missing on the left, so the assets
        // stand 200 below the other side.
        EXPECT_NEAR(left.value(assets, 9).number, right.value(total, 9).number + (levelOne ? 0 : -200), 0.005);
    }
}

TEST(StatementRun, CurrentPageOfASheetTheTemplateLacksSaysSo)
{
    Sample s;
    Engine init(s);
    initialiseStatements(init.engine, s.sourcepath());
    fetch::FetchContext ctx = s.context();
    ctx.zwork1_bookname = kEnteredBook;
    ctx.zwork1_dqy = true;
    office::Appbook excel;
    // The book is opened in the same application the engine gets below, so the active sheet set
    // here is the one the engine treats as the current page.
    office::Workbook *book = excel.item(excel.open(s.file(kEnteredBook)));
    book->addSheet("自编附表");
    // Sheet positions are 0-based: the three template sheets are 0 to 2 and the added one is 3.
    book->setActiveSheet(3);
    excel.save(book);
    fetch::Tzworkf1 engine(*s.db, excel, ctx);
    engine.zini();
    try {
        engine.RUN();
        FAIL() << "no error";
    } catch (const fetch::FetchError &e) {
        EXPECT_TRUE(e.message().contains("报表模板中没有工作表“自编附表”")) << e.message().toStdString();
    }
    // Only the active sheet of a known name is reset and computed.
    book->setActiveSheet(1);
    // The same engine runs again after its error, so a refused run must leave the engine and the
    // open book usable.
    engine.RUN();
    auto done = office::Workbook::open(s.file(kEnteredBook));
    EXPECT_EQ(done->sheet("利润表")->value(2, 4).type, office::CellValue::Number);
    // The balance sheet was not the active page, so its cell still holds the item text and no
    // number.
    EXPECT_EQ(done->sheet("资产负债表")->value(3, 4).type, office::CellValue::Text);
}

TEST(StatementRun, ColumnContextRefusesWhatIsNotTheLedger)
{
    Sample s;
    Engine e(s);
    struct Case {
        int stage;
        QString source;
        QString take;
        int result;
        QString from;
    };
    // The same ledger source resolves to flz for a month statement and to flzlr for the entered
    // one. The detail ledger is accepted for a month but refused for the entered statement.
    const Case cases[] = {
        {MonthStatement, "计算库.分类帐", "+,n,期末借方余额", 1, "from  flz"},
        {EnteredStatement, "计算库.分类帐", "+,n,期末借方余额", 1, "from  flzlr "},
        {EnteredStatement, "计算库.明细帐", "+,n,借方金额", -1, {}},
        {MonthStatement, "计算库.明细帐", "+,n,借方金额", 1, "from  mxz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        // Cleared for each case, so the message check below sees only what this case said.
        e.said.clear();
        e.ctx.zwork1_bblx = c.stage;
        e.engine.Memo1 = QStringList{"---报表取数---", "科目属性：贷------", "选取数据库：---", c.source, "取数：------",
                                     c.take, "备注：------", "条件：------", "and,0,科目编号,#=字段,,0"};
        StatementColumn column;
        // Starts as true so that the check for false proves the function sets it, also when it
        // refuses the source.
        bool adjusted = true;
        EXPECT_EQ(zgetcolgsinibb(e.engine, column, adjusted), c.result);
        EXPECT_FALSE(adjusted);
        if (c.result == 1) {
            EXPECT_EQ(column.query.value(2), c.from);
            EXPECT_EQ(column.accountSide, 2);
            // The key condition is cut right after "#=", where the account code of an item goes in
            // place of the word 字段.
            EXPECT_TRUE(column.keyLine.endsWith("#="));
            EXPECT_TRUE(column.keyIsText);
        } else {
            EXPECT_EQ(e.said, QStringList{"报表项目不支持"});
        }
    }
    e.ctx.zwork1_bblx = MonthStatement;
    // Index 5 is the line naming what to take. The rest of Memo1 still comes from the last case,
    // which was accepted at this stage, so the exception can only come from this line.
    e.engine.Memo1[5] = "+,n,期末余额');DROP TABLE FLZ;--";
    StatementColumn column;
    bool adjusted = false;
    // An unsupported source gives -1 and a message, but a line that is not a plain field name
    // throws. The ledger table must still exist afterwards.
    EXPECT_THROW(zgetcolgsinibb(e.engine, column, adjusted), fetch::FetchError);
    EXPECT_TRUE(s.db->tableExists("FLZ"));
}

TEST(StatementYear, GaugeShowsEachMonthAsItBeginsAndAFailureClosesTheForm)
{
    Sample s;
    testkit::ScriptedDialogsGuard dialogs;
    office::Appbook excel;
    fetch::FetchContext base = s.context();
    const QStringList three = s.months.mid(0, 3);
    {
        Tzbbf12 form(*s.db, excel, base, s.sourcepath(), [&] { return three; });
        EXPECT_EQ(form.windowTitle(), "报表全算");
        // A picture of the form as the second month begins.
        QObject::connect(&form, &ui::JobWindow::stepStateChanged, [&](int i, ui::JobWindow::Marker m) {
            if (i != 1 || m != ui::JobWindow::Marker::Running)
                return;
            const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
            QDir().mkpath(dir);
            // With a window manager the picture is taken from the screen, so it includes the
            // window frame; without one the form draws itself into the pixmap.
            const bool framed = qEnvironmentVariableIsSet("AD_WINDOW_MANAGER");
            const QRect at = testkit::managerFrame(&form);
            const QPixmap shot =
                framed ? form.screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()) : form.grab();
            shot.save(dir + (framed ? "/full_year_recompute-openbox.png" : "/full_year_recompute.png"));
        });
        EXPECT_EQ(form.exec(), QDialog::Accepted);
        // 1 marks the start, then each of the three months reports its share as it begins: 33, 67
        // and 100.
        EXPECT_EQ(form.gaugeSteps(), (QVector<int>{1, 33, 67, 100}));
        EXPECT_TRUE(form.failure().isEmpty());
    }
    for (const QString &m : three)
        EXPECT_TRUE(QFileInfo::exists(s.file(monthBook(m))));
    // The job covers only the months its callback supplies, so the fourth month has no file.
    EXPECT_FALSE(QFileInfo::exists(s.file(monthBook(s.months.at(3)))));
    EXPECT_TRUE(dialogs->shown.isEmpty());

    // A month whose ledger cannot be read is named, and the form closes.
    excel.closeAll(office::Appbook::CloseMode::Save);
    // With the table renamed, the first month's computation already fails. The gauge therefore
    // stops at 33, and the second and third months never begin.
    s.db->exec("ALTER TABLE FLZ RENAME TO FLZ_gone");
    Tzbbf12 failing(*s.db, excel, base, s.sourcepath(), [&] { return three; });
    // The form closes with Accepted after a failure too, so a caller has to look at failure() and
    // not at the result of exec.
    EXPECT_EQ(failing.exec(), QDialog::Accepted);
    EXPECT_EQ(failing.gaugeSteps(), (QVector<int>{1, 33}));
    EXPECT_TRUE(failing.failure().startsWith(three.first() + "月份计算报表计算失败")) << failing.failure().toStdString();
    EXPECT_EQ(dialogs->last(), failing.failure());
}

TEST(StatementAdtool, InitYearAndRunFromTheCommandLine)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Sample s;
    const QStringList base = {"--home", s.project.install.root(), "fetch", "statements"};
    // Without --yes the confirmation counts as refused: the question goes to the error output, the
    // exit code is 1 and nothing is registered.
    const testkit::ToolRun no = testkit::runAdtool(base + QStringList{"init", "--project", s.project.key});
    EXPECT_EQ(no.code, 1);
    EXPECT_TRUE(no.err.contains(kInitQuestion));
    EXPECT_TRUE(indexRows(*s.db).isEmpty());

    const testkit::ToolRun init = testkit::runAdtool(base + QStringList{"init", "--project", s.project.key, "--yes"});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    EXPECT_TRUE(init.out.startsWith("1\t报表模板\t3张表\n2\t录入报表\t3张表\n")) << init.out.toStdString();
    // One line for each registered book: 4 fixed ones and 12 months.
    EXPECT_EQ(init.out.count('\n'), 16);

    const testkit::ToolRun year = testkit::runAdtool(base + QStringList{"year", "--project", s.project.key});
    ASSERT_EQ(year.code, 0) << year.err.toStdString();
    EXPECT_TRUE(year.out.contains("进度\t100\n"));
    const QString december = s.file(monthBook(s.months.last()));
    EXPECT_GT(checkItems(s, december, "FLZ", s.months.last()), 60);

    // Here the paper is chosen by its bare file name, and the stage of the entered statement has
    // to follow from that.
    const testkit::ToolRun entered = testkit::runAdtool(
        {"--home", s.project.install.root(), "fetch", "run", "--project", s.project.key, "--paper",
         QFileInfo(s.file(kEnteredBook)).fileName()});
    ASSERT_EQ(entered.code, 0) << entered.err.toStdString();
    EXPECT_GT(checkItems(s, s.file(kEnteredBook), "FLZLR", {}), 60);

    // Exit code 2 stands for a wrong command line, here a missing project and then an unknown
    // subcommand, as opposed to 1 for a refused run.
    EXPECT_EQ(testkit::runAdtool(base + QStringList{"year"}).code, 2);
    EXPECT_EQ(testkit::runAdtool(base + QStringList{"later", "--project", s.project.key}).code, 2);
}

} // namespace
