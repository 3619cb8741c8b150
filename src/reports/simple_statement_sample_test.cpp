// The simple statements on the README's path: a fresh installation, 示例公司
// 2023 registered with the SQLite template under 企业会计准则, the accounting
// flow on the generated books and the delivered template loaded, all through
// adtool. Every figure is recomputed here from the generator's balances.
#include "sampledata/sample_books.h"
#include "testkit/adtool_sample.h"
#include "testkit/temp_install.h"

#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace ad;
namespace sd = ad::sampledata;

namespace {

using testkit::adtool;

struct Sample : testkit::AdtoolSample {
    QVector<sd::BalanceRow> balances;
    QStringList months;
    Sample() : AdtoolSample(0, {"--industry", QStringLiteral("企业会计准则")})
    {
        adtool(home, {"simple", "template", "--project", key, "--load", QStringLiteral("企业会计准则简式报表")});
        for (const sd::BalanceRow &b : oracle.balances)
            if (b.yf.startsWith("2023")) {
                balances << b;
                if (!months.contains(b.yf))
                    months << b.yf;
            }
    }
    const sd::BalanceRow *row(const QString &yf, const QString &kmbh) const
    {
        for (const sd::BalanceRow &b : balances)
            if (b.yf == yf && b.kmbh == kmbh)
                return &b;
        return nullptr;
    }
};

Sample &sample()
{
    static Sample s;
    return s;
}

// A printed statement read back into a tree by its indentation.
struct Line {
    QString name, code;
    QVector<double> shown;
    int depth = 0;
    Line *parent = nullptr;
    std::vector<std::unique_ptr<Line>> children;
};

struct Printed {
    Line root;
    QStringList footer;
};

Printed parse(const QString &out)
{
    Printed p;
    QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    lines.removeFirst();  // caption
    lines.removeFirst();  // column captions
    Line *last = &p.root;
    for (const QString &text : lines) {
        const QStringList cells = text.split('\t');
        if (cells[0] == QStringLiteral("差额")) {
            p.footer = {cells[2], cells[3]};
            continue;
        }
        auto line = std::make_unique<Line>();
        line->depth = int(cells[0].size() - cells[0].trimmed().size());
        line->name = cells[0].trimmed();
        line->code = cells[1];
        line->shown = {cells[2].toDouble(), cells[3].toDouble()};
        Line *parent = last;
        while (parent != &p.root && parent->depth >= line->depth)
            parent = parent->parent;
        line->parent = parent;
        last = line.get();
        parent->children.push_back(std::move(line));
    }
    return p;
}

void walk(Line &l, const std::function<void(Line &)> &f)
{
    for (auto &c : l.children) {
        f(*c);
        walk(*c, f);
    }
}

TEST(SimpleStatementSample, EveryMonthMatchesTheBalances)
{
    Sample &s = sample();
    ASSERT_EQ(s.months.size(), 12);
    for (const QString &m : s.months) {
        SCOPED_TRACE(m.toStdString());
        // Balance sheet: own values from the balances, groups summed from
        // the deepest level while they have no value of their own.
        Printed bs = parse(adtool(s.install.root(), {"simple", "show", "--project", s.key, "--statement", "1",
                                                      "--month", m}));
        ASSERT_EQ(bs.root.children.size(), 3u);
        QMap<Line *, QVector<double>> expected;
        for (size_t top = 0; top < bs.root.children.size(); ++top) {
            const double side = top == 1 ? -1 : 1;
            auto own = [&](Line &l) {
                QVector<double> v{0, 0};
                const bool minus = l.code.startsWith('-');
                const sd::BalanceRow *b = s.row(m, minus ? l.code.mid(1) : l.code);
                if (b) {
                    v[0] = side * (b->ncjfye - b->ncdfye) / 100.0;
                    v[1] = side * b->qmye / 100.0;
                    if (minus)
                        v = {-v[0], -v[1]};
                }
                return v;
            };
            Line &t = *bs.root.children[top];
            expected[&t] = own(t);
            walk(t, [&](Line &l) { expected[&l] = own(l); });
        }
        for (int depth = 4; depth >= 0; --depth)
            walk(bs.root, [&](Line &l) {
                if (l.depth != depth || l.children.empty())
                    return;
                for (int c = 0; c < 2; ++c)
                    if (expected[&l][c] == 0)
                        for (auto &child : l.children)
                            expected[&l][c] += expected[child.get()][c];
            });
        walk(bs.root, [&](Line &l) {
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(l.shown[c], expected[&l][c], 0.005) << l.name.toStdString() << " " << c;
        });
        EXPECT_EQ(bs.footer, (QStringList{"0.00", "0.00"}));
        EXPECT_GT(std::abs(bs.root.children[0]->shown[1]), 0);

        // 利润表: items read credit less debit ("-" items debit less credit);
        // each top item takes the signed total of the section above it.
        Printed is = parse(adtool(s.install.root(), {"simple", "show", "--project", s.key, "--statement", "2",
                                                      "--month", m}));
        // credit less debit of an item's account, 0 without a ledger row
        auto net = [&](const Line &l) {
            const sd::BalanceRow *b = s.row(m, l.code.startsWith('-') ? l.code.mid(1) : l.code);
            return b ? QVector<double>{(b->dffse - b->jffse) / 100.0, (b->dfljfse - b->jfljfse) / 100.0}
                     : QVector<double>{0, 0};
        };
        QVector<double> carried{0, 0};
        for (size_t top = 0; top < is.root.children.size(); ++top) {
            Line &t = *is.root.children[top];
            const QVector<double> value = top == 0 ? net(t) : carried;
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(t.shown[c], value[c], 0.005) << t.name.toStdString();
            QVector<double> total = value;
            walk(t, [&](Line &l) {
                const bool minus = l.code.startsWith('-');
                const QVector<double> v = net(l);
                for (int c = 0; c < 2; ++c) {
                    // A "-" item shows debit less credit and counts negatively.
                    EXPECT_NEAR(l.shown[c], minus ? -v[c] : v[c], 0.005) << l.name.toStdString();
                    total[c] += v[c];
                }
            });
            carried = total;
        }
    }
}

// The README's first run with nothing else set: a project registered
// without an industry opens on the general template, says so, and its
// balance sheet balances at the start of the year and at its end.
TEST(SimpleStatementSample, AProjectWithoutIndustryOpensOnTheGeneralTemplate)
{
    testkit::AdtoolSample s;
    const testkit::ToolRun r = testkit::runAdtool(
        {"--home", s.home, "simple", "show", "--project", s.key, "--statement", "1", "--month", "202312"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("已调入报表模板“企业会计准则简式报表”"))) << r.err.toStdString();
    Printed bs = parse(r.out);
    ASSERT_EQ(bs.root.children.size(), 3u);
    EXPECT_EQ(bs.footer, (QStringList{"0.00", "0.00"}));
    const Line &assets = *bs.root.children[0];
    for (int c = 0; c < 2; ++c) {
        EXPECT_GT(std::abs(assets.shown[c]), 0) << c;
        EXPECT_NEAR(assets.shown[c], bs.root.children[1]->shown[c], 0.005) << c;  // 负债和所有者权益
    }
    // Opened once, the template stays: no notice the second time.
    const testkit::ToolRun again = testkit::runAdtool(
        {"--home", s.home, "simple", "show", "--project", s.key, "--statement", "2", "--month", "202312"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(QStringLiteral("已调入"))) << again.err.toStdString();
}

TEST(SimpleStatementSample, WorkbookHasSectionsAndTheIndentedIncomeStatement)
{
    Sample &s = sample();
    const QString file = s.install.tempPath() + "/简式报表.xlsx";
    adtool(s.install.root(), {"simple", "export", "--project", s.key, "--out", file, "--month", "202312"});
    const QStringList dump = adtool(s.install.root(), {"xlsx", "dump", file}).split('\n', Qt::SkipEmptyParts);
    QStringList balanceA, incomeA;
    for (const QString &line : dump) {
        const QString cell = line.section('\t', 0, 0), value = line.section('\t', 1);
        static const QRegularExpression columnA(QStringLiteral("^A\\d+$"));
        const QString sheet = cell.section('!', 0, 0), ref = cell.section('!', 1);
        if (!columnA.match(ref).hasMatch())
            continue;
        (sheet == QStringLiteral("资产负债表") ? balanceA : incomeA) << value;
        EXPECT_TRUE(sheet == QStringLiteral("资产负债表") || sheet == QStringLiteral("利润表")) << sheet.toStdString();
    }
    auto at = [&](const QString &text) { return int(balanceA.indexOf(text)); };
    // Sections with their totals, a sub-section's total before its section's.
    EXPECT_EQ(balanceA.first(), QStringLiteral("资产"));
    EXPECT_LT(at(" 流动资产"), at(" 流动资产合计"));
    EXPECT_LT(at(" 流动资产合计"), at(" 非流动资产"));
    EXPECT_LT(at(" 非流动资产合计"), at(QStringLiteral("负债和所有者权益")));
    EXPECT_LT(at(" 流动负债"), at(" 流动负债合计"));
    EXPECT_EQ(at(" 非流动负债合计") + 1, at(" 负债合计"));
    EXPECT_LT(at(" 负债合计"), at(" 所有者权益"));
    EXPECT_EQ(balanceA.last(), QStringLiteral("报表末涉及一级科目"));
    EXPECT_EQ(balanceA[balanceA.size() - 2], QStringLiteral(" 所有者权益合计"));
    EXPECT_GE(at("   库存现金"), 0);  // a fourth-level item under its two-space parent
    // The income statement indented by level.
    EXPECT_EQ(incomeA.first(), QStringLiteral("一、主营业务收入"));
    EXPECT_TRUE(incomeA.contains(QStringLiteral(" 主营业务成本")));
    EXPECT_TRUE(incomeA.contains(QStringLiteral("四、净利润")));
}

} // namespace
