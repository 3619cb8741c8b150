/*
 * Shows the first-level index list in a two-column grid and lets the user move one row at a time.
 * The first show event runs rebuildIndexLists, puts its counts in the label and fills the grid
 * through showList. That method also fills m_rowids, which move relies on to turn a grid row into
 * a database row. After a move the list is read again from the table, so the grid follows what was
 * stored.
 */
#include "fetch/dialogs/index_list_dialog.h"

#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::fetch {

Tzbbf14::Tzbbf14(db::Database &project, QWidget *parent) : QDialog(parent), m_db(project)
{
    setObjectName("Tzbbf14");
    setWindowTitle(QStringLiteral("一级索引号制作"));
    setModal(true);
    DBGrid1 = new QTableWidget(0, 2, this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("审计阶段"), QStringLiteral("审计项")});
    DBGrid1->setColumnWidth(0, 140);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Button1 = new QPushButton(QStringLiteral("位置上移"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QStringLiteral("位置下移"), this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &Tzbbf14::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tzbbf14::Button2Click);
    m_summary = new QLabel(this);
    m_summary->setObjectName("Label1");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *l = new QVBoxLayout(this);
    l->addWidget(DBGrid1, 1);
    l->addLayout(buttons);
    resize(460, 420);
}

void Tzbbf14::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is hidden and shown again; the flag keeps the
    // rebuild to the first one.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// A failed rebuild is reported and leaves m_report and the label as they were; the list is still
// shown from what the table holds.
void Tzbbf14::FormShow()
{
    try {
        m_report = rebuildIndexLists(m_db);
        m_summary->setText(QStringLiteral("底稿%1项，已有索引%2项，新增一级索引%3项")
                               .arg(m_report.allPairs)
                               .arg(m_report.indexedPairs)
                               .arg(m_report.appended));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    showList(0);
}

// Entry r of m_rowids belongs to grid row r, so both are cleared and refilled together. Sorting by
// rowid after bh gives rows with equal numbers a stable order.
void Tzbbf14::showList(int currentRow)
{
    DBGrid1->setRowCount(0);
    m_rowids.clear();
    const auto rows = m_db.rows("SELECT rowid, sjjdname, bookname FROM zsjsyhk1 ORDER BY bh, rowid");
    DBGrid1->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        m_rowids << rows[r][0].toLongLong();
        DBGrid1->setItem(r, 0, new QTableWidgetItem(rows[r][1].toString()));
        DBGrid1->setItem(r, 1, new QTableWidgetItem(rows[r][2].toString()));
    }
    // The wanted row is clamped to the list: row 5 of a three-row list selects row 2.
    if (!rows.isEmpty())
        DBGrid1->setCurrentCell(qBound(0, currentRow, int(rows.size()) - 1), 0);
}

void Tzbbf14::move(int step)
{
    const int row = ui::chosenRowNumber(DBGrid1);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要移动的行"), this))
        return;
    const int other = row + step;
    // Row 0 moved up gives -1 and the last row moved down gives the list size; swapItemsAt needs
    // both indexes in range, so this check must come first.
    if (!ui::requireMovable(other, int(m_rowids.size()), this))
        return;
    try {
        // Renumber the whole list in its shown order with the two swapped,
        // so that rows without a number or with equal numbers move too.
        QVector<qint64> order = m_rowids;
        // With rowids 7, 3, 9 shown, moving the last row up gives 7, 9, 3, stored as bh 1, 2, 3.
        // The swap is made in a copy, so a failed write leaves m_rowids matching the grid.
        order.swapItemsAt(row, other);
        db::Transaction tx(m_db);
        for (int i = 0; i < order.size(); ++i)
            m_db.execute("UPDATE zsjsyhk1 SET bh = ?1 WHERE rowid = ?2", {i + 1, order[i]});
        tx.commit();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    showList(other);
}

void Tzbbf14::Button1Click()
{
    move(-1);
}

void Tzbbf14::Button2Click()
{
    move(1);
}

} // namespace ad::fetch
