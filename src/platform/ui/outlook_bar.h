#pragma once
// An outlook bar: ordered, captioned groups of which one is open at a time.
// Each group is a page with a layout that takes one widget filling it; a
// widget can be moved from group to group (the wizard's one paper tree).

#include <QToolBox>

namespace ad::ui {

class OutlookBar : public QToolBox {
    Q_OBJECT
public:
    explicit OutlookBar(QWidget *parent = nullptr);

    int groupCount() const { return count(); }
    // Appends a group; the page carries `name` as its object name.
    int addGroup(const QString &caption, const QString &name = {});
    QWidget *group(int index) const { return widget(index); }
    QString caption(int index) const { return itemText(index); }
    QString groupName(int index) const;
    int findGroup(const QString &caption) const;
    // Removes and frees the page; widgets placed in it are freed with it.
    void removeGroup(int index);

    int activeGroup() const { return currentIndex(); }
    QString activeCaption() const { return caption(currentIndex()); }
    // Opens a group without emitting groupChanged when notify is false.
    void setActiveGroup(int index, bool notify = true);

    // Moves w into the group's page, filling it.
    void placeInGroup(QWidget *w, int index);

signals:
    // The open group changed (by the user or by setActiveGroup with notify).
    void groupChanged(int index);

private:
    bool m_quiet = false;
};

} // namespace ad::ui
