#pragma once

#include "import/replacement_builder.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::import {

// "数据置换": composes a field replacement (target, sources, conditions)
// from the project's converted tables and hands its statement to the
// SQL-steps editor.
class Tlupkf : public QDialog {
    Q_OBJECT
public:
    // memo: the SQL-steps editor's statement, replaced by 生成SQL.
    Tlupkf(db::Database &system, const QString &projectPath, const QString &lupk_mbmc, int lupk_bh,
           QPlainTextEdit *memo, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    QTableWidget *conditionGrid() const { return m_conditions; }
    QListWidget *tableList() const { return m_tables; }

    // A field given as "table->field" (display names, physical in brackets
    // allowed) dropped on the tree: the target first, then its sources.
    void dropOnTree(const QString &field);
    void dropOnConditions(const QString &field, bool valueColumn, int row);
    void addConditionClick();     // 增加
    void deleteConditionClick();  // 删除
    void deleteEntryClick();      // pop-up 删除
    void moveEntry(int step);     // ∧ / ∨
    void generateClick();         // 生成SQL

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fillTree();
    void fillTables();
    void tableChosen();
    void fillConditions();
    void conditionEdited(int row, int column);
    void storeTree();
    QVector<ReplacementEntry> entries() const;
    QString fieldAt(int column) const;
    QStringList treeTables() const;

    db::Database &m_system;
    QString m_projectPath, m_mbmc;
    int m_bh;
    QPlainTextEdit *m_memo;
    ReplacementBuilder m_builder;
    db::DatabasePtr m_project;
    QLineEdit *m_edit2;
    QTreeWidget *m_tree;
    QTableWidget *m_conditions;
    QListWidget *m_tables;
    ui::DataGrid *m_grid;
    db::QueryModel *m_model;
    int m_pressColumn = -1;
    QPoint m_pressAt;
    bool m_filling = false;
};

} // namespace ad::import
