#include <QApplication>
#include <gtest/gtest.h>

#include "image/FFTPlans.h"

// One QApplication for every test: widgets and pixmaps need it, and the
// offscreen platform keeps it headless.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Transform plans are made instantly in tests; measured planning costs
    // seconds per size.
    SetFFTPlanningRigor(FFTRigor::Estimate);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
