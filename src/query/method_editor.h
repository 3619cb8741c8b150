#pragma once
// The audit-method editor "审计方法设置": a stored method's condition rows,
// edited in place in the system database, beside the fields of its table in
// the open project, from which fields are dragged in as new conditions.

#include "platform/db/database.h"
#include "query/method_library.h"

#include <QDialog>

class QMenu;
class QTableWidget;

namespace ad::query {

class Tzsjffkf2 : public QDialog {
    Q_OBJECT
public:
    Tzsjffkf2(db::DatabasePtr project, QString name, QWidget *parent = nullptr);

    // Reads the method's table and fills both grids. False, after a message,
    // for a method without conditions (not to be shown). Without the table
    // in the project it says "没有相应库" and queues its own close.
    bool FormShow();
    void zShow1();  // condition grid
    void zshow2();  // field grid

    // A field dropped on the condition grid: before the row at `row` when it
    // fell on that row's and/or cell, else appended (row -1).
    void dropField(const QString &zdnamec, int row);
    void N1Click();  // 删除条件
    void N2Click();  // PPS参数设置
    void N3Click();  // 科目浏览
    void fillConditionMenu(QMenu &menu);

    const MethodTarget &target() const { return m_target; }

    QTableWidget *DBGridEh1 = nullptr;  // conditions
    QTableWidget *DBGridEh2 = nullptr;  // fields

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void conditionEdited(int row, int column);
    void fieldEdited(int row, int column);
    qint64 rowidOf(int row) const;
    void setCurrentValue(const QString &column, const QString &value);

    db::DatabasePtr m_db;
    QString m_name;
    MethodTarget m_target;
    QStringList m_fields;
    bool m_loading = false;
};

} // namespace ad::query
