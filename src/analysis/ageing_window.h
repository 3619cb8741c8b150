#pragma once

#include "analysis/ageing_engine.h"
#include "analysis/tool_frame.h"
#include "platform/ui/range_spin_box.h"

#include <QDialog>

class QButtonGroup;
class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace ad::ui {
class JobWindow;
}

namespace ad::analysis {

// "生成帐龄": the engine's run under a gauge, started once the dialog shows.
// A failing run closes it with the reason in `failure`.
class Tzwlzf3 {
public:
    // Runs modally; true when the run succeeded.
    static bool run(db::Database &project, const QString &zwlz3_qsny, const QString &zwlz3_zzny,
                    AgeingGrouping grouping, QWidget *parent, QString *failure);
};

// "往来时间设置": year, month and calendar; closing keeps the choice.
class Tzwlf2 : public QDialog {
    Q_OBJECT
public:
    Tzwlf2(const QStringList &years, int zwl2_nd, int zwl2_yf, QWidget *parent = nullptr);
    int zwl2_nd = 0;
    int zwl2_yf = 0;
    QComboBox *years() const { return m_years; }
    QComboBox *months() const { return m_months; }

protected:
    void done(int r) override;

private:
    void moveCalendar();
    QComboBox *m_years, *m_months;
    QCalendarWidget *m_calendar;
};

// "调整显示内容": which columns show, and their order.
class Tzwlzf4 : public QDialog {
    Q_OBJECT
public:
    Tzwlzf4(db::DatabasePtr project, QWidget *parent = nullptr);
    void zShow();
    void moveClick(bool up);  // ∧ / ∨
    QTableWidget *grid() const { return m_grid; }

private:
    db::DatabasePtr m_db;
    QTableWidget *m_grid;
    QString m_lastMoved;
    bool m_loading = false;
};

// "往来分析明细": the lines of WLK behind a result row.
class Tzwlzf5 : public QDialog {
    Q_OBJECT
public:
    Tzwlzf5(db::DatabasePtr project, QString zwlz5_kmbh, QString zwlz5_dwbh, QWidget *parent = nullptr);
    void zShow();
    ResultGrid *grid() const { return m_grid; }

private:
    db::DatabasePtr m_db;
    QString m_kmbh, m_dwbh;
    ResultGrid *m_grid;
};

// "往来帐分析审计工具".
class Tzwlzf1 : public AnalysisWindow {
    Q_OBJECT
public:
    explicit Tzwlzf1(db::DatabasePtr project, QWidget *parent = nullptr);

    AgeingGrouping grouping() const;
    void run();        // 执行, or a click on a grouping
    void zshow();      // refresh from zwlk
    void timeClick();  // 时间调整
    void columnsClick();  // 调整显示
    // Double click on a result row: the detail dialog shown modally; with
    // `show` off it is returned unshown (the caller owns it). nullptr, with
    // a message, when the grouping's key column is not shown.
    Tzwlzf5 *DBGridEh1DblClick(int row, bool show = true);

    QLineEdit *startEdit() const { return m_start; }
    QLineEdit *endEdit() const { return m_end; }
    QButtonGroup *groupings() const { return m_groupings; }
    QCheckBox *nonZero() const { return m_nonZero; }
    QSpinBox *frozen() const { return m_frozen; }
    ResultGrid *DBGridEh1() const { return m_grid; }
    double ageTotal() const { return m_ageTotal; }
    // The grouping of the result shown (of the last run of this window).
    AgeingGrouping shownGrouping() const { return m_result.grouping; }

    // Opens the modal dialogs; tests replace it to answer them.
    static std::function<void(QDialog &)> &dialogRunner();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // Why the typed period cannot run (empty when it can).
    QString periodProblem() const;
    // The engine's run with the gauge; false, with the reason shown, when it failed.
    bool runEngine(const QString &start, const QString &end, AgeingGrouping grouping);
    // zwlk is one table of the project: it holds the result of the last run
    // of whichever window ran last. This window shows only its own.
    bool holdsResult() const;
    // The result this window shows, from its last run.
    struct OwnResult {
        quint64 id = 0;  // 0: this window has not run
        QString start, end;
        AgeingGrouping grouping = AgeingGrouping::Account;
    } m_result;
    int m_shownColumns = 0;
    bool m_shown = false;
    double m_ageTotal = 0;
    QButtonGroup *m_groupings;
    QLineEdit *m_start, *m_end;
    ui::RangeSpinBox *m_frozen;
    QCheckBox *m_nonZero;
    ResultGrid *m_grid;
};

} // namespace ad::analysis
