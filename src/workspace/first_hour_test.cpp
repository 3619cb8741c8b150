// A new user's first hour: windows below the workspace bar (with and without
// a window manager) and the README's first run through the window's one-click
// accounting flow.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/result_frame.h"
#include "workspace/help_window.h"
#include "install/installer.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "app/shell.h"
#include "app/window_placement.h"
#include "app/window_registry.h"
#include "platform/ui/dialogs.h"
#include "app/x11_dock.h"
#include "workspace/paper_window_list.h"
#include "workspace/program.h"
#include "workspace/workspace_on_screen_fixture.h"
#include "workspace/workspace_bar.h"
#include "books/text_search_window.h"
#include "books/trial_balance_window.h"
#include "books/voucher_view.h"
#include "flow/accounting_flow_window.h"
#include "platform/db/database.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "projects/audit_wizard.h"
#include "projects/project_tree.h"
#include "projects/paper_exchange_windows.h"
#include "projects/project_registration.h"
#include "flow/flow_runner.h"
#include "import/conversion_run.h"
#include "import/delivered_templates.h"
#include "query/result_window.h"
#include "query/sampling_window.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/event_wait.h"
#include "testkit/frame_wait.h"
#include "projects/registration_dialog.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "testkit/screenshots.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QSet>
#include <QScopeGuard>
#include <QScreen>
#include <QFontMetrics>
#include <QScrollArea>
#include <QThread>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

using namespace ad;

namespace {

using app::onscreen::CpuLoad;
using app::onscreen::displayKind;
using app::onscreen::drain;
using app::onscreen::screenshot;
using app::onscreen::underWindowManager;
using app::onscreen::waitFor;

// A form whose design is taller and wider than any of the test screens.
QWidget *oversizedForm(QWidget *form)
{
    auto *layout = new QVBoxLayout(form);
    auto *body = new QLabel(QStringLiteral("设计尺寸大于屏幕"), form);
    body->setMinimumSize(1500, 900);
    layout->addWidget(body);
    return form;
}

// Counts the mouse presses that reach a window.
struct ClickCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
};

class StartedWorkspace : public app::WorkspaceOnScreen {
protected:
    void readmeFirstRun();
    // A project on generated sample books, converted and ledgered by the
    // accounting flow, opened from the project tree.
    void openProjectWithBooks()
    {
        sampledata::Options options;
        options.seed = 5;
        options.lines = sampledata::kSmallLines;
        const QString folder = install.tempPath() + "/client";
        sampledata::generateFolder(options, sampledata::Format::Dbase, folder);
        db::Database &system = *app::dataModule().database("mh");
        projects::ProjectRegistration reg(system, install.root());
        const QString y = QString::number(options.year);
        const QString key =
            reg.linsxm({QStringLiteral("样本公司"), y + "0101", y + "1231", {}, import::delivered::Dbase, {}}).key;
        system.execute("UPDATE SJLY SET PATH=?1 WHERE MBMC=?2", {folder, import::delivered::Dbase});
        import::AccountingFlowInputs in;
        in.installPath = install.root();
        in.projectKey = key;
        in.templateName = import::projectTemplate(system, key);
        in.approveSql = [](const QString &, const QStringList &) { return true; };
        const import::FlowReport report = import::accountingFlow(in).run();
        ASSERT_TRUE(report.succeeded()) << report.summary().toStdString();
        auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
        tree->createxm();
        tree->selectbyitem(QStringLiteral("样本公司"), y + "0101-" + y + "1231");
        tree->openxm();
        ASSERT_TRUE(app::state().projectOpen);
    }
    // Whether the window is the top of the program's windows as stacked on
    // the display (the bar, a dock kept above all, aside).
    bool isOnTop(QWidget *w) const
    {
        QList<WId> order = app::x11::stackingOrder();
        order.removeAll(bar->winId());
        return !order.isEmpty() && order.last() == w->winId() && framed(w);
    }
    // The result frame is shown on top of the program's windows, above
    // `under`, holds the focus, and a click on a row of its active result
    // makes that row current: the user can work in it.
    void expectResultInFront(app::Tmhdgworkf *frame, QWidget *under)
    {
        const auto inFront = [&] {
            const QList<WId> order = app::x11::stackingOrder();
            return frame->isVisible() && isOnTop(frame) && order.indexOf(under->winId()) >= 0
                   && (!underWindowManager() || app::x11::activeWindow() == frame->winId());
        };
        EXPECT_TRUE(waitFor(inFront)) << "the result is not in front of " << under->metaObject()->className()
                                      << " (top " << app::x11::stackingOrder().value(app::x11::stackingOrder().size() - 1) << ", active "
                                      << app::x11::activeWindow() << ", frame " << frame->winId() << ")";
        QMdiSubWindow *sub = frame->mdiArea()->activeSubWindow();
        auto *result = qobject_cast<query::Tzfindf2 *>(sub ? sub->widget() : nullptr);
        ASSERT_NE(result, nullptr);
        QTableView *view = result->DBGridEh1->view();
        ASSERT_GT(view->model()->rowCount(), 3);
        const int row = 3;
        const QPoint cell(view->viewport()->width() / 2, view->rowViewportPosition(row) + view->rowHeight(row) / 2);
        ASSERT_TRUE(view->viewport()->rect().contains(cell));
        testkit::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        EXPECT_TRUE(waitFor([&] { return view->currentIndex().row() == row; })) << "the result takes no click";
    }
    // A double click on a sampled line opens its voucher, whose 下张 then
    // takes a click: looking at the sample's vouchers works while the
    // dialog that drew it is open.
    void expectVoucherOpensFromResult(app::Tmhdgworkf *frame)
    {
        auto *result = qobject_cast<query::Tzfindf2 *>(frame->mdiArea()->activeSubWindow()->widget());
        ASSERT_NE(result, nullptr);
        QTableView *view = result->DBGridEh1->view();
        // The summary rows come first; the last row is a sampled line.
        const int row = view->model()->rowCount() - 1;
        view->scrollTo(view->model()->index(row, 0));
        const QPoint cell(view->viewport()->width() / 2, view->rowViewportPosition(row) + view->rowHeight(row) / 2);
        testkit::doubleClick(view->viewport(), cell);
        books::TLPZF *voucher = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *v = qobject_cast<books::TLPZF *>(w); v && v->isVisible())
                    voucher = v;
            return voucher && framed(voucher);
        })) << "no voucher opened";
        const books::VoucherKey first = voucher->key();
        QPushButton *next = voucher->nextButton();
        testkit::mouseClick(next);
        EXPECT_TRUE(waitFor([&] { return !(voucher->key() == first); })) << "the voucher takes no click";
        voucher->close();
    }
    // 批量打印: a click on the client and one on its one year.
    static void chooseProject(projects::Txdyf *print, const QString &client)
    {
        const QList<QListWidget *> lists = print->findChildren<QListWidget *>();
        ASSERT_GE(lists.size(), 2);
        QListWidget *clients = lists[0], *periods = lists[1];
        const QList<QListWidgetItem *> item = clients->findItems(client, Qt::MatchExactly);
        ASSERT_EQ(item.size(), 1);
        clients->scrollToItem(item[0]);
        ASSERT_TRUE(testkit::mouseClick(clients->viewport(), Qt::LeftButton, {}, clients->visualItemRect(item[0]).center()));
        ASSERT_TRUE(waitFor([&] { return periods->count() == 1; })) << "the client's years never listed";
        ASSERT_TRUE(testkit::mouseClick(periods->viewport(), Qt::LeftButton, {}, periods->visualItemRect(periods->item(0)).center()));
        ASSERT_TRUE(waitFor([&] { return periods->currentRow() == 0; }));
    }
    // Opens one window of every kind through the shared placement code and
    // checks their frames.
    void placeEveryKindOfWindow(const QString &folder)
    {
        auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
        ASSERT_NE(wizard, nullptr);
        QWidget *pane = app::shell().picturePane;
        settleFrames({wizard, pane});
        shoot(pane, "workspace");

        // A registered tool window, as every tool command opens it.
        app::state().projectOpen = true;
        app::state().xmmcnd = "甲公司-20230101-20231231";
        QWidget *tool = app::openToolWindow({"余额表", "-余额表-", true}, [] {
            auto *w = new QWidget;
            w->setWindowTitle("余额表");
            w->resize(300, 200);
            return w;
        });
        ASSERT_NE(tool, nullptr);

        // A paper and a document beside the wizard.
        auto book = office::Workbook::create(folder + "/底稿.xlsx");
        office::PaperWindow paper(book.get());
        wizard->chuangkouweizhi(wizard, &paper);
        auto doc = office::Document::create(folder + "/说明@.docx");
        doc->appendParagraph("审计说明");
        doc->save();
        office::DocumentWindow document(doc.get());
        wizard->chuangkouweizhi(wizard, &document);

        // Any other window that would open across the bar is moved below it.
        QDialog dialog;
        dialog.setWindowTitle("对话框");
        dialog.resize(400, 300);
        dialog.move(300, 0);
        dialog.show();

        const QList<QWidget *> windows{wizard, pane, tool, &paper, &document, &dialog};
        expectBelowBar(windows);

        // The Parts' proportions: the wizard a fifth of the screen at the left,
        // the paper beside it, the tool window from a fifth to the right edge.
        const int W = bar->screen()->geometry().width();
        const int fifth = app::WindowRegistry::roundHalfEven(W / 5.0);
        const int toolTop = app::placement::frame(bar).bottom() + 1 + 10;
        waitFor([&] {
            return testkit::managerFrame(wizard).width() == fifth && testkit::managerFrame(&document).left() == fifth
                   && testkit::managerFrame(tool).topLeft() == QPoint(fifth, toolTop);
        });
        EXPECT_EQ(testkit::managerFrame(wizard).left(), 0);
        EXPECT_EQ(testkit::managerFrame(wizard).width(), fifth);
        EXPECT_EQ(testkit::managerFrame(&document).left(), fifth);
        EXPECT_EQ(testkit::managerFrame(&document).right() + 1, W);
        EXPECT_EQ(testkit::managerFrame(tool).left(), fifth);
        EXPECT_EQ(testkit::managerFrame(tool).top(), toolTop);

        // 窗口 brings the tool back to its place after the user moved it
        // (under the bar it would go back by itself).
        tool->move(50, toolTop + 60);
        waitFor([&] { return testkit::managerFrame(tool).top() != toolTop && framed(tool); });
        app::onscreen::clickMenuEntry(bar, app::shell().registry->findByCaption(tool->windowTitle()), tool->windowTitle());
        expectBelowBar({tool});

        // 向导 puts the wizard back at the left, its 审计项目 group below the
        // bar, from where the user moved it (aside, leaving the bar's
        // buttons to click: with no manager a window over the bar takes
        // the click).
        wizard->move(fifth, toolTop + 60);
        waitFor([&] { return testkit::managerFrame(wizard).left() != 0 && framed(wizard); });
        app::onscreen::clickToolButton(bar, "bsSkinSpeedButton5Click");
        EXPECT_TRUE(waitFor([&] { return testkit::managerFrame(wizard).left() == 0; })) << "向导 left the wizard aside";
        expectBelowBar({wizard});
        dialog.hide();
        tool->hide();
        shoot(&paper, "paper");
        shoot(&document, "document");
        tool->close();
    }
};

} // namespace

TEST_F(StartedWorkspace, EveryKindOfWindowIsPlacedBelowTheBar)
{
    placeEveryKindOfWindow(install.tempPath());
}

// The same on an X display: run by scripts/with-window-manager (ctest's
// workspace_under_window_manager_* with openbox and
// workspace_without_window_manager_* with none, at 1024×768 and 1366×768),
// which sets AD_WINDOW_MANAGER.
class UnderWindowManager : public StartedWorkspace {
protected:
    void SetUp() override
    {
        if (const QString missing = app::onscreen::whyNoDisplay(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(app::onscreen::managerStarted()) << "openbox never started";
        StartedWorkspace::SetUp();
    }
};

TEST_F(UnderWindowManager, FramesOfEveryKindOfWindowStayBelowTheBar)
{
    placeEveryKindOfWindow(install.tempPath());
    if (underWindowManager()) {
        EXPECT_GT(app::x11::frameExtents(app::shell().wizard).top(), 0) << "no decoration: not under a window manager";
    }
}

// Counts the configure notices the X server sends about a window (the
// manager's answers to its move and resize requests) while it lives.
class ConfigureNotices : public QAbstractNativeEventFilter {
public:
    explicit ConfigureNotices(QWidget *w) : id(static_cast<xcb_window_t>(w->winId()))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ConfigureNotices() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *e = static_cast<const xcb_generic_event_t *>(message);
        if ((e->response_type & ~0x80) == XCB_CONFIGURE_NOTIFY &&
            reinterpret_cast<const xcb_configure_notify_event_t *>(e)->window == id)
            ++seen;
        return false;
    }
    int seen = 0;

private:
    xcb_window_t id;
};

// The bar is a dock whose rows the manager keeps free; with no manager the
// same properties are there and the program's own placement does the work.
TEST_F(UnderWindowManager, TheBarIsADockThatReservesItsRows)
{
    EXPECT_TRUE(bar->isDock());
    EXPECT_TRUE(app::x11::windowTypes(bar).contains("_NET_WM_WINDOW_TYPE_DOCK"));
    const QList<quint32> strut = app::x11::strutPartial(bar);
    ASSERT_EQ(strut.size(), 12);
    EXPECT_EQ(strut[2], 106u);
    EXPECT_EQ(strut[9] - strut[8] + 1, quint32(bar->width()));
    const QRect expected(0, 0, bar->screen()->geometry().width() - 2, 106);
    const auto where = [&] {
        const QRect f = testkit::managerFrame(bar);
        return QStringLiteral("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()).toStdString();
    };
    EXPECT_TRUE(waitFor([&] { return testkit::managerFrame(bar) == expected; })) << where();
    if (underWindowManager()) {
        EXPECT_EQ(bar->screen()->availableGeometry().top(), 106);
        EXPECT_EQ(app::x11::frameExtents(bar), QMargins()) << "a dock has no title bar";
    } else {
        EXPECT_FALSE(app::x11::hasEwmhManager());
    }
    // Whatever shrinks it, the bar goes back to its full width. Under a
    // manager the shrink is a request the manager carries out later: until
    // the server has told of it, the old full width proves nothing.
    ConfigureNotices notices(bar);
    bar->resize(1, 1);
    if (underWindowManager()) {
        EXPECT_TRUE(waitFor([&] { return notices.seen > 0; })) << "the manager never answered the shrink";
    }
    EXPECT_TRUE(waitFor([&] {
        return testkit::managerFrame(bar) == expected && bar->geometry() == expected;
    })) << where();
    // The caption a title bar would show is on the bar itself.
    auto *caption = bar->findChild<QLabel *>("captionLabel");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), bar->windowTitle());
    EXPECT_TRUE(caption->isVisible());
}

// The bar closes as every main window does, though the manager gives a
// dock neither a close box nor Alt+F4: its own close control, Alt+F4 on the
// bar, and a pager's close request to the manager (wmctrl -c) or the
// manager's WM_DELETE_WINDOW each ask "是否退出主程序？"; No keeps
// everything as it was, Yes ends the program (bar, wizard and result frame
// closed). The program starts again for each way.
TEST_F(UnderWindowManager, TheBarClosesByItsControlAltF4AndTheManagersRequest)
{
    struct Way {
        const char *name;
        std::function<bool(app::Tmhwinf1 *)> close;
    };
    const Way ways[] = {
        {"the bar's close control",
         [](app::Tmhwinf1 *b) {
             auto *control = b->findChild<QToolButton *>("closeButton");
             if (!control || !control->isVisible())
                 return false;
             testkit::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
             return true;
         }},
        {"Alt+F4",
         [](app::Tmhwinf1 *b) {
             QWidget *target = b->focusWidget() ? b->focusWidget() : b;
             return testkit::keyClick(target, Qt::Key_F4, Qt::AltModifier);
         }},
        {"a pager's _NET_CLOSE_WINDOW", [](app::Tmhwinf1 *b) { return app::x11::requestCloseAsPager(b); }},
        {"the manager's WM_DELETE_WINDOW", [](app::Tmhwinf1 *b) { return app::x11::sendDeleteWindow(b); }},
    };
    const QString question = QStringLiteral("是否退出主程序？");
    const auto asked = [&](qsizetype before) {
        return waitFor([&] { return dialogs->shown.size() > before; }) && dialogs->last() == question;
    };
    bool first = true;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // Openbox binds Alt+F4 on the whole screen and closes with it only
        // the windows it focuses, never a dock: the key reaches the bar
        // only on a display without a manager.
        if (underWindowManager() && std::string_view(way.name) == "Alt+F4")
            continue;
        if (!first) {
            // The last way ended the program: start it again.
            program.reset();
            StartedProgram::SetUp();
            ASSERT_TRUE(!underWindowManager() || waitFor([this] { return barSettled(); }));
        }
        first = false;
        ASSERT_TRUE(waitFor([&] { return bar->isVisible() && bar->windowHandle()->isExposed(); }));

        dialogs->answer(ui::Dialogs::Answer::No);
        qsizetype before = dialogs->shown.size();
        ASSERT_TRUE(way.close(bar)) << "no way to ask";
        ASSERT_TRUE(asked(before)) << "nothing asked";
        drain();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(app::state().tcbz, 0);
        EXPECT_EQ(dialogs->shown.size(), before + 1) << "asked twice for one close";

        dialogs->answer(ui::Dialogs::Answer::Yes);
        before = dialogs->shown.size();
        ASSERT_TRUE(way.close(bar));
        ASSERT_TRUE(asked(before)) << "nothing asked";
        EXPECT_TRUE(waitFor([&] { return !bar->isVisible(); }));
        EXPECT_EQ(app::state().tcbz, 1);
        EXPECT_FALSE(app::shell().wizard->isVisible());
        EXPECT_FALSE(app::shell().resultFrame->isVisible());
        if (HasFailure())
            return;
    }
}

// Every kind of window, opened 20 times while every core is kept busy: each
// frame ends inside the area below the bar, the oversized ones sized down
// and scrollable.
TEST_F(UnderWindowManager, EveryKindOfWindowFitsBelowTheBarUnderCpuLoad)
{
    app::state().projectOpen = true;
    app::state().xmmcnd = "甲公司-20230101-20231231";
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    ASSERT_NE(wizard, nullptr);
    auto book = office::Workbook::create(install.tempPath() + "/底稿.xlsx");
    app::Tmhdgworkf *frame = app::shell().resultFrame;
    CpuLoad load;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QList<QWidget *> windows;
        QWidget *tool = app::openToolWindow({"余额表", "-余额表-", false}, [] {
            auto *w = new QWidget;
            w->resize(300, 200);
            return w;
        });
        QWidget *tallTool = app::openToolWindow({"查账", "-查账-", false}, [] { return oversizedForm(new QWidget); });
        ASSERT_TRUE(tool && tallTool);
        windows << tool << tallTool;

        // A paper's window closes through its spreadsheet; this one goes
        // with the round.
        auto paper = std::make_unique<office::PaperWindow>(book.get());
        wizard->chuangkouweizhi(wizard, paper.get());
        windows << paper.get();

        frame->show();
        windows << frame;

        auto *dialog = new QDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("对话框"));
        dialog->resize(400, 300);
        dialog->move(300 + round, 0);
        dialog->show();
        auto *tallDialog = oversizedForm(new QDialog);
        tallDialog->setAttribute(Qt::WA_DeleteOnClose);
        tallDialog->show();
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("信息"), QStringLiteral("数据已保存。"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        windows << dialog << tallDialog << box;

        expectBelowBar(windows);
        for (QWidget *w : {tallTool, static_cast<QWidget *>(tallDialog)})
            EXPECT_NE(w->findChild<QScrollArea *>("fitScrollArea"), nullptr) << "an oversized form is not scrollable";
        if (HasFailure())
            break;
        for (QWidget *w : windows)
            if (w != paper.get())
                w->close();
        paper.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // On a bare display nothing frames a window, however the windows were
    // resized on the way: a margin taken from a resize in flight would set
    // the next centred window off centre.
    if (!underWindowManager()) {
        QWidget unshown;
        const QMargins m = app::placement::decoration(&unshown);
        EXPECT_TRUE(m.isNull()) << m.left() << "," << m.top() << "," << m.right() << "," << m.bottom();
    }
}

// The workspace's own windows as a user meets them: help on a usage page
// and on the regulations, the password list, 项目信息 and the result frame
// with a result, each framed below the bar (and photographed when
// AD_SCREENSHOT_DIR is set).
TEST_F(UnderWindowManager, ShellWindowsOpenFramedBelowTheBar)
{
    app::onscreen::clickMenu(bar, "N102Click");
    QWidget *help = app::HelpWindow::instance();
    expectBelowBar({help});
    screenshot("help-usage-openbox");
    app::onscreen::clickMenu(bar, "N100Click");
    drain();
    screenshot("help-regulations-openbox");
    help->close();

    // A modal form: looked at (by `look`, once framed below the bar) and
    // photographed from inside its own loop.
    auto shootModal = [&](const QString &command, const QString &name,
                          const std::function<void(QWidget *)> &look = {}) {
        QString shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *form = QApplication::activeModalWidget();
            if (!form || !shown.isEmpty())
                return;
            shown = form->metaObject()->className();
            expectBelowBar({form});
            if (look)
                look(form);
            screenshot(name);
            QTimer::singleShot(0, form, [form] { qobject_cast<QDialog *>(form)->reject(); });
        });
        poll.start(50);
        app::onscreen::clickMenu(bar, command);
        poll.stop();
        return shown;
    };
    EXPECT_EQ(shootModal("N77Click", "password-list-openbox"), "ad::app::Tzpasswordf2");
    // 项目登记 stands whole below the bar, in the middle of the screen's
    // width, wherever the project tree is: where it comes to rest, which
    // under a window manager is once the manager has said its frame.
    QRect registration, room;
    const auto centred = [&](QWidget *form) {
        waitFor([&] {
            registration = testkit::managerFrame(form);
            room = area(form);
            return std::abs(registration.center().x() - room.center().x()) <= 2;
        });
    };
    // The fixture keeps the registration from opening at the start; the program's own wiring back.
    projects::connectRegistration(*static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree));
    EXPECT_EQ(shootModal("N88Click", "project-registration-openbox", centred), "ad::projects::Tlxmdjf");
    ASSERT_FALSE(registration.isNull());
    EXPECT_NEAR(registration.center().x(), room.center().x(), 2)
        << "frame " << registration.x() << "," << registration.y() << " " << registration.width() << "x"
        << registration.height() << " in " << room.width() << " wide";

    const QString key = QStringLiteral("甲公司2024");
    install::ensureProjectSchema(install.dataPath() + key + ".db");
    auto project = db::Database::open(install.dataPath() + key + ".db");
    project->exec("CREATE TABLE pz (pzh INTEGER, rq TEXT, zy TEXT, je REAL);"
                  "INSERT INTO pz VALUES (1,'20230105','收到货款',1200),(2,'20230106','支付运费',350.5),"
                  "(3,'20230118','提取现金',5000)");
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;
    EXPECT_EQ(shootModal("N92Click", "project-information-openbox"), "ad::projects::Tzsjxmjbxkf1");

    app::Tmhdgworkf *frame = app::shell().resultFrame;
    ASSERT_NE(frame, nullptr);
    auto *model = new db::QueryModel(frame);
    model->setQuery(project, "select pzh, rq, zy, je from pz order by pzh");
    auto *grid = new ui::DataGrid;
    grid->setModel(model);
    frame->addResultWindow(grid, QStringLiteral("甲公司-2024查询-09:15:02"))->showMaximized();
    frame->show();
    expectBelowBar({frame});
    shoot(frame, "result-frame");
    frame->close();
}

// 审计抽样 stays open for further runs: each run's result comes out above
// it, active, and takes the user's clicks, while the dialog keeps a strip in
// view to come back to; once a result shows the dialog holds the toolbar no
// longer.
TEST_F(UnderWindowManager, SamplingResultsComeToTheFrontOfTheOpenDialog)
{
    openProjectWithBooks();
    app::Tmhdgworkf *frame = app::shell().resultFrame;
    ASSERT_NE(frame, nullptr);
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *sampling = qobject_cast<query::Tzppsf1 *>(QApplication::activeModalWidget());
        if (!sampling || seen)
            return;
        seen = true;
        const auto done = qScopeGuard([sampling] { sampling->reject(); });
        settleFrames({sampling});
        const auto tables =
            sampling->tree()->findItems(QStringLiteral("凭证库"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(tables.isEmpty());
        sampling->tree()->scrollToItem(tables.first());
        ASSERT_TRUE(testkit::mouseClick(sampling->tree()->viewport(), Qt::LeftButton, {},
                                        sampling->tree()->visualItemRect(tables.first()).center()));
        ASSERT_TRUE(waitFor([&] { return sampling->fields()->rowCount() > 0; })) << "the table's fields never listed";
        QTableWidget *fields = sampling->fields();
        for (int r = 0; r < fields->rowCount(); ++r)
            if (fields->item(r, 0)->text() == QStringLiteral("借方金额")) {
                fields->scrollToItem(fields->item(r, 0));
                testkit::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(fields->item(r, 0)).center());
            }
        ASSERT_TRUE(waitFor([&] {
            return fields->currentRow() >= 0 && fields->item(fields->currentRow(), 0)->text() == QStringLiteral("借方金额");
        })) << "借方金额 took no click";
        QPushButton *run = nullptr;
        for (QPushButton *b : sampling->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("执行抽样"))
                run = b;
        ASSERT_NE(run, nullptr);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            // The user comes back to the dialog for the next run.
            sampling->raise();
            sampling->activateWindow();
            ASSERT_TRUE(waitFor([&] { return isOnTop(sampling); }));
            testkit::mouseClick(run);
            ASSERT_TRUE(waitFor([&] { return frame->mdiArea()->subWindowList().size() == round; }));
            expectResultInFront(frame, sampling);
            if (round == 1) {
                screenshot("sampling-result-openbox");
                expectVoucherOpensFromResult(frame);
            }
            EXPECT_TRUE(sampling->isVisible()) << "the dialog stays open for the next run";
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog still holds the toolbar";
            // Part of the dialog stays in view beside the results.
            EXPECT_LT(testkit::managerFrame(sampling).left(), testkit::managerFrame(frame).left());
        }
    });
    poll.start(50);
    app::onscreen::clickMenu(bar, "N111Click");
    poll.stop();
    ASSERT_TRUE(seen) << "审计抽样 did not open";
    // The results outlive the dialog.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 2);
}

// A window the bar owns (文本文件管理, 数据库查找, the voucher views) stays
// usable while a dialog modal to the workspace (审计抽样) is open, as every
// tool window does, and still ends with the bar. As a child of the bar it
// was blocked with it.
TEST_F(StartedWorkspace, WindowsTheBarOwnsStayUsableWhileTheWorkspaceIsBlocked)
{
    app::onscreen::clickMenu(bar, "N73Click");
    books::TfrmFind *find = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<books::TfrmFind *>(w); f && f->isVisible())
                find = f;
        return find && framed(find);
    }));
    find->LBFileName->addItems({QStringLiteral("甲.txt"), QStringLiteral("乙.txt")});
    auto blocking = std::make_unique<QDialog>(bar);
    blocking->setWindowModality(Qt::WindowModal);
    blocking->show();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == blocking.get(); }));
    settleFrames({find});
    QListWidget *list = find->LBFileName;
    const QPoint second = list->visualItemRect(list->item(1)).center();
    testkit::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_TRUE(waitFor([&] { return list->currentRow() == 1; })) << "文本文件管理 takes no click";
    blocking.reset();

    const QPointer<QWidget> owned = find;
    program.reset();
    EXPECT_TRUE(owned.isNull());
}

// 批量打印 stays open while the print file it built opens in front of it,
// active and taking clicks (the auditor prints from there).
TEST_F(UnderWindowManager, BatchPrintFileComesToTheFrontOfTheOpenDialog)
{
    openNewProject(QStringLiteral("打印公司"));
    const auto paperWindows = [] {
        QList<QWidget *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->inherits("ad::office::PaperWindow") || w->inherits("ad::office::DocumentWindow")))
                found << w;
        return found;
    };
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *print = qobject_cast<projects::Txdyf *>(QApplication::activeModalWidget());
        if (!print || seen)
            return;
        seen = true;
        const auto done = qScopeGuard([print] { print->reject(); });
        settleFrames({print});
        ASSERT_NO_FATAL_FAILURE(chooseProject(print, QStringLiteral("打印公司")));
        ASSERT_GT(print->tree()->topLevelItemCount(), 0);
        QTreeWidgetItem *book = print->tree()->topLevelItem(0);
        book->setExpanded(true);
        print->tree()->scrollToItem(book);
        testkit::doubleClick(print->tree()->viewport(), print->tree()->visualItemRect(book).center());
        ASSERT_TRUE(waitFor([&] { return print->list()->topLevelItemCount() > 0; })) << "the double click listed nothing";
        QAction *build = print->findChild<QAction *>("xpldy");
        ASSERT_NE(build, nullptr);
        const QList<QWidget *> before = paperWindows();
        QWidget *button = nullptr;
        for (QObject *o : build->associatedObjects())
            if (auto *b = qobject_cast<QToolButton *>(o); b && b->isVisible())
                button = b;
        ASSERT_NE(button, nullptr);
        testkit::mouseClick(button);
        QList<QWidget *> built;
        ASSERT_TRUE(waitFor([&] {
            built = paperWindows();
            for (QWidget *w : before)
                built.removeAll(w);
            return !built.isEmpty();
        })) << "no print file opened";
        QWidget *shown = built.last();
        const auto inFront = [&] {
            return isOnTop(shown) && (!underWindowManager() || app::x11::activeWindow() == shown->winId());
        };
        EXPECT_TRUE(waitFor(inFront)) << "the print file is not in front of 集中打印";
        // A click reaches it: a blocked window never sees one.
        ClickCounter clicks;
        shown->windowHandle()->installEventFilter(&clicks);
        testkit::mouseClick(shown);
        EXPECT_TRUE(waitFor([&] { return clicks.count > 0; })) << "the print file takes no click";
        EXPECT_TRUE(print->isVisible());
        EXPECT_LT(testkit::managerFrame(print).left(), testkit::managerFrame(shown).left());
    });
    poll.start(50);
    app::onscreen::clickMenu(bar, "N85Click");
    poll.stop();
    ASSERT_TRUE(seen) << "批量打印 did not open";
}

// 余额表 → 高级: the condition editor closes on a run that succeeds and its
// result is in front, active and taking clicks, not the 余额表 behind it.
TEST_F(UnderWindowManager, ConditionEditorResultIsInFrontWhenTheEditorCloses)
{
    openProjectWithBooks();
    app::Tmhdgworkf *frame = app::shell().resultFrame;
    ASSERT_NE(frame, nullptr);
    app::onscreen::clickMenu(bar, "N8Click");
    QWidget *balances = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("ad::books::TLBARF"))
            balances = w;
    ASSERT_NE(balances, nullptr);
    settleFrames({balances});
    auto *advanced = balances->findChild<QPushButton *>("ToolButton5");
    ASSERT_NE(advanced, nullptr);
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *editor = QApplication::activeModalWidget();
        if (!editor || !editor->inherits("ad::query::Tzfindf8") || ran)
            return;
        ran = true;
        settleFrames({editor});
        auto *run = editor->findChild<QPushButton *>("BitBtn1");
        if (!run)
            qobject_cast<QDialog *>(editor)->reject();
        ASSERT_NE(run, nullptr);
        testkit::mouseClick(run);
    });
    poll.start(50);
    testkit::mouseClick(advanced);
    poll.stop();
    ASSERT_TRUE(ran) << "高级 opened no condition editor";
    ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    expectResultInFront(frame, balances);
}

// 批量打印 on a project registered with the delivered 通用审计底稿: a click on
// the client and one on the year list the project's papers; a book added to
// the list gives the print files.
TEST_F(StartedWorkspace, BatchPrintListsThePapersOfTheChosenProject)
{
    const QString key = openNewProject(QStringLiteral("打印公司"));
    int papers = -1, listed = -1;
    bool built = false, stray = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *print = qobject_cast<projects::Txdyf *>(QApplication::activeModalWidget());
        if (!print || papers >= 0)
            return;
        ASSERT_NO_FATAL_FAILURE(chooseProject(print, QStringLiteral("打印公司")));
        papers = print->tree()->topLevelItemCount();
        // No bare widget left at the dialog's corner.
        stray = print->tree()->isVisible() && print->tree()->parentWidget() == print;
        if (papers > 0) {
            QTreeWidgetItem *book = print->tree()->topLevelItem(0);
            book->setExpanded(true);
            print->tree()->scrollToItem(book);
        testkit::doubleClick(print->tree()->viewport(), print->tree()->visualItemRect(book).center());
        ASSERT_TRUE(waitFor([&] { return print->list()->topLevelItemCount() > 0; })) << "the double click listed nothing";
            listed = print->list()->topLevelItemCount();
            built = print->xpldy();
        }
        settleFrames({print});
        // The dialog itself: the project's opened papers may stand before it.
        if (const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR"); !dir.isEmpty())
            print->grab().save(dir + "/batch-print.png");
        print->reject();
    });
    poll.start(20);
    app::onscreen::clickMenu(bar, "N85Click");
    poll.stop();
    EXPECT_GT(papers, 0) << "no paper listed";
    EXPECT_FALSE(stray);
    EXPECT_GT(listed, 0);
    EXPECT_TRUE(built);
    EXPECT_TRUE(QFileInfo::exists(app::state().installpath + "WORK/" + key + "/pldy.xlsx"));
}

// The README's first run, word for word, then the window's 会计流处理 →
// 一键处理: the run ends in "会计流处理完成" and the trial balance is the
// generator's oracle.
void StartedWorkspace::readmeFirstRun()
{
    const QString books = install.tempPath() + "/books";
    const QString key = readmeKey;
    openReadmeProject(books);
    if (IsSkipped() || HasFatalFailure())
        return;
    using testkit::runAdtool;

    int gauge = -1;
    const QString status = runOneClickFlow(&gauge);
    EXPECT_EQ(status, QStringLiteral("会计流处理完成")) << status.toStdString();
    if (status != QStringLiteral("会计流处理完成"))
        EXPECT_LT(gauge, 100) << "a failed run shows the gauge at 100%";
    else
        EXPECT_EQ(gauge, 100);

    // The trial balance and the inquiry open below the bar, fully visible.
    // (Under the window manager this runs after other tests in the same
    // process; windows they left open are not this run's.)
    const auto booksWindows = [] {
        QList<QWidget *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->inherits("ad::books::TLBARF") || w->inherits("ad::books::TLSJCZ")))
                found << w;
        return found;
    };
    const QList<QWidget *> before = booksWindows();
    app::onscreen::clickMenu(bar, "N8Click");
    app::onscreen::clickToolButton(bar, "bsSkinSpeedButton4Click");
    QList<QWidget *> tools;
    for (QWidget *w : booksWindows())
        if (!before.contains(w))
            tools << w;
    EXPECT_EQ(tools.size(), 2);
    settleFrames(tools);
    expectBelowBar(tools);
    for (QWidget *w : tools)
        EXPECT_LE(testkit::managerFrame(w).right() + 1, bar->screen()->geometry().width())
            << w->metaObject()->className();
    for (QWidget *w : tools)
        shoot(w, w->inherits("ad::books::TLBARF") ? "trial-balance" : "inquiry");

    // The trial balance of December, level 1, against the oracle.
    QMap<QString, QPair<qint64, qint64>> got, want;
    const testkit::ToolRun tb = runAdtool({"tb", "--project", key, "--month", "202312", "--level", "1"});
    ASSERT_EQ(tb.code, 0) << tb.err.toStdString();
    QStringList rows = tb.out.trimmed().split('\n');
    const QStringList header = rows.takeFirst().split('\t');
    const int kmbh = header.indexOf("KMBH"), qmj = header.indexOf("QMJFYE"), qmd = header.indexOf("QMDFYE");
    ASSERT_GE(qmd, 0);
    for (const QString &r : rows) {
        const QStringList c = r.split('\t');
        got[c[kmbh]] = {sampledata::parseCents(c[qmj]), sampledata::parseCents(c[qmd])};
    }
    for (const sampledata::BalanceRow &r : sampledata::readOracleBalances(books + "/oracle"))
        if (r.yf == "202312" && r.kmbh.size() == sampledata::codeLevels().first())
            want[r.kmbh] = {sampledata::BalanceRow::debitPart(r.qmye), sampledata::BalanceRow::creditPart(r.qmye)};
    EXPECT_EQ(got, want);

    // 初始化 then 算全年: every open statement book is listed in 窗口,
    // cascaded below the bar, and 全部关闭 closes them.
    dialogs->answer(ui::Dialogs::Answer::Yes);
    app::onscreen::clickMenu(bar, "N6Click");
    dialogs->shown.clear();
    app::onscreen::clickMenu(bar, "N7Click");
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("报表全算完成：已计算12个月"))) << dialogs->last().toStdString();
    const auto openPapers = [] {
        QList<QWidget *> papers;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("ad::office::PaperWindow"))
                papers << w;
        return papers;
    };
    const QList<QWidget *> papers = openPapers();
    ASSERT_GE(papers.size(), 12);
    settleFrames(papers);
    expectBelowBar(papers);
    app::WindowRegistry *registry = app::shell().registry;
    // Listed by phase and book, each item short enough for the menu.
    const int widest = bar->screen()->geometry().width() / 3;
    for (QWidget *paper : papers) {
        auto *sheet = qobject_cast<office::PaperWindow *>(paper);
        const QString caption = app::paperCaption(sheet->workbook()->path(), app::state().xmkey);
        EXPECT_TRUE(caption.startsWith(QStringLiteral("会计报表 - "))) << caption.toStdString();
        EXPECT_NE(registry->findByCaption(caption), nullptr) << caption.toStdString();
        EXPECT_LE(QFontMetrics(bar->font()).horizontalAdvance(caption), widest) << caption.toStdString();
    }
    // The month books cascaded from one corner down the diagonal, as the
    // papers after 初始化, not stacked on one point.
    QList<QWidget *> months;
    for (QWidget *paper : papers)
        if (paper->windowTitle().contains(QStringLiteral("月份计算报表")))
            months << paper;
    ASSERT_EQ(months.size(), 12);
    QSet<QPair<int, int>> corners;
    const QPoint first = testkit::managerFrame(months.first()).topLeft();
    for (QWidget *paper : months) {
        const QPoint at = testkit::managerFrame(paper).topLeft();
        corners.insert({at.x(), at.y()});
        EXPECT_EQ(at.x() - first.x(), at.y() - first.y()) << paper->windowTitle().toStdString();
    }
    EXPECT_GE(corners.size(), 8);
    shoot(papers.last(), "statements-after-full-year");
    app::onscreen::clickMenuEntry(bar, registry->closeAllAction(), QStringLiteral("全部关闭"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openPapers().isEmpty());
}

TEST_F(StartedWorkspace, ReadmeFirstRunThenOneClickFlowGivesTheOracleTrialBalance)
{
    readmeFirstRun();
}

// Where the papers' frames go is the window manager's to settle.
TEST_F(UnderWindowManager, ReadmeFirstRunThenOneClickFlowGivesTheOracleTrialBalance)
{
    readmeFirstRun();
}
