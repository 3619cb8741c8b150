#pragma once

#include "ledger/account_levels.h"
#include "ledger/account_template_store.h"
#include "platform/ui/range_spin_box.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace ad::ledger {

class TemplateGrid;

// "科目余额方向设置": balance directions and types of a template's accounts,
// assembled from the project's chart and applied to it with "测试".
class Tkmmbf4 : public QDialog {
    Q_OBJECT
public:
    // `project` has the system database attached as "mhsys".
    Tkmmbf4(db::Database &project, const QString &kmmb4_mbmc, const QString &kmmb4_xmmcnd, QWidget *parent = nullptr);

    TemplateGrid *resultGrid() const { return m_result; }
    TemplateGrid *sourceGrid() const { return m_source; }
    QRadioButton *manyButton() const { return m_many; }
    QCheckBox *singleLengthBox() const { return m_singleLength; }
    QCheckBox *withoutDirectionBox() const { return m_withoutDirection; }
    QComboBox *levelList() const { return m_levels; }

    void refresh();
    void dropCurrentAccount();
    void selectAllClick();   // 全选
    void clearAllClick();    // 全清
    void testClick();        // 测试
    void byDigitsClick();    // 按位调
    void deleteRow();        // 删除模板一条记录

private:
    QString levelFilter() const;

    db::Database &m_project;
    AccountTemplateStore m_store;
    AccountLevels m_lengths;
    TemplateGrid *m_result, *m_source;
    QRadioButton *m_many;
    QCheckBox *m_singleLength, *m_withoutDirection;
    QComboBox *m_levels;
};

// "按位调余额方向": directions and types for every code that begins with
// the same N characters.
class Tkmmbf5 : public QDialog {
    Q_OBJECT
public:
    Tkmmbf5(db::Database &system, const QString &kmmb5_mbmc, QWidget *parent = nullptr,
            const QString &schema = QStringLiteral("main"));
    int kmmb4_bz = -1;  // 1 once "确定" applied the prefixes
    QSpinBox *digitsBox() const { return m_digits; }
    TemplateGrid *grid() const { return m_grid; }
    void fill();
    void Button1Click();  // 确定

private:
    AccountTemplateStore m_store;
    ui::RangeSpinBox *m_digits;
    TemplateGrid *m_grid;
};

// "增加删除科目": accounts to add to and delete from the chart.
class Tkmmbf6 : public QDialog {
    Q_OBJECT
public:
    Tkmmbf6(db::Database &system, const QString &kmmb6_mbmc, QWidget *parent = nullptr,
            const QString &schema = QStringLiteral("main"));
    TemplateGrid *addGrid() const { return m_grids[0]; }
    TemplateGrid *deleteGrid() const { return m_grids[1]; }
    QCheckBox *parentsBox() const { return m_parents; }
    void refresh();
    void appendRow(int adddel);
    void removeRow(int adddel);

protected:
    void done(int result) override;

private:
    AccountTemplateStore m_store;
    TemplateGrid *m_grids[2];
    QCheckBox *m_parents;
};

// The source of the rewriting-target editors: the converted tables of the
// project's query dictionary and the fields of the table chosen.
class DictionarySource : public QWidget {
    Q_OBJECT
public:
    DictionarySource(db::Database &project, QWidget *parent = nullptr);
    QTreeWidget *tree() const { return m_tree; }
    TemplateGrid *fields() const { return m_fields; }
    // "表.字段" of the field grid's current row; empty without a table.
    QString currentField() const;
    void zlyini();
    void zshow1();

private:
    db::Database &m_project;
    QTreeWidget *m_tree;
    TemplateGrid *m_fields;
};

// "统长科目变级次科目": fields of uniform-length codes and the filler.
class Tkmmbf8 : public QDialog {
    Q_OBJECT
public:
    Tkmmbf8(db::Database &project, const QString &kmmb8_mbmc, QWidget *parent = nullptr);
    QLineEdit *fillerBox() const { return m_filler; }
    TemplateGrid *list() const { return m_list; }
    DictionarySource *source() const { return m_sourceView; }
    void zshow();
    void dropField();
    void deleteRow();

private:
    AccountTemplateStore m_store;
    DictionarySource *m_sourceView;
    TemplateGrid *m_list;
    QLineEdit *m_filler;
};

// "科目库科目内容填入其它库": pairs of a name field and its code field.
class Tkmmbf9 : public QDialog {
    Q_OBJECT
public:
    Tkmmbf9(db::Database &project, const QString &kmmb9_mbmc, QWidget *parent = nullptr);
    TemplateGrid *list() const { return m_list; }
    QLineEdit *numberBox() const { return m_number; }
    DictionarySource *source() const { return m_sourceView; }
    void zshow();
    // A drop on column 0 (name field, a new pair) or 1 (code field of the pair in the number box).
    void dropField(int column);
    void deleteRow();

private:
    AccountTemplateStore m_store;
    DictionarySource *m_sourceView;
    TemplateGrid *m_list;
    QLineEdit *m_number;
};

} // namespace ad::ledger
