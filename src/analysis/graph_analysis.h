#pragma once
// The month-by-month figures of chosen accounts from the monthly ledger FLZ,
// for the charts of the graph analysis: the months offered and chosen
// (flzyfzb2, mode in flzyfzb3), the analysis data zzbfxk1, the accounts to
// chart zzbfxk5 with their side, and the chart data zzbfxk6.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::analysis {

struct GraphError {
    QString message;
};

enum class ChartKind { Pie, Line, Bar };  // 饼图 曲线 柱型
enum class GraphMeasure { Balance, Movement };  // 期末余额, 月发生额 (or 累计发生额)

struct ChartSeries {
    QString title;  // code, " ", name
    QString side;   // 借 / 贷
    QStringList labels;
    QVector<qint64> values;  // rounded to whole yuan
};

struct ChartData {
    QString title;
    ChartKind kind = ChartKind::Line;
    QVector<ChartSeries> series;
};

class GraphAnalysis {
public:
    explicit GraphAnalysis(db::Database &project) : m_db(project) {}

    bool hasLedgerMonths();
    bool hasOfferedMonths();

    // The month chooser.
    struct Month {
        QString yf;
        QString zyesno;  // '1' chosen, '2' not, empty just added
    };
    void addMissingMonths();
    QVector<Month> offeredMonths();
    void setChosen(const QString &yf, bool chosen);
    bool multiYear();
    void chooseMultiYear();  // 多年度: the last month of each year, cumulative
    void chooseOneYear();    // 一年: every month of the latest year
    QStringList chosenMonths();

    // 生成分析数据.
    void generateData(const std::function<void(int)> &gauge = {});
    bool dataIsCumulative();
    bool hasData();

    // The accounts to chart.
    struct Account {
        QString kmbh;
        QString side;
    };
    QVector<Account> accounts();
    void addAccount(const QString &code, bool withSubAccounts);
    void removeAccount(const QString &kmbh);
    void clearAccounts();
    void addAllAccounts();
    void setSide(const QString &kmbh, const QString &side);

    // 生成图形: rebuilds zzbfxk6 from `start` to `end` (chosen months; empty
    // for the first / last) and returns what the chart shows.
    ChartData chart(const QString &start, const QString &end, GraphMeasure measure, ChartKind kind);

private:
    db::Database &m_db;
};

} // namespace ad::analysis
