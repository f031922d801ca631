// The two-image choosers of the cross-correlation dialog: every window that
// shows a plain, simulated or stack image in opening order, the first list on
// the calling window, volume sections left out, and OK off when there is
// nothing to choose.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TImageConvolutionDialog.h"
#include "imagewindow/dialogs/TImageCrossCorrelateDialog.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "support/ViewInput.h"

namespace cross_correlate_dialog_test {

class CrossCorrelateDialogTest : public ::testing::Test {
protected:
    void SetUp() override { InstallImageWindows(); }
    void TearDown() override { testsupport::CloseTestWindows(); }

    static TImageWindow* ShowImage(const char* name)
    {
        auto* image = new TImage(8, 8, kPixelFloat32);
        image->SetName(QLatin1String(name));
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }
};

TEST_F(CrossCorrelateDialogTest, ListsTheImageWindowsInOpeningOrder)
{
    TImageWindow* one = ShowImage("one");
    TImageWindow* two = ShowImage("two");
    // A volume's section is not offered.
    auto* volume = new TImage3D(8, 6, 3, TArray3D::kReal);
    volume->SetName(QStringLiteral("cube"));
    ASSERT_NE(volume->Display(), nullptr);
    auto* stack = new TImageStack;
    stack->SetName(QStringLiteral("trio"));
    for (int i = 0; i < 3; ++i) {
        std::vector<float> v(64, float(i));
        stack->Add(new TStackImage(stack, 8, 8, v.data(), kPixelFloat32));
    }
    stack->SetCurrentImage(1);
    stack->Display();
    TImageWindow* stackWindow = ImageWindowList().last();

    TImageCrossCorrelateDialog d(two);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Image Cross Correlation"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Choose Image 1"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("label_2"))->text(), QStringLiteral("Choose Image 2"));
    auto* first = d.findChild<QComboBox*>(QStringLiteral("firstImage"));
    auto* second = d.findChild<QComboBox*>(QStringLiteral("secondImage"));
    ASSERT_EQ(first->count(), 3);
    ASSERT_EQ(second->count(), 3);
    const QList<TImageWindow*> expected{one, two, stackWindow};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first->itemText(i), expected[i]->windowTitle());
        EXPECT_EQ(second->itemText(i), expected[i]->windowTitle());
    }
    EXPECT_EQ(first->currentIndex(), 1);
    EXPECT_EQ(second->currentIndex(), 0);
    EXPECT_EQ(d.GetFirstImage(), two->Image());
    EXPECT_EQ(d.GetSecondImage(), one->Image());
    // The same window in both lists gives the same image; a stack its shown image.
    first->setCurrentIndex(2);
    second->setCurrentIndex(2);
    EXPECT_EQ(d.GetFirstImage(), d.GetSecondImage());
    EXPECT_EQ(d.GetFirstImage(), stack->GetCurrentImage());
    EXPECT_TRUE(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(CrossCorrelateDialogTest, NothingToChooseLeavesOkOff)
{
    // Only a volume is open: neither list has an image.
    auto* volume = new TImage3D(8, 6, 3, TArray3D::kReal);
    ASSERT_NE(volume->Display(), nullptr);
    TImageCrossCorrelateDialog cross(nullptr);
    EXPECT_EQ(cross.findChild<QComboBox*>(QStringLiteral("firstImage"))->count(), 0);
    EXPECT_FALSE(cross.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
    TImageConvolutionDialog convolution(nullptr);
    EXPECT_FALSE(convolution.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}

} // namespace cross_correlate_dialog_test
