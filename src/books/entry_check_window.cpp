/*
 * Two windows around EntryCheck: a dialog that edits the account groups and a list that runs the
 * check and shows its result. In the dialog each click calls one EntryCheck method and then
 * zShow(), which reads the groups again, so m_rows and the grid rows stay in step and a row number
 * serves as index for both. The list shows the stored result when it first appears; the check runs
 * when 刷新 is pressed, with zini() running it and zShow() loading what it wrote. Changes made in
 * the dialog therefore reach the list with the next refresh. Database errors are caught in the
 * handlers here and, with few exceptions, shown as a message.
 */
#include "books/entry_check_window.h"

#include "app/account_picker.h"
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "books/grid_popup.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::books {

namespace {

// Used for the group headers in the dialog and for the marker rows in the result list.
const QColor kHeaderColour(220, 253, 254);

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Marker rows (pzk = 1) stand out from the voucher lines under them.
class MarkerRows : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Position of pzk in the source model, or -1 while unknown, in which case no row is coloured.
    // The owner sets it again after each model reset.
    int markerColumn = -1;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Colours the whole row by the value in its pzk column, whichever column is asked for. The
        // row number can be used on the source directly, because an identity proxy keeps rows and
        // columns as they are.
        if (role == Qt::BackgroundRole && markerColumn >= 0 &&
            sourceModel()->index(index.row(), markerColumn).data().toInt() == 1)
            return kHeaderColour;
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// ---------------------------------------------------------------- Tzsjpzkmerrf1

Tzsjpzkmerrf1::Tzsjpzkmerrf1(db::DatabasePtr project, QString workpath, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_workpath(std::move(workpath)), m_check(*m_db)
{
    // The project parameter has been moved into m_db by now, so the code below has to use m_db.
    // m_check is built on the same database object, which m_db must keep alive as long as the
    // dialog exists.
    setObjectName("zsjpzkmerrf1");
    setWindowTitle(QStringLiteral("分录中不正常科目设置"));
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("借贷")});
    m_grid->setColumnWidth(0, 100);
    m_grid->setColumnWidth(1, 120);
    m_grid->setColumnWidth(2, 40);
    // Cells are not edited in place; a side is changed by a click and everything else through the
    // buttons, the tree or the menu.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("TreeView1");
    m_tree->setHeaderHidden(true);
    auto *add = button("Button1", QStringLiteral("增加分组"), this);
    auto *remove = button("Button2", QStringLiteral("删除分组"), this);

    auto *left = new QWidget(this);
    auto *leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    leftLay->addLayout(buttons);
    leftLay->addWidget(m_grid, 1);
    auto *split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(m_tree);
    split->setSizes({300, 260});
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(split);
    resize(620, 460);

    connect(add, &QPushButton::clicked, this, [this] { addGroupClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteGroupClick(); });
    // Just the third column reacts, so a click elsewhere selects a row without changing its side.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 2)
            sideClick(row);
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { TreeView1DblClick(item->text(0)); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // deleteRowClick() works on the grid's chosen row, so the row under the pointer has to be
        // taken before the menu opens.
        ui::takeRowAt(m_grid, p);
        QMenu menu;
        menu.addAction(QStringLiteral("删除"), this, [this] { deleteRowClick(); });
        // For a scrolling view such as this table, Qt reports the position relative to the
        // viewport, so the viewport has to translate it. exec() returns after the menu is closed,
        // which is why the menu can live on the stack.
        menu.exec(m_grid->viewport()->mapToGlobal(p));
    });
    FormShow();
}

void Tzsjpzkmerrf1::FormShow()
{
    const QString file = app::accountTreeFile(m_workpath);
    app::TextTree tree;
    // The stored tree file is preferred. The tree is built from the project's database when the
    // file is missing or cannot be loaded.
    bool loaded = QFileInfo::exists(file) && app::loadTreeFile(file, tree);
    if (!loaded) {
        try {
            tree = app::buildAccountTree(*m_db, m_workpath).tree;
        } catch (const db::DbError &e) {
            // After a failed build the tree stays empty, but the groups are still loaded below and
            // can be viewed and deleted.
            ui::Dialogs::error(e.fullText());
        }
    }
    m_tree->clear();
    // Holds the widget item for each node index. treeOrder() has to deliver a parent before its
    // children, because a child looks up its parent's item here.
    QVector<QTreeWidgetItem *> items(tree.count(), nullptr);
    for (int i : tree.treeOrder()) {
        const auto &n = tree.node(i);
        items[i] = n.parent < 0 ? new QTreeWidgetItem(m_tree, {n.text}) : new QTreeWidgetItem(items[n.parent], {n.text});
    }
    zShow();
}

void Tzsjpzkmerrf1::zShow()
{
    // Remembered before the refill so that the selection stays in place after a change.
    const int current = m_grid->currentRow();
    try {
        m_rows = m_check.groups();
    } catch (const db::DbError &e) {
        m_rows.clear();
        ui::Dialogs::error(e.fullText());
    }
    m_grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const EntryGroupRow &g = m_rows[r];
        // A header shows no side, since the side has a meaning for members alone.
        const QStringList cells{g.code, g.name,
                                g.isHeader() ? QString() : g.debit ? QStringLiteral("借") : QStringLiteral("贷")};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (g.isHeader())
                item->setBackground(kHeaderColour);
            if (c == 2)
                item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item and deletes the one that was in the cell
            // before.
            m_grid->setItem(r, c, item);
        }
    }
    // Keeps the selection inside the new list: after deleting row 5 of six rows, row 4 becomes
    // current. Without a previous selection the -1 is raised to 0.
    if (!m_rows.isEmpty())
        m_grid->setCurrentCell(qBound(0, current, int(m_rows.size()) - 1), 0);
}

EntryGroupRow Tzsjpzkmerrf1::rowAt(int row) const
{
    // Outside the list the result is a default row with group 0 and member 0, which counts as a
    // header.
    return row >= 0 && row < m_rows.size() ? m_rows[row] : EntryGroupRow{};
}

void Tzsjpzkmerrf1::addGroupClick()
{
    try {
        const int n = m_check.addGroup();
        // The list has to be read again first, as the loop below looks for the new group in
        // m_rows.
        zShow();
        for (int r = 0; r < m_rows.size(); ++r)
            if (m_rows[r].group == n && m_rows[r].isHeader())
                m_grid->setCurrentCell(r, 0);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

void Tzsjpzkmerrf1::deleteGroupClick()
{
    const int row = ui::chosenRowNumber(m_grid);
    if (!ui::requireChosen(!m_rows.isEmpty() && row >= 0, QStringLiteral("要删除的分组"), this))
        return;
    try {
        // Any row of the group will do, header or member, because just its group number is used.
        m_check.deleteGroup(rowAt(row).group);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    zShow();
}

void Tzsjpzkmerrf1::deleteRowClick()
{
    const int row = ui::chosenRowNumber(m_grid);
    if (!ui::requireChosen(!m_rows.isEmpty() && row >= 0, QStringLiteral("要删除的行"), this))
        return;
    // A copy, so the group and member numbers do not depend on m_rows, which zShow() replaces. On
    // a header row the member is 0 and the whole group goes.
    const EntryGroupRow r = rowAt(row);
    try {
        m_check.deleteRow(r.group, r.member);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    zShow();
}

void Tzsjpzkmerrf1::TreeView1DblClick(const QString &nodeText)
{
    // A node "1002-银行存款" gives code 1002 and that name. A node without a dash gives a name with an
    // empty code.
    const auto [code, name] = EntryCheck::splitNode(nodeText);
    if ((code.isEmpty() && name.isEmpty()) || m_rows.isEmpty())
        return;
    // The member joins the group of the current row, whether that is a header or a member, or the
    // first group when no row is current. The check above makes sure that row 0 exists.
    const int group = rowAt(qMax(0, m_grid->currentRow())).group;
    try {
        m_check.addMember(group, code, name);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    zShow();
}

void Tzsjpzkmerrf1::sideClick(int row)
{
    const EntryGroupRow r = rowAt(row);
    if (row < 0 || row >= m_rows.size() || r.isHeader())
        return;
    try {
        // Writes the opposite of the side read at the last refresh, so each click switches between
        // 借 and 贷.
        m_check.setSide(r.group, r.member, !r.debit);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    zShow();
    // zShow() moves the current cell to column 0; this puts it back on the side column that was
    // clicked.
    m_grid->setCurrentCell(row, 2);
}

// ---------------------------------------------------------------- Tzsjpzkmerrf2

Tzsjpzkmerrf2::Tzsjpzkmerrf2(db::DatabasePtr project, QString workpath, QWidget *parent)
    : QWidget(parent), m_db(std::move(project)), m_workpath(std::move(workpath))
{
    setObjectName("zsjpzkmerrf2");
    setWindowTitle(QStringLiteral("不正常科目凭证列示"));
    // Closing destroys the window, so a pointer returned by openEntryCheck() must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->hide();
    auto *settings = button("BitBtn1", QStringLiteral("设置"), this);
    auto *refresh = button("BitBtn2", QStringLiteral("刷新"), this);
    m_conditions = new QCheckBox(QStringLiteral("凭证库查询条件有效"), this);
    m_conditions->setObjectName("CheckBox1");
    m_model = new db::QueryModel(this);
    auto *markers = new MarkerRows(this);
    markers->setSourceModel(m_model);
    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName("DBGridEh1");
    m_grid->setModel(markers);
    // The position of pzk is looked up after each reset, since a new query can change the columns.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this, markers] { markers->markerColumn = m_model->columnIndex("pzk"); });

    copyAndSendMenu(this, m_grid, m_model, m_db, QStringLiteral("分录检查"), true);
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { DBGridEh1DblClick(row); });
    connect(settings, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(refresh, &QPushButton::clicked, this, [this] { zini(); });

    auto *top = new QHBoxLayout;
    top->addWidget(settings);
    top->addWidget(refresh);
    top->addWidget(m_conditions);
    top->addWidget(m_gauge, 1);
    top->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    resize(900, 520);
}

void Tzsjpzkmerrf2::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // A window gets this event each time it is shown again. The flag limits the loading to the
    // first time, so a later show does not disturb the list.
    if (m_shown)
        return;
    m_shown = true;
    zShow();
}

void Tzsjpzkmerrf2::zShow()
{
    try {
        m_model->setQuery(m_db, EntryCheck::resultSql());
    } catch (const db::DbError &) {
        m_model->clear();  // no check run in this project yet
        return;
    }
    const QStringList &titles = EntryCheck::resultTitles();
    const QVector<int> &widths = EntryCheck::resultWidths();
    for (int i = 0; i < titles.size(); ++i) {
        // The labels, widths and formats are applied again after setQuery(), on each load.
        m_model->setHeaderLabel(i, titles[i]);
        m_grid->view()->setColumnWidth(i, widths[i]);
    }
    // Columns 6 and 7 are the debit and credit amounts, jfje and dfje, in resultSql().
    m_grid->setColumnFormat(6, "#,##0.00");
    m_grid->setColumnFormat(7, "#,##0.00");
    // Column 9 is pzk. It is hidden from view but has to stay in the model, because MarkerRows
    // reads it to colour the rows.
    m_grid->view()->setColumnHidden(9, true);
}

void Tzsjpzkmerrf2::BitBtn1Click()
{
    // The dialog is modal and lives on the stack; exec() returns when it is closed. The result
    // list is not touched here.
    Tzsjpzkmerrf1 editor(m_db, m_workpath, this);
    editor.exec();
}

void Tzsjpzkmerrf2::zini()
{
    m_gauge->setValue(0);
    m_gauge->show();
    // Takes the old rows off the screen before the run replaces them in pzk2.
    m_model->clear();
    try {
        EntryCheck(*m_db).run(m_conditions->isChecked(), [this](int p) {
            m_gauge->setValue(p);
            // Lets the gauge repaint during the run, which blocks this thread. User input is held
            // back, so a second click on 刷新 cannot start another run inside the open transaction.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        // A failed run is rolled back, so this brings the previous result back into the grid
        // emptied above.
        zShow();
        return;
    }
    m_gauge->hide();
    zShow();
}

TLPZF *Tzsjpzkmerrf2::DBGridEh1DblClick(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    // Columns 1 to 3 hold date, number and type on marker rows as well as on lines, so a double
    // click on either kind yields a voucher key.
    const VoucherKey key{m_model->value(row, 1).toString(), m_model->value(row, 2).toString(),
                         m_model->value(row, 3).toString()};
    auto *view = new TLPZF(m_db);
    app::ownedByBar(view);
    try {
        view->open(key, QStringLiteral("PZRQ"), voucherLineAt(*m_model, row, true));
        return view;
    } catch (const db::DbError &e) {
        // The view was created before the voucher was read, so on failure it is removed here and
        // the caller gets null.
        delete view;
        ui::Dialogs::error(e.fullText());
        return nullptr;
    }
}

Tzsjpzkmerrf2 *openEntryCheck()
{
    // The window is made by the function passed in, which returns null when the project's database
    // cannot be opened. qobject_cast passes a null on, so the caller has to expect one.
    return qobject_cast<Tzsjpzkmerrf2 *>(app::openToolWindow(
        {QStringLiteral("分录检查"), QStringLiteral("分录检查-"), false}, []() -> QWidget * {
            try {
                return new Tzsjpzkmerrf2(app::dataModule().database(app::state().xmalias), app::state().workpath);
            } catch (const db::DbError &e) {
                ui::Dialogs::error(e.fullText());
                return nullptr;
            }
        }));
}

} // namespace ad::books
