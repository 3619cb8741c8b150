#pragma once

#include "import/structure_store.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;

namespace ad::import {

class ClientTables;
class ClientTableModel;

// "增加数据库": the name of a new table (or field), its first field's type and length.
class Tlzhmbf4 : public QDialog {
    Q_OBJECT
public:
    // fieldOnly: asks for a field of the shown table, without a table name.
    explicit Tlzhmbf4(bool fieldOnly, QWidget *parent = nullptr);
    QString lzhmb2_newtable, lzhmb2_newfield, lzhmb2_newtype;
    int lzhmb2_newlength = 0;
    QLineEdit *tableEdit() const { return m_table; }
    QLineEdit *fieldEdit() const { return m_field; }
    QComboBox *typeChoice() const { return m_type; }
    QSpinBox *lengthSpin() const { return m_length; }
    void Button1Click();  // 关闭: check and hand back

private:
    QLineEdit *m_table, *m_field;
    QComboBox *m_type;
    QSpinBox *m_length;
};

// "模板数据库维护": the target tables of a template and their fields.
class Tlzhmbf2 : public QDialog {
    Q_OBJECT
public:
    Tlzhmbf2(db::Database &system, const QString &lzhmb2_mbmc, QWidget *parent = nullptr);

    QComboBox *tableChoice() const { return m_tables; }
    QTableWidget *fieldGrid() const { return m_grid; }
    QComboBox *typeChoice() const { return m_type; }
    QSpinBox *lengthSpin() const { return m_length; }
    QCheckBox *indexBox() const { return m_index; }
    QCheckBox *basicBox() const { return m_basic; }
    QCheckBox *shownBox() const { return m_shown; }

    void ComboBox1Change();
    void Button1Click();  // 增加字段(&Z)
    void Button2Click();  // 删除字段(&S)
    void Button6Click();  // 字段位置下移
    void Button7Click();  // 字段位置上移
    void Button3Click();  // 增加库(&A)
    void Button4Click();  // 删除库(&D)
    void Button8Click();  // 自动增加转入表结构

private:
    void showFields(const QString &select = {});
    void moveField(bool down);
    void DataSource1DataChange();
    void storeRow();
    void DBComboBox1Change();
    StructureField *current();

    StructureStore m_store;
    QString m_mbmc;
    db::Database &m_db;
    QVector<StructureField> m_fields;
    bool m_loading = false;
    QComboBox *m_tables, *m_type;
    QLabel *m_typeLabel;
    QTableWidget *m_grid;
    QSpinBox *m_length;
    QCheckBox *m_index, *m_basic, *m_shown;
};

// "自动转入表结构": a target table copying a client table.
class Tzzhmbf5 : public QDialog {
    Q_OBJECT
public:
    Tzzhmbf5(db::Database &system, const QString &zzhmb5_mbmc, std::unique_ptr<ClientTables> tables,
             QWidget *parent = nullptr);
    ~Tzzhmbf5() override;
    QListWidget *tableList() const { return m_list; }
    QTableView *grid() const { return m_grid; }
    void LbTableNameClick();
    void Button1Click();  // 确定

private:
    StructureStore m_store;
    std::unique_ptr<ClientTables> m_clientTables;
    QListWidget *m_list;
    QTableView *m_grid;
    ClientTableModel *m_model;
};

// Opens the target-structure editor of a template on the program's system database.
void openStructureEditor(const QString &templateName, QWidget *parent);
void openStructureEditor(db::Database &system, const QString &templateName, QWidget *parent);

} // namespace ad::import
