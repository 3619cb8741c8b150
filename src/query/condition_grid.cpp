/*
 * Shows and edits the saved conditions of one query target, together with a list of fields that
 * can be dragged into them. FieldPalette reads its fields from zfind2v2 and hands over the display
 * name as drag text; ConditionGrid takes that text in its event filter, writes a new row through
 * the condition list functions and reloads. A cell edit goes from the delegate into the model,
 * whose cellChanged signal makes edited() write that one column to zfind3v2. Both widgets hold
 * m_loading true while they fill themselves, because filling raises the same signals as a user's
 * edit.
 */
#include "query/condition_grid.h"

#include "platform/ui/dialogs.h"
#include "query/condition_list.h"

#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QStyledItemDelegate>

namespace ad::query {

namespace {

// Condition list columns and the zfind3v2 field each edits.
const char *const kConditionFields[] = {"andor", "kh1", "zdnamec", "zdtj", "zdtjvalue", "kh2"};

} // namespace

PickListDelegate::PickListDelegate(std::function<QStringList(const QModelIndex &)> items, bool editable,
                                   QObject *parent)
    : QStyledItemDelegate(parent), m_items(std::move(items)), m_editable(editable)
{
}

QWidget *PickListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    // An empty list selects the base class's editor, which is how the value column gets plain text
    // entry.
    const QStringList items = m_items(index);
    if (items.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *box = new QComboBox(parent);
    box->setEditable(m_editable);
    box->addItems(items);
    return box;
}

void PickListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The cast tells which editor createEditor made. An editable box takes text that is not in its
    // list, so a stored operator or field name missing from the entries is still shown and not
    // replaced.
    if (auto *box = qobject_cast<QComboBox *>(editor))
        box->setCurrentText(index.data().toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void PickListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor))
        model->setData(index, box->currentText());
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

FieldPalette::FieldPalette(QWidget *parent) : QListWidget(parent)
{
    // itemChanged also fires while setTarget sets flags and ticks; without the m_loading test,
    // filling the list would write the ticks straight back to the database.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_loading)
            storeTick(item);
    });
}

void FieldPalette::setTarget(db::DatabasePtr db, const QString &knamec, int klx)
{
    m_db = std::move(db);
    m_knamec = knamec;
    m_klx = klx;
    m_loading = true;
    clear();
    if (m_db && !knamec.isEmpty())
        for (const auto &v : m_db->rows("SELECT showyn, zdnamec FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 "
                                        "ORDER BY zdbh",
                                        {knamec, klx})) {
            auto *item = new QListWidgetItem(v[1].toString(), this);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            item->setCheckState(v[0].toString() == QStringLiteral("是") ? Qt::Checked : Qt::Unchecked);
        }
    m_loading = false;
}

void FieldPalette::storeTick(QListWidgetItem *item)
{
    if (!m_db)
        return;
    try {
        m_db->execute("UPDATE zfind2v2 SET showyn = ?1 WHERE knamec = ?2 AND klx = ?3 AND zdnamec = ?4",
                      {item->checkState() == Qt::Checked ? QStringLiteral("是") : QStringLiteral("否"), m_knamec,
                       m_klx, item->text()});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    emit shownChanged();
}

// Only the first item's name travels, so one drag makes at most one condition. With no items the
// data has no text, and the grid's drop handler turns it down.
QMimeData *FieldPalette::mimeData(const QList<QListWidgetItem *> &items) const
{
    auto *data = new QMimeData;
    if (!items.isEmpty())
        data->setText(items.first()->text());
    return data;
}

ConditionGrid::ConditionGrid(QWidget *parent) : QTableWidget(0, 7, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("与/或"), QStringLiteral("括弧"), QStringLiteral("字段名称"), QStringLiteral("条件"),
                               QStringLiteral("值"), QStringLiteral("括弧"), "bh"});
    const int widths[] = {40, 30, 110, 80, 120, 30};
    for (int c = 0; c < 6; ++c)
        setColumnWidth(c, widths[c]);
    // bh is kept as a hidden cell so that a list row can be traced to its database row; it need
    // not match the row's position, since deletes leave gaps.
    setColumnHidden(kBhColumn, true);
    verticalHeader()->hide();
    // Field names, and the operator words of the row's field.
    setItemDelegate(new PickListDelegate(
        [this](const QModelIndex &index) {
            if (index.column() == 2)
                return m_db ? targetFieldNames(*m_db, m_knamec, m_klx) : QStringList();
            // The choice follows the field name in column 2 of the same row, so a row for 金额
            // offers PPS but not 含.
            if (index.column() == 3)
                return operatorsForField(index.siblingAtColumn(2).data().toString());
            return QStringList();
        },
        true, this));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Drag events reach the viewport, not the grid itself, so they are caught there before the
    // table's own drop handling.
    viewport()->installEventFilter(this);
    connect(this, &QTableWidget::cellChanged, this, &ConditionGrid::edited);
}

void ConditionGrid::setTarget(db::DatabasePtr db, const QString &knamec, int klx)
{
    m_db = std::move(db);
    m_knamec = knamec;
    m_klx = klx;
    reload();
}

void ConditionGrid::clearTarget()
{
    m_knamec.clear();
    m_klx = -1;
    reload();
}

void ConditionGrid::reload()
{
    m_loading = true;
    setRowCount(0);
    if (m_db && !m_knamec.isEmpty()) {
        const QVector<ConditionRow> rows = conditionRows(*m_db, m_knamec, m_klx);
        setRowCount(rows.size());
        auto box = [](bool ticked, const QString &glyph) {
            auto *item = new QTableWidgetItem(ticked ? glyph : QString());
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            return item;
        };
        for (int r = 0; r < rows.size(); ++r) {
            const ConditionRow &c = rows[r];
            // The box says and (ticked) or or.
            setItem(r, 0, box(c.andor.compare("and", Qt::CaseInsensitive) == 0, QString()));
            setItem(r, 1, box(c.kh1 == "1", "("));
            setItem(r, 2, new QTableWidgetItem(c.zdnamec));
            setItem(r, 3, new QTableWidgetItem(c.zdtj));
            setItem(r, 4, new QTableWidgetItem(c.zdtjvalue));
            setItem(r, 5, box(c.kh2 == "1", ")"));
            setItem(r, kBhColumn, new QTableWidgetItem(QString::number(c.bh)));
        }
    }
    m_loading = false;
}

int ConditionGrid::bhOfRow(int row) const
{
    QTableWidgetItem *bh = row < 0 ? nullptr : item(row, kBhColumn);
    return bh ? bh->text().toInt() : 0;
}

void ConditionGrid::edited(int row, int column)
{
    if (m_loading || column >= kBhColumn || m_knamec.isEmpty())
        return;
    QTableWidgetItem *cell = item(row, column);
    QString value;
    switch (column) {
    case 0:
        value = cell->checkState() == Qt::Checked ? "and" : "or";
        break;
    case 1:
    case 5:
        value = cell->checkState() == Qt::Checked ? "1" : "0";
        break;
    default:
        value = cell->text();
    }
    try {
        // The column number indexes kConditionFields, so that array must stay in step with the
        // header labels: column 3 writes zdtj.
        updateCondition(*m_db, m_knamec, m_klx, bhOfRow(row), QLatin1String(kConditionFields[column]), value);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // A bracket cell repeats its tick as a glyph: ticking column 1 stores "1" and shows "(".
    // setText raises cellChanged again, and m_loading stops that from running the update a second
    // time.
    if (column == 1 || column == 5) {
        m_loading = true;
        cell->setText(value == "1" ? (column == 1 ? "(" : ")") : QString());
        m_loading = false;
    }
}

void ConditionGrid::dropField(const QString &zdnamec, int dropBh)
{
    if (!m_db || m_knamec.isEmpty() || zdnamec.isEmpty())
        return;
    try {
        if (dropBh > 0)
            insertConditionBefore(*m_db, m_knamec, m_klx, fieldCondition(zdnamec), dropBh);
        else
            appendCondition(*m_db, m_knamec, m_klx, fieldCondition(zdnamec));
        // An insert renumbers the later rows, so the hidden bh cells are stale until the list is
        // read again.
        reload();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

int ConditionGrid::bhAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    // Column 0 alone marks an insert position; over other columns or below the last row the result
    // is 0.
    return index.isValid() && index.column() == 0 ? bhOfRow(index.row()) : 0;
}

bool ConditionGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != viewport())
        return QTableWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (!dynamic_cast<FieldPalette *>(e->source()) && !e->mimeData()->hasText())
            return false;
        // m_dropBh keeps the last row whose first column was passed over. Moving on to other
        // columns does not clear it, so Drop tests the position again.
        if (const int bh = bhAt(e->position().toPoint()))
            m_dropBh = bh;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        if (!e->mimeData()->hasText())
            return false;
        // Before the row only when it fell on that row's first column.
        const bool onFirstColumn = bhAt(e->position().toPoint()) > 0;
        const QString field = e->mimeData()->text();
        e->acceptProposedAction();
        // With rows 1, 2 and 3, a drop on the first column of row 2 gives the new condition bh 2
        // and turns the old 2 and 3 into 3 and 4; a drop elsewhere gives the new one bh 4.
        dropField(field, onFirstColumn ? m_dropBh : 0);
        return true;
    }
    default:
        return false;
    }
}

} // namespace ad::query
