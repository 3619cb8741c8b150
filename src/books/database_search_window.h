#pragma once

#include "books/database_search.h"
#include "import/client_source.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;

namespace ad::books {

class TfrmQueryDatabase;

// The search value and which tables to search.
class TfrmQFindData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQFindData(TfrmQueryDatabase *owner);
    QComboBox *CBFindData;
    QButtonGroup *RGFindOption;  // 0 open tables, 1 selected, 2 all
    void FindClick();            // 查找(&F)

private:
    TfrmQueryDatabase *m_owner;
};

class TfrmQCancelFind : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQCancelFind(QWidget *parent);
    QLabel *LbTableName;
    QPushButton *stopButton;
};

// The browser of the client's source database "查询数据库".
class TfrmQueryDatabase : public QWidget {
    Q_OBJECT
public:
    explicit TfrmQueryDatabase(QWidget *parent = nullptr);

    QListWidget *LbTableName;
    QTabWidget *TNB;
    QListWidget *LbFindResult;
    QPushButton *selectButton, *closeButton, *findButton, *exitButton;
    TfrmQFindData *findData() const { return m_findData; }
    bool searching() const { return m_search.running(); }

    // 选择数据库(&S): the data source of the open project's template.
    void SelectDatabaseClick();
    // Connects to a source and lists its tables; false (message shown) when
    // it cannot be opened.
    bool setSource(dbsearch::SourceFactory factory, bool everyTable);
    void LbTableNameDblClick();  // opens the first selected table
    void CloseTableClick();      // 关闭库表(&C)
    void FindClick();            // 查找(&F)
    void startSearch(const QString &value, int option);
    void StopClick();
    void LbFindResultDblClick();
    QTableView *currentGrid() const;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    enum class Opened { Failed, New, Existing };
    Opened openTab(const QString &table);
    bool loadTab(int index, const QString &table);

    TfrmQFindData *m_findData;
    dbsearch::SourceFactory m_factory;
    std::unique_ptr<import::ClientSource> m_source;  // the window's own connection
    SearchSession m_search;  // last: its end waits for the worker
};

TfrmQueryDatabase *openDatabaseSearch();  // 数据库查找

} // namespace ad::books
