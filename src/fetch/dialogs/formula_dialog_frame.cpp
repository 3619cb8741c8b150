/*
 * Builds the widgets shared by the grid formula dialogs and carries them from first show to close.
 * On first show the source list is read from the query dictionary, the work tables are emptied and
 * refilled from the memo, and the grids are drawn from those tables. Fields dragged out of DBGrid2
 * arrive in the event filter, where a drop changes a work table and the grid concerned is redrawn.
 * Typed text counts only once its editor is entered, so open editors are entered before a row is
 * deleted or the dialog closes. Closing leaves the source and the go-ahead in the shared context.
 */
#include "fetch/dialogs/formula_dialog_frame.h"

#include "app/account_picker.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/dialogs.h"
#include "query/method_dialogs.h"

#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::fetch {

const QString FormulaDialogFrame::kFieldFormat = QStringLiteral("application/x-auditdesk-fetch-field");

// DBGridEh1, DBGridEh2 and DBGrid1 are still null after this. The derived dialog must make the
// first two before it is shown, because zshow2 and the base zshow3 use them unchecked. The memo is
// kept for later, since the pure virtual loadBuffer cannot be called from a base constructor.
FormulaDialogFrame::FormulaDialogFrame(db::Database &project, FetchContext &context, const QStringList &memo,
                                       FormulaDialogSpec spec, QWidget *parent)
    : QDialog(parent), m_tables(project), m_db(project), m_ctx(context), m_spec(std::move(spec)), m_memo(memo)
{
    setWindowTitle(m_spec.caption);
    setModal(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setPlainText(memo.join('\n'));
    Memo1->hide();

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMinimumWidth(160);
    // Clearing and filling the list also change the index. Without the flag, sourceChanged would
    // run on a half-filled list during treeshow.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            ComboBox1Change();
    });

    BitBtn1 = new QPushButton(QStringLiteral("科目"), this);
    BitBtn1->setObjectName("BitBtn1");
    connect(BitBtn1, &QPushButton::clicked, this, &FormulaDialogFrame::BitBtn1Click);

    DBGrid2 = new query::DragTable(2, kFieldFormat, 0, this);
    DBGrid2->setObjectName("DBGrid2");
    DBGrid2->setHorizontalHeaderLabels({QStringLiteral("字段名称"), "zdbh"});
    DBGrid2->setColumnHidden(1, true);
    DBGrid2->horizontalHeader()->setStretchLastSection(true);
    DBGrid2->verticalHeader()->setDefaultSectionSize(20);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse and drop events of a table go to its viewport, so the filter has to sit there and not
    // on the grid itself.
    DBGrid2->viewport()->installEventFilter(this);
}

QWidget *FormulaDialogFrame::sourcePanel(QWidget *extra)
{
    auto *box = new QGroupBox(QStringLiteral("取数来源"), this);
    box->setObjectName("GroupBox3");
    auto *label = new QLabel(QStringLiteral("选取数据库"), box);
    label->setObjectName("Label1");
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addStretch();
    if (extra)
        row->addWidget(extra);
    row->addWidget(BitBtn1);
    auto *l = new QVBoxLayout(box);
    l->addLayout(row);
    l->addWidget(ComboBox1);
    l->addWidget(DBGrid2, 1);
    return box;
}

WorkGrid *FormulaDialogFrame::makeConditionGrid()
{
    // Missing widths fall back one by one: with {40} the first column is 40 wide and the next
    // keeps its default of 30.
    const QVector<int> &w = m_spec.conditionWidths;
    auto *grid = new WorkGrid(m_tables, "zgzdgqsset2",
                              {{"andor", QStringLiteral("与/或"), w.value(0, 30), GridColumn::Check, "and", "or"},
                               {"kh1", QStringLiteral("括弧"), w.value(1, 30), GridColumn::Check, "1", "0", "("},
                               {"zdnamec", QStringLiteral("字段名称"), w.value(2, 170), GridColumn::Pick},
                               {"zdtj", QStringLiteral("条件"), w.value(3, 100), GridColumn::Pick},
                               {"zdtjval", QStringLiteral("值"), w.value(4, 110), GridColumn::Text},
                               {"kh2", QStringLiteral("括弧"), w.value(5, 30), GridColumn::Check, "1", "0", ")"},
                               {"bh", "bh", 30, GridColumn::Hidden}},
                              "bh", this);
    grid->setObjectName("DBGridEh1");
    grid->setPickList("zdtj", m_spec.operators);
    grid->refused = [this](const QString &m) { say(m); };
    grid->viewport()->installEventFilter(this);
    addPopup(grid, true);
    DBGridEh1 = grid;
    return grid;
}

WorkGrid *FormulaDialogFrame::makeFetchGrid(QVector<GridColumn> columns, const QString &orderBy, bool withClearAll)
{
    DBGridEh2 = new WorkGrid(m_tables, "zgzdgqsset1", std::move(columns), orderBy, this);
    DBGridEh2->setObjectName("DBGridEh2");
    DBGridEh2->refused = [this](const QString &m) { say(m); };
    DBGridEh2->viewport()->installEventFilter(this);
    addPopup(DBGridEh2, withClearAll);
    return DBGridEh2;
}

// The one column is read-only, so rows come only from loading or drops. A dialog that never calls
// this leaves DBGrid1 null, which zshow4 and the event filter allow for.
WorkGrid *FormulaDialogFrame::makeThirdGrid(const QString &title, int width, bool withClearAll)
{
    DBGrid1 = new WorkGrid(m_tables, "zgzdgqsset3", {{"zdnamec", title, width, GridColumn::ReadOnly}}, "bh", this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->viewport()->installEventFilter(this);
    addPopup(DBGrid1, withClearAll);
    return DBGrid1;
}

QWidget *FormulaDialogFrame::conditionPanel()
{
    auto *box = new QGroupBox(QStringLiteral("设置取数条件"), this);
    box->setObjectName("GroupBox2");
    auto *l = new QVBoxLayout(box);
    l->addWidget(DBGridEh1);
    return box;
}

void FormulaDialogFrame::addPopup(WorkGrid *grid, bool withClearAll)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(grid->objectName() + "Popup");
    QAction *del = menu->addAction(QStringLiteral("删除"));
    del->setObjectName(grid->objectName() + "Delete");
    connect(del, &QAction::triggered, this, [this, grid] {
        // Enter the open editor while its row still exists; afterwards its text would have no row
        // to go to.
        postPendingEdits();
        grid->deleteActingRow();
    });
    if (withClearAll) {
        QAction *all = menu->addAction(QStringLiteral("全清"));
        all->setObjectName(grid->objectName() + "ClearAll");
        connect(all, &QAction::triggered, this, [this, grid] {
            postPendingEdits();
            grid->clearAll();
        });
    }
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [grid, menu](const QPoint &at) {
        // The menu action carries no position and deletes the grid's acting row, so the clicked
        // position is passed on before the menu opens.
        ui::takeRowAt(grid, at);
        menu->popup(grid->viewport()->mapToGlobal(at));
    });
    m_popups.insert(grid, menu);
}

void FormulaDialogFrame::loadConditions(const QVector<ConditionLine> &conditions)
{
    // Numbering restarts at 1 on each call, so the table must be empty, as treeshow leaves it. The
    // grid sorts by bh, which keeps the order of the text.
    int bh = 0;
    for (const ConditionLine &c : conditions)
        m_tables.insertCondition(c, ++bh);
}

QString FormulaDialogFrame::lineAfter(const QStringList &lines, const QString &label)
{
    const int at = findLabel(lines, label);
    // A label on the last line also gives an empty string, because value() accepts an index past
    // the end.
    return at >= 0 ? lines.value(at + 1) : QString();
}

void FormulaDialogFrame::say(const QString &message)
{
    ui::Dialogs::warning(message, {}, this);
}

// ---------------------------------------------------------------------------
// Source list

void FormulaDialogFrame::LEVEL2P(int klx, const QString &klxname)
{
    // The item text is klxname, a dot and knamec. zshow1 cuts it at the first dot, so klxname must
    // not contain one.
    for (const QVariantList &r :
         m_db.rows("SELECT knamec FROM zfind1v2 WHERE klx = ?1 AND klxname = ?2 ORDER BY bh", {klx, klxname})) {
        const QString item = klxname + "." + r[0].toString();
        ComboBox1->addItem(item);
        m_itemKinds.insert(item, klx);
    }
}

int FormulaDialogFrame::zgetklx(const QString &item) const
{
    return m_itemKinds.value(item, -1);
}

void FormulaDialogFrame::treeshow()
{
    m_loading = true;
    ComboBox1->clear();
    m_itemKinds.clear();
    // Rows with a null klx drop out as well, since comparing null with 4 is not true in SQL.
    for (const QVariantList &r : m_db.rows("SELECT DISTINCT klx, klxname FROM zfind1v2 WHERE klx <> 4 AND "
                                           "klxname IS NOT NULL AND klxname <> '' ORDER BY klx, klxname"))
        LEVEL2P(r[0].toInt(), r[1].toString());
    // Qt selects the first item added to an empty box. Undo that, so that a source is selected
    // only if loadBuffer finds one.
    ComboBox1->setCurrentIndex(-1);
    m_tables.clear();
    {
        // The loaded rows are committed together, and only when loadBuffer returns without
        // throwing.
        db::Transaction tx(m_db);
        loadBuffer(m_memo);
        tx.commit();
    }
    // A source selected by loadBuffer has not triggered sourceChanged, which is why FormShow calls
    // zshow1 itself.
    m_loading = false;
}

QString FormulaDialogFrame::source() const
{
    return ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText() : QString();
}

bool FormulaDialogFrame::selectSource(const QString &item)
{
    const int i = ComboBox1->findText(item, Qt::MatchExactly);
    if (i < 0)
        return false;
    // Selecting the item that is already current emits no signal, so the fields are not listed
    // again.
    ComboBox1->setCurrentIndex(i);
    return true;
}

void FormulaDialogFrame::ComboBox1Change()
{
    // This runs from a Qt signal, and exceptions must not travel through Qt's event loop.
    try {
        sourceChanged();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void FormulaDialogFrame::zshow1()
{
    // Emptied first, so that without a source both the field list and the condition grid's pick
    // list end up empty.
    DBGrid2->setRowCount(0);
    QStringList fields;
    const QString item = source();
    if (!item.isEmpty()) {
        // "计算库.分类帐" gives "分类帐"; the kind comes from the map, because the same knamec may stand
        // under several kinds.
        const QString knamec = item.mid(item.indexOf('.') + 1);
        const auto rows = m_db.rows("SELECT zdnamec, zdbh FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 ORDER BY zdbh",
                                    {knamec, zgetklx(item)});
        DBGrid2->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            DBGrid2->setItem(r, 0, new QTableWidgetItem(rows[r][0].toString()));
            DBGrid2->setItem(r, 1, new QTableWidgetItem(rows[r][1].toString()));
            fields << rows[r][0].toString();
        }
    }
    if (DBGridEh1)
        DBGridEh1->setPickList("zdnamec", fields);
}

void FormulaDialogFrame::zshow2()
{
    DBGridEh1->showRows();
}

void FormulaDialogFrame::zshow3()
{
    DBGridEh2->showRows();
}

void FormulaDialogFrame::zshow4()
{
    if (DBGrid1)
        DBGrid1->showRows();
}

// ---------------------------------------------------------------------------
// Showing and closing

void FormulaDialogFrame::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can get further show events, for instance after being minimised. Running FormShow
    // again would clear the work tables and lose the edits.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void FormulaDialogFrame::FormShow()
{
    try {
        // treeshow goes first: it fills the tables and selects the source that the other steps
        // read.
        treeshow();
        zshow1();
        zshow2();
        zshow3();
        zshow4();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // The show event comes before the window is visible, so activation waits for the event loop.
    // With this as context, the call is dropped if the dialog is destroyed sooner.
    QTimer::singleShot(10, this, [this] {
        activateWindow();
        raise();
    });
}

void FormulaDialogFrame::postPendingEdits()
{
    for (QTableWidget *grid : {static_cast<QTableWidget *>(DBGridEh1), static_cast<QTableWidget *>(DBGridEh2),
                               static_cast<QTableWidget *>(DBGrid1)})
        ui::enterOpenEditor(grid);
}

void FormulaDialogFrame::FormClose()
{
    // done may be called again; the hand-over happens once.
    if (m_closed)
        return;
    m_closed = true;
    postPendingEdits();
    // The source is overwritten even when empty, but zwork1_qdbz then keeps the caller's value: a
    // preset -1 stays -1.
    m_ctx.zwork1_sjk = source();
    // Without a source the text would name none: nothing is written.
    if (!m_ctx.zwork1_sjk.isEmpty())
        m_ctx.zwork1_qdbz = 1;
    // Runs without a source too, so the member's own settings are still handed over.
    handOver();
}

// Esc and the window's close button both reach this through QDialog's reject, so overriding it
// catches them. The result passed in is ignored.
void FormulaDialogFrame::done(int)
{
    // No OK or Cancel: every way of closing accepts.
    FormClose();
    QDialog::done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------
// Dragging fields

bool FormulaDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid2->viewport()) {
        // The pointer enters here before a field can be dragged, so typed text is stored before a
        // drop redraws the grid.
        if (event->type() == QEvent::Enter)
            postPendingEdits();
        return QDialog::eventFilter(watched, event);
    }
    WorkGrid *target = nullptr;
    for (WorkGrid *g : {DBGridEh1, DBGridEh2, DBGrid1})
        if (g && watched == g->viewport())
            target = g;
    if (!target)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (query::DragTable::draggedText(e->mimeData(), kFieldFormat).isEmpty())
            return false;
        e->acceptProposedAction();
        // Lets a dialog note the row passed over, which may decide where a later drop below the
        // rows belongs.
        if (target == DBGridEh2)
            dragOverFetchGrid(e->position().toPoint());
        // Consumed here, so the table's own drag handling cannot change the answer.
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const QString field = query::DragTable::draggedText(e->mimeData(), kFieldFormat);
        if (field.isEmpty())
            return false;
        e->acceptProposedAction();
        const QPoint at = e->position().toPoint();
        try {
            if (target == DBGridEh1)
                dropOnConditions(field, at);
            else if (target == DBGridEh2)
                dropOnFetchGrid(field, at);
            else
                dropOnThirdGrid(field);
        } catch (const WorkTableRefusal &r) {
            say(r.message());
        } catch (const db::DbError &err) {
            ui::Dialogs::error(err.fullText(), {}, this);
        }
        return true;
    }
    default:
        return false;
    }
}

void FormulaDialogFrame::dropOnConditions(const QString &field, const QPoint &at)
{
    if (m_spec.conditionsNeedSource && source().isEmpty())
        return;
    const QModelIndex index = DBGridEh1->indexAt(at);
    // Dropping "方向" on the zdtjval cell of a row makes it that row's value. Below the last row the
    // index is invalid, so the same column adds a new condition.
    if (index.isValid() && index.column() == DBGridEh1->columnOf("zdtjval"))
        m_tables.setConditionValue(DBGridEh1->rowidAt(index.row()), field);
    else
        m_tables.addCondition(field);
    zshow2();
}

void FormulaDialogFrame::dropOnFetchGrid(const QString &field, const QPoint &)
{
    if (source().isEmpty())
        return;
    m_tables.addTake(field);
    zshow3();
}

void FormulaDialogFrame::dropOnThirdGrid(const QString &field)
{
    m_tables.addThird(field);
    zshow4();
}

// ---------------------------------------------------------------------------
// 科目

void FormulaDialogFrame::BitBtn1Click()
{
    // The choice is static and outlives the picker. Cleared first, it stays empty on cancel and no
    // earlier code is written.
    app::AccountChoice::lkm_kmbh.clear();
    {
        // The picker lives only within this call, the project beyond it.
        db::DatabasePtr project(&m_db, [](db::Database *) {});
        app::Tlkmf picker(project, m_ctx.workpath, this);
        picker.exec();
    }
    const int row = DBGridEh1->actingRow();
    const QString code = app::AccountChoice::lkm_kmbh;
    if (row < 0 || code.isEmpty())
        return;
    try {
        m_tables.setConditionValue(DBGridEh1->rowidAt(row), code);
    } catch (const WorkTableRefusal &r) {
        say(r.message());
    }
    // Redraws after a refusal too, so the grid shows what is stored.
    zshow2();
}

} // namespace ad::fetch
