#pragma once

#include <QString>

namespace ad::sys {

// Where the original kept its registry value and BDE configuration: a folder
// in the user's config area. AUDITDESK_CONFIG_HOME moves it (tests use that).
QString configHome();

// The persistent settings file (registry stand-in).
class Settings {
public:
    static constexpr const char *InstallPathKey = ".default/software/mhsoft/path";

    // The installation folder as stored, empty when missing. Always ends with
    // a separator when not empty, because folder names are appended directly.
    static QString installPath();
    static void setInstallPath(const QString &folder);

    static QString value(const QString &key, const QString &fallback = {});
    static void setValue(const QString &key, const QString &value);

    static QString filePath();
};

// Appends a trailing '/' when missing (empty stays empty).
QString withTrailingSlash(const QString &folder);

} // namespace ad::sys
