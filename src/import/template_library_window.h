#pragma once

#include "import/template_library.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace ad::import {

// "模板管理": the conversion templates as wholes.
class Tzmbglf1 : public QDialog {
    Q_OBJECT
public:
    // datapath with trailing '/': where DATA/MB.db is written and read.
    Tzmbglf1(db::Database &system, QString datapath, QWidget *parent = nullptr);

    QTableWidget *grid() const { return m_grid; }
    QString currentName() const;
    void selectName(const QString &name);

    void zShow();
    void Button1Click();  // 增加模板
    void Button2Click();  // 删除模板
    void Button3Click();  // 导入模板
    void Button4Click();  // 导出模板
    void Button5Click();  // 复制模板
    void Button6Click();  // 模板说明
    void Button7Click();  // 替换模板
    // The replacement on the current row's template (the 替换 of the list).
    void th();

protected:
    void done(int result) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void cellEdited(int row, int column);
    void setColumnWidths();
    // Asks for the new name and runs add or copy with it.
    void makeTemplate(const std::function<void(const QString &name)> &make);

    db::Database &m_system;
    QString m_datapath;
    TemplateLibrary m_library;
    QTableWidget *m_grid;
    bool m_filling = false;
};

// "替换": the replacement pairs shared by all templates.
class Tlmbthvaf : public QDialog {
    Q_OBJECT
public:
    Tlmbthvaf(db::Database &system, Tzmbglf1 *library, QWidget *parent = nullptr);

    QTableWidget *grid() const { return m_grid; }
    QLineEdit *oldEdit() const { return m_old; }
    QLineEdit *newEdit() const { return m_new; }
    QLineEdit *numberEdit() const { return m_number; }

    void dbshow();
    void confirmClick();  // 确认
    void deleteClick();   // 删除
    void replaceClick();  // 替换

private:
    void cellEdited(int row, int column);

    db::Database &m_system;
    Tzmbglf1 *m_library;
    QTableWidget *m_grid;
    QLineEdit *m_old, *m_new, *m_number;
    bool m_filling = false;
};

// "readff": what each target field of a template is made of.
class Treadff : public QDialog {
    Q_OBJECT
public:
    Treadff(db::Database &system, const QString &readf_mbmc, QWidget *parent = nullptr);
    QTextEdit *text() const { return m_text; }

private:
    QTextEdit *m_text;
};

// "模板导出" and "模板导入": a two-list chooser over template names.
class TemplateChooser : public QDialog {
    Q_OBJECT
public:
    QListWidget *sourceList() const { return m_source; }
    QListWidget *targetList() const { return m_target; }
    QStringList chosen() const;
    void moveSelected(bool toTarget);
    void moveAll(bool toTarget);

    virtual void OKBtnClick() = 0;

protected:
    TemplateChooser(const QString &caption, const QString &targetTitle, QWidget *parent);
    void setSourceNames(const QStringList &names);
    void report(const QString &what, const ExchangeReport &r);

private:
    void enableButtons();
    void move(QListWidget *from, QListWidget *to, bool all);

    QListWidget *m_source, *m_target;
    QPushButton *m_right, *m_allRight, *m_left, *m_allLeft;
};

class Tlmboutf : public TemplateChooser {
    Q_OBJECT
public:
    Tlmboutf(db::Database &system, QString datapath, QWidget *parent = nullptr);
    void OKBtnClick() override;  // MBOUT

private:
    db::Database &m_system;
    QString m_datapath;
};

class Tlmbinf : public TemplateChooser {
    Q_OBJECT
public:
    // file: DATA/MB.db by default, another .db or an original .mdb.
    Tlmbinf(db::Database &system, QString file, QWidget *parent = nullptr);
    void OKBtnClick() override;  // MBIN
    // Asks where the exchange file lies; empty when the user cancels.
    static std::function<QString(const QString &preset, QWidget *parent)> &fileChooser();

private:
    db::Database &m_system;
    QString m_file;
};

// The exchange file of an installation's data folder.
QString exchangeFile(const QString &datapath);

} // namespace ad::import
