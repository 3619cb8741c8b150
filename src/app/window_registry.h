#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace ad::app {

// The 窗口 menu as the registry of open tool windows: one radio item per
// window, caption = project label + middle text + "hh:mm:ss", hint = kind,
// tag = window handle. The first item is always the result frame's.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    explicit WindowRegistry(QMenu *menu, QObject *parent = nullptr);

    QMenu *menu() const { return m_menu; }

    // Appends an item for the window and ticks it.
    QAction *zaddwindows(const QString &caption, QWidget *window, const QString &kind);
    // Ticks the item of the window; nothing when it has none.
    void zsetactivewindows(QWidget *window);
    // Removes the item of the window (only that one).
    void zclosewin(QWidget *window);
    // An open window of that kind whose caption less its last eight
    // characters equals `text`; with `activate` it is shown and placed.
    QWidget *findmenuw(const QString &text, const QString &kind, bool activate);
    // Shows, ticks and places the window of an item.
    void xsl(QAction *item);
    // Destroys every registered tool window (not the first item's) without
    // running its close handling, and removes the items. Papers are closed
    // through their owner instead, asked about only when changed.
    void closeAllToolWindows();
    // Runs the close handling of every tool window, last to first (used at
    // exit so that windows can save their work).
    void closeAllToolWindowsGracefully();

    // Closes every open paper window (items of kind PaperKind), each asking
    // for its unsaved changes as when closed alone: 窗口 → 全部关闭.
    void closeAllPapers();
    static inline const QString PaperKind = QStringLiteral("底稿");
    // Closes every window 窗口 lists, each asking what it asks when closed
    // alone, and the result frame's results; the frame (which never ends
    // while the program runs) then leaves the screen: 窗口 → 全部关闭.
    void closeAllListed();
    // Drops the items of windows closed or gone: run as the menu opens.
    void refresh();
    static inline const QString ResultFrameKind = QStringLiteral("查询结果");
    QAction *closeAllAction() const { return m_closeAll; }

    // The window items (without 全部关闭).
    int count() const;
    QAction *item(int index) const;
    QAction *findByCaption(const QString &caption) const;
    QAction *checkedItem() const;
    QWidget *windowOf(QAction *item) const;

    // The standard frame of a tool window on a screen of the given width
    // whose usable area ends at `bottom`, from `top` down (`current` is the
    // window's frame now).
    static QRect placement(int screenWidth, int bottom, const QRect &current, int top = 116);
    // W/5 rounded to the nearest integer, halves to even.
    static int roundHalfEven(double value);

    static QString timeStamp();  // "hh:mm:ss" now

private:
    void place(QWidget *window);
    // Takes an item out of the menu and its group and frees it.
    void dropItem(QAction *item);

    QList<QAction *> items() const;

    QMenu *m_menu;
    QActionGroup *m_group;
    QAction *m_closeSeparator = nullptr;
    QAction *m_closeAll = nullptr;
};

} // namespace ad::app
