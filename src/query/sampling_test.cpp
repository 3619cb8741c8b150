// Sample sizes against the published examples and against detection and
// reliability figures recomputed here (hypergeometric, binomial, Poisson);
// the parameter texts; the generator and the distinct-number draw.
#include "query/sampling.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace ad::query;

namespace {

QString num(double v)
{
    return QString::number(v);
}

// Smallest λ with P(X ≤ m) ≤ 1 − c for X ~ Poisson(λ).
double poissonUpper(int m, double c)
{
    auto cdf = [m](double l) {
        double term = std::exp(-l), sum = term;
        for (int k = 1; k <= m; ++k)
            sum += (term *= l / k);
        return sum;
    };
    double lo = 0, hi = 200;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (cdf(mid) > 1 - c ? lo : hi) = mid;
    }
    return hi;
}

// Probability in percent that n items drawn without replacement from N, of
// which K are errors, hold at least one.
double detection(double n, double N, double K)
{
    if (n > N - K)
        return 100;
    return 100 * (1 - std::exp(std::lgamma(N - K + 1) - std::lgamma(N - K - n + 1) - std::lgamma(N + 1) +
                               std::lgamma(N - n + 1)));
}

// Smallest n whose chance of showing no more than the expected deviations
// (n × p rounded up) is at most 1 − c when the true rate is t.
int binomialSize(double c, double t, double p)
{
    for (int n = 1; n < 1500; ++n) {
        const int k = int(std::ceil(n * p - 1e-9));
        double sum = 0;
        for (int i = 0; i <= k; ++i)
            sum += std::exp(std::lgamma(n + 1) - std::lgamma(i + 1) - std::lgamma(n - i + 1) + i * std::log(t) +
                            (n - i) * std::log(1 - t));
        if (sum <= 1 - c)
            return n;
    }
    return 99999;
}

} // namespace

TEST(SamplingText, ValuesAreFoundByPositionAndFormatRoundTrips)
{
    struct Case {
        SamplingKind kind;
        QString text;
        SamplingValues want;
    } cases[] = {
        {SamplingKind::Pps, ppsText("5", "2.5"), {"5", "2.5", ""}},
        {SamplingKind::Pps, QStringLiteral("风险=10%,误差=3%"), {"10", "3", ""}},
        {SamplingKind::Attribute, attributeText("95", "1.0", "5"), {"95", "1.0", "5"}},
        {SamplingKind::StopGo, stopGoText("97.5", "2", "3"), {"97.5", "2", "3"}},
        {SamplingKind::Discovery, discoveryText("95", "1.0", 3000), {"95", "1.0", "3000"}},
        {SamplingKind::Pps, "1000", {"", "", ""}},
    };
    for (const Case &c : cases) {
        const SamplingValues v = splitSamplingText(c.kind, c.text);
        EXPECT_EQ(v.v1, c.want.v1) << c.text.toStdString();
        EXPECT_EQ(v.v2, c.want.v2) << c.text.toStdString();
        EXPECT_EQ(v.v3, c.want.v3) << c.text.toStdString();
    }
    EXPECT_EQ(stopGoText("95", "5", "1"), QStringLiteral("可靠性=95%,允许错误率=5%,估计错误数=1"));
    EXPECT_EQ(samplingKindOf(QStringLiteral("停走抽样")), SamplingKind::StopGo);
}

TEST(SamplingSize, PublishedExamples)
{
    struct Case {
        SamplingKind kind;
        QString text;
        int size;
    } cases[] = {
        {SamplingKind::Attribute, attributeText("95", "1.0", "5"), 100},
        {SamplingKind::Attribute, attributeText("90", "0.25", "1"), 400},
        {SamplingKind::Attribute, attributeText("99", "0.25", "1"), 1000},
        {SamplingKind::Attribute, attributeText("95", "1", "5"), 100},        // 1 is the row 1.0
        {SamplingKind::StopGo, stopGoText("97.5", "1", "0"), 370},
        {SamplingKind::StopGo, stopGoText("90", "10", "0"), 24},
        {SamplingKind::StopGo, stopGoText("95", "5", "1"), 96},  // 4.8 ÷ 5 × 100, never 95
        {SamplingKind::StopGo, stopGoText("97.5", "2", "3"), 440},
        {SamplingKind::Discovery, discoveryText("95", "1.0", 3000), 300},
        {SamplingKind::Discovery, discoveryText("90", "0.1", 6000), 2500},
        {SamplingKind::Discovery, discoveryText("99", "2.0", 20000), 240},
        {SamplingKind::Discovery, discoveryText("95", "0.50", 3000), 600},
        {SamplingKind::Discovery, discoveryText("97", "0.5", 3000), 700},  // the cell printed blank
        {SamplingKind::Pps, ppsText("5", "5"), 60},
        {SamplingKind::Pps, ppsText("2.5", "2"), 185},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sampleSize(c.kind, c.text), c.size) << c.text.toStdString();
    EXPECT_DOUBLE_EQ(ppsSize("5", "5"), 60);
    EXPECT_DOUBLE_EQ(ppsSize("10", "3"), 80);
}

TEST(SamplingSize, DiscoveryClassesAtTheirBounds)
{
    // 0.75 is a rate of the middle class only, 0.01 of the top class only.
    EXPECT_THROW(faxianYbrl("4999", "0.75", "90"), ConditionError);
    EXPECT_EQ(faxianYbrl("5000", "0.75", "90"), 300);
    EXPECT_EQ(faxianYbrl("9999", "0.75", "90"), 300);
    EXPECT_THROW(faxianYbrl("9999", "0.01", "10"), ConditionError);
    EXPECT_EQ(faxianYbrl("10000", "0.01", "10"), 1000);
    EXPECT_EQ(discoveryRates(4999).first(), "0.3");
    EXPECT_EQ(discoveryRates(5000).first(), "0.1");
    EXPECT_EQ(discoveryRates(10000).first(), "0.01");
}

// PPS's error is a decimal within its range (a stored condition may hold
// 2.5): size = factor ÷ e × 100; beyond the range it is refused by name.
TEST(SamplingSize, PpsErrorIsADecimalWithinItsRange)
{
    const struct {
        const char *risk, *error;
        double size;  // 0: refused
    } cases[] = {
        {"5", "2.5", 120},  {"5", "1", 300},    {"10", "10", 24},  {"2.5", "4.0", 92.5},
        {"5", "0.5", 0},    {"5", "10.5", 0},   {"5", "500000", 0}, {"5", "0", 0},
        {"5", "abc", 0},    {"5", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.risk) + " " + c.error);
        if (c.size > 0) {
            EXPECT_NEAR(ppsSize(c.risk, c.error), c.size, 1e-9);
            EXPECT_EQ(sampleSize(SamplingKind::Pps, ppsText(c.risk, c.error)), int(std::ceil(c.size)));
            continue;
        }
        try {
            ppsSize(c.risk, c.error);
            ADD_FAILURE() << "accepted";
        } catch (const ConditionError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("PPS抽样的误差“%1”有误：应为1到10之间的数").arg(c.error));
        }
    }
}

// Each whole-number parameter is accepted at both ends of its range and
// refused, by name, one past either end: the windows offer these ranges and
// every run, adtool's too, checks them.
TEST(SamplingSize, EveryWholeParameterHoldsToItsRange)
{
    struct Case {
        SamplingKind kind;
        SamplingRange range;
        std::function<QString(const QString &)> text;
        QString names;
    } cases[] = {
        {SamplingKind::Attribute, kTolerableRateRange, [](const QString &v) { return attributeText("95", "1.0", v); },
         QStringLiteral("属性抽样的允许错误率")},
        {SamplingKind::StopGo, kTolerableRateRange, [](const QString &v) { return stopGoText("95", v, "1"); },
         QStringLiteral("停走抽样的允许错误率")},
        {SamplingKind::StopGo, kExpectedErrorsRange, [](const QString &v) { return stopGoText("95", "5", v); },
         QStringLiteral("停走抽样的估计错误数")},
        {SamplingKind::Discovery, kDiscoveryReliabilityRange,
         [](const QString &v) { return discoveryText(v, "2.0", 3000); }, QStringLiteral("发现抽样的可靠性")},
    };
    for (const Case &c : cases) {
        const QString rangeWords = QStringLiteral("应为%1到%2的整数").arg(c.range.low).arg(c.range.high);
        // Inside the range a value is never refused for its range (a
        // discovery reliability the tables cannot reach is refused for that).
        for (int v : {c.range.low, c.range.high}) {
            try {
                sampleSize(c.kind, c.text(QString::number(v)));
            } catch (const ConditionError &e) {
                EXPECT_FALSE(e.message().contains(rangeWords)) << e.message().toStdString();
            }
        }
        for (const QString &v : {QString::number(c.range.low - 1), QString::number(c.range.high + 1),
                                 QStringLiteral("500000"), QStringLiteral("2.5")}) {
            const QString text = c.text(v);
            try {
                sampleSize(c.kind, text);
                ADD_FAILURE() << "accepted " << text.toStdString();
            } catch (const ConditionError &e) {
                EXPECT_TRUE(e.message().contains(c.names + "“" + v + "”")) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(rangeWords)) << e.message().toStdString();
            }
        }
    }
}

TEST(SamplingSize, ValuesOutsideTheTablesAreRefusedByName)
{
    struct Case {
        SamplingKind kind;
        QString text;
        QString names;
    } cases[] = {
        {SamplingKind::Pps, ppsText("1", "5"), QStringLiteral("风险“1”")},
        {SamplingKind::Pps, ppsText("5", "0"), QStringLiteral("误差“0”")},
        {SamplingKind::Pps, ppsText("5", "x"), QStringLiteral("误差“x”")},
        {SamplingKind::Attribute, attributeText("95", "0.3", "5"), QStringLiteral("估计错误率“0.3”")},
        {SamplingKind::Attribute, attributeText("95", "10", "5"), QStringLiteral("估计错误率“10”")},
        {SamplingKind::Attribute, attributeText("95", "1.0", "11"), QStringLiteral("允许错误率“11”")},
        {SamplingKind::Attribute, attributeText("95", "1.0", "0"), QStringLiteral("允许错误率“0”")},
        {SamplingKind::StopGo, stopGoText("95", "0", "1"), QStringLiteral("允许错误率“0”")},
        {SamplingKind::StopGo, stopGoText("95", "5", "52"), QStringLiteral("估计错误数“52”")},
        {SamplingKind::StopGo, stopGoText("95", "5", "-1"), QStringLiteral("估计错误数“-1”")},
        {SamplingKind::StopGo, stopGoText("高", "5", "1"), QStringLiteral("可靠性“高”")},
        {SamplingKind::Discovery, discoveryText("95", "0.75", 3000), QStringLiteral("允许错误率“0.75”")},
        {SamplingKind::Discovery, discoveryText("100", "1.0", 3000), QStringLiteral("可靠性“100%”")},
        {SamplingKind::Discovery, discoveryText("90", "0.01", 20000), QStringLiteral("可靠性“90%”")},
        {SamplingKind::Discovery, discoveryText("97.5", "1.0", 3000), QStringLiteral("可靠性“97.5”")},
        // Reliabilities outside a table are refused, never read as its last block.
        {SamplingKind::Attribute, attributeText("99.0", "1.0", "5"), QStringLiteral("可靠性“99.0”")},
        {SamplingKind::Attribute, attributeText("95.0", "1.0", "5"), QStringLiteral("可靠性“95.0”")},
        {SamplingKind::Attribute, attributeText("-95", "1.0", "5"), QStringLiteral("可靠性“-95”")},
        {SamplingKind::Attribute, attributeText("NaN", "1.0", "5"), QStringLiteral("可靠性“NaN”")},
        {SamplingKind::Attribute, attributeText("50", "1.0", "5"), QStringLiteral("可靠性“50”")},
        {SamplingKind::StopGo, stopGoText("99.0", "5", "1"), QStringLiteral("可靠性“99.0”")},
        {SamplingKind::StopGo, stopGoText("NaN", "5", "1"), QStringLiteral("可靠性“NaN”")},
        {SamplingKind::StopGo, stopGoText("50", "5", "1"), QStringLiteral("可靠性“50”")},
        {SamplingKind::Attribute, attributeText("97.5", "0.25", "1"), QStringLiteral("可靠性“97.5”")},
        {SamplingKind::StopGo, stopGoText("99", "1", "0"), QStringLiteral("可靠性“99”")},
        {SamplingKind::Discovery, discoveryText("-95", "1.0", 3000), QStringLiteral("可靠性“-95”")},
        {SamplingKind::Discovery, discoveryText("NaN", "1.0", 3000), QStringLiteral("可靠性“NaN”")},
        {SamplingKind::Discovery, discoveryText("95", "1.0", 0), QStringLiteral("总体个数“0”")},
    };
    for (const Case &c : cases) {
        try {
            sampleSize(c.kind, c.text);
            ADD_FAILURE() << "accepted " << c.text.toStdString();
        } catch (const ConditionError &e) {
            EXPECT_TRUE(e.message().contains(c.names)) << e.message().toStdString();
        }
    }
}

TEST(SamplingTables, StopGoCellsFollowFromPoissonFactors)
{
    const QString rel[3] = {"97.5", "95", "90"};
    const double conf[3] = {0.975, 0.95, 0.90};
    // Factors printed that the Poisson bound does not give to rounding
    // (all within 1.0); the table is kept as documented.
    const QSet<QString> known = {"97.5/50", "95/9",  "95/13", "95/15", "95/17", "95/18", "95/31", "95/42",
                                 "95/46",   "90/12", "90/17", "90/18", "90/24", "90/26", "90/31", "90/32",
                                 "90/33",   "90/44", "90/48", "90/49"};
    for (int c = 0; c < 3; ++c) {
        for (int t = 1; t <= 10; ++t) {
            // m = 0 gives the minimum size, 100 × F0 ÷ t rounded up.
            const double f0 = tingzouYbrl(rel[c], "1", "0") / 100.0;
            EXPECT_EQ(tingzouYbrl(rel[c], num(t), "0"), int(std::ceil(100 * f0 / t - 1e-9))) << c << " t=" << t;
        }
        for (int m = 0; m <= 51; ++m) {
            // With t = 1 the size is F × 100, so F is recovered from it.
            const double f = tingzouYbrl(rel[c], "1", num(m)) / 100.0;
            const double bound = known.contains(rel[c] + "/" + num(m)) ? 1.0 : 0.15;
            EXPECT_NEAR(f, poissonUpper(m, conf[c]), bound) << rel[c].toStdString() << " m=" << m;
        }
    }
    // The PPS factors are the m = 0 bounds rounded up to a tenth.
    EXPECT_DOUBLE_EQ(ppsFactor("10"), std::ceil(poissonUpper(0, 0.90) * 10) / 10);
    EXPECT_DOUBLE_EQ(ppsFactor("5"), std::round(poissonUpper(0, 0.95) * 10) / 10);
    EXPECT_DOUBLE_EQ(ppsFactor("2.5"), std::ceil(poissonUpper(0, 0.975) * 10) / 10);
}

TEST(SamplingTables, DiscoveryDetectionMatchesHypergeometric)
{
    const int sizes[] = {50,  60,  70,  80,  90,  100, 120,  140,  160,  200,  240,  300, 340,
                         400, 460, 500, 600, 700, 800, 900, 1000, 1500, 2000, 2500, 3000};
    struct Class {
        qint64 n;       // a population of the class
        double model;   // population the figures are computed for; 0: binomial
    } classes[] = {{3000, 5000}, {6000, 10000}, {20000, 0}};
    // Cells whose printed figure the computation does not reproduce; kept.
    const QSet<QString> known = {"3000/2/140", "3000/2/160", "6000/0.1/2500", "6000/0.1/3000"};
    for (const Class &c : classes) {
        for (const QString &rate : discoveryRates(c.n)) {
            const double q = rate.toDouble() / 100;
            // Detection implied by the table: the size asked for reliability r
            // is the first whose figure reaches r.
            for (int i = 0; i < 25; ++i) {
                const double d = c.model > 0 ? detection(sizes[i], c.model, std::round(c.model * q))
                                             : 100 * (1 - std::pow(1 - q, sizes[i]));
                const int expect = std::min(99, int(std::lround(d)));
                if (known.contains(QStringLiteral("%1/%2/%3").arg(c.n).arg(rate).arg(sizes[i])))
                    continue;
                // The figure at size i lies in [size(r) ≤ sizes[i]] for r = expect ± 1.
                if (expect >= 2) {
                    int s = 0;
                    try {
                        s = faxianYbrl(QString::number(c.n), rate, num(expect - 1));
                    } catch (const ConditionError &) {
                        s = 99999;
                    }
                    EXPECT_LE(s, sizes[i]) << c.n << " " << rate.toStdString() << " n=" << sizes[i];
                }
                if (expect <= 98) {
                    int s = 99999;
                    try {
                        s = faxianYbrl(QString::number(c.n), rate, num(expect + 2));
                    } catch (const ConditionError &) {
                    }
                    EXPECT_GT(s, sizes[i]) << c.n << " " << rate.toStdString() << " n=" << sizes[i];
                }
            }
        }
    }
}

TEST(SamplingTables, AttributeBlocksAreOrderedAndMonotone)
{
    const QString rates[] = {"0.25", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5",
                             "5.0",  "5.5", "6.0", "6.5", "7.0", "7.5", "8.0", "8.5", "9.0", "9.5"};
    for (const QString &block : {QString("99"), QString("95"), QString("90")})
        for (int i = 0; i < 20; ++i)
            for (int t = 1; t <= 10; ++t) {
                const int s = shuxingYbrl(block, rates[i], num(t));
                EXPECT_LE(s, 1000);
                if (t > 1)
                    EXPECT_LE(s, shuxingYbrl(block, rates[i], num(t - 1))) << block.toStdString() << " " << i;
                if (i > 0)
                    EXPECT_GE(s, shuxingYbrl(block, rates[i - 1], num(t))) << block.toStdString() << " " << i;
            }
    // More confidence never draws a smaller sample, in any cell.
    for (int i = 0; i < 20; ++i)
        for (int t = 1; t <= 10; ++t) {
            EXPECT_LE(shuxingYbrl("90", rates[i], num(t)), shuxingYbrl("95", rates[i], num(t))) << i << " t=" << t;
            EXPECT_LE(shuxingYbrl("95", rates[i], num(t)), shuxingYbrl("99", rates[i], num(t))) << i << " t=" << t;
        }
    // Spot cells of each block, one per region of the table.
    EXPECT_EQ(shuxingYbrl("90", "4.5", "6"), 550);
    EXPECT_EQ(shuxingYbrl("95", "3.5", "5"), 650);
    EXPECT_EQ(shuxingYbrl("99", "5.5", "8"), 650);
    EXPECT_EQ(shuxingYbrl("99", "1.5", "8"), 120);
    EXPECT_EQ(shuxingYbrl("90", "1.0", "5"), 80);
    EXPECT_EQ(shuxingYbrl("95", "1.0", "5"), 100);
    EXPECT_EQ(shuxingYbrl("99", "1.0", "5"), 180);
}

// Cells against the AICPA attribute-sampling tables (sample sizes for
// tests of controls): the table's step is at or a little above the
// published size, never below it.
TEST(SamplingTables, AttributeCellsMatchPublishedTables)
{
    const struct {
        const char *reliability, *expected, *tolerable;
        int published;
    } cases[] = {
        {"90", "1.0", "5", 77},  {"90", "2.0", "5", 132}, {"90", "1.0", "4", 96},
        {"95", "1.0", "5", 93},  {"95", "2.0", "5", 181}, {"95", "1.0", "4", 156},
        {"95", "0.5", "3", 157},
    };
    for (const auto &c : cases) {
        const int cell = shuxingYbrl(c.reliability, c.expected, c.tolerable);
        EXPECT_GE(cell, c.published) << c.reliability << "/" << c.expected << "/" << c.tolerable;
        EXPECT_LE(cell, c.published * 1.12) << c.reliability << "/" << c.expected << "/" << c.tolerable;
    }
}

// Every cell is at least the binomial size at the confidence its block
// stands for, rounded up to the table's steps;
// 1000 stands for "a thousand or more". The listed cells lie above that
// rounding: more items than needed, never fewer.
TEST(SamplingTables, AttributeCellsCoverTheBinomialSize)
{
    const QString rates[] = {"0.25", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5",
                             "5.0",  "5.5", "6.0", "6.5", "7.0", "7.5", "8.0", "8.5", "9.0", "9.5"};
    const int steps[] = {40,  50,  60,  70,  80,  90,  100, 120, 140, 160, 180, 200, 220, 240, 260, 280,
                         300, 320, 340, 360, 380, 400, 460, 500, 550, 600, 650, 700, 800, 900, 1000};
    const QSet<QString> higher = {
        "90/1.5/3",  "90/1.5/4",  "90/1.5/6",  "90/3.0/6",  "90/3.0/8",  "90/3.5/7",  "90/3.5/8",  "90/3.5/10",
        "90/4.0/6",  "90/4.0/7",  "90/4.0/9",  "90/4.5/6",  "90/4.5/8",  "90/4.5/9",  "90/4.5/10", "90/5.5/7",
        "90/5.5/8",  "90/6.0/8",  "90/6.0/10", "90/6.5/10", "90/7.5/9",  "95/1.5/5",  "95/1.5/7",  "95/3.0/5",
        "95/3.0/7",  "95/3.0/10", "95/3.5/7",  "95/3.5/8",  "95/3.5/9",  "95/4.0/6",  "95/4.0/8",  "95/4.5/7",
        "95/4.5/9",  "95/6.5/10", "99/0.25/3", "99/1.5/4",  "99/1.5/10", "99/3.0/5",  "99/3.0/6",  "99/3.0/7",
        "99/3.0/9",  "99/3.5/6",  "99/3.5/7",  "99/3.5/10", "99/4.0/8",  "99/4.0/9",  "99/4.5/8",  "99/4.5/10",
        "99/5.5/10", "99/7.0/10"};
    const struct {
        const char *label;
        double confidence;
    } blocks[] = {{"90", 0.90}, {"95", 0.95}, {"99", 0.99}};
    for (const auto &b : blocks)
        for (const QString &rate : rates)
            for (int t = 1; t <= 10; ++t) {
                const int cell = shuxingYbrl(b.label, rate, num(t));
                const int n = binomialSize(b.confidence, t / 100.0, rate.toDouble() / 100);
                const int *step = std::lower_bound(std::begin(steps), std::end(steps), n);
                const int rounded = step == std::end(steps) ? 1000 : *step;
                const QString where = QStringLiteral("%1/%2/%3").arg(b.label, rate).arg(t);
                EXPECT_GE(cell, std::min(n, 1000)) << where.toStdString();
                if (higher.contains(where))
                    EXPECT_GT(cell, rounded) << where.toStdString();
                else
                    EXPECT_EQ(cell, rounded) << where.toStdString() << " binomial " << n;
            }
}

TEST(SamplingRandom, GeneratorStepsAndHighWordDraw)
{
    // Hand computation: state 1 → 134775814; 134775814 × 10 >> 32 = 0.
    SamplingRandom r(1);
    EXPECT_EQ(r.below(10), 0u);
    EXPECT_EQ(r.state(), 134775814u);
    const quint32 next = quint32(quint64(134775814u) * 134775813u + 1u);
    EXPECT_EQ(r.below(1000), quint32((quint64(next) * 1000) >> 32));
    SamplingRandom a(42), b(42);
    EXPECT_EQ(RandomDigits(a, 8), RandomDigits(b, 8));
    EXPECT_LT(timeOfDaySeed(), 86400000u);
}

TEST(SamplingRandom, DistinctNumbersCoverBothEndsAndRefuseTooMany)
{
    SamplingRandom r(7);
    const QVector<qint64> all = distinctRandom(r, 1, 5, 5);
    EXPECT_EQ(QSet<qint64>(all.begin(), all.end()), (QSet<qint64>{1, 2, 3, 4, 5}));
    QSet<qint64> seen;
    for (int i = 0; i < 200; ++i) {
        const QVector<qint64> one = distinctRandom(r, 10, 12, 1);
        seen.insert(one.first());
    }
    EXPECT_TRUE(seen.contains(12) && seen.contains(10));
    const QVector<qint64> some = distinctRandom(r, -1000, 1000000, 300);
    EXPECT_EQ(QSet<qint64>(some.begin(), some.end()).size(), 300);
    EXPECT_THROW(distinctRandom(r, 1, 5, 6), ConditionError);
}
