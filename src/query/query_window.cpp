/*
 * Lets the user pick a table or a ledger account in a tree, previews its rows, and edits the
 * conditions and fields that a query on it will use. The current tree item drives the rest: its
 * section gives a kind number and its text a name, and that pair addresses the stored conditions,
 * the field list and the dialogs. The constructor builds the widgets, and FormShow must follow it,
 * because that is where the tree is filled. A click on a node runs either a fixed ledger statement
 * or one built from the query dictionary, and the SQL is kept so that a double-click on a preview
 * row can pass it to a voucher opener. Changes to conditions go to the project database first and
 * are then read back into the grid by zshow2.
 */
#include "query/query_window.h"

#include "app/books_generation.h"
#include "app/account_picker.h"
#include "app/app_state.h"
#include "app/copy_and_send_forms.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "app/stale_ledger_line.h"
#include "app/tree_file.h"
#include "platform/db/jet_translator.h"
#include "platform/db/query_model.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "query/client_query_style.h"
#include "query/condition_grid.h"
#include "query/condition_list.h"
#include "query/display_rules.h"
#include "query/field_display_settings_dialog.h"
#include "query/ledger_tree_cache.h"
#include "query/method_dialogs.h"
#include "query/query_save_dialog.h"
#include "query/result_window.h"
#include "query/sampling_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::query {

namespace {

// These two titles are more than captions: showLedgerSections compares a title with
// kAccountSection to give the section kind 4, and otherwise 6.
const QString kAccountSection = QStringLiteral("分类明细帐");
const QString kUnitSection = QStringLiteral("分类往来明细帐");
// The test looks at the type a value arrives with, not at the declared column type. Integers, text
// and null therefore do not count as float, and an amount column is recognised from the one value
// the caller passes in.
bool isFloatColumn(const QVariant &v)
{
    return v.typeId() == QMetaType::Double;
}

} // namespace

// Returns a reference so that code outside this window can install the function that opens a
// voucher from a ledger row. The hook is empty until someone assigns it, so it has to be tested
// before it is called, as DBGridEh1DblClick does.
std::function<void(db::DatabasePtr, const QString &, const QVariantList &, int, const db::QueryModel *)> &
Tzfindf1::ledgerVoucherOpener()
{
    // A function-local static is built on first use, so the hook can be assigned during start-up
    // whatever order the other static objects are initialised in.
    static std::function<void(db::DatabasePtr, const QString &, const QVariantList &, int, const db::QueryModel *)>
        hook;
    return hook;
}

// Builds and connects the widgets without querying the project database. The tree stays empty
// until FormShow runs, so a caller that constructs the window has to call that as well.
Tzfindf1::Tzfindf1(db::DatabasePtr project, QString workpath, QWidget *parent)
    : QWidget(parent), m_db(std::move(project)), m_workpath(std::move(workpath))
{
    setObjectName("zfindf1");
    setWindowTitle(QStringLiteral("确定查询范围"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto *vertical = new QSplitter(Qt::Vertical, this);
    auto *top = new QSplitter(Qt::Horizontal, vertical);

    TreeView1 = new QTreeWidget(top);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // 删除中间库 takes the row right-clicked.
        ui::takeRowAt(TreeView1, pos);
        QMenu menu(this);
        fillTreeMenu(menu);
        menu.exec(TreeView1->viewport()->mapToGlobal(pos));
    });

    auto *right = new QWidget(top);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    DBGridEh1 = new ui::DataGrid(right);
    DBGridEh1->setObjectName("DBGridEh1");
    Query1 = new db::QueryModel(this);
    Query1->setObjectName("Query1");
    // The delegate asks for m_display through the lambda at the time it needs it, so a preview can
    // replace the rules without installing a new delegate. It wraps the delegate the view already
    // had. layoutPreviewColumns casts the view's delegate back to RuleDelegate without a check, so
    // any replacement must be of that type.
    DBGridEh1->view()->setItemDelegate(new RuleDelegate([this]() -> const DisplaySpec & { return m_display; },
                                                        DBGridEh1->view()->itemDelegate(), DBGridEh1));
    DBGridEh1->setPopupMenu([this](QMenu &menu) { fillPreviewMenu(menu); });
    connect(DBGridEh1, &ui::DataGrid::rowDoubleClicked, this, &Tzfindf1::DBGridEh1DblClick);
    rightLayout->addWidget(DBGridEh1, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, right);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    BitBtn2 = button("BitBtn2", QStringLiteral("执行查询"));
    BitBtn3 = button("BitBtn3", QStringLiteral("高级设置"));
    BitBtn4 = button("BitBtn4", QStringLiteral("另存其它项目"));
    bsSkinButton1 = button("bsSkinButton1", QStringLiteral("鹤川查询"));
    CheckBox1 = new QCheckBox(QStringLiteral("同张凭证"), right);
    CheckBox1->setObjectName("CheckBox1");
    buttons->addWidget(CheckBox1);
    buttons->addStretch(1);
    rightLayout->addLayout(buttons);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(bsSkinButton1, &QPushButton::clicked, this, [this] { bsSkinButton1Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

    auto *bottom = new QSplitter(Qt::Horizontal, vertical);
    auto *conditionsBox = new QWidget(bottom);
    auto *conditionsLayout = new QVBoxLayout(conditionsBox);
    conditionsLayout->setContentsMargins(0, 0, 0, 0);
    conditionsLayout->addWidget(new QLabel(QStringLiteral("条件"), conditionsBox));
    DBGridEh2 = new ConditionGrid(conditionsBox);
    DBGridEh2->setObjectName("DBGridEh2");
    DBGridEh2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh2, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The right-clicked row is taken before the menu opens because the actions for deleting,
        // sampling and browsing accounts work on the grid's chosen or current row.
        ui::takeRowAt(DBGridEh2, pos);
        QMenu menu(this);
        fillConditionMenu(menu);
        menu.exec(DBGridEh2->viewport()->mapToGlobal(pos));
    });
    conditionsLayout->addWidget(DBGridEh2);

    auto *fieldsBox = new QWidget(bottom);
    auto *fieldsLayout = new QVBoxLayout(fieldsBox);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->addWidget(new QLabel(QStringLiteral("字段设置"), fieldsBox));
    DBGridEh3 = new FieldPalette(fieldsBox);
    DBGridEh3->setObjectName("DBGridEh3");
    DBGridEh3->setDragEnabled(true);
    DBGridEh3->setDragDropMode(QAbstractItemView::DragOnly);
    connect(DBGridEh3, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { addFieldCondition(item->text()); });
    // A field ticked or unticked shows in the preview at once.
    connect(DBGridEh3, &FieldPalette::shownChanged, this, [this] {
        // Ledger previews use the fixed column lists in previewLedger, so ticking a field changes
        // nothing there and the query need not be run again.
        if (isLedgerNode())
            return;
        try {
            previewOrdinary();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, this);
        }
    });
    fieldsLayout->addWidget(DBGridEh3);
    bottom->setStretchFactor(0, 3);
    bottom->setStretchFactor(1, 1);

    top->setStretchFactor(0, 1);
    top->setStretchFactor(1, 3);
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(1, 2);
    outer->addWidget(vertical);
    resize(1000, 680);
}

Tzfindf1::~Tzfindf1() = default;

// Prepares the work tables, fills the tree from what is already stored, then starts a build for
// whichever ledger cache file is missing. The files are tested separately, so one missing file
// does not cause the other to be rebuilt. After a database error the window stays open with no
// node selected.
void Tzfindf1::FormShow()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Tzqueryrunf1::ensureWorkTables(*m_db);
        QApplication::restoreOverrideCursor();
        // The window lists tables; the result windows that read them say
        // the ledger's age.
        const bool account = !QFileInfo::exists(accountLedgerTreeFile(m_workpath));
        const bool unit = !QFileInfo::exists(unitLedgerTreeFile(m_workpath));
        treeshow();
        if (account || unit)
            buildTrees(account, unit, false);
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    selectSecondNode();
}

// Walks each section breadth first: children join the end of the list while items are taken from
// its front. Every candidate is made the current item because targetName and targetKind read the
// current item. When nothing matches, the result is false and the current item is left on the last
// node tried, while the preview and lists stay as they were.
bool Tzfindf1::selectTarget(const QString &name, int kind)
{
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QList<QTreeWidgetItem *> stack = {TreeView1->topLevelItem(i)};
        while (!stack.isEmpty()) {
            QTreeWidgetItem *item = stack.takeFirst();
            for (int c = 0; c < item->childCount(); ++c)
                stack << item->child(c);
            // Top-level items are section headings, which are not targets; their children have
            // already been queued above.
            if (!item->parent())
                continue;
            TreeView1->setCurrentItem(item);
            if (targetName() == name && targetKind() == kind) {
                TreeView1->scrollToItem(item);
                // setCurrentItem does not emit itemClicked, so the click handler has to be called
                // by hand to load the preview and the lists.
                TreeView1Click();
                return true;
            }
        }
    }
    return false;
}

// Picks the second row of the tree as displayed: the first child of the first section or, if that
// section is empty, the second section heading. With a heading selected, TreeView1Click returns
// without loading anything. A tree with fewer than two rows is left alone.
void Tzfindf1::selectSecondNode()
{
    QTreeWidgetItem *second = TreeView1->topLevelItemCount() > 0 && TreeView1->topLevelItem(0)->childCount() > 0
                                  ? TreeView1->topLevelItem(0)->child(0)
                                  : TreeView1->topLevelItemCount() > 1 ? TreeView1->topLevelItem(1) : nullptr;
    if (second) {
        TreeView1->setCurrentItem(second);
        TreeView1Click();
    }
}

// Starts building the requested ledger trees and returns; the tree widget is updated later, when
// the build calls back. With reselect the whole tree is read again and the second node chosen.
// Without it just the ledger sections are replaced, so an ordinary table that the user has
// selected meanwhile stays selected.
void Tzfindf1::buildTrees(bool account, bool unit, bool reselect)
{
    m_trees.reset();
    auto *self = this;
    // The run number ties a callback to its own build. Suppose build 1 finishes and queues its
    // timer, and build 2 then starts and sets m_treeRun to 2: the queued call still carries 1,
    // sees the difference and returns, so it cannot reset m_trees while that holds build 2.
    auto done = [self, reselect, run = ++m_treeRun] {
        // Once the build that called back is over.
        QTimer::singleShot(0, self, [self, reselect, run] {
            if (run != self->m_treeRun)
                return;  // a later build says for itself
            self->m_trees.reset();
            if (reselect) {
                self->treeshow();
                self->selectSecondNode();
            } else {
                self->showLedgerSections();
            }
        });
    };
    m_trees = std::make_unique<LedgerTreesBeside>(m_db, m_workpath, account, unit, this, done);
}

// Rebuilds the whole tree. Kinds 4 and 6 are left out of the dictionary query because their
// sections are added from the cache files by showLedgerSections. Clearing the widget also drops
// the current item, so callers select a node again afterwards.
void Tzfindf1::treeshow()
{
    TreeView1->clear();
    QString caption;
    for (const auto &v : m_db->rows("SELECT DISTINCT klx, klxname FROM zfind1v2 WHERE klx <> 4 AND klx <> 6 "
                                    "ORDER BY klx")) {
        // An empty klxname leaves the caption of the section before it in place.
        if (!v[1].toString().isEmpty())
            caption = v[1].toString();
        auto *section = new QTreeWidgetItem(TreeView1, {caption});
        // The kind is stored on the section heading alone; targetKind climbs from any node below
        // to read it.
        section->setData(0, Qt::UserRole, v[0].toInt());
        for (const auto &t : m_db->rows("SELECT knamec FROM zfind1v2 WHERE klx = ?1 ORDER BY bh", {v[0]}))
            new QTreeWidgetItem(section, {t[0].toString()});
    }
    showLedgerSections();
}

// Replaces the two ledger sections and leaves the others untouched, so it can run both as the last
// step of treeshow and by itself once a build has finished.
void Tzfindf1::showLedgerSections()
{
    // Counts down because removing a section shifts the indexes of those after it.
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here, and its
    // children go with it.
    for (int i = TreeView1->topLevelItemCount() - 1; i >= 0; --i) {
        const int kind = TreeView1->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        if (kind == 4 || kind == 6)
            delete TreeView1->takeTopLevelItem(i);
    }
    // The ledger sections come from their cache files; a file that cannot be
    // read leaves its section out.
    const std::pair<QString, QString> caches[] = {{accountLedgerTreeFile(m_workpath), kAccountSection},
                                                  {unitLedgerTreeFile(m_workpath), kUnitSection}};
    for (const auto &[file, title] : caches) {
        app::TextTree tree;
        if (!app::loadTreeFile(file, tree) || tree.isEmpty())
            continue;
        auto *section = new QTreeWidgetItem(TreeView1, {title});
        section->setData(0, Qt::UserRole, title == kAccountSection ? 4 : 6);
        QVector<QTreeWidgetItem *> items(tree.count(), nullptr);
        // A node is attached to the widget item of its parent, so treeOrder has to yield each
        // parent before its children. The items are kept under their node number, not their place
        // in that order, because n.parent is a node number.
        for (int i : tree.treeOrder()) {
            const auto &n = tree.node(i);
            items[i] = new QTreeWidgetItem(n.parent < 0 ? section : items[n.parent], {n.text});
        }
    }
}

// Gives the current item only if it lies below a section heading. Null stands for nothing chosen,
// and targetName, targetKind and the button handlers rest on that.
QTreeWidgetItem *Tzfindf1::targetItem() const
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    return item && item->parent() ? item : nullptr;
}

QTreeWidgetItem *Tzfindf1::sectionOf(QTreeWidgetItem *item) const
{
    while (item && item->parent())
        item = item->parent();
    return item;
}

// Turns the node's text into the name used in the database. An account node "1001-现金" gives
// "1001", while a leaf "甲-乙公司" in the unit section keeps its full text. An item with children in
// the unit section is an account and is cut like the first example. With no target the result is
// empty, which callers use as their test for no choice.
QString Tzfindf1::targetName() const
{
    QTreeWidgetItem *item = targetItem();
    if (!item)
        return {};
    const QString text = item->text(0);
    // A unit is addressed by its whole name; everything else by the text
    // before the first "-".
    if (targetKind() == 6 && item->childCount() == 0)
        return text;
    const int dash = text.indexOf('-');
    return dash < 0 ? text : text.left(dash);
}

// Returns 0 when no target is chosen. The number stored on the section heading is preferred, and
// the lookup by the heading's text serves a section that carries none.
int Tzfindf1::targetKind() const
{
    QTreeWidgetItem *section = sectionOf(targetItem());
    if (!section)
        return 0;
    const QVariant kind = section->data(0, Qt::UserRole);
    return kind.isValid() ? kind.toInt() : zfindklx(*m_db, section->text(0));
}

bool Tzfindf1::isLedgerNode() const
{
    const int kind = targetKind();
    return targetItem() && (kind == 4 || kind == 6);
}

bool Tzfindf1::nodeHasChildren() const
{
    QTreeWidgetItem *item = targetItem();
    return item && item->childCount() > 0;
}

void Tzfindf1::closeLists()
{
    DBGridEh2->clearTarget();
    DBGridEh3->clear();
}

// Clicking a section heading changes nothing, so the preview and lists of the previous target
// remain. For an ordinary table the preview is loaded before the conditions and fields; ledger
// nodes manage their own lists inside previewLedger.
void Tzfindf1::TreeView1Click()
{
    if (!targetItem())
        return;
    // The preview is what the window shows: the stale ledger's line stays
    // only while it shows figures of an older ledger.
    const app::ReadingFor reading(this);
    try {
        if (isLedgerNode()) {
            previewLedger();
            return;
        }
        previewOrdinary();
        zshow2();
        zshow3();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// Short lists are allowed: a missing title falls back to the column name, and a missing or
// non-positive width becomes 80. The ledger query with eight columns and seven widths relies on
// this for its last column. A column whose first row holds a double gets the amount format and a
// width of 120 whatever width was passed.
void Tzfindf1::layoutPreviewColumns(const QStringList &titles, const QList<int> &pixels)
{
    for (int i = 0; i < Query1->columnCount(); ++i) {
        Query1->setHeaderLabel(i, titles.value(i, Query1->columnNames().value(i)));
        int width = pixels.value(i);
        if (width <= 0)
            width = 80;
        if (Query1->rowCount() > 0 && isFloatColumn(Query1->value(0, i))) {
            DBGridEh1->setColumnFormat(i, "#,##0.00");
            width = 120;
        } else {
            // The grid is reused for every target, so the format left by an earlier query must be
            // cleared or it would be applied to text now in the same position.
            DBGridEh1->setColumnFormat(i, QString());
        }
        DBGridEh1->view()->setColumnWidth(i, width);
    }
    if (auto *d = static_cast<RuleDelegate *>(DBGridEh1->view()->itemDelegate())) {
        // The delegate addresses columns by position, so its field names and float flags are
        // refilled from the new query each time.
        d->fields = Query1->columnNames();
        d->floats.clear();
        for (int i = 0; i < Query1->columnCount(); ++i)
            d->floats << (Query1->rowCount() > 0 && isFloatColumn(Query1->value(0, i)));
        d->separators = false;
    }
    DBGridEh1->view()->viewport()->update();
}

// The old statement and parameters are cleared first, so that when the builder yields nothing the
// window keeps no SQL belonging to the previous target. The parameters then stay empty, and
// DBGridEh1DblClick passes the statement on without any.
void Tzfindf1::previewOrdinary()
{
    Query1->clear();
    m_previewSql.clear();
    m_previewParams.clear();
    const BuiltQuery q = queryBuilder().zgetshow1(*m_db, targetKind(), targetName());
    m_display = q.display;
    if (q.statement.isEmpty())
        return;
    // The builder's SQL goes through the Jet translator before it runs. Only the first translated
    // statement is used, and value(0) gives an empty string if there is none.
    db::jet::Translator translator(m_db.get());
    m_previewSql = translator.translate(q.sql()).statements.value(0);
    Query1->setQuery(m_db, m_previewSql);
    DBGridEh1->setModel(Query1);
    // The dictionary gives widths in characters.
    QList<int> pixels;
    // A width of "12" becomes 96 pixels. Text that is not a number converts to 0, which
    // layoutPreviewColumns replaces with its default.
    for (const QString &w : q.display.widths)
        pixels << w.toInt() * 8;
    layoutPreviewColumns(q.display.titles, pixels);
}

// Shared last step of the ledger previews. The lists are closed before the query, so a failing
// query does not leave another node's conditions beside an empty grid. The statement and its
// parameters are stored together because the SQL refers to ?1 and cannot be run again without
// them.
void Tzfindf1::runLedgerPreview(const QString &sql, const QVariantList &params, const QStringList &titles,
                                const QList<int> &widths, bool marked)
{
    closeLists();
    Query1->clear();
    m_display.clear();
    // Sets up a line rule on the field zy with the text 期末余额. It is put into m_display before the
    // grid is given its data, since the delegate reads that object directly.
    if (marked) {
        m_display.lineNames[0] << "zy";
        m_display.lineTexts[0] << QStringLiteral("期末余额");
    }
    Query1->setQuery(m_db, sql, params);
    m_previewSql = sql;
    m_previewParams = params;
    DBGridEh1->setModel(Query1);
    layoutPreviewColumns(titles, widths);
}

// Chooses among four statements by section and by whether the node has children. A parent account
// shows a restricted set of BZ line types, and a leaf shows all its lines with voucher type and
// number. Parent nodes return early and so keep both lists empty; leaves go on to load them. The
// caller must make sure that a target is chosen.
void Tzfindf1::previewLedger()
{
    QTreeWidgetItem *item = targetItem();
    const bool children = item->childCount() > 0;
    const QString code = targetName();
    if (targetKind() == 4) {
        if (children) {
            runLedgerPreview(app::ledgerSql(*m_db, "SELECT KMBH1, KMMC1, RQ1, ZY, JFJE, DFJE, KMFX, QMYE FROM {mxz} "
                             "WHERE (BZ = 0 OR BZ = 1 OR BZ = 3 OR BZ = 4 OR BZ = 5) AND kmbh = ?1 "
                             "ORDER BY KMBH, pzRQ, BZ"),
                             {code},
                             {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("月份"),
                              QStringLiteral("摘要"), QStringLiteral("借方发生"), QStringLiteral("贷方发生"),
                              QStringLiteral("借贷"), QStringLiteral("余额")},
                             {70, 100, 70, 50, 100, 100, 100, 20}, true);
            return;
        }
        // Voucher numbers are sorted by length and then by text, which puts "9" before "10";
        // sorting by text alone would reverse them.
        runLedgerPreview(app::ledgerSql(*m_db, "SELECT KMBH1, KMMC1, RQ1, pzlx, pzbh, zy, jfje, dfje, kmfx, qmye FROM {mxz} "
                         "WHERE kmbh = ?1 ORDER BY pzRQ, KMBH, BZ, LENGTH(pzBH), pzBH"),
                         {code},
                         {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("月份"),
                          QStringLiteral("凭证类型"), QStringLiteral("凭证编号"), QStringLiteral("摘要"),
                          QStringLiteral("借方发生"), QStringLiteral("贷方发生"), QStringLiteral("借贷"),
                          QStringLiteral("余额")},
                         {70, 100, 70, 50, 100, 100, 100, 20, 100, 100}, true);
    } else if (children) {
        runLedgerPreview(app::ledgerSql(*m_db, "SELECT KMBH, KMMC, yf, zy, JF, DF, kmfx, ye FROM {wlkshow} WHERE kmbh = ?1 ORDER BY yf, bz"),
                         {code},
                         {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("月份"),
                          QStringLiteral("摘要"), QStringLiteral("借方发生"), QStringLiteral("贷方发生"),
                          QStringLiteral("借贷"), QStringLiteral("余额")},
                         {120, 120, 60, 60, 120, 120, 120}, true);
        return;
    } else {
        // The unit's lines under its own account (and that account's
        // sub-accounts), matched literally.
        QString parentCode = app::nodeCode(item->parent()->text(0));
        QString pattern = parentCode + code;
        // The backslash must be escaped first, otherwise the backslashes added for % and _ would
        // be doubled in turn. A name such as "A_1" becomes "A\_1", so its underscore no longer
        // matches any character. The % added when the parameter is passed stays a wildcard, so
        // text after the name is accepted.
        pattern.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
        runLedgerPreview("SELECT dwBH, dwMC, RQ, pzlx, pzbh, zy, jf, df, bz, a12, a13, a14, a15 FROM wlk "
                         "WHERE kmbh || dwmc LIKE ?1 ESCAPE '\\' ORDER BY kmbh, dwbh, RQ, LENGTH(pzBH), pzBH",
                         {pattern + '%'},
                         {QStringLiteral("单位编号"), QStringLiteral("单位名称"), QStringLiteral("日期"),
                          QStringLiteral("凭证类型"), QStringLiteral("凭证编号"), QStringLiteral("摘要"),
                          QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("备注"),
                          QStringLiteral("备注1"), QStringLiteral("个人名称"), QStringLiteral("个人代码"),
                          QStringLiteral("余额")},
                         {70, 100, 60, 50, 50, 120, 120, 120, 100, 100, 100, 100, 100}, false);
    }
    zshow2();
    zshow3();
}

// Reads the stored conditions into the grid again. Handlers that change conditions in the database
// call it afterwards, which keeps the grid showing what is stored.
void Tzfindf1::zshow2()
{
    if (targetName().isEmpty())
        DBGridEh2->clearTarget();
    else
        DBGridEh2->setTarget(m_db, targetName(), targetKind());
}

void Tzfindf1::zshow3()
{
    if (targetName().isEmpty()) {
        DBGridEh3->clear();
        return;
    }
    showVoucherKeys(*m_db);
    DBGridEh3->setTarget(m_db, targetName(), targetKind());
}

// A double-click has no row under it to drop on, so 0 is passed where a drop passes the number of
// the condition concerned.
void Tzfindf1::addFieldCondition(const QString &zdnamec)
{
    DBGridEh2->dropField(zdnamec, 0);
}

void Tzfindf1::dropField(const QString &zdnamec, int dropBh)
{
    DBGridEh2->dropField(zdnamec, dropBh);
}

// Runs the stored conditions of the target in a result window. A parent account is refused because
// the account condition is added for leaf accounts.
void Tzfindf1::BitBtn2Click()
{
    const QString target = targetName();
    if (target.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请先在左边的树中选择要查询的表（可再添加查询条件），然后执行查询。"),
                                 {}, this);
        return;
    }
    const int kind = targetKind();
    try {
        if (kind == 4) {
            if (nodeHasChildren()) {
                ui::Dialogs::information(QStringLiteral("请在分类明细帐下选择末级科目，然后执行查询。"), {}, this);
                return;
            }
            // The leaf account's condition is stored before the result window opens; zshow2 below
            // then brings it into the grid.
            addLeafAccountCondition(*m_db, target);
        }
        openResultWindow(m_db, target, kind, CheckBox1->isChecked() ? 1 : 0);
        zshow2();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// The field list is emptied while the dialog is open and loaded again afterwards, whether the
// dialog was accepted or cancelled. The inner block destroys the dialog before that reload.
void Tzfindf1::BitBtn3Click()
{
    if (!ui::requireChosen(!targetName().isEmpty(), QStringLiteral("左边树中要查询的表"), this))
        return;
    DBGridEh3->clear();
    {
        Tzfindf6 dialog(m_db, targetName(), targetKind(), this);
        dialog.exec();
    }
    zshow3();
}

// The second database is obtained inside the try block, so a failure to open it is reported like
// any other database error and does not leave the click handler.
void Tzfindf1::BitBtn4Click()
{
    try {
        Tzfindf7 dialog(m_db, app::dataModule().database("mh"), app::state().installpath, app::state().xmkey, this);
        dialog.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzfindf1::bsSkinButton1Click()
{
    if (!ui::requireChosen(!targetName().isEmpty(), QStringLiteral("左边树中要查询的表"), this))
        return;
    {
        Tzhccxf1 style(m_db, targetName(), targetKind(), this);
        style.exec();
    }
    zshow2();
    DBGridEh3->clear();  // until the next target is chosen
}

void Tzfindf1::N1Click()
{
    buildTrees(true, true, true);
}

// Rebuilds just the account cache, but asks for reselection, so once the build is over treeshow
// reads the whole dictionary again and tables added or removed since then show up.
void Tzfindf1::N14Click()
{
    buildTrees(true, false, true);
}

// Applies to tables of kind 2 and does nothing on other nodes. The deletion matches knamec
// exactly, which is why the name is not taken from targetName: for "应收-2" that would give "应收" and
// address a different entry.
void Tzfindf1::N2Click()
{
    QTreeWidgetItem *item = targetItem();
    if (!item || targetKind() != 2)
        return;
    const QString name = item->text(0);  // the whole text, hyphens and all
    if (!ui::confirmDestructive(QStringLiteral("确定删除中间库“%1”吗？").arg(name), QStringLiteral("提问框"), this))
        return;
    try {
        deleteIntermediateTable(*m_db, name);
        treeshow();
        closeLists();
        Query1->clear();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    selectSecondNode();
}

// The target comes from the condition grid and not from the tree, so the row number and the table
// it belongs to are sure to match. bhOfRow turns the row position into the number by which the
// condition is stored.
void Tzfindf1::N3Click()
{
    const int row = ui::chosenRowNumber(DBGridEh2);
    if (!ui::requireChosen(!DBGridEh2->target().isEmpty() && row >= 0, QStringLiteral("要删除的条件"), this))
        return;
    try {
        deleteCondition(*m_db, DBGridEh2->target(), DBGridEh2->kind(), DBGridEh2->bhOfRow(row));
        zshow2();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzfindf1::N6Click()
{
    if (!ui::requireChosen(!targetName().isEmpty(), QStringLiteral("左边树中要查询的表"), this))
        return;
    try {
        clearConditions(*m_db, targetName(), targetKind());
        zshow2();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzfindf1::N5Click()
{
    const int row = ui::chosenRowNumber(DBGridEh2);
    if (!ui::requireChosen(!DBGridEh2->target().isEmpty() && row >= 0, QStringLiteral("条件"), this))
        return;
    // The picker returns its choice through this shared static. Clearing it first means that a
    // cancelled picker leaves it empty; otherwise an account chosen earlier would be written into
    // the row.
    app::AccountChoice::lkm_kmbh.clear();
    {
        app::Tlkmf picker(m_db, m_workpath, this);
        picker.exec();
    }
    if (!app::AccountChoice::lkm_kmbh.isEmpty())
        DBGridEh2->item(row, 4)->setText(app::AccountChoice::lkm_kmbh);  // written through cellChanged
}

void Tzfindf1::N4Click()
{
    // The rows are stored as saved: a cell still in edit is posted first.
    ui::enterOpenEditor(DBGridEh2);
    if (!ui::requireChosen(!targetName().isEmpty() && !DBGridEh2->target().isEmpty(),
                           QStringLiteral("左边树中要查询的表"), this))
        return;
    // An empty set of conditions is turned away here, before the dialog for storing it is shown.
    if (DBGridEh2->rowCount() == 0) {
        ui::Dialogs::information(QStringLiteral("“%1”还没有查询条件，请先增加条件再存入审计方法库").arg(targetName()), {},
                                 this);
        return;
    }
    Tzfindf5 dialog(m_db, targetName(), targetKind(), this);
    dialog.exec();
}

void Tzfindf1::N10Click()
{
    if (!ui::requireChosen(!targetName().isEmpty(), QStringLiteral("左边树中要查询的表"), this))
        return;
    // An edit still in progress is posted before the dialog starts, so it cannot be written later
    // over conditions that the dialog has brought in.
    ui::enterOpenEditor(DBGridEh2);
    Tzfindf9 dialog(m_db, targetName(), targetKind(), this);
    if (dialog.exec() == QDialog::Accepted)
        zshow2();
}

// Returns the stored number of the condition that a sampling choice applies to, or 0 when there is
// none; callers treat anything not above 0 as nothing to do. With rows present but none current,
// currentRow is -1 and the first row is used.
int Tzfindf1::samplingRow() const
{
    if (targetName().isEmpty() || DBGridEh2->target().isEmpty() || DBGridEh2->rowCount() == 0)
        return 0;
    return DBGridEh2->bhOfRow(std::max(DBGridEh2->currentRow(), 0));
}

// Kind and value are written in one transaction, since a new kind beside the value of an old one
// would describe a different sample. The grid is read again after a failure too, so it shows what
// is really stored.
void Tzfindf1::writeSampling(int bh, const QString &kind, const QString &value)
{
    try {
        db::Transaction t(*m_db);
        updateCondition(*m_db, DBGridEh2->target(), DBGridEh2->kind(), bh, QStringLiteral("zdtj"), kind);
        updateCondition(*m_db, DBGridEh2->target(), DBGridEh2->kind(), bh, QStringLiteral("zdtjvalue"), value);
        t.commit();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    zshow2();
}

void Tzfindf1::PPS1Click()
{
    const int bh = samplingRow();
    if (bh <= 0)
        return;
    Tzfindf3 dialog(this);
    dialog.exec();
    // Abandoned, or no error allowed: the row stays as it was.
    if (!dialog.condition().isEmpty())
        writeSampling(bh, QStringLiteral("PPS"), dialog.condition());
}

// The other three write the row even when abandoned: their dialogs then
// hand back their defaults.
void Tzfindf1::N7Click()
{
    const int bh = samplingRow();
    if (bh <= 0)
        return;
    TWfindsxcyF dialog(this);
    dialog.exec();
    // The kind stored is 属性抽样, although the menu entry reads 固定样本抽样. Searches for either text in
    // the data or the code should keep the two apart.
    writeSampling(bh, QStringLiteral("属性抽样"), dialog.condition());
}

void Tzfindf1::N8Click()
{
    const int bh = samplingRow();
    if (bh <= 0)
        return;
    TWfindtzcyF dialog(this);
    dialog.exec();
    writeSampling(bh, QStringLiteral("停走抽样"), dialog.condition());
}

// Unlike the other sampling dialogs this one works on the data, so it is given the database, the
// target and the field of the condition. The row is worked out as in samplingRow, so the field
// read from column 2 belongs to the same condition that is updated.
void Tzfindf1::N9Click()
{
    const int bh = samplingRow();
    if (bh <= 0)
        return;
    const int row = std::max(DBGridEh2->currentRow(), 0);
    const QString field = DBGridEh2->item(row, 2) ? DBGridEh2->item(row, 2)->text() : QString();
    try {
        TWfindfxcyF dialog(*m_db, DBGridEh2->target(), DBGridEh2->kind(), field, this);
        dialog.exec();
        writeSampling(bh, QStringLiteral("发现抽样"), dialog.condition());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// What a double-click opens depends on the target. A leaf account passes its statement with
// parameters to the ledger hook, the table 分类帐 opens an account inquiry, and units do nothing. Any
// other table needs voucher columns in its result. Each hook is tested first, so an uninstalled
// one makes the double-click do nothing.
void Tzfindf1::DBGridEh1DblClick(int row)
{
    if (row < 0 || row >= Query1->rowCount() || !targetItem())
        return;
    const int kind = targetKind();
    if (kind == 4) {
        if (!nodeHasChildren() && ledgerVoucherOpener())
            ledgerVoucherOpener()(m_db, m_previewSql, m_previewParams, row, Query1);
        return;
    }
    if (kind == 6)
        return;
    if (kind == 1 && targetName() == QStringLiteral("分类帐")) {
        const int kmbh = Query1->columnIndex("KMBH");
        if (kmbh >= 0 && Tzfindf2::accountInquiry())
            Tzfindf2::accountInquiry()(Query1->value(row, kmbh).toString());
        return;
    }
    // Date, type and number together identify a voucher, so a result lacking one of these columns
    // cannot lead to it.
    for (const char *key : {"pzrq", "pzlx", "pzbh"})
        if (Query1->columnIndex(QLatin1String(key)) < 0)
            return;
    if (Tzfindf2::voucherOpener())
        Tzfindf2::voucherOpener()(m_db, m_previewSql, row, Query1);
}

void Tzfindf1::fillTreeMenu(QMenu &menu)
{
    menu.addAction(QStringLiteral("全部刷新"), this, [this] { N1Click(); })->setObjectName("N1");
    menu.addAction(QStringLiteral("刷新中间库"), this, [this] { N14Click(); })->setObjectName("N14");
    menu.addAction(QStringLiteral("删除中间库"), this, [this] { N2Click(); })->setObjectName("N2");
}

void Tzfindf1::fillConditionMenu(QMenu &menu)
{
    menu.addAction(QStringLiteral("删除条件"), this, [this] { N3Click(); })->setObjectName("N3");
    menu.addAction(QStringLiteral("全清条件"), this, [this] { N6Click(); })->setObjectName("N6");
    menu.addSeparator();
    menu.addAction(QStringLiteral("PPS抽样"), this, [this] { PPS1Click(); })->setObjectName("PPS1");
    menu.addAction(QStringLiteral("固定样本抽样"), this, [this] { N7Click(); })->setObjectName("N7");
    menu.addAction(QStringLiteral("停走抽样"), this, [this] { N8Click(); })->setObjectName("N8");
    menu.addAction(QStringLiteral("发现抽样"), this, [this] { N9Click(); })->setObjectName("N9");
    menu.addSeparator();
    menu.addAction(QStringLiteral("科目浏览"), this, [this] { N5Click(); })->setObjectName("N5");
    menu.addAction(QStringLiteral("存入审计方法库"), this, [this] { N4Click(); })->setObjectName("N4");
    menu.addAction(QStringLiteral("调入审计方法"), this, [this] { N10Click(); })->setObjectName("N10");
}

// The actions are added in three calls so that separators can be placed between the groups. All of
// them work on the grid and model of the current preview.
void Tzfindf1::fillPreviewMenu(QMenu &menu)
{
    using Item = app::CopyAndSendItem;
    app::addCopyAndSendActions(menu, DBGridEh1, Query1, m_db, {Item::SelectAll, Item::Copy}, QStringLiteral("查询"));
    menu.addSeparator();
    app::addCopyAndSendActions(menu, DBGridEh1, Query1, m_db, {Item::SaveIntermediate, Item::SaveTemporaryPaper},
                               QStringLiteral("查询"));
    menu.addSeparator();
    app::addCopyAndSendActions(menu, DBGridEh1, Query1, m_db,
                               {Item::SendToPaper, Item::SendToVouchers, Item::SendToVerification},
                               QStringLiteral("查询"));
}

// The function passed in creates the window and runs FormShow before handing it over. FormShow
// reports its own database errors, so a window whose tables could not be read is still returned; a
// null result comes from a failure to open the project database. qobject_cast accepts null, so
// callers must expect it.
Tzfindf1 *openQueryWindow()
{
    QWidget *w = app::openToolWindow({QStringLiteral("查询"), QStringLiteral("查询-"), true}, []() -> QWidget * {
        try {
            auto *window = new Tzfindf1(app::dataModule().database(app::state().xmalias), app::state().workpath);
            window->FormShow();
            return window;
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
            return nullptr;
        }
    });
    return qobject_cast<Tzfindf1 *>(w);
}

// Removes a kind 2 entry from the dictionary together with its fields and conditions, and drops
// the data table once no entry uses it. If two entries share one table, deleting the first leaves
// a count of 1 and the table stays; deleting the second gives 0 and it is dropped. SQLite includes
// DROP TABLE in the transaction, so dictionary and data change together.
void deleteIntermediateTable(db::Database &db, const QString &knamec)
{
    db::Transaction tx(db);
    // The physical name must be read first, because the next statement deletes the row that holds
    // it. An unknown name gives an empty string, and nothing is dropped.
    const QString table =
        db.scalar("SELECT knamee FROM zfind1v2 WHERE knamec = ?1 AND klx = 2", {knamec}).toString();
    db.execute("DELETE FROM zfind1v2 WHERE knamec = ?1 AND klx = 2", {knamec});
    db.execute("DELETE FROM zfind2v2 WHERE knamec = ?1 AND klx = 2", {knamec});
    db.execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 2", {knamec});
    if (!table.isEmpty() &&
        db.scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamee = ?1 COLLATE NOCASE", {table}).toLongLong() == 0)
        db.execute("DROP TABLE IF EXISTS " + db::quoteIdentifier(table));
    tx.commit();
}

} // namespace ad::query
