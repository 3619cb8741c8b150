#pragma once
// The dialogs of the wizard's adding commands: the names of a new workbook
// (Tzsjf2), the kind of an existing file (Txaddlxf) and the list of common
// audit documents (Txcywsmbf).

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;

namespace ad::papers {
class PaperAdder;
}

namespace ad::projects {

// Runs one adding operation; a refusal or failure is shown (and its text
// put in *said). True when the paper was added.
bool addOrSay(const std::function<void()> &add, QString *said = nullptr);

// "添加审计项": workbook and first worksheet names of a new workbook.
class Tzsjf2 : public QDialog {
    Q_OBJECT
public:
    explicit Tzsjf2(QWidget *parent = nullptr);
    QLineEdit *Edit1;  // 工作簿名称
    QLineEdit *Edit2;  // 工作表名称
    void Button2Click();  // 确定
    void Button1Click();  // 取消
};

// "添加底稿类型": adds a file from disk as a book, or as a sheet of
// xaddlx_bookname.
class Txaddlxf : public QDialog {
    Q_OBJECT
public:
    Txaddlxf(papers::PaperAdder &adder, QString xaddlx_bookname, QString workpath, QWidget *parent = nullptr);

    QGroupBox *RadioGroup1;
    QButtonGroup *radioItems;
    QCheckBox *CheckBox1;
    void Button1Click();  // 确定

    // Picks a file (title, folder, filter); empty when cancelled. Tests replace it.
    static std::function<QString(const QString &, const QString &, const QString &)> &pickFile();

private:
    papers::PaperAdder &m_adder;
    QString m_bookname;
    QString m_workpath;
};

// "常用文书格式": adds one of the common audit documents.
class Txcywsmbf : public QDialog {
    Q_OBJECT
public:
    Txcywsmbf(papers::PaperAdder &adder, QString xcywsmb_bookname, QString sourcepath, QWidget *parent = nullptr);

    QListWidget *FileListBox1;
    void Button1Click();  // 确定

private:
    papers::PaperAdder &m_adder;
    QString m_bookname;
};

} // namespace ad::projects
