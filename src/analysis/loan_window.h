#pragma once

#include "analysis/tool_frame.h"

#include <optional>

class QLineEdit;
class QPushButton;

namespace ad::analysis {

// "贷款利息计算": the loans of LDKLX with their interest, an entry panel for
// a new loan or the one double-clicked, and the recomputation of all.
class Tdklxf : public AnalysisWindow {
    Q_OBJECT
public:
    explicit Tdklxf(db::DatabasePtr project, QWidget *parent = nullptr);

    void showList(std::optional<int> current = std::nullopt);
    void clearClick();     // 清除
    void estimateClick();  // 测算
    void confirmClick();   // 确认
    void deleteClick();    // 删除
    void refreshClick();   // 刷新
    void editRow(int row); // double click

    ResultGrid *grid() const { return m_grid; }
    QLineEdit *amountEdit() const { return m_amount; }
    QLineEdit *annualEdit() const { return m_annual; }
    QLineEdit *monthlyEdit() const { return m_monthly; }
    QLineEdit *startEdit() const { return m_start; }
    QLineEdit *endEdit() const { return m_end; }
    QLineEdit *interestEdit() const { return m_interest; }
    std::optional<int> editing() const { return m_editing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void writeCell(int row, const QString &column, const QVariant &value);
    QString dateFieldName(const QLineEdit *e) const;
    void clearFigures();  // 利息额, and 月利率 where 年利率 gives it

    ResultGrid *m_grid;
    QLineEdit *m_amount, *m_annual, *m_monthly, *m_start, *m_end, *m_interest;
    std::optional<int> m_editing;
};

} // namespace ad::analysis
