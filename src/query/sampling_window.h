#pragma once

#include "platform/db/database.h"
#include "platform/ui/range_spin_box.h"
#include "query/sampling.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QGroupBox;
class QListWidget;
class QSpinBox;
class QLabel;
class QMenu;
class QProgressBar;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::ui {
class DataGrid;
}
namespace ad::db {
class QueryModel;
}

namespace ad::query {

// 审计抽样: picks a kind, a table, a field and the parameters, writes the
// one sampling row of the table and opens a result window that draws it.
class Tzppsf1 : public QDialog {
    Q_OBJECT
public:
    explicit Tzppsf1(db::DatabasePtr project, QWidget *parent = nullptr);

    // Kind and reliability as their button indexes (PPS抽样 … 发现抽样;
    // 90%, 95%, 97.5%); an empty entry takes the kind's default.
    struct Choice {
        int kind = 0;
        int reliability = 2;
        int spin = 1;
        QString entry;
        qint64 population = 0;
    };
    // The kind word and parameter text 执行抽样 writes.
    static QPair<QString, QString> conditionFor(const Choice &c);

    void treeshow();
    void zshow3();
    // Writes the row (asking first when the table has saved conditions)
    // and opens the result window; false when nothing was run.
    bool executeSampling();

    QTreeWidget *tree() const { return m_tree; }
    QTableWidget *fields() const { return m_fields; }
    QButtonGroup *kinds() const { return m_kinds; }
    QButtonGroup *reliabilities() const { return m_reliability; }
    QSpinBox *spin() const { return m_spin; }
    QListWidget *list() const { return m_list; }
    QCheckBox *sameVoucher() const { return m_sameVoucher; }

private:
    void kindChanged();
    int zfindklx(QTreeWidgetItem *item) const;
    QString targetOf(QTreeWidgetItem *item) const;
    qint64 populationOf(const QString &target, int klx);

    db::DatabasePtr m_db;
    QTreeWidget *m_tree = nullptr;
    QTableWidget *m_fields = nullptr;
    QButtonGroup *m_kinds = nullptr;
    QButtonGroup *m_reliability = nullptr;
    ui::RangeSpinBox *m_spin = nullptr;
    QGroupBox *m_spinBox = nullptr;
    QGroupBox *m_listBox = nullptr;
    QListWidget *m_list = nullptr;
    QCheckBox *m_sameVoucher = nullptr;
};

// 随机数产生: distinct random numbers or dates into wrandomize1, shown in
// drawing order or by size.
class TWrandomizeF : public QDialog {
    Q_OBJECT
public:
    explicit TWrandomizeF(db::DatabasePtr project, QWidget *parent = nullptr);

    // 确定; `seed` stands in for the clock (tests).
    bool draw(std::optional<quint32> seed = std::nullopt);
    void showTable();

    QRadioButton *numbersMode() const { return m_numbers; }
    QRadioButton *datesMode() const { return m_datesMode; }
    QLineEdit *fromEdit() const { return m_from; }
    QLineEdit *toEdit() const { return m_to; }
    QDateEdit *fromDate() const { return m_fromDate; }
    QDateEdit *toDate() const { return m_toDate; }
    QLineEdit *countEdit() const { return m_count; }
    QCheckBox *sorted() const { return m_sorted; }
    ui::DataGrid *grid() const { return m_grid; }
    db::QueryModel *dataset() const { return m_dataset; }
    QProgressBar *gauge() const { return m_gauge; }

    // The grid's popup: 复制, 另存中间库, 发送至底稿, 另存临时底稿.
    void gridMenu(QMenu &menu);

private:
    void modeChanged();

    db::DatabasePtr m_db;
    QRadioButton *m_numbers = nullptr, *m_datesMode = nullptr;
    QLineEdit *m_from = nullptr, *m_to = nullptr, *m_count = nullptr;
    QDateEdit *m_fromDate = nullptr, *m_toDate = nullptr;
    QCheckBox *m_sorted = nullptr;
    ui::DataGrid *m_grid = nullptr;
    db::QueryModel *m_dataset = nullptr;
    QProgressBar *m_gauge = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace ad::query
