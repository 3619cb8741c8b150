/*
 * Edits one stored method through two grids, writing each change to the database as it is made, so
 * closing the dialog neither saves nor undoes anything. FormShow has to run first, because it sets
 * m_target and m_fields, on which the field grid, the pick list and the drops depend. Typing and
 * ticking arrive through cellChanged and update single columns, while drops, deletions and the two
 * helper dialogs change the table and then rebuild the condition grid with zShow1. The loaders and
 * the edit handlers share m_loading, which keeps cells set by code from being written back. A
 * hidden rowid column ties a condition row on screen to its database row.
 */
#include "query/method_editor.h"

#include "app/account_picker.h"
#include "app/app_state.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/dialogs.h"
#include "query/condition_grid.h"
#include "query/condition_list.h"
#include "query/method_dialogs.h"
#include "query/sampling_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace ad::query {

namespace {

// Indexed by grid column, so the order must match the header labels and the cells set in zShow1:
// an edit in column 4 updates zdtjvalue. The rowid column lies past the end of this array, which
// is why conditionEdited turns it away.
const char *const kColumns[] = {"andor", "kh1", "zdnamec", "zdtj", "zdtjvalue", "kh2"};
constexpr int kRowidColumn = 6;
// The drag source and the drop handler must use the same format string, or a dragged field is not
// recognised on the condition grid.
const QString kFieldFormat = QStringLiteral("application/x-auditdesk-method-field");
const QStringList kOperators = {"=",  ">",   ">=",  "<",  "<=", "<>", "长度", "区间", "月份",
                                "级次", "PPS", "象", "不象", "含", "不含", "空", "不空"};

// Leaves out ItemIsEditable, so the cell can be ticked but not typed into, and shows the glyph
// only while ticked. The table takes ownership once the item is passed to setItem.
QTableWidgetItem *box(bool ticked, const QString &glyph)
{
    auto *item = new QTableWidgetItem(ticked ? glyph : QString());
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

Tzsjffkf2::Tzsjffkf2(db::DatabasePtr project, QString name, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_name(std::move(name))
{
    setObjectName("zsjffkf2");
    setWindowTitle(QStringLiteral("审计方法设置"));
    auto *split = new QSplitter(Qt::Horizontal, this);
    DBGridEh1 = new QTableWidget(0, 7, split);
    DBGridEh1->setObjectName("DBGridEh1");
    DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("与/或"), QStringLiteral("括弧"), QStringLiteral("字段名称"),
                                          QStringLiteral("条件"), QStringLiteral("值"), QStringLiteral("括弧"),
                                          "rowid"});
    // Wide enough for the titles and the bracket glyphs in our font.
    const int widths[] = {48, 40, 100, 48, 100, 40};
    for (int c = 0; c < 6; ++c)
        DBGridEh1->setColumnWidth(c, widths[c]);
    DBGridEh1->setColumnHidden(kRowidColumn, true);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->setItemDelegate(new PickListDelegate(
        [this](const QModelIndex &index) {
            // Looked up each time the delegate asks, so the list that FormShow loads after
            // construction is the one offered. Columns other than field name and operator get an
            // empty list.
            return index.column() == 2 ? m_fields : index.column() == 3 ? kOperators : QStringList();
        },
        false, this));
    DBGridEh1->setAcceptDrops(true);
    DBGridEh1->viewport()->setAcceptDrops(true);
    // In an item view the viewport receives the drag and drop events, not the table itself, so the
    // filter has to sit there.
    DBGridEh1->viewport()->installEventFilter(this);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QTableWidget::cellChanged, this, &Tzsjffkf2::conditionEdited);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Comes before the menu opens because its actions work on the grid's chosen row and are
        // not given the click position.
        ui::takeRowAt(DBGridEh1, pos);
        QMenu menu(this);
        fillConditionMenu(menu);
        menu.exec(DBGridEh1->viewport()->mapToGlobal(pos));
    });

    DBGridEh2 = new DragTable(3, kFieldFormat, 0, split);
    DBGridEh2->setObjectName("DBGridEh2");
    DBGridEh2->setHorizontalHeaderLabels({QStringLiteral("字段名称"), QStringLiteral("显示"), "zdbh"});
    DBGridEh2->setColumnWidth(0, 100);
    DBGridEh2->setColumnWidth(1, 20);
    DBGridEh2->setColumnHidden(2, true);
    DBGridEh2->horizontalHeader()->setStretchLastSection(true);
    DBGridEh2->verticalHeader()->hide();
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(DBGridEh2, &QTableWidget::cellChanged, this, &Tzsjffkf2::fieldEdited);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(split);
    resize(760, 420);
}

bool Tzsjffkf2::FormShow()
{
    try {
        m_target = MethodLibrary(*m_db).target(m_name);
        if (!m_target.valid()) {
            ui::Dialogs::information(QStringLiteral("审计方法“%1”没有条件").arg(m_name), QStringLiteral("信息"), this);
            return false;
        }
        // A method can name a table that this project does not have. The result is still true
        // here, so the caller shows the dialog and the queued reject then ends it; the grids are
        // not filled on this path.
        if (m_db->scalar("SELECT COUNT(*) FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2", {m_target.kname,
                                                                                          m_target.klx})
                .toLongLong() == 0) {
            ui::Dialogs::information(QStringLiteral("没有相应库"), QStringLiteral("信息"), this);
            QApplication::restoreOverrideCursor();
            // Closed from the event loop once the dialog runs, without the user.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return true;
        }
        m_fields = targetFieldNames(*m_db, m_target.kname, m_target.klx);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
        return false;
    }
    // Outside the try block because both loaders report their own database errors; a failed load
    // still lets the dialog open.
    zShow1();
    zshow2();
    return true;
}

void Tzsjffkf2::zShow1()
{
    // setItem emits cellChanged for the cells filled below, and without this flag conditionEdited
    // would write each loaded value straight back.
    m_loading = true;
    // Read before the rows are removed, since emptying the grid loses the current row.
    const int keep = DBGridEh1->currentRow();
    DBGridEh1->setRowCount(0);
    try {
        const QVector<MethodCondition> rows = MethodLibrary(*m_db).conditions(m_name);
        DBGridEh1->setRowCount(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            const MethodCondition &c = rows[r];
            // Case is ignored, and whatever is not "and", a null included, appears unticked and so
            // reads as "or".
            DBGridEh1->setItem(r, 0, box(c.andor.compare("and", Qt::CaseInsensitive) == 0, QString()));
            DBGridEh1->setItem(r, 1, box(c.kh1 == "1", "("));
            DBGridEh1->setItem(r, 2, new QTableWidgetItem(c.zdnamec));
            DBGridEh1->setItem(r, 3, new QTableWidgetItem(c.zdtj));
            DBGridEh1->setItem(r, 4, new QTableWidgetItem(c.zdtjvalue));
            DBGridEh1->setItem(r, 5, box(c.kh2 == "1", ")"));
            DBGridEh1->setItem(r, kRowidColumn, new QTableWidgetItem(QString::number(c.rowid)));
        }
        // Stays near the former row: with row 4 current and four rows left after a deletion, the
        // clamp gives row 3. With no current row, -1 becomes 0.
        if (!rows.isEmpty())
            DBGridEh1->setCurrentCell(std::clamp(keep, 0, int(rows.size()) - 1), 2);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    m_loading = false;
}

void Tzsjffkf2::zshow2()
{
    m_loading = true;
    DBGridEh2->setRowCount(0);
    try {
        const QVector<QVariantList> rows =
            m_db->rows("SELECT zdnamec, showyn, zdbh FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 ORDER BY zdbh",
                       {m_target.kname, m_target.klx});
        DBGridEh2->setRowCount(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            auto *name = new QTableWidgetItem(rows[r].value(0).toString());
            // The name is the key that fieldEdited puts in its WHERE clause, so it must not be
            // changed in the grid.
            name->setFlags(name->flags() & ~Qt::ItemIsEditable);
            DBGridEh2->setItem(r, 0, name);
            DBGridEh2->setItem(r, 1, box(rows[r].value(1).toString() == QStringLiteral("是"), QString()));
            DBGridEh2->setItem(r, 2, new QTableWidgetItem(rows[r].value(2).toString()));
        }
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    m_loading = false;
}

qint64 Tzsjffkf2::rowidOf(int row) const
{
    // Yields 0 for no row or a missing cell. Callers pass that to requireChosen as "nothing
    // chosen", as SQLite numbers its rows from 1 by itself.
    const QTableWidgetItem *item = row < 0 ? nullptr : DBGridEh1->item(row, kRowidColumn);
    return item ? item->text().toLongLong() : 0;
}

void Tzsjffkf2::conditionEdited(int row, int column)
{
    if (m_loading || column >= kRowidColumn)
        return;
    // Typed columns are stored as their text, whereas the tick columns are stored from the check
    // state: and/or in column 0, 1/0 for the brackets.
    QTableWidgetItem *cell = DBGridEh1->item(row, column);
    QString value = cell->text();
    if (column == 0)
        value = cell->checkState() == Qt::Checked ? "and" : "or";
    else if (column == 1 || column == 5)
        value = cell->checkState() == Qt::Checked ? "1" : "0";
    try {
        MethodLibrary(*m_db).updateCondition(rowidOf(row), QLatin1String(kColumns[column]), value);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    // The bracket glyph has to follow the tick. setText emits cellChanged synchronously, so the
    // flag around it stops this handler from entering itself again.
    if (column == 1 || column == 5) {
        m_loading = true;
        cell->setText(value == "1" ? (column == 1 ? "(" : ")") : QString());
        m_loading = false;
    }
}

void Tzsjffkf2::fieldEdited(int row, int column)
{
    if (m_loading || column != 1)
        return;
    const QString shown = DBGridEh2->item(row, 1)->checkState() == Qt::Checked ? QStringLiteral("是") : QStringLiteral("否");
    try {
        // Keyed by table, klx and field with no method name, so the setting belongs to the
        // project's table and is shared by the methods that use it.
        m_db->execute("UPDATE zfind2v2 SET showyn = ?1 WHERE knamec = ?2 AND klx = ?3 AND zdnamec = ?4",
                      {shown, m_target.kname, m_target.klx, DBGridEh2->item(row, 0)->text()});
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
}

void Tzsjffkf2::dropField(const QString &zdnamec, int row)
{
    if (zdnamec.isEmpty() || !m_target.valid())
        return;
    ui::enterOpenEditor(DBGridEh1);
    try {
        MethodLibrary library(*m_db);
        // The grid holds no bh1, so the row is matched by rowid to find it. With stored positions
        // 1, 2 and 5, a drop on the third row gives 5; 0 means append, also when the row has since
        // gone.
        int before = 0;
        if (row >= 0)
            for (const MethodCondition &c : library.conditions(m_name))
                if (c.rowid == rowidOf(row))
                    before = c.bh1;
        // Refusals arrive as MethodError and database trouble as DbError, hence the wider catch
        // below.
        library.dropField(m_name, m_target, zdnamec, before);
    } catch (const std::exception &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
}

bool Tzsjffkf2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != DBGridEh1->viewport())
        return QDialog::eventFilter(watched, event);
    return DragTable::takeDrop(event, kFieldFormat, [this](const QString &field, const QPoint &at) {
        // A drop below the last row gives an invalid index, which counts as appending, as does a
        // drop on a column other than the first.
        const QModelIndex cell = DBGridEh1->indexAt(at);
        dropField(field, cell.isValid() && cell.column() == 0 ? cell.row() : -1);
    });
}

void Tzsjffkf2::N1Click()
{
    const qint64 rowid = rowidOf(ui::chosenRowNumber(DBGridEh1));
    if (!ui::requireChosen(rowid, QStringLiteral("要删除的条件"), this))
        return;
    try {
        MethodLibrary(*m_db).deleteCondition(rowid);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
}

void Tzsjffkf2::setCurrentValue(const QString &column, const QString &value)
{
    try {
        // The column must be one that updateCondition accepts; otherwise its DbError is reported
        // here and the reload shows the stored value.
        MethodLibrary(*m_db).updateCondition(rowidOf(ui::chosenRowNumber(DBGridEh1)), column, value);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
}

void Tzsjffkf2::N2Click()
{
    ui::enterOpenEditor(DBGridEh1);
    if (!ui::requireChosen(rowidOf(ui::chosenRowNumber(DBGridEh1)), QStringLiteral("条件"), this))
        return;
    Tzfindf3 dialog(this);
    dialog.exec();
    // Abandoned, or no error allowed: the row stays as it was.
    if (dialog.condition().isEmpty())
        return;
    try {
        MethodLibrary library(*m_db);
        const qint64 rowid = rowidOf(ui::chosenRowNumber(DBGridEh1));
        // Operator and value are committed together, so PPS is not stored beside a value meant for
        // the former operator.
        db::Transaction tx(*m_db);
        library.updateCondition(rowid, "zdtj", QStringLiteral("PPS"));
        library.updateCondition(rowid, "zdtjvalue", dialog.condition());
        tx.commit();
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
}

void Tzsjffkf2::N3Click()
{
    ui::enterOpenEditor(DBGridEh1);
    if (!ui::requireChosen(rowidOf(ui::chosenRowNumber(DBGridEh1)), QStringLiteral("条件"), this))
        return;
    // The picker's answer is read from this shared variable. Without clearing it, closing the
    // picker with no choice would store the account of an earlier pick.
    app::AccountChoice::lkm_kmbh.clear();
    {
        app::Tlkmf picker(m_db, app::state().workpath, this);
        picker.exec();
    }
    if (!app::AccountChoice::lkm_kmbh.isEmpty())
        setCurrentValue("zdtjvalue", app::AccountChoice::lkm_kmbh);
}

void Tzsjffkf2::fillConditionMenu(QMenu &menu)
{
    menu.addAction(QStringLiteral("删除条件"), this, [this] { N1Click(); })->setObjectName("N1");
    menu.addAction(QStringLiteral("PPS参数设置"), this, [this] { N2Click(); })->setObjectName("N2");
    menu.addAction(QStringLiteral("科目浏览"), this, [this] { N3Click(); })->setObjectName("N3");
}

void Tzsjffkf2::done(int result)
{
    // QDialog's accept and reject both end in done, so open editors in either grid are dealt with
    // on both ways out, while the grids still exist.
    ui::enterOpenEditor(DBGridEh1);
    ui::enterOpenEditor(DBGridEh2);
    QDialog::done(result);
}

} // namespace ad::query
