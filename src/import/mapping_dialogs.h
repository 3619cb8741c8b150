#pragma once

#include "import/mapping_store.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace ad::import {

class ClientTables;

// "取局部字符": the part of a client field an item takes.
class Tlgetpf : public QDialog {
    Q_OBJECT
public:
    Tlgetpf(const QString &itemText, int start, int end, QWidget *parent = nullptr);
    int lgetp_start = 0, lgetp_end = 0;  // set by 确定
    QSpinBox *startSpin() const { return m_start; }
    QSpinBox *endSpin() const { return m_end; }
    void Button2Click();  // 确定

private:
    QSpinBox *m_start, *m_end;
};

// "拆分记录": the pass of a split item and the number of passes.
class Tlgetrf : public QDialog {
    Q_OBJECT
public:
    Tlgetrf(int pass, int total, QWidget *parent = nullptr);
    QSpinBox *passSpin() const { return m_pass; }
    QSpinBox *totalSpin() const { return m_total; }

private:
    QSpinBox *m_pass, *m_total;
};

// "替换": one substitution rule of an item.
class Tlthf : public QDialog {
    Q_OBJECT
public:
    explicit Tlthf(QWidget *parent = nullptr);
    QLineEdit *fromEdit() const { return m_from; }
    QLineEdit *toEdit() const { return m_to; }

private:
    QLineEdit *m_from, *m_to;
};

// "串联操作": the client tables read after a target table's main table.
class TLCLF : public QDialog {
    Q_OBJECT
public:
    // tables: the template's client tables (may be null when the source did not open).
    TLCLF(db::Database &system, const QString &LCL_mbmc, ClientTables *tables, QWidget *parent = nullptr);

    QComboBox *targetChoice() const { return m_target; }
    QListWidget *srcList() const { return m_src; }
    QListWidget *dstList() const { return m_dst; }

    void ComboBox1Change();
    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExcAllBtnClick();
    void OKBtnClick();    // 保存
    void Button1Click();  // 串联全清

private:
    void moveSelected(QListWidget *from, QListWidget *to, bool all);
    void SetButtons();
    MappingStore m_store;
    QStringList m_allTables;
    QComboBox *m_target;
    QListWidget *m_src, *m_dst;
    QPushButton *m_include, *m_includeAll, *m_exclude, *m_excludeAll;
};

} // namespace ad::import
