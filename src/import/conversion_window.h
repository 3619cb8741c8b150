#pragma once

#include "import/conversion_engine.h"

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace ad::import {

// The conversion form (转换): lists the template's target tables, starts the
// conversion a moment after it shows, shows a gauge and the status of each
// table, can be cancelled between records, reports the notes of the run in
// one message and closes.
class Tsjzhf : public QDialog {
    Q_OBJECT
public:
    // sjzh_mbmc is the template already read; the source is the client data
    // the connector opened.
    Tsjzhf(db::Database &project, const ConversionTemplate &sjzh_mbmc, ClientSource &source,
           QWidget *parent = nullptr);
    // Reads the template by name from the system database and the client
    // data through the source the connector opened (ClientConnections).
    // Throws db::DbError when the template does not exist.
    Tsjzhf(db::Database &project, db::Database &system, const QString &sjzh_mbmc, sources::DataSource &client,
           QWidget *parent = nullptr);
    ~Tsjzhf() override;

    // -1 when the run was interrupted (a table failed or the user cancelled):
    // the accounting flow then skips its later steps.
    int lkjlcl_break() const { return m_break; }
    const ConversionReport &report() const { return m_report; }
    // Delay before the run starts (1000 ms; tests shorten it).
    void setStartDelay(int ms);

public slots:
    void Timer1Timer();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Tsjzhf(db::Database &project, std::unique_ptr<ConversionTemplate> tpl, std::unique_ptr<ClientSource> client,
           QWidget *parent);
    void setUp();
    void fillGrid();
    void toggleCell(int row, int column);

    std::unique_ptr<ConversionTemplate> m_template;  // owned when read by name
    std::unique_ptr<ClientSource> m_client;
    ConversionEngine m_engine;
    QProgressBar *m_gauge;
    QTableWidget *m_grid;
    QLineEdit *m_status;
    QPushButton *m_cancelButton;
    QTimer *m_timer;
    QVector<int> m_rowNumbers;
    ConversionReport m_report;
    bool m_cancel = false;
    bool m_running = false;
    bool m_prepared = false;
    int m_break = 0;
};

} // namespace ad::import
