#pragma once

#include "books/entry_check.h"
#include "platform/db/database.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QProgressBar;
class QTableWidget;
class QTreeWidget;

namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::books {

class TLPZF;

// The group editor "分录中不正常科目设置": the groups on the left, the
// account tree on the right; a double click on an account adds it to the
// current group on the debit side, a click on 借贷 switches the side.
class Tzsjpzkmerrf1 : public QDialog {
    Q_OBJECT
public:
    Tzsjpzkmerrf1(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);

    void FormShow();
    void zShow();
    void addGroupClick();     // 增加分组
    void deleteGroupClick();  // 删除分组
    void deleteRowClick();    // 删除 (popup)
    void TreeView1DblClick(const QString &nodeText);
    void sideClick(int row);  // a click on the 借贷 cell

    QTableWidget *grid() const { return m_grid; }
    QTreeWidget *tree() const { return m_tree; }

private:
    EntryGroupRow rowAt(int row) const;

    db::DatabasePtr m_db;
    QString m_workpath;
    EntryCheck m_check;
    QVector<EntryGroupRow> m_rows;
    QTableWidget *m_grid;
    QTreeWidget *m_tree;
};

// The check window "不正常科目凭证列示".
class Tzsjpzkmerrf2 : public QWidget {
    Q_OBJECT
public:
    Tzsjpzkmerrf2(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);

    void zShow();
    void BitBtn1Click();  // 设置
    void zini();          // 刷新
    TLPZF *DBGridEh1DblClick(int row);

    QCheckBox *conditionBox() const { return m_conditions; }
    ui::DataGrid *grid() const { return m_grid; }
    db::QueryModel *model() const { return m_model; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    db::DatabasePtr m_db;
    QString m_workpath;
    bool m_shown = false;
    QProgressBar *m_gauge;
    QCheckBox *m_conditions;
    ui::DataGrid *m_grid;
    db::QueryModel *m_model;
};

Tzsjpzkmerrf2 *openEntryCheck();  // 分录检查

} // namespace ad::books
