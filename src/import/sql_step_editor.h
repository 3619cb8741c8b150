#pragma once

#include "import/sql_steps.h"
#include "platform/db/database.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::import {

// "数据置换": lists, orders, edits, marks and tries a template's clean-up
// statements, and browses the converted tables of the project.
class TlsjSQLf : public QDialog {
    Q_OBJECT
public:
    // system: SJUPSQL; projectPath: the project database (statements and
    // browsed tables); installPath with trailing '/'.
    TlsjSQLf(db::Database &system, QString projectPath, QString installPath, QString lsjsql_mbmc,
             QWidget *parent = nullptr);

    QListWidget *stepList() const { return m_list; }
    QPlainTextEdit *editor() const { return m_memo; }
    QLineEdit *outcomeEdit() const { return m_edit3; }
    QComboBox *stageChoice() const { return m_stage; }
    QListWidget *tableList() const { return m_tables; }
    db::QueryModel *tableModel() const { return m_tableModel; }

    void upClick();       // ∧
    void downClick();     // ∨
    void runOneClick();   // 单步执行
    void runManyClick();  // 多步执行: the stage chosen beside it
    void addClick();      // 增加(&A)
    void deleteClick();   // 删除(&D)
    void afterFlowClick();  // 在数据流后做
    void buildSqlClick();   // 拼装SQL
    void closeClick();      // 关闭

    // Saves the editor into the shown step when it was modified.
    void saveEditor();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fillSteps();
    void fillTables();
    void stepChanged();
    void tableChosen();
    void paintStages();
    void renumber();
    int currentBh() const;

    db::Database &m_system;
    QString m_projectPath;
    QString m_installPath;
    QString m_mbmc;
    SqlSteps m_steps;
    int m_shownBh = -1;  // Edit1
    db::DatabasePtr m_project;

    QListWidget *m_list;
    QLineEdit *m_edit2, *m_edit3;
    QPlainTextEdit *m_memo;
    QComboBox *m_stage;
    QListWidget *m_tables;
    ui::DataGrid *m_grid;
    db::QueryModel *m_tableModel;
};

} // namespace ad::import
