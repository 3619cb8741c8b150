#pragma once

#include "import/batch_import.h"
#include "import/schema_ini_writer.h"
#include "platform/ui/range_spin_box.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QPlainTextEdit;
class QSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QTableWidget;
class QTreeView;
class QFileSystemModel;

namespace ad::import {

// 设置ＴＸＴ规格: writes the schema.ini sections of a folder of text files.
class Tzsetschemaf1 : public QDialog {
    Q_OBJECT
public:
    explicit Tzsetschemaf1(QWidget *parent = nullptr);

    // The working folder, as 选路径 sets it.
    void setFolder(const QString &folder);
    void selectFile(int row);
    void chooseSeparator(SchemaSettings::Separator separator);

    void Button4Click();   // 选路径
    void Button6Click();   // 当前文件测试
    void Button2Click();   // 全部文件测试
    void Button1Click();   // 保存当前文件规格
    void ListBox2Click();  // a file chosen: preview and field definitions

private:
    // The folder is chosen and holds text files, else says so.
    bool filesShown();
    // ...and one of them is chosen.
    bool fileChosen();
    SchemaSettings settings() const;
    void showField(int row);
    void storeField();
    bool runGuarded(const std::function<void()> &action);

    QString m_folder;
    FieldDefinitions m_definitions;
    QLabel *m_folderLabel;
    QButtonGroup *m_separators;
    QLineEdit *m_custom;
    QCheckBox *m_bestWidth;
    QListWidget *m_files;
    QTableWidget *m_preview;
    QListWidget *m_fields;
    QComboBox *m_fieldType;
    QLineEdit *m_fieldWidth;
    bool m_showing = false;
};

// The twin batch imports of 专项工具: a folder tree, the files that will be
// imported, 执行 and a gauge.
class BatchImportForm : public QDialog {
    Q_OBJECT
public:
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    void Button1Click();  // 执行

protected:
    BatchImportForm(db::Database &project, BatchImporter::Kind kind, QWidget *parent);

private:
    void refreshFiles();

    db::Database &m_project;
    BatchImporter::Kind m_kind;
    QString m_folder;
    QFileSystemModel *m_model;
    QTreeView *m_tree;
    QListWidget *m_files;
    QProgressBar *m_gauge;
};

// 批量导入文本文件
class Tzinputtxtf1 : public BatchImportForm {
    Q_OBJECT
public:
    explicit Tzinputtxtf1(db::Database &project, QWidget *parent = nullptr);
};

// 批量导入DBF文件
class Tzinputdbff1 : public BatchImportForm {
    Q_OBJECT
public:
    explicit Tzinputdbff1(db::Database &project, QWidget *parent = nullptr);
};

// 文本文件批量转成ACCESS数据库: text files into tables of a database the
// user picks, by an import specification stored in that database.
class Tzplaccessf : public QDialog {
    Q_OBJECT
public:
    explicit Tzplaccessf(QWidget *parent = nullptr);

    void setTextFolder(const QString &folder);
    void setDatabaseFolder(const QString &folder);
    void FileListBox1Click();  // show the clicked text file
    void Button2Click();       // 执行: stripped copies into a folder the user chooses
    void Button1Click();       // 批量导入
    // 导入向导: the layout editor on the chosen database, for the layout
    // named in the 导入规格 field (asked for when empty).
    void Button3Click();

    QListWidget *textFiles() const { return m_textFiles; }
    QListWidget *databases() const { return m_databases; }

    // Opens the layout editor on a database; true when the layout was
    // saved. Tests replace it to drive the editor.
    std::function<bool(const QString &database, const QString &layout)> editLayout;

private:
    QStringList chosenTextFiles(bool all) const;

    QString m_textFolder, m_databaseFolder;
    QFileSystemModel *m_textModel, *m_databaseModel;
    QTreeView *m_textTree, *m_databaseTree;
    QListWidget *m_textFiles, *m_databases;
    QPlainTextEdit *m_viewer;
    ui::RangeSpinBox *m_lines;
    QCheckBox *m_standard, *m_header, *m_all;
    QLineEdit *m_spec;
};

} // namespace ad::import
