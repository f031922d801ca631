// The motif parameter record: its defaults, the size fields and the preset
// the motif dialog gives it from the open windows.
#include "image/TImage.h"
#include "imagewindow/ExtractMotifRecord.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"

#include <gtest/gtest.h>

namespace {

class MotifRecordTest : public ::testing::Test {
protected:
    void SetUp() override { InstallImageWindows(); }
    void TearDown() override
    {
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }
    static TImageWindow* Open(int w, int h, const QString& name)
    {
        auto* image = new TImage(w, h, kPixelFloat32);
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }
};

TEST_F(MotifRecordTest, FreshRecordHoldsTheDefaults)
{
    TExtractMotifRecord r;
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.templateWindow, nullptr);
    EXPECT_EQ(r.dataWindow, nullptr);
    EXPECT_EQ(r.peakList, nullptr);
    EXPECT_EQ(r.lattice, nullptr);
    EXPECT_EQ(r.templateWidth, 36);
    EXPECT_EQ(r.templateHeight, 36);
    EXPECT_EQ(r.resampledWidth, 36);
    EXPECT_EQ(r.resampledHeight, 36);
    EXPECT_EQ(r.cellsAcross, 1);
    EXPECT_EQ(r.cellsDown, 1);
    EXPECT_TRUE(r.resample);
    EXPECT_FALSE(r.overrideTemplateSize || r.templateSigma || r.cellSigma || r.latticePeaksOnly || r.complex);
    EXPECT_EQ(r.floatTemplateWidth, 36.0f);
    EXPECT_EQ(r.floatTemplateHeight, 36.0f);
    EXPECT_EQ(r.windowList.count, 0);
    EXPECT_EQ(r.windowList.head, nullptr);
}

TEST_F(MotifRecordTest, SizeFieldsReadWholeNumbersOnly)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {{"40", 40}, {" 7 ", 7}, {"12.5", 0}, {"abc", 0}, {"", 0}, {"-3", 0}, {"70000", 32767}};
    for (const auto& c : cases)
        EXPECT_EQ(MotifSizeFromText(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST_F(MotifRecordTest, TemplateSizeComesFromATemplateImageOrTheSelection)
{
    TImageWindow* data = Open(200, 150, "lattice image");
    ASSERT_TRUE(data);
    // No image named like a template: the selection of 40.7 x 30.2 pixels
    // gives 40 x 30.
    data->SetCurrentSelection(new TSelection(TDoubleRect{10.0, 5.0, 40.2, 45.7}));
    TExtractMotifRecord r;
    r.mode = 1; // no lattice: back to template mode
    PresetMotifRecord(r, data);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.templateWidth, 40);
    EXPECT_EQ(r.templateHeight, 30);
    EXPECT_EQ(r.windowList.count, 1);
    EXPECT_EQ(r.windowList.GetAs<TImageWindow>(0), data);
    // Without a selection: the image's size.
    data->SetCurrentSelection(nullptr);
    PresetMotifRecord(r, data);
    EXPECT_EQ(r.templateWidth, 200);
    EXPECT_EQ(r.templateHeight, 150);
    // A window whose image is named like a template wins, in any case.
    TImageWindow* t = Open(24, 18, "My TEMPLATE");
    ASSERT_TRUE(t);
    PresetMotifRecord(r, data);
    EXPECT_EQ(r.templateWidth, 24);
    EXPECT_EQ(r.templateHeight, 18);
    EXPECT_EQ(r.windowList.count, 2) << "the list is rebuilt, not appended";
}

} // namespace
