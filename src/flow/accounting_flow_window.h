#pragma once

#include "flow/flow_runner.h"
#include "platform/db/database.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace ad::import {

// "会计流处理": chooses the project's conversion template, opens the
// stages one by one and runs the whole flow with one button, listing each
// stage with its outcome.
class TlkjlclF : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        QString lkjlcl_xmmc;  // client name
        QString lkjlcl_xmnd;  // period yyyymmdd-yyyymmdd
        QString installPath;  // with trailing '/'
        QString projectKey;   // DATA/<key>.db
    };
    TlkjlclF(db::Database &system, Inputs inputs, QWidget *parent = nullptr);

    // Openers of the tools the window reaches; set by the workspace. An
    // unset one says the tool is not built yet.
    static std::function<void()> &openTrialBalance();
    static std::function<void()> &openSimpleReports();

    QString lkjlcl_mbmc() const { return m_mbmc; }
    QComboBox *templateList() const { return m_templates; }
    QTreeWidget *stageList() const { return m_stages; }
    const FlowReport &lastReport() const { return m_report; }

    void FormShow();
    void ComboBox1Change();
    void BitBtn2Click();  // 数据转换 (step hub)
    void BitBtn3Click();  // 科目处理
    void BitBtn4Click();  // 分类帐处理
    void BitBtn5Click();  // 科目余额表
    void BitBtn1Click();  // 简式报表
    void BitBtn7Click();  // 会计流处理 (one click)

    // The flow the one-click run uses (tests adjust its hooks).
    AccountingFlowInputs flowInputs();

private:
    void notBuilt(const QString &tool);
    bool requireSelection();
    // Why no template is chosen: the project's, by name, when it was deleted.
    QString selectionProblem();

    db::Database &m_system;
    Inputs m_in;
    QString m_mbmc;
    FlowReport m_report;
    QComboBox *m_templates;
    QTreeWidget *m_stages;
    QProgressBar *m_gauge;
    QLabel *m_status;
    QLabel *m_source;  // the folder or file the template's conversion reads
    void showSource();
};

} // namespace ad::import
