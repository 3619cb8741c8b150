#pragma once

#include "analysis/tool_frame.h"

class QLabel;
class QLineEdit;

namespace ad::analysis {

// "坏帐准备检查": the required bad-debt provision against the booked one,
// month by month through a year.
class TWhzzbjc : public AnalysisWindow {
    Q_OBJECT
public:
    explicit TWhzzbjc(db::DatabasePtr project, QWidget *parent = nullptr);

    void queryClick();  // 查询

    ResultGrid *grid() const { return m_grid; }
    QLineEdit *yearEdit() const { return m_year; }
    QLineEdit *rateEdit() const { return m_rate; }
    QLabel *statusBar() const { return m_status; }

private:
    ResultGrid *m_grid;
    QLineEdit *m_year, *m_rate;
    QLabel *m_status;
};

} // namespace ad::analysis
