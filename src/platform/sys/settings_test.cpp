/*
 * Stores an install path without a trailing slash and expects it back with one, after checking
 * that it starts out empty.
 */
#include "platform/sys/settings.h"
#include "testkit/temp_install.h"

#include <gtest/gtest.h>

using namespace ad;

TEST(Settings, InstallPathRoundTripsWithTrailingSeparator)
{
    testkit::TempInstall t(testkit::TempInstall::ConfigOnly);
    EXPECT_TRUE(sys::Settings::installPath().isEmpty());
    sys::Settings::setInstallPath(t.tempPath() + "/安装");
    EXPECT_EQ(sys::Settings::installPath(), t.tempPath() + "/安装/");
    EXPECT_TRUE(sys::Settings::filePath().startsWith(t.configHome()));
}
