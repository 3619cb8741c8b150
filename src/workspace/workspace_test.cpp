#include "app/account_picker.h"
#include "app/app_icon.h"
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/menu_tree.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "install/installer.h"
#include "platform/db/alias_engine.h"
#include "platform/sys/single_instance.h"
#include "platform/ui/closing_round.h"
#include "platform/ui/outlook_bar.h"
#include "projects/audit_wizard.h"
#include "projects/project_info_form.h"
#include "projects/project_registration.h"
#include "projects/project_tree.h"
#include "projects/registration_dialog.h"
#include "testkit/event_wait.h"
#include "testkit/mouse_drag.h"
#include "testkit/process_end.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"
#include "workspace/help_window.h"
#include "workspace/program.h"
#include "workspace/project_windows.h"
#include "workspace/sampling_help_form.h"
#include "workspace/workspace_bar.h"
#include "workspace/workspace_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QDirIterator>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace ad;

namespace {

using testkit::waitFor;

using WorkspaceTest = app::StartedProgram;

} // namespace

TEST_F(WorkspaceTest, StartShowsTheBarWithTheFrameRegisteredAndHidden)
{
    EXPECT_FALSE(app::shell().resultFrame->isVisible());
    app::WindowRegistry *registry = app::shell().registry;
    ASSERT_EQ(registry->count(), 1);
    EXPECT_EQ(registry->item(0)->text(), "查询结果");
    EXPECT_TRUE(registry->item(0)->isChecked());
    EXPECT_EQ(bar->windowTitle(), "当前审计项目为：空");
    EXPECT_EQ(bar->height(), 106);
    EXPECT_EQ(bar->width(), bar->screen()->geometry().width() - 2);
    EXPECT_EQ(bar->pos(), QPoint(0, 0));
    EXPECT_TRUE(app::shell().wizard->isVisible());

    // The folders and the system alias were set up from the settings.
    EXPECT_EQ(app::state().datapath, install.dataPath());
    EXPECT_EQ(app::state().sourcepath, install.sourcePath());
    EXPECT_TRUE(db::AliasEngine(db::AliasEngine::defaultFile()).exists("mhsys"));
    EXPECT_TRUE(dialogs->shown.isEmpty());
    // An empty register goes straight to the registration.
    EXPECT_EQ(registrations, QStringList{QString()});
}

TEST_F(WorkspaceTest, ExitAsksAndNoLeavesEverythingAsItWas)
{
    dialogs->answer(ui::Dialogs::Answer::No);
    bar->close();
    EXPECT_EQ(dialogs->last(), "是否退出主程序？");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(app::state().tcbz, 0);

    // A tool window that saves on close gets its close handling at exit.
    bool toolClosed = false;
    app::state().projectOpen = true;
    QWidget *tool = app::openToolWindow({"往来分析", "往来分析-", false}, [] { return new QWidget; });
    QObject::connect(tool, &QObject::destroyed, [&] { toolClosed = true; });

    dialogs->answer(ui::Dialogs::Answer::Yes);
    bar->close();
    EXPECT_EQ(app::state().tcbz, 1);
    EXPECT_FALSE(bar->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toolClosed);
    EXPECT_FALSE(app::shell().wizard->isVisible());
}

namespace {

// A window that keeps work on close and asks first when it cannot.
struct KeepingWindow : QWidget, ui::ChangeHolder {
    bool askBeforeClosing() override
    {
        ++asked;
        return answer;
    }
    int asked = 0;
    bool answer = true;
};

} // namespace

// Every kind of window a project's data shows in: a tool window listed in
// 窗口, a voucher window opened from a list (not listed), a query result in
// the frame, a hidden listed window, a window that asks before closing. A
// cancel at its question keeps the project and every window; the next
// switch closes them all and opens the other project. Help stays.
TEST_F(WorkspaceTest, AProjectSwitchClosesEveryWindowKindOfTheOldProjectOrNone)
{
    openNewProject(QStringLiteral("甲公司"));
    projects::ProjectRegistration(*app::dataModule().database("mh"), install.root())
        .linsxm({QStringLiteral("乙公司"), "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                 install::defaultPaperSetName()});
    auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    tree->createxm();
    const QString before = app::state().xmmcnd;

    QPointer<QWidget> listed = app::openToolWindow({"余额表", "-余额表-", false}, [] { return new QWidget; });
    QPointer<QWidget> hidden = app::openToolWindow({"往来分析", "-往来分析-", false}, [] { return new QWidget; });
    hidden->hide();
    QPointer<QWidget> voucher = new QDialog;
    voucher->setAttribute(Qt::WA_DeleteOnClose);
    app::ownedByBar(voucher);
    voucher->show();
    QPointer<KeepingWindow> keeping = new KeepingWindow;
    keeping->setAttribute(Qt::WA_DeleteOnClose);
    keeping->show();
    QPointer<QWidget> result = new QWidget;
    app::shell().resultFrame->addResultWindow(result, QStringLiteral("查询结果1"));
    app::HelpWindow::instance()->show();
    const QList<QPointer<QWidget>> windows{listed, hidden, voucher, QPointer<QWidget>(keeping.data()), result};
    for (const QPointer<QWidget> &w : windows)
        ASSERT_TRUE(w);

    keeping->answer = false;
    tree->selectbyitem(QStringLiteral("乙公司"), "20230101-20231231");
    QTreeWidget *periods = tree->tree();
    const auto doubleClickPeriod = [&] {
        // 审计项目 in the wizard, then the period.
        auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
        for (QAbstractButton *b : wizard->outbar()->findChildren<QAbstractButton *>())
            if (b->text() == QStringLiteral("审计项目"))
                QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return periods->isVisible(); }));
        QTreeWidgetItem *period = periods->currentItem();
        ASSERT_TRUE(period && period->parent());
        periods->scrollToItem(period);
        // As the mouse makes it: a click, then the second press and release.
        const QPoint at = periods->visualItemRect(period).center();
        testkit::doubleClick(periods->viewport(), at);
    };
    doubleClickPeriod();
    EXPECT_EQ(keeping->asked, 1);
    EXPECT_EQ(app::state().xmmcnd, before);
    for (const QPointer<QWidget> &w : windows)
        EXPECT_TRUE(w) << "a window went although the switch was cancelled";
    EXPECT_TRUE(listed->isVisible() && voucher->isVisible() && keeping->isVisible());
    EXPECT_EQ(app::shell().resultFrame->mdiArea()->subWindowList().size(), 1);

    // The cancelled switch put the tree back on the open project: choose the other one again.
    ASSERT_TRUE(periods->currentItem() && periods->currentItem()->parent());
    EXPECT_NE(periods->currentItem()->parent()->text(0), QStringLiteral("乙公司"));
    tree->selectbyitem(QStringLiteral("乙公司"), "20230101-20231231");
    keeping->answer = true;
    doubleClickPeriod();
    EXPECT_EQ(keeping->asked, 2);
    EXPECT_EQ(app::state().dwmc, QStringLiteral("乙公司"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget> &w : windows)
        EXPECT_TRUE(!w || !w->isVisible()) << w->metaObject()->className() << " of the old project stayed";
    EXPECT_TRUE(app::projectWindows().isEmpty());
    EXPECT_EQ(app::shell().registry->count(), 1) << "only 查询结果 stays listed";
    EXPECT_TRUE(app::shell().resultFrame->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(app::HelpWindow::instance()->isVisible());
    app::HelpWindow::instance()->close();
}

// Closed while the program runs, the frame leaves the desktop (and its
// window list) but lives on: 窗口 → 查询结果 shows it again.
TEST_F(WorkspaceTest, ClosingTheFrameWhileRunningOnlyHidesIt)
{
    app::Tmhdgworkf *frame = app::shell().resultFrame;
    QPointer<QWidget> alive(frame);
    frame->show();
    frame->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(app::shell().registry->item(0)->text(), "查询结果");
    app::shell().registry->xsl(app::shell().registry->item(0));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
}

// Every window carries the program's icon, not the toolkit's.
TEST_F(WorkspaceTest, EveryWindowCarriesTheProgramIcon)
{
    const qint64 icon = app::applicationIcon().cacheKey();
    for (QWidget *w : {static_cast<QWidget *>(bar), app::shell().wizard, app::shell().picturePane,
                       static_cast<QWidget *>(app::shell().resultFrame)})
        EXPECT_EQ(w->windowIcon().cacheKey(), icon) << w->metaObject()->className();
    QDialog dialog;
    EXPECT_EQ(dialog.windowIcon().cacheKey(), icon);
}

// A project registered (or deleted) by another program, as adtool does on
// its own connection, shows in 审计项目 once the program is activated; the
// selection stays on the open project.
TEST_F(WorkspaceTest, ProjectTreeReadsTheRegisterAgainWhenActivated)
{
    const QString key = openNewProject(QStringLiteral("甲公司"));
    auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    const auto clients = [tree] {
        QStringList names;
        for (int i = 0; i < tree->tree()->topLevelItemCount(); ++i)
            names << tree->tree()->topLevelItem(i)->text(0);
        return names;
    };
    ASSERT_EQ(clients(), QStringList{QStringLiteral("甲公司")});
    {
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        reg.linsxm({QStringLiteral("乙公司"), "20240101", "20241231", QStringLiteral("企业会计准则"), {},
                    install::defaultPaperSetName()});
    }
    EXPECT_EQ(clients(), QStringList{QStringLiteral("甲公司")}) << "read before the program was activated";
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(clients(), (QStringList{QStringLiteral("甲公司"), QStringLiteral("乙公司")}));
    ASSERT_NE(tree->tree()->currentItem(), nullptr);
    EXPECT_EQ(tree->tree()->currentItem()->text(0), "20230101-20231231");
    EXPECT_EQ(registrations, QStringList{QString()}) << "only the empty register at start asked for a registration";

    {
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        system->exec(QStringLiteral("DELETE FROM SJXMK WHERE XMMC = '乙公司'"));
    }
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(clients(), QStringList{QStringLiteral("甲公司")});
    EXPECT_EQ(app::state().xmkey, key);
}

TEST_F(WorkspaceTest, MonthMenuPicksTheCurrentMonth)
{
    app::state().months = {"202301", "202302", "202303", "202304"};
    app::state().currentMonth = 0;
    bar->refreshMonths();
    QList<QAction *> items = bar->N4()->actions();
    ASSERT_EQ(items.size(), 4);
    items[2]->trigger();
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_EQ(bar->ComboBox1()->currentIndex(), 2);
    EXPECT_EQ(app::state().currentMonthKey(), "202303");
}

TEST_F(WorkspaceTest, AccountButtonOpensThePickerOfTheOpenProject)
{
    QAction *button = bar->findChild<QAction *>("bsSkinSpeedButton2_button");
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！");

    const QString key = QStringLiteral("甲公司2024");
    {
        auto db = db::Database::open(install.dataPath() + key + ".db", db::Database::Mode::Create);
        db->exec("CREATE TABLE KMK (KMBH TEXT, KMMC TEXT, KMFX TEXT, KMLX TEXT);"
                 "INSERT INTO KMK VALUES ('1001', '库存现金', '借', '资产')");
    }
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;
    app::state().workpath = install.workPath() + key + "/";
    ASSERT_TRUE(QDir().mkpath(app::state().workpath));

    // The picker runs modally: look at it and cancel it from inside its loop.
    QString shown;
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *picker = qobject_cast<app::Tlkmf *>(QApplication::activeModalWidget());
        if (!picker)
            return;
        modal = picker->isModal();
        shown = picker->treeView()->topLevelItem(0)->text(0);
        picker->Button3Click();
    });
    poll.start(10);
    button->trigger();
    poll.stop();
    EXPECT_TRUE(modal);
    EXPECT_EQ(shown, "1001-库存现金");
    EXPECT_TRUE(QFile::exists(app::state().workpath + "KMB"));
    EXPECT_TRUE(app::AccountChoice::lkm_kmbh.isEmpty());
}

TEST_F(WorkspaceTest, ProjectInformationOpensTheBasicFactsAndSavesThemOnClose)
{
    QAction *item = bar->findChild<QAction *>("N92");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！");

    const QString key = QStringLiteral("甲公司2024");
    install::ensureProjectSchema(install.dataPath() + key + ".db");
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;

    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *form = qobject_cast<projects::Tzsjxmjbxkf1 *>(QApplication::activeModalWidget());
        if (!form)
            return;
        modal = form->isModal();
        form->close();
    });
    poll.start(10);
    item->trigger();
    poll.stop();
    EXPECT_TRUE(modal);
    auto db = db::Database::open(install.dataPath() + key + ".db");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM zsjxmjb1").toInt(), 28);
}

TEST_F(WorkspaceTest, OptionItemsDriveTheCheckBoxesFromTheirOwnTick)
{
    QAction *item = bar->menuAction("N110Click");
    ASSERT_TRUE(item->isChecked());
    EXPECT_TRUE(bar->CheckBox1()->isChecked());
    // Unticking the box by hand does not change the menu item...
    bar->CheckBox1()->setChecked(false);
    EXPECT_FALSE(app::state().fetchCurrentPageOnly);
    // ...so the next menu click unticks the item and leaves the box unticked.
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(bar->CheckBox1()->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(bar->CheckBox1()->isChecked());
    EXPECT_TRUE(app::state().fetchCurrentPageOnly);
}

TEST(WorkspaceStart, MissingInstallationFolderIsSaidAndTheStartStops)
{
    testkit::TempInstall config(testkit::TempInstall::ConfigOnly);
    testkit::ScriptedDialogsGuard dialogs;
    app::state() = app::AppState{};
    app::Tmhwinf1 bar;
    EXPECT_FALSE(bar.startupSequence());
    EXPECT_TRUE(dialogs->last().startsWith("未找到安装文件夹"));
    EXPECT_TRUE(app::state().datapath.isEmpty());
    app::state() = app::AppState{};
}

namespace {

// The built program started with no display, its boxes answered and written
// to `answers`; false (the failure said) when it is not built.
bool startProgram(QProcess &program, const QString &answers)
{
    const QString exe = QStringLiteral(AD_BINARY_DIR "/src/workspace/auditdesk");
    if (!QFile::exists(exe)) {
        ADD_FAILURE() << exe.toStdString() << " is not built";
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("AUDITDESK_AUTOANSWER", answers);
    program.setProcessEnvironment(env);
    program.start(exe, {});
    return true;
}

} // namespace

// The program started with no installation folder recorded says so and
// ends with exit code 0, without asking whether to quit: nothing was begun.
TEST(WorkspaceStart, WithoutAnInstallationTheProgramSaysSoAndEndsUnasked)
{
    testkit::TempInstall config(testkit::TempInstall::ConfigOnly);
    const QString log = config.tempPath() + "/answers.log";
    QProcess program;
    ASSERT_TRUE(startProgram(program, log));
    EXPECT_EQ(testkit::finish(program, 60000).code, 0);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList said = QString::fromUtf8(f.readAll()).trimmed().split('\n');
    ASSERT_EQ(said.size(), 1) << said.join(" / ").toStdString();
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("信息\t未找到安装文件夹"))) << said.first().toStdString();
}

TEST(WorkspaceStart, SecondInstanceSaysSoAndLeavesTheFirstRunning)
{
    testkit::TempInstall install;
    const QString log1 = install.tempPath() + "/first.log", log2 = install.tempPath() + "/second.log";

    QProcess first;
    ASSERT_TRUE(startProgram(first, log1));
    ASSERT_TRUE(first.waitForStarted());
    // The first instance holds the lock from its first moment: wait for it,
    // however slowly the machine starts the program.
    const QString lock = QDir::tempPath() + "/" + sys::instanceKey(QStringLiteral("auditdesk")) + ".lock";
    ASSERT_TRUE(testkit::waitFor([&] { return QFile::exists(lock); }, 30000)) << lock.toStdString();

    QProcess second;
    ASSERT_TRUE(startProgram(second, log2));
    EXPECT_EQ(testkit::finish(second).code, 0);
    QFile f(log2);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The box's button reads in Chinese too: the toolkit's texts are loaded
    // before the refusal.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), "信息\t曜簿已经运行，请检查!\t确定");

    // The session's end (SIGTERM) ends the first as an exit does: code 0,
    // every database closed (no -wal file left beside one).
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    EXPECT_EQ(testkit::finish(first, 60000).code, 0);
    QStringList wal;
    for (QDirIterator it(install.root(), {"*-wal"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        wal << it.next();
    EXPECT_TRUE(wal.isEmpty()) << wal.join(", ").toStdString();
}

// The program calls itself 曜簿 in every text it shows: no text of the
// program as built names it otherwise; "澄衡" stands only in the name of the
// text-export kind ("澄衡文本文件导入(*.txt)", stored in templates) and in
// texts that name that kind.
TEST(WorkspaceStart, TheProgramHasOneName)
{
    QFile exe(QStringLiteral(AD_BINARY_DIR "/src/workspace/auditdesk"));
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly)) << exe.fileName().toStdString();
    const QByteArray bytes = exe.readAll();
    const QString other = QStringLiteral("澄衡");
    // Literals are kept as UTF-16 (QStringLiteral) or UTF-8.
    const std::pair<QByteArray, std::function<QString(qsizetype)>> forms[] = {
        {QByteArray(reinterpret_cast<const char *>(other.utf16()), other.size() * 2),
         [&](qsizetype at) {
             return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + at),
                                       std::min<qsizetype>(8, (bytes.size() - at) / 2));
         }},
        {other.toUtf8(), [&](qsizetype at) { return QString::fromUtf8(bytes.mid(at, 24)); }},
    };
    int seen = 0;
    for (const auto &[form, textAt] : forms)
        for (qsizetype at = bytes.indexOf(form); at >= 0; at = bytes.indexOf(form, at + 1)) {
            ++seen;
            EXPECT_TRUE(textAt(at).startsWith(QStringLiteral("澄衡文本文件"))) << textAt(at).toStdString();
        }
    EXPECT_GT(seen, 0) << "the kind's name was not found: the search reads the binary wrongly";
}

// Runs `action` and says which modal dialog it showed (closed at once).
static QString modalShownBy(const std::function<void()> &action)
{
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = w->metaObject()->className();
            w->reject();
        }
    });
    poll.start(10);
    action();
    poll.stop();
    return shown;
}

TEST_F(WorkspaceTest, TextToolsOfSpecialToolsOpenModallyAndBatchImportsNeedAProject)
{
    // Runs a menu item and says which modal window it showed (closed at once).
    const auto opened = [this](const QString &handler) {
        return modalShownBy([&] { bar->menuAction(handler)->trigger(); });
    };
    EXPECT_EQ(opened("schemaini1Click"), "ad::import::Tzsetschemaf1");
    EXPECT_EQ(opened("N75Click"), "ad::import::TlszqdF");
    EXPECT_EQ(opened("N76Click"), "ad::import::Tzplaccessf");
    for (const char *handler : {"N105Click", "DBF1Click"}) {
        dialogs->shown.clear();
        EXPECT_EQ(opened(handler), "") << handler;
        EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！") << handler;
    }

    const QString key = QStringLiteral("甲公司2024");
    db::Database::open(install.dataPath() + key + ".db", db::Database::Mode::Create);
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;
    EXPECT_EQ(opened("N105Click"), "ad::import::Tzinputtxtf1");
    EXPECT_EQ(opened("DBF1Click"), "ad::import::Tzinputdbff1");
}

// 项目登记's 数据源设置 opens the data interface of the template chosen there.
TEST_F(WorkspaceTest, RegistrationDataSourceOpensTheDataInterface)
{
    auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    projects::Tlxmdjf registration(*app::dataModule().database("mh"), install.root(), tree, QString(), bar);
    registration.Cbxdatate()->setCurrentIndex(registration.Cbxdatate()->findText(QStringLiteral("标准DBF格式")));
    EXPECT_EQ(modalShownBy([&] { registration.Button3Click(); }), "ad::import::TLDataLinkF");
    EXPECT_FALSE(dialogs->said("该功能尚在建设中。"));
}

// 删除项目 from the menu, over every kind of node: afterwards no project is
// open and caption, wizard and guard agree; refusing changes nothing.
TEST_F(WorkspaceTest, DeleteProjectAlwaysEndsWithNoProjectOpen)
{
    auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    auto *wizard = static_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    db::Database &system = *app::dataModule().database("mh");
    auto periodNode = [&](const QString &client, const QString &period) -> QTreeWidgetItem * {
        for (int i = 0; i < tree->tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *c = tree->tree()->topLevelItem(i);
            for (int j = 0; c->text(0) == client && j < c->childCount(); ++j)
                if (c->child(j)->text(0) == period)
                    return c->child(j);
        }
        return nullptr;
    };
    auto projects = [&] { return system.scalar("SELECT COUNT(*) FROM SJXMK").toInt(); };

    struct Case {
        const char *name;
        const char *selectClient;  // select this client's node...
        const char *selectPeriod;  // ...or this period of 甲公司
        ui::Dialogs::Answer answer;
        int deleted;
    };
    const Case cases[] = {
        {"client node", "乙公司", "", ui::Dialogs::Answer::Yes, 0},
        {"open period refused", "", "20230101-20231231", ui::Dialogs::Answer::No, 0},
        {"open period confirmed", "", "20230101-20231231", ui::Dialogs::Answer::Yes, 1},
        {"another period", "", "20220101-20221231", ui::Dialogs::Answer::Yes, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        tree->createxm();
        projects::ProjectRegistration reg(system, install.root());
        // Re-register what the previous case deleted.
        for (auto [client, from, to] : {std::tuple{"甲公司", "20220101", "20221231"},
                                        std::tuple{"甲公司", "20230101", "20231231"},
                                        std::tuple{"乙公司", "20230101", "20231231"}})
            if (!periodNode(client, QStringLiteral("%1-%2").arg(from, to)))
                reg.linsxm({client, from, to, {}, {}, {}});
        tree->createxm();
        tree->tree()->setCurrentItem(periodNode("甲公司", "20230101-20231231"));
        tree->openxm();
        ASSERT_TRUE(app::state().projectOpen);
        const QString openCaption = bar->windowTitle();

        if (*k.selectClient)
            tree->tree()->setCurrentItem(tree->tree()->findItems(k.selectClient, Qt::MatchExactly).value(0));
        else
            tree->tree()->setCurrentItem(periodNode("甲公司", k.selectPeriod));
        dialogs->answer(k.answer);
        bar->runCommand("N90Click");
        EXPECT_EQ(dialogs->last(), "是否删除当前项目！");
        EXPECT_EQ(projects(), 3 - k.deleted);

        if (k.answer == ui::Dialogs::Answer::No) {
            EXPECT_TRUE(app::state().projectOpen);
            EXPECT_EQ(bar->windowTitle(), openCaption);
            continue;
        }
        EXPECT_FALSE(app::state().projectOpen);
        EXPECT_TRUE(app::state().xmmcnd.isEmpty());
        EXPECT_EQ(bar->windowTitle(), "当前审计项目为：空");
        EXPECT_EQ(wizard->outbar()->activeGroup(), 0);
        EXPECT_EQ(wizard->ListBox1()->count(), 0);
        bar->runCommand("bsSkinSpeedButton2Click");
        EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！");
    }
}

// 取数, the formula commands of 取数公式 and 底稿附注, and 财务帐表's
// 初始化, 算全年, 公式向导 and 公式检查 refuse without a project, before any
// engine or window is made.
TEST_F(WorkspaceTest, FetchCommandsNeedAProject)
{
    for (const char *handler : {"bsSkinSpeedButton6Click", "N50Click", "N51Click", "N52Click", "N53Click", "N54Click",
                                "N37Click", "N42Click", "N46Click", "N56Click", "N62Click", "N6Click", "N7Click",
                                "N9Click", "N10Click"}) {
        dialogs->shown.clear();
        bar->runCommand(handler);
        EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！") << handler;
    }
}

// 项目管理, 数据转换, 帮助 and 口令修改: every item opens its window or says
// why it cannot (guard, or which tool is missing).
TEST_F(WorkspaceTest, ProjectConversionHelpAndPasswordItemsEachAnswer)
{
    struct Case {
        const char *handler;
        const char *expect;  // "modal:<object name>", "say:<message>", "help", "registration", "tick" or "none"
    };
    const Case cases[] = {
        {"N88Click", "registration"},
        {"N89Click", "none"},  // the tree is empty
        {"N90Click", "none"},
        {"N69Click", "modal:Txxmgdf"},
        {"N109Click", "tick"},
        {"N110Click", "tick"},
        {"N103Click", "say:请建立并选择相应的项目！"},
        {"bsSkinSpeedButton3Click", "say:请建立并选择相应的项目！"},
        {"N79Click", "modal:zmbglf1"},
        {"N102Click", "help"},
        {"N100Click", "help"},
        {"N27Click", "say:请建立并选择相应的项目！"},
        {"N3Click", "modal:"},
        {"N77Click", "modal:Tzpasswordf2"},
        {"N92Click", "say:请建立并选择相应的项目！"},
        {"N66Click", "say:请建立并选择相应的项目！"},
        {"N67Click", "say:请建立并选择相应的项目！"},
        {"N65Click", "modal:zdgglf4"},
        {"N64Click", "say:请建立并选择相应的项目！"},
    };
    QString modalSeen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            modalSeen = w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName();
            w->close();
        }
    });
    poll.start(10);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.handler);
        modalSeen.clear();
        dialogs->shown.clear();
        registrations.clear();
        QAction *item = bar->menuAction(k.handler);
        ASSERT_NE(item, nullptr);
        const bool ticked = item->isChecked();
        item->trigger();
        const QString expect = QString::fromUtf8(k.expect);
        EXPECT_FALSE(dialogs->said("该功能尚在建设中。"));
        if (expect.startsWith("say:")) {
            EXPECT_EQ(dialogs->last(), expect.mid(4));
        } else if (expect.startsWith("modal:")) {
            EXPECT_FALSE(modalSeen.isEmpty());
            if (expect.size() > 6)
                EXPECT_EQ(modalSeen, expect.mid(6));
        } else if (expect == "help") {
            auto *help = bar->findChild<QWidget *>("HelpWindow");
            if (!help)
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == "HelpWindow" && w->isVisible())
                        help = w;
            ASSERT_NE(help, nullptr);
            EXPECT_TRUE(help->isVisible());
            EXPECT_TRUE(dialogs->shown.isEmpty());
            help->close();
        } else if (expect == "registration") {
            EXPECT_EQ(registrations, QStringList{QString()});
        } else if (expect == "tick") {
            EXPECT_NE(item->isChecked(), ticked);
        } else {
            EXPECT_TRUE(dialogs->shown.isEmpty());
            EXPECT_TRUE(modalSeen.isEmpty());
        }
    }
    poll.stop();
    // 审计指南 has no command: shown, but disabled.
    bool guideDisabled = false;
    for (QAction *a : bar->findChildren<QAction *>())
        if (a->text() == "审计指南")
            guideDisabled = !a->isEnabled();
    EXPECT_TRUE(guideDisabled);
}

// 抽样说明 over an open project: the five texts, and 产生随机数 names the
// tool it needs while that tool is missing.
TEST_F(WorkspaceTest, SamplingHelpShowsItsFiveTexts)
{
    app::state().projectOpen = true;
    QStringList firstLines;
    QString randomSays;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *form = qobject_cast<app::Tzsjcyf1 *>(QApplication::activeModalWidget());
        if (!form)
            return;
        for (QPlainTextEdit *t : form->texts()) {
            firstLines << t->toPlainText().section('\n', 0, 0);
            EXPECT_TRUE(t->isReadOnly());
        }
        if (app::Tzsjcyf1::randomTool())
            randomSays = "built";
        else {
            form->Button1Click();
            randomSays = dialogs->last();
        }
        form->reject();
    });
    poll.start(10);
    bar->runCommand("N27Click");
    poll.stop();
    EXPECT_EQ(firstLines, (QStringList{"说明：", "    PPS抽样－和容量成比例的概率抽样，引用美国注册",
                                       "    固定样本容量抽样，是通过对样本审计结果来对会计",
                                       "    停走抽样，当审计人员观察到零个或预先规定的错误个",
                                       "    发现抽样，正象停-走抽样是属性抽样的一种专门方式"}));
    if (randomSays != "built")
        EXPECT_EQ(randomSays, "随机数产生（TWrandomizeF）尚未建成。");
}

// The help window: contents from the installed pages, find, back; a command
// that is not built says so on its page; a missing page is named.
TEST_F(WorkspaceTest, HelpWindowShowsInstalledPagesAndNamesAMissingOne)
{
    bar->runCommand("N102Click");
    app::HelpWindow *help = app::HelpWindow::instance();
    ASSERT_TRUE(help->isVisible());
    EXPECT_TRUE(help->browser()->toPlainText().contains("使用帮助"));
    ASSERT_GT(help->contents()->count(), 5);
    EXPECT_EQ(help->contents()->item(1)->text(), "项目管理");

    // Each menu page: a note exactly where the command is not built.
    const auto &menus = app::workspaceMenuTree();
    for (int i = 0; i < menus.size(); ++i) {
        help->contents()->setCurrentRow(i + 1);
        emit help->contents()->itemActivated(help->contents()->item(i + 1));
        const QString text = help->browser()->toPlainText();
        EXPECT_TRUE(text.startsWith(menus[i].caption)) << text.left(20).toStdString();
        bool missing = false;
        std::function<void(const QVector<app::MenuEntry> &)> walk = [&](const QVector<app::MenuEntry> &es) {
            for (const app::MenuEntry &e : es) {
                walk(e.children);
                if (!e.disabled && !e.handler.isEmpty() && !bar->hasCommand(e.handler))
                    missing = true;
            }
        };
        walk(menus[i].entries);
        EXPECT_EQ(text.contains("此功能尚未建成"), missing) << menus[i].caption.toStdString();
    }
    help->browser()->backward();
    EXPECT_TRUE(help->browser()->toPlainText().startsWith(menus[menus.size() - 2].caption));
    EXPECT_TRUE(help->findText("打开"));
    EXPECT_TRUE(dialogs->shown.isEmpty());

    ASSERT_TRUE(QFile::remove(install.root() + "SOURCE/帮助/法规.htm"));
    bar->runCommand("bsSkinSpeedButton7Click");
    EXPECT_EQ(dialogs->last(), "帮助页不存在：" + install.root() + "SOURCE/帮助/法规.htm");
    help->close();
}

// 分录检查, 两库比较 and 数据库查找 need a project; 文本文件管理 works on files alone.
TEST_F(WorkspaceTest, CheckSearchAndCompareItemsOpenTheirWindows)
{
    const auto openedWindow = [](const QString &objectName) -> QWidget * {
        QApplication::processEvents();
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == objectName && w->isVisible())
                return w;
        return nullptr;
    };
    for (const char *handler : {"N22Click", "N78Click", "N74Click"}) {
        dialogs->shown.clear();
        bar->menuAction(handler)->trigger();
        EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！") << handler;
    }
    bar->menuAction("N73Click")->trigger();
    QWidget *find = openedWindow("frmFind");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->windowTitle(), QStringLiteral("查找字符串"));
    find->close();

    const QString key = QStringLiteral("甲公司2024");
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", install.dataPath() + key + ".db"));
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;
    dialogs->shown.clear();
    const std::pair<const char *, const char *> items[] = {
        {"N22Click", "zsjpzkmerrf2"}, {"N78Click", "ztowsjkbjf1"}, {"N74Click", "frmQueryDatabase"}};
    for (const auto &[handler, name] : items) {
        bar->menuAction(handler)->trigger();
        QWidget *w = openedWindow(name);
        ASSERT_NE(w, nullptr) << handler;
        w->close();
    }
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
}
