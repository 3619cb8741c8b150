#pragma once

#include "analysis/summary_analysis.h"
#include "analysis/tool_frame.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace ad::analysis {

// "汇总分析审计工具": three pages — items and their values, report fields
// and conditions, the report.
class Tzxmhzf1 : public AnalysisWindow {
    Q_OBJECT
public:
    explicit Tzxmhzf1(db::DatabasePtr project, QWidget *parent = nullptr);

    void zini();                  // initialisation (show, after 生成项目 and 生成报告)
    void ComboBox1Change();       // table chosen
    void Button1Click();          // 生成项目
    void showValues();            // the two value lists of the item chosen by 主项目 / 副项目
    void moveValue(bool intoChosen, const QString &value);
    void chooseAll(bool chosen);  // >> and <<
    void filterClick();           // 执行
    void showPage2();
    void addField(const QString &field);  // double click in the field list
    void generateReport();        // 生成报告
    void showReport();            // value clicked, 明细 / 汇总

    QTabWidget *pages() const { return m_pages; }
    QComboBox *ComboBox1() const { return m_tables; }
    QComboBox *ComboBox2() const { return m_main; }
    QComboBox *ComboBox3() const { return m_secondary; }
    QListWidget *DBGrid1() const { return m_unchosen; }
    QListWidget *DBGrid2() const { return m_chosen; }
    QRadioButton *secondaryRadio() const { return m_secondaryItem; }
    QLineEdit *Edit1() const { return m_filterText; }
    QButtonGroup *filterKinds() const { return m_filterKinds; }
    QListWidget *DBGrid4() const { return m_fieldList; }
    QTableWidget *DBGridEh5() const { return m_fields; }
    QTableWidget *DBGridEh6() const { return m_conditions; }
    QListWidget *ListBox3() const { return m_values; }
    QRadioButton *summaryRadio() const { return m_summary; }
    QCheckBox *CheckBox1() const { return m_unique; }
    ResultGrid *DBGridEh3() const { return m_report; }
    // The grid of page 2 that was clicked last (fields 1, conditions 2).
    int lastClickedGrid = 0;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPage1();
    void buildPage2();
    void buildPage3();
    void loadPage2Grids();
    void saveFieldRow(int row);
    void saveConditionRow(int row);
    bool guarded(const std::function<void()> &work);

    SummaryAnalysis m_analysis;
    bool m_shown = false;
    bool m_loading = false;
    QTabWidget *m_pages;
    QComboBox *m_tables, *m_main, *m_secondary;
    QRadioButton *m_mainItem, *m_secondaryItem;
    QListWidget *m_unchosen, *m_chosen;
    QLineEdit *m_filterText;
    QButtonGroup *m_filterKinds;
    QListWidget *m_fieldList;
    QTableWidget *m_fields, *m_conditions;
    QListWidget *m_values;
    QProgressBar *m_gauge;
    QRadioButton *m_detail, *m_summary;
    QCheckBox *m_unique;
    ResultGrid *m_report;
};

} // namespace ad::analysis
