#pragma once

#include "platform/db/database.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QTableWidget;

namespace ad::import {

// "文件预处理": the naming rules of a template and their application to a
// folder of client files.
class TWfilecopyF : public QDialog {
    Q_OBJECT
public:
    // year: the four digits that start the project period.
    TWfilecopyF(db::Database &system, const QString &wfilecopy_mbmc, const QString &year, QWidget *parent = nullptr);

    QLineEdit *folderEdit() const { return m_folder; }
    QLineEdit *maskEdit() const { return m_mask; }
    QListWidget *fileList() const { return m_files; }
    QTableWidget *ruleGrid() const { return m_grid; }

    void FormShow();
    void copyClick();    // 拷贝
    void addClick();     // 增加
    void deleteClick();  // 删除
    void saveClick();    // 保存
    // A file dropped on the rule grid becomes a rule to edit.
    void addFileRule(const QString &file);
    void setFolder(const QString &folder);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void fillRules();
    void fillFiles();
    void ruleEdited(int row, int column);

    db::Database &m_system;
    QString m_mbmc, m_year;
    QLineEdit *m_folder, *m_mask;
    QListWidget *m_files;
    QTableWidget *m_grid;
    bool m_filling = false;
};

// Opens the file pre-processing of a template, owned by `parent`, for the
// open project's year (the step hub and the field-mapping editor use it).
void openFileCopy(const QString &templateName, QWidget *parent);

} // namespace ad::import
