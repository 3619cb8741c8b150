/*
 * Paints a scrollable strip of tabs from a table of running x offsets, with no widget per tab.
 * setTabs fills the table, and painting, hit testing and scrolling read it: a tab's place on
 * screen is its offset minus that of m_first, plus the width of the two buttons. Selection and
 * scrolling are separate states. The buttons, the wheel, ensureVisible and resizeEvent move
 * m_first through scrollTo, which also refreshes the buttons and repaints.
 */
#include "platform/office/sheet_tab_bar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QTabBar>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace ad::office {

namespace {
constexpr int kPadding = 24; // around a name, as a tab of the style leaves
}

SheetTabBar::SheetTabBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_back = new QToolButton(this);
    m_back->setObjectName("previousSheets");
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setAutoRaise(true);
    m_forward = new QToolButton(this);
    m_forward->setObjectName("nextSheets");
    m_forward->setArrowType(Qt::RightArrow);
    m_forward->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [this] { scrollTo(m_first - 1); });
    connect(m_forward, &QToolButton::clicked, this, [this] { scrollTo(m_first + 1); });
    updateButtons();
}

void SheetTabBar::setTabs(const QStringList &names)
{
    m_names = names;
    const QFontMetrics fm(font());
    // One entry more than there are tabs, so a tab's width is the next start minus its own. Names
    // 30 and 50 wide give 0, 54 and 128, and the second tab is 128 - 54 = 74 wide. The table must
    // be complete before setCurrentIndex below, whose ensureVisible reads it.
    m_starts.resize(m_names.size() + 1);
    int x = 0;
    for (int i = 0; i < m_names.size(); ++i) {
        m_starts[i] = x;
        x += fm.horizontalAdvance(m_names[i]) + kPadding;
    }
    m_starts[m_names.size()] = x;
    // Gives -1, no selection, when the list is empty. A shorter list can move the selection here
    // without a currentChanged; that signal comes from setCurrentIndex.
    m_current = std::min(m_current, int(m_names.size()) - 1);
    m_first = std::clamp(m_first, 0, std::max(0, int(m_names.size()) - 1));
    if (m_current < 0 && !m_names.isEmpty())
        setCurrentIndex(0);
    updateButtons();
    update();
}

void SheetTabBar::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    // Comes before the equality check, so choosing the tab that is already current still scrolls
    // it back into view.
    ensureVisible(index);
    if (index == m_current)
        return;
    m_current = index;
    update();
    emit currentChanged(index);
}

int SheetTabBar::tabHeight() const
{
    return QFontMetrics(font()).height() + 10;
}

int SheetTabBar::left() const
{
    return m_back->width() + m_forward->width();
}

QRect SheetTabBar::tabRect(int index) const
{
    if (index < m_first || index >= count())
        return {};
    const int x = left() + m_starts[index] - m_starts[m_first];
    // A tab cut by the right edge keeps its full width. Only one that starts at or past the edge
    // is empty, and that is what ends the loop in paintEvent.
    if (x >= width())
        return {};
    return QRect(x, 0, m_starts[index + 1] - m_starts[index], tabHeight());
}

int SheetTabBar::tabAt(const QPoint &pos) const
{
    if (pos.x() < left() || pos.y() < 0 || pos.y() >= tabHeight())
        return -1;
    const int x = pos.x() - left() + m_starts.value(m_first);
    // The tab whose span holds x: the last start at or before it.
    const auto at = std::upper_bound(m_starts.begin(), m_starts.end() - 1, x);
    const int index = int(at - m_starts.begin()) - 1;
    return index >= m_first && index < count() ? index : -1;
}

QSize SheetTabBar::sizeHint() const
{
    return {left() + (m_starts.isEmpty() ? 0 : m_starts.last()), tabHeight()};
}

QSize SheetTabBar::minimumSizeHint() const
{
    return {left(), tabHeight()};
}

void SheetTabBar::scrollTo(int first)
{
    first = std::clamp(first, 0, std::max(0, count() - 1));
    if (first == m_first)
        return;
    m_first = first;
    updateButtons();
    update();
}

void SheetTabBar::ensureVisible(int index)
{
    if (index < m_first) {
        scrollTo(index);
        return;
    }
    // Scroll forward until the tab's right edge is in view.
    const int room = std::max(1, width() - left());
    // With starts 0, 54, 128, 200, a room of 100 and index 2, the spans tried are 200, 146 and 72,
    // so first stops at 2. A tab wider than the room stops the loop at first == index and shows
    // its left part.
    int first = m_first;
    while (first < index && m_starts[index + 1] - m_starts[first] > room)
        ++first;
    scrollTo(first);
}

void SheetTabBar::updateButtons()
{
    const int h = tabHeight();
    m_back->setGeometry(0, 0, h, h);
    m_forward->setGeometry(h, 0, h, h);
    m_back->setEnabled(m_first > 0);
    m_forward->setEnabled(m_first + 1 < count());
}

void SheetTabBar::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    for (int i = m_first; i < count(); ++i) {
        const QRect r = tabRect(i);
        if (r.isEmpty())
            break;
        QStyleOptionTab opt;
        opt.initFrom(this);
        opt.shape = QTabBar::RoundedSouth;
        opt.rect = r;
        opt.text = m_names[i];
        opt.position = count() == 1 ? QStyleOptionTab::OnlyOneTab
                       : i == 0     ? QStyleOptionTab::Beginning
                       : i == count() - 1 ? QStyleOptionTab::End
                                          : QStyleOptionTab::Middle;
        if (i == m_current)
            opt.state |= QStyle::State_Selected;
        else
            opt.state &= ~QStyle::State_Selected;
        p.drawControl(QStyle::CE_TabBarTab, opt);
    }
}

void SheetTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = tabAt(event->position().toPoint());
    if (index >= 0)
        setCurrentIndex(index);
}

void SheetTabBar::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 for one notch, positive when turned away from the user, so a notch up goes
    // back one tab.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        scrollTo(m_first - steps);
    event->accept();
}

void SheetTabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Tabs scrolled away while the bar was narrow (before its window was
    // laid out) come back once there is room for them beside the current one.
    const int room = std::max(1, width() - left());
    const int last = std::max(m_current, 0);
    int first = m_first;
    // Takes in one more tab on the left while the span from it to the end of the current tab still
    // fits, so widening the bar never pushes the current tab out.
    while (first > 0 && last < count() && m_starts[last + 1] - m_starts[first - 1] <= room)
        --first;
    if (first != m_first)
        scrollTo(first);
    updateButtons();
}

} // namespace ad::office
