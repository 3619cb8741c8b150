/*
 * Shows ledger accounts and registered tables as tabs beside a tree, and leads from a monthly row
 * to the detail and on to the voucher. For an account, a caption is made from a view prefix and
 * the code in Edit1; openTab finds or makes the tab with that caption, and dbshow reads the view
 * back from the caption to choose the query that run executes. Registered tables go through
 * fillTable to the same run. The entries of m_tabs and the pages of TNB share their indexes and
 * must be changed together. Tree and levels are loaded on the first show, so Edit1 may be filled
 * before it.
 */
#include "books/account_inquiry_window.h"

#include "app/books_generation.h"
#include "app/data_changed_line.h"
#include "app/stale_ledger_line.h"
#include "ledger/derived_tables.h"
#include "app/account_picker.h"
#include "app/app_state.h"
#include "app/column_width_service.h"
#include "app/copy_and_send_forms.h"
#include "app/shell.h"
#include "books/account_inquiry.h"
#include "books/inquiry_columns_dialog.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "query/intermediate_tables.h"
#include "query/ledger_tree_cache.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QSignalBlocker>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace ad::books {

namespace {

// A ledger table that could not be read: what, and why.
void sayUnread(const db::DbError &e)
{
    ui::Dialogs::warning(QStringLiteral("打开数据库表出错！\n") + e.fullText());
}

// These captions also serve as keys: tab and node texts are compared with them to recognise the
// blank page and the groups of the tree.
const QString kBlankPage = QStringLiteral("表名...");
const QString kOpenTabsNode = QStringLiteral("查帐库");
const QString kAccountsNode = QStringLiteral("分类明细帐");

QTreeWidgetItem *topNode(QTreeWidget *tree, const QString &caption)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == caption)
            return tree->topLevelItem(i);
    return nullptr;
}

// The node of an open tab under 查帐库, or nullptr.
QTreeWidgetItem *openTabNode(QTreeWidget *tree, const QString &caption)
{
    if (QTreeWidgetItem *open = topNode(tree, kOpenTabsNode))
        for (int i = 0; i < open->childCount(); ++i)
            if (open->child(i)->text(0) == caption)
                return open->child(i);
    return nullptr;
}

// A top node has depth 0, an account directly under 分类明细帐 depth 1 and an account nested below that
// one depth 2.
int depthOf(QTreeWidgetItem *node)
{
    int d = 0;
    for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++d;
    return d;
}

// Rows whose summary holds 期末余额 get a separator line under them.
void markClosingRows(ui::DataGrid *grid, db::QueryModel *model)
{
    // The column is looked up once and the model is captured by pointer, so this must be called
    // again whenever the grid gets other columns or another model.
    const int zy = model->columnIndex("ZY");
    grid->setSeparatorRows([model, zy](int row) {
        return zy >= 0 && model->value(row, zy).toString().contains("期末余额");
    });
}

} // namespace

// Builds the widgets and connections only; FormShow fills the tree and the levels when the window
// is first shown.
TLSJCZ::TLSJCZ(db::DatabasePtr db, QWidget *parent) : QWidget(parent), m_db(std::move(db))
{
    setObjectName("TLSJCZ");
    setWindowTitle("查帐");
    resize(1000, 640);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    // The three hidden fields carry a voucher's date, number and type to mxzloc. A double-click
    // also leaves the row's date in edtrq.
    edtrq = new QLineEdit("日期", this);
    edtrq->setObjectName("edtrq");
    edtpzh = new QLineEdit(this);
    edtpzh->setObjectName("edtpzh");
    Edtpzlx = new QLineEdit(this);
    Edtpzlx->setObjectName("Edtpzlx");
    for (QLineEdit *e : {edtrq, edtpzh, Edtpzlx})
        e->hide();

    auto button = [&](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        return b;
    };
    auto *picker = button("ToolButton1", "科目查询");
    auto *refresh = button("ToolButton2", "标准格式刷新");
    auto *columns = button("BitBtn1", "调整字段");
    auto *prev = button("BitBtn2", "前页");
    auto *next = button("BitBtn3", "后页");
    auto *closeTab = button("BtnClose", "关闭库表(&C)");
    auto *exit = button("btnExit", "退出(&E)");

    // A tool bar folds the buttons that do not fit behind its extension
    // button, so the window fits its place on a small screen.
    auto *bar = new QToolBar(this);
    bar->setObjectName("controlBar");
    bar->addWidget(new QLabel("级次", this));
    bar->addWidget(ComboBox1);
    bar->addWidget(new QLabel("科目", this));
    bar->addWidget(Edit1);
    for (QPushButton *b : {picker, refresh, columns, prev, next, closeTab, exit})
        bar->addWidget(b);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TNB = new QTabWidget(this);
    TNB->setObjectName("TNB");
    // The first page is never removed, so m_tabs[0] exists for the life of the window. Without a
    // table it carries the blank caption, and openTab renames it instead of adding a page.
    auto *first = new QWidget;
    TNB->addTab(first, kBlankPage);
    auto tab = std::make_unique<Tab>();
    tab->grid = newGrid(first);
    tab->grid->setObjectName("dbgtable");
    tab->model = std::make_unique<MoneyModel>();
    keepUserWidths(tab.get());
    m_tabs.push_back(std::move(tab));

    auto *split = new QSplitter(this);
    split->addWidget(TreeView1);
    split->addWidget(TNB);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 780});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(split, 1);

    connect(picker, &QPushButton::clicked, this, [this] { ToolButton1Click(); });
    connect(refresh, &QPushButton::clicked, this, [this] { ToolButton2Click(); });
    connect(columns, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(prev, &QPushButton::clicked, this, [this] { stepTab(false); });
    connect(next, &QPushButton::clicked, this, [this] { stepTab(true); });
    connect(closeTab, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // The activated signal comes only from a choice by the user, so filling the box in setform
    // does not start a query.
    connect(ComboBox1, &QComboBox::activated, this, [this] { levelChanged(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { clickshow(item); });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // 删除中间库 takes the row right-clicked.
        ui::takeRowAt(TreeView1, pos);
        QMenu menu;
        menu.addAction("刷新", [this] {
            treeshow();
            clickshow(TreeView1->currentItem());
        });
        menu.addAction("删除中间库", [this] { N2Click(); });
        menu.exec(TreeView1->viewport()->mapToGlobal(pos));
    });
}

TLSJCZ::~TLSJCZ() = default;

ui::DataGrid *TLSJCZ::newGrid(QWidget *page)
{
    // Each tab is read at a time of its own: it says on itself which books it shows.
    app::markBooksPart(page);
    auto *grid = new ui::DataGrid(page);
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid);
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { dbgtableDblClick(row); });
    grid->setPopupMenu([this, grid](QMenu &menu) { gridMenu(menu, grid); });
    return grid;
}

void TLSJCZ::gridMenu(QMenu &menu, ui::DataGrid *grid)
{
    using Item = app::CopyAndSendItem;
    // The model is looked up each time the menu opens, because closing the first tab can give its
    // grid the model of another tab.
    app::addCopyAndSendActions(
        menu, grid, modelOf(grid), m_db,
        {Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper, Item::SelectAll}, "查帐");
}

void TLSJCZ::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event comes again after the window was hidden, so the flag keeps the tree and tabs
    // from being loaded anew.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TLSJCZ::FormShow()
{
    // Set here too, so that a direct call before the first show is not repeated by showEvent.
    m_shown = true;
    // The tree names the ledger's tables; an account's figures, read through
    // the gate, are what says the ledger's age.
    try {
        // Both loads must succeed before an account is opened: the caption and the monthly query
        // are built from the levels that setform reads.
        treeshow();
        setform();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    // An account put into Edit1 before the show opens in its monthly view. Otherwise the node that
    // treeshow made current is opened as if clicked.
    if (!Edit1->text().isEmpty()) {
        lxsflzmxz(kMonthlyPrefix);
        return;
    }
    clickshow(TreeView1->currentItem());
}

void TLSJCZ::treeshow()
{
    TreeView1->clear();
    // Without the dictionary table the registered groups are left out, and the open tabs and
    // accounts are still listed.
    if (m_db->tableExists("zfind1v2")) {
        const auto groups =
            m_db->rows("SELECT DISTINCT klx, klxname FROM zfind1v2 WHERE klx = 1 AND bh = 1 ORDER BY klx");
        for (const auto &g : groups) {
            auto *group = new QTreeWidgetItem(TreeView1, {g.value(1).toString()});
            group->setData(0, Qt::UserRole, -1);
            for (const auto &t : m_db->rows("SELECT knamec FROM zfind1v2 WHERE klx = ?1 ORDER BY bh", {g.value(0)})) {
                auto *child = new QTreeWidgetItem(group, {t.value(0).toString()});
                child->setData(0, Qt::UserRole, g.value(0).toInt());
            }
        }
    }
    auto *open = new QTreeWidgetItem(TreeView1, {kOpenTabsNode});
    open->setData(0, Qt::UserRole, -1);
    // Starts at 1 because the first page has no node here; openTab likewise adds a node only for a
    // page it creates.
    for (int i = 1; i < TNB->count(); ++i)
        new QTreeWidgetItem(open, {TNB->tabText(i)});

    auto *accounts = new QTreeWidgetItem(TreeView1, {kAccountsNode});
    accounts->setData(0, Qt::UserRole, 4);
    app::TextTree cached;
    // True means the cached tree is used as it is, even when empty; false means the accounts are
    // read from KMK instead.
    if (ledgerAccountTree(cached)) {
        // The cache's nesting as it stands; its top nodes go under 分类明细帐.
        QVector<QTreeWidgetItem *> items(cached.count());
        // A node is attached to items[n.parent], so the order must give each parent before its
        // children.
        for (int i : cached.treeOrder()) {
            const app::TextTree::Node &n = cached.node(i);
            items[i] = new QTreeWidgetItem(n.parent < 0 ? accounts : items[n.parent], {n.text});
            items[i]->setData(0, Qt::UserRole, 4);
        }
    } else {
        const ledger::AccountLevels levels = ledger::AccountLevels::loadProject(*m_db);
        QMap<QString, QTreeWidgetItem *> byCode;
        for (const AccountNode &a : accountTree(*m_db, levels)) {
            // An empty parent code is not in the map and falls back to the 分类明细帐 node. Other
            // parents are already there, as accountTree lists them first.
            QTreeWidgetItem *parent = byCode.value(a.parent, accounts);
            // The code stands before the first dash, which is where clickshow cuts it off again:
            // 1001-Cash gives 1001.
            auto *item = new QTreeWidgetItem(parent, {a.code + "-" + a.name});
            item->setData(0, Qt::UserRole, 4);
            byCode.insert(a.code, item);
        }
    }
    // Makes the second node in tree order current: the first child of the first group, or the next
    // top node when that group is empty. Setting it does not count as a click, so callers pass it
    // to clickshow themselves.
    QTreeWidgetItemIterator it(TreeView1);
    if (*it && *(++it))
        TreeView1->setCurrentItem(*it);
}

void TLSJCZ::N2Click()
{
    QTreeWidgetItem *node = TreeView1->itemFromIndex(ui::chosenRow(TreeView1));
    // A top node has no parent and is refused, since it stands for a group and not for a table.
    if (!ui::requireChosen(node && node->parent(), QStringLiteral("要删除的中间库"), this))
        return;
    // Climbs to the top node because the kind is looked up by the group's name. A group the
    // dictionary does not know gives 0 and ends the action below.
    QTreeWidgetItem *group = node;
    while (group->parent())
        group = group->parent();
    try {
        const int kind =
            m_db->scalar("SELECT KLX FROM zfind1v2 WHERE KLXNAME = ?1 LIMIT 1", {group->text(0)}).toInt();
        if (kind != 2)
            return;
        query::deleteIntermediateRegistration(*m_db, node->text(0));
        // Rebuilding the tree deletes its items, so node and group must not be used after this;
        // the new current item is shown instead.
        treeshow();
        clickshow(TreeView1->currentItem());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

// Fills the tree from the cache file, or builds it when there is no file. It returns false, so
// that the caller reads KMK, when there is no work path or the build fails. A file that exists but
// cannot be loaded still returns true, with an empty tree.
bool TLSJCZ::ledgerAccountTree(app::TextTree &tree)
{
    const QString workpath = app::state().workpath;
    if (workpath.isEmpty())
        return false;
    const QString file = query::accountLedgerTreeFile(workpath);
    // An unreadable cache leaves the accounts out, as the query window does.
    if (QFileInfo::exists(file)) {
        if (!app::loadTreeFile(file, tree))
            tree.clear();
        return true;
    }
    // No query window has built it yet: build it the same way, quietly.
    try {
        query::LedgerTreeBuild build = query::buildAccountLedgerTree(*m_db, workpath);
        if (build.ok)
            tree = build.tree;
        return build.ok;
    } catch (const db::DbError &) {
        return false;
    }
}

// Adds one entry per level, showing its code length, so the index in the box is the level index
// that dbshow passes on. Lengths 3, 5 and 7 give the indexes 0, 1 and 2.
void TLSJCZ::setform()
{
    m_levels = ledger::AccountLevels::loadProject(*m_db);
    ComboBox1->clear();
    for (int n : m_levels.lengths())
        ComboBox1->addItem(QString::number(n));
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
}

void TLSJCZ::clickshow(QTreeWidgetItem *node)
{
    // Top nodes are headings and open nothing.
    if (!node || !node->parent())
        return;
    const QString parent = node->parent()->text(0);
    const QString caption = node->text(0);
    // The depth test catches accounts nested under other accounts, whose parent's text is an
    // account caption and not 分类明细帐.
    if (parent == kAccountsNode || depthOf(node) >= 2) {
        const int dash = caption.indexOf('-');
        // Edit1 must be set before the call below, which takes the account for both caption and
        // query from it. An account with accounts under it opens monthly, one without opens in
        // detail.
        Edit1->setText(dash < 0 ? caption : caption.left(dash));
        lxsflzmxz(node->childCount() > 0 ? kMonthlyPrefix : kDetailPrefix);
        return;
    }
    if (parent == kOpenTabsNode) {
        for (int i = 0; i < TNB->count(); ++i)
            if (TNB->tabText(i) == caption)
                TNB->setCurrentIndex(i);
        return;
    }
    if (parent == "转入库" || parent == "计算库") {
        const QString physical =
            m_db->scalar("SELECT knamee FROM zfind1v2 WHERE knamec = ?1", {caption}).toString();
        // Leaves before openTab, so an unregistered caption does not create an empty tab.
        if (physical.isEmpty())
            return;
        bool isNew = false;
        // A table whose tab is already open is only brought to the front; it is read once, when
        // the tab is new.
        ui::DataGrid *grid = openTab(caption, &isNew);
        if (isNew)
            fillTable(*tabOf(grid), caption);
    }
}

void TLSJCZ::fillTable(Tab &tab, const QString &caption)
{
    try {
        const RegisteredTable registered = registeredTable(*m_db, caption);
        // The name is quoted for the statement only. The plain name goes to run separately, where
        // it is used to look up column types and stored widths.
        const LedgerQuery q{"*", db::quoteIdentifier(registered.table), "rowid", {}};
        run(tab, q, registered.titles, registered.table);
    } catch (const db::DbError &e) {
        // The tab stays open under its caption with no rows, so nothing from an earlier read is
        // taken for this table.
        tab.model->clear();
        sayUnread(e);
    }
}

// Executes a statement in a tab and then sets titles, formats, hidden columns and widths. The
// table names where column types and widths are looked up; an empty or missing title leaves the
// field name as the heading.
void TLSJCZ::run(Tab &tab, const LedgerQuery &ledgerQuery, const QStringList &titles, const QString &table)
{
    // The tab's own read: its lines say what it shows, the other tabs keep theirs.
    const app::ReadingFor reading(tab.grid);
    LedgerQuery query = ledgerQuery;
    query.from = app::ledgerSql(*m_db, query.from);
    // Columns the user hid stay hidden when the tab is queried again, also
    // when the new statement has other columns.
    QSet<QString> hidden;
    // Collected before the new statement replaces the columns, and by name, since the same field
    // may stand at another position afterwards.
    for (int c = 0; c < tab.model->columnCount(); ++c)
        if (tab.grid->view()->isColumnHidden(c))
            hidden.insert(tab.model->columnNames().value(c));
    // While this is set, the resize handler ignores width changes, so widths given by the program
    // are not stored as the user's.
    tab.sizing = true;
    // Keeps the statement with its source as ledgerSql returned it, so that a later locateRow
    // searches the same rows the grid shows.
    tab.query = query;
    // Read by pages where the grid looks, so a locate can jump deep into a large ledger.
    showByPages(*tab.model, m_db, query, query.countSql());
    tab.grid->setModel(tab.model.get());
    const QStringList names = tab.model->columnNames();
    QSet<int> money;
    tab.table = table;
    for (int i = 0; i < names.size(); ++i) {
        const QString title = titles.value(i).isEmpty() ? names[i] : titles.value(i);
        tab.model->setHeaderLabel(i, title);
        const bool real = isRealType(m_db->columnType(table, names[i]));
        // The empty format clears one left at this position by the tab's previous statement.
        tab.grid->setColumnFormat(i, real ? "#,##0.00" : QString());
        if (real)
            money.insert(i);
        tab.grid->view()->setColumnHidden(i, hidden.contains(names[i]));
    }
    // A second pass, because the fitted width depends on the heading and number format set above.
    for (int i = 0; i < names.size(); ++i) {
        // A width the user gave the field wins (this session's, else the
        // stored one); otherwise the caption rule, widened to the text shown.
        int width = m_userWidths.value(widthKey(table, names[i]));
        // Stored widths count units of 8 pixels, so 12 becomes 96. A result of 0 or less means
        // none is stored, and the width is fitted to caption and text.
        if (width <= 0)
            width = 8 * app::zgetzdwidth(*m_db, "1", table, names[i]);
        if (width <= 0)
            width = fittedWidth(*tab.grid, i, captionWidth(tab.model->headerData(i, Qt::Horizontal).toString()));
        tab.grid->view()->setColumnWidth(i, width);
    }
    tab.sizing = false;
    tab.model->setMoneyColumns(money);
    markClosingRows(tab.grid, tab.model.get());
}

// Remembers widths the user drags, in this window and in the database. The handler keeps the Tab's
// address, which holds while m_tabs grows because the vector stores pointers. It asks the tab for
// its model on each call, so the model may be exchanged.
void TLSJCZ::keepUserWidths(Tab *t)
{
    connect(t->grid->view()->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this, t](int column, int, int size) {
                const QString field = t->model->columnNames().value(column);
                // Hiding a column reports a size of 0, which must not be kept as its width.
                if (t->sizing || size <= 0 || field.isEmpty())
                    return;
                m_userWidths[widthKey(t->table, field)] = size;
                try {
                    // Rounds up to whole units of 8 pixels: 100 is stored as 13 and comes back as
                    // 104 in a later window, while this one keeps the exact 100.
                    app::zsetzdwidth(*m_db, "1", t->table, field, (size + 7) / 8);
                } catch (const db::DbError &) {
                    // The width still holds in this window.
                }
            });
}

// Upper case makes the key independent of spelling, so mxz.zy and MXZ.ZY share one width in every
// tab that shows the field.
QString TLSJCZ::widthKey(const QString &table, const QString &field)
{
    return (table + '.' + field).toUpper();
}

TLSJCZ::Tab *TLSJCZ::tabOf(ui::DataGrid *grid) const
{
    for (const auto &t : m_tabs)
        if (t->grid == grid)
            return t.get();
    return nullptr;
}

// The range check covers an empty TNB and the moments when a page has been added or removed on one
// side only.
TLSJCZ::Tab *TLSJCZ::activeTab() const
{
    const int i = TNB->currentIndex();
    return i >= 0 && i < int(m_tabs.size()) ? m_tabs[i].get() : nullptr;
}

ui::DataGrid *TLSJCZ::GeTActiveDBGridEh() const
{
    Tab *t = activeTab();
    return t ? t->grid : nullptr;
}

db::QueryModel *TLSJCZ::modelOf(ui::DataGrid *grid) const
{
    Tab *t = tabOf(grid);
    return t ? t->model.get() : nullptr;
}

QString TLSJCZ::activeCaption() const
{
    return TNB->tabText(TNB->currentIndex());
}

// Finding a tab also brings it to the front; callers rely on it being the active one afterwards.
ui::DataGrid *TLSJCZ::GeTDBGridEh(const QString &caption)
{
    for (int i = 0; i < TNB->count(); ++i)
        if (TNB->tabText(i) == caption) {
            TNB->setCurrentIndex(i);
            return m_tabs[i]->grid;
        }
    return nullptr;
}

// Returns the grid for a caption and makes its tab current, reusing the blank page, then an open
// tab, then adding a page. It does not query; isNew tells the caller whether the tab still has to
// be filled.
ui::DataGrid *TLSJCZ::openTab(const QString &caption, bool *isNew)
{
    // The first page is blank only while no other page is open, so no tab with this caption can be
    // missed here.
    if (TNB->tabText(0) == kBlankPage) {
        TNB->setTabText(0, caption);
        TNB->setCurrentIndex(0);
        if (isNew)
            *isNew = true;
        return m_tabs[0]->grid;
    }
    if (ui::DataGrid *grid = GeTDBGridEh(caption)) {
        if (isNew)
            *isNew = false;
        return grid;
    }
    auto *page = new QWidget;
    auto tab = std::make_unique<Tab>();
    tab->grid = newGrid(page);
    tab->model = std::make_unique<MoneyModel>();
    keepUserWidths(tab.get());
    ui::DataGrid *grid = tab->grid;
    // The entry goes in before its page, so that the page has a Tab at its index by the time it
    // becomes current.
    m_tabs.push_back(std::move(tab));
    TNB->addTab(page, caption);
    TNB->setCurrentIndex(TNB->count() - 1);
    if (QTreeWidgetItem *open = topNode(TreeView1, kOpenTabsNode))
        new QTreeWidgetItem(open, {caption});
    if (isNew)
        *isNew = true;
    return grid;
}

// Queries the account in Edit1 in the view that the caption names. Captions of registered tables
// match no ledger view and leave the tab as it is.
void TLSJCZ::dbshow(ui::DataGrid *grid, const QString &caption)
{
    Tab *tab = tabOf(grid);
    if (!tab)
        return;
    switch (ledgerViewOf(caption)) {
    case LedgerView::Monthly: {
        // Without a level in the box there is no monthly query to build.
        if (ComboBox1->currentIndex() < 0)
            return;
        const int level = monthlyLevel(m_levels, ComboBox1->currentIndex(), Edit1->text());
        // The level used can differ from the one chosen, depending on the account. The box then
        // follows it, with signals blocked so that the correction is not taken for a change to act
        // on.
        if (level != ComboBox1->currentIndex()) {
            QSignalBlocker block(ComboBox1);
            ComboBox1->setCurrentIndex(level);
        }
        run(*tab, monthlyQuery(m_levels, level, Edit1->text()), monthlyTitles(), ledger::readTable(*m_db, "MXZ"));
        // Set after run, so a failed query leaves the tab's former account in place. Double-clicks
        // on total rows fall back on this value.
        tab->account = Edit1->text();
        break;
    }
    case LedgerView::Detail:
        run(*tab, detailQuery(Edit1->text(), isLeafAccount(*m_db, Edit1->text())), detailTitles(), ledger::readTable(*m_db, "MXZ"));
        tab->account = Edit1->text();
        break;
    case LedgerView::None:
        break;
    }
}

void TLSJCZ::lxsflzmxz(const QString &prefix)
{
    // Read here also when 余额表 or a journal sent the account.
    const app::ReadingFor reading(this);
    try {
        // View and account together make the caption, so one account can have a monthly and a
        // detail tab side by side. Asking for the same pair again returns to its tab and queries
        // it anew.
        const QString caption = prefix + showallkmmc(*m_db, m_levels, Edit1->text());
        ui::DataGrid *grid = openTab(caption);
        dbshow(grid, caption);
    } catch (const db::DbError &e) {
        // the tab keeps what it shows, and the auditor learns why
        sayUnread(e);
    }
}

// Chooses the view by the current node as clickshow does, but keeps the account that is in Edit1.
void TLSJCZ::lflzmxz()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    lxsflzmxz(node && node->childCount() > 0 ? kMonthlyPrefix : kDetailPrefix);
}

void TLSJCZ::retarget(const QString &kmbh)
{
    Edit1->setText(kmbh);
    lxsflzmxz(kMonthlyPrefix);
}

void TLSJCZ::selectRow(ui::DataGrid *grid, int row)
{
    // A negative row stands for nothing to select and leaves the selection and scroll position
    // alone.
    if (row < 0)
        return;
    grid->view()->selectRow(row);
    grid->view()->scrollTo(grid->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
}

void TLSJCZ::mxzloc()
{
    lxsflzmxz(kDetailPrefix);
    // When the detail could not be opened, another tab may be active, so its caption is checked
    // before any row is searched.
    Tab *tab = activeTab();
    if (!tab || ledgerViewOf(activeCaption()) != LedgerView::Detail)
        return;
    QVector<QPair<QString, QString>> keys = {{"RQ1", edtrq->text()}, {"PZBH", edtpzh->text()}};
    // An empty type is left out of the search, so the row is then found by date and number alone.
    if (!Edtpzlx->text().isEmpty())
        keys.push_back({"PZLX", Edtpzlx->text()});
    // A failed search leaves the account's detail open with no row selected by it.
    try {
        selectRow(tab->grid, locateRow(*m_db, tab->query, *tab->model, keys));
    } catch (const db::DbError &) {
    }
}

void TLSJCZ::renameForLevel()
{
    const QString active = activeCaption();
    // Only ledger tabs follow the level and the account; a table tab keeps its name.
    if (ledgerViewOf(active) == LedgerView::None || active.size() <= 3)
        return;
    const QString target = captionHead(active) + showallkmmc(*m_db, m_levels, Edit1->text());
    if (target == active)
        return;
    // Captions identify tabs, so two must not be equal. When another tab already has the new
    // caption, that one is shown and the active tab keeps its own.
    for (int i = 0; i < TNB->count(); ++i)
        if (TNB->tabText(i) == target) {
            TNB->setCurrentIndex(i);
            return;
        }
    // The node is found by the old caption and renamed with the tab, since clicks and closing
    // match the two by text. The first page has no node and skips this.
    if (QTreeWidgetItem *node = openTabNode(TreeView1, active))
        node->setText(0, target);
    TNB->setTabText(TNB->currentIndex(), target);
}

void TLSJCZ::levelChanged()
{
    try {
        renameForLevel();
        // Asks for the active tab again, because the rename may have switched to another one.
        dbshow(GeTActiveDBGridEh(), activeCaption());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

void TLSJCZ::ToolButton2Click()
{
    if (ledgerViewOf(activeCaption()) == LedgerView::None) {
        ui::Dialogs::information("请选分类帐或明细帐,然后执行格式刷新");
        return;
    }
    try {
        renameForLevel();
        const QString target = captionHead(activeCaption()) + showallkmmc(*m_db, m_levels, Edit1->text());
        // The rename may have renamed this tab, switched to another or left a short caption alone.
        // openTab settles on the target in each case, adding a tab if none has it.
        openTab(target);
        dbshow(GeTActiveDBGridEh(), activeCaption());
    } catch (const db::DbError &e) {
        sayUnread(e);
    }
}

void TLSJCZ::BtnCloseClick()
{
    const QString active = activeCaption();
    // Deleting an item takes it out of the tree, and deleting the null of a tab without a node
    // does nothing.
    delete openTabNode(TreeView1, active);
    const int index = TNB->currentIndex();
    if (index == 0 && active == kBlankPage) {
        ui::Dialogs::information(QStringLiteral("没有打开的库表"), {}, this);
        return;
    }
    // The last page is emptied and gets the blank caption back, so the next openTab reuses it.
    if (index == 0 && TNB->count() == 1) {
        m_tabs[0]->model->clear();
        m_tabs[0]->query = {};
        TNB->setTabText(0, kBlankPage);
        return;
    }
    if (index > 0) {
        QWidget *page = TNB->widget(index);
        // removeTab only takes the page out of TNB, so it is deleted by hand. The entry in m_tabs
        // goes in the same step, which keeps the indexes of the later tabs in line.
        TNB->removeTab(index);
        m_tabs.erase(m_tabs.begin() + index);
        delete page;
        TNB->setCurrentIndex(index - 1);
        return;
    }
    // The first page takes over the second tab's statement and caption; the
    // first page has no node under 查帐库, so the moved tab's node goes.
    std::unique_ptr<Tab> second = std::move(m_tabs[1]);
    QWidget *page = TNB->widget(1);
    const QString caption = TNB->tabText(1);
    delete openTabNode(TreeView1, caption);
    TNB->removeTab(1);
    m_tabs.erase(m_tabs.begin() + 1);
    // The second grid's model and statement move to the first grid.
    Tab &first = *m_tabs[0];
    first.query = second->query;
    // The model moves with the rows it holds, so the table is not queried again. The second Tab
    // stays alive in its local pointer, while its grid is still needed for formats and widths.
    first.model = std::move(second->model);
    first.table = second->table;
    first.account = second->account;
    // Keeps the copied widths from being stored as if the user had dragged them.
    first.sizing = true;
    first.grid->setModel(first.model.get());
    for (int i = 0; i < first.model->columnCount(); ++i) {
        first.grid->setColumnFormat(i, second->grid->columnFormat(i));
        first.grid->view()->setColumnWidth(i, second->grid->view()->columnWidth(i));
    }
    first.sizing = false;
    // The rule set earlier on this grid refers to the model it had before, so it is set again for
    // the new one.
    markClosingRows(first.grid, first.model.get());
    // The lines of the books the moved tab shows go with it.
    const QString staleLine = app::staleLedgerLineShown(page);
    const QString changedLine = app::dataChangedLineText(page);
    if (staleLine.isEmpty())
        app::removeStaleLedgerLine(first.grid);
    else
        app::showStaleLedgerLine(first.grid, staleLine);
    app::showDataChangedLine(first.grid, changedLine);
    delete page;
    TNB->setTabText(0, caption);
    TNB->setCurrentIndex(0);
}

void TLSJCZ::ToolButton1Click()
{
    // Only the account box changes; the tabs wait for a refresh or a level change.
    app::Tlkmf lkmf(m_db, app::state().workpath, this);
    // The dialog hands its choice over through AccountChoice, which is read only after it was
    // accepted.
    if (lkmf.exec() == QDialog::Accepted)
        Edit1->setText(app::AccountChoice::lkm_kmbh);
}

void TLSJCZ::BitBtn1Click()
{
    TlTZZDF dialog(GeTActiveDBGridEh(), this);
    dialog.exec();
}

void TLSJCZ::stepTab(bool forward)
{
    const int n = TNB->count();
    // The first page stays when its table is closed, as a blank page.
    if (n < 2) {
        ui::Dialogs::information(n == 0 || TNB->tabText(0) == kBlankPage
                                     ? QStringLiteral("没有打开的库表，无页可翻")
                                     : QStringLiteral("只打开了一个库表，没有别的页可翻"),
                                 {}, this);
        return;
    }
    // Wraps around at both ends. Going back adds n - 1 so the sum is never negative: with 3 tabs,
    // back from 0 gives (0 + 2) % 3 = 2.
    TNB->setCurrentIndex((TNB->currentIndex() + (forward ? 1 : n - 1)) % n);
}

// Goes one step deeper from a row: a monthly tab leads to the detail, a detail or 凭证库 tab to the
// voucher, and other tabs to the monthly view. Returns the voucher window when one was opened,
// otherwise nullptr.
TLPZF *TLSJCZ::dbgtableDblClick(int row)
{
    Tab *tab = activeTab();
    if (!tab || row < 0 || row >= tab->model->rowCount())
        return nullptr;
    db::QueryModel &m = *tab->model;
    // Some statements name the account KMBH1, so that is tried when KMBH is missing; a row set
    // with neither cannot be followed.
    int account = m.columnIndex("KMBH");
    if (account < 0)
        account = m.columnIndex("KMBH1");
    if (account < 0) {
        ui::Dialogs::warning("所选行没有科目编号，不能查帐");
        return nullptr;
    }
    // A total row (本年累计, 本期合计) names no account: it is the tab's.
    const QString rowAccount = m.value(row, account).toString();
    Edit1->setText(rowAccount.isEmpty() ? tab->account : rowAccount);
    const int rq1 = m.columnIndex("RQ1");
    // Kept so that the same date can be found again in the tab opened below. Without the column,
    // edtrq keeps its earlier text.
    if (rq1 >= 0)
        edtrq->setText(m.value(row, rq1).toString());

    const QString active = activeCaption();
    auto text = [&](const char *field) {
        const int c = m.columnIndex(field);
        return c < 0 ? QString() : m.value(row, c).toString();
    };
    // The voucher's date field differs by source, RQ1 in the detail and PZRQ in 凭证库, and is passed
    // both for the key and for the search. A window that fails to open is deleted here, so nullptr
    // leaves nothing behind.
    auto openVoucher = [&](const QString &dateField) -> TLPZF * {
        auto *view = new TLPZF(m_db);
        app::ownedByBar(view);
        try {
            view->open(voucherKeyAt(m, row, dateField), dateField, voucherLineAt(m, row));
            return view;
        } catch (const db::DbError &e) {
            delete view;
            ui::Dialogs::error(e.fullText());
            return nullptr;
        }
    };
    if (active.startsWith(kDetailPrefix))
        return openVoucher("RQ1");
    if (active.startsWith("凭证库"))
        return openVoucher("PZRQ");

    const QString prefix = active.startsWith(kMonthlyPrefix + "\\") ? kDetailPrefix : kMonthlyPrefix;
    try {
        const QString target = prefix + showallkmmc(*m_db, m_levels, Edit1->text());
        ui::DataGrid *grid = openTab(target);
        dbshow(grid, target);
        Tab *now = tabOf(grid);
        // Searches with the query that dbshow has just stored in the tab, so the row number fits
        // the rows now shown.
        selectRow(grid, locateRow(*m_db, now->query, *now->model, {{"RQ1", edtrq->text()}}));
    } catch (const db::DbError &e) {
        sayUnread(e);
    }
    return nullptr;
}

} // namespace ad::books
