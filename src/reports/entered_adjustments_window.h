/*
 * Declares the two dialogs for entries against the entered balances. The editor builds one entry
 * in the project's editing table and leaves its number behind; the list rereads the stored entries
 * after each use of the editor. Both borrow the database, which must outlive them.
 */
#pragma once
// Tzlrbbtzf0 "录入余额表重分类调整一览表" (the list of entries against the
// entered balances, with 汇总 and 重算余额表) and Tzlrbbtzf1
// "制作录入余额表会计调整分录" (the editor of one new entry).

#include "platform/db/database.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QRadioButton;
class QStandardItemModel;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::ui {
class DataGrid;
}

namespace ad::reports {

class TableRowsModel;

// Constructing one empties the editing table, so do not create a second while an entry is being
// made.
class Tzlrbbtzf1 : public QDialog {
    Q_OBJECT
public:
    Tzlrbbtzf1(db::Database &project, QString workpath, QWidget *parent = nullptr);

    // False when the node yields neither a code nor a name.
    bool addNode(const QString &nodeText);
    void TreeView1DblClick(QTreeWidgetItem *item);
    void Button1Click();  // 科目刷新
    // May return with the dialog still open, when the entry is refused.
    void done(int r) override;

    ui::DataGrid *grid() const { return m_grid; }
    QPlainTextEdit *note() const { return m_note; }
    QTreeWidget *tree() const { return m_tree; }
    int added() const { return m_added; }  // the entry's number, 0 when none

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    db::Database &m_db;
    QString m_workpath;
    QTreeWidget *m_tree = nullptr;
    ui::DataGrid *m_grid = nullptr;
    TableRowsModel *m_model = nullptr;
    QPlainTextEdit *m_note = nullptr;
    // Set on closing; a cancel puts it back to 0.
    int m_added = 0;
};

class Tzlrbbtzf0 : public QDialog {
    Q_OBJECT
public:
    Tzlrbbtzf0(db::Database &project, QString workpath, QWidget *parent = nullptr);

    void showDetail();     // 明细
    void recompute();      // 汇总 and 重算余额表
    void Button1Click();   // 制作分录
    void levelOneClicked();

    ui::DataGrid *grid() const { return m_grid; }
    QCheckBox *levelOneBox() const { return m_levelOne; }
    QPlainTextEdit *memo() const { return m_memo; }

private:
    void showNote();
    db::Database &m_db;
    QString m_workpath;
    QRadioButton *m_detail = nullptr, *m_summary = nullptr;
    QCheckBox *m_levelOne = nullptr;
    ui::DataGrid *m_grid = nullptr;
    // One model serves both layouts, so column indexes mean different things in each.
    TableRowsModel *m_model = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    // Must change before the model's source does.
    bool m_inSummary = false;
};

} // namespace ad::reports
