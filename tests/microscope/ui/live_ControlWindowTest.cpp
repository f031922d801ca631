#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <cmath>

#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeUiSupport.h"
#include "microscope/ui/TLiveMicroscopeControlWindow.h"

TEST(LiveControlWindow, RebindingKeepsUnroundedValuesAndChangesReachTheImage)
{
    TMicroscope first, second;
    first.SetVoltage(300);
    second.SetVoltage(200);
    first.focus = -612.3456f;        // more decimals than the focus box shows
    first.divergence = 1.23456e-4f;  // 0.123456 mrad
    second.focus = -433.21f;
    int recomputed = 0;
    float seenFocus = 0;
    TLiveBinding a;
    a.microscope = &first;
    a.recompute = [&](const TMicroscope& m, QString&) {
        ++recomputed;
        seenFocus = m.focus;
        return true;
    };
    auto* w = dynamic_cast<TLiveMicroscopeControlWindow*>(ShowLiveMicroscopeControl(a));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(recomputed, 0);  // binding writes nothing back
    EXPECT_FLOAT_EQ(first.focus, -612.3456f);
    EXPECT_FLOAT_EQ(first.divergence, 1.23456e-4f);

    // The live transfer function is sin(chi) damped: at the centre row its
    // first sample (g = 0) is 0 and every value lies in [-1, 1].
    ASSERT_FALSE(w->LiveCTF().Profile().empty());
    EXPECT_NEAR(w->LiveCTF().Profile().front(), 0.0f, 1e-6);
    for (float v : w->LiveCTF().Profile())
        ASSERT_LE(std::fabs(v), 1.0f + 1e-6f);

    auto* focus = w->findChild<QDoubleSpinBox*>(QStringLiteral("focus"));
    ASSERT_TRUE(focus && focus->isEnabled());
    focus->setValue(-700);
    EXPECT_EQ(recomputed, 1);
    EXPECT_FLOAT_EQ(seenFocus, -700);
    EXPECT_FLOAT_EQ(first.focus, -700);
    EXPECT_FLOAT_EQ(first.divergence, 1.23456e-4f);  // untouched by the other boxes

    // Rebinding: one window, the new image's values, the old microscope left alone.
    TLiveBinding b;
    b.microscope = &second;
    EXPECT_EQ(ShowLiveMicroscopeControl(b), w);
    EXPECT_FLOAT_EQ(second.focus, -433.21f);
    EXPECT_FLOAT_EQ(first.focus, -700);
    // The bound image goes away: the window stays, unbound; another image's deletion does nothing.
    LiveMicroscopeImageDeleted(&first);
    EXPECT_TRUE(w->IsBound());
    LiveMicroscopeImageDeleted(&second);
    EXPECT_FALSE(w->IsBound());
    EXPECT_FALSE(focus->isEnabled());
    focus->setValue(-800);  // nothing to write to
    EXPECT_FLOAT_EQ(second.focus, -433.21f);
    delete w;
}
