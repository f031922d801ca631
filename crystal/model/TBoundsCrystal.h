#pragma once
// The refinement crystal drawn inside a chosen bounding box around the cell
// centre instead of its block of cells, for the specimen-bounds dialog; its
// messages go to the dialog's message line.
#include "crystal/model/CCrystal.h"

#include <functional>

class TChangeSpecimenBoundsDialog;

class TBoundsCrystal : public CCrystal {
public:
    TBoundsCrystal(QWidget* widget, const TIntRect& rect, TCrystal* crystal);

    void ComputeCellFaces() override;
    void DrawFace(QPainter* painter, const TCellFace& face) override;
    void ShowMessage(const char* text) override;
    void DrawAxes(QPainter* painter) override;

    TChangeSpecimenBoundsDialog* mBoundsDialog = nullptr; // not owned
    // Rows a, b, c: column 0 the centre (0.5), 1 the extent below, 2 above (fractions of a cell).
    double mBounds[4][4] = {};
    // Where the dialog shows the messages; nothing goes to the log.
    std::function<void(const char*)> mMessageLine;

protected:
    void BoxCorners(double lower[3], double upper[3]) const override;
};
