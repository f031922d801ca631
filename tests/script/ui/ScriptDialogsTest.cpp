// The small services a script reaches in the window layer.
#include "app/services/RecentFiles.h"
#include "core/ui/DialogRunner.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "script/interpreter/TScriptFile.h"
#include "script/ui/ScriptDialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace script_dialogs_test {

// Calls the window layer's script services directly, without running a script: setting a selection
// on an image window, loading the script folder from the settings, and asking through dialogs. The
// second test keeps its settings in a temporary file and answers the dialogs from a hook, and it
// resets both at the end.
TEST(ScriptDialogs, SelectionIsLimitedToTheImage)
{
    TImage image(512, 512, kPixelFloat32);
    image.SetName("sel");
    auto* w = new TImageWindow(&image);
    SetWindowSelection(w, -5, -5, 600, 600);
    // The cast gives null when there is no selection or one of another kind, so this is asserted
    // before s is used.
    auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ObjectRect().left, 0);
    EXPECT_EQ(s->ObjectRect().top, 0);
    EXPECT_EQ(s->ObjectRect().right, 512);
    EXPECT_EQ(s->ObjectRect().bottom, 512);
    // A second call moves the same selection.
    SetWindowSelection(w, 10, 20, 30, 40);
    EXPECT_EQ(w->CurrentSelection(), s);
    EXPECT_EQ(s->ObjectRect().left, 10);
    EXPECT_EQ(s->ObjectRect().bottom, 40);
    w->ReleaseImage();
    delete w;
}

TEST(ScriptDialogs, FolderQuestionsAndCancelledDialogs)
{
    QTemporaryDir dir;
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    // The new settings file holds no folder yet, so loading falls back to the home folder.
    LoadScriptFolder();
    EXPECT_EQ(ScriptDefaultFolder(), QDir::homePath());
    {
        std::unique_ptr<QSettings> s(NewSettings());
        s->setValue(QStringLiteral("scripting/opendirectory"), dir.path());
    }
    // Storing the key is followed by another load, which takes the new folder over.
    LoadScriptFolder();
    EXPECT_EQ(ScriptDefaultFolder(), dir.path());

    QString stopLabel;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* box = d->findChild<QDialogButtonBox*>())
            if (QPushButton* b = box->button(QDialogButtonBox::Cancel))
                stopLabel = b->text();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(AskContinueOrStop(QStringLiteral("Go on?"), nullptr));
    EXPECT_EQ(stopLabel, QStringLiteral("Stop"));
    QString path = QStringLiteral("/keep/me.txt");
    EXPECT_FALSE(GetOpenTextFileName(&path));
    EXPECT_EQ(path, QStringLiteral("/keep/me.txt"));
    // Accepting the dialog stands for the first button, so AskTwoButtons returns true.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Accepted); });
    EXPECT_TRUE(AskTwoButtons(QStringLiteral("Which?"), QStringLiteral("One"), QStringLiteral("Two"), nullptr));
    SetModalDialogHook({});
    SetSettingsFileForTests(QString());
}

} // namespace script_dialogs_test
