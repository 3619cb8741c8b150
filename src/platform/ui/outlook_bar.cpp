/*
 * Wraps QToolBox so that groupChanged is emitted only for changes worth reporting. Every
 * currentChanged passes through the constructor's lambda, which m_quiet silences while groups are
 * added, removed or opened without notice.
 */
#include "platform/ui/outlook_bar.h"

#include <QVBoxLayout>

namespace ad::ui {

OutlookBar::OutlookBar(QWidget *parent) : QToolBox(parent)
{
    setFrameShape(QFrame::Box);
    connect(this, &QToolBox::currentChanged, this, [this](int index) {
        if (!m_quiet)
            emit groupChanged(index);
    });
}

int OutlookBar::addGroup(const QString &caption, const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The old value is put back rather than false, so a call made within a quiet stretch does not
    // end it.
    const bool wasQuiet = m_quiet;
    m_quiet = true; // the first group added becomes current by itself
    int index = addItem(page, caption);
    m_quiet = wasQuiet;
    return index;
}

QString OutlookBar::groupName(int index) const
{
    QWidget *w = widget(index);
    return w ? w->objectName() : QString();
}

int OutlookBar::findGroup(const QString &caption) const
{
    for (int i = 0; i < count(); ++i)
        if (itemText(i) == caption)
            return i;
    return -1;
}

void OutlookBar::removeGroup(int index)
{
    QWidget *page = widget(index);
    if (!page)
        return;
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    removeItem(index);
    m_quiet = wasQuiet;
    // removeItem only takes the page out of the tool box and does not delete it.
    delete page;
}

void OutlookBar::setActiveGroup(int index, bool notify)
{
    if (index < 0 || index >= count())
        return;
    // QToolBox reports nothing when the index stays the same, so the signal is emitted by hand.
    if (index == currentIndex()) {
        if (notify)
            emit groupChanged(index);
        return;
    }
    const bool wasQuiet = m_quiet;
    m_quiet = !notify;
    setCurrentIndex(index);
    m_quiet = wasQuiet;
}

void OutlookBar::placeInGroup(QWidget *w, int index)
{
    QWidget *page = widget(index);
    if (!page || !w)
        return;
    w->setParent(page);
    page->layout()->addWidget(w);
    // setParent hides a widget, so it must be shown again.
    w->show();
}

} // namespace ad::ui
