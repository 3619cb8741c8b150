/*
 * Works out audit sample sizes and draws random numbers. A sampling condition is stored as one
 * text: the four text builders write it, splitSamplingText takes the values out again, and
 * sampleSize passes them to the calculation for its kind, which is a formula for PPS, a table for
 * attribute and discovery sampling, and both for stop-or-go. Values outside the tables or ranges
 * are refused by throwing a ConditionError with a message for the user, never moved to the nearest
 * entry. Apart from that, drawRandomize takes distinct numbers or dates from distinctRandom and
 * stores them in a table of the project.
 */
#include "query/sampling.h"

#include "app/app_state.h"
#include "platform/db/jet_translator.h"
#include "platform/ui/range_spin_box.h"
#include "query/where_builder.h"

#include <QSet>
#include <QTime>
#include <cmath>
#include <iterator>

namespace ad::query {

namespace {

// Attribute sizes by confidence: [90 %, 95 %, 99 %][expected rate row][t − 1].
// Sizes grow with the confidence, as in the published attribute tables.
const double kExpectedRates[20] = {0.25, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5,
                                   5.0,  5.5, 6.0, 6.5, 7.0, 7.5, 8.0, 8.5, 9.0, 9.5};
// For 95 % reliability, an expected rate of 1.0 and a tolerable rate of 5, the entry is [1][2][4],
// which is 100. No entry is above 1000, so that value marks the top of the table.
const short kAttribute[3][20][10] = {
    {{400, 200, 140, 100, 80, 70, 60, 50, 50, 40},          {800, 200, 140, 100, 80, 70, 60, 50, 50, 40},
     {1000, 400, 180, 100, 80, 70, 60, 50, 50, 40},         {1000, 1000, 320, 180, 120, 90, 60, 50, 50, 40},
     {1000, 1000, 600, 200, 140, 90, 80, 50, 50, 40},       {1000, 1000, 1000, 360, 160, 120, 80, 70, 60, 40},
     {1000, 1000, 1000, 800, 260, 160, 100, 90, 60, 60},    {1000, 1000, 1000, 1000, 400, 200, 140, 100, 80, 70},
     {1000, 1000, 1000, 1000, 900, 300, 200, 100, 90, 70},  {1000, 1000, 1000, 1000, 1000, 550, 220, 160, 120, 80},
     {1000, 1000, 1000, 1000, 1000, 1000, 320, 160, 120, 80}, {1000, 1000, 1000, 1000, 1000, 1000, 600, 280, 160, 120},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 380, 200, 160}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 600, 260, 180},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 400, 200}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 800, 280},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 460}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 800},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}},
    {{650, 240, 160, 120, 100, 80, 70, 60, 60, 50},         {1000, 320, 160, 120, 100, 80, 70, 60, 60, 50},
     {1000, 600, 260, 160, 100, 80, 70, 60, 60, 50},        {1000, 1000, 400, 200, 160, 120, 90, 60, 60, 50},
     {1000, 1000, 900, 300, 200, 140, 90, 80, 70, 50},      {1000, 1000, 1000, 550, 240, 160, 120, 80, 70, 70},
     {1000, 1000, 1000, 1000, 400, 200, 160, 100, 90, 80},  {1000, 1000, 1000, 1000, 650, 280, 200, 140, 100, 80},
     {1000, 1000, 1000, 1000, 1000, 500, 240, 180, 100, 90}, {1000, 1000, 1000, 1000, 1000, 800, 360, 200, 160, 120},
     {1000, 1000, 1000, 1000, 1000, 1000, 500, 240, 160, 120}, {1000, 1000, 1000, 1000, 1000, 1000, 900, 360, 200, 160},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 550, 280, 180}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 400, 240},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 600, 300}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 460},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 650}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}},
    {{1000, 340, 240, 180, 140, 120, 100, 90, 80, 70},      {1000, 500, 280, 180, 140, 120, 100, 90, 80, 70},
     {1000, 1000, 400, 260, 180, 140, 100, 90, 80, 70},     {1000, 1000, 800, 360, 200, 180, 120, 120, 100, 90},
     {1000, 1000, 1000, 500, 300, 200, 140, 140, 100, 90},  {1000, 1000, 1000, 1000, 400, 240, 200, 160, 120, 100},
     {1000, 1000, 1000, 1000, 700, 360, 260, 160, 160, 100}, {1000, 1000, 1000, 1000, 1000, 550, 340, 200, 160, 140},
     {1000, 1000, 1000, 1000, 1000, 800, 400, 280, 200, 160}, {1000, 1000, 1000, 1000, 1000, 1000, 600, 380, 220, 200},
     {1000, 1000, 1000, 1000, 1000, 1000, 900, 460, 280, 200}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 650, 380, 280},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 500, 300}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 800, 400},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 600}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 800},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
     {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}}};

// Stop-or-go: minimum sizes [t − 1][97.5, 95, 90] and factors [m][…].
const short kStopGoMinimum[10][3] = {{370, 300, 240}, {185, 150, 120}, {124, 100, 80}, {93, 75, 60}, {74, 60, 48},
                                     {62, 50, 40},    {53, 43, 35},    {47, 38, 30},   {42, 34, 27}, {37, 30, 24}};
// The row is the number of expected errors itself, starting at 0, whereas the minimum sizes above
// are indexed by the tolerable rate less one. Columns run 97.5, 95, 90 in both tables, the reverse
// of the attribute blocks.
const double kStopGoFactor[52][3] = {
    {3.7, 3.0, 2.4},    {5.6, 4.8, 3.9},    {7.3, 6.3, 5.4},    {8.8, 7.8, 6.7},    {10.3, 9.2, 8.0},
    {11.7, 10.6, 9.3},  {13.1, 11.9, 10.6}, {14.5, 13.2, 11.8}, {15.8, 14.5, 13.0}, {17.1, 16.0, 14.3},
    {18.4, 17.0, 15.5}, {19.7, 18.3, 16.7}, {21.0, 19.5, 18.0}, {22.3, 21.0, 19.0}, {23.5, 22.0, 20.2},
    {24.7, 23.4, 21.4}, {26.0, 24.3, 22.6}, {27.3, 26.0, 23.8}, {28.5, 27.0, 25.0}, {29.6, 28.0, 26.0},
    {31.0, 29.0, 27.1}, {32.0, 30.3, 28.3}, {33.3, 31.5, 29.3}, {34.6, 32.6, 30.5}, {35.7, 33.8, 31.4},
    {37.0, 35.0, 32.7}, {38.1, 36.1, 34.0}, {39.4, 37.3, 35.0}, {40.5, 38.5, 36.1}, {41.7, 39.6, 37.2},
    {42.9, 40.7, 38.4}, {44.0, 42.0, 39.1}, {45.1, 43.0, 40.3}, {46.3, 44.2, 41.5}, {47.5, 45.3, 42.7},
    {48.8, 46.4, 43.8}, {49.9, 47.6, 45.0}, {51.0, 48.7, 46.1}, {52.1, 49.8, 47.2}, {53.4, 51.0, 48.3},
    {54.5, 52.0, 49.4}, {55.6, 53.2, 50.5}, {56.8, 54.5, 51.6}, {58.0, 55.5, 52.6}, {59.0, 56.6, 54.0},
    {60.3, 57.7, 55.0}, {61.4, 59.0, 56.0}, {62.6, 60.0, 57.0}, {63.7, 61.1, 58.0}, {64.8, 62.2, 59.7},
    {65.0, 63.3, 60.4}, {67.0, 64.5, 61.5}};

// Discovery: sizes, rates by class, detection [class][size][rate].
const short kDiscoverySizes[25] = {50,  60,  70,  80,  90,  100, 120,  140,  160,  200,  240,  300, 340,
                                   400, 460, 500, 600, 700, 800, 900, 1000, 1500, 2000, 2500, 3000};
// The same rate can sit in different columns: 1.0 is column 5 in class 0 but column 6 in classes 1
// and 2. The class must therefore be known before a rate is looked up, and the columns of
// kDetection must follow this order.
const double kDiscoveryRates[3][8] = {{0.3, 0.4, 0.5, 0.6, 0.8, 1.0, 1.5, 2.0},
                                      {0.1, 0.2, 0.3, 0.4, 0.5, 0.75, 1.0, 2.0},
                                      {0.01, 0.05, 0.1, 0.2, 0.3, 0.5, 1.0, 2.0}};
// The printed table leaves class 1, 0.5 %, 700 items blank; 98 is what the
// hypergeometric detection that gives its neighbours yields there.
const unsigned char kDetection[3][25][8] = {
    {{14, 18, 22, 26, 33, 40, 53, 64}, {17, 21, 26, 30, 38, 45, 60, 70}, {19, 25, 30, 35, 43, 51, 66, 76},
     {22, 28, 33, 38, 48, 56, 70, 80}, {24, 31, 37, 42, 52, 60, 75, 84}, {26, 33, 40, 46, 56, 64, 78, 87},
     {31, 39, 46, 52, 62, 70, 84, 91}, {35, 43, 51, 57, 68, 76, 88, 96}, {39, 48, 56, 62, 73, 80, 91, 98},
     {46, 56, 64, 71, 81, 87, 95, 99}, {52, 63, 71, 77, 86, 92, 98, 99}, {61, 71, 79, 84, 92, 96, 99, 99},
     {65, 76, 83, 88, 94, 97, 99, 99}, {71, 81, 88, 92, 96, 98, 99, 99}, {77, 86, 91, 95, 98, 99, 99, 99},
     {79, 88, 93, 96, 99, 99, 99, 99}, {85, 92, 96, 98, 99, 99, 99, 99}, {90, 95, 98, 99, 99, 99, 99, 99},
     {93, 97, 99, 99, 99, 99, 99, 99}, {95, 98, 99, 99, 99, 99, 99, 99}, {97, 99, 99, 99, 99, 99, 99, 99},
     {99, 99, 99, 99, 99, 99, 99, 99}, {99, 99, 99, 99, 99, 99, 99, 99}, {99, 99, 99, 99, 99, 99, 99, 99},
     {99, 99, 99, 99, 99, 99, 99, 99}},
    {{5, 10, 14, 18, 22, 31, 40, 64},  {6, 11, 17, 21, 26, 36, 45, 70},  {7, 13, 19, 25, 30, 41, 51, 76},
     {8, 15, 21, 28, 33, 45, 55, 80},  {9, 17, 24, 30, 36, 49, 60, 84},  {10, 18, 26, 33, 40, 53, 64, 87},
     {11, 21, 30, 38, 45, 60, 70, 91}, {13, 25, 35, 43, 51, 65, 76, 94}, {15, 28, 38, 48, 55, 70, 80, 96},
     {18, 33, 45, 56, 64, 78, 87, 98}, {22, 39, 52, 62, 70, 84, 91, 99}, {26, 46, 60, 70, 78, 90, 95, 99},
     {29, 50, 65, 75, 82, 93, 97, 99}, {34, 56, 71, 81, 87, 95, 98, 99}, {38, 61, 76, 85, 91, 97, 99, 99},
     {40, 64, 79, 87, 92, 98, 99, 99}, {46, 71, 84, 92, 96, 99, 99, 99}, {52, 77, 89, 95, 97, 99, 99, 99},
     {57, 81, 92, 96, 98, 99, 99, 99}, {61, 85, 94, 98, 99, 99, 99, 99}, {65, 88, 96, 99, 99, 99, 99, 99},
     {80, 96, 99, 99, 99, 99, 99, 99}, {89, 99, 99, 99, 99, 99, 99, 99}, {99, 99, 99, 99, 99, 99, 99, 99},
     {99, 99, 99, 99, 99, 99, 99, 99}},
    {{0, 2, 5, 9, 14, 22, 39, 64},     {1, 3, 6, 11, 16, 26, 45, 70},    {1, 3, 7, 13, 19, 30, 51, 76},
     {1, 4, 8, 15, 21, 33, 55, 80},    {1, 4, 9, 16, 24, 36, 60, 84},    {1, 5, 10, 18, 26, 39, 63, 87},
     {1, 6, 11, 21, 30, 45, 70, 91},   {1, 7, 13, 24, 34, 50, 76, 94},   {2, 8, 15, 27, 38, 55, 80, 96},
     {2, 10, 18, 33, 45, 63, 87, 98},  {2, 11, 21, 38, 51, 70, 91, 99},  {3, 14, 26, 45, 59, 78, 95, 99},
     {3, 16, 29, 49, 64, 82, 97, 99},  {4, 18, 33, 55, 70, 87, 98, 99},  {5, 21, 37, 60, 75, 90, 99, 99},
     {5, 22, 39, 63, 78, 92, 99, 99},  {6, 26, 45, 70, 84, 95, 99, 99},  {7, 30, 50, 75, 88, 97, 99, 99},
     {8, 33, 55, 80, 91, 98, 99, 99},  {9, 36, 59, 83, 93, 99, 99, 99},  {10, 39, 63, 86, 95, 99, 99, 99},
     {14, 53, 78, 95, 99, 99, 99, 99}, {18, 63, 86, 98, 99, 99, 99, 99}, {22, 71, 92, 99, 99, 99, 99, 99},
     {26, 78, 95, 99, 99, 99, 99, 99}}};

ConditionError refuse(const QString &text)
{
    return ConditionError(text);
}

// Lets "1", "1.0" and "1.00" all find the same table entry. The closest two rates in any row of
// the tables are 0.04 apart, so the tolerance can't match two of them.
bool sameNumber(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// "5" is accepted but "5.0" is not, and a number too large for 64 bits gives no value either.
std::optional<qint64> whole(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The tables cover the ranges exactly.
static_assert(std::size(kStopGoMinimum) == kTolerableRateRange.high);
// Only the upper ends are tied to the tables here. The lookups use the error count as an index and
// the tolerable rate less one, so the ranges must not start below 0 and 1 respectively.
static_assert(std::size(kStopGoFactor) == kExpectedErrorsRange.high + 1);
static_assert(std::size(kAttribute[0][0]) == kTolerableRateRange.high);

// A whole number within its range, or a refusal naming the parameter.
qint64 wholeIn(const QString &text, SamplingRange range, const QString &parameter)
{
    const std::optional<qint64> v = whole(text);
    // Both ends are allowed. Blank text, a decimal and a number outside the range all end in the
    // same refusal.
    if (!v || *v < range.low || *v > range.high)
        throw refuse(ui::wholeRangeProblem(parameter, text, range.low, range.high));
    return *v;
}

// The limits belong to the higher class: 4999 is class 0, 5000 is class 1 and 10000 is class 2.
int discoveryClass(qint64 n)
{
    return n < 5000 ? 0 : n < 10000 ? 1 : 2;
}

QString fixed2(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

// The enum value is used as an index into samplingOperators(), so the two must keep the same
// order. samplingKindOf relies on the same order in the other direction.
QString samplingWord(SamplingKind kind)
{
    return samplingOperators().at(int(kind));
}

// An unknown word gives no kind and not an error, so the caller can tell a sampling condition from
// an ordinary one.
std::optional<SamplingKind> samplingKindOf(const QString &word)
{
    const qsizetype i = samplingOperators().indexOf(word.trimmed());
    return i < 0 ? std::nullopt : std::optional<SamplingKind>(SamplingKind(i));
}

// Splits by the position of each "=" and never checks the names before them, so the order written
// by the text builders is what gives v1, v2 and v3 their meaning. "可靠性=95%,允许错误率=5%,估计错误数=2" gives
// "95", "5" and "2". Parts that aren't there stay empty, and the size functions then refuse them.
SamplingValues splitSamplingText(SamplingKind kind, const QString &text)
{
    SamplingValues v;
    const qsizetype e1 = text.indexOf('=');
    if (e1 < 0)
        return v;
    const qsizetype p1 = text.indexOf('%', e1 + 1);
    // A length of -1 makes mid() take the rest of the text, which covers a value with no percent
    // sign after it.
    v.v1 = text.mid(e1 + 1, p1 < 0 ? -1 : p1 - e1 - 1);
    const qsizetype e2 = text.indexOf('=', e1 + 1);
    if (e2 < 0)
        return v;
    if (kind == SamplingKind::Pps) {
        v.v2 = text.mid(e2 + 1);
        // The second value is the last one for PPS, so it is cut to the end of the text and its
        // closing percent sign removed. The text must end right at that sign.
        v.v2.chop(1);
        return v;
    }
    const qsizetype p2 = text.indexOf('%', e2 + 1);
    v.v2 = text.mid(e2 + 1, p2 < 0 ? -1 : p2 - e2 - 1);
    const qsizetype e3 = text.indexOf('=', e2 + 1);
    if (e3 < 0)
        return v;
    v.v3 = text.mid(e3 + 1);
    // Only the attribute text ends in a percent sign. The third value of the other two kinds is a
    // plain count, and chopping it would lose a digit.
    if (kind == SamplingKind::Attribute)
        v.v3.chop(1);
    return v;
}

QString ppsText(const QString &risk, const QString &error)
{
    // Both values go into one arg() call, so a percent sign followed by a digit inside a value
    // isn't taken for a placeholder.
    return QStringLiteral("风险=%1%,误差=%2%").arg(risk, error);
}

// Expected rate before tolerable rate, the order in which shuxingYbrl takes them.
QString attributeText(const QString &reliability, const QString &expected, const QString &tolerable)
{
    return QStringLiteral("可靠性=%1%,估计错误率=%2%,允许错误率=%3%").arg(reliability, expected, tolerable);
}

// Here the tolerable rate comes second and the error count last, without a percent sign.
QString stopGoText(const QString &reliability, const QString &tolerable, const QString &errors)
{
    return QStringLiteral("可靠性=%1%,允许错误率=%2%,估计错误数=%3").arg(reliability, tolerable, errors);
}

QString discoveryText(const QString &reliability, const QString &rate, qint64 population)
{
    // The first call fills the two texts and the second puts the number into the remaining %3.
    return QStringLiteral("可靠性=%1%,允许错误率=%2%,总体个数=%3").arg(reliability, rate).arg(population);
}

// Compares text, not numbers, so "5" is known but "5.0" is refused. The factors equal the no-error
// row of the stop-or-go factors for 90, 95 and 97.5 % reliability.
double ppsFactor(const QString &risk)
{
    const QString r = risk.trimmed();
    if (r == "10")
        return 2.4;
    if (r == "5")
        return 3.0;
    if (r == "2.5")
        return 3.7;
    throw refuse(QStringLiteral("PPS抽样的风险“%1”有误：只能是10、5或2.5").arg(risk));
}

// Returns the size unrounded: risk 5 with an error of 2.5 gives 3.0 ÷ 2.5 × 100 = 120. sampleSize
// does the rounding.
double ppsSize(const QString &risk, const QString &error)
{
    const double factor = ppsFactor(risk);
    // A decimal as a stored condition may hold it (2.5); the windows offer
    // whole numbers of the same range.
    const std::optional<double> e = number(error);
    // The error is the divisor below, so its range must stay above zero.
    if (!e || *e < kPpsErrorRange.low || *e > kPpsErrorRange.high)
        throw refuse(QStringLiteral("PPS抽样的误差“%1”有误：应为%2到%3之间的数")
                         .arg(error)
                         .arg(kPpsErrorRange.low)
                         .arg(kPpsErrorRange.high));
    return factor / *e * 100;
}

// Finds the expected rate's row, the tolerable rate's column and the reliability's block, then
// reads the size directly. Nothing is interpolated, so an expected rate of 1.2 is refused.
int shuxingYbrl(const QString &r, const QString &p, const QString &t)
{
    const std::optional<double> rate = number(p);
    int row = -1;
    // With unreadable text the loop doesn't run at all, and row stays -1 for the same refusal as
    // an unlisted rate.
    for (int i = 0; rate && i < 20; ++i)
        if (sameNumber(*rate, kExpectedRates[i]))
            row = i;
    if (row < 0)
        throw refuse(QStringLiteral("属性抽样的估计错误率“%1”有误：只能是0.25、0.5、1.0、1.5…9.5之一").arg(p));
    const qint64 col = wholeIn(t, kTolerableRateRange, QStringLiteral("属性抽样的允许错误率"));
    // Only the table's own reliabilities: anything else would quietly read
    // the 90% block.
    const QString rel = r.trimmed();
    if (rel != "99" && rel != "95" && rel != "90")
        throw refuse(QStringLiteral("属性抽样的可靠性“%1”有误：只能是99、95或90").arg(r));
    const int block = rel == "90" ? 0 : rel == "95" ? 1 : 2;
    // Tolerable rates start at 1 and columns at 0, so a rate of 5 reads column 4.
    return kAttribute[block][row][col - 1];
}

// Takes the larger of a table minimum and a calculated size. At 95 % with a tolerable rate of 5
// and 2 expected errors, the minimum is 60 and the factor 6.3; 6.3 ÷ 60 × 100 = 10.5 is above 5,
// so the size becomes 6.3 ÷ 5 × 100 = 126.
int tingzouYbrl(const QString &r, const QString &t, const QString &m)
{
    const QString rel = r.trimmed();
    if (rel != "97.5" && rel != "95" && rel != "90")
        throw refuse(QStringLiteral("停走抽样的可靠性“%1”有误：只能是97.5、95或90").arg(r));
    const int col = rel == "97.5" ? 0 : rel == "95" ? 1 : 2;
    const qint64 tol = wholeIn(t, kTolerableRateRange, QStringLiteral("停走抽样的允许错误率"));
    const qint64 errors = wholeIn(m, kExpectedErrorsRange, QStringLiteral("停走抽样的估计错误数"));
    const int n0 = kStopGoMinimum[tol - 1][col];
    const double f = kStopGoFactor[errors][col];
    // The right side is the error rate that the minimum sample can still assure. If the tolerable
    // rate reaches it, the minimum is enough: a factor of 3.0 over 60 items gives 5, which
    // satisfies a tolerable rate of 5.
    if (double(tol) >= f / n0 * 100)
        return n0;
    // Rounded to 15 digits first, so 4.8 ÷ 5 × 100 gives 96, not 95.
    const double size = QString::number(f / double(tol) * 100, 'g', 15).toDouble();
    // Fractions are dropped here, while PPS rounds up: 9.2 ÷ 6 × 100 = 153.33 gives 153.
    return int(std::floor(size));
}

// Lists the rates that faxianYbrl accepts for a population of n. When n moves into another class,
// a rate picked from the old list may no longer be valid.
QStringList discoveryRates(qint64 n)
{
    QStringList out;
    for (double q : kDiscoveryRates[discoveryClass(n)])
        out << QString::number(q);
    return out;
}

// Picks the class from the population, the column from the rate, and then the smallest listed size
// that detects with the wanted reliability. For 8000 items, a rate of 1 and 95 %, class 1 and
// column 6 first reach 95 at 300 items.
int faxianYbrl(const QString &n, const QString &q, const QString &r)
{
    const std::optional<qint64> population = whole(n);
    if (!population || *population < 1)
        throw refuse(QStringLiteral("发现抽样的总体个数“%1”有误：应为正整数").arg(n));
    const int cls = discoveryClass(*population);
    const std::optional<double> rate = number(q);
    int col = -1;
    for (int i = 0; rate && i < 8 && col < 0; ++i)
        if (sameNumber(*rate, kDiscoveryRates[cls][i]))
            col = i;
    // The message lists the rates for this population's class, since a rate refused here may be
    // valid for another population.
    if (col < 0)
        throw refuse(QStringLiteral("发现抽样的允许错误率“%1”有误：总体个数为%2时只能是%3之一")
                         .arg(q)
                         .arg(*population)
                         .arg(discoveryRates(*population).join(QStringLiteral("、"))));
    const qint64 rel = wholeIn(r, kDiscoveryReliabilityRange, QStringLiteral("发现抽样的可靠性"));
    // Sizes are in rising order, so the first row that reaches the reliability is the smallest
    // sample. Reordering the rows would break this.
    for (int i = 0; i < 25; ++i)
        if (kDetection[cls][i][col] >= rel)
            return kDiscoverySizes[i];
    // Even the largest sample can fall short: in class 2 a rate of 0.01 % reaches just 26 % at
    // 3000 items. The message gives the reliability that can be had.
    throw refuse(QStringLiteral("发现抽样的可靠性“%1%”达不到：允许错误率%2%时抽样3000个也只有%3%")
                     .arg(r, q)
                     .arg(kDetection[cls][24][col]));
}

// Turns a stored condition into a number of items. Refusals from the chosen calculation pass
// through to the caller.
int sampleSize(SamplingKind kind, const QString &text)
{
    const SamplingValues v = splitSamplingText(kind, text);
    switch (kind) {
    case SamplingKind::Pps:
        // Rounded up so the sample is never smaller than the formula asks: 3.7 ÷ 3 × 100 = 123.33
        // gives 124.
        return int(std::ceil(ppsSize(v.v1, v.v2)));
    case SamplingKind::Attribute:
        return shuxingYbrl(v.v1, v.v2, v.v3);
    case SamplingKind::StopGo:
        return tingzouYbrl(v.v1, v.v2, v.v3);
    case SamplingKind::Discovery:
        // The arguments are reversed on purpose: the text holds reliability, rate, population,
        // while faxianYbrl takes population, rate, reliability.
        return faxianYbrl(v.v3, v.v2, v.v1);
    }
    return 0;
}

// Milliseconds since midnight, at most 86399999, which fits 32 bits. The same moment on another
// day gives the same seed, and so the same draw from the same settings.
quint32 timeOfDaySeed()
{
    const QTime t = QTime::currentTime();
    return quint32(((t.hour() * 60 + t.minute()) * 60 + t.second()) * 1000 + t.msec());
}

// Returned as text because leading zeros count: a length of 4 may give "0072". A length of 0 or
// less gives an empty string.
QString RandomDigits(SamplingRandom &random, int length)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar('0' + int(random.below(10)));
    return s;
}

// Returns the numbers in the order drawn, not sorted. The bounds may come in either order and both
// can be drawn. The result depends only on the generator's state and the arguments, so changing
// the number or order of below() calls changes what a given seed produces.
QVector<qint64> distinctRandom(SamplingRandom &random, qint64 from, qint64 to, int count)
{
    if (to < from)
        std::swap(from, to);
    // The width in unsigned arithmetic: any two 64-bit bounds fit.
    const quint64 width = quint64(to) - quint64(from);
    // The generator takes its limit as 32 bits. A width one less than this bound gives a span of
    // 4294967295, the largest that still fits.
    if (width >= quint64(0xffffffffULL))
        throw refuse(QStringLiteral("随机数的范围太大：最多4294967295个数"));
    const qint64 span = qint64(width) + 1;
    // Without this check the loop at the end would never finish, as it would be looking for more
    // different numbers than exist.
    if (count < 0 || count > span)
        throw refuse(QStringLiteral("%1到%2之间只有%3个数，产生不了%4个不同的随机数").arg(from).arg(to).arg(span).arg(count));
    QVector<qint64> out;
    QSet<qint64> seen;
    // A dense request is a partial shuffle, so it never waits for the last misses.
    if (count > span / 2) {
        // Slot i is swapped with itself or a later slot, so the slots already passed are final and
        // no number comes twice. With a span of 10, a count of 6 comes here and a count of 5
        // doesn't. The array holds less than twice the numbers asked for.
        QVector<qint64> all(span);
        for (qint64 i = 0; i < span; ++i)
            all[i] = from + i;
        for (int i = 0; i < count; ++i) {
            const qint64 j = i + random.below(quint32(span - i));
            std::swap(all[i], all[j]);
            out << all[i];
        }
        return out;
    }
    // At most half of the range is wanted here, so each try finds a new number at least half the
    // time.
    while (out.size() < count) {
        const qint64 k = from + random.below(quint32(span));
        if (!seen.contains(k)) {
            seen.insert(k);
            out << k;
        }
    }
    return out;
}

// Draws first and writes afterwards, so a refused request leaves the earlier wrandomize1 as it
// was. The numbers are returned as well as stored, in the same order.
QVector<qint64> drawRandomize(db::Database &project, const RandomDraw &draw, quint32 seed,
                              const std::function<void(int percent)> &progress)
{
    SamplingRandom random(seed);
    QVector<qint64> values;
    if (draw.dates) {
        QDate a = draw.fromDate, b = draw.toDate;
        if (!a.isValid() || !b.isValid())
            throw refuse(QStringLiteral("请输入正确的日期!"));
        if (b < a)
            std::swap(a, b);
        // Draws day offsets from the earlier date, both end dates included, so the days are
        // distinct and always real calendar dates.
        for (qint64 d : distinctRandom(random, 0, a.daysTo(b), draw.count)) {
            const QDate day = a.addDays(d);
            // Stores a date as a number, year first: 5 March 2024 becomes 20240305, so sorting by
            // number sorts by date.
            values << qint64(day.year()) * 10000 + day.month() * 100 + day.day();
        }
    } else {
        values = distinctRandom(random, draw.from, draw.to, draw.count);
    }
    // The drop, the new table and all inserts are committed together. The progress callback runs
    // while this transaction is still open.
    db::Transaction tx(project);
    project.exec("DROP TABLE IF EXISTS wrandomize1");
    // A fresh table starts AutoNo at 1 again, so it gives each number's place in the draw.
    project.exec("CREATE TABLE wrandomize1 (AutoNo INTEGER PRIMARY KEY AUTOINCREMENT, Numb INTEGER)");
    auto put = project.prepare("INSERT INTO wrandomize1 (Numb) VALUES (?1)");
    const qint64 count = values.size();
    int shown = -1;
    for (qint64 i = 0; i < count; ++i) {
        put.bindAll({values[i]});
        put.run();
        // SQLite doesn't accept new bindings on a statement that has been stepped until it is
        // reset.
        put.reset();
        // Counts the row just written: three rows report 33, 66 and 100. With no values the loop
        // isn't entered, so count is never zero here.
        const int percent = int((i * 100 + 100) / count);
        // Reports only when the whole percentage changes, so a draw of many thousand rows makes
        // about a hundred calls. Starting from -1 lets a first value of 0 through.
        if (progress && percent != shown)
            progress(shown = percent);
    }
    tx.commit();
    return values;
}

} // namespace ad::query
