#pragma once

#include <functional>

#include "platform/db/database.h"
#include "query/query_engine.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace ad::query {

enum class SamplingKind { Pps, Attribute, StopGo, Discovery };

// The kind word of a sampling row ("PPS", "属性抽样", …) and back.
QString samplingWord(SamplingKind kind);
std::optional<SamplingKind> samplingKindOf(const QString &word);

// The three values of a parameter text, found by position as every run
// reads them; the labels are not read.
struct SamplingValues {
    QString v1, v2, v3;
};
SamplingValues splitSamplingText(SamplingKind kind, const QString &text);

// Parameter texts as the front end and the dialogs write them.
QString ppsText(const QString &risk, const QString &error);
QString attributeText(const QString &reliability, const QString &expected, const QString &tolerable);
QString stopGoText(const QString &reliability, const QString &tolerable, const QString &errors);
QString discoveryText(const QString &reliability, const QString &rate, qint64 population);

// The whole-number parameters' ranges: what the windows offer and what every
// run (windows and adtool alike) accepts.
struct SamplingRange {
    int low, high;
};
inline constexpr SamplingRange kPpsErrorRange{1, 10};            // PPS 误差 %
inline constexpr SamplingRange kTolerableRateRange{1, 10};       // 允许错误率 % (attribute, stop-or-go)
inline constexpr SamplingRange kExpectedErrorsRange{0, 51};      // 估计错误数 (stop-or-go)
inline constexpr SamplingRange kDiscoveryReliabilityRange{1, 100};  // 可靠性 % (discovery)

// Sample sizes. Each checks its values and throws ConditionError with a
// message naming the one it refuses; none reads outside its table.
double ppsFactor(const QString &risk);                                        // 2.4, 3.0, 3.7
double ppsSize(const QString &risk, const QString &error);                     // factor ÷ e × 100
int shuxingYbrl(const QString &r, const QString &p, const QString &t);         // attribute
int tingzouYbrl(const QString &r, const QString &t, const QString &m);         // stop-or-go
int faxianYbrl(const QString &n, const QString &q, const QString &r);          // discovery
// The eight rates of the population class of n.
QStringList discoveryRates(qint64 n);
// The size of any kind from its parameter text.
int sampleSize(SamplingKind kind, const QString &text);

// The 32-bit linear congruential generator of the runs.
class SamplingRandom {
public:
    explicit SamplingRandom(quint32 seed) : m_state(seed) {}
    // A whole number 0 ≤ k < n.
    quint32 below(quint32 n)
    {
        m_state = m_state * 134775813u + 1u;
        return quint32((quint64(m_state) * n) >> 32);
    }
    quint32 state() const { return m_state; }

private:
    quint32 m_state;
};
// ((hour × 60 + minute) × 60 + second) × 1000 + millisecond, local time.
quint32 timeOfDaySeed();
// L decimal digits drawn uniformly.
QString RandomDigits(SamplingRandom &random, int length);

// Distinct random numbers from..to (both ends can be drawn); throws
// ConditionError when the range holds fewer than `count` numbers.
QVector<qint64> distinctRandom(SamplingRandom &random, qint64 from, qint64 to, int count);

// One draw of the random-number tool: distinct numbers from..to, or
// distinct dates written yyyymmdd, kept in the project table wrandomize1
// (AutoNo in drawing order, Numb) and returned in drawing order.
struct RandomDraw {
    bool dates = false;
    qint64 from = 0, to = 0;
    QDate fromDate, toDate;
    int count = 0;
};
QVector<qint64> drawRandomize(db::Database &project, const RandomDraw &draw, quint32 seed,
                              const std::function<void(int percent)> &progress = {});

// What the last run drew, for adtool and the front end.
struct SamplingReport {
    SamplingKind kind = SamplingKind::Pps;
    QString text;        // the parameter text as stored
    QString table;       // the sample table
    QString knamec;      // the registered sample target
    qint64 population = 0;
    double size = 0;     // PPS: factor ÷ e × 100, not rounded
    double interval = 0; // PPS
    qint64 start = 0;    // PPS random start
    quint32 seed = 0;
};

// The four runs behind the query engine's sampling hook. A run checks its
// parameters first and either makes and registers its sample whole or
// leaves the project as it was, throwing ConditionError.
class SamplingEngine {
public:
    // The seed of the next run; the time of day when none is set.
    static std::optional<quint32> &nextSeed();
    static const SamplingReport &lastReport();
    // Fills Tzqueryrunf1::samplingRun().
    static void install();

    static SamplingOutcome run(db::Database &project, const SamplingRequest &request);
};

} // namespace ad::query
