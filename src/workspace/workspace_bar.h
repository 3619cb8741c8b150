#pragma once

#include <QMainWindow>
#include <QMap>
#include <functional>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;

namespace ad::app {

class WindowRegistry;
class Tzsetupdatapathf1;

// The workspace bar across the top of the screen: main menu, toolbar, the
// two option boxes, 当前月份 and 窗口, and the visible part of the current
// project state.
class Tmhwinf1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmhwinf1(QWidget *parent = nullptr);
    ~Tmhwinf1() override;

    WindowRegistry *registry() const { return m_registry; }
    QMenu *N2() const { return m_windowMenu; }
    QMenu *N4() const { return m_monthMenu; }
    QLabel *Label1() const { return m_label1; }
    QLabel *Label6() const { return m_label6; }
    QComboBox *ComboBox1() const { return m_months; }
    QCheckBox *CheckBox1() const { return m_fetchPageOnly; }
    QCheckBox *checkBox2() const { return m_copyWithTitles; }

    // The action of a menu item by its handler name ("N88Click").
    QAction *menuAction(const QString &handler) const;
    // Runs a command by handler name; a command not built yet says so.
    void runCommand(const QString &handler);
    // Installs or replaces a command handler.
    void setCommand(const QString &handler, std::function<void()> run);
    bool hasCommand(const QString &handler) const { return m_commands.contains(handler); }

    // Start-up hooks the program start fills (docking and filling the
    // project tree, showing the wizard and the picture pane).
    std::function<void()> afterStartup;
    Tzsetupdatapathf1 *setupDataPath = nullptr;

    // First showing: folders, system alias, placement, caption, first windows.
    // Returns false when the start could not continue (message shown).
    bool startupSequence();

    void setProjectCaption(const QString &caption);
    // Refills 当前月份 and ComboBox1 from the state's months.
    void refreshMonths();
    void sjyf(QAction *item);
    void N109Click();  // 复制发送带标题
    void N110Click();  // 取数只取当前页

    // The bar's fixed place: top-left, screen width less two, 106 high.
    void pin();
    // True when the bar is an X11 dock that window managers keep free.
    bool isDock() const { return m_dock; }

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();

    WindowRegistry *m_registry = nullptr;
    QMenu *m_windowMenu = nullptr;
    QMenu *m_monthMenu = nullptr;
    QActionGroup *m_monthGroup = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label6 = nullptr;
    QComboBox *m_months = nullptr;
    QCheckBox *m_fetchPageOnly = nullptr;
    QCheckBox *m_copyWithTitles = nullptr;
    QLabel *m_caption = nullptr;
    QMap<QString, QAction *> m_actions;
    QMap<QString, std::function<void()>> m_commands;
    bool m_started = false;
    bool m_pinning = false;
    bool m_dock = false;
    bool m_askingToQuit = false;
};

} // namespace ad::app
