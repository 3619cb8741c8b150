/*
 * Lets the user build account pairs by dragging accounts from a tree, then collect, choose and
 * write back the balances that ReclassMaker finds under them. The state shared by the handlers is
 * m_pairList, a copy of the pairs in grid order, and m_current, the row whose candidates are
 * shown, or -1. Changes go to the database through the maker first; showPairs() or
 * showCandidates() then reads everything back, and showPairs() ends in showCandidates(). Code that
 * changes the pairs must call showPairs(), or row numbers will point at the wrong pair.
 */
#include "reports/reclass_maker_window.h"

#include "app/copy_and_send_forms.h"
#include "platform/db/query_model.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"
#include "reports/entry_window_parts.h"
#include "reports/table_rows_model.h"

#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::reports {

namespace {

QString amountText(double v)
{
    return QString::number(v, 'f', 2);
}

// Columns at their set widths, widened to the codes, names and sums they
// show; the grid keeps room for all of them while the screen has it.
void fitColumns(ui::DataGrid *grid, const QList<int> &widths)
{
    // The set width comes first and is the least a column gets; widening follows. Columns past the
    // end of the list are left alone, which showCandidates() uses for its hidden ones.
    for (int c = 0; c < widths.size(); ++c) {
        grid->view()->setColumnWidth(c, widths[c]);
        grid->widenToContents(c);
    }
    grid->setMinimumWidth(grid->wholeWidth());
}

} // namespace

// The window and its maker work on the same borrowed database, which has to outlive the window.
Tzcflf1::Tzcflf1(db::Database &project, QString workpath, QWidget *parent)
    : QDialog(parent), m_db(project), m_workpath(std::move(workpath)), m_maker(project)
{
    setObjectName(QStringLiteral("Tzcflf1"));
    setWindowTitle(QStringLiteral("重分类调整分录制作"));
    // The pairs over the balances they collect, each grid as wide as its
    // columns: the two fit side by side on no common screen.
    auto *main = new QVBoxLayout(this);

    auto *pairsBox = new QGroupBox(QStringLiteral("设定重分类科目对"), this);
    auto *pairsLayout = new QHBoxLayout(pairsBox);
    auto *treeBox = new QGroupBox(QStringLiteral("科目拖拽"), pairsBox);
    auto *treeLayout = new QVBoxLayout(treeBox);
    m_tree = accountTreeWidget(treeBox, m_workpath);
    treeLayout->addWidget(m_tree);
    // The two fields show the debit side of the pair under the pointer while an account is dragged
    // over the credit column; eventFilter() fills them.
    m_dragCode = new QLineEdit(treeBox);
    m_dragCode->setObjectName(QStringLiteral("Edit1"));
    m_dragName = new QLineEdit(treeBox);
    m_dragName->setObjectName(QStringLiteral("Edit2"));
    treeLayout->addWidget(m_dragCode);
    treeLayout->addWidget(m_dragName);
    auto *refresh = new QPushButton(QStringLiteral("科目刷新"), treeBox);
    refresh->setObjectName(QStringLiteral("Button1"));
    treeLayout->addWidget(refresh);
    treeBox->setMinimumWidth(220);
    pairsLayout->addWidget(treeBox);

    m_pairs = new ui::DataGrid(pairsBox);
    m_pairs->setObjectName(QStringLiteral("DBGridEh1"));
    m_pairs->view()->setObjectName(QStringLiteral("DBGridEh1"));
    m_pairs->setSelectionKind(ui::DataGrid::SelectionKind::Rows);
    m_pairs->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pairs->view()->viewport()->setAcceptDrops(true);
    // Drops reach the view's viewport and not the view, so both the permission to drop and the
    // filter belong there. eventFilter() compares against this same viewport.
    m_pairs->view()->viewport()->installEventFilter(this);
    m_pairs->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pairModel = new TableRowsModel(m_db, this);
    // The model has to be set before the end of the constructor: the view gets its selection model
    // along with it, and the connection made there would otherwise hang on the wrong object.
    m_pairs->setModel(m_pairModel);
    pairsLayout->addWidget(m_pairs, 1);
    main->addWidget(pairsBox, 1);

    auto *lower = new QHBoxLayout;
    auto *side = new QVBoxLayout;
    auto *form = new QFormLayout;
    m_debit = new QLineEdit(this);
    m_credit = new QLineEdit(this);
    m_amount1 = new QLineEdit(this);
    m_amount2 = new QLineEdit(this);
    // Display only; showCandidates() sets all four from the current pair.
    for (QLineEdit *e : {m_debit, m_credit, m_amount1, m_amount2}) {
        e->setReadOnly(true);
        e->setMinimumWidth(180);
    }
    m_debit->setObjectName(QStringLiteral("Edit3"));
    m_credit->setObjectName(QStringLiteral("Edit4"));
    m_amount1->setObjectName(QStringLiteral("Edit5"));
    m_amount2->setObjectName(QStringLiteral("Edit6"));
    form->addRow(QStringLiteral("借："), m_debit);
    form->addRow(QStringLiteral("金额："), m_amount1);
    form->addRow(QStringLiteral("贷："), m_credit);
    form->addRow(QStringLiteral("金额："), m_amount2);
    side->addLayout(form);
    side->addStretch();
    auto *collect = new QPushButton(QStringLiteral("生成调整分录组"), this);
    collect->setObjectName(QStringLiteral("Button2"));
    auto *write = new QPushButton(QStringLiteral("回写调整分录组"), this);
    write->setObjectName(QStringLiteral("Button3"));
    side->addWidget(collect);
    side->addWidget(write);
    lower->addLayout(side);
    m_candidates = new ui::DataGrid(this);
    m_candidates->setObjectName(QStringLiteral("DBGridEh2"));
    m_candidates->view()->setObjectName(QStringLiteral("DBGridEh2"));
    m_candidates->setSelectionKind(ui::DataGrid::SelectionKind::Rectangle);
    m_candidates->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_candidateModel = new TableRowsModel(m_db, this);
    m_candidates->setModel(m_candidateModel);
    yellowFooter(m_candidates);
    lower->addWidget(m_candidates, 1);
    main->addLayout(lower, 1);
    resize(760, 600);

    connect(refresh, &QPushButton::clicked, this, &Tzcflf1::Button1Click);
    connect(collect, &QPushButton::clicked, this, &Tzcflf1::Button2Click);
    connect(write, &QPushButton::clicked, this, &Tzcflf1::Button3Click);
    connect(m_pairs->view(), &QTableView::pressed, this, [this](const QModelIndex &i) { selectPair(i.row()); });
    // Changing 调否 in a row alters the pair's amount, so the fields and the footer are worked out
    // again.
    connect(m_candidateModel, &TableRowsModel::edited, this, [this] { showCandidates(); });
    connect(m_pairs->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // Makes the row under the pointer the chosen one before the menu opens, so that
        // deletePair() acts on the row that was clicked.
        ui::takeRowAt(m_pairs->view(), p);
        QMenu menu(this);
        menu.addAction(QStringLiteral("删除"), this, &Tzcflf1::deletePair);
        menu.exec(m_pairs->view()->viewport()->mapToGlobal(p));
    });
    m_candidates->setPopupMenu([this](QMenu &menu) {
        menu.addAction(QStringLiteral("全调"), this, [this] { takeAll(true); });
        menu.addAction(QStringLiteral("全不调"), this, [this] { takeAll(false); });
        menu.addSeparator();
        // The result-grid items over the candidates shown.
        db::DatabasePtr shared(&m_db, [](db::Database *) {});
        // The menu owns the query model, which goes when the menu does. The shared pointer above
        // has a deleter that does nothing, because the window only borrows the database and must
        // not destroy it.
        auto *dataset = new db::QueryModel(&menu);
        dataset->setQuery(shared,
                          "SELECT kmbh AS 科目编号, kmmc AS 科目名称, jf AS 借调整, df AS 贷调整, yn AS 调否 FROM zcflk2 "
                          "ORDER BY kmbh");
        app::addCopyAndSendActions(menu, m_candidates, dataset, shared,
                                   {app::CopyAndSendItem::Copy, app::CopyAndSendItem::SaveIntermediate,
                                    app::CopyAndSendItem::SendToPaper, app::CopyAndSendItem::SaveTemporaryPaper},
                                   QStringLiteral("查询结果"));
    });
    // Moving with the arrow keys shows that pair's candidates too.
    connect(m_pairs->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { selectPair(i.row()); });
    // Comes last because it needs both models in place.
    showPairs();
}

void Tzcflf1::showPairs()
{
    m_pairList = m_maker.pairs();
    using C = TableRowsModel::Column;
    // The order must be the one ReclassMaker::pairs() uses, by debit code and then rowid: row
    // numbers of this grid are used as indexes into m_pairList.
    m_pairModel->setSource("zcflk1",
                           {C{"jkmbh", QStringLiteral("借科目编号")}, C{"jkmmc", QStringLiteral("借科目名称")},
                            C{"dkmbh", QStringLiteral("贷科目编号")}, C{"dkmmc", QStringLiteral("贷科目名称")}},
                           "zcflk1 ORDER BY jkmbh, rowid");
    fitColumns(m_pairs, {100, 100, 100, 100});
    // A row past the end falls back to the first pair, or to -1 when no pair is left. Callers that
    // want the first pair set m_current to -1 beforehand, which the next test turns into 0.
    if (m_current >= m_pairList.size())
        m_current = m_pairList.isEmpty() ? -1 : 0;
    if (m_current < 0 && !m_pairList.isEmpty())
        m_current = 0;
    if (m_current >= 0)
        m_pairs->view()->setCurrentIndex(m_pairModel->index(m_current, 0));
    // Called directly, because selecting the row above leads to selectPair(), which does nothing
    // for a row that is already current.
    showCandidates();
}

void Tzcflf1::selectPair(int row)
{
    // One click can arrive twice, as a press and as a change of the current row; the comparison
    // with m_current drops the second. It also drops row -1, which comes when the grid has no
    // current row.
    if (row < 0 || row >= m_pairList.size() || row == m_current)
        return;
    m_current = row;
    showCandidates();
}

void Tzcflf1::showCandidates()
{
    using C = TableRowsModel::Column;
    const QVector<C> columns = {
        C{"kmbh", QStringLiteral("科目编号")},
        C{"kmmc", QStringLiteral("科目名称")},
        C{"jf", QStringLiteral("借调整"), false, true},
        C{"df", QStringLiteral("贷调整"), false, true},
        C{"yn", QStringLiteral("调否"), true, false, QStringLiteral("调"), QStringLiteral("不调")},
        C{"bh", "bh"},
        C{"bh1", "bh1"},
        C{"bh2", "bh2"}};
    // True when there are no pairs; the candidate grid is then emptied along with the fields.
    const bool none = m_current < 0 || m_current >= m_pairList.size();
    QStringList ids;
    if (!none)
        for (const ReclassCandidate &c : m_maker.candidates(m_pairList[m_current]))
            ids << QString::number(c.rowid);
    // Which candidates belong to a pair is decided in the maker and not in SQL, so they are passed
    // as a list of rowids. With no candidates the list is 0, which keeps the statement valid and
    // matches nothing, since assigned rowids start at 1.
    m_candidateModel->setSource("zcflk2", columns,
                                "zcflk2 WHERE rowid IN (" + (ids.isEmpty() ? QStringLiteral("0") : ids.join(',')) +
                                    ") ORDER BY kmbh");
    // Columns 5 to 7 are bh, bh1 and bh2, which are loaded but not shown.
    for (int c = 5; c < 8; ++c)
        m_candidates->view()->setColumnHidden(c, true);
    m_candidates->setColumnFormat(2, QStringLiteral("#,##0.00"));
    m_candidates->setColumnFormat(3, QStringLiteral("#,##0.00"));
    if (none) {
        m_debit->clear();
        m_credit->clear();
        m_amount1->clear();
        m_amount2->clear();
        m_candidates->setFooterVisible(false);
    } else {
        const ReclassPair &pair = m_pairList[m_current];
        m_debit->setText(pair.jkmbh + "-" + pair.jkmmc);
        m_credit->setText(pair.dkmbh + "-" + pair.dkmmc);
        // Counts only the candidates marked 调, while the grid lists the others too.
        const double a = m_maker.pairAmount(pair);
        m_amount1->setText(amountText(a));
        m_amount2->setText(amountText(a));
        m_candidates->setFooterVisible(true);
        // Both columns show the pair's whole amount, not their own sums, since the entry has that
        // amount on each side. With 300 in 借调整 and 500 in 贷调整, both taken, the footer reads 800
        // twice.
        m_candidates->setFooterSum(2, a);
        m_candidates->setFooterSum(3, a);
    }
    fitColumns(m_candidates, {80, 100, 100, 100, 30});
}

// Handles an account dropped on the pair grid. Column 0 starts a new pair, so the row does not
// matter and may be -1 for the space below the rows; column 2 sets the credit side of an existing
// pair. Other columns do nothing.
void Tzcflf1::dropNode(const QString &text, int column, int row)
{
    const auto [code, name] = splitNode(text);
    if (column == 0) {
        // Only the debit side is checked against the chart of accounts; the credit side is taken
        // as dropped.
        if (const QString problem = m_maker.debitSideProblem(code); !problem.isEmpty()) {
            ui::Dialogs::information(problem, {}, this);
            return;
        }
        if (!m_maker.addDebitSide(code, name)) {
            ui::Dialogs::information(QStringLiteral("科目名重复"), {}, this);
            return;
        }
        showPairs();
    } else if (column == 2) {
        if (row < 0 || row >= m_pairList.size())
            return;
        // The pair is found by its old debit code and name. The grid is read again only if a row
        // was changed.
        if (m_maker.setCreditSide(m_pairList[row].jkmbh, m_pairList[row].jkmmc, code, name))
            showPairs();
    }
}

void Tzcflf1::deletePair()
{
    const QModelIndex i = ui::chosenRow(m_pairs->view());
    if (!ui::requireChosen(i.isValid() && i.row() < m_pairList.size(), QStringLiteral("要删除的对应科目"), this))
        return;
    // The candidates collected for the pair stay in zcflk2. They go to another pair that covers
    // their accounts, or show under none until the next collect().
    m_maker.deletePair(m_pairList[i.row()].rowid);
    m_current = -1;
    showPairs();
}

void Tzcflf1::Button1Click()
{
    refreshAccountTree(m_tree, m_db, m_workpath);
}

void Tzcflf1::Button2Click()
{
    m_maker.collect();
    // Collecting deletes incomplete pairs, so the old row number may now mean another pair; the
    // view starts again at the first.
    m_current = -1;
    showPairs();
}

void Tzcflf1::Button3Click()
{
    m_maker.writeBack();
    ui::Dialogs::information(QStringLiteral("完成"), {}, this);
}

void Tzcflf1::takeAll(bool taken)
{
    // Sets the mark on the candidates of all pairs, not just those of the pair being shown.
    m_maker.setAllTaken(taken);
    showCandidates();
}

bool Tzcflf1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_pairs->view()->viewport())
        return QDialog::eventFilter(watched, event);
    const auto t = event->type();
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop)
        return QDialog::eventFilter(watched, event);
    // Valid only after the test of the event type: Qt's drag-enter and drag-move events derive
    // from QDropEvent, other events do not.
    auto *d = static_cast<QDropEvent *>(event);
    // Drags from anywhere but the account tree are refused and go no further, so the view does not
    // handle them either.
    if (d->source() != m_tree) {
        d->ignore();
        return true;
    }
    // The position is relative to the viewport, which is what columnAt() and rowAt() expect. Both
    // give -1 outside the cells, and the checks here and in dropNode() allow for that.
    const QPoint at = d->position().toPoint();
    const int column = m_pairs->view()->columnAt(at.x());
    const int row = m_pairs->view()->rowAt(at.y());
    if (t == QEvent::DragMove && column == 2 && row >= 0 && row < m_pairList.size()) {
        m_dragCode->setText(m_pairList[row].jkmbh);
        m_dragName->setText(m_pairList[row].jkmmc);
    }
    // The dropped account is the tree's current item and is not read from the drag's data, so the
    // dragged item has to be the current one.
    if (t == QEvent::Drop && m_tree->currentItem())
        dropNode(m_tree->currentItem()->text(0), column, row);
    // Accepted over any cell, even where a drop has no effect: unless the enter event is accepted,
    // Qt sends no move or drop events. Returning true keeps the view's own drag handling out.
    d->acceptProposedAction();
    return true;
}

void Tzcflf1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Brings the window to the front shortly after it is shown. With this as the timer's context,
    // the call is dropped if the window is destroyed within the 100 ms.
    QTimer::singleShot(100, this, [this] {
        raise();
        activateWindow();
    });
}

} // namespace ad::reports
