/*
 * Keeps string settings in one INI file inside the config folder. Each call works out that folder
 * from the environment again and opens its own QSettings, so no state is held here between calls.
 * The install path goes through the same value and setValue pair, with a trailing slash ensured
 * both on writing and on reading.
 */
#include "platform/sys/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace ad::sys {

QString configHome()
{
    QString home = qEnvironmentVariable("AUDITDESK_CONFIG_HOME");
    if (home.isEmpty()) {
        QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (xdg.isEmpty())
            xdg = QDir::homePath() + "/.config";
        home = xdg + "/mhsoft";
    }
    QDir().mkpath(home);
    return QDir(home).absolutePath();
}

QString Settings::filePath()
{
    return configHome() + "/settings.ini";
}


QString Settings::value(const QString &key, const QString &fallback)
{
    QSettings s(filePath(), QSettings::IniFormat);
    return s.value(key, fallback).toString();
}

void Settings::setValue(const QString &key, const QString &value)
{
    QSettings s(filePath(), QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

QString Settings::installPath()
{
    return withTrailingSlash(value(InstallPathKey));
}

void Settings::setInstallPath(const QString &folder)
{
    // absolutePath() drops a trailing slash, so it is put back before storing.
    setValue(InstallPathKey, withTrailingSlash(QDir(folder).absolutePath()));
}

QString withTrailingSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith('/'))
        return folder;
    return folder + '/';
}

} // namespace ad::sys
