#pragma once
// Shared set-up for the shell tests: a private settings file, a clean window
// registry and an application-object stand-in where one is needed.
#include "app/services/RecentFiles.h"
#include "app/window/WindowRegistry.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        ResetCascadePosition();
        ClearWindowTags();
    }
    void TearDown() override { SetSettingsFileForTests(QString()); }
    QTemporaryDir fDir;
};
