#pragma once
// Tzcflf1 "重分类调整分录制作": pairs of accounts built by dragging from the
// account tree, the wrong-side balances collected under them, and the
// reclassifying entry written back for the entry editor (ReclassMaker).

#include "reports/reclass_maker.h"

#include <QDialog>

class QLineEdit;
class QTreeWidget;

namespace ad::ui {
class DataGrid;
}

namespace ad::reports {

class TableRowsModel;

class Tzcflf1 : public QDialog {
    Q_OBJECT
public:
    Tzcflf1(db::Database &project, QString workpath, QWidget *parent = nullptr);

    // A node dropped on a column of the pairs grid (0 借科目编号, 2
    // 贷科目编号) at a row (-1 below the rows).
    void dropNode(const QString &nodeText, int column, int row);
    void selectPair(int row);
    void deletePair();
    void Button1Click();  // 科目刷新
    void Button2Click();  // 生成调整分录组
    void Button3Click();  // 回写调整分录组
    void takeAll(bool taken);  // 全调 / 全不调

    ui::DataGrid *pairsGrid() const { return m_pairs; }
    ui::DataGrid *candidatesGrid() const { return m_candidates; }
    QTreeWidget *tree() const { return m_tree; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showPairs();
    void showCandidates();

    db::Database &m_db;
    QString m_workpath;
    ReclassMaker m_maker;
    QVector<ReclassPair> m_pairList;
    int m_current = -1;
    QTreeWidget *m_tree = nullptr;
    ui::DataGrid *m_pairs = nullptr, *m_candidates = nullptr;
    TableRowsModel *m_pairModel = nullptr, *m_candidateModel = nullptr;
    QLineEdit *m_dragCode = nullptr, *m_dragName = nullptr;
    QLineEdit *m_debit = nullptr, *m_credit = nullptr, *m_amount1 = nullptr, *m_amount2 = nullptr;
};

} // namespace ad::reports
