// Picking two open image windows; the windows stand in as opaque pointers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "core/ui/TChooseTwoImagesDialog.h"

namespace {

// Distinct addresses for windows that are never dereferenced.
char gWindows[4];
// The pointers are compared and never followed. Four addresses exist but SetUp offers three, so
// Window(3) plays a window unknown to the dialog.
TImageWindow* Window(int i) { return reinterpret_cast<TImageWindow*>(&gWindows[i]); }

class ChooseTwoImages : public ::testing::Test {
protected:
    // The source is installed through a free function and outlives the fixture, so TearDown has to
    // clear it for the tests that follow.
    void SetUp() override
    {
        // "A", "B" (simulated) and "X" (a window whose object is no image).
        SetImageWindowSource([] {
            return std::vector<TImageWindowEntry>{
                {Window(0), QStringLiteral("A"), 'imag'},
                {Window(1), QStringLiteral("B"), 'simg'},
                {Window(2), QStringLiteral("X"), 'stkI'},
            };
        });
    }
    void TearDown() override { SetImageWindowSource({}); }
};

TEST_F(ChooseTwoImages, OffersImagesAndSimulatedImagesInOrder)
{
    TChooseTwoImagesDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(dialog.size(), QSize(352, 161));
    for (QComboBox* list : {dialog.FirstList(), dialog.SecondList()}) {
        // Three windows go in and two come out: the 'stkI' entry is dropped, so list index and
        // source index agree only for the first two.
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0), QStringLiteral("A"));
        EXPECT_EQ(list->itemText(1), QStringLiteral("B"));
        EXPECT_EQ(list->currentIndex(), 0);
    }
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("firstImage")), dialog.FirstList());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Image 1"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label_2"))->text(), QStringLiteral("Image 2"));
}

TEST_F(ChooseTwoImages, PreselectsAndFallsBackToTheFirstEntry)
{
    // Window(3) is not on offer, so the second list stays at index 0 and yields Window(0).
    TChooseTwoImagesDialog dialog(Window(1), Window(3), nullptr);
    TImageWindow* first = nullptr;
    TImageWindow* second = nullptr;
    dialog.GetChosenWindows(&first, &second);
    EXPECT_EQ(first, Window(1));
    EXPECT_EQ(second, Window(0));
    // The same window may be chosen twice.
    dialog.SecondList()->setCurrentIndex(1);
    // The choice is read from the lists at the time of the call; no accept is needed first.
    dialog.GetChosenWindows(&first, &second);
    EXPECT_EQ(first, Window(1));
    EXPECT_EQ(second, Window(1));
    // A window offered only as a non-image is not found either.
    TChooseTwoImagesDialog other(Window(2), Window(2), nullptr);
    other.GetChosenWindows(&first, &second);
    EXPECT_EQ(first, Window(0));
    EXPECT_EQ(second, Window(0));
}

TEST_F(ChooseTwoImages, NoWindowsGiveNulls)
{
    SetImageWindowSource({});
    TChooseTwoImagesDialog dialog;
    EXPECT_EQ(dialog.FirstList()->count(), 0);
    // The two bytes C3 A9 are one character in UTF-8, so a prompt decoded byte by byte would fail
    // here.
    dialog.SetPrompt("Pick two \xC3\xA9tudes");
    EXPECT_EQ(dialog.Prompt()->text(), QString::fromUtf8("Pick two \xC3\xA9tudes"));
    dialog.accept();
    // Both start non-null, so the nulls below prove that the call writes its outputs even with
    // empty lists.
    TImageWindow* first = Window(0);
    TImageWindow* second = Window(0);
    dialog.GetChosenWindows(&first, &second);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
}

} // namespace
