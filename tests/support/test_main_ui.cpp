#include <QApplication>
#include <gtest/gtest.h>

#include "core/ui/CoreWindowSeams.h"
#include "image/FFTPlans.h"
#include "support/TestSupport.h"
#include "image/ui/ImageContextMenu.h"

// Tests of windows and dialogs: one QApplication on the offscreen platform,
// with the window layer's handlers installed as the program installs them.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Transform plans are made instantly in tests; measured planning costs
    // seconds per size.
    SetFFTPlanningRigor(FFTRigor::Estimate);
    testsupport::UseOwnUserFolders();
    QApplication app(argc, argv);
    InstallCoreWindowSeams();
    InstallImageContextMenu();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
