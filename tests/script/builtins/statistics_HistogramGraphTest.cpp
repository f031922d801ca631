// histogram shows the counts of histogramdata against the bin centres in a
// graph window of its own; counts are checked against a count made here.
#include "BuiltinTestSupport.h"
#include "ShownImageSupport.h"
#include "image/TArray.h"
#include <gtest/gtest.h>

namespace histogram_graph_test {

using builtin_test_support::RunBuiltinScript;
using shown_image_support::ShownState;

class HistogramGraph : public shown_image_support::ShownImages {};

TEST_F(HistogramGraph, CountsAgainstBinCentres)
{
    // Values 0..4 over 25 pixels: value v = (icol + irow) % 5, five of each.
    const auto run = RunBuiltinScript(QStringLiteral("image img(5, 5) = (icol + 2*irow) % 5\nhistogram(img, 5, 0, 4)\n"
                                                     "image flat(4, 4) = 10\nhistogram(flat, 10)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    auto& opened = ShownState().opened;
    ASSERT_EQ(opened.size(), 2u);
    const TImage* graph = opened[0];
    EXPECT_EQ(graph->GetName(), QStringLiteral("Histogram of img"));
    EXPECT_EQ(graph->GetDisplayType(), int(kArgandDisplay));
    ASSERT_TRUE(graph->IsComplex());
    ASSERT_EQ(graph->Width(), 6);
    // Bin width (4 - 0) / (5 - 1) = 1, centres -0.5 + i; the last bin is empty.
    for (int i = 0; i <= 5; ++i) {
        const float* p = graph->GetArray()->At(i, 0);
        EXPECT_FLOAT_EQ(p[0], -0.5f + i);
        EXPECT_FLOAT_EQ(p[1], i < 5 ? 5.0f : 0.0f) << i;
    }
    // Equal limits are widened by a tenth of the value: 9 to 11, all 16 counted.
    const TImage* flat = opened[1];
    ASSERT_EQ(flat->Width(), 11);
    const float width = 2.0f / 9;
    EXPECT_NEAR(flat->GetArray()->At(0, 0)[0], 9.0f - width / 2, 1e-5);
    double counted = 0;
    for (int i = 0; i <= 10; ++i)
        counted += flat->GetArray()->At(i, 0)[1];
    EXPECT_EQ(counted, 16.0);
    const builtin_test_support::TStopCase cases[] = {
        {"image a(4, 4) = icol\nhistogram(a, 1)", "Histogram: the number of bins must be between 2"},
        {"image a(4, 4) = icol\nhistogram(a)", "Wrong number of arguments to Histogram(Image img,number numberOfBins"},
        {"image a(4, 4) = icol\nhistogram(a, 5, 3, 3)", "Histogram: the upper limit must be above the lower limit"},
        {"compleximage c := cexp(createimage(4, 4, icol))\nhistogram(c, 5)", "must be real"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace histogram_graph_test
