#include "platform/ui/whole_column_view.h"

#include <QHeaderView>
#include <QScrollBar>

namespace ad::ui {

namespace {

// Row numbers that also hold the frozen columns' room: the table lays its
// cells out after the row titles, so the cells start at the frozen columns'
// right edge. The numbers are drawn in the left part, beside that room.
class RowTitles : public QHeaderView {
public:
    explicit RowTitles(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

    int room() const { return m_room; }
    bool setRoom(int room)
    {
        if (room == m_room)
            return false;
        m_room = room;
        updateGeometry();
        return true;
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        size.rwidth() += m_room;
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        QHeaderView::paintSection(painter, rect.adjusted(0, 0, -m_room, 0), logical);
    }

private:
    int m_room = 0;
};

} // namespace

WholeColumnView::WholeColumnView(QWidget *parent) : QTableView(parent)
{
    setVerticalHeader(new RowTitles(this));
}

void WholeColumnView::setFrozen(int shownColumns, int width)
{
    const bool moved = static_cast<RowTitles *>(verticalHeader())->setRoom(qMax(0, width));
    if (!moved && shownColumns == m_frozenColumns)
        return;
    m_frozenColumns = qMax(0, shownColumns);
    updateGeometries();
}

int WholeColumnView::frozenWidth() const
{
    return static_cast<RowTitles *>(verticalHeader())->room();
}

int WholeColumnView::rowTitlesWidth() const
{
    const QHeaderView *rows = verticalHeader();
    if (rows->isHidden())
        return 0;
    return qMax(rows->width(), rows->sizeHint().width()) - frozenWidth();
}

void WholeColumnView::updateGeometries()
{
    QTableView::updateGeometries();
    keepWholeColumns();
}

void WholeColumnView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx)
        keepWholeColumns();
}

void WholeColumnView::keepWholeColumns()
{
    if (horizontalScrollMode() != ScrollPerItem)
        return;
    // The scroll bar counts shown columns; the frozen ones are never scrolled to.
    QScrollBar *bar = horizontalScrollBar();
    if (bar->minimum() != m_frozenColumns)
        bar->setRange(m_frozenColumns, qMax(m_frozenColumns, bar->maximum()));
    QHeaderView *header = horizontalHeader();
    const int before = header->offset();
    const int shown = header->count() - header->hiddenSectionCount();
    if (m_frozenColumns == 0 && bar->maximum() == 0)
        header->setOffset(0);
    else if (bar->value() >= shown)
        header->setOffset(header->length());  // every shown column is frozen
    else
        header->setOffsetToSectionPosition(bar->value());
    if (header->offset() != before)
        viewport()->update();
}

} // namespace ad::ui
