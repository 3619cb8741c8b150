#pragma once

#include "analysis/tool_frame.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ad::analysis {

// "折旧方法对应": the client's method names mapped onto the standard ones,
// with the class rates.
class TZJFFF : public QDialog {
    Q_OBJECT
public:
    explicit TZJFFF(db::DatabasePtr project, QWidget *parent = nullptr);

    void showList();
    void refreshClick();  // 刷新
    void okClick();       // 确定

    ResultGrid *grid() const { return m_grid; }

private:
    db::DatabasePtr m_db;
    ResultGrid *m_grid;
};

// "固定资产分析": the assets of GDZC with their depreciation for one month.
class Tlgdzcf : public AnalysisWindow {
    Q_OBJECT
public:
    explicit Tlgdzcf(db::DatabasePtr project, QWidget *parent = nullptr);

    void showList();
    void computeClick();  // 计算折旧
    void mappingClick();  // 折旧方法对应
    void addClick();      // 增加记录
    void deleteClick();   // 删除记录
    // Leaving the month field: checks and stores a changed month.
    bool monthLeft();

    ResultGrid *grid() const { return m_grid; }
    QLineEdit *monthEdit() const { return m_month; }
    QComboBox *methodFilter() const { return m_method; }
    QComboBox *termFilter() const { return m_term; }
    QComboBox *classFilter() const { return m_class; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillFilters();
    void writeCell(int row, const QString &column, const QVariant &value);

    ResultGrid *m_grid;
    QLineEdit *m_month;
    QPushButton *m_close;
    QString m_monthOnEntry;  // the month as last stored
    QComboBox *m_method, *m_term, *m_class;
};

} // namespace ad::analysis
