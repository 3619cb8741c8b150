/*
 * Shows the entries made against the entered balances and lets the user make a new one. The list
 * dialog has one grid and one model, which it switches between the stored entries and the
 * recomputed summary; m_inSummary says which layout is loaded. It opens the editor dialog modally
 * and then reloads the stored entries. The editor's grid works on the editing table, and accepting
 * stores what that table holds, so an open cell must be entered first.
 */
#include "reports/entered_adjustments_window.h"
#include "app/books_generation.h"

#include "ledger/derived_tables.h"
#include "ledger/entered_trial_balance.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/dialogs.h"
#include "reports/entered_adjustments.h"
#include "reports/entry_window_parts.h"
#include "reports/table_rows_model.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::reports {

// ---------------------------------------------------------------- editor

Tzlrbbtzf1::Tzlrbbtzf1(db::Database &project, QString workpath, QWidget *parent)
    : QDialog(parent), m_db(project), m_workpath(std::move(workpath))
{
    setObjectName(QStringLiteral("Tzlrbbtzf1"));
    setWindowTitle(QStringLiteral("制作录入余额表会计调整分录"));
    resize(860, 540);
    auto *main = new QHBoxLayout(this);
    const AccountTreeBox treeBox = accountTreeBox(this, m_workpath);
    m_tree = treeBox.tree;
    QPushButton *refresh = treeBox.refresh;
    main->addWidget(treeBox.box, 1);
    auto *right = new QVBoxLayout;
    auto *gridBox = new QGroupBox(QStringLiteral("调整分录"), this);
    auto *gridLayout = new QVBoxLayout(gridBox);
    m_grid = new ui::DataGrid(gridBox);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->view()->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setSelectionKind(ui::DataGrid::SelectionKind::Rectangle);
    m_grid->view()->viewport()->setAcceptDrops(true);
    // Drag events reach the viewport rather than the dialog, so the filter sits there. m_grid is
    // already set, which eventFilter relies on.
    m_grid->view()->viewport()->installEventFilter(this);
    m_model = new TableRowsModel(m_db, this);
    m_grid->setModel(m_model);
    yellowFooter(m_grid);
    gridLayout->addWidget(m_grid);
    right->addWidget(gridBox, 3);
    auto *noteBox = new QGroupBox(QStringLiteral("分录备注"), this);
    auto *noteLayout = new QVBoxLayout(noteBox);
    m_note = new QPlainTextEdit(noteBox);
    m_note->setObjectName(QStringLiteral("Memo1"));
    noteLayout->addWidget(m_note);
    right->addWidget(noteBox, 1);
    right->addLayout(confirmButtons(this));
    main->addLayout(right, 3);
    connect(refresh, &QPushButton::clicked, this, &Tzlrbbtzf1::Button1Click);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) { TreeView1DblClick(i); });
    // A cell edit changes amounts without going through fill, so the footer is brought up to date
    // here too. Columns 2 and 3 are jf and df.
    connect(m_model, &TableRowsModel::edited, this, [this] {
        m_grid->setFooterVisible(m_model->rowCount() > 0);
        m_grid->sumColumns({2, 3});
    });
    // The editing table outlives the dialog and may hold lines of an entry that was cancelled or
    // already stored. They must go before fill, or the new entry would start with them.
    EnteredEntries(m_db).clearEditing();
    fill();
}

void Tzlrbbtzf1::fill()
{
    using C = TableRowsModel::Column;
    m_model->setSource("ztzflk1lrbb",
                       {C{"kmbh", QStringLiteral("科目编号"), true}, C{"kmmc", QStringLiteral("科目名称"), true},
                        C{"jf", QStringLiteral("借调整"), true, true}, C{"df", QStringLiteral("贷调整"), true, true},
                        C{"bh", "bh"}},
                       "ztzflk1lrbb ORDER BY bh");
    const int widths[] = {100, 110, 100, 100};
    for (int c = 0; c < 4; ++c)
        m_grid->view()->setColumnWidth(c, widths[c]);
    // bh is loaded for the line order but is of no use to the user.
    m_grid->view()->setColumnHidden(4, true);
    m_grid->setColumnFormat(2, QStringLiteral("0.00"));
    m_grid->setColumnFormat(3, QStringLiteral("0.00"));
    m_grid->setFooterVisible(m_model->rowCount() > 0);
    if (m_model->rowCount() > 0)
        m_grid->sumColumns({2, 3});
}

bool Tzlrbbtzf1::addNode(const QString &text)
{
    const auto [code, name] = splitNode(text);
    // A node giving neither code nor name adds nothing and leaves the grid alone. Otherwise the
    // line went straight into the table, so the grid has to be reloaded to show it.
    if (EnteredEntries(m_db).addEditingLine(code, name) == 0)
        return false;
    fill();
    return true;
}

void Tzlrbbtzf1::TreeView1DblClick(QTreeWidgetItem *item)
{
    if (item)
        addNode(item->text(0));
}

void Tzlrbbtzf1::Button1Click()
{
    refreshAccountTree(m_tree, m_db, m_workpath);
}

void Tzlrbbtzf1::done(int r)
{
    // Whatever the result code, anything but Accepted closes as Rejected with no entry number. The
    // lines stay in the editing table until the next editor is constructed.
    if (r != QDialog::Accepted) {
        m_added = 0;
        QDialog::done(QDialog::Rejected);
        return;
    }
    // Text still being typed in a cell is not yet in the table that the store call reads, so it is
    // entered first.
    ui::enterOpenEditor(m_grid->view());
    const QString t = m_note->toPlainText();
    try {
        // Splitting an empty string would give a list with one empty string; an empty note is
        // passed as an empty list instead. A note of two lines gives two strings.
        m_added = EnteredEntries(m_db).zinserttzflk2lrbb(t.isEmpty() ? QStringList() : t.split('\n'));
    } catch (const fetch::FetchError &e) {
        // A refused entry leaves the dialog open with its lines and note, so that the user can
        // correct them and confirm again.
        ui::Dialogs::information(e.message(), {}, this);
        return;
    }
    // An entry without lines also closes as accepted, with added() at 0, so the number and not the
    // dialog result tells whether something was stored.
    QDialog::done(QDialog::Accepted);
}

bool Tzlrbbtzf1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->view()->viewport()) {
        const auto t = event->type();
        if (t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop) {
            // The cast holds for all three types, because Qt derives the drag enter and drag move
            // events from QDropEvent.
            auto *d = static_cast<QDropEvent *>(event);
            if (d->source() != m_tree) {
                // Returning true keeps the table view from handling a foreign drag in its own way.
                d->ignore();
                return true;
            }
            // The account comes from the tree's current item, not from the data carried by the
            // drop. Enter and move are only accepted, since without that Qt would deliver no drop.
            if (t == QEvent::Drop && m_tree->currentItem())
                addNode(m_tree->currentItem()->text(0));
            d->acceptProposedAction();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- list

Tzlrbbtzf0::Tzlrbbtzf0(db::Database &project, QString workpath, QWidget *parent)
    : QDialog(parent), m_db(project), m_workpath(std::move(workpath))
{
    setObjectName(QStringLiteral("Tzlrbbtzf0"));
    setWindowTitle(QStringLiteral("录入余额表重分类调整一览表"));
    resize(900, 560);
    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    const DetailSummaryBox show = detailSummaryBox(this);
    m_detail = show.detail;
    m_summary = show.summary;
    top->addWidget(show.box);
    m_levelOne = new QCheckBox(QStringLiteral("汇总时全部汇入一级"), this);
    m_levelOne->setObjectName(QStringLiteral("DBCheckBox1"));
    top->addWidget(m_levelOne);
    auto *make = new QPushButton(QStringLiteral("制作分录"), this);
    make->setObjectName(QStringLiteral("Button1"));
    auto *again = new QPushButton(QStringLiteral("重算余额表"), this);
    again->setObjectName(QStringLiteral("Button2"));
    top->addWidget(make);
    top->addWidget(again);
    top->addStretch();
    main->addLayout(top);
    auto *row = new QHBoxLayout;
    auto *gridBox = new QGroupBox(QStringLiteral("调整分录"), this);
    auto *gridLayout = new QVBoxLayout(gridBox);
    m_grid = new ui::DataGrid(gridBox);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->view()->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new TableRowsModel(m_db, this);
    // Only an entry's header row has sjjd, for example "第3". The summary is ruled out first
    // because its columns do not include sjjd. The flag is read whenever a row is drawn, not once
    // at setup.
    m_model->rowColour = [this](int r) {
        return !m_inSummary && !m_model->value(r, "sjjd").toString().isEmpty() ? kHeaderRow : QColor();
    };
    // A header row carries the entry's number, not amounts.
    m_model->displayOverride = [this](int r, int c) -> QVariant {
        // Columns 3 and 4 are the amounts in the detail layout only; in the summary column 3 is df
        // and must stay visible, hence the test of the flag.
        if (!m_inSummary && (c == 3 || c == 4) && !m_model->value(r, "sjjd").toString().isEmpty())
            return QVariant(QString());
        return {};
    };
    m_grid->setModel(m_model);
    gridLayout->addWidget(m_grid);
    row->addWidget(gridBox, 4);
    auto *memoBox = new QGroupBox(QStringLiteral("备注"), this);
    auto *memoLayout = new QVBoxLayout(memoBox);
    m_memo = new QPlainTextEdit(memoBox);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    memoLayout->addWidget(m_memo);
    row->addWidget(memoBox, 1);
    main->addLayout(row, 1);

    EnteredEntries entries(m_db);
    // Comes before levelOne so that the settings row exists by the time the box is set.
    entries.ensureSettings();
    m_levelOne->setChecked(entries.levelOne());
    // The radio buttons are connected by clicked, not toggled: showDetail and recompute call
    // setChecked themselves, which does not emit clicked and so cannot start them again.
    connect(m_detail, &QRadioButton::clicked, this, &Tzlrbbtzf0::showDetail);
    connect(m_summary, &QRadioButton::clicked, this, &Tzlrbbtzf0::recompute);
    connect(again, &QPushButton::clicked, this, &Tzlrbbtzf0::recompute);
    connect(make, &QPushButton::clicked, this, &Tzlrbbtzf0::Button1Click);
    connect(m_levelOne, &QCheckBox::clicked, this, &Tzlrbbtzf0::levelOneClicked);
    // A view gets a new selection model with each model set on it, so this connection has to come
    // after setModel.
    connect(m_grid->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showNote(); });
    showDetail();
}

void Tzlrbbtzf0::showDetail()
{
    // Set before the source changes, since the colour and blanking callbacks choose their
    // behaviour by it.
    m_inSummary = false;
    m_detail->setChecked(true);
    using C = TableRowsModel::Column;
    // Ordering by bh first keeps an entry's rows together. sm is loaded although hidden, because
    // showNote reads it from the current row.
    m_model->setSource("ztzflk2lrbb",
                       {C{"sjjd", QStringLiteral("分录编号")}, C{"kmbh", QStringLiteral("科目编号")},
                        C{"kmmc", QStringLiteral("科目名称")}, C{"jf", QStringLiteral("借调整"), false, true},
                        C{"df", QStringLiteral("贷调整"), false, true}, C{"sm", "sm"}, C{"bh", "bh"}, C{"bh1", "bh1"},
                        C{"bh2", "bh2"}, C{"bh3", "bh3"}},
                       "ztzflk2lrbb ORDER BY bh, bh1, bh2, bh3");
    const int widths[] = {60, 120, 120, 120, 120};
    for (int c = 0; c < 10; ++c) {
        m_grid->view()->setColumnHidden(c, c >= 5);
        if (c < 5)
            m_grid->view()->setColumnWidth(c, widths[c]);
    }
    m_grid->setColumnFormat(3, QStringLiteral("#,##0.00"));
    m_grid->setColumnFormat(4, QStringLiteral("#,##0.00"));
    // The memo's parent is its group box, so title and frame appear and vanish with it.
    m_memo->parentWidget()->setVisible(true);
    showNote();
}

void Tzlrbbtzf0::showNote()
{
    // The note is stored on the header and on every line of an entry, so whichever row is current
    // gives it. With no current row the memo is emptied.
    const QModelIndex c = m_grid->view()->currentIndex();
    m_memo->setPlainText(!m_inSummary && c.isValid() ? m_model->value(c.row(), "sm").toString().trimmed()
                                                     : QString());
}

void Tzlrbbtzf0::recompute()
{
    m_inSummary = true;
    // The recompute button also leads here, so the radio button is brought into line with what the
    // grid will show.
    m_summary->setChecked(true);
    try {
        // Called for its effect, as the returned name is dropped; it has to run before the rebuild
        // that follows.
        ledger::readTable(m_db, QStringLiteral("FLZ"));  // rebuilt from the monthly ledger
        ledger::rebuildEnteredTrialBalance(m_db);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    using C = TableRowsModel::Column;
    // The table name is obtained through ledger::readTable and the braces are resolved by
    // app::ledgerSql, whereas showDetail names its table directly.
    m_model->setSource(ledger::readTable(m_db, "ztzfl1lrbb"),
                       {C{"kmbh", QStringLiteral("科目编号")}, C{"kmmc", QStringLiteral("科目名称")},
                        C{"jf", QStringLiteral("借调整"), false, true}, C{"df", QStringLiteral("贷调整"), false, true}},
                       app::ledgerSql(m_db, "{ztzfl1lrbb} ORDER BY bh, kmbh"));
    for (int c = 0; c < 4; ++c) {
        m_grid->view()->setColumnHidden(c, false);
        m_grid->view()->setColumnWidth(c, 120);
    }
    m_grid->setColumnFormat(2, QStringLiteral("#,##0.00"));
    m_grid->setColumnFormat(3, QStringLiteral("#,##0.00"));
    // A summary row belongs to no single entry, so there is no note to show.
    m_memo->parentWidget()->setVisible(false);
}

void Tzlrbbtzf0::Button1Click()
{
    Tzlrbbtzf1 editor(m_db, m_workpath, this);
    editor.exec();
    // Runs whether the editor was accepted or cancelled, and brings the list back to the entries
    // even if the summary was showing.
    showDetail();
}

void Tzlrbbtzf0::levelOneClicked()
{
    // Saved at once: the recompute reads it from the table.
    EnteredEntries(m_db).setLevelOne(m_levelOne->isChecked());
}

} // namespace ad::reports
