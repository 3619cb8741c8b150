#pragma once

// 报表公式向导 (Tzbbxdf1): the report template's balance-sheet formulas
// beside the level-1 accounts of the ledger, valued for a month, corrected
// and written back.

#include "platform/db/database.h"
#include "reports/statement_formula_model.h"

#include <QDialog>

#include <memory>

class QMenu;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace ad::office {
class Appbook;
}
namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::reports {

class FormulaRows;
class AccountRows;

class Tzbbxdf1 : public QDialog {
    Q_OBJECT
public:
    // zbbxd1_bookname: the title of the report template (its path without
    // the extension).
    Tzbbxdf1(db::DatabasePtr project, office::Appbook &excel, QString zbbxd1_bookname, QString workpath,
             QWidget *parent = nullptr);
    ~Tzbbxdf1() override;

    StatementFormulaModel &model() { return m_model; }
    QString month() const;

    // The window's commands.
    void zini();             // 从报表模板导入公式
    void ComboBox1Change();  // the month list and 刷新
    void BitBtn2Click();     // 按一级科目自动对应报表公式
    void BitBtn3Click();     // 回写报表模板
    void BitBtn5Click();     // 浏览科目
    void N2Click();          // 删除 of the formula grid's menu
    void DBGridEh2DblClick();
    // Adds the account to the item of the formula-grid row.
    void addAccount(int formulaRow, const QString &code);
    void zshow();   // both grids
    void bdbshow(); // the account list

    ui::DataGrid *DBGridEh1() const { return m_formulaGrid; }
    ui::DataGrid *DBGridEh2() const { return m_accountGrid; }
    QComboBox *ComboBox1() const { return m_months; }
    QCheckBox *leadingBox(int i) const { return m_leading.value(i); }  // 0–8
    QCheckBox *CheckBox10() const { return m_uncovered; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Timer1Timer();
    void run(const std::function<void()> &work);
    void gauge(int percent);
    void formulaMenu(QMenu &menu);
    void accountMenu(QMenu &menu);
    void copyAndSendButton(int which);
    QVariantList formulaRow(int row) const;

    db::DatabasePtr m_db;
    office::Appbook &m_excel;
    QString m_workpath;
    StatementFormulaModel m_model;
    QComboBox *m_months;
    QProgressBar *m_gauge;
    ui::DataGrid *m_formulaGrid, *m_accountGrid;
    db::QueryModel *m_formulaQuery, *m_accountQuery;
    FormulaRows *m_formulaRows;
    AccountRows *m_accountRows;
    QList<QCheckBox *> m_leading;
    QStringList m_leadingChars;
    QCheckBox *m_uncovered;
    QPoint m_dragStart;
    bool m_shown = false;
};

} // namespace ad::reports
