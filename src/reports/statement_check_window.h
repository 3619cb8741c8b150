/*
 * Declares the dialog that runs one of two statement checks and shows its result. BitBtn1Click
 * picks the check from the radio buttons, the check method runs it, and zshow or zshowfz loads the
 * matching result table into the one grid both share.
 */
#pragma once

// 报表检查 (Tbbmbf7): the two statement checks with their result grid.

#include "platform/db/database.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace ad::office {
class Appbook;
}
namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::reports {

class Tbbmbf7 : public QDialog {
    Q_OBJECT
public:
    Tbbmbf7(db::DatabasePtr project, office::Appbook &excel, QString workpath, QString key,
            QWidget *parent = nullptr);

    // 刷新: the chosen check.
    void BitBtn1Click();
    void zbbgsinsert();
    void bbfzts();
    void zshow();
    void zshowfz();

    QRadioButton *uncoveredChoice() const { return m_uncovered; }
    QRadioButton *negativeChoice() const { return m_negative; }
    ui::DataGrid *DBGridEh1() const { return m_grid; }
    db::QueryModel *dataset() const { return m_query; }
    // What the grid shows, or why it shows nothing.
    QLabel *status() const { return m_status; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showResult(const QString &sql, const QStringList &captions);

    db::DatabasePtr m_db;
    // Held by reference: the Appbook must outlive the dialog.
    office::Appbook &m_excel;
    QString m_workpath, m_key;
    QRadioButton *m_uncovered, *m_negative;
    QPushButton *m_refresh;
    QProgressBar *m_gauge;
    QLabel *m_status;
    ui::DataGrid *m_grid;
    db::QueryModel *m_query;
    // Set at the first show, so that a later one does not reload the stored result.
    bool m_shown = false;
};

} // namespace ad::reports
