// Entry of every test executable: a QApplication (offscreen unless told
// otherwise) around GoogleTest, with the toolkit's texts in Chinese as the
// program has them.
#include "testkit/own_folders.h"
#include "platform/ui/guarded_application.h"
#include "platform/ui/style.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Before anything reads a folder from the environment: this process and
    // every program it starts keep their files in folders that go with it.
    ad::testkit::OwnFolders folders;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // LibreOffice, here and in the programs the tests start, is waited for
    // as long as it runs: each test has its own limit.
    qputenv("AUDITDESK_OFFICE_TIMEOUT", "0");
    ad::ui::GuardedApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("曜簿"));
    ad::ui::loadToolkitTranslations(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
