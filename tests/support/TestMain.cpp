// Shared main of every test executable: an offscreen QApplication, the settings store pointed at
// a temporary folder (no test touches the user's own settings), then GoogleTest.
#include "tests/support/TestScopes.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QTemporaryDir settings;
    if (!settings.isValid()) {
        return 2;
    }
    SetDefaultTestSettingsFolder(settings.path());
    return RUN_ALL_TESTS();
}
