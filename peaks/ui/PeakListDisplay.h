#pragma once
// How peak lists and peak arrays look over an image view or a plot and how
// a press is tested against them. In an image view a peak sits at its pixel
// position through the object's conversions, so markers grow with the zoom;
// in a plot it sits at (x scale of the plot's image * x, value) and markers
// keep their screen size.
class QPainter;
class QPoint;
class TPeakArray;
class TPeakList;

void DrawPeakList(TPeakList* list, QPainter* painter);
bool PeakListContains(TPeakList* list, QPoint point);
void DrawPeakArray(TPeakArray* array, QPainter* painter);
bool PeakArrayContains(TPeakArray* array, QPoint point);
