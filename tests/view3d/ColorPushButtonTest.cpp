// The colour push button and the surface dialog that owns one: a click on
// the dialog's button asks for a colour (answered through the dialog hook),
// an accepted colour is painted inside a black frame, a cancelled one keeps
// the old colour; the button alone does not react to its own click.
#include "core/ui/DialogRunner.h"
#include "view3d/TColorPushButton.h"
#include "view3d/TCreate3DSurfaceDialog.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace color_push_button_test {

// Answers every colour dialog: with a colour it is chosen and accepted, without
// the dialog is cancelled. Counts the dialogs and keeps the colour each started at.
struct TColorAnswer {
    int asked = 0;
    QColor startedAt;
    QWidget* parent = nullptr;
    explicit TColorAnswer(QColor choose)
    {
        SetModalDialogHook([this, choose](QDialog* d) {
            auto* dialog = qobject_cast<QColorDialog*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            ++asked;
            startedAt = dialog->currentColor();
            parent = dialog->parentWidget();
            if (!choose.isValid()) {
                dialog->reject();
                return int(QDialog::Rejected);
            }
            dialog->setCurrentColor(choose);
            dialog->accept();
            return dialog->result();
        });
    }
    ~TColorAnswer() { SetModalDialogHook({}); }
};

QColor PixelOf(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

} // namespace color_push_button_test

using namespace color_push_button_test;

TEST(ColorPushButton, TheSurfaceDialogsButtonTakesAnAcceptedColourAndKeepsItOnCancel)
{
    TCreate3DSurfaceDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create 3D Surface"));
    auto* button = dialog.findChild<TColorPushButton*>(QStringLiteral("colorButton"));
    ASSERT_NE(button, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    const QColor start = button->Color();
    {
        TColorAnswer cancel{QColor()};
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(cancel.asked, 1);
        EXPECT_EQ(cancel.startedAt, start) << "the dialog starts at the button's colour";
        EXPECT_EQ(cancel.parent, button);
    }
    EXPECT_EQ(button->Color(), start);
    {
        TColorAnswer choose{QColor(20, 200, 60)};
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(choose.asked, 1);
    }
    EXPECT_EQ(button->Color(), QColor(20, 200, 60));
    EXPECT_EQ(dialog.Color(), QColor(20, 200, 60));
    // Painted: the colour fills the button inside a black frame 2 pixels wide.
    EXPECT_EQ(PixelOf(button, button->width() / 2, button->height() / 2), QColor(20, 200, 60));
    EXPECT_EQ(PixelOf(button, 0, button->height() / 2), QColor(Qt::black));
    EXPECT_EQ(PixelOf(button, button->width() / 2, 0), QColor(Qt::black));
    // The slot itself, as the dialog's owner may call it.
    {
        TColorAnswer choose{QColor(Qt::blue)};
        dialog.setColor();
        EXPECT_EQ(choose.startedAt, QColor(20, 200, 60));
    }
    EXPECT_EQ(button->Color(), QColor(Qt::blue));
}

TEST(ColorPushButton, AButtonWithoutAnOwnerIgnoresItsClickAndStartsWithoutAColour)
{
    TColorPushButton button;
    EXPECT_FALSE(button.Color().isValid());
    button.resize(40, 24);
    button.show();
    QCoreApplication::processEvents();
    TColorAnswer choose{QColor(Qt::red)};
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(choose.asked, 0);
    button.doClicked();
    EXPECT_EQ(choose.asked, 1);
    EXPECT_EQ(button.Color(), QColor(Qt::red));
    EXPECT_EQ(PixelOf(&button, 20, 12), QColor(Qt::red));
}
