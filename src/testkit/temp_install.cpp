#include "testkit/temp_install.h"
#include "install/installer.h"
#include "platform/sys/settings.h"

#include <QDir>
#include <stdexcept>

namespace ad::testkit {

TempInstall::TempInstall(Option option)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    m_previousDir = QDir::currentPath();
    m_hadConfig = qEnvironmentVariableIsSet("AUDITDESK_CONFIG_HOME");
    m_previousConfig = qgetenv("AUDITDESK_CONFIG_HOME");
    QDir().mkpath(configHome());
    qputenv("AUDITDESK_CONFIG_HOME", configHome().toUtf8());
    if (option == Install) {
        install::Installer installer(root());
        installer.run();
    }
}

TempInstall::~TempInstall()
{
    // The program works in its DATA folder: leave no later test, nor the
    // programs it starts, in a folder that is about to go.
    if (const QString now = QDir::currentPath(); now == m_dir.path() || now.startsWith(m_dir.path() + '/'))
        QDir::setCurrent(m_previousDir);
    if (m_hadConfig)
        qputenv("AUDITDESK_CONFIG_HOME", m_previousConfig);
    else
        qunsetenv("AUDITDESK_CONFIG_HOME");
}

QString TempInstall::root() const
{
    return m_dir.path() + "/审计安装/";
}

QString TempInstall::configHome() const
{
    return m_dir.path() + "/config";
}

} // namespace ad::testkit
