/*
 * Shows the balance sheet and the income statement as two editable trees, fills them with a
 * month's figures, and copies or exports them. Each tab pairs a tree with a model that owns its
 * items; index t counts from 0 here, while the statement service takes t + 1. Data flows from the
 * service into the models through zbbinioen(), which replaces the trees, and then through
 * compute(), which writes figures into the items already there. Edits go the other way: the items
 * are changed inside a model reset that keeps the expanded rows, then writeBack() hands the tree
 * to the service. The two dialogs work on the window itself, one leaving its answer in the zjsbb1_
 * fields, the other reloading everything after a template change.
 */
#include "reports/simple_statement_window.h"
#include "app/books_generation.h"

#include "app/account_picker.h"
#include "app/data_changed_line.h"
#include "platform/office/appbook.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/whole_numbers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ad::reports {

namespace {

// The English locale is fixed so that grouping doesn't follow the system language: 1234.5 shows as
// "1,234.50". The copied and exported text uses the plain form from itemCells() instead.
QString money(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', 2);
}

// The footer row under a tree: a cell under each value column.
class FooterRow : public QWidget {
public:
    FooterRow(SimpleStatementTree *tree, QWidget *parent) : QWidget(parent), m_tree(tree)
    {
        setFixedHeight(fontMetrics().height() + 8);
        // The cells are placed from the header's geometry at paint time. Without a repaint on
        // resize, move and scroll, the sums would stay under the columns' former places.
        connect(tree->header(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(tree->header(), &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
        connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        auto *model = qobject_cast<SimpleStatementModel *>(m_tree->model());
        // With showFooter off, as for the income statement, the row stays as a blank strip of the
        // window's colour.
        if (!model || !m_tree->showFooter)
            return;
        const int offset = m_tree->viewport()->x() + m_tree->frameWidth();
        const QRect cells(offset, 0, m_tree->viewport()->width(), height());
        const QVector<ValueColumn> &values = model->values();
        for (int c = 0; c < values.size(); ++c) {
            const int section = values[c].position;
            // The model may name a position the header has no section for; there is nothing to
            // align with, so it is passed over.
            if (section >= m_tree->header()->count())
                continue;
            QRect cell(offset + m_tree->header()->sectionViewportPosition(section), 0,
                       m_tree->header()->sectionSize(section), height());
            p.fillRect(cell.adjusted(0, 1, -1, -1), QColor(0xE3, 0xE3, 0xE3));  // cl3DLight
            if (c < m_tree->footers.size()) {
                // A sum too wide for the part of its column in view (narrowed,
                // or cut by the edge of the cells) shows as "###", never cut.
                const QRect room = cell.adjusted(2, 0, -4, 0).intersected(cells);
                // The column is scrolled wholly out of view, or too narrow to leave room after the
                // margins.
                if (room.width() <= 0)
                    continue;
                p.drawText(room, Qt::AlignRight | Qt::AlignVCenter,
                           ui::figureThatFits(m_tree->footers[c], room.width(), p.fontMetrics()));
            }
        }
    }

private:
    SimpleStatementTree *m_tree;
};

// The trees' look: grid lines when 网线 is ticked, and a selected row in a
// light selection colour with the text's own colour, which reads whether or
// not the style paints the selection under a styled item (it left the first
// column white under white text).
QString treeStyle(bool gridLines)
{
    QString style = QStringLiteral("QTreeView::item:selected { background: #c8d8ee; color: palette(text); }");
    if (gridLines)
        style.prepend(QStringLiteral("QTreeView::item { border: 1px solid #c0c0c0; } "));
    return style;
}

} // namespace

// ---- model

SimpleStatementModel::SimpleStatementModel(int bname, QObject *parent)
    : QAbstractItemModel(parent), m_watch(new db::TableWatch(this)), m_bname(bname),
      m_root(std::make_unique<SimpleItem>())
{
    // The watch's signal is passed on as the model's own, so the window needs to connect to the
    // model alone.
    connect(m_watch, &db::TableWatch::booksChanged, this, &SimpleStatementModel::booksChanged);
}

// compute() calls this after both trees have their figures, so that the watch knows which books
// the figures on screen were read from.
void SimpleStatementModel::figuresRead(db::Database &project)
{
    m_watch->readBy(project, {app::ledgerSql(project, QStringLiteral("SELECT YF FROM {FLZ}"))});
}

const QStringList &SimpleStatementModel::watchedTables() const
{
    return m_watch->tables();
}

// The old tree is freed here, so any SimpleItem pointer taken from it before the call is dead
// afterwards. The value columns are derived from the new columns inside the same reset, so that a
// view can't see one without the other.
void SimpleStatementModel::reset(std::unique_ptr<SimpleItem> root, QVector<SimpleColumn> columns)
{
    beginResetModel();
    m_root = std::move(root);
    m_columns = std::move(columns);
    m_values = valueColumns(m_columns);
    endResetModel();
}

// Runs an edit of the tree as a full model reset. Indexes hold raw item pointers, so moving or
// freeing items without a reset would leave the view with stale ones. The price is that views
// forget expansion and selection; keepExpansion() restores the former, and callers set the current
// row again.
void SimpleStatementModel::change(const std::function<void()> &f)
{
    beginResetModel();
    f();
    endResetModel();
}

void SimpleStatementModel::valuesChanged()
{
    // Without rows there is no valid first or last index to name.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    // dataChanged covers rows under one parent, here the top items. layoutChanged makes the view
    // refresh the nested rows too.
    emit layoutChanged();
}

// The item travels in the index as its internal pointer; an invalid index gives null, which
// callers must expect.
SimpleItem *SimpleStatementModel::item(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<SimpleItem *>(index.internalPointer()) : nullptr;
}

QModelIndex SimpleStatementModel::indexOf(const SimpleItem *item, int column) const
{
    // The hidden root has no parent and no index of its own, so it maps to the invalid index, as
    // null does.
    if (!item || !item->parent)
        return {};
    return createIndex(item->row(), column, const_cast<SimpleItem *>(item));
}

QModelIndex SimpleStatementModel::index(int row, int column, const QModelIndex &parent) const
{
    const SimpleItem *p = parent.isValid() ? item(parent) : m_root.get();
    if (row < 0 || row >= int(p->children.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

// Top items have the hidden root as parent, which must be reported as "no parent"; an index for
// the root itself would be a row the view never asked for. Parents are given in column 0, the
// column rowCount() accepts children under.
QModelIndex SimpleStatementModel::parent(const QModelIndex &child) const
{
    const SimpleItem *i = item(child);
    if (!i || !i->parent || i->parent == m_root.get())
        return {};
    return createIndex(i->parent->row(), 0, i->parent);
}

int SimpleStatementModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const SimpleItem *p = parent.isValid() ? item(parent) : m_root.get();
    return int(p->children.size());
}

int SimpleStatementModel::columnCount(const QModelIndex &) const
{
    // Name and code need their two columns even before a template's columns arrive; itemCells()
    // keeps the same minimum.
    return std::max(2, int(m_columns.size()));
}

QVariant SimpleStatementModel::data(const QModelIndex &index, int role) const
{
    const SimpleItem *i = item(index);
    if (!i)
        return {};
    const int col = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (col == 0)
            return i->name;
        if (col == 1)
            return i->signedCode;
        // The value columns and an item's figures run in parallel: entry c of one belongs to entry
        // c of the other, while position says where it is shown. If the second value column has
        // position 4, column 4 shows values[1]. An empty figure stays blank, which sets it apart
        // from a real 0.00.
        for (int c = 0; c < m_values.size(); ++c)
            if (m_values[c].position == col)
                return c < i->values.size() && i->values[c] ? money(*i->values[c]) : QString();
        return {};
    }
    if (role == Qt::TextAlignmentRole && col >= 2)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole && m_bname == kBalanceSheet && i->lx == 10)
        return QColor(Qt::yellow);
    return {};
}

// Takes typed text for the name or the code; figures can't be edited. A refused entry leaves the
// item as it was and reports the reason through refused(). An accepted one ends in edited(), which
// the window answers by writing the tree back.
bool SimpleStatementModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    SimpleItem *i = item(index);
    if (!i || role != Qt::EditRole || index.column() > 1)
        return false;
    const QString typed = value.toString().trimmed();
    // An unchanged code stays, even one the chart lacks: templates carry such items.
    if (inputCheck && typed != (index.column() == 0 ? i->name : i->signedCode)) {
        // The part that wasn't edited is passed empty, so the check concerns just what was typed.
        const QString problem = index.column() == 0 ? inputCheck(typed, {}) : inputCheck({}, typed);
        if (!problem.isEmpty()) {
            emit refused(problem);
            return false;
        }
    }
    (index.column() == 0 ? i->name : i->signedCode) = typed;
    emit dataChanged(index, index);
    emit edited();
    return true;
}

QVariant SimpleStatementModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // columnCount() is at least 2, so a section can lie past the end of m_columns while no columns
    // are loaded.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_columns.size())
        return m_columns[section].bt;
    return {};
}

Qt::ItemFlags SimpleStatementModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.column() <= 1)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- tree

SimpleStatementTree::SimpleStatementTree(QWidget *parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Double-click is left out of the edit triggers because the window uses it to open the account
    // inquiry.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setSectionsMovable(true);
}

// Refuses drags that start elsewhere, the other statement's tree included, so rows can't cross
// from one statement to the other. dragMoveEvent() repeats the test because Qt asks again while
// the pointer moves.
void SimpleStatementTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void SimpleStatementTree::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

// The base class is not called: the window moves the item in answer to dropped(), which runs
// before the next lines.
void SimpleStatementTree::dropEvent(QDropEvent *event)
{
    emit dropped(event->source(), indexAt(event->position().toPoint()));
    // Tells the dragging view that nothing was moved, so that Qt doesn't go on to remove the
    // dragged rows itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

// ---- window

std::function<void(const QString &)> &Tzjsbbf1::accountInquiry()
{
    // One function shared by all windows of this kind. It is empty until somebody assigns it,
    // which is why doubleClick() tests it before calling.
    static std::function<void(const QString &)> f;
    return f;
}

Tzjsbbf1::Tzjsbbf1(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_in(std::move(inputs)), m_statements(*m_in.project, m_in.systemPath)
{
    setObjectName("zjsbbf1");
    // Qt deletes the window when it closes, so it must be created with new and not be kept by
    // pointer past closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("简式报表"));
    resize(1000, 680);
    // On cancel this returns false and leaves name and code untouched. On acceptance the choice is
    // read from the static fields of AccountChoice, so it must be fetched right after exec().
    pickAccount = [this](QString &name, QString &code) {
        app::Tlkmf picker(m_in.project, m_in.workpath, this);
        if (picker.exec() != QDialog::Accepted)
            return false;
        name = app::AccountChoice::lkm_kmmc;
        code = app::AccountChoice::lkm_kmbh;
        return true;
    };

    auto *layout = new QVBoxLayout(this);
    auto *menuBar = new QMenuBar(this);
    QMenu *tools = menuBar->addMenu(QStringLiteral("工具"));
    QAction *change = tools->addAction(QStringLiteral("更换报表模板"));
    change->setObjectName("N10");
    connect(change, &QAction::triggered, this, &Tzjsbbf1::N10Click);
    layout->setMenuBar(menuBar);

    auto *bar = new QHBoxLayout;
    m_grid = new QCheckBox(QStringLiteral("网线"), this);
    m_grid->setObjectName("CheckBox1");
    connect(m_grid, &QCheckBox::toggled, this, [this](bool on) {
        for (auto *t : m_trees)
            t->setStyleSheet(treeStyle(on));
    });
    bar->addWidget(m_grid);
    auto *zoomBox = new QGroupBox(QStringLiteral("缩放"), this);
    zoomBox->setObjectName("RadioGroup1");
    auto *zoomLayout = new QHBoxLayout(zoomBox);
    m_zoom = new QButtonGroup(this);
    const QStringList zoomCaptions{"1", "2", "3", QStringLiteral("全放")};
    for (int i = 0; i < 4; ++i) {
        auto *r = new QRadioButton(zoomCaptions[i], zoomBox);
        zoomLayout->addWidget(r);
        // The button's id is the zoom level itself: the first three give 1 to 3, and the fourth,
        // 全放, gives 0 for everything open.
        m_zoom->addButton(r, i == 3 ? 0 : i + 1);
    }
    connect(m_zoom, &QButtonGroup::idClicked, this, &Tzjsbbf1::zoom);
    bar->addWidget(zoomBox);
    auto *accounts = new QPushButton(QStringLiteral("科目"), this);
    accounts->setObjectName("Button1");
    connect(accounts, &QPushButton::clicked, this, [this] {
        QString name, code;
        pickAccount(name, code);  // a look at the chart only
    });
    bar->addWidget(accounts);
    auto *fetch = new QPushButton(QStringLiteral("取数"), this);
    fetch->setObjectName("Button2");
    connect(fetch, &QPushButton::clicked, this, &Tzjsbbf1::Button2Click);
    bar->addWidget(fetch);
    bar->addWidget(new QLabel(QStringLiteral("月份"), this));
    m_months = new QComboBox(this);
    m_months->setObjectName("ComboBox1");
    m_months->setMinimumContentsLength(10);
    // activated fires for a choice by the user, even of the same month again, but not for
    // setCurrentIndex(). FormShow() can therefore fill the list without starting a computation.
    connect(m_months, qOverload<int>(&QComboBox::activated), this, [this](int) { ComboBox1Change(); });
    bar->addWidget(m_months);
    bar->addStretch();
    layout->addLayout(bar);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("PageControl1");
    for (int t = 0; t < 2; ++t) {
        auto *page = new QWidget(m_tabs);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        m_models[t] = new SimpleStatementModel(t + 1, this);
        m_trees[t] = new SimpleStatementTree(page);
        m_trees[t]->setObjectName(t == 0 ? "TreeList1" : "TreeList2");
        m_trees[t]->setModel(m_models[t]);
        // Both statements are computed together: the window says it once.
        connect(m_models[t], &SimpleStatementModel::booksChanged, m_trees[t],
                [tree = m_trees[t]](const QString &notice) { app::showDataChangedLine(tree, notice); });
        m_trees[t]->showFooter = t == 0;
        m_trees[t]->setStyleSheet(treeStyle(false));
        pageLayout->addWidget(m_trees[t]);
        pageLayout->addWidget(new FooterRow(m_trees[t], page));
        // Edits made in a cell are saved at once; a failed save is reported by guarded().
        connect(m_models[t], &SimpleStatementModel::edited, this, [this, t] { guarded([&] { writeBack(t); }); });
        m_models[t]->inputCheck = [this](const QString &name, const QString &code) {
            return itemInputProblem(*m_in.project, name, code);
        };
        connect(m_models[t], &SimpleStatementModel::refused, this,
                [this](const QString &problem) { ui::Dialogs::warning(problem, {}, this); });
        connect(m_trees[t], &SimpleStatementTree::dropped, this,
                [this, t](QObject *source, const QModelIndex &target) { dropOn(source, t, target); });
        connect(m_trees[t], &QTreeView::doubleClicked, this, [this, t](const QModelIndex &i) { doubleClick(t, i); });
        connect(m_trees[t], &QWidget::customContextMenuRequested, this, [this, t](const QPoint &p) {
            // The commands take the row right-clicked.
            ui::takeRowAt(m_trees[t], p);
            m_popups[t]->popup(m_trees[t]->viewport()->mapToGlobal(p));
        });
        buildPopup(t);
        m_tabs->addTab(page, t == 0 ? QStringLiteral("资产负债表") : QStringLiteral("利润表"));
    }
    layout->addWidget(m_tabs, 1);
}

// Builds the context menu of one tree. The two 末对应 submenus stay empty here, since their entries
// depend on the books; zpopini() fills them at each load.
void Tzjsbbf1::buildPopup(int t)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(t == 0 ? "PopupMenu1" : "PopupMenu2");
    auto add = [&](const QString &caption, const std::function<void()> &f) {
        QAction *a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, f);
        return a;
    };
    add(QStringLiteral("同级插入新项目"), [this, t] { newItem(t, false); });
    m_same[t] = menu->addMenu(QStringLiteral("同级插入末对应"));
    menu->addSeparator();
    add(QStringLiteral("下级加入新项目"), [this, t] { newItem(t, true); });
    m_under[t] = menu->addMenu(QStringLiteral("下级加入末对应"));
    menu->addSeparator();
    add(QStringLiteral("修改项目"), [this, t] { modifyItem(t); });
    add(QStringLiteral("删除报表项"), [this, t] { deleteItem(t); });
    menu->addSeparator();
    add(QStringLiteral("复制"), [this, t] { copySelected(t); });
    add(QStringLiteral("全部同级复制"), [this, t] { copySameLevel(t); });
    add(QStringLiteral("全部复制"), [this, t] { copyAll(t); });
    if (t == 0)
        add(QStringLiteral("EXECL输出"), [this] { excelOutput(); });
    m_popups[t] = menu;
}

// Runs f and turns the two expected error types into message boxes, returning false; other
// exceptions pass through. Whatever follows the throwing call inside f is skipped, so steps that
// depend on each other belong in one f, or the caller must test the result.
bool Tzjsbbf1::guarded(const std::function<void()> &f)
{
    try {
        f();
        return true;
    } catch (const SimpleStatementError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    return false;
}

void Tzjsbbf1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event again whenever the window is hidden and shown, and a second load would
    // throw away the figures on screen. After a template change Tzjsbbf3 calls FormShow()
    // directly.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tzjsbbf1::FormShow()
{
    guarded([&] {
        const SimpleOpening o = prepareSimpleStatements(m_statements, m_in.industry);
        m_notice = o.notice;
        m_tabs->setTabText(1, m_statements.secondCaption());
        m_tabs->setCurrentIndex(0);
        // FormShow() runs again after a template change, so the months of the earlier run must go
        // first.
        m_months->clear();
        for (const QVariantList &r : m_in.project->rows(app::ledgerSql(*m_in.project, "SELECT yf FROM {flzyf} ORDER BY yf")))
            m_months->addItem(r[0].toString());
        if (m_months->count())
            m_months->setCurrentIndex(0);
        zbbinioen();
    });
    // Shown after the trees are loaded, because the message box holds up everything behind it
    // until it is closed.
    if (!m_notice.isEmpty())
        ui::Dialogs::information(m_notice, {}, this);
}

// Loads both trees afresh from the service and refills the menus of unmatched accounts. Item
// pointers held from before are invalid afterwards. Sums under the balance sheet are cleared with
// the old tree, so a caller that wants the month's figures back runs compute() next, as
// deleteItem() does.
void Tzjsbbf1::zbbinioen()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded([&] {
        m_statements.zsetcfkm(zjsbb1_blx);
        zpopini();
        for (int t = 0; t < 2; ++t) {
            m_models[t]->reset(m_statements.tree(t + 1), m_statements.columns(t + 1));
            m_trees[t]->footers.clear();
            // A column without a positive width of its own gets 100 pixels.
            for (int c = 0; c < m_models[t]->columns().size(); ++c)
                m_trees[t]->setColumnWidth(c, m_models[t]->columns()[c].wide > 0 ? m_models[t]->columns()[c].wide : 100);
            m_trees[t]->expandAll();
        }
        // The balance sheet shows its first three levels.
        m_models[0]->root().walk([&](const SimpleItem &i) {
            // Depth counts from 0, so closing the items at depth 2 leaves depths 0, 1 and 2
            // visible.
            if (i.depth() == 2)
                m_trees[0]->collapse(m_models[0]->indexOf(&i));
        });
    });
    for (auto *t : m_trees)
        t->viewport()->update();
    // Override cursors stack, so each set needs its restore. It is reached after an expected error
    // too, because guarded() has caught it.
    QApplication::restoreOverrideCursor();
}

// Fills the submenus of both trees with the unmatched accounts, in the same order everywhere.
// takeUnmatched() depends on that order: one index serves for both submenus and for the group in
// the balance sheet.
void Tzjsbbf1::zpopini()
{
    for (int t = 0; t < 2; ++t) {
        m_same[t]->clear();
        m_under[t]->clear();
    }
    const QVector<UnmatchedAccount> accounts = m_statements.unmatchedAccounts();
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < accounts.size(); ++k) {
            QAction *same = m_same[t]->addAction(accounts[k].caption());
            // The position is looked up at the click instead of being captured as k, because
            // entries leave the menu as accounts are placed. Once the entry at 0 is gone, the one
            // that was at 3 sits at 2.
            connect(same, &QAction::triggered, this, [this, t, same] {
                takeUnmatched(t, false, m_same[t]->actions().indexOf(same));
            });
            QAction *under = m_under[t]->addAction(accounts[k].caption());
            connect(under, &QAction::triggered, this, [this, t, under] {
                takeUnmatched(t, true, m_under[t]->actions().indexOf(under));
            });
        }
}

void Tzjsbbf1::writeBack(int t)
{
    m_statements.writeBack(t + 1, m_models[t]->root());
}

// Fills both trees with the chosen month's figures. The service writes straight into the models'
// items and bypasses setData(), so valuesChanged() has to tell the views after each statement. An
// error in the first statement skips the second as well, and with it the registration through
// figuresRead().
void Tzjsbbf1::compute()
{
    zjsbb1_yf = m_months->currentText();
    if (zjsbb1_yf.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("本项目还没有分类帐月份，请先做分类帐"), {}, this);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Both statements of the month: the tab not in front would otherwise
    // stay empty, or keep another month's figures, until computed again.
    guarded([&] {
        m_statements.zbbyfqs(zjsbb1_yf);
        m_trees[0]->footers = m_statements.zsets(zjsbb1_yf, m_models[0]->root());
        m_models[0]->valuesChanged();
        m_statements.zbbyfqs2(zjsbb1_yf);
        m_statements.zsets2(zjsbb1_yf, m_models[1]->root());
        m_models[1]->valuesChanged();
        for (SimpleStatementModel *m : m_models)
            m->figuresRead(*m_in.project);
    });
    for (auto *t : m_trees)
        t->viewport()->update();
    update();
    QApplication::restoreOverrideCursor();
}

void Tzjsbbf1::Button2Click()
{
    bool empty = false;
    guarded([&] { empty = m_statements.isEmpty(); });
    if (empty) {
        ui::Dialogs::information(QStringLiteral("本项目的简式报表没有报表项目，无数可取：请用 工具 > 更换报表模板 "
                                                "选取报表模板，或右击报表加入新项目后再取数"),
                                 {}, this);
        return;
    }
    compute();
}

void Tzjsbbf1::ComboBox1Change()
{
    compute();
}

// Level 0 opens everything and level 1 leaves just the top items. For the others all is opened
// first and one depth closed again: level 3 closes depth 2, so depths 0 to 2 show. Both trees
// follow, whichever tab is in front.
void Tzjsbbf1::zoom(int level)
{
    for (int t = 0; t < 2; ++t) {
        SimpleStatementTree *tree = m_trees[t];
        if (level == 1) {
            tree->collapseAll();
            continue;
        }
        tree->expandAll();
        if (level == 0)
            continue;
        m_models[t]->root().walk([&](const SimpleItem &i) {
            if (i.depth() == level - 1)
                tree->collapse(m_models[t]->indexOf(&i));
        });
    }
}

// Remembers the open rows by item address, since the reset voids the indexes. f may free items:
// their addresses stay in the set but are merely compared, not followed. The method helps only
// when f rearranges existing items; a rebuilt tree would have new addresses and come back closed.
void Tzjsbbf1::keepExpansion(int t, const std::function<void()> &f)
{
    QSet<const SimpleItem *> expanded;
    m_models[t]->root().walk([&](const SimpleItem &i) {
        if (m_trees[t]->isExpanded(m_models[t]->indexOf(&i)))
            expanded.insert(&i);
    });
    m_models[t]->change(f);
    m_models[t]->root().walk([&](const SimpleItem &i) {
        if (expanded.contains(&i))
            m_trees[t]->expand(m_models[t]->indexOf(&i));
    });
}

// Inserts a finished item before the focused one, or as its child, then selects it and saves. Both
// newItem() and takeUnmatched() end here. Without a focused row it does nothing.
void Tzjsbbf1::place(int t, std::unique_ptr<SimpleItem> item, bool under, SimpleItem *focused)
{
    if (!focused)
        return;
    // One slot for each value column, so the new row matches its neighbours until figures are next
    // computed.
    item->values.resize(m_models[t]->values().size());
    SimpleItem *placed = nullptr;
    QString refusal;
    SimpleItem &root = m_models[t]->root();
    keepExpansion(t, [&] {
        refusal = under ? SimpleEdits::addUnder(t + 1, root, *focused, std::move(item), &placed)
                        : SimpleEdits::insertBefore(t + 1, root, *focused, std::move(item), &placed);
    });
    // On refusal nothing was placed, so this must return before placed is used.
    if (!refusal.isEmpty()) {
        ui::Dialogs::warning(refusal, {}, this);
        return;
    }
    // A child put under a closed row would otherwise be out of sight.
    if (under)
        m_trees[t]->expand(m_models[t]->indexOf(focused));
    m_trees[t]->setCurrentIndex(m_models[t]->indexOf(placed));
    guarded([&] { writeBack(t); });
}

void Tzjsbbf1::newItem(int t, bool under)
{
    if (!ui::requireChosen(m_models[t]->item(ui::chosenRow(m_trees[t])), QStringLiteral("项目"), this))
        return;
    QString name, code;
    // Cancelling the picker ends here, before any field or item has been touched.
    if (!pickAccount(name, code))
        return;
    zjsbb1_bt = name;
    zjsbb1_gs = code;
    zjsbb1_fh.clear();
    if (zjsbb1_bt.isEmpty())
        return;
    auto item = std::make_unique<SimpleItem>();
    item->name = zjsbb1_bt;
    // The code goes in without a minus sign; modifyItem() is where a sign can be given.
    item->signedCode = zjsbb1_gs;
    place(t, std::move(item), under, m_models[t]->item(m_trees[t]->currentIndex()));
}

// Places an account from the menu of unmatched ones. The item is rebuilt from the entry's caption,
// the account disappears from the menus and from the group, and place() does the rest. The other
// tree's submenus keep their entry.
void Tzjsbbf1::takeUnmatched(int t, bool under, int k)
{
    if (!ui::requireChosen(m_models[t]->item(ui::chosenRow(m_trees[t])), QStringLiteral("项目"), this))
        return;
    QMenu *menu = under ? m_under[t] : m_same[t];
    if (k < 0 || k >= menu->actions().size())
        return;
    const QString caption = menu->actions()[k]->text();
    const int dash = caption.indexOf('-');
    auto item = std::make_unique<SimpleItem>();
    // The caption is cut at its first dash: "Cash-1001" gives the name "Cash" and the code "1001".
    // Without a dash the whole caption is the name and the code stays empty.
    item->name = dash < 0 ? caption : caption.left(dash);
    item->signedCode = dash < 0 ? QString() : caption.mid(dash + 1);
    if (item->name.isEmpty())
        return;
    SimpleItem *focused = m_models[t]->item(m_trees[t]->currentIndex());
    // Asked before the entry is removed, because a refusal inside place() would come too late to
    // put it back. A new item at the same level becomes a child of the focused item's parent, so
    // that parent is the one checked.
    const QString refusal = under ? checkPlacement(t + 1, m_models[t]->root(), *focused, 1)
                                  : checkPlacement(t + 1, m_models[t]->root(), *focused->parent, 1);
    if (!refusal.isEmpty()) {
        ui::Dialogs::warning(refusal, {}, this);
        return;
    }
    // The account leaves both submenus of this tree, and in the balance
    // sheet the group of unmatched accounts.
    // The entry may be the one being triggered: out of the menu now, freed later.
    for (QMenu *menu : {m_same[t], m_under[t]}) {
        QAction *entry = menu->actions()[k];
        menu->removeAction(entry);
        entry->deleteLater();
    }
    if (t == 0) {
        SimpleItem &root = m_models[0]->root();
        // The group is the third top item and may be absent, so both bounds are tested. Its
        // children follow the menu's order, which lets k serve for them too.
        if (root.children.size() > 2 && k < int(root.children[2]->children.size())) {
            SimpleItem *gone = root.children[2]->children[size_t(k)].get();
            keepExpansion(0, [&] { gone->take(); });
        }
    }
    place(t, std::move(item), under, focused);
}

void Tzjsbbf1::modifyItem(int t)
{
    SimpleItem *i = m_models[t]->item(ui::chosenRow(m_trees[t]));
    if (!ui::requireChosen(i && !i->name.isEmpty(), QStringLiteral("要修改的项目"), this))
        return;
    // Cleared first, because the dialog fills this field only on confirmation. Still empty
    // afterwards means it was cancelled, and the item stays as it was.
    zjsbb1_bt.clear();
    {
        Tzjsbbf2 dialog(*this, i->name, i->account(), i->sign() == "-", this);
        dialog.exec();
    }
    if (zjsbb1_bt.isEmpty())
        return;
    keepExpansion(t, [&] {
        i->name = zjsbb1_bt;
        // Sign and code come back separately and are joined here: "-" and "1001" become "-1001".
        i->signedCode = zjsbb1_fh == "-" ? "-" + zjsbb1_gs : zjsbb1_gs;
    });
    // The reset inside keepExpansion() dropped the current row, so it is set again.
    m_trees[t]->setCurrentIndex(m_models[t]->indexOf(i));
    guarded([&] { writeBack(t); });
}

void Tzjsbbf1::deleteItem(int t)
{
    SimpleItem *i = m_models[t]->item(ui::chosenRow(m_trees[t]));
    if (!ui::requireChosen(i, QStringLiteral("要删除的项目"), this))
        return;
    if (i->depth() == 0) {
        ui::Dialogs::information(QStringLiteral("“%1”是报表的顶级项目，不能删除").arg(i->name), {}, this);
        return;
    }
    if (!ui::confirmDestructive(QStringLiteral("警告：删除将使") + i->name + QStringLiteral("原结构全部丢失，是继续吗？"),
                              QStringLiteral("警告框"), this))
        return;
    // The item and all below it leave the tree here; i must not be used from this point on.
    keepExpansion(t, [&] { i->take(); });
    // If saving failed, the stored statement isn't read back over the tree.
    if (!guarded([&] { writeBack(t); }))
        return;
    zbbinioen();
    // The statement of this tab is shown again with the month's values.
    m_tabs->setCurrentIndex(t);
    // With no month in the list compute() would answer with a message, which has no place after a
    // deletion.
    if (!m_months->currentText().isEmpty())
        compute();
}

// Moves the dragged item in front of the one it was dropped on and saves; true means both worked.
// If several rows are selected, just the first is moved. A drop on empty space or on the item
// itself changes nothing.
bool Tzjsbbf1::dropOn(QObject *source, int t, const QModelIndex &target)
{
    if (source != m_trees[t])
        return false;
    // An index outside the rows gives null here, which the test below turns into a refusal.
    SimpleItem *over = m_models[t]->item(target);
    const QModelIndexList selected = m_trees[t]->selectionModel()->selectedRows();
    SimpleItem *moving = selected.isEmpty() ? nullptr : m_models[t]->item(selected.first());
    if (!over || !moving || over == moving)
        return false;
    m_trees[t]->selectionModel()->select(selected.first(), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QString refusal;
    keepExpansion(t, [&] { refusal = SimpleEdits::moveBefore(t + 1, m_models[t]->root(), *moving, *over); });
    if (!refusal.isEmpty()) {
        ui::Dialogs::warning(refusal, {}, this);
        return false;
    }
    return guarded([&] { writeBack(t); });
}

// Items without an account code, such as headings, have nothing to look up and are ignored.
void Tzjsbbf1::doubleClick(int t, const QModelIndex &index)
{
    SimpleItem *i = m_models[t]->item(index);
    if (!i || i->account().isEmpty())
        return;
    if (accountInquiry())
        accountInquiry()(i->account());
}

void Tzjsbbf1::N10Click()
{
    Tzjsbbf3 dialog(*this, this);
    dialog.exec();
}

// ---- copy and output

QString Tzjsbbf1::statementText(int t, const QVector<QStringList> &lines) const
{
    return linesText(lines);
}

void Tzjsbbf1::copySelected(int t)
{
    const int n = m_models[t]->columnCount();
    QVector<QStringList> lines;
    // Rows in tree order whatever order they were chosen in.
    QSet<const SimpleItem *> chosen;
    for (const QModelIndex &i : m_trees[t]->selectionModel()->selectedRows())
        chosen.insert(m_models[t]->item(i));
    m_models[t]->root().walk([&](const SimpleItem &i) {
        // Chosen rows are copied without indentation, unlike copyAll(), since their parents may
        // not be among them.
        if (chosen.contains(&i))
            lines << itemCells(i, n, m_models[t]->values());
    });
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(statementText(t, lines));
}

// Selects the chosen item's siblings, itself included, and leaves the copying to copySelected();
// the wider selection stays on screen. It works for top items as well, because their parent is the
// hidden root.
void Tzjsbbf1::copySameLevel(int t)
{
    SimpleItem *i = m_models[t]->item(ui::chosenRow(m_trees[t]));
    if (!ui::requireChosen(i, QStringLiteral("项目"), this))
        return;
    QItemSelection all;
    for (const auto &sibling : i->parent->children)
        all.select(m_models[t]->indexOf(sibling.get(), 0), m_models[t]->indexOf(sibling.get(), m_models[t]->columnCount() - 1));
    m_trees[t]->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    copySelected(t);
}

void Tzjsbbf1::copyAll(int t)
{
    // This changes just the view. The text is taken from the items, so closed rows would be copied
    // anyway.
    m_trees[t]->expandAll();
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(
        statementText(t, indentedLines(m_models[t]->root(), m_models[t]->columnCount(), m_models[t]->values())));
}

void Tzjsbbf1::excelOutput()
{
    if (!m_in.appbook)
        return;
    m_trees[0]->expandAll();
    m_trees[1]->expandAll();
    const QVector<QStringList> balance =
        sectionedLines(m_models[0]->root(), m_models[0]->columnCount(), m_models[0]->values());
    const QVector<QStringList> income =
        indentedLines(m_models[1]->root(), m_models[1]->columnCount(), m_models[1]->values());
    // A new book that is not written until the auditor saves it.
    QString path;
    // Takes the first number free both on disk and among the open books. An exported book has no
    // file until it is saved, so a disk test alone would give the next export the same path: with
    // 简式报表1.xlsx open but unsaved, n becomes 2.
    for (int n = 1;; ++n) {
        path = m_in.workpath + QStringLiteral("简式报表%1.xlsx").arg(n);
        if (!QFile::exists(path) && m_in.appbook->findByPath(path) < 0)
            break;
    }
    guarded([&] {
        m_in.appbook->setVisible(true);
        m_in.appbook->screenUpdating = true;
        office::Workbook *book = m_in.appbook->add(path);
        // The tab captions become the sheet names, so the second sheet carries the caption the
        // service gave in FormShow().
        writeSimpleWorkbook(*book, m_tabs->tabText(0), balance, m_tabs->tabText(1), income, m_models[0]->values(),
                            m_models[1]->values());
        // Set after the cells are written, so that the filled book counts as unchanged although it
        // has no file yet.
        book->setSaved(true);
        m_in.appbook->activate(book);
    });
}

// ---- 输入报表项

Tzjsbbf2::Tzjsbbf2(Tzjsbbf1 &owner, const QString &name, const QString &code, bool minus, QWidget *parent)
    : QDialog(parent), m_owner(owner), m_shownCode(code)
{
    setObjectName("zjsbbf2");
    setWindowTitle(QStringLiteral("输入报表项"));
    // Without a close button the dialog is left through its own buttons or Esc. Cancelling writes
    // nothing to the owner.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("科目名称"), this));
    m_name = new QLineEdit(name, this);
    m_name->setObjectName("Edit1");
    nameRow->addWidget(m_name);
    layout->addLayout(nameRow);
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(QStringLiteral("科目编号"), this));
    m_code = new QLineEdit(code, this);
    m_code->setObjectName("Edit2");
    codeRow->addWidget(m_code);
    layout->addLayout(codeRow);
    auto *signBox = new QGroupBox(QStringLiteral("符号"), this);
    signBox->setObjectName("RadioGroup1");
    auto *signLayout = new QHBoxLayout(signBox);
    m_plus = new QRadioButton(QStringLiteral("加"), signBox);
    m_minus = new QRadioButton(QStringLiteral("减"), signBox);
    signLayout->addWidget(m_plus);
    signLayout->addWidget(m_minus);
    // The item's own sign, so that confirming unchanged keeps it.
    (minus ? m_minus : m_plus)->setChecked(true);
    layout->addWidget(signBox);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button1");
    auto *cancel = new QPushButton(QStringLiteral("放弃"), this);
    cancel->setObjectName("Button2");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &Tzjsbbf2::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks the input, then leaves it in the owner's fields for modifyItem() to apply. Nothing is
// written before the check has passed, and a problem keeps the dialog open with the text still in
// it.
void Tzjsbbf2::Button1Click()
{
    const QString name = m_name->text().trimmed(), code = m_code->text().trimmed();
    // An unchanged code is passed as empty so that it isn't checked again: a template may carry a
    // code the chart lacks, and renaming such an item must remain possible.
    // SimpleStatementModel::setData() follows the same rule.
    const QString newCode = code == m_shownCode ? QString() : code;
    if (const QString problem = itemInputProblem(m_owner.statements().database(), name, newCode); !problem.isEmpty()) {
        ui::Dialogs::warning(problem, {}, this);
        return;
    }
    m_owner.zjsbb1_fh = m_plus->isChecked() ? QString() : QStringLiteral("-");
    m_owner.zjsbb1_bt = name;
    m_owner.zjsbb1_gs = code;
    accept();
}

// ---- 选取报表模板

Tzjsbbf3::Tzjsbbf3(Tzjsbbf1 &owner, QWidget *parent) : QDialog(parent), m_owner(owner)
{
    setObjectName("zjsbbf3");
    setWindowTitle(QStringLiteral("选取报表模板"));
    auto *layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName("ListBox1");
    // Caught here so that the dialog still opens, with an empty list, when the templates can't be
    // read. 确定 then finds no chosen row and the user can cancel.
    try {
        m_list->addItems(owner.statements().templateNames());
    } catch (const std::exception &) {
        ui::Dialogs::error(QStringLiteral("读不到报表模板"), {}, this);
    }
    layout->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button1");
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("Button2");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &Tzjsbbf3::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 300);
}

void Tzjsbbf3::Button1Click()
{
    // Only a row the auditor chose: a shown list has a current row (its
    // first) before anything is chosen.
    QListWidgetItem *chosen = m_list->item(ui::chosenRowNumber(m_list));
    if (!ui::requireChosen(chosen, QStringLiteral("报表模板"), this))
        return;
    Tzjsbbf1 &owner = m_owner;
    const QString name = chosen->text();
    bool loaded = false;
    try {
        owner.statements().loadTemplate(name);
        loaded = true;
    } catch (const SimpleStatementError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // After a failed load the dialog stays open, so another template can be tried.
    if (!loaded)
        return;
    accept();
    // The models still hold the former template's trees until FormShow() reloads them. accept()
    // comes first so that the dialog is hidden before FormShow() puts up any message.
    owner.FormShow();
}

} // namespace ad::reports
