#pragma once
// 一级索引号制作: rebuilds the first-level index lists when it opens and
// shows the first-level list, whose order the two buttons change.

#include "fetch/dialogs/index_lists.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ad::fetch {

class Tzbbf14 : public QDialog {
    Q_OBJECT
public:
    explicit Tzbbf14(db::Database &project, QWidget *parent = nullptr);

    void FormShow();       // the table work, then the list
    void Button1Click();   // 位置上移
    void Button2Click();   // 位置下移
    const IndexListReport &report() const { return m_report; }

    QTableWidget *DBGrid1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showList(int currentRow);
    void move(int step);

    db::Database &m_db;
    IndexListReport m_report;
    QVector<qint64> m_rowids;
    QLabel *m_summary = nullptr;
    bool m_shown = false;
};

} // namespace ad::fetch
