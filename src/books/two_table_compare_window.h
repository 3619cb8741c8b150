#pragma once

#include "books/two_table_compare.h"
#include "platform/db/database.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QListWidget;
class QProgressBar;
class QTableWidget;

namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::books {

// The set-up window "两库比较": tables A and B, their fields, the pair
// lists filled by dragging fields onto them, the conditions of each table.
class Tztowsjkbjf1 : public QWidget {
    Q_OBJECT
public:
    explicit Tztowsjkbjf1(db::DatabasePtr project, QWidget *parent = nullptr);

    void FormShow();
    void ComboBox1Change();  // 选A库
    void ComboBox2Change();  // 选B库
    // A field of `side` dropped on a pair list (same: 两库相同字段) at a
    // row (-1: title row) and column (0: A库字段, 1: B库字段).
    void pairDrop(bool same, TwoTableCompare::Side side, const QString &field, int row, int column);
    // A field dropped on the condition grid of `grid`.
    void conditionDrop(TwoTableCompare::Side grid, TwoTableCompare::Side side, const QString &field);
    void BitBtn2Click();  // 执行

    QComboBox *choiceA() const { return m_choiceA; }
    QComboBox *choiceB() const { return m_choiceB; }
    QListWidget *fieldsA() const { return m_fieldsA; }
    QListWidget *fieldsB() const { return m_fieldsB; }
    QTableWidget *samePairs() const { return m_same; }
    QTableWidget *differentPairs() const { return m_different; }
    QTableWidget *conditionsA() const { return m_condA; }
    QTableWidget *conditionsB() const { return m_condB; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void choose(TwoTableCompare::Side side);
    void fillPairs(bool same);
    void fillFields(TwoTableCompare::Side side);
    void fillConditions(TwoTableCompare::Side side);
    void saveCondition(TwoTableCompare::Side side, int row);
    QTableWidget *pairGrid(bool same) const { return same ? m_same : m_different; }
    QTableWidget *conditionGrid(TwoTableCompare::Side side) const;

    db::DatabasePtr m_db;
    TwoTableCompare m_compare;
    bool m_shown = false;
    bool m_filling = false;
    QComboBox *m_choiceA, *m_choiceB;
    QListWidget *m_fieldsA, *m_fieldsB;
    QTableWidget *m_same, *m_different, *m_condA, *m_condB;
};

// The result window "两库比较结果": runs the compare a moment after it shows.
class Tztowsjkbjf2 : public QDialog {
    Q_OBJECT
public:
    explicit Tztowsjkbjf2(db::DatabasePtr project, QWidget *parent = nullptr);

    void zrun();
    void zshow();

    QProgressBar *gauge() const { return m_gauge; }
    ui::DataGrid *grid() const { return m_grid; }
    db::QueryModel *model() const { return m_model; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    db::DatabasePtr m_db;
    bool m_started = false;
    QProgressBar *m_gauge;
    ui::DataGrid *m_grid;
    db::QueryModel *m_model;
};

Tztowsjkbjf1 *openTwoTableCompare();  // 两库比较

} // namespace ad::books
