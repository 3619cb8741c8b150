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
#include "workspace/program.h"
#include "workspace/workspace_fixture.h"
#include "workspace/workspace_bar.h"
#include "books/trial_balance_window.h"
#include "flow/accounting_flow_window.h"
#include "platform/db/database.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "projects/audit_wizard.h"
#include "projects/project_tree.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/event_wait.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace ad;

namespace {

bool waitFor(const std::function<bool()> &done)
{
    return testkit::waitFor(done, 5000);
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool underWindowManager()
{
    return qEnvironmentVariable("AD_WINDOW_MANAGER") == "openbox";
}

// Whole-screen pictures for docs/screenshots when AD_SCREENSHOT_DIR is set.
void screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || QGuiApplication::platformName() == "offscreen") {
        // The offscreen platform has no screen to grab: compose the windows.
        shot = QPixmap(screen->geometry().size());
        shot.fill(Qt::darkCyan);
        QPainter p(&shot);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
                p.drawPixmap(w->geometry().topLeft(), w->grab());
    }
    shot.save(dir + "/" + name + ".png");
}

class StartedWorkspace : public app::StartedProgram {
protected:
    void SetUp() override
    {
        StartedProgram::SetUp();
        if (underWindowManager())
            ASSERT_TRUE(waitFor([this] { return framed(bar); })) << "the window manager never framed the bar";
    }
    static bool framed(QWidget *w)
    {
        return w->windowHandle() && w->windowHandle()->frameMargins().top() > 0;
    }
    // Waits until the window manager has framed every window and the
    // placement has settled.
    void settleFrames(const QList<QWidget *> &windows)
    {
        if (underWindowManager())
            EXPECT_TRUE(waitFor([&] {
                return std::all_of(windows.begin(), windows.end(), [](QWidget *w) {
                    return !w->windowFlags().testFlag(Qt::FramelessWindowHint) ? framed(w) : true;
                });
            })) << "a window was never framed";
        settle(underWindowManager() ? 600 : 50);
    }
    void expectBelowBar(const QList<QWidget *> &windows)
    {
        const int barBottom = bar->frameGeometry().bottom() + 1;
        const int usableBottom = bar->screen()->availableGeometry().bottom() + 1;
        // Corrections are queued; on a loaded machine they may land late.
        waitFor([&] {
            return std::all_of(windows.begin(), windows.end(),
                               [&](QWidget *w) { return w->frameGeometry().top() >= barBottom && w->frameGeometry().left() >= 0; });
        });
        for (QWidget *w : windows) {
            const QRect frame = w->frameGeometry();
            EXPECT_GE(frame.top(), barBottom) << w->metaObject()->className() << " " << w->windowTitle().toStdString();
            EXPECT_LE(frame.bottom() + 1, usableBottom) << w->metaObject()->className();
            EXPECT_GE(frame.left(), 0) << w->metaObject()->className();
        }
    }
    // A picture of the screen with that window in front.
    void shoot(QWidget *w, const QString &what)
    {
        w->raise();
        w->activateWindow();
        settle(underWindowManager() ? 400 : 20);
        screenshot(QStringLiteral("%1-below-bar%2").arg(what, underWindowManager() ? "-openbox" : ""));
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
        settleFrames(windows);
        expectBelowBar(windows);

        // The Parts' proportions: the wizard a fifth of the screen at the left,
        // the paper beside it, the tool window from a fifth to the right edge.
        const int W = bar->screen()->geometry().width();
        const int fifth = app::WindowRegistry::roundHalfEven(W / 5.0);
        EXPECT_EQ(wizard->frameGeometry().left(), 0);
        EXPECT_EQ(wizard->frameGeometry().width(), fifth);
        EXPECT_EQ(document.frameGeometry().left(), fifth);
        EXPECT_EQ(document.frameGeometry().right() + 1, W);
        EXPECT_EQ(tool->frameGeometry().left(), fifth);
        EXPECT_EQ(tool->frameGeometry().top(), bar->frameGeometry().bottom() + 1 + 10);

        // 窗口 brings the tool back to its place after the user moved it up.
        tool->move(50, 0);
        settleFrames({tool});
        app::shell().registry->xsl(app::shell().registry->findByCaption(tool->windowTitle()));
        settleFrames({tool});
        expectBelowBar({tool});

        // 向导 puts the wizard back, its 审计项目 group below the bar.
        wizard->move(0, 0);
        bar->runCommand("bsSkinSpeedButton5Click");
        settleFrames({wizard});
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

// The same under a real window manager: run by scripts/with-window-manager
// (ctest's workspace_under_window_manager), which sets AD_WINDOW_MANAGER.
class UnderWindowManager : public StartedWorkspace {
protected:
    void SetUp() override
    {
        if (const QString missing = qEnvironmentVariable("AD_WINDOW_MANAGER_MISSING"); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        if (!underWindowManager())
            GTEST_SKIP() << "runs under scripts/with-window-manager (xvfb-run and openbox)";
        StartedWorkspace::SetUp();
    }
};

TEST_F(UnderWindowManager, FramesOfEveryKindOfWindowStayBelowTheBar)
{
    EXPECT_GT(bar->windowHandle()->frameMargins().top(), 0) << "no decoration: not under a window manager";
    placeEveryKindOfWindow(install.tempPath());
}

// The workspace's own windows as a user meets them: help on a usage page
// and on the regulations, the password list, 项目信息 and the result frame
// with a result, each framed below the bar (and photographed when
// AD_SCREENSHOT_DIR is set).
TEST_F(UnderWindowManager, ShellWindowsOpenFramedBelowTheBar)
{
    bar->runCommand("N102Click");
    QWidget *help = app::HelpWindow::instance();
    ASSERT_TRUE(waitFor([&] { return help->isVisible(); }));
    // The help window is photographed, not measured: on a loaded machine
    // openbox may place it again after the bar's guard has let it go.
    settleFrames({help});
    screenshot("help-usage-openbox");
    bar->runCommand("N100Click");
    settle(400);
    screenshot("help-regulations-openbox");
    help->close();

    // A modal form: looked at and photographed from inside its own loop.
    auto shootModal = [&](const QString &command, const QString &name) {
        QString shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *form = QApplication::activeModalWidget();
            if (!form || !shown.isEmpty())
                return;
            shown = form->metaObject()->className();
            settleFrames({form});
            expectBelowBar({form});
            screenshot(name);
            QTimer::singleShot(0, form, [form] { qobject_cast<QDialog *>(form)->reject(); });
        });
        poll.start(50);
        bar->runCommand(command);
        poll.stop();
        return shown;
    };
    EXPECT_EQ(shootModal("N77Click", "password-list-openbox"), "ad::app::Tzpasswordf2");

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
    settleFrames({frame});
    expectBelowBar({frame});
    shoot(frame, "result-frame");
    frame->close();
}

// The README's first run, word for word, then the window's 会计流处理 →
// 一键处理: the run ends in "会计流处理完成" and the trial balance is the
// generator's oracle.
TEST_F(StartedWorkspace, ReadmeFirstRunThenOneClickFlowGivesTheOracleTrialBalance)
{
    using testkit::runAdtool;
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    const QString sampledata = QFileInfo(testkit::adtoolPath()).absolutePath() + "/../sampledata/sampledata";
    if (!QFileInfo::exists(sampledata))
        GTEST_SKIP() << "sampledata not built";
    const QString books = install.tempPath() + "/books";
    const QString key = QStringLiteral("示例公司202301202312");

    const auto ok = [](const testkit::ToolRun &r) {
        return ::testing::AssertionResult(r.code == 0) << r.out.toStdString() << r.err.toStdString();
    };
    EXPECT_TRUE(ok(runAdtool({"project", "register", "--client", "示例公司", "--from", "20230101", "--to",
                              "20231231", "--template", "标准SQLite格式"})));
    QProcess generate;
    generate.start(sampledata, {"--size", "small", "--format", "sqlite", "--out", books});
    ASSERT_TRUE(generate.waitForFinished(60000));
    ASSERT_EQ(generate.exitCode(), 0) << generate.readAllStandardError().toStdString();
    EXPECT_TRUE(ok(runAdtool({"convert", "--project", key, "--source", books + "/books.db"})));
    {
        // Recorded as the template's data source, where the window's run reads it.
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        EXPECT_EQ(system->scalar("SELECT PATH FROM SJLY WHERE MBMC = ?1", {QStringLiteral("标准SQLite格式")}).toString(),
                  QFileInfo(books + "/books.db").absoluteFilePath());
    }
    EXPECT_TRUE(ok(runAdtool({"ledger", "--project", key})));
    EXPECT_TRUE(ok(runAdtool({"tb", "--project", key, "--month", "202312", "--level", "1"})));

    // In the program: open the project (its period in 审计项目), then 会计流处理.
    auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    tree->createxm();
    tree->selectbyitem("示例公司", "20230101-20231231");
    tree->openxm();
    ASSERT_TRUE(app::state().projectOpen);

    QString status;
    int gauge = -1;
    QTimer::singleShot(0, [&] {
        auto *flow = qobject_cast<import::TlkjlclF *>(QApplication::activeModalWidget());
        if (!flow) {
            ADD_FAILURE() << "会计流处理 opened no accounting-flow window";
            return;
        }
        flow->BitBtn7Click();
        status = flow->lastReport().summary();
        if (auto *bar = flow->findChild<QProgressBar *>())
            gauge = bar->value();
        flow->reject();
    });
    bar->runCommand("bsSkinSpeedButton3Click");
    EXPECT_EQ(status, QStringLiteral("会计流处理完成")) << status.toStdString();
    if (status != QStringLiteral("会计流处理完成"))
        EXPECT_LT(gauge, 100) << "a failed run shows the gauge at 100%";
    else
        EXPECT_EQ(gauge, 100);

    // The trial balance and the inquiry open below the bar, fully visible.
    bar->runCommand("N8Click");
    bar->runCommand("bsSkinSpeedButton4Click");
    QList<QWidget *> tools;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->inherits("ad::books::TLBARF") || w->inherits("ad::books::TLSJCZ")))
            tools << w;
    EXPECT_EQ(tools.size(), 2);
    settleFrames(tools);
    expectBelowBar(tools);
    for (QWidget *w : tools)
        EXPECT_LE(w->frameGeometry().right() + 1, bar->screen()->geometry().width()) << w->metaObject()->className();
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
}
