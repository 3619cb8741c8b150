/*
 * Two windows edit and show the same ccpk4 choice. Tzccpf1 gathers its controls into a filter, has
 * it checked, and loads the resulting statement into the grid; the group boxes first rewrite yn in
 * ccpk4 and then reload. Tzccpf2 edits yn and bh row by row, writing to the database at once, so
 * there is nothing to accept or cancel. The dialog hands no result back, which is why Tzccpf1
 * reloads from the database after it closes.
 */
#include "analysis/finished_goods_window.h"
#include "app/books_generation.h"

#include "analysis/calc_grid.h"
#include "analysis/finished_goods.h"
#include "app/account_picker.h"
#include "platform/db/query_model.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/range_spin_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::analysis {

namespace {

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QCheckBox *checkBox(const char *name, const QString &text, bool on, QWidget *parent)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(on);
    return b;
}

} // namespace

// ---------------------------------------------------------------- Tzccpf2

Tzccpf2::Tzccpf2(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_db(std::move(project))
{
    setObjectName("zccpf2");
    setWindowTitle(QStringLiteral("产成品显示字段调整"));
    m_grid = new QTableWidget(0, 2, this);
    m_grid->setObjectName("DBGridEh1");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("字段名称"), QStringLiteral("显示")});
    m_grid->setColumnWidth(0, 110);
    m_grid->setColumnWidth(1, 40);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid);
    resize(200, 460);
    // The clicked row is taken before the menu opens, because moveClick works on the chosen row.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        ui::takeRowAt(m_grid, p);
        QMenu menu;
        menu.addAction(QStringLiteral("上移"), this, [this] { moveClick(true); });
        menu.addAction(QStringLiteral("下移"), this, [this] { moveClick(false); });
        // The point arrives in viewport coordinates, so the viewport and not the grid maps it to
        // the screen.
        menu.exec(m_grid->viewport()->mapToGlobal(p));
    });
    // itemChanged also fires for items the code fills in, so showList raises m_loading to keep its
    // own changes from being written back.
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_loading || item->column() != 1)
            return;
        try {
            // The stored bh identifies the field; row numbers would differ wherever bh has gaps or
            // does not start at 0.
            showFinishedGoodsField(*m_db, item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, this);
        }
    });
    showList();
}

// Rebuilds the list from ccpk4. If the read fails, rows stays empty and the grid is emptied after
// the message.
void Tzccpf2::showList()
{
    QVector<FinishedGoodsFieldRow> rows;
    try {
        rows = finishedGoodsFieldRows(*m_db);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    m_loading = true;
    m_grid->setRowCount(int(rows.size()));
    int select = 0;
    for (int r = 0; r < rows.size(); ++r) {
        auto *title = new QTableWidgetItem(rows[r].title);
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        title->setData(Qt::UserRole, rows[r].bh);
        auto *shown = new QTableWidgetItem;
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        shown->setCheckState(rows[r].shown ? Qt::Checked : Qt::Unchecked);
        shown->setData(Qt::UserRole, rows[r].bh);
        m_grid->setItem(r, 0, title);
        m_grid->setItem(r, 1, shown);
        // The moved field has a new bh by now, so it is found again by title and stays selected
        // for another move.
        if (rows[r].title == m_lastMoved)
            select = r;
    }
    if (!rows.isEmpty())
        m_grid->setCurrentCell(select, 0);
    m_loading = false;
}

// The list is in bh order, so the row above or below is the field moveFinishedGoodsField swaps
// with.
void Tzccpf2::moveClick(bool up)
{
    const int row = ui::chosenRowNumber(m_grid);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要移动的字段"), this)
        || !ui::requireMovable(up ? row - 1 : row + 1, m_grid->rowCount(), this))
        return;
    m_lastMoved = m_grid->item(row, 0)->text();
    try {
        moveFinishedGoodsField(*m_db, m_grid->item(row, 0)->data(Qt::UserRole).toInt(), up);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // Reads again after a failure too, so the list shows what the table holds.
    showList();
}

// ---------------------------------------------------------------- Tzccpf1

Tzccpf1::Tzccpf1(db::DatabasePtr project, QString workpath, QWidget *parent)
    : AnalysisWindow(tool("产成品"), std::move(project), parent), m_workpath(std::move(workpath))
{
    setObjectName("zccpf1");
    auto *choose = new QGroupBox(QStringLiteral("选择"), this);
    m_debit = checkBox("CheckBox1", QStringLiteral("借方"), true, choose);
    m_credit = checkBox("CheckBox2", QStringLiteral("贷方"), true, choose);
    m_quantity = checkBox("CheckBox3", QStringLiteral("数量"), true, choose);
    m_amount = checkBox("CheckBox4", QStringLiteral("金额"), true, choose);
    auto *chooseLay = new QHBoxLayout(choose);
    for (QCheckBox *b : {m_debit, m_credit, m_quantity, m_amount})
        chooseLay->addWidget(b);

    auto *time = new QGroupBox(QStringLiteral("时间"), this);
    m_wholeYear = checkBox("CheckBox5", QStringLiteral("选全年"), false, time);
    m_months = new QComboBox(time);
    m_months->setObjectName("ComboBox1");
    auto *timeLay = new QHBoxLayout(time);
    timeLay->addWidget(m_wholeYear);
    timeLay->addWidget(m_months);

    auto *account = new QGroupBox(QStringLiteral("科目"), this);
    m_levels = new QComboBox(account);
    m_levels->setObjectName("ComboBox2");
    m_multi = checkBox("CheckBox6", QStringLiteral("含多级"), true, account);
    auto *accountLay = new QHBoxLayout(account);
    accountLay->addWidget(m_levels);
    accountLay->addWidget(m_multi);

    m_account = new QLineEdit(this);
    m_account->setObjectName("Edit1");
    m_account->setMaximumWidth(110);
    // A whole code stays readable when the row is squeezed.
    m_account->setMinimumWidth(m_account->fontMetrics().horizontalAdvance(QStringLiteral("1405010101")) + 12);
    auto *pick = button("Button1", QStringLiteral("科目"), this);
    m_frozen = new ui::RangeSpinBox(QStringLiteral("冻结列数"), 1, 10, this);
    m_frozen->setObjectName("SpinEdit1");
    m_frozen->setValue(1);
    auto *fields = button("Button2", QStringLiteral("字段设置"), this);
    auto *refresh = button("Button3", QStringLiteral("刷新"), this);
    // Two rows: the window fits the room beside the wizard on a 1024-pixel
    // screen, 刷新 in view.
    auto *top = new QHBoxLayout;
    top->addWidget(choose);
    top->addWidget(time);
    top->addWidget(account);
    top->addStretch();
    auto *second = new QHBoxLayout;
    second->addWidget(new QLabel(QStringLiteral("科目编号"), this));
    second->addWidget(m_account);
    second->addWidget(pick);
    second->addSpacing(12);
    second->addWidget(new QLabel(QStringLiteral("冻结"), this));
    second->addWidget(m_frozen);
    second->addStretch();
    second->addWidget(fields);
    second->addWidget(refresh);

    m_grid = addResultGrid(QStringLiteral("DBGridEh1"));
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(second);
    lay->addWidget(m_grid, 1);
    resize(1100, 560);

    try {
        // this-> is needed: the parameter project hides the method and was moved from in the base
        // initialiser.
        if (this->project()->tableExists("flzyf"))
            for (const QVariantList &r : this->project()->rows(app::ledgerSql(*this->project(), "SELECT yf FROM {flzyf} ORDER BY yf")))
                m_months->addItem(r[0].toString());
        // 全部 takes index 0, so that the index of a later entry is its level number: the first KMCD
        // row is level 1.
        m_levels->addItem(QStringLiteral("全部"));
        if (this->project()->tableExists("KMCD"))
            for (const QVariantList &r : this->project()->rows("SELECT KMCD FROM KMCD ORDER BY BH"))
                m_levels->addItem(r[0].toString());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // With no months the index is -1 and the text empty, which showGrid passes on as no month
    // condition.
    m_months->setCurrentIndex(m_months->count() > 0 ? 0 : -1);
    m_levels->setCurrentIndex(m_levels->count() > 1 ? 1 : 0);

    // Connected after the lists are filled, since currentIndexChanged would otherwise run showGrid
    // while the window is half set up. The boxes use clicked, which setChecked does not emit.
    for (QCheckBox *b : {m_debit, m_credit, m_quantity, m_amount})
        connect(b, &QCheckBox::clicked, this, [this] { groupClick(); });
    connect(m_wholeYear, &QCheckBox::clicked, this, [this] { showGrid(); });
    connect(m_multi, &QCheckBox::clicked, this, [this] { showGrid(); });
    connect(m_months, &QComboBox::currentIndexChanged, this, [this] { showGrid(); });
    connect(m_levels, &QComboBox::currentIndexChanged, this, [this] { showGrid(); });
    connect(pick, &QPushButton::clicked, this, [this] { accountClick(); });
    connect(fields, &QPushButton::clicked, this, [this] { fieldsClick(); });
    // Typing in m_account triggers nothing by itself; the text is read at the next showGrid.
    connect(refresh, &QPushButton::clicked, this, [this] { showGrid(); });
    // Fills the grid for the first time. It also resets yn of the grouped fields, so earlier
    // single choices for them do not outlast reopening.
    groupClick();
}

// If writing the groups fails, the grid is not reloaded, so it does not show a choice that was not
// stored.
void Tzccpf1::groupClick()
{
    try {
        applyFinishedGoodsGroups(*project(), {m_debit->isChecked(), m_credit->isChecked(), m_quantity->isChecked(),
                                              m_amount->isChecked()});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    showGrid();
}

void Tzccpf1::showGrid()
{
    FinishedGoodsFilter f;
    f.month = m_months->currentText();
    f.wholeYear = m_wholeYear->isChecked();
    // Covers 0 for 全部 and -1 for an empty list: both ask for no level.
    f.level = m_levels->currentIndex() > 0 ? m_levels->currentIndex() : 0;
    f.multiLevel = m_multi->isChecked();
    f.account = m_account->text();
    try {
        // A filter with a problem stops here, before a statement is built.
        if (refused(finishedGoodsFilterProblem(*project(), f)))
            return;
        const FinishedGoodsQuery q = finishedGoodsQuery(*project(), f);
        if (q.sql.isEmpty()) {
            m_grid->clear();
            return;
        }
        m_grid->load(q.sql, q.params);
        // titles runs parallel to the selected columns, whose own names are the database's.
        for (int c = 0; c < q.titles.size(); ++c) {
            m_grid->dataset()->setHeaderLabel(c, q.titles[c]);
            m_grid->view()->setColumnWidth(c, 100);
        }
        // Freezing needs more than two columns; with one or two nothing is frozen.
        m_grid->setFrozenColumns(q.titles.size() > 2 ? m_frozen->acceptedValue() : 0);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// Calls showGrid and not groupClick: groupClick would recompute yn from the boxes and undo what
// the dialog just stored for grouped fields.
void Tzccpf1::fieldsClick()
{
    Tzccpf2 dialog(project(), this);
    calculationDialogRunner()(dialog);
    showGrid();
}

// The picker leaves its choice in the shared lkm_kmbh, so the result code is checked first: after
// a cancel it could hold an older choice. The grid follows at the next showGrid.
void Tzccpf1::accountClick()
{
    app::Tlkmf picker(project(), m_workpath, this);
    if (calculationDialogRunner()(picker) == QDialog::Accepted && !app::AccountChoice::lkm_kmbh.isEmpty())
        m_account->setText(app::AccountChoice::lkm_kmbh);
}

} // namespace ad::analysis
