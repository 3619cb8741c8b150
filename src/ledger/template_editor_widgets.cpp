/*
 * Implements the two list widgets of the template editors, which display settings and report user
 * actions through callbacks without storing anything themselves. The grid is refilled as a whole,
 * carries a key per row in its first cell, and passes edits and drops on to its owner. The step
 * list routes check-box clicks through one toggle function, so a click and a direct call have the
 * same effect. Filling either widget does not call its callback.
 */
#include "ledger/template_editor_widgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>

namespace ad::ledger {

TemplateGrid::TemplateGrid(const QStringList &captions, QWidget *parent) : QTableWidget(0, captions.size(), parent)
{
    setHorizontalHeaderLabels(captions);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // setItem() and later data changes also raise itemChanged, so m_filling separates a refill
    // from a user's edit.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && edited)
            edited(item->row());
    });
}

void TemplateGrid::fill(const QVector<QStringList> &rows, const QVariantList &keys)
{
    m_filling = true;
    clearContents();
    setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columnCount(); ++c) {
            // value() yields an empty text when a row is shorter than the column count.
            auto *item = new QTableWidgetItem(rows[r].value(c));
            // The flags are set per cell here, so a change to the read-only columns or the edit
            // triggers shows only after the next fill.
            if (m_readOnly.contains(c) || editTriggers() == QAbstractItemView::NoEditTriggers)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == 0 && r < keys.size())
                item->setData(Qt::UserRole, keys[r]);
            setItem(r, c, item);
        }
    m_filling = false;
}

QString TemplateGrid::text(int row, int column) const
{
    const QTableWidgetItem *i = item(row, column);
    return i ? i->text().trimmed() : QString();
}

QVariant TemplateGrid::key(int row) const
{
    // A row filled without a key, or one that does not exist, gives an invalid QVariant.
    const QTableWidgetItem *i = item(row, 0);
    return i ? i->data(Qt::UserRole) : QVariant();
}

QStringList TemplateGrid::rowTexts(int row) const
{
    QStringList out;
    for (int c = 0; c < columnCount(); ++c)
        out << text(row, c);
    return out;
}

void TemplateGrid::locate(const QString &start)
{
    // Every text starts with an empty one, so without this check clearing the search would jump to
    // row 0.
    if (start.isEmpty())
        return;
    for (int r = 0; r < rowCount(); ++r)
        if (text(r, 0).startsWith(start)) {
            setCurrentCell(r, 0);
            return;
        }
}

void TemplateGrid::acceptDropsFrom(QWidget *source, std::function<void(int, int)> dropped,
                                   std::function<void(int)> hovering)
{
    m_source = source;
    m_dropped = std::move(dropped);
    m_hovering = std::move(hovering);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

bool TemplateGrid::fromSource(QDropEvent *event) const
{
    // The source is null for a drag from another application. A view's drag may also come from a
    // child of m_source, hence the tests on parent and ancestor.
    QObject *s = event->source();
    return m_source && (s == m_source || (s && s->parent() == m_source) ||
                        (s && m_source->isAncestorOf(qobject_cast<QWidget *>(s))));
}

void TemplateGrid::dragEnterEvent(QDragEnterEvent *event)
{
    if (fromSource(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TemplateGrid::dragMoveEvent(QDragMoveEvent *event)
{
    if (!fromSource(event)) {
        event->ignore();
        return;
    }
    // rowAt() gives -1 below the last row, so the callback must cope with that.
    if (m_hovering)
        m_hovering(rowAt(event->position().toPoint().y()));
    event->acceptProposedAction();
}

void TemplateGrid::dropEvent(QDropEvent *event)
{
    if (!fromSource(event)) {
        event->ignore();
        return;
    }
    // The rows change through the template store; the view is refilled.
    event->setDropAction(Qt::CopyAction);
    // accept() keeps the copy action just set, whereas acceptProposedAction() would put the
    // proposed one back. A move could make the source view remove its dragged rows.
    event->accept();
    const QPoint at = event->position().toPoint();
    if (m_dropped)
        m_dropped(rowAt(at.y()), columnAt(at.x()));
}

StepList::StepList(QWidget *parent) : QListWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void StepList::fill(const QStringList &captions, const QList<bool> &ticked)
{
    clear();
    for (int i = 0; i < captions.size(); ++i) {
        auto *item = new QListWidgetItem(captions[i], this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A missing tick counts as unticked. Setting the state here does not call toggled, which
        // only toggle() does.
        item->setCheckState(ticked.value(i) ? Qt::Checked : Qt::Unchecked);
    }
}

QString StepList::currentCaption() const
{
    return currentItem() ? currentItem()->text() : QString();
}

bool StepList::isTicked(const QString &caption) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == caption)
            return item(i)->checkState() == Qt::Checked;
    return false;
}

void StepList::selectCaption(const QString &caption)
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == caption)
            setCurrentRow(i);
}

void StepList::toggle(const QString &caption)
{
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem *it = item(i);
        if (it->text() != caption)
            continue;
        const bool on = it->checkState() != Qt::Checked;
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // The item becomes current before the callback, so currentCaption() already names the
        // toggled step there.
        setCurrentItem(it);
        if (toggled)
            toggled(caption, on);
    }
}

void StepList::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidgetItem *it = itemAt(event->position().toPoint());
    // Only the check-box strip ticks; Qt's own toggling is kept out.
    if (it && event->position().x() < 20) {
        // Returning without the base handler keeps Qt from flipping the box a second time. At x =
        // 19 the click ticks; at x = 20 it goes to the base class.
        toggle(it->text());
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

} // namespace ad::ledger
