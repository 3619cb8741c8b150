/*
 * Declares the listing window and the field dialog it opens. Both work on the same project
 * database: the dialog stores its changes there at once, and the window reads them back with its
 * next showGrid.
 */
#pragma once

#include "analysis/tool_frame.h"
#include "platform/ui/range_spin_box.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace ad::analysis {

// "产成品显示字段调整": which fields of the finished-goods ledger show, and
// their order.
class Tzccpf2 : public QDialog {
    Q_OBJECT
public:
    explicit Tzccpf2(db::DatabasePtr project, QWidget *parent = nullptr);

    void showList();
    void moveClick(bool up);  // 上移 / 下移
    QTableWidget *grid() const { return m_grid; }

private:
    db::DatabasePtr m_db;
    QTableWidget *m_grid;
    // Title of the field moved last, by which showList selects it again; its bh changes with the
    // move.
    QString m_lastMoved;
    // True while showList fills the grid, so that its own item changes are not stored.
    bool m_loading = false;
};

// "产成品": the finished-goods ledger by month, level, branch and field group.
class Tzccpf1 : public AnalysisWindow {
    Q_OBJECT
public:
    Tzccpf1(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);

    void showGrid();
    void groupClick();    // 借方, 贷方, 数量 or 金额
    void fieldsClick();   // 字段设置
    void accountClick();  // 科目

    ResultGrid *grid() const { return m_grid; }
    QCheckBox *debitBox() const { return m_debit; }
    QCheckBox *creditBox() const { return m_credit; }
    QCheckBox *quantityBox() const { return m_quantity; }
    QCheckBox *amountBox() const { return m_amount; }
    QCheckBox *wholeYearBox() const { return m_wholeYear; }
    QComboBox *monthList() const { return m_months; }
    QComboBox *levelList() const { return m_levels; }
    QCheckBox *multiLevelBox() const { return m_multi; }
    QLineEdit *accountEdit() const { return m_account; }
    QSpinBox *frozenBox() const { return m_frozen; }

private:
    QString m_workpath;
    ResultGrid *m_grid;
    QCheckBox *m_debit, *m_credit, *m_quantity, *m_amount, *m_wholeYear, *m_multi;
    // The index in m_levels is the level number, with 0 for 全部, so entries must stay in level
    // order.
    QComboBox *m_months, *m_levels;
    QLineEdit *m_account;
    ui::RangeSpinBox *m_frozen;
};

} // namespace ad::analysis
