/*
 * Lets the user browse the client's source database and search its tables for a value. setSource
 * connects and fills the table list; openTab shows a table in a tab through a CursorModel, which
 * reads the table's cursor in pages as the view asks for more. The find dialog calls startSearch,
 * which gives a worker the table names and the source factory, and hit lines come back into
 * LbFindResult. Double-clicking a hit parses its line and moves the grid to that cell. The first
 * tab is never removed, and its title records whether a table is open.
 */
#include "books/database_search_window.h"

#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "import/client_source.h"
#include "import/template_library.h"
#include "platform/sources/data_source.h"
#include "platform/ui/dialogs.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::books {

namespace {

// Title of the first tab while no table is open. It doubles as the state flag: openTab,
// CloseTableClick and startSearch compare against it, so a tab must get its real title as soon as
// a table goes into it.
const QString kEmptyTab = QStringLiteral("表名...");

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The rows of one client table, read from its cursor a page at a time.
class CursorModel : public QAbstractTableModel {
public:
    // Takes ownership of the cursor, so deleting the model also ends the read of that table. The
    // parent passed in is the grid, which the read warning later uses as its parent window.
    CursorModel(std::unique_ptr<import::ClientCursor> cursor, QObject *parent)
        : QAbstractTableModel(parent), m_cursor(std::move(cursor))
    {
    }
    // Counts only the rows loaded so far, not the size of the table, so the scroll bar grows as
    // pages arrive. Code that needs a particular row must call reach first.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &p = {}) const override
    {
        return p.isValid() ? 0 : int(m_cursor->fields().size());
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid())
            return {};
        return sources::displayText(m_rows[i.row()].value(i.column()));
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Row headers count from 1, the same numbering LbFindResultDblClick expects in a hit line.
        return o == Qt::Horizontal ? QVariant(m_cursor->fields().value(s).name) : QVariant(s + 1);
    }
    bool canFetchMore(const QModelIndex &p) const override { return !p.isValid() && !m_atEnd; }
    // Loads up to 500 further rows. A table of 1200 rows arrives as 500, 500 and 200, and the
    // third call sets m_atEnd. With exactly 1000 rows the end is unknown after the second call, so
    // a third one reads an empty page and only sets the flag.
    void fetchMore(const QModelIndex &p) override
    {
        if (p.isValid() || m_atEnd)
            return;
        // Rows are collected here first because beginInsertRows must be told the exact range
        // before m_rows changes, and how many rows are left is known only after reading.
        QVector<QVariantList> page;
        try {
            while (page.size() < 500) {
                if (!m_cursor->next()) {
                    m_atEnd = true;
                    break;
                }
                QVariantList row;
                for (int c = 0; c < m_cursor->fields().size(); ++c)
                    row << m_cursor->value(c);
                page << row;
            }
        } catch (const sources::SourceError &e) {
            // The rows read stay shown; the table is not read on. The view
            // asked for the rows while scrolling: the message comes after.
            m_atEnd = true;
            // The text is copied into the lambda because the exception is gone by the time the
            // timer fires. With the model as context object, the message is dropped if the tab is
            // closed first.
            QTimer::singleShot(0, this, [this, message = e.message()] {
                ui::Dialogs::warning(message, {}, qobject_cast<QWidget *>(parent()));
            });
        }
        // An empty page must not reach beginInsertRows: the last index would lie before the first.
        if (page.isEmpty())
            return;
        // Both ends are inclusive: with 500 rows loaded and a page of 200, the new rows are 500 to
        // 699.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
        m_rows += page;
        endInsertRows();
    }
    // Reads on until `row` is loaded; false when the table is shorter.
    bool reach(int row)
    {
        // Ends because every fetchMore either adds rows or sets m_atEnd. Row index 1200 needs
        // three pages from an empty model. After a read error the rows already loaded can still be
        // reached, later ones cannot.
        while (row >= m_rows.size() && canFetchMore({}))
            fetchMore({});
        return row < m_rows.size();
    }
    int fieldColumn(const QString &name) const { return m_cursor->fieldIndex(name); }

private:
    std::unique_ptr<import::ClientCursor> m_cursor;
    QVector<QVariantList> m_rows;
    bool m_atEnd = false;
};

QTableView *newGrid(QWidget *parent)
{
    auto *v = new QTableView(parent);
    v->setObjectName("dbgtable");
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    return v;
}

} // namespace

// ---------------------------------------------------------------- find data

TfrmQFindData::TfrmQFindData(TfrmQueryDatabase *owner) : QDialog(owner), m_owner(owner)
{
    setObjectName("frmQFindData");
    setWindowTitle(QStringLiteral("填写查找数据"));
    CBFindData = new QComboBox(this);
    CBFindData->setObjectName("CBFindData");
    CBFindData->setEditable(true);
    CBFindData->setMinimumWidth(280);
    auto *group = new QGroupBox(QStringLiteral("查找选项："), this);
    group->setObjectName("RGFindOption");
    auto *g = new QVBoxLayout(group);
    RGFindOption = new QButtonGroup(this);
    const QStringList items{QStringLiteral("在打开的库表中查找"), QStringLiteral("在选中的库表中查找"),
                            QStringLiteral("在所有库表中查找")};
    // The button ids are the list positions 0 to 2. FindClick passes the checked id on as the
    // option of startSearch, so the order of these texts is tied to the cases there.
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], group);
        RGFindOption->addButton(r, i);
        g->addWidget(r);
    }
    RGFindOption->button(0)->setChecked(true);
    auto *find = button("BFind", QStringLiteral("查找(&F)"), this);
    auto *cancel = button("BCancel", QStringLiteral("取消(&C)"), this);
    find->setDefault(true);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查找数据："), this));
    top->addWidget(CBFindData, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(find);
    buttons->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(group);
    lay->addLayout(buttons);
    connect(find, &QPushButton::clicked, this, [this] { FindClick(); });
    // Hides instead of destroying: the window keeps one find dialog for its whole life, so the
    // values entered before stay in the list.
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

void TfrmQFindData::FindClick()
{
    const QString value = CBFindData->currentText();
    if (value.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请填写查找数据！"), {}, this);
        return;
    }
    // Adds each distinct value once to the drop-down; findText compares exactly and with case by
    // default, so "Abc" and "abc" are separate entries.
    if (CBFindData->findText(value) < 0)
        CBFindData->addItem(value);
    m_owner->startSearch(value, RGFindOption->checkedId());
}

// The window flags give a title bar without a close button and keep the dialog on top. The stop
// button is not connected here; startSearch wires it to the window.
TfrmQCancelFind::TfrmQCancelFind(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmQCancelFind");
    setWindowTitle(QStringLiteral("查找"));
    LbTableName = new QLabel(this);
    LbTableName->setObjectName("LbTableName");
    LbTableName->setMinimumWidth(300);
    stopButton = button("BStop", QStringLiteral("停止"), this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("表名："), this));
    row->addWidget(LbTableName, 1);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("正在查找："), this));
    lay->addLayout(row);
    lay->addWidget(stopButton, 0, Qt::AlignCenter);
}

// ---------------------------------------------------------------- main window

TfrmQueryDatabase::TfrmQueryDatabase(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmQueryDatabase");
    setWindowTitle(QStringLiteral("查询数据库"));
    // Closing frees the window and its child dialogs, which is why closeEvent has to wait for the
    // worker first.
    setAttribute(Qt::WA_DeleteOnClose);
    LbTableName = new QListWidget(this);
    LbTableName->setObjectName("LbTableName");
    LbTableName->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TNB = new QTabWidget(this);
    TNB->setObjectName("TNB");
    TNB->addTab(newGrid(TNB), kEmptyTab);
    LbFindResult = new QListWidget(this);
    LbFindResult->setObjectName("LbFindResult");
    selectButton = button("BSelect", QStringLiteral("选择数据库(&S)"), this);
    closeButton = button("BClose", QStringLiteral("关闭库表(&C)"), this);
    findButton = button("BFind", QStringLiteral("查找(&F)"), this);
    exitButton = button("BExit", QStringLiteral("退出(&E)"), this);
    m_search.setCommands({findButton, exitButton});
    auto *buttons = new QHBoxLayout;
    for (auto *b : {selectButton, closeButton, findButton, exitButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(TNB);
    right->addWidget(LbFindResult);
    right->setSizes({400, 140});
    auto *split = new QSplitter(this);
    split->addWidget(LbTableName);
    split->addWidget(right);
    split->setSizes({180, 720});
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(buttons);
    lay->addWidget(split, 1);
    resize(940, 620);
    m_findData = new TfrmQFindData(this);

    connect(selectButton, &QPushButton::clicked, this, [this] { SelectDatabaseClick(); });
    // The placeholder case is answered here because CloseTableClick returns without a word in that
    // state.
    connect(closeButton, &QPushButton::clicked, this, [this] {
        if (TNB->currentIndex() == 0 && TNB->tabText(0) == kEmptyTab)
            ui::Dialogs::information(QStringLiteral("没有打开的库表"), {}, this);
        else
            CloseTableClick();
    });
    connect(findButton, &QPushButton::clicked, this, [this] { FindClick(); });
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(LbTableName, &QListWidget::itemDoubleClicked, this, [this] { LbTableNameDblClick(); });
    connect(LbFindResult, &QListWidget::itemDoubleClicked, this, [this] { LbFindResultDblClick(); });
}

void TfrmQueryDatabase::closeEvent(QCloseEvent *e)
{
    // the worker ends before the windows it reports to are freed
    m_search.cancelAndWait();
    QWidget::closeEvent(e);
}

// Resolves the source in steps that each end with a message when they fail: the template name for
// the current client and period, a check for a missing template, then the template's own source
// settings. The result of setSource needs no check, as it reports its own failure.
void TfrmQueryDatabase::SelectDatabaseClick()
{
    const QString client = app::state().dwmc;
    const QString period = app::state().period().xmnd();
    try {
        db::Database &system = *app::dataModule().database("mh");
        const QString mbmc =
            system.scalar("SELECT MBMC FROM sjxmk WHERE XMMC = ?1 AND XMND = ?2", {client, period}).toString();
        if (mbmc.isEmpty()) {
            ui::Dialogs::warning(QStringLiteral("请设置好数据源！"), {}, this);
            return;
        }
        if (const QString problem = import::missingTemplateProblem(system, mbmc); !problem.isEmpty()) {
            ui::Dialogs::warning(problem, {}, this);
            return;
        }
        const import::DataSourceSettings settings = import::TemplateStore(system).load(mbmc).source;
        setSource(dbsearch::sourceOf(settings, app::state().workpath, mbmc), dbsearch::listsEveryTable(settings));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

bool TfrmQueryDatabase::setSource(dbsearch::SourceFactory factory, bool everyTable)
{
    std::unique_ptr<import::ClientSource> source;
    try {
        // Connecting comes before anything is cleared, so on failure the former source, its tabs
        // and the table list stay usable.
        source = factory();
    } catch (const dbsearch::SearchFailed &f) {
        ui::Dialogs::warning(f.message, {}, this);
        return false;
    }
    // Tabs of the former source are closed with it.
    while (TNB->count() > 1) {
        // Index 1 is taken each time because the later tabs move down. removeTab only detaches the
        // page, so it is deleted explicitly, along with the model and cursor it owns.
        QWidget *page = TNB->widget(1);
        TNB->removeTab(1);
        delete page;
    }
    if (QAbstractItemModel *m = qobject_cast<QTableView *>(TNB->widget(0))->model())
        m->deleteLater();
    qobject_cast<QTableView *>(TNB->widget(0))->setModel(nullptr);
    TNB->setTabText(0, kEmptyTab);
    m_source = std::move(source);
    // Kept beside the open source because a search is given this factory, not the window's own
    // connection.
    m_factory = std::move(factory);
    LbTableName->clear();
    LbTableName->addItems(dbsearch::listTables(*m_source, everyTable));
    return true;
}

QTableView *TfrmQueryDatabase::currentGrid() const
{
    return qobject_cast<QTableView *>(TNB->currentWidget());
}

// Opens the table and swaps its model into the grid of the given tab. Returns false, with the old
// model untouched, when there is no source or no cursor; a SourceError passes through to the
// caller.
bool TfrmQueryDatabase::loadTab(int index, const QString &table)
{
    auto *grid = qobject_cast<QTableView *>(TNB->widget(index));
    QString error;
    std::unique_ptr<import::ClientCursor> cursor = m_source ? m_source->open(table, &error) : nullptr;
    if (!cursor)
        return false;
    // Remembered before the swap because setModel does not delete the model it replaces. The old
    // one goes only after the grid has let go of it.
    QAbstractItemModel *old = grid->model();
    auto *model = new CursorModel(std::move(cursor), grid);
    grid->setModel(model);
    delete old;
    return true;
}

// Makes the table's tab current, whether it was open already or is new. The tab is titled and
// selected before loading, so on failure CloseTableClick can undo it as the current tab: with A
// and B open, a failed C is removed from index 2 and B becomes current.
TfrmQueryDatabase::Opened TfrmQueryDatabase::openTab(const QString &table)
{
    if (TNB->tabText(0) == kEmptyTab) {
        TNB->setTabText(0, table);
        TNB->setCurrentIndex(0);
    } else {
        // A table is shown in one tab at most. An existing tab keeps its model and the rows
        // already loaded.
        for (int i = 0; i < TNB->count(); ++i)
            if (TNB->tabText(i) == table) {
                TNB->setCurrentIndex(i);
                return Opened::Existing;
            }
        TNB->setCurrentIndex(TNB->addTab(newGrid(TNB), table));
    }
    try {
        // A false result and a SourceError end in the same cleanup below; the callers show the
        // message.
        if (loadTab(TNB->currentIndex(), table))
            return Opened::New;
    } catch (const sources::SourceError &) {
    }
    CloseTableClick();
    return Opened::Failed;
}

void TfrmQueryDatabase::LbTableNameDblClick()
{
    const auto selected = LbTableName->selectedItems();
    QListWidgetItem *item = selected.isEmpty() ? LbTableName->currentItem() : selected.first();
    if (!item)
        return;
    if (openTab(item->text()) == Opened::Failed)
        ui::Dialogs::warning(QStringLiteral("打开数据库表出错！"), {}, this);
}

// Closes the current tab in one of three ways: a lone tab is emptied and gets the placeholder
// title back, a later tab is removed, and the first tab takes over its neighbour. The placeholder
// therefore appears only when there is a single tab.
void TfrmQueryDatabase::CloseTableClick()
{
    const int active = TNB->currentIndex();
    auto *first = qobject_cast<QTableView *>(TNB->widget(0));
    if (active == 0 && TNB->tabText(0) == kEmptyTab)
        return;
    if (TNB->count() == 1) {
        delete first->model();
        first->setModel(nullptr);
        TNB->setTabText(0, kEmptyTab);
    } else if (active > 0) {
        QWidget *page = TNB->widget(active);
        TNB->removeTab(active);
        delete page;
        // Selects the left neighbour: closing index 2 leaves index 1 current.
        TNB->setCurrentIndex(active - 1);
    } else {
        // the first page takes over the second page's table
        const QString table = TNB->tabText(1);
        // With A, B and C open, closing A removes B's page, retitles the first page to B and opens
        // B again there, leaving B and C. The new cursor starts from the top, so B's earlier
        // scroll position is lost.
        QWidget *second = TNB->widget(1);
        TNB->removeTab(1);
        delete second;
        TNB->setTabText(0, table);
        TNB->setCurrentIndex(0);
        try {
            loadTab(0, table);
        } catch (const sources::SourceError &) {
        }
    }
}

void TfrmQueryDatabase::FindClick()
{
    m_findData->show();
    m_findData->raise();
}

void TfrmQueryDatabase::startSearch(const QString &value, int option)
{
    // One search runs at a time; a second request is ignored until the first has ended.
    if (m_search.running())
        return;
    if (!m_factory) {
        ui::Dialogs::information(QStringLiteral("请先选择数据库"), {}, m_findData);
        return;
    }
    QStringList tables;
    if (option == 0) {
        // Without this test the placeholder title would be searched as if it were a table name.
        if (TNB->tabText(0) != kEmptyTab)
            for (int i = 0; i < TNB->count(); ++i)
                tables << TNB->tabText(i);
    } else {
        for (int i = 0; i < LbTableName->count(); ++i)
            if (option == 2 || LbTableName->item(i)->isSelected())
                tables << LbTableName->item(i)->text();
    }
    if (tables.isEmpty()) {
        const char *why[] = {"没有打开的库表，请先双击表名打开库表", "请先在表名列表中选择要查找的库表", "数据库中没有可查找的库表"};
        // The option picks the message. Clamping keeps the index inside the array for other
        // values: -1 uses the first text and 3 the last.
        ui::Dialogs::information(QString::fromUtf8(why[qBound(0, option, 2)]), {}, m_findData);
        return;
    }
    LbFindResult->clear();
    // A guarded pointer, because a tableStarted signal may be delivered after the dialog is gone;
    // the lambda then finds it null and skips the label.
    QPointer<TfrmQCancelFind> progress = new TfrmQCancelFind(this);
    connect(progress->stopButton, &QPushButton::clicked, this, [this] { StopClick(); });
    // The signals are connected before the start so that none is missed. Using the window as
    // context makes the lambdas run in its thread, where widgets may be touched, and ends the
    // connections with the window.
    auto *worker = new TQFindThread(m_factory, tables, value, this);
    connect(worker, &TQFindThread::tableStarted, this, [progress](const QString &t) {
        if (progress)
            progress->LbTableName->setText(t);
    });
    connect(worker, &TQFindThread::hitFound, this, [this](const QString &line) { LbFindResult->addItem(line); });
    connect(worker, &TQFindThread::limitReached, this, [this] {
        ui::Dialogs::information(QStringLiteral("查找出的记录太多，最多只能显示30000条查找结果！"), {}, this);
    });
    connect(worker, &TQFindThread::failed, this, [this](const QString &m) { ui::Dialogs::warning(m, {}, this); });
    m_findData->hide();
    m_search.start(worker, progress, this);
}

void TfrmQueryDatabase::StopClick()
{
    m_search.stop();
}

// Goes from a hit line to its cell: parse the line, open or select the table's tab, load rows up
// to the hit, then select it. A line that does not parse as a hit is ignored.
void TfrmQueryDatabase::LbFindResultDblClick()
{
    QListWidgetItem *item = LbFindResult->currentItem();
    if (!item)
        return;
    const dbsearch::HitPlace hit = dbsearch::parseHitLine(item->text());
    if (!hit.ok)
        return;
    if (openTab(hit.table) == Opened::Failed) {
        ui::Dialogs::warning(QStringLiteral("打开数据库表出错！"), {}, this);
        return;
    }
    QTableView *grid = currentGrid();
    // CursorModel has no Q_OBJECT macro, so qobject_cast cannot be used for it.
    auto *model = grid ? dynamic_cast<CursorModel *>(grid->model()) : nullptr;
    if (!model) {
        ui::Dialogs::warning(QStringLiteral("该表已经关闭！"), {}, this);
        return;
    }
    // Hit rows count from 1 and model rows from 0, so hit 1201 is index 1200. This finds the right
    // record only if the cursor returns rows in the order the search counted them.
    const int row = int(hit.row - 1);
    const int column = model->fieldColumn(hit.field);
    try {
        // The column is tested first, so an unknown field does not cause pages to be read for
        // nothing.
        if (column < 0 || !model->reach(row)) {
            ui::Dialogs::warning(QStringLiteral("不能定位到该记录！"), {}, this);
            return;
        }
    } catch (const sources::SourceError &) {
        ui::Dialogs::warning(QStringLiteral("不能定位到该记录！"), {}, this);
        return;
    }
    // Must follow reach: index returns an invalid index for a row that is not loaded yet.
    const QModelIndex at = model->index(row, column);
    grid->setCurrentIndex(at);
    grid->scrollTo(at);
    grid->setFocus();
}

// Returns null when the project guard refuses. The window deletes itself on closing, so a caller
// must not use the pointer after that.
TfrmQueryDatabase *openDatabaseSearch()
{
    if (!app::projectGuard())
        return nullptr;
    auto *w = new TfrmQueryDatabase;
    app::ownedByBar(w);
    w->show();
    return w;
}

} // namespace ad::books
