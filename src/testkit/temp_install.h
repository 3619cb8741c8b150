#pragma once

#include <QString>
#include <QTemporaryDir>

namespace ad::testkit {

// A temporary config folder (AUDITDESK_CONFIG_HOME) and, unless asked not
// to, a fresh installation folder made by the installer and recorded in the
// settings. Restores the previous environment when destroyed.
class TempInstall {
public:
    enum Option { Install, ConfigOnly };
    explicit TempInstall(Option option = Install);
    ~TempInstall();

    QString root() const;        // installation folder, with trailing '/'
    QString configHome() const;
    QString dataPath() const { return root() + "DATA/"; }
    QString sourcePath() const { return root() + "SOURCE/"; }
    QString workPath() const { return root() + "WORK/"; }
    QString tempPath() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfig;
    QString m_previousDir;
    bool m_hadConfig = false;
};

} // namespace ad::testkit
