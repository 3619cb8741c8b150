#pragma once
// The windows that define how text files are read: the layout
// editor (our stand-in for building an import layout), the pattern
// dialog, a conversion template's text-import definitions and the
// stand-alone Access-2000 text import.

#include "import/text_definitions.h"
#include "import/text_import.h"
#include "platform/ui/range_spin_box.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::import {

// Builds or edits one named import layout (导入规格) of a text-import
// database: separator, code page, fields, shown against a file of the
// text folder.
class TextLayoutEditor : public QDialog {
    Q_OBJECT
public:
    TextLayoutEditor(QString databasePath, QString layout, const QString &folder, QWidget *parent = nullptr);

    // 按文件生成字段: the columns of the previewed file, named from its
    // first line or F1, F2, …; a column whose sample values are all numbers
    // with a decimal point is Double.
    void fieldsFromFile();
    // Saves the layout (and its receiving table); false, with a
    // message, when it cannot be saved.
    bool save();
    TextImportSpec spec() const;

    QComboBox *fileBox() const { return m_file; }
    QComboBox *delimiterBox() const { return m_delimiter; }
    QLineEdit *otherDelimiter() const { return m_other; }
    QCheckBox *headerBox() const { return m_header; }
    QCheckBox *quoteBox() const { return m_quote; }
    QSpinBox *skipBox() const { return m_skip; }
    QComboBox *codeBox() const { return m_code; }
    QLineEdit *dateFormatEdit() const { return m_dateFormat; }
    QTableWidget *fieldGrid() const { return m_fields; }
    QPlainTextEdit *preview() const { return m_preview; }

private:
    void showFile();
    QChar delimiter() const;

    QString m_databasePath, m_name, m_folder;
    QComboBox *m_file, *m_delimiter, *m_code;
    QLineEdit *m_other, *m_dateFormat;
    QCheckBox *m_header, *m_quote;
    ui::RangeSpinBox *m_skip;
    QTableWidget *m_fields;
    QPlainTextEdit *m_preview;
};

// 设置文本文件批量导入属性: one pattern, "#" for one character.
class Tzwbinputf2 : public QDialog {
    Q_OBJECT
public:
    explicit Tzwbinputf2(const QString &wbname, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    // The text handed back by 确定 (empty after 放弃).
    QString zwbzhset1_wbname;

private:
    QLineEdit *m_edit;
};
using Tztxtinputf2 = Tzwbinputf2;

// What both definition windows share: the tree of layouts and
// files with its popup, the text folder's files with a viewer, the drag of a
// file onto a layout, adding a layout and stripping leading
// lines (into copies in a folder the auditor chooses).
class TextDefinitionForm : public QDialog {
    Q_OBJECT
public:
    void zshow();
    void setTextFolder(const QString &folder);
    QString textFolder() const { return m_folder; }

    void FileListBox1Click();          // show the current file
    bool dropFile(const QString &file); // a file dropped on the tree
    void N1Click();                    // 删除规格
    void N2Click();                    // 删除对应文本文件
    void N3Click();                    // 批量替代文本文件
    void addLayout();           // 增加导入规格
    void stripLines();                 // 执行 / 预处理

    QTreeWidget *tree() const { return m_tree; }
    QListWidget *fileList() const { return m_files; }
    QPlainTextEdit *viewer() const { return m_viewer; }
    QSpinBox *linesBox() const { return m_lines; }

    // Stand-ins the tests replace: the folder for stripped copies, the
    // layout editor (true when saved), the pattern dialog.
    std::function<QString()> chooseCopyFolder;
    std::function<bool(const QString &database, const QString &layout)> editLayout;
    std::function<QString(const QString &wbname)> askPattern;

protected:
    TextDefinitionForm(db::Database &system, TextDefinitionTables tables, QWidget *parent);
    // The template the commands act on; empty with a message shown when none.
    virtual QString currentTemplate() = 0;
    // The database holding the template's layouts.
    virtual QString layoutDatabase(const QString &mbmc) const = 0;
    void buildCommon(QWidget *left, QWidget *right);
    // Runs an edit of the definitions (a database error shown), then zshow.
    void change(const std::function<void(TextDefinitions &)> &edit);
    QTreeWidgetItem *selectedLayoutNode() const;

    db::Database &m_system;
    TextDefinitionTables m_tables;
    QString m_mbmc, m_folder;
    QTreeWidget *m_tree = nullptr;
    QListWidget *m_files = nullptr;
    QPlainTextEdit *m_viewer = nullptr;
    ui::RangeSpinBox *m_lines = nullptr;
};

// 澄衡文本文件导入定义: the text-import definitions of a conversion template
// whose data source is a folder of text files.
class Tzwbzhsetf1 : public TextDefinitionForm {
    Q_OBJECT
public:
    Tzwbzhsetf1(db::Database &system, QString datapath, QString zwbzhset1_mbmc, QString zwbzhset1_path,
                QWidget *parent = nullptr);
    // A missing text-import database is made empty; the definitions stay,
    // and the layouts to define again are named.
    void zini();

protected:
    QString currentTemplate() override { return m_mbmc; }
    QString layoutDatabase(const QString &mbmc) const override;

private:
    QString m_datapath;
};

// The step 文本文件 of a template's step hub: the template's data source
// must be a text folder; then its definitions open modally. False, with
// the message shown, when the source does not allow it.
bool openTextDefinitions(db::Database &system, const QString &datapath, const QString &mbmc, QWidget *parent);

// 文本文件处理access2000专用: txt templates outside any project, each with its
// own database of layouts, run into DATA/<T>文本导入2000数据库.db.
class Tztxtinputf1 : public TextDefinitionForm {
    Q_OBJECT
public:
    Tztxtinputf1(db::Database &system, QString datapath, QWidget *parent = nullptr);

    void fillTemplates();
    void ComboBox1Change();
    void Button5Click();  // 增加模板
    void N4Click();       // 删除模板
    void Button3Click();  // 导入
    void Button7Click();  // 模板导出
    void Button6Click();  // 模板导入
    void Button8Click();  // 操作说明

    QComboBox *templateBox() const { return m_templates; }
    QListWidget *matchedList() const { return m_matched; }
    QProgressBar *gauge() const { return m_gauge; }

protected:
    QString currentTemplate() override;
    QString layoutDatabase(const QString &mbmc) const override;

private:
    QString m_datapath;
    QComboBox *m_templates = nullptr;
    QListWidget *m_matched = nullptr;
    QProgressBar *m_gauge = nullptr;
};

// The txt templates of the Access-2000 import, headless (adtool txt2000).
namespace txt2000 {
QString templateDatabase(const QString &datapath, const QString &mbmc);
QString resultDatabase(const QString &datapath, const QString &mbmc);
QString exchangeFile(const QString &datapath);
QStringList templates(db::Database &system);
// 增加模板: the row and an empty template database. `replaceDatabase`:
// an existing database of that name may be emptied.
void addTemplate(db::Database &system, const QString &datapath, const QString &name, bool replaceDatabase);
void deleteTemplate(db::Database &system, const QString &name);
// 导入: the template's database copied to the result database and filled.
TextImporter::Result run(db::Database &system, const QString &datapath, const QString &mbmc, const QString &folder,
                         const std::function<void(int)> &progress = {});
// 模板导出 into DATA/txtMB.db (made anew) and 模板导入 from it; import
// returns the template name read from the file.
void exportTemplate(db::Database &system, const QString &datapath, const QString &mbmc);
QString exchangeTemplateName(const QString &datapath);
void importTemplate(db::Database &system, const QString &datapath);
} // namespace txt2000

} // namespace ad::import
