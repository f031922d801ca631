// Removing peaks inside or outside a selection tests each peak where it lies,
// not at the centre of the pixel it rounds to.
#include <gtest/gtest.h>

#include "core/TDisplayObjectList.h"
#include "overlays/selections/TSelection.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/ViewPeakCommands.h"

#include <memory>

TEST(ThinPeaksBySelection, PeaksAreTestedWhereTheyLieInAnOval)
{
    // An oval inscribed in x 0..19.6, y 0..10: its right end at x = 19.6.
    // A peak at x = 19.3 lies at 19.8 (pixel centres at +0.5), beyond that end,
    // though the centre of the pixel it rounds to (19.5) is inside.
    TOvalSelection oval(TDoubleRect{0.0, 0.0, 10.0, 19.6});
    for (bool keepInside : {true, false}) {
        TDisplayObjectList objects;
        auto* list = new TPeakList;
        for (double x : {19.3, 18.9, 9.3}) {
            TPeak p(x, 4.5, 1.0f);
            list->AddPeak(&p);
        }
        objects.Add(list);
        TPeakCommandView view;
        view.objects = &objects;
        view.selection = &oval;
        ThinViewPeaksBySelection(view, keepInside);
        std::vector<double> left;
        for (int i = 0; i < list->GetCount(); ++i)
            left.push_back(list->GetPeak(i)->x);
        std::sort(left.begin(), left.end());
        if (keepInside)
            EXPECT_EQ(left, (std::vector<double>{9.3, 18.9}));
        else
            EXPECT_EQ(left, (std::vector<double>{19.3}));
        objects.RemoveAll();
    }
}
