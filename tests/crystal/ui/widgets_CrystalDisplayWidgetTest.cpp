// The embeddable crystal view: what it shows, on black, and that it lets go of
// a crystal that goes away or is replaced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <memory>

#include "crystal/model/AtomTypes.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TCrystalDisplayWidget.h"

namespace crystal_display_widget_test {

std::unique_ptr<TCrystal> DisplayWidgetCrystal(const char* name)
{
    QString error;
    std::unique_ptr<TCrystal> x(
        ReadStructureFileForDisplay(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/") + name, error));
    EXPECT_TRUE(x) << error.toStdString();
    return x;
}

TEST(CrystalDisplayWidget, ShowsOnBlackAndLetsGoOfACrystalThatIsGone)
{
    LoadCovalentRadii();
    TCrystalDisplayWidget widget;
    widget.resize(200, 160);
    auto first = DisplayWidgetCrystal("SrTiO3.at");
    auto second = DisplayWidgetCrystal("NaCl.at");
    widget.SetCrystal(first.get());
    EXPECT_EQ(widget.Crystal(), first.get());
    QImage shown = widget.grab().toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::black));
    // On black the crystal's labels are white.
    EXPECT_EQ(first->textColor.red, 1.0f);

    widget.SetCrystal(second.get());
    first.reset(); // the former one going away is no longer the widget's concern
    EXPECT_EQ(widget.Crystal(), second.get());
    second.reset();
    EXPECT_EQ(widget.Crystal(), nullptr);
    widget.grab(); // paints nothing, touches nothing
    ResetElementTables();
}

} // namespace crystal_display_widget_test

#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>

#include "core/ui/DialogRunner.h"
#include "crystal/ui/OpenStructureFileForDisplay.h"
#include "support/TestSupport.h"

namespace crystal_display_widget_test {

TEST(OpenStructureFileForDisplay, ChosenFileReadOrItsFailureAlerted)
{
    LoadCovalentRadii();
    const QVariant savedFolder = QSettings().value("simulation/opendirectory");
    QTemporaryDir dir;
    const QString good = QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/NaCl.at");
    QString chosen = good;
    SetModalDialogHook([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(files, nullptr);
        files->selectFile(chosen);
        return int(QDialog::Accepted);
    });
    std::unique_ptr<TCrystal> x(OpenStructureFileForDisplay());
    ASSERT_TRUE(x);
    EXPECT_STREQ(x->name, "NaCl");
    EXPECT_EQ(QSettings().value("simulation/opendirectory").toString(), QFileInfo(good).absolutePath());

    testsupport::AlertRecorder alerts;
    chosen = dir.filePath("missing.at");
    EXPECT_EQ(OpenStructureFileForDisplay(), nullptr);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_EQ(OpenStructureFileForDisplay(), nullptr);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    SetModalDialogHook({});
    if (savedFolder.isValid())
        QSettings().setValue("simulation/opendirectory", savedFolder);
    else
        QSettings().remove("simulation/opendirectory");
    ResetElementTables();
}

} // namespace crystal_display_widget_test
