#pragma once

#include "analysis/negative_analysis.h"
#include "analysis/tool_frame.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace ad::analysis {

// "负值": voucher lines with a negative amount, the filter panel and the
// statistics.
class Twfuzhif : public AnalysisWindow {
    Q_OBJECT
public:
    explicit Twfuzhif(db::DatabasePtr project, QWidget *parent = nullptr);

    void setDates(const QString &from, const QString &to);
    void MainQuery();        // 查询
    void AllConditions();    // the filtered list from the panel's state
    void showSameVoucher();  // 同张凭证 ticked
    // 统计分析: NewFuZhi, then a new statistics window (returned).
    QWidget *Analyse();

    // The panel's controls, as a user sets them.
    void setShowDebit(bool on);
    void setShowCredit(bool on);
    void chooseRange(NegativeFilter::Range r);
    void setBounds(const QString &lower, const QString &upper);
    void chooseAccount(const QString &name);
    void setByCode(bool on);
    void setVoucher(const VoucherKey &v);

    const NegativeFilter &filter() const { return m_filter; }
    const NegativeAnalysis &analysis() const { return m_analysis; }
    ResultGrid *grid() const { return m_grid; }
    QWidget *filterPanel() const { return m_panel; }
    QComboBox *accountBox() const { return m_accounts; }

private:
    bool FormatDisplay(const SqlSelect &select);
    void syncControls();
    void GetProjectDate();
    void say(const QString &text);

    NegativeAnalysis m_analysis;
    NegativeFilter m_filter;
    QLineEdit *m_from, *m_to;
    QWidget *m_panel;
    QComboBox *m_accounts;
    QCheckBox *m_debit, *m_credit, *m_byCode, *m_sameVoucher;
    QButtonGroup *m_ranges;
    QRadioButton *m_debitRange, *m_creditRange, *m_noRange;
    QLineEdit *m_lower, *m_upper;
    QLineEdit *m_voucherDate, *m_voucherNumber, *m_voucherType;
    ResultGrid *m_grid;
    QStatusBar *m_status;
    bool m_syncing = false;
};

// "统计结果": the statistics of NewFuZhi with coloured subtotal and total
// rows. Not registered in the 窗口 menu; frees itself when closed.
class TWanalyseF : public QWidget {
    Q_OBJECT
public:
    explicit TWanalyseF(db::DatabasePtr project, QWidget *parent = nullptr);
    ResultGrid *grid() const { return m_grid; }

private:
    ResultGrid *m_grid;
};

} // namespace ad::analysis
