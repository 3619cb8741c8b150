#pragma once

#include "analysis/inventory_entry.h"
#include "analysis/tool_frame.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLineEdit;

namespace ad::analysis {

// "存货名称选择": the items of CHK with their codes.
class Tchmcf : public QDialog {
    Q_OBJECT
public:
    explicit Tchmcf(db::DatabasePtr project, QWidget *parent = nullptr);

    ResultGrid *grid() const { return m_grid; }
    // The name of the row current when 确定 was pressed.
    QString chosen() const { return m_chosen; }
    void okClick();

private:
    ResultGrid *m_grid;
    QString m_chosen;
};

// "存货计价": the movements of one inventory item, their entry and the
// costing by method.
class TLCHF : public AnalysisWindow {
    Q_OBJECT
public:
    explicit TLCHF(db::DatabasePtr project, QWidget *parent = nullptr);

    void showGrid(const std::optional<MovementKey> &current = std::nullopt);
    void addItemClick();     // 增加存货名称
    void deleteItemClick();  // 删除存货名称
    void pickItemClick();    // 选择存货
    void computeClick();     // 计算
    void confirmClick();     // 确认
    void clearClick();       // 清除
    void deleteRowClick();   // 减少记录
    void editRow(int row);   // double click

    ResultGrid *grid() const { return m_grid; }
    QComboBox *itemList() const { return m_items; }
    QComboBox *methodList() const { return m_methods; }
    QComboBox *typeList() const { return m_type; }
    // The entry panel: 日期, 序号, 数量, 单价, 金额, 存货方法, 商品编号, 实转金额,
    // 差异额 and the read-only figures.
    QLineEdit *field(const QString &caption) const;
    EntryMode mode() const { return m_mode; }

private:
    void writeCell(int row, const QString &column, const QVariant &value);
    QString item() const;

    ResultGrid *m_grid;
    QComboBox *m_items, *m_methods, *m_type;
    QMap<QString, QLineEdit *> m_fields;
    EntryMode m_mode = EntryMode::New;
};

} // namespace ad::analysis
