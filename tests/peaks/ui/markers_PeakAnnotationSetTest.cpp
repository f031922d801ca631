// Peak marker sets: one square per peak coloured by its state, placed on the
// rounded peak position, with the set's own copy of the list for the press
// read-out.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/TPeakAnnotationSet.h"

namespace peak_annotation_set_test {
QStringList gLogged;
void Record(const QString& text) { gLogged << text; }
} // namespace peak_annotation_set_test

TEST(PeakAnnotationSet, MarkersTakeTheStateColourAndTheRoundedPosition)
{
    TPeakList list;
    const double xy[4][2] = {{10.5, 20.4}, {-3.5, 7.5}, {40.0, 40.0}, {50.2, 50.7}};
    const int states[4] = {2, 1, 0, 7};
    for (int i = 0; i < 4; ++i) {
        TPeak p(xy[i][0], xy[i][1], 1.0f);
        p.state = states[i];
        list.AddPeak(&p);
    }
    TPeakAnnotationSet set(nullptr, &list, 3);
    ASSERT_EQ(set.Count(), 4);
    // From the head, the last added first: states 7, 0, 1, 2. An unknown
    // state on the first marker keeps black.
    EXPECT_EQ(set.Marker(0)->Color(), QColor(Qt::black));
    EXPECT_EQ(set.Marker(1)->Color(), QColor(Qt::yellow));
    EXPECT_EQ(set.Marker(2)->Color(), QColor(Qt::green));
    EXPECT_EQ(set.Marker(3)->Color(), QColor(Qt::red));
    // (10.5, 20.4), half-size 3: (8, 17, 14, 23) as left, top, right, bottom.
    EXPECT_EQ(set.Marker(3)->PointA(), QPointF(8, 17));
    EXPECT_EQ(set.Marker(3)->PointB(), QPointF(14, 23));
    // Half away from zero: -3.5 goes to -4.
    EXPECT_EQ(set.Marker(2)->PointA(), QPointF(-7, 5));
    ASSERT_NE(set.Peaks(), nullptr);
    // The set's copy holds the peaks in reverse order: marker i stands on
    // the copy's peak 3 - i.
    ASSERT_EQ(set.Peaks()->GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const TPeak* p = set.Peaks()->GetPeak(3 - i);
        EXPECT_EQ(set.Marker(i)->PointA(), QPointF(RoundToInt(p->x) - 3, RoundToInt(p->y) - 3)) << i;
    }

    TPeakList empty;
    TPeakAnnotationSet none(nullptr, &empty, 3);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.Peaks(), nullptr);
}

TEST(PeakAnnotationSet, APressOnAMarkerLogsItsPeakAndPassesOn)
{
    TPeakList list;
    TPeak p(30.25, 12.75, 1.0f);
    list.AddPeak(&p);
    TPeakAnnotationSet set(nullptr, &list, 3);
    peak_annotation_set_test::gLogged.clear();
    SetLogHandler(&peak_annotation_set_test::Record);
    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(30, 13), QPointF(30, 13), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    EXPECT_FALSE(set.Marker(0)->MouseDown(&inside, 0)) << "the press also reaches other objects";
    EXPECT_TRUE(set.Marker(0)->IsSelected());
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(60, 60), QPointF(60, 60), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    EXPECT_FALSE(set.Marker(0)->MouseDown(&outside, 0));
    EXPECT_FALSE(set.Marker(0)->IsSelected());
    SetLogHandler(nullptr);
    EXPECT_EQ(peak_annotation_set_test::gLogged, QStringList({"Peak at 30.25, 12.75\n"}));

    // A newer peak 2 px away: the press still names the older one, the first
    // from the head of the reversed copy.
    TPeak q(32.0, 12.0, 1.0f);
    list.AddPeak(&q);
    TPeakAnnotationSet two(nullptr, &list, 3);
    peak_annotation_set_test::gLogged.clear();
    SetLogHandler(&peak_annotation_set_test::Record);
    two.Marker(0)->MouseDown(&inside, 0);
    SetLogHandler(nullptr);
    EXPECT_EQ(peak_annotation_set_test::gLogged, QStringList({"Peak at 30.25, 12.75\n"}));
}
