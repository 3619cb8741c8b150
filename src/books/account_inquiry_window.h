#pragma once

#include "app/tree_file.h"
#include "books/ledger_tabs.h"
#include "ledger/account_levels.h"
#include "platform/db/database.h"

#include <QMap>
#include <QWidget>
#include <QHash>
#include <memory>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::books {

class TLPZF;

// "查帐": the tree of the project's tables, open tabs and accounts on the
// left; one grid per opened table or account ledger on the right; drilling
// goes table → monthly ledger → detail ledger → voucher.
class TLSJCZ : public QWidget {
    Q_OBJECT
public:
    explicit TLSJCZ(db::DatabasePtr db, QWidget *parent = nullptr);
    ~TLSJCZ() override;

    QComboBox *ComboBox1;   // 级次
    QLineEdit *Edit1;       // current account
    QTreeWidget *TreeView1;
    QTabWidget *TNB;
    QLineEdit *edtrq, *edtpzh, *Edtpzlx;  // voucher line to locate (hidden)

    // The first show: tree, levels, then the account's monthly ledger or the
    // table of the selected node. Runs once, from the show event.
    void FormShow();
    void treeshow();
    void setform();
    void clickshow(QTreeWidgetItem *node);

    ui::DataGrid *GeTActiveDBGridEh() const;
    ui::DataGrid *GeTDBGridEh(const QString &caption);
    // Tab opener: the first page when unused, else the tab of that caption or a new one.
    ui::DataGrid *openTab(const QString &caption, bool *isNew = nullptr);
    QString activeCaption() const;
    db::QueryModel *modelOf(ui::DataGrid *grid) const;

    void lxsflzmxz(const QString &prefix);
    void lflzmxz();
    void dbshow(ui::DataGrid *grid, const QString &caption);
    void mxzloc();
    // Moves an open inquiry to another account: its monthly ledger.
    void retarget(const QString &kmbh);

    void levelChanged();
    void ToolButton2Click();  // 标准格式刷新
    void BtnCloseClick();     // 关闭库表
    // The grid popup: copy and send, 全选.
    void gridMenu(QMenu &menu, ui::DataGrid *grid);
    void ToolButton1Click();  // 科目查询
    void BitBtn1Click();      // 调整字段
    void N2Click();           // 删除中间库 (tree popup)
    void stepTab(bool forward);

    // The drill on a double-click; the voucher view it opened, if any.
    TLPZF *dbgtableDblClick(int row);
    const ledger::AccountLevels &levels() const { return m_levels; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Tab {
        ui::DataGrid *grid = nullptr;
        std::unique_ptr<MoneyModel> model;
        LedgerQuery query;
        QString table;                  // whose fields the columns show
        QString account;                // the account a ledger tab was read for
        bool sizing = false;            // the window itself is setting widths
    };
    // The accounts with a detail ledger from the cache file zfind1 (built
    // when missing); false when it cannot be had, and the accounts of KMK
    // are listed instead.
    bool ledgerAccountTree(app::TextTree &tree);
    Tab *tabOf(ui::DataGrid *grid) const;
    // Widths the user drags are kept for the tab's later queries and stored
    // for registered fields.
    void keepUserWidths(Tab *tab);
    static QString widthKey(const QString &table, const QString &field);
    QHash<QString, int> m_userWidths;  // "TABLE.FIELD" → width the user gave it
    Tab *activeTab() const;
    ui::DataGrid *newGrid(QWidget *page);
    void run(Tab &tab, const LedgerQuery &query, const QStringList &titles, const QString &table);
    void fillTable(Tab &tab, const QString &caption);
    void renameForLevel();
    void selectRow(ui::DataGrid *grid, int row);

    db::DatabasePtr m_db;
    ledger::AccountLevels m_levels;
    std::vector<std::unique_ptr<Tab>> m_tabs;  // same order as the pages of TNB
    bool m_shown = false;
};

} // namespace ad::books
