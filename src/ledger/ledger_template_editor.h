#pragma once

#include "ledger/ledger_template_store.h"
#include "platform/db/table_watch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ad::ui {
class DataGrid;
}

namespace ad::ledger {

class StepList;

// "分类帐处理": which ledger steps a template runs, their settings dialogs,
// a run of one step or all ticked ones, and a view of the project's
// openings or of one month of the ledger.
class Tflzmbf1 : public QDialog {
    Q_OBJECT
public:
    // `project` is the open project with the system database attached as "mhsys".
    Tflzmbf1(db::Database &project, const QString &flzmb1_mbmc, const QString &flzmb1_xmmcnd,
             const QString &workpath = {}, QWidget *parent = nullptr);

    StepList *stepList() const { return m_steps; }
    QPushButton *editButton() const { return m_edit; }
    QLineEdit *lengthsBox() const { return m_lengths; }
    QComboBox *monthList() const { return m_months; }
    QCheckBox *extendedBox() const { return m_extended; }
    ui::DataGrid *grid() const { return m_grid; }
    // False when the template has no code lengths (the window then closes).
    bool hasLengths() const { return m_hasLengths; }

    void FormShow();
    void ListView1Click();
    void Button1Click();  // 多步执行
    void Button2Click();  // 单步执行
    void Button3Click();  // 清空
    void Button4Click();  // 编辑
    void refreshViewer();

    // Opens the settings dialog of a step ("各月发生额汇总", "年初数处理").
    void editStep(const QString &caption);
    // Runs the executor window; tests replace it.
    static std::function<void(QWidget *, db::Database &, const QString &, const QString &, const QString &,
                              const QString &)> &runner();

private:
    void tickChanged(const QString &caption, bool ticked);
    void runSteps(const QString &caption);

    db::Database &m_project;
    QString m_template, m_key, m_workpath;
    LedgerTemplateStore m_store;
    StepList *m_steps;
    QPushButton *m_edit;
    QLineEdit *m_lengths;
    QComboBox *m_months;
    QCheckBox *m_extended;
    ui::DataGrid *m_grid;
    db::WatchedItemModel *m_model;
    bool m_hasLengths = false;
};

} // namespace ad::ledger
