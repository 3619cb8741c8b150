#pragma once

#include "books/counterpart_analysis.h"
#include "books/ledger_tabs.h"
#include "books/multi_column_ledger.h"
#include "platform/db/database.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace ad::db {
class QueryModel;
class ReadBeside;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::books {

class TLPZF;

// The voucher query "凭证查询" over PZK.
class TpzcxF : public QWidget {
    Q_OBJECT
public:
    explicit TpzcxF(db::DatabasePtr project, QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;  // 日期, 凭证号, 类型, 摘要
    QLabel *note() const { return m_note; }
    ui::DataGrid *grid() const { return m_grid; }
    db::QueryModel *model() const { return m_model; }

    void Button1Click();  // 查找
    // Opens the voucher of a line with this list to step through.
    TLPZF *DBGridEh1DblClick(int row);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void openList(const LedgerQuery &query);

    db::DatabasePtr m_db;
    bool m_shown = false;
    QLabel *m_note;  // the opening list is cut short
    ui::DataGrid *m_grid;
    db::QueryModel *m_model;
};

// The ledger review "分类帐审查".
class Tzflzscf1 : public QWidget {
    Q_OBJECT
public:
    explicit Tzflzscf1(db::DatabasePtr project, QWidget *parent = nullptr);

    void zshow();
    void BitBtn1Click();  // 审查
    TLPZF *DBGridEh2DblClick(int row);

    QTabWidget *tabs() const { return m_tabs; }
    ui::DataGrid *parentGrid() const { return m_parents; }
    ui::DataGrid *voucherGrid() const { return m_vouchers; }
    db::QueryModel *parentModel() const { return m_parentModel; }
    db::QueryModel *voucherModel() const { return m_voucherModel; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    db::DatabasePtr m_db;
    bool m_shown = false;
    QProgressBar *m_gauge;
    QTabWidget *m_tabs;
    ui::DataGrid *m_parents, *m_vouchers;
    db::QueryModel *m_parentModel, *m_voucherModel;
};

// The multi-column ledger "多栏帐".
class Tzdlzf1 : public QDialog {
    Q_OBJECT
public:
    Tzdlzf1(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);

    void FormShow();
    void bsSkinButton1Click();  // 增加科目: through the account picker
    void bsSkinButton2Click();  // 删除科目
    void ZSHOW();
    // Builds the ledger of an account (what 增加科目 does after the picker).
    void addAccount(const QString &code, const QString &name);
    TLPZF *DBGridEh1DblClick(int row);

    QComboBox *accountList() const { return m_accounts; }
    QCheckBox *debitBox() const { return m_debit; }
    QCheckBox *creditBox() const { return m_credit; }
    ui::DataGrid *grid() const { return m_grid; }
    db::QueryModel *model() const { return m_model; }

private:
    QString chosenCode() const;

    db::DatabasePtr m_db;
    QString m_workpath;
    MultiColumnLedger m_ledger;
    QString m_shownCode;
    QProgressBar *m_gauge;
    QComboBox *m_accounts;
    QCheckBox *m_debit, *m_credit;
    ui::DataGrid *m_grid;
    db::QueryModel *m_model;
};

// The counterpart analysis "多栏帐目".
class Twdlzmf : public QWidget {
    Q_OBJECT
public:
    // `period`: the project period "yyyymmdd-yyyymmdd" that gives the default dates.
    Twdlzmf(db::DatabasePtr project, QString workpath, const QString &period, QWidget *parent = nullptr);
    ~Twdlzmf() override;

    void GetProjectDate(const QString &period);
    void Button2Click();  // 基准科目：
    void Button1Click();  // 查询
    // The base account as 基准科目： sets it: cut to its first level.
    void setBase(const QString &code);
    void CheckBox1Click();  // the filter
    void CheckBox3Click();  // 恢复首次查询状态
    void CheckBox4Click();  // 仅查询该凭证
    void DisplayResult(const CounterpartAnalysis::Statement &statement, bool hideEmpty = false);

    QLineEdit *baseEdit() const { return m_base; }
    QLineEdit *fromEdit() const { return m_from; }
    QLineEdit *toEdit() const { return m_to; }
    QListWidget *debitList() const { return m_debitList; }
    QListWidget *creditList() const { return m_creditList; }
    QCheckBox *showDebitBox() const { return m_showDebit; }
    QCheckBox *showCreditBox() const { return m_showCredit; }
    QCheckBox *resetBox() const { return m_reset; }
    QCheckBox *singleBox() const { return m_single; }
    QLineEdit *voucherDate() const { return m_vDate; }
    QLineEdit *voucherNumber() const { return m_vNumber; }
    QLineEdit *voucherType() const { return m_vType; }
    QLabel *debitTotal() const { return m_debitTotal; }
    QLabel *creditTotal() const { return m_creditTotal; }
    ui::DataGrid *grid() const { return m_grid; }
    db::QueryModel *model() const { return m_model; }
    const CounterpartAnalysis::Result &result() const { return m_result; }

private:
    void DZ();
    void listTicked(QListWidget *list, QListWidget *other, int row);
    // Lists unticked, both 显示 boxes ticked, no amount range.
    void resetFilters();
    CounterpartAnalysis::Filter filter() const;
    // The column footers and the two totals from the sheet's sums and counts
    // (two a column from the fifth on); empty columns hidden when asked.
    void showTotals(const QVariantList &totals, bool hideEmpty);

    db::DatabasePtr m_db;
    // A large sheet's totals, read beside the window.
    std::unique_ptr<db::ReadBeside> m_totals;
    int m_totalsRun = 0;
    QString m_workpath;
    CounterpartAnalysis m_analysis;
    CounterpartAnalysis::Result m_result;
    bool m_syncing = false;
    QLineEdit *m_base, *m_from, *m_to, *m_low, *m_high, *m_vDate, *m_vNumber, *m_vType;
    QLabel *m_status, *m_debitTotal, *m_creditTotal;
    QWidget *m_panel;
    QListWidget *m_debitList, *m_creditList;
    QCheckBox *m_showDebit, *m_showCredit, *m_reset, *m_single;
    QRadioButton *m_rangeDebit, *m_rangeCredit, *m_rangeNone;
    ui::DataGrid *m_grid;
    db::QueryModel *m_model;
};

} // namespace ad::books

namespace ad::books {

// The workspace's openers of the four windows on the open project.
TpzcxF *openVoucherQuery();        // 凭证查询: re-activates an open one
Tzflzscf1 *openLedgerReview();     // 平衡检查: a further window each time
void openMultiColumnLedger();      // 多栏帐: modal
Twdlzmf *openCounterpartAnalysis();  // 多栏账目分析

} // namespace ad::books
