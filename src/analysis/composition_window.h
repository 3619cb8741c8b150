#pragma once

#include "analysis/composition_analysis.h"
#include "analysis/tool_frame.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace ad::analysis {

class JudgedLinesModel;

// "银行存款金额构成分析": the report of where bank receipts came from or
// payments went, and the lines of the vouchers the auditor judges.
class Tquxiangf : public AnalysisWindow {
    Q_OBJECT
public:
    explicit Tquxiangf(db::DatabasePtr project, QWidget *parent = nullptr);

    void setDates(const QString &from, const QString &to);
    void setSide(BankSide side);
    bool query();   // 查询; false when nothing was found
    void update();  // 更新
    // Ticks or clears the 选择 of a line of the lower grid (its row).
    void tickLine(int row, bool on);

    const CompositionAnalysis &analysis() const { return m_analysis; }
    ResultGrid *reportGrid() const { return m_report; }
    ResultGrid *judgedGrid() const { return m_judged; }
    QPushButton *updateButton() const { return m_update; }

private:
    void showTables();
    void GetProjectDate();
    void say(const QString &text);

    CompositionAnalysis m_analysis;
    QLineEdit *m_from, *m_to;
    QRadioButton *m_debit, *m_credit;
    ResultGrid *m_report, *m_judged;
    JudgedLinesModel *m_ticks;
    QVector<qint64> m_rowids;
    QLabel *m_judgedLabel;
    QPushButton *m_update;
    QStatusBar *m_status;
};

} // namespace ad::analysis
