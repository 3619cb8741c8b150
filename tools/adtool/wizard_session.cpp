/*
 * Sets up the audit wizard and project tree on one project's databases and photographs them. The
 * constructor opens the databases and fills the global application state; showPhase must come
 * before screenshot, which grabs the whole screen.
 */
#include "wizard_session.h"
#include "window_shot.h"
#include "app/app_state.h"
#include "platform/office/appbook.h"
#include "projects/project_register.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>

namespace adtool {

WizardSession::WizardSession(const Context &c, const QString &key)
{
    const QString home = c.requireHome();
    system = ad::db::Database::open(home + "DATA/mhsys.db");
    project = ad::db::Database::open(projectDatabasePath(c, key));
    ad::app::AppState &s = ad::app::state();
    s.installpath = home;
    s.sourcepath = home + "SOURCE/";
    s.xmkey = key;
    s.workpath = ad::projects::projectWorkFolder(home, key);
    s.projectOpen = true;
    // These callbacks capture this, so the session must stay at one address; the databases are
    // declared before the windows and so are destroyed after them.
    wizard.projectDatabase = [this]() -> ad::db::Database & { return *project; };
    wizard.systemDatabase = [this]() -> ad::db::Database & { return *system; };
    tree.services.systemDatabase = [this]() -> ad::db::Database & { return *system; };
}

WizardSession::~WizardSession()
{
    wizard.Appbook->closeAll();
}

bool WizardSession::showPhase(const QString &phase, QTextStream &err)
{
    wizard.dock(&tree);
    tree.createxm();
    wizard.placeAtLeft();
    wizard.show();
    wizard.sjjdqs();
    const int g = wizard.outbar()->findGroup(phase);
    // The wizard is already visible when an unknown phase is refused.
    if (g < 0) {
        err << QStringLiteral("项目没有阶段：") << phase << "\n";
        return false;
    }
    wizard.outbar()->setActiveGroup(g);
    return true;
}

void WizardSession::screenshot(const QString &png)
{
    QElapsedTimer t;
    t.start();
    // Events are pumped for 1.5 seconds with 20 ms pauses, so delayed painting and timers get
    // their turn before the grab.
    while (t.elapsed() < 1500) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!adtool::savePicture(shot, png))
        throw std::runtime_error(QStringLiteral("无法写入截图“%1”").arg(png).toStdString());
}

} // namespace adtool
