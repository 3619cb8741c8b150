// The statement formula wizard's model on the README's path: a fresh
// installation, 示例公司 2023 on 标准SQLite格式, the accounting flow on
// generated SQLite books (seed 7, small), 初始化 and 算全年; then import,
// values for every month against the computed statements and the
// generator's balances, corrections written back into the template, and
// the statement checks.
#include "reports/statement_check.h"
#include "reports/statement_formula_model.h"
#include "reports/statements.h"

#include "platform/db/database.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ad;
using namespace ad::reports;
namespace sd = ad::sampledata;

namespace {

const QString kKey = QStringLiteral("示例公司202301202312");
const QString kBalanceSheet = QStringLiteral("资产负债表");

::testing::AssertionResult ran(const testkit::ToolRun &r)
{
    if (r.code == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << r.code << "\n" << r.out.toStdString() << r.err.toStdString();
}

// The README's first run, ended by 初始化 and 算全年.
struct ReadmeProject {
    testkit::TempInstall install;
    QString books;
    QVector<sd::BalanceRow> oracle;
    QString failure;

    ReadmeProject()
    {
        const QString sampledata = QFileInfo(testkit::adtoolPath()).absolutePath() + "/../sampledata/sampledata";
        if (!QFileInfo::exists(testkit::adtoolPath()) || !QFileInfo::exists(sampledata)) {
            failure = "adtool or sampledata not built";
            return;
        }
        books = install.tempPath() + "/books";
        const auto step = [this](const QStringList &args) {
            const testkit::ToolRun r = testkit::runAdtool(args);
            if (r.code != 0 && failure.isEmpty())
                failure = args.join(' ') + ": " + r.out + r.err;
        };
        step({"project", "register", "--client", "示例公司", "--from", "20230101", "--to", "20231231", "--template",
              "标准SQLite格式"});
        QProcess generate;
        generate.start(sampledata, {"--seed", "7", "--size", "small", "--format", "sqlite", "--out", books});
        if (!generate.waitForFinished(120000) || generate.exitCode() != 0)
            failure = "sampledata: " + QString::fromUtf8(generate.readAllStandardError());
        step({"flow", "--project", kKey, "--source", books + "/books.db"});
        step({"fetch", "statements", "init", "--project", kKey, "--yes"});
        step({"fetch", "statements", "year", "--project", kKey});
        if (failure.isEmpty())
            oracle = sd::readOracleBalances(books + "/oracle");
    }
    QString workpath() const { return install.workPath() + kKey + "/"; }
    QString title(const QString &book) const { return workpath() + kKey + "-会计报表-" + book; }
    QString file(const QString &book) const { return title(book) + ".xlsx"; }
    db::DatabasePtr database() const { return db::Database::open(install.dataPath() + kKey + ".db"); }
    const sd::BalanceRow *balance(const QString &yf, const QString &kmbh) const
    {
        for (const sd::BalanceRow &b : oracle)
            if (b.yf == yf && b.kmbh == kmbh)
                return &b;
        return nullptr;
    }
    testkit::ToolRun wizard(const QStringList &steps) const
    {
        return testkit::runAdtool(QStringList{"statement", "wizard", "--project", kKey} + steps);
    }
};

#define REQUIRE_README(p)                                      \
    if (!(p).failure.isEmpty()) {                              \
        if ((p).failure.startsWith("adtool or sampledata"))    \
            GTEST_SKIP() << (p).failure.toStdString();         \
        FAIL() << (p).failure.toStdString();                   \
    }

struct ShownRow {
    int side = 0, row = 0, position = 0, kind = 0, twice = 0;
    QString title, sign, code, name;
    double s1 = 0, s2 = 0;
    bool empty1 = false;
};

struct Shown {
    QString month;
    QVector<ShownRow> rows;
    QStringList uncovered;
    const ShownRow *term(const QString &code) const
    {
        for (const ShownRow &r : rows)
            if (r.kind == 0 && r.code == code)
                return &r;
        return nullptr;
    }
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
    Shown s;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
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

// Cell text of the balance sheet of a workbook file.
QString cellText(const QString &file, int row, int col)
{
    auto book = office::Workbook::open(file);
    return book->sheet(kBalanceSheet)->value(row, col).toString();
}

QByteArray digest(const QString &file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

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
    int expected = 0;
    for (int r = 1; r <= ws->usedRange().last.row; ++r)
        for (int col : {3, 7})
            if (const QString t = ws->value(r, col).toString(); t.startsWith("#="))
                expected += int(t.mid(2).split('+').size());
    int terms = 0;
    for (const ShownRow &r : shown.rows)
        terms += r.kind == 0;
    EXPECT_EQ(terms, expected);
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
    for (const QString &month : months) {
        SCOPED_TRACE(month.toStdString());
        model.refresh(month);
        auto statement = office::Workbook::open(p.file(monthBook(month)));
        const office::Worksheet *bs = statement->sheet(kBalanceSheet);
        ASSERT_NE(bs, nullptr);
        std::map<std::pair<int, int>, std::pair<double, double>> items;
        for (const QVariantList &r : project->rows("SELECT bh1, bh, kmbh, s1, s2, lx, xm FROM zbbxdk1 ORDER BY bh1, bh, bh3")) {
            const int side = r[0].toInt(), row = r[1].toInt(), kind = r[5].toInt();
            const QString code = r[2].toString(), title = r[6].toString();
            const int opening = side == 1 ? 3 : 7, closing = opening + 1;
            if (kind == TermRow) {
                auto &sum = items[{side, row}];
                sum.first += r[3].toDouble();
                sum.second += r[4].toDouble();
                // An account the books never touched has no balance row: 0.
                const sd::BalanceRow *b = p.balance(month, code);
                const double sign = side == 1 ? 1 : -1;
                EXPECT_NEAR(r[3].toDouble(), b ? sign * (b->ncjfye - b->ncdfye) / 100.0 : 0, 0.005) << code.toStdString();
                EXPECT_NEAR(r[4].toDouble(), b ? sign * b->qmye / 100.0 : 0, 0.005) << code.toStdString();
            } else if (title == "负债合计") {
                EXPECT_EQ(r[3].toDouble(), 0);
                EXPECT_EQ(r[4].toDouble(), 0);
            } else if (kind == CheckRow) {
                EXPECT_NEAR(r[3].toDouble(), 0, 0.005);
                EXPECT_NEAR(r[4].toDouble(), 0, 0.005);
            } else if (QStringList{"流动资产合计", "非流动资产合计", "资产总计", "流动负债合计", "负债和所有者权益总计"}
                           .contains(title)) {
                EXPECT_NEAR(r[3].toDouble(), bs->value(row, opening).number, 0.005) << title.toStdString();
                if (title == "资产总计")
                    EXPECT_GT(std::abs(r[4].toDouble()), 10000);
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

} // namespace
