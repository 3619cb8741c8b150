#pragma once

#include "analysis/account_tool_window.h"
#include "analysis/bank_transfer.h"
#include "app/app_state.h"

class QComboBox;
class QLineEdit;

namespace ad::analysis {

// "开户行倒账检查": transfers between the base bank sub-account and the
// entity's other bank sub-accounts, the account name over its 借方 and 贷方.
class TWyhckf : public AccountToolWindow {
    Q_OBJECT
public:
    // The audit period's dates are the default range.
    TWyhckf(db::DatabasePtr project, const app::AuditPeriod &period, QWidget *parent = nullptr);

    void ShowItems();  // the bank sub-account list, first item chosen
    void Chaxun();     // 查询 and a choice in the list

    QComboBox *ComboBox1() const { return m_accounts; }
    QLineEdit *Edit2() const { return m_from; }
    QLineEdit *Edit3() const { return m_to; }
    ResultGrid *DBGridEh1() const { return m_grid; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void DisplayResult(const BankTransferResult &result);

    QComboBox *m_accounts;
    QLineEdit *m_from, *m_to;
    ResultGrid *m_grid;
    QVector<BankAccount> m_list;
    bool m_shown = false;
};

} // namespace ad::analysis
