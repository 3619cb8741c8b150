#include "workspace/program.h"
#include "import/odbc_setup.h"
#include "app/alias_ring.h"
#include "app/app_icon.h"
#include "app/app_state.h"
#include "app/window_placement.h"
#include "app/x11_dock.h"
#include "app/data_module.h"
#include "app/picture_pane.h"
#include "app/version_form.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "app/splash.h"
#include "app/system_alias_setup.h"
#include "workspace/commands.h"
#include "workspace/paper_window_list.h"
#include "workspace/project_windows.h"
#include "workspace/workspace_bar.h"
#include "import/data_source_connector.h"
#include "platform/db/database_files.h"
#include "platform/sys/end_signals.h"
#include "platform/sys/heap_arenas.h"
#include "platform/sys/settings.h"
#include "platform/sys/single_instance.h"
#include "platform/sys/vector_state.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/dialog_control.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/style.h"
#include "platform/ui/text_fit.h"
#include "projects/audit_wizard.h"
#include "projects/copy_and_send_wiring.h"
#include "projects/project_tree.h"
#include "projects/project_register.h"
#include "projects/registration_dialog.h"
#include "install/installer.h"
#include "projects/registration_dialog.h"
#include "query/query_engine.h"
#include "reports/fetch_hooks.h"

#include "platform/ui/guarded_application.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTreeWidget>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace ad::app {

namespace {

// Every event starts with the vector registers clear (see
// sys::clearUpperVectorState): what Qt hashed before it does not slow the
// handlers down.
class VectorStateReset : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *) override
    {
        sys::clearUpperVectorState();
        return false;
    }
};

// Answers every dialog itself and appends what was shown to a file; lets a
// support script or a test drive the program without a person
// (AUDITDESK_AUTOANSWER=FILE).
class LoggingResponder : public ui::Dialogs::Responder {
public:
    explicit LoggingResponder(QString file) : m_file(std::move(file)) {}
    ui::Dialogs::Answer show(ui::Dialogs::Kind kind, const QString &caption, const QString &text,
                             bool withCancel) override
    {
        // The buttons as the real box would carry them, in the language it would.
        log(caption + "\t" + QString(text).replace('\n', "\\n") + "\t"
            + ui::messageBoxButtons(kind, withCancel).join('/'));
        return kind == ui::Dialogs::Kind::Question ? ui::Dialogs::Answer::Yes : ui::Dialogs::Answer::Ok;
    }
    bool input(const QString &caption, const QString &label, QString &) override
    {
        log(caption + "\t" + label);
        return false;
    }

private:
    void log(const QString &line)
    {
        QFile f(m_file);
        if (f.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&f);
            out.setEncoding(QStringConverter::Utf8);
            out << line << "\n";
        }
    }
    QString m_file;
};

// The program's end, after its loop: every window goes while Qt is whole (a
// window may still read or write its database as it goes), then the
// client's and the data module's connections, so that every database is
// closed, its -wal file folded back, before the statics are destroyed.
void closeDown()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    import::ClientConnections::shared().closeAll();
    dataModule().closeAll();
}

// Qt's X11 plugin ends the process by exit() from inside the loop when the
// display goes away (a session's end, a remote desktop dropped): the
// statics would then be destroyed under windows and an application that
// still stand. The program ends first, as a signal ends it without
// questions: every database closed, an open transaction rolled back,
// nothing else run. The plugin says so (a warning) before it exits; an
// exit by any other road inside the loop is met at exit.
class EndOnLostDisplay {
public:
    EndOnLostDisplay()
    {
        s_previous = qInstallMessageHandler(&EndOnLostDisplay::onMessage);
        s_active = true;
        // Registered now, it runs before the statics made so far go.
        static const bool registered = (std::atexit(&EndOnLostDisplay::atExit), true);
        (void)registered;
    }
    ~EndOnLostDisplay()
    {
        s_active = false;
        qInstallMessageHandler(s_previous);
    }

private:
    static void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_previous)
            s_previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        const bool warning = type != QtDebugMsg && type != QtInfoMsg;
        if (s_active && warning && QThread::currentThread() == qApp->thread() && x11::displayLost())
            endNow();
    }
    static void atExit()
    {
        if (s_active)
            endNow();
    }
    [[noreturn]] static void endNow()
    {
        s_active = false;
        db::closeEveryConnectionForEnd();
        std::fflush(nullptr);
        std::_Exit(0);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline bool s_active = false;
};

} // namespace

// Guarded pointers: the tree is docked into the wizard and goes with it.
struct Program::Forms {
    QPointer<Tmhdgworkf> frame;
    QPointer<Tzsetupdatapathf1> setup;
    QPointer<projects::Tfrm_mhxm> wizard;
    QPointer<query::Tzqueryrunf1> builder;
    QPointer<query::TWqueryrun1F> sampling;
    QPointer<Tmhwinf1> bar;
    QPointer<projects::Tfrm_xmtree> tree;
    QPointer<Txbjf> picture;
    QPointer<Txbjf2> version;
};

Program::Program() : m(new Forms) {}

Program::~Program()
{
    delete m->bar.data();
    delete m->wizard.data();
    delete m->tree.data();
    delete m->frame.data();
    delete m->setup.data();
    delete m->builder.data();
    delete m->sampling.data();
    delete m->picture.data();
    delete m->version.data();
    shell() = Shell{};
    delete m;
}

void Program::createForms()
{
    QApplication::setWindowIcon(applicationIcon());
    ui::keepTextsWhole();
    listPaperWindows();
    shell().closeProjectWindows = closeAllProjectWindows;
    m->frame = new Tmhdgworkf;
    shell().resultFrame = m->frame;
    Tmh_dm &dm = dataModule();
    // Files made by an older build gain the tables added since.
    dm.systemSchemaUpgrade = [](const QString &path) { install::ensureSystemSchema(path); };
    dm.projectSchemaUpgrade = [](const QString &path) { install::ensureProjectSchema(path); };
    m->wizard = new projects::Tfrm_mhxm;
    shell().wizard = m->wizard;
    projects::connectCopyAndSend(m->wizard);
    m->builder = new query::Tzqueryrunf1;
    m->setup = new Tzsetupdatapathf1;
    m->setup->reconnectSystemDatabase = [] { dataModule().reconnect("mh"); };
    m->sampling = new query::TWqueryrun1F;
    m->bar = new Tmhwinf1;
    m->bar->setupDataPath = m->setup;
    m->picture = new Txbjf(dm);
    m->picture->setWizardWidth([this] { return m->wizard ? placement::frame(m->wizard).width() : 0; });
    shell().picturePane = m->picture;
    m->version = new Txbjf2;
    m->tree = new projects::Tfrm_xmtree;
    shell().projectTree = m->tree;
    connectProjectTree(*m->tree);
    projects::connectWizard(*m->tree, *m->wizard);

    m->frame->showWorkspace = [this] {
        m->bar->show();
    };
    m->bar->afterStartup = [this] {
        m->wizard->dock(m->tree);
        m->tree->createxm();
        m->tree->show();
        m->wizard->placeAtLeft();
        m->wizard->show();
        m->picture->show();
    };
    // Projects registered or deleted by another program (adtool) appear
    // when the auditor comes back to this one.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, m->tree,
                     [tree = m->tree](Qt::ApplicationState s) {
                         if (s == Qt::ApplicationActive && tree)
                             refreshFromRegister(*tree);
                     });
    installCommands(*m->bar);
    m->bar->setCommand("N3Click", [this] { m->version->exec(); });
    m->bar->hide();
}

void refreshFromRegister(projects::Tfrm_xmtree &tree)
{
    if (!tree.services.systemDatabase)
        return;
    QStringList now, shown;
    try {
        for (const projects::RegisteredClient &c : projects::loadRegister(tree.services.systemDatabase()))
            for (const projects::ProjectPeriod &p : c.periods)
                now << c.xmmc + '\t' + p.xmnd;
    } catch (const db::DbError &) {
        return;  // read again at the next activation
    }
    QTreeWidget *view = tree.tree();
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem *c = view->topLevelItem(i);
        for (int j = 0; j < c->childCount(); ++j)
            shown << c->text(0) + '\t' + c->child(j)->text(0);
    }
    // An emptied register opens no registration here: that is the start's.
    if (now == shown || now.isEmpty())
        return;
    QTreeWidgetItem *current = view->currentItem();
    const bool period = current && current->parent();
    const QString client = period ? current->parent()->text(0) : QString();
    const QString xmnd = period ? current->text(0) : QString();
    tree.createxm();
    if (period)
        tree.selectbyitem(client, xmnd);
}

void connectProjectTree(projects::Tfrm_xmtree &tree)
{
    tree.services.systemDatabase = []() -> db::Database & { return *dataModule().database("mh"); };
    tree.services.bindProject = [](const QString &path) {
        dataModule().zselectdatabase(path);
        return state().xmalias;
    };
    tree.services.releaseProject = [](const QString &path) {
        // Every ring slot that holds the file lets it go.
        Tmh_dm &dm = dataModule();
        const QString file = databaseFile(path);
        for (int n = 0; n < Tmh_dm::RingSize; ++n)
            if (!dm.ring().slotPath(n).isEmpty() && databaseFile(dm.ring().slotPath(n)) == file)
                dm.disconnect(AliasRing::aliasName(n));
    };
    projects::connectRegistration(tree);
}

int runProgram(int argc, char **argv)
{
    sys::boundHeapArenas();
    ui::GuardedApplication app(argc, argv);
    return runProgram(app);
}

int runProgram(QApplication &app)
{
    app.installEventFilter(new VectorStateReset(&app));
    QApplication::setQuitOnLastWindowClosed(false);
    // The session's end (SIGTERM) or the terminal's ends the program
    // without questions: nobody is there to answer. Every loop ends, a
    // modal one's included, no window is asked to close (Qt's quit would
    // ask each), and what is changed and not saved stays unsaved. One that
    // comes before the loop runs (during the splash) keeps it from starting.
    bool ended = false;
    sys::EndSignals endSignals([&ended](int) {
        if (ended)
            return;
        ended = true;
        state().tcbz = 1;
        ui::answerNothingFromNow();
        QCoreApplication::exit(0);
    });
    if (QString log = qEnvironmentVariable("AUDITDESK_AUTOANSWER"); !log.isEmpty())
        ui::Dialogs::setResponder(std::make_shared<LoggingResponder>(log));

    // Every box in Chinese, the refusal below included.
    ui::loadToolkitTranslations(app);
    sys::SingleInstance instance(sys::instanceKey(QStringLiteral("auditdesk")));
    if (!instance.acquire()) {
        ui::Dialogs::information(QStringLiteral("曜簿已经运行，请检查!"), QStringLiteral("信息"));
        return 0;
    }
    ui::applyApplicationStyle(app);
    import::odbc_setup::useProgramConfig();
    reports::installFetchHooks();
    {
        Taboutf splash;
        splash.show();
        splash.hold();
        QApplication::setApplicationDisplayName(QStringLiteral("曜簿"));
        QApplication::setApplicationName(QStringLiteral("曜簿"));
        Program program;
        program.createForms();
        splash.hide();
        // The frame's close (after a confirmed exit) ends the loop.
        QObject::connect(shell().resultFrame, &QObject::destroyed, &app, &QCoreApplication::quit);
        shell().resultFrame->setAttribute(Qt::WA_DeleteOnClose);
        if (!ended) {
            const EndOnLostDisplay lostDisplay;
            app.exec();
        }
        endSignals.ignoreFromNow();
        // Ended by a signal: the project's windows go through their owners
        // as a switch closes them, unasked, their changes dropped.
        if (ended)
            closeProjectWindowsUnasked();
    }
    closeDown();
    return 0;
}

} // namespace ad::app
