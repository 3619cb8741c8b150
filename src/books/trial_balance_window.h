#pragma once

#include "books/trial_balance.h"
#include "platform/db/database.h"
#include "platform/ui/range_spin_box.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::books {

// The column dialog "调整字段排列": order and shown flags of the 13 columns,
// stored in the column file on 确定.
class TLYEB1f : public QDialog {
    Q_OBJECT
public:
    TLYEB1f(const QVector<TbColumn> &state, QString columnFile, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QVector<TbColumn> columns() const;  // the list rows as column entries

    void FormShow();
    void Button3Click();  // ∧
    void Button8Click();  // ∨
    void Button2Click();  // 确定
    void N1Click();       // 全选
    void N2Click();       // 全撤

private:
    void moveRow(int delta);

    QVector<TbColumn> m_state;
    QString m_file;
    QListWidget *m_list;
};

// The trial balance window "科目余额表": FLZ of the project by month, level
// and code prefix with column sums, or one account's month pivot.
class TLBARF : public QWidget {
    Q_OBJECT
public:
    // workpath: the project's working folder (holds the column file yeb).
    TLBARF(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);

    // The account inquiry opener of the workspace; unset: double click does nothing.
    static std::function<void(const QString &kmbh)> &accountInquiry();
    // 高级: the condition editor over the ledger; set by the program.
    static std::function<void(db::DatabasePtr project, QWidget *parent)> &advancedQuery();

    void setform();
    void zShow();
    void showopen();
    void showtitle();
    // The ordinary view afresh: statement, data, then titles and sums.
    void showOrdinary();
    void zrun();
    void zgshow();

    // Controls (object names as in the form).
    QCheckBox *pivotBox() const { return m_pivot; }
    QCheckBox *closingBox() const { return m_closing; }
    QCheckBox *creditBox() const { return m_credit; }
    QCheckBox *debitBox() const { return m_debit; }
    QCheckBox *allMonthsBox() const { return m_allMonths; }
    QCheckBox *multiLevelBox() const { return m_multiLevel; }
    QComboBox *monthList() const { return m_months; }
    QComboBox *levelList() const { return m_levels; }
    QLineEdit *accountEdit() const { return m_account; }
    QSpinBox *frozenSpin() const { return m_frozen; }
    ui::DataGrid *grid() const { return m_grid; }
    db::QueryModel *model() const { return m_model; }
    // The red line under the footer while debit and credit totals differ.
    QLabel *balanceNote() const { return m_balanceNote; }
    const QVector<TbColumn> &columnState() const { return m_columns; }
    const TbQuery &currentQuery() const { return m_query; }

    // Button handlers.
    void refreshClick();       // 刷新
    void pivotClick();         // 按月余额
    void adjustFieldsClick();  // 调整字段
    void monthChanged();
    void levelChanged();
    void allMonthsClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    TbFilter filter() const;
    void applySums(int firstNumberColumn);
    void showBalance(const QStringList &fields, const QVector<double> &sums);
    void freeze();
    void openRow(int row);

    db::DatabasePtr m_db;
    QString m_workpath;
    TrialBalance m_tb;
    QStringList m_monthTable;
    QVector<int> m_lengths;
    QVector<TbColumn> m_columns;
    TbQuery m_query;
    bool m_formSet = false;
    bool m_updating = false;

    QCheckBox *m_pivot, *m_closing, *m_credit, *m_debit, *m_allMonths, *m_multiLevel;
    QComboBox *m_months, *m_levels;
    QLineEdit *m_account;
    ui::RangeSpinBox *m_frozen;
    ui::DataGrid *m_grid;
    db::QueryModel *m_model;
    QLabel *m_balanceNote;
};

} // namespace ad::books
