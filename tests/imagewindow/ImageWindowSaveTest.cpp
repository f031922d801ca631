// Save and Save As from an image window: the window is marked saved only
// after the file was written; a failed write tells the user and keeps it modified.
#include "core/ui/DialogRunner.h"
#include "fileformats/save/ImageWriters.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ImageWindowSave, FailedWriteKeepsTheWindowModified)
{
    InstallImageWindows();
    QTemporaryDir dir;
    auto* image = new TImage(8, 4, kPixelFloat32);
    image->SetPixel(3, 2, 7.0f);
    image->Display();
    auto* window = image->GetWindowAs<TImageWindow>();
    ASSERT_NE(window, nullptr);

    image->SetFilePath(dir.filePath("missing/folder/a.tif"));
    image->SetSaveFormat(5);
    window->SetModified(true);
    {
        testsupport::AlertRecorder alerts;
        window->doCommandSave();
        EXPECT_EQ(alerts.Alerts().size(), 1);
    }
    EXPECT_TRUE(window->IsModified());

    image->SetFilePath(dir.filePath("a.tif"));
    window->doCommandSave();
    EXPECT_FALSE(window->IsModified());
    EXPECT_TRUE(QFile::exists(dir.filePath("a.tif")));
    // The save code on the unmodified window writes the file again.
    ASSERT_TRUE(QFile::remove(dir.filePath("a.tif")));
    EXPECT_TRUE(window->handleCommand('save'));
    EXPECT_TRUE(QFile::exists(dir.filePath("a.tif")));
    EXPECT_FALSE(window->IsModified());

    // Save As to a chosen name: written, retitled, saved.
    window->SetModified(true);
    SetModalDialogHook([&](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
            fd->selectNameFilter("MRC File (*.mrc)");
            fd->selectFile(dir.filePath("b.tif"));
        }
        return int(QDialog::Accepted);
    });
    window->doCommandSaveAs();
    SetModalDialogHook({});
    EXPECT_TRUE(QFile::exists(dir.filePath("b.mrc")));
    EXPECT_FALSE(window->IsModified());
    EXPECT_TRUE(window->windowTitle().endsWith(" : b"));
    window->SetModified(false);
    delete window;
}
