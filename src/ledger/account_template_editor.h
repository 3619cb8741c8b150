#pragma once

#include "ledger/account_levels.h"
#include "ledger/account_template_store.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace ad::ledger {

class StepList;
class TemplateGrid;

// "科目库处理": the account-processing steps of a template, their editors,
// a run of one step or all ticked ones, and the project's accounts by level.
class TKMMBF1 : public QDialog {
    Q_OBJECT
public:
    // `project` is the open project with the system database attached as "mhsys".
    TKMMBF1(db::Database &project, const QString &kmmb1_mbmc, const QString &kmmb1_xmmcnd,
            const QString &kmmb1_datapath = {}, QWidget *parent = nullptr);

    StepList *stepList() const { return m_steps; }
    QPushButton *editButton() const { return m_edit; }
    QComboBox *levelList() const { return m_levels; }
    QCheckBox *singleLevelBox() const { return m_singleLevel; }
    TemplateGrid *grid() const { return m_grid; }

    void FormShow();
    void ListView1Click();
    void MhSHOW();
    void Button1Click();  // 编辑
    void Button2Click();  // 单步执行
    void Button3Click();  // 多步执行
    // The editor of a step, as "编辑" and ticking open it.
    void editStep(const QString &caption);

    // Runs the executor window; tests replace it.
    static std::function<void(QWidget *, db::Database &, const QString &mbmc, const QString &bz,
                              const QString &key)> &runner();

private:
    void tickChanged(const QString &caption, bool ticked);
    void fillLengths();
    void runSteps(const QString &caption);

    db::Database &m_project;
    QString m_template, m_key, m_datapath;
    AccountTemplateStore m_store;
    AccountLevels m_lengths;
    StepList *m_steps;
    QPushButton *m_edit;
    QComboBox *m_levels;
    QCheckBox *m_singleLevel;
    TemplateGrid *m_grid;
};

// "科目库重新生成选择模板": where 重新生成科目库 takes the accounts from.
class Tkmmbf3 : public QDialog {
    Q_OBJECT
public:
    Tkmmbf3(db::Database &system, const QString &kmmb3_mbmc, QWidget *parent = nullptr,
            const QString &schema = QStringLiteral("main"));
    QRadioButton *sourceButton(int source) const { return m_sources[source]; }
    QListWidget *industryList() const { return m_industries; }
    void Button1Click();  // 确定

private:
    AccountTemplateStore m_store;
    QRadioButton *m_sources[4];
    QListWidget *m_industries;
    QListWidget *m_projects;
};

} // namespace ad::ledger
