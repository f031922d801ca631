// Change Image Origin from the image window's menu, the dialog answered as a
// user answers it: an absolute position, a fixed fraction, and the automatic
// search for a plane group, which the dialog remembers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include "analysis/ui/SymmetryWindowTests.h"
#include "analysis/SymmetryTestImages.h"
#include "analysis/ui/symmetry/InstallSymmetryWindows.h"
#include "analysis/ui/symmetry/TChangeOriginDialog.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "support/MenuWalk.h"

using namespace symmetry_images;

namespace change_origin_test {

class ChangeOrigin : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallSymmetryWindows();
        gChangeOriginPlaneGroup = 1;
    }
    void TearDown() override
    {
        symmetry_window_tests::CloseTestWindows();
    }

    // A ramp image whose pixel value tells where it came from: 1000 y + x.
    static TImageWindow* OpenRamp(int w, int h)
    {
        auto* image = new TImage(w, h, kPixelFloat32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, float(1000 * y + x));
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    // The dialog answered by answer(dialog), then OK.
    static void Answer(std::function<void(TChangeOriginDialog*)> answer)
    {
        SetModalDialogHook([answer](QDialog* d) {
            auto* dialog = qobject_cast<TChangeOriginDialog*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            answer(dialog);
            dialog->accept();
            return d->result();
        });
    }

    static QLineEdit* Edit(QDialog* d, const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name)); }
};

} // namespace change_origin_test

using namespace change_origin_test;

TEST_F(ChangeOrigin, AbsolutePositionsAndFractionsMoveThatPixelToTheOrigin)
{
    TImageWindow* iw = OpenRamp(64, 40);
    ASSERT_NE(iw, nullptr);
    // X = -10 on a 64-wide image: pixel 54 comes to the origin.
    Answer([](TChangeOriginDialog* d) {
        QLineEdit* x = Edit(d, "originX");
        x->setText(QStringLiteral("-10"));
        emit x->textEdited(x->text());
        EXPECT_EQ(d->GetMode(), TChangeOriginDialog::kAbsolute);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(iw, "actionChange_Image_Origin"));
    EXPECT_EQ(iw->Image()->GetPixelValue(0, 0), 54.0f);
    EXPECT_TRUE(iw->IsModified());
    // "1/4 , 1/2": (16, 20) of the shifted image comes to the origin.
    Answer([](TChangeOriginDialog* d) { d->findChild<QRadioButton*>(QStringLiteral("quarter_half"))->click(); });
    ASSERT_TRUE(testsupport::TriggerReachableItem(iw, "actionChange_Image_Origin"));
    EXPECT_EQ(iw->Image()->GetPixelValue(0, 0), float(1000 * 20 + (54 + 16) % 64));
    // Cancel changes nothing.
    iw->SetModified(false);
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    ASSERT_TRUE(testsupport::TriggerReachableItem(iw, "actionChange_Image_Origin"));
    EXPECT_EQ(iw->Image()->GetPixelValue(0, 0), float(1000 * 20 + 6));
    EXPECT_FALSE(iw->IsModified());
}

TEST_F(ChangeOrigin, AutomaticSearchFindsThePlaneGroupOriginAndIsRemembered)
{
    auto* image = CosineImage(64, 64, P4mmWaves(1), 5, 3).release();
    image->Display();
    auto* iw = image->GetWindowAs<TImageWindow>();
    ASSERT_NE(iw, nullptr);
    Answer([](TChangeOriginDialog* d) {
        auto* list = d->findChild<QComboBox*>(QStringLiteral("symmetryGroup"));
        EXPECT_EQ(list->currentText(), QStringLiteral("p1"));
        list->setCurrentIndex(10); // p4m
        EXPECT_EQ(d->GetMode(), TChangeOriginDialog::kAutomatic);
        // The automatic mode shows alone: the position is no longer ticked.
        EXPECT_TRUE(d->findChild<QRadioButton*>(QStringLiteral("automaticOrigin"))->isChecked());
        EXPECT_FALSE(d->findChild<QRadioButton*>(QStringLiteral("fixedOrigin"))->isChecked());
        EXPECT_FALSE(d->findChild<QRadioButton*>(QStringLiteral("absoluteXY"))->isChecked());
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(iw, "actionChange_Image_Origin"));
    EXPECT_EQ(gChangeOriginPlaneGroup, 11);
    // The motif's centre (5, 3) is now at the origin: the image is the centred motif.
    auto centred = CosineImage(64, 64, P4mmWaves(1), 0, 0);
    EXPECT_NEAR(iw->Image()->GetPixelValue(0, 0), centred->GetPixelValue(0, 0), 1e-3);
    EXPECT_NEAR(iw->Image()->GetPixelValue(7, 2), centred->GetPixelValue(7, 2), 1e-3);
    // The list reopens at p4m, and Automatic alone searches it again.
    Answer([](TChangeOriginDialog* d) {
        EXPECT_EQ(d->findChild<QComboBox*>(QStringLiteral("symmetryGroup"))->currentText(), QStringLiteral("p4m"));
        d->findChild<QRadioButton*>(QStringLiteral("automaticOrigin"))->click();
        EXPECT_EQ(d->PlaneGroup(), 11);
        EXPECT_FALSE(d->findChild<QRadioButton*>(QStringLiteral("absoluteXY"))->isChecked());
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(iw, "actionChange_Image_Origin"));
    EXPECT_NEAR(iw->Image()->GetPixelValue(0, 0), centred->GetPixelValue(0, 0), 1e-3);
}
