#include "testkit/own_folders.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace ad::testkit {

OwnFolders::OwnFolders()
{
    // A test program started by a test (a run of its own, as a user starts
    // the program) keeps the folders its parent chose for it.
    if (qEnvironmentVariableIsSet(kMarker))
        return;
    m_dir.emplace(QDir::tempPath() + QStringLiteral("/auditdesk-test-XXXXXX"));
    if (!m_dir->isValid())
        throw std::runtime_error("cannot create the test's own folders");
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"AUDITDESK_CONFIG_HOME", "home/.config/mhsoft"},
    };
    for (const auto &f : folders) {
        const QString path = m_dir->filePath(QString::fromLatin1(f.folder));
        QDir().mkpath(path);
        qputenv(f.variable, QFile::encodeName(path));
    }
    // Qt refuses a runtime folder others can read.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(kMarker, QFile::encodeName(m_dir->path()));
}

OwnFolders::~OwnFolders() = default;

} // namespace ad::testkit
