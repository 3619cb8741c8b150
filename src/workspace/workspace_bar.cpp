#include "workspace/workspace_bar.h"
#include "platform/ui/text_fit.h"
#include "app/window_placement.h"
#include "app/app_state.h"
#include "app/shell.h"
#include "app/system_alias_setup.h"
#include "app/window_registry.h"
#include "app/x11_dock.h"
#include "app/result_frame.h"
#include "app/menu_tree.h"
#include "platform/db/database.h"
#include "platform/sys/settings.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ad::app {

namespace {

// Drops each menu of the bar under its title, and a submenu beside its
// item. The toolkit keeps popups inside the screen's work area, which the
// bar's own rows (a dock) are not part of, so it would push them all down
// to the bar's lower edge.
class MenuUnderTitle : public QObject {
public:
    MenuUnderTitle(QMenuBar *bar) : QObject(bar), m_bar(bar) {}

    void follow(QMenu *menu)
    {
        menu->installEventFilter(this);
        for (QAction *a : menu->actions())
            if (QMenu *sub = a->menu())
                follow(sub);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *menu = qobject_cast<QMenu *>(o))
                place(menu);
        return false;
    }

private:
    void place(QMenu *menu)
    {
        QAction *item = menu->menuAction();
        QPoint at;
        // The menu it drops from is the shown one that holds its item: a
        // title may also stay listed in a hidden menu (the menu bar's
        // overflow list, filled while the bar was narrow at start).
        QMenu *parentMenu = nullptr;
        for (QObject *holder : item->associatedObjects())
            if (auto *m = qobject_cast<QMenu *>(holder); m && m != menu && m->isVisible() && m->actions().contains(item))
                parentMenu = m;
        const QRect screen = menu->screen()->geometry();
        const QRect title = m_bar->actions().contains(item) ? m_bar->actionGeometry(item) : QRect();
        if (parentMenu) {
            const QRect row = parentMenu->actionGeometry(item);
            at = parentMenu->mapToGlobal(row.topRight());
            if (at.x() + menu->width() > screen.right() + 1)
                at.setX(parentMenu->mapToGlobal(row.topLeft()).x() - menu->width());
        } else if (!title.isEmpty()) {
            at = m_bar->mapToGlobal(title.bottomLeft() + QPoint(0, 1));
        } else {
            return;
        }
        at.setX(qBound(screen.left(), at.x(), screen.right() + 1 - menu->width()));
        at.setY(qBound(screen.top(), at.y(), screen.bottom() + 1 - menu->height()));
        if (menu->pos() != at)
            menu->move(at);
    }

    QMenuBar *m_bar;
};

} // namespace

Tmhwinf1::Tmhwinf1(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint
                              | Qt::WindowStaysOnTopHint)
{
    setObjectName("mhwinf1");
    setWindowTitle(QStringLiteral("当前审计项目为：空"));
    m_label1 = new QLabel(this);
    m_label1->setObjectName("Label1");
    m_label1->hide();
    m_label6 = new QLabel(this);
    m_label6->setObjectName("Label6");
    m_label6->hide();
    m_months = new QComboBox(this);
    m_months->setObjectName("ComboBox1");
    m_months->hide();
    buildMenus();
    buildToolbar();
    m_registry = new WindowRegistry(m_windowMenu, this);
    shell().registry = m_registry;
    shell().workspaceBar = this;
    shell().setCaption = [this](const QString &c) { setProjectCaption(c); };
    shell().refreshMonths = [this] { refreshMonths(); };
}

Tmhwinf1::~Tmhwinf1()
{
    if (shell().registry == m_registry)
        shell().registry = nullptr;
    if (shell().workspaceBar == this)
        shell().workspaceBar = nullptr;
    shell().setCaption = nullptr;
    shell().refreshMonths = nullptr;
}

void Tmhwinf1::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName("MainMenu1");
    std::function<void(QMenu *, const QVector<MenuEntry> &)> fill = [&](QMenu *menu, const QVector<MenuEntry> &entries) {
        for (const MenuEntry &e : entries) {
            if (e.separator) {
                menu->addSeparator();
                continue;
            }
            if (!e.children.isEmpty()) {
                QMenu *sub = menu->addMenu(e.caption);
                sub->setEnabled(!e.disabled);
                fill(sub, e.children);
                continue;
            }
            QAction *a = menu->addAction(e.caption);
            a->setEnabled(!e.disabled);
            if (e.checkedAtStart) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            if (!e.handler.isEmpty()) {
                QString name = e.handler;
                name.chop(5);  // "Click"
                a->setObjectName(name);
                if (!m_actions.contains(e.handler))
                    m_actions.insert(e.handler, a);
                QString handler = e.handler;
                connect(a, &QAction::triggered, this, [this, handler] { runCommand(handler); });
            }
        }
    };
    for (const TopMenu &top : workspaceMenuTree()) {
        QMenu *menu = bar->addMenu(top.caption);
        menu->setObjectName(top.objectName);
        fill(menu, top.entries);
        if (top.objectName == "N2")
            m_windowMenu = menu;
        else if (top.objectName == "N4")
            m_monthMenu = menu;
        // Menus filled as they go: 当前月份 holds nothing until a project opens.
        if (top.entries.isEmpty())
            ui::greyWhileEmpty(menu);
    }
    m_monthGroup = new QActionGroup(this);
    auto *underTitle = new MenuUnderTitle(bar);
    for (QAction *a : bar->actions())
        if (QMenu *menu = a->menu())
            underTitle->follow(menu);

    setCommand("N109Click", [this] { N109Click(); });
    setCommand("N110Click", [this] { N110Click(); });
}

void Tmhwinf1::buildToolbar()
{
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(0);
    auto *tools = new QToolBar(central);
    tools->setObjectName("bsSkinToolBar1");
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolButtonEntry &b : workspaceToolButtons()) {
        if (b.separatorBefore)
            tools->addSeparator();
        QAction *a = tools->addAction(b.caption);
        QString name = b.handler;
        if (name.startsWith("bsSkinSpeedButton"))
            name.chop(5);
        a->setObjectName(name + "_button");
        a->setVisible(!b.hidden);
        QString handler = b.handler;
        connect(a, &QAction::triggered, this, [this, handler] { runCommand(handler); });
    }
    column->addWidget(tools);
    auto *boxes = new QHBoxLayout;
    m_copyWithTitles = new QCheckBox(QStringLiteral("复制发送带标题"), central);
    m_copyWithTitles->setObjectName("checkBox2");
    m_copyWithTitles->setChecked(true);
    m_fetchPageOnly = new QCheckBox(QStringLiteral("取数只取当前页"), central);
    m_fetchPageOnly->setObjectName("CheckBox1");
    m_fetchPageOnly->setChecked(true);
    connect(m_copyWithTitles, &QCheckBox::toggled, this, [](bool on) { state().copyWithTitles = on; });
    connect(m_fetchPageOnly, &QCheckBox::toggled, this, [](bool on) { state().fetchCurrentPageOnly = on; });
    boxes->addWidget(m_copyWithTitles);
    boxes->addWidget(m_fetchPageOnly);
    boxes->addStretch();
    // As a dock the bar has no title bar: the project caption shows here.
    m_caption = new QLabel(central);
    m_caption->setObjectName("captionLabel");
    boxes->addWidget(m_caption);
    // Nor a close box: the bar carries its own, which asks as any close does.
    auto *quit = new QToolButton(central);
    quit->setObjectName("closeButton");
    quit->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    quit->setToolTip(QStringLiteral("退出"));
    quit->setAccessibleName(QStringLiteral("退出"));
    quit->setAutoRaise(true);
    connect(quit, &QToolButton::clicked, this, [this] { close(); });
    // Under a modal tool the toolkit drops the click: it still answers.
    x11::watchBlockedClicks(quit, [this] { close(); });
    boxes->addWidget(quit);
    column->addLayout(boxes);
    setCentralWidget(central);
}

QAction *Tmhwinf1::menuAction(const QString &handler) const
{
    return m_actions.value(handler);
}

void Tmhwinf1::setCommand(const QString &handler, std::function<void()> run)
{
    m_commands.insert(handler, std::move(run));
}

void Tmhwinf1::runCommand(const QString &handler)
{
    auto it = m_commands.find(handler);
    if (it == m_commands.end()) {
        ui::Dialogs::information(QStringLiteral("该功能尚在建设中。"));
        return;
    }
    (*it)();
}

void Tmhwinf1::N109Click()
{
    // The checkable item has already flipped its own tick (new state = not
    // the old one); the check box follows the item, never the reverse.
    m_copyWithTitles->setChecked(menuAction("N109Click")->isChecked());
}

void Tmhwinf1::N110Click()
{
    // The checkable item has already flipped its own tick (new state = not
    // the old one); the check box follows the item, never the reverse.
    m_fetchPageOnly->setChecked(menuAction("N110Click")->isChecked());
}

void Tmhwinf1::setProjectCaption(const QString &caption)
{
    setWindowTitle(caption);
    m_caption->setText(caption);
}

void Tmhwinf1::refreshMonths()
{
    for (QAction *a : m_monthMenu->actions()) {
        m_monthGroup->removeAction(a);
        m_monthMenu->removeAction(a);
        a->deleteLater();
    }
    m_months->clear();
    const AppState &s = state();
    m_months->addItems(s.months);
    m_months->setCurrentIndex(s.currentMonth);
    for (int i = 0; i < s.months.size(); ++i) {
        QAction *a = m_monthMenu->addAction(s.months[i]);
        a->setCheckable(true);
        a->setData(i);  // tag = index in ComboBox1
        a->setChecked(i == s.currentMonth);
        m_monthGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { sjyf(a); });
    }
}

void Tmhwinf1::sjyf(QAction *item)
{
    item->setChecked(true);
    int index = item->data().toInt();
    m_months->setCurrentIndex(index);
    state().currentMonth = index;
}

void Tmhwinf1::pin()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    int width = (s ? s->geometry().width() : 1024) - 2;
    m_pinning = true;
    setFixedHeight(106);
    setGeometry(0, 0, width, 106);
    move(0, 0);
    m_pinning = false;
}

bool Tmhwinf1::startupSequence()
{
    AppState &s = state();
    s.installpath = sys::Settings::installPath();
    s.tcbz = 0;
    s.xmaliasno = 0;
    s.xmaliaslast = -1;
    if (s.installpath.isEmpty() || !QDir(s.installpath).exists()) {
        // Running on relative paths would scatter files: say so and stop.
        ui::Dialogs::warning(QStringLiteral("未找到安装文件夹，请先运行 adinstall 建立安装文件夹。\n设置文件：%1")
                                 .arg(sys::Settings::filePath()),
                             QStringLiteral("信息"));
        return false;
    }
    s.datapath = s.installpath + "DATA/";
    s.sourcepath = s.installpath + "SOURCE/";
    QDir::setCurrent(s.datapath);
    try {
        if (setupDataPath)
            setupDataPath->zsetuptdatabase();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return false;
    }
    pin();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_dock = x11::makeTopDock(this, 106);
    show();
    // The manager takes no close request for a dock: the bar answers it.
    x11::watchCloseRequests(this, [this] {
        if (isVisible())
            close();
    });
    // A loaded display can leave the native window at a size no resize event
    // reports back (the bar once stayed 1×1): look now and then.
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this] {
        const QScreen *s = screen();
        if (!m_pinning && isVisible() && s && geometry() != QRect(0, 0, s->geometry().width() - 2, 106))
            pin();
    });
    watch->start(1000);
    placement::keepWindowsBelowBar();
    setProjectCaption(QStringLiteral("当前审计项目为：空"));
    if (afterStartup)
        afterStartup();
    return true;
}

void Tmhwinf1::showEvent(QShowEvent *event)
{
    // Before the window is mapped: window managers then keep the bar's rows
    // free and place and maximise every other window below them. Without X11
    // the bar's own placement of the other windows does it.
    if (m_started)
        m_dock = x11::makeTopDock(this, height());
    QMainWindow::showEvent(event);
    if (!m_started) {
        m_started = true;
        if (!startupSequence()) {
            state().tcbz = 1;
            // The loop ends without asking: Qt's quit would close every
            // window and so ask whether to quit.
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
    }
}

void Tmhwinf1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The bar cannot be moved: every change of position goes back to 0,0.
    if (!m_pinning && m_started && pos() != QPoint(0, 0))
        QMetaObject::invokeMethod(this, [this] { move(0, 0); }, Qt::QueuedConnection);
}

void Tmhwinf1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (height() != 106)
        setFixedHeight(106);
    // Nor resized: a width that something else set (a bar once stayed 1×1
    // on a loaded display) goes back to the screen's.
    if (!m_pinning && m_started && isVisible()) {
        const QScreen *s = screen();
        if (s && width() != s->geometry().width() - 2)
            QMetaObject::invokeMethod(this, [this] { pin(); }, Qt::QueuedConnection);
    }
}

bool Tmhwinf1::event(QEvent *event)
{
    // A new native window (Qt makes one when flags change) is a dock again.
    if (event->type() == QEvent::WinIdChange && m_started)
        m_dock = x11::makeTopDock(this, 106);
    // A double click on the caption changes nothing.
    if (event->type() == QEvent::NonClientAreaMouseButtonDblClick)
        return true;
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        pin();
    }
    return QMainWindow::event(event);
}

void Tmhwinf1::keyPressEvent(QKeyEvent *event)
{
    // The manager gives a dock no Alt+F4; where the key reaches the bar it
    // closes it as it closes any main window.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        event->accept();
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Tmhwinf1::closeEvent(QCloseEvent *event)
{
    // A second request while the question is open (the manager's and the
    // program's answer to one close) asks nothing more.
    if (m_askingToQuit) {
        event->ignore();
        return;
    }
    // A modal tool (集中打印, say) finishes first: its loop runs on the
    // windows and the project that the quit would take from under it. An
    // end already decided (tcbz) is not held up.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this && state().tcbz != 1) {
        const QString title = modal->windowTitle().trimmed();
        ui::Dialogs::information(title.isEmpty() ? QStringLiteral("请先关闭正在使用的窗口，再退出曜簿。")
                                                  : QStringLiteral("请先关闭窗口“%1”，再退出曜簿。").arg(title),
                                 QStringLiteral("信息"));
        event->ignore();
        return;
    }
    m_askingToQuit = true;
    // One decision: every change is asked about while all is still open,
    // and a cancel anywhere keeps the program exactly as it was.
    const bool yes = ui::Dialogs::confirm(QStringLiteral("是否退出主程序？"), QStringLiteral("确认"))
                     && closeProjectWindows();
    m_askingToQuit = false;
    if (!yes) {
        state().tcbz = 0;
        event->ignore();
        return;
    }
    state().tcbz = 1;
    event->accept();
    // FormClose: the wizard, then the result frame, which ends the program.
    if (shell().wizard)
        shell().wizard->close();
    if (shell().resultFrame)
        shell().resultFrame->close();
}

} // namespace ad::app
