/*
 * Edits the two parts of an adjusting entry, the adjustment and the reclassification, in one
 * dialog. The old entry text is parsed and loaded into the editing tables, the grids work on those
 * tables, and accepting hands over to closeEntryEdit, whose result the opener receives. Grids,
 * models, notes and check boxes are kept in parallel arrays indexed by entry kind. The dialog is
 * opened for a verification paper's item or, through the installed hook, for the engine's active
 * cell.
 */
#include "reports/entry_editor_window.h"

#include "app/account_picker.h"
#include "app/tree_file.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/tree_drop.h"
#include "reports/entry_editing.h"
#include "reports/entry_text.h"
#include "reports/entry_window_parts.h"
#include "app/books_generation.h"
#include "reports/reclass_maker_window.h"
#include "reports/table_rows_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::reports {

Tzbbf6::Tzbbf6(db::Database &project, QString workpath, int ly, EntryPlace place, QStringList Memo1,
               QWidget *parent)
    : QDialog(parent), zbb6_ly(ly), m_db(project), m_workpath(std::move(workpath)), m_place(std::move(place)),
      m_memo1(std::move(Memo1))
{
    setObjectName(QStringLiteral("Tzbbf6"));
    setWindowTitle(QStringLiteral("调整分录制作"));
    resize(980, 620);
    auto *main = new QHBoxLayout(this);

    const AccountTreeBox treeBox = accountTreeBox(this, m_workpath);
    m_tree = treeBox.tree;
    QPushButton *refresh = treeBox.refresh;
    main->addWidget(treeBox.box, 1);
    connect(refresh, &QPushButton::clicked, this, &Tzbbf6::Button1Click);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) { TreeView1DblClick(i); });

    auto *right = new QVBoxLayout;
    main->addLayout(right, 3);
    const QString titles[2] = {QStringLiteral("调整分录"), QStringLiteral("重分类")};
    const QString notes[2] = {QStringLiteral("调整分录备注"), QStringLiteral("重分类备注")};
    // Index 0 is the adjusting part and 1 the reclassifying part; the titles, the member arrays
    // and kindAtIndex have to agree on this.
    for (int i = 0; i < 2; ++i) {
        auto *box = new QGroupBox(titles[i], this);
        auto *layout = new QVBoxLayout(box);
        auto *grid = new ui::DataGrid(box);
        grid->setObjectName(QStringLiteral("DBGridEh%1").arg(i + 1));
        grid->view()->setObjectName(QStringLiteral("DBGridEh%1").arg(i + 1));
        grid->setSelectionKind(ui::DataGrid::SelectionKind::Rectangle);
        grid->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::AnyKeyPressed);
        grid->view()->viewport()->setAcceptDrops(true);
        grid->view()->viewport()->installEventFilter(this);
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        auto *model = new TableRowsModel(m_db, this);
        grid->setModel(model);
        yellowFooter(grid);
        m_grids[i] = grid;
        m_models[i] = model;
        layout->addWidget(grid, 1);
        // The flag and the note on one row under the grid, so that the
        // lines get the dialog's height.
        auto *adopted = new QCheckBox(QStringLiteral("是否调整"), box);
        adopted->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        adopted->setChecked(true);
        m_boxes[i] = adopted;
        m_notes[i] = new QPlainTextEdit(box);
        // Gives Memo2 and Memo3; the name Memo1 is used for the entry text passed to the
        // constructor.
        m_notes[i]->setObjectName(QStringLiteral("Memo%1").arg(i + 2));
        // Room for two lines of text plus 12 pixels for the frame and margins.
        m_notes[i]->setFixedHeight(m_notes[i]->fontMetrics().lineSpacing() * 2 + 12);
        auto *noteRow = new QHBoxLayout;
        noteRow->addWidget(adopted, 0, Qt::AlignTop);
        noteRow->addWidget(new QLabel(notes[i], box), 0, Qt::AlignTop);
        noteRow->addWidget(m_notes[i], 1);
        layout->addLayout(noteRow);
        right->addWidget(box, 1);

        // Captured by value in the handlers below, which outlive this pass of the loop.
        const EntryKind kind = kindAtIndex(i);
        connect(grid->view(), &QTableView::pressed, this, [this, kind] { gridClicked(kind); });
        connect(model, &TableRowsModel::edited, this, [this, kind] { sums(kind); });
        connect(grid->view(), &QWidget::customContextMenuRequested, this, [this, kind, grid](const QPoint &p) {
            // Makes the row under the pointer the chosen one before the menu opens, so that the
            // delete action hits the row that was clicked and not the one chosen earlier.
            ui::takeRowAt(grid->view(), p);
            QMenu menu(this);
            menu.addAction(QStringLiteral("删除"), this, [this, kind] { deleteCurrentLine(kind); });
            // For a scroll area the requested position is in viewport coordinates, so it is the
            // viewport that maps it to the screen.
            menu.exec(grid->view()->viewport()->mapToGlobal(p));
        });
    }
    auto *tool = new QPushButton(QStringLiteral("重分类工具"), this);
    tool->setObjectName(QStringLiteral("Button2"));
    connect(tool, &QPushButton::clicked, this, &Tzbbf6::Button2Click);
    right->addLayout(confirmButtons(this, tool));

    // Comes last because it fills the grids, notes and boxes created above.
    zini();
}

ui::DataGrid *Tzbbf6::grid(EntryKind kind) const
{
    return m_grids[kindIndex(kind)];
}

QCheckBox *Tzbbf6::adoptedBox(EntryKind kind) const
{
    return m_boxes[kindIndex(kind)];
}

QPlainTextEdit *Tzbbf6::note(EntryKind kind) const
{
    return m_notes[kindIndex(kind)];
}

void Tzbbf6::zini()
{
    // No grid has been chosen yet; until one is pressed, a double click in the tree adds nothing.
    m_last = -1;
    const fetch::EditedEntry e = readEntryText(m_memo1);
    // Has to precede fillGrid, which only reads the editing tables.
    EntryStore(m_db).loadEditing(e);
    m_notes[0]->setPlainText(e.remark.join('\n'));
    m_notes[1]->setPlainText(e.reclassificationRemark.join('\n'));
    // Only the exact word "不调整" clears a box, so an entry without a stored flag starts as adopted.
    m_boxes[0]->setChecked(e.tzyn != QStringLiteral("不调整"));
    m_boxes[1]->setChecked(e.cflyn != QStringLiteral("不调整"));
    fillGrid(EntryKind::Adjusting);
    fillGrid(EntryKind::Reclassifying);
}

void Tzbbf6::fillGrid(EntryKind kind)
{
    const int i = kindIndex(kind);
    const bool adjusting = kind == EntryKind::Adjusting;
    using C = TableRowsModel::Column;
    const QString table = EntryStore::editingTable(kind);
    // Both kinds use the same column order, so the indexes 3 and 4 for the amounts hold in either
    // grid. Only the captions of those two differ.
    m_models[i]->setSource(table,
                           {C{"kmbh", QStringLiteral("科目编号"), true},
                            C{"kmmc", QStringLiteral("科目名称"), true},
                            C{"dbt", QStringLiteral("不调"), true, false, QStringLiteral("不调"), QStringLiteral("调")},
                            C{"jf", adjusting ? QStringLiteral("借调整") : QStringLiteral("借重分类"), true, true},
                            C{"df", adjusting ? QStringLiteral("贷调整") : QStringLiteral("贷重分类"), true, true},
                            C{"bh", "bh"}},
                           table + " ORDER BY bh");
    ui::DataGrid *g = m_grids[i];
    const int widths[] = {80, 100, 36, 100, 100};  // "不调" whole
    for (int c = 0; c < 5; ++c)
        g->view()->setColumnWidth(c, widths[c]);
    // bh stays loaded though hidden, since deleteCurrentLine identifies the line by it.
    g->view()->setColumnHidden(5, true);
    g->setColumnFormat(3, QStringLiteral("0.00"));
    g->setColumnFormat(4, QStringLiteral("0.00"));
    sums(kind);
}

void Tzbbf6::sums(EntryKind kind)
{
    ui::DataGrid *g = m_grids[kindIndex(kind)];
    // A grid without lines shows no sums.
    const bool any = m_models[kindIndex(kind)]->rowCount() > 0;
    g->setFooterVisible(any);
    if (any)
        g->sumColumns({3, 4});
}

bool Tzbbf6::addNode(const QString &text, EntryKind kind)
{
    const auto [code, name] = splitNode(text);
    const int n = EntryStore(m_db).addEditingLine(kind, code, name);
    // Zero means the node held neither code nor name; nothing was inserted, so there is nothing to
    // reload.
    if (n == 0)
        return false;
    fillGrid(kind);
    return true;
}

void Tzbbf6::TreeView1DblClick(QTreeWidgetItem *item)
{
    // The target is the grid pressed last, and -1 stands for none.
    if (item && m_last >= 0)
        addNode(item->text(0), kindAtIndex(m_last));
}

void Tzbbf6::gridClicked(EntryKind kind)
{
    m_last = kindIndex(kind);
}

void Tzbbf6::deleteCurrentLine(EntryKind kind)
{
    const int i = kindIndex(kind);
    const QModelIndex current = ui::chosenRow(m_grids[i]->view());
    // Without a chosen row the user is told what to choose and nothing is deleted.
    if (!ui::requireChosen(current.isValid(), QStringLiteral("要删除的分录行"), this))
        return;
    // The line is deleted by its bh, because a row's position in the grid is not its number in the
    // table.
    EntryStore(m_db).deleteEditingLine(kind, m_models[i]->value(current.row(), "bh").toInt());
    fillGrid(kind);
}

void Tzbbf6::Button1Click()
{
    refreshAccountTree(m_tree, m_db, m_workpath);
}

void Tzbbf6::Button2Click()
{
    if (!app::requireCurrentLedger(m_db, app::StaleLedger::Warn, this))
        return;
    Tzcflf1 maker(m_db, m_workpath, this);
    maker.exec();
    // The tool's result is not examined; the reclassifying lines are reread in any case. The
    // adjusting grid is not reloaded, so changes made there by the tool would not show.
    fillGrid(EntryKind::Reclassifying);
}

void Tzbbf6::done(int r)
{
    if (r != QDialog::Accepted) {
        // A cancel drops any earlier result, so the opener gets an empty entry. The editing tables
        // keep their lines until the next load.
        m_result = {};
        QDialog::done(QDialog::Rejected);
        return;
    }
    // A value still open in a cell of either grid must reach its table first, as closeEntryEdit
    // reads the lines from there.
    for (ui::DataGrid *g : m_grids)
        ui::enterOpenEditor(g->view());
    fetch::EditedEntry e;
    const auto lines = [](QPlainTextEdit *memo) {
        const QString t = memo->toPlainText();
        // An empty memo becomes an empty list, not a list with one empty string; "a" and "b" on
        // two lines become two strings.
        return t.isEmpty() ? QStringList() : t.split('\n');
    };
    e.remark = lines(m_notes[0]);
    e.reclassificationRemark = lines(m_notes[1]);
    // The same words that zini compares with, so a flag survives being stored and opened again.
    e.tzyn = m_boxes[0]->isChecked() ? QStringLiteral("调整") : QStringLiteral("不调整");
    e.cflyn = m_boxes[1]->isChecked() ? QStringLiteral("调整") : QStringLiteral("不调整");
    try {
        // e carries only notes and flags. Its line lists stay empty on purpose, since the lines
        // come from the editing tables.
        m_result = closeEntryEdit(m_db, m_place, e);
    } catch (const fetch::FetchError &err) {
        ui::Dialogs::information(err.message(), {}, this);
        // After a refusal the dialog stays open with everything entered, ready for correction.
        return;
    }
    QDialog::done(QDialog::Accepted);
}

bool Tzbbf6::eventFilter(QObject *watched, QEvent *event)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != m_grids[i]->view()->viewport())
            continue;
        const auto t = event->type();
        // An empty grid sends no click on a cell, yet a click on it must
        // make it the grid the tree's double click adds to.
        if (t == QEvent::MouseButtonPress)
            m_last = i;
        // Only accounts dragged from the tree.
        QString node;
        // False for an event that is not a drop from the tree: the loop ends and the base class
        // handles it, so a mouse press noted above still takes its normal course.
        if (!ui::takeTreeDrop(event, m_tree, node))
            break;
        // The event can be taken without yielding a node; it then counts as handled but adds no
        // line.
        if (!node.isEmpty())
            addNode(node, kindAtIndex(i));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tzbbf6::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Raised from the event loop 10 ms later, once the show event has been handled. Passing this
    // as context drops the call if the dialog is destroyed before then.
    QTimer::singleShot(10, this, [this] {
        raise();
        activateWindow();
    });
}

fetch::EditedEntry editVerificationEntry(db::Database &project, const QString &workpath, const QString &htmfile,
                                         const QString &sjjd, const QString &sjx, const QString &sjxx,
                                         const QStringList &entryText, QWidget *parent)
{
    Tzbbf6 dialog(project, workpath, 2, EntryPlace::verificationItem(htmfile, sjjd, sjx, sjxx), entryText, parent);
    dialog.exec();
    // After a cancel this is the empty entry set in done, so callers need no separate dialog code.
    return dialog.result();
}

void installEntryEditor()
{
    fetch::entryEditor() = [](fetch::Tzworkf1 &e, const QStringList &oldText) {
        // Widgets need a QApplication. In a process with only a QCoreApplication the cast gives
        // null, and the request is refused with a message before a dialog is constructed.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw fetch::FetchError(QStringLiteral("调整分录制作需要在工作台的窗口中进行"));
        // The place is worked out once, before the dialog exists. Without an open paper
        // enginePlace throws and no window appears; afterwards a change of active cell does not
        // move the entry.
        Tzbbf6 dialog(e.project(), e.ctx.workpath, 1, enginePlace(e), oldText, QApplication::activeWindow());
        dialog.exec();
        return dialog.result();
    };
}

} // namespace ad::reports
