#pragma once

#include <QMainWindow>
#include <functional>

class QMdiArea;
class QAction;
class QMenu;
class QMdiSubWindow;
class QAbstractItemView;
class QTimer;

namespace ad::app {

class ResultChild;

// The hidden result frame (titled 查询结果): the application's main form, an
// MDI frame for query results. Its one-shot timer brings up the workspace.
class Tmhdgworkf : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmhdgworkf(QWidget *parent = nullptr);

    QMdiArea *mdiArea() const { return m_mdi; }
    QMenu *windowMenu() const { return m_windowMenu; }  // N11
    QTimer *timer() const { return m_timer; }

    // Run by the timer: hides the frame, registers it as "查询结果" and shows
    // the workspace bar (set by the program start).
    std::function<void()> showWorkspace;
    // Adds a result window (an MDI child) and its 窗口 item.
    QMdiSubWindow *addResultWindow(QWidget *result, const QString &caption);

    void Timer1Timer();
    void zcomboboxclick(QAction *item);
    void zdelwindowitem();
    // The four act through the copy-and-send service on the active child
    // when it is a ResultChild, and do nothing otherwise.
    void N5Click();   // 复制
    void N6Click();   // 另存中间库
    void N7Click();   // 发送至底稿
    void N8Click();   // 另存临时底稿
    void N9Click();   // 当前窗口全选
    void N10Click();  // 全部窗口全清
    void N3Click();   // 平铺
    void N4Click();   // 层叠

    // The grid of a result window (its DBGridEh1), or null.
    static QAbstractItemView *gridOf(QWidget *result);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The 窗口 item of a result window, appended.
    QAction *addWindowItem(QMdiSubWindow *sub);
    // Lists the open results afresh as the menu opens.
    void rebuildWindowMenu();
    QWidget *activeResult(bool guard) const;
    ResultChild *activeResultChild() const;

    QMdiArea *m_mdi;
    QMenu *m_windowMenu;
    QTimer *m_timer;
};

} // namespace ad::app
