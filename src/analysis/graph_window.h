#pragma once

#include "analysis/graph_analysis.h"
#include "analysis/tool_frame.h"

#include <QDialog>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QBarCategoryAxis;
class QChart;
class QGraphicsSimpleTextItem;
class QChartView;
class QComboBox;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTableWidget;
class QTreeWidget;

namespace ad::analysis {

// "选择月份年度": the months offered to the graph and which are chosen.
class Tzzbfxf3 : public QDialog {
    Q_OBJECT
public:
    Tzzbfxf3(db::DatabasePtr project, QWidget *parent = nullptr);
    void zShow();
    void multiYearClick();  // 多年度
    void oneYearClick();    // 一年
    QTableWidget *grid() const { return m_grid; }

private:
    db::DatabasePtr m_db;
    GraphAnalysis m_graph;
    QTableWidget *m_grid;
    QRadioButton *m_multi, *m_one;
    bool m_loading = false;
};

// The chart window: zoom 120 % / 80 % / 恢复, ±10 % scrolls of the axes, and
// 旋转, which turns a pie's start angle (the charts have no third dimension).
class Txchartf : public QWidget {
    Q_OBJECT
public:
    explicit Txchartf(const ChartData &data, QWidget *parent = nullptr);
    QChart *chart() const { return m_chart; }
    QChartView *chartView() const { return m_view; }
    QScrollBar *rotation() const { return m_rotation; }
    void zoomIn();
    void zoomOut();
    void zoomReset();
    void scrollBy(double dxShare, double dyShare);
    // The account under each pie, in series order.
    QList<QGraphicsSimpleTextItem *> pieTitles() const { return m_pieTitles; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePieTitles();
    void fitCategoryLabels();

    QChart *m_chart;
    QChartView *m_view;
    QScrollBar *m_rotation;
    QBarCategoryAxis *m_categories = nullptr;
    QList<QGraphicsSimpleTextItem *> m_pieTitles;
};

// "图形分析".
class Tzzbfxf2 : public AnalysisWindow {
    Q_OBJECT
public:
    Tzzbfxf2(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);

    void generateData();       // 生成分析数据 (with the month chooser)
    Txchartf *generateChart();  // 生成图形
    void dropNode(const QString &nodeText);  // a tree node dragged onto the grid or double-clicked
    void refreshAccounts();
    void refreshMonths();

    QTreeWidget *tree() const { return m_tree; }
    QCheckBox *multiLevel() const { return m_multiLevel; }
    QComboBox *startMonths() const { return m_start; }
    QComboBox *endMonths() const { return m_end; }
    QTableWidget *accountGrid() const { return m_accounts; }
    QButtonGroup *measure() const { return m_measure; }
    QButtonGroup *chartKind() const { return m_kind; }
    QRadioButton *movementRadio() const { return m_movement; }

    // Runs the month chooser; tests replace it to answer it.
    static std::function<void(QDialog &)> &dialogRunner();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadTree();
    GraphAnalysis m_graph;
    QString m_workpath;
    bool m_shown = false;
    QTreeWidget *m_tree;
    QCheckBox *m_multiLevel;
    QComboBox *m_start, *m_end;
    QTableWidget *m_accounts;
    QProgressBar *m_gauge;
    QButtonGroup *m_measure, *m_kind;
    QRadioButton *m_movement;
};

} // namespace ad::analysis
