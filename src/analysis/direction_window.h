#pragma once

#include "analysis/account_tool_window.h"

class QTabWidget;

namespace ad::analysis {

// "科目余额方向检查": balances on the wrong side, at the start of the year
// (page 年初余额) and at the end of any ledger month (page 年末余额). Runs
// when it shows.
class TWkmyef : public AccountToolWindow {
    Q_OBJECT
public:
    explicit TWkmyef(db::DatabasePtr project, QWidget *parent = nullptr);

    void Chaxun();              // at show and on 查询
    void PageControl1Change();  // the active page's table

    QTabWidget *PageControl1() const { return m_pages; }
    ResultGrid *DBGridEh2() const { return m_opening; }
    ResultGrid *DBGridEh3() const { return m_closing; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    QTabWidget *m_pages;
    ResultGrid *m_opening, *m_closing;
    bool m_shown = false;
    bool m_running = false;
};

} // namespace ad::analysis
