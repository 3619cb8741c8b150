#pragma once

#include "flow/flow_runner.h"
#include "platform/db/database.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QTableWidget;

namespace ad::import {

// "数据转换": everything a template needs before account processing, in one
// window: its data source, the tables to convert, each step's editor and a
// data run (programs, conversion, clean-up SQL).
class Tlzlf : public QDialog {
    Q_OBJECT
public:
    enum Step { Mapping, Structure, Cleanup, FileCopy, Programs, TextFiles };
    struct Inputs {
        QString installPath;  // with trailing '/'
        QString projectKey;   // DATA/<key>.db
        QString lzl_mbmc;
    };
    Tlzlf(db::Database &system, Inputs inputs, QWidget *parent = nullptr);

    QListWidget *stepList() const { return m_steps; }
    QTableWidget *tableGrid() const { return m_grid; }
    QLineEdit *passwordBox() const { return m_password; }
    const FlowReport &lastReport() const { return m_report; }
    void tick(Step step, bool on);

    void FormShow();
    void toggleConvert(int row);
    void editClick();      // 编辑(&E)
    void dataLinkClick();  // 数据接口
    void runClick();       // 执行(&R)
    // The step windows go with the hub: what they hold is asked about first.
    void done(int result) override;

private:
    // The template is there, else its name is said and false.
    bool templateUsable();
    bool connectionCheck();
    bool ticked(Step step) const;
    // One opener per step editor, so that each can be pointed at its window.
    void openMappingEditor();
    void openStructureEditor();
    void openTextDefinitions();
    void openCleanupSteps();
    void openFileCopyRules();
    void openProgramList();

    db::Database &m_system;
    Inputs m_in;
    QLineEdit *m_template, *m_type, *m_user, *m_password, *m_path;
    QListWidget *m_steps;
    QTableWidget *m_grid;
    FlowReport m_report;
};

// Gives a flow the windows a user sees: the conversion form, the SQL gauge
// and message boxes, owned by `parent`.
void showFlowInWindows(AccountingFlowInputs &in, db::Database &system, QWidget *parent);

} // namespace ad::import
