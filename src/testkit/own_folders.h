#pragma once

#include <QTemporaryDir>

#include <optional>

namespace ad::testkit {

// The home, configuration, data, cache, state and runtime folders of a test
// process, made fresh and pointed at through the environment, so that the
// process and every program it starts (adtool, the satellites, the Access
// reader) write nothing into the runner's own folders. Removed when it goes.
class OwnFolders {
public:
    OwnFolders();
    ~OwnFolders();
    OwnFolders(const OwnFolders &) = delete;
    OwnFolders &operator=(const OwnFolders &) = delete;

    QString root() const { return m_dir ? m_dir->path() : qEnvironmentVariable(kMarker); }

private:
    static constexpr const char *kMarker = "AD_TEST_OWN_FOLDERS";
    std::optional<QTemporaryDir> m_dir;
};

} // namespace ad::testkit
