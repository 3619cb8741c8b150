/*
 * Shows two kinds of adjustment entries one above the other, either as stored lines with a note
 * beside them or as totals per account. Grids, note boxes, detail models and total models sit in
 * parallel arrays, reached by kind through kindIndex. showDetail and showSummary set m_inSummary
 * and then refill both grids; the note, the deletions and the 调整 box all act according to that
 * flag. Saved settings and deletions go through m_store, and a deletion rereads just the list it
 * touched.
 */
#include "reports/adjustment_summary_window.h"
#include "reports/entry_window_parts.h"

#include "app/copy_and_send_forms.h"
#include "app/stale_ledger_line.h"
#include "platform/db/query_model.h"
#include "platform/db/table_watch.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"
#include "reports/rollup.h"
#include "reports/table_rows_model.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace ad::reports {

// m_store is built from *m_db, so the class has to declare m_db ahead of it. The project argument
// has been moved from by then, and the body must use m_db.
Tzbbf5::Tzbbf5(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_db(std::move(project)), m_store(*m_db)
{
    setObjectName(QStringLiteral("Tzbbf5"));
    setWindowTitle(QStringLiteral("调整分录汇总"));
    resize(1000, 640);
    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    const DetailSummaryBox show = detailSummaryBox(this);
    m_detail = show.detail;
    m_summary = show.summary;
    top->addWidget(show.box);
    m_levelOne = new QCheckBox(QStringLiteral("汇总时全部汇入一级"), this);
    m_levelOne->setObjectName(QStringLiteral("DBCheckBox1"));
    m_adopted = new QCheckBox(QStringLiteral("调整"), this);
    m_adopted->setObjectName(QStringLiteral("CheckBox1"));
    // Decides which entries are seen: checked filters yn on 调整, unchecked on 不调整.
    m_adopted->setChecked(true);
    top->addWidget(m_levelOne);
    top->addWidget(m_adopted);
    top->addStretch();
    main->addLayout(top);

    // The titles must stand in the order of kindAtIndex, since the same i picks the title, the
    // widgets and the entry kind.
    const QString titles[2] = {QStringLiteral("调整分录"), QStringLiteral("重分类")};
    for (int i = 0; i < 2; ++i) {
        auto *row = new QHBoxLayout;
        auto *box = new QGroupBox(titles[i], this);
        // Each list is read on its own (a deletion reads one again): each
        // says what it shows.
        app::markBooksPart(box);
        auto *boxLayout = new QVBoxLayout(box);
        auto *grid = new ui::DataGrid(box);
        grid->setObjectName(QStringLiteral("DBGridEh%1").arg(i + 1));
        grid->view()->setObjectName(QStringLiteral("DBGridEh%1").arg(i + 1));
        grid->setSelectionKind(ui::DataGrid::SelectionKind::Rectangle);
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        boxLayout->addWidget(grid);
        row->addWidget(box, 4);
        auto *noteBox = new QGroupBox(QStringLiteral("备注"), this);
        auto *noteLayout = new QVBoxLayout(noteBox);
        m_memos[i] = new QPlainTextEdit(noteBox);
        m_memos[i]->setObjectName(QStringLiteral("Memo%1").arg(i + 1));
        m_memos[i]->setReadOnly(true);
        noteLayout->addWidget(m_memos[i]);
        row->addWidget(noteBox, 1);
        main->addLayout(row, 1);
        m_grids[i] = grid;
        // Both models are made once and kept for the life of the window; changing the view only
        // swaps which of them the grid shows.
        m_details[i] = new TableRowsModel(*m_db, this);
        m_totals[i] = new db::WatchedItemModel(this);
        const EntryKind kind = kindAtIndex(i);
        // A non-empty sjjd marks the heading row of an entry. The same test is used for the row's
        // text below and in currentId.
        m_details[i]->rowColour = [this, i](int r) {
            return m_details[i]->value(r, "sjjd").toString().isEmpty() ? QColor() : kHeaderRow;
        };
        // Column 1 holds the account number. On a heading row it shows the entry number instead,
        // so bh 3 reads 第3号.
        m_details[i]->displayOverride = [this, i](int r, int c) -> QVariant {
            if (c == 1 && !m_details[i]->value(r, "sjjd").toString().isEmpty())
                return QStringLiteral("第%1号").arg(m_details[i]->value(r, "bh").toInt());
            return {};
        };
        // Edits of stored entries change the totals.
        connect(m_details[i], &TableRowsModel::edited, this, [this] { m_store.markStale(); });
        grid->setPopupMenu([this, kind, grid](QMenu &menu) {
            // The menu owns the dataset, which goes away with it. The query is built inside the
            // callback, so it follows the 调整 box as it stands at that moment.
            auto *dataset = new db::QueryModel(&menu);
            dataset->setQuery(m_db,
                              "SELECT sjjd AS 分录来源, kmbh AS 科目编号, kmmc AS 科目名称, jf AS 借调整, df AS 贷调整, "
                              "yn AS 是否调整 FROM " +
                                  EntryStore::storedTable(kind) + " WHERE yn = ?1 ORDER BY bh, bh1, bh2, bh3",
                              {m_adopted->isChecked() ? QStringLiteral("调整") : QStringLiteral("不调整")});
            app::addCopyAndSendActions(menu, grid, dataset, m_db,
                                       {app::CopyAndSendItem::Copy, app::CopyAndSendItem::SaveIntermediate,
                                        app::CopyAndSendItem::SendToPaper, app::CopyAndSendItem::SaveTemporaryPaper},
                                       QStringLiteral("查询"));
            menu.addSeparator();
            // Both handlers look up the current row themselves and do nothing in the summary view
            // or without a current row.
            menu.addAction(QStringLiteral("删除一条分录"), this, [this, kind] { deleteLine(kind); });
            menu.addAction(QStringLiteral("删除一组分录"), this, [this, kind] { deleteEntry(kind); });
        });
    }

    m_store.ensureSettings();
    // The box is filled before its handler is connected, and setChecked does not emit clicked in
    // any case, so showing the saved choice neither writes it back nor switches to the summary.
    m_levelOne->setChecked(m_store.levelOne());
    connect(m_detail, &QRadioButton::clicked, this, &Tzbbf5::showDetail);
    connect(m_summary, &QRadioButton::clicked, this, &Tzbbf5::showSummary);
    connect(m_levelOne, &QCheckBox::clicked, this, &Tzbbf5::levelOneClicked);
    connect(m_adopted, &QCheckBox::clicked, this, &Tzbbf5::adoptedClicked);
    // Comes last because it needs the grids, models and note boxes of both kinds.
    showDetail();
}

ui::DataGrid *Tzbbf5::grid(EntryKind kind) const
{
    return m_grids[kindIndex(kind)];
}

QPlainTextEdit *Tzbbf5::memo(EntryKind kind) const
{
    return m_memos[kindIndex(kind)];
}

void Tzbbf5::showDetail()
{
    // Cleared before the lists are filled, because fillDetail ends in showNote, which leaves the
    // note blank while the flag is set.
    m_inSummary = false;
    m_detail->setChecked(true);
    fillDetail(EntryKind::Adjusting);
    fillDetail(EntryKind::Reclassifying);
}

// Rereads one kind and sets the grid up afresh, since fillSummary leaves it with other columns,
// widths and formats and a hidden note box.
void Tzbbf5::fillDetail(EntryKind kind)
{
    const int i = kindIndex(kind);
    using C = TableRowsModel::Column;
    const QString table = EntryStore::storedTable(kind);
    // The order of the columns matters: the first six are shown, column 1 carries the entry
    // number, and columns 3 and 4 are formatted as amounts. The hidden ones are still read by name
    // for the note and for deletions.
    m_details[i]->setSource(table,
                            {C{"sjjd", QStringLiteral("分录来源")}, C{"kmbh", QStringLiteral("科目编号"), true},
                             C{"kmmc", QStringLiteral("科目名称"), true},
                             C{"jf", QStringLiteral("借调整"), true, true}, C{"df", QStringLiteral("贷调整"), true, true},
                             C{"yn", QStringLiteral("是否调整")}, C{"bookname", "bookname"}, C{"sheetname", "sheetname"},
                             C{"sm", "sm"}, C{"bh", "bh"}, C{"bh1", "bh1"}, C{"bh2", "bh2"}, C{"bh3", "bh3"}},
                            table + " WHERE yn = ?1 ORDER BY bh, bh1, bh2, bh3",
                            {m_adopted->isChecked() ? QStringLiteral("调整") : QStringLiteral("不调整")});
    ui::DataGrid *g = m_grids[i];
    g->setModel(m_details[i]);
    const int widths[] = {60, 120, 120, 120, 120, 70};
    // 13 is the length of the column list above. A new column needs this bound changed, and a new
    // visible one also needs a width and a higher limit than 6.
    for (int c = 0; c < 13; ++c) {
        g->view()->setColumnHidden(c, c >= 6);
        if (c < 6)
            g->view()->setColumnWidth(c, widths[c]);
    }
    g->setColumnFormat(3, QStringLiteral("#,##0.00"));
    g->setColumnFormat(4, QStringLiteral("#,##0.00"));
    g->setFooterVisible(false);
    g->widenToContents(0);  // the phase the entry comes from
    // The memo's parent is its group box, so the frame and title come back along with the text.
    m_memos[i]->parentWidget()->setVisible(true);
    // A Qt view gets a new selection model along with a new model, so this connection has to
    // follow setModel.
    connect(g->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, kind] { showNote(kind); });
    showNote(kind);
}

// In the summary the grid's current row counts totals and not entries. Looking it up in m_details
// would bring up the note of an unrelated line, so the text is left empty.
void Tzbbf5::showNote(EntryKind kind)
{
    const int i = kindIndex(kind);
    const QModelIndex c = m_grids[i]->view()->currentIndex();
    m_memos[i]->setPlainText(c.isValid() && !m_inSummary ? m_details[i]->value(c.row(), "sm").toString().trimmed()
                                                          : QString());
}

void Tzbbf5::showSummary()
{
    m_inSummary = true;
    m_summary->setChecked(true);
    for (int i = 0; i < 2; ++i)
        fillSummary(kindAtIndex(i), true);
}

// Totals are calculated when compute is set or when entries marked 不调整 are wanted. Only with
// compute false and the box checked are they read from ztzfl1, or from ztzfl1cfl for reclassifying
// entries.
void Tzbbf5::fillSummary(EntryKind kind, bool compute)
{
    const int i = kindIndex(kind);
    const bool reclass = kind == EntryKind::Reclassifying;
    QVector<AccountTotal> totals;
    try {
        if (compute || !m_adopted->isChecked())
            totals = summaryTotals(*m_db, reclass, m_adopted->isChecked());
        else
            for (const QVariantList &r : m_db->rows(QStringLiteral("SELECT kmbh, kmmc, jf, df FROM %1 ORDER BY bh, kmbh")
                                                        .arg(reclass ? "ztzfl1cfl" : "ztzfl1")))
                totals.append({r[0].toString(), r[1].toString(), r[2].toDouble(), r[3].toDouble()});
    } catch (const db::DbError &e) {
        // After the message the grid is still rebuilt from what totals holds, so figures from an
        // earlier fill do not stay on screen.
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    db::WatchedItemModel *m = m_totals[i];
    m->clear();
    m->read(*m_db, {EntryStore::storedTable(kind), QString::fromLatin1(reclass ? "ztzfl1cfl" : "ztzfl1")});
    // clear() on a standard item model removes the headings too, so they are set again on each
    // fill.
    m->setHorizontalHeaderLabels({QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("借调整"),
                                  QStringLiteral("贷调整")});
    for (const AccountTotal &t : totals) {
        QList<QStandardItem *> row = {new QStandardItem(t.kmbh), new QStandardItem(t.kmmc), new QStandardItem,
                                      new QStandardItem};
        // The amounts are stored as numbers and not as text, which leaves their formatting to the
        // column formats set below.
        row[2]->setData(t.jf, Qt::DisplayRole);
        row[3]->setData(t.df, Qt::DisplayRole);
        // Standard items are editable by default, and a total has no single stored line that an
        // edit could go to.
        for (QStandardItem *item : row)
            item->setEditable(false);
        m->appendRow(row);
    }
    ui::DataGrid *g = m_grids[i];
    g->setModel(m);
    const int widths[] = {120, 220, 120, 120};
    for (int c = 0; c < 4; ++c) {
        g->view()->setColumnHidden(c, false);
        g->view()->setColumnWidth(c, widths[c]);
    }
    // The amounts stand one column further left than in the detail view, which has the source
    // column in front.
    g->setColumnFormat(2, QStringLiteral("#,##0.00"));
    g->setColumnFormat(3, QStringLiteral("#,##0.00"));
    // Totals have no note, so the whole group box is hidden and the grid can take its width.
    m_memos[i]->parentWidget()->setVisible(false);
}

void Tzbbf5::levelOneClicked()
{
    // Saved before showSummary, so the totals are recalculated with the new choice already stored.
    // A click in the detail view also switches to the summary.
    m_store.setLevelOne(m_levelOne->isChecked());
    showSummary();
}

// Keeps the current view. In the summary, checking the box reads the stored totals and unchecking
// it calculates them.
void Tzbbf5::adoptedClicked()
{
    if (m_inSummary) {
        fillSummary(EntryKind::Adjusting, false);
        fillSummary(EntryKind::Reclassifying, false);
    } else {
        showDetail();
    }
}

// Identifies the current detail row: bh, bh1 and bh2 name the entry, bh3 the line within it. On
// false the output arguments are untouched, so callers must test the result before using them.
bool Tzbbf5::currentId(EntryKind kind, EntryId &id, int &bh3, bool &header) const
{
    const int i = kindIndex(kind);
    const QModelIndex c = m_grids[i]->view()->currentIndex();
    if (m_inSummary || !c.isValid())
        return false;
    const TableRowsModel *m = m_details[i];
    id = {m->value(c.row(), "bh").toInt(), m->value(c.row(), "bh1").toInt(), m->value(c.row(), "bh2").toInt()};
    bh3 = m->value(c.row(), "bh3").toInt();
    header = !m->value(c.row(), "sjjd").toString().isEmpty();
    return true;
}

void Tzbbf5::deleteLine(EntryKind kind)
{
    EntryId id;
    int bh3 = 0;
    bool header = false;
    // A heading row is refused here; it can only go together with its entry, through deleteEntry.
    if (!currentId(kind, id, bh3, header) || header)
        return;
    m_store.deleteLine(kind, id, bh3);
    fillDetail(kind);
}

void Tzbbf5::deleteEntry(EntryKind kind)
{
    EntryId id;
    int bh3 = 0;
    bool header = false;
    // Any line of the entry will do, the heading included, as bh3 is not used. toInt() turns an
    // empty number into 0, so a row without an entry number deletes nothing.
    if (!currentId(kind, id, bh3, header) || id.bh <= 0)
        return;
    m_store.deleteEntry(kind, id);
    fillDetail(kind);
}

} // namespace ad::reports
