#include <QGuiApplication>
#include <gtest/gtest.h>

#include "image/FFTPlans.h"
#include "support/TestSupport.h"

// Tests of the headless libraries: a QGuiApplication on the offscreen
// platform (fonts and pictures work, no widgets).
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Transform plans are made instantly in tests; measured planning costs
    // seconds per size.
    SetFFTPlanningRigor(FFTRigor::Estimate);
    testsupport::UseOwnUserFolders();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
