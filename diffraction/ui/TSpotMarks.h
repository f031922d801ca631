#pragma once
// The spots a user marks in a diffraction view: their markers in the view,
// positions in image pixels, the indices typed for them and whether each is set.
class TAnnotationTextRect;

struct TSpotMarks {
    TAnnotationTextRect* marker[3] = {nullptr, nullptr, nullptr}; // owned by the view's object list
    double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
    double h[3] = {0, 0, 0}, k[3] = {0, 0, 0};
    bool set[3] = {false, false, false};

    bool AllSet() const { return set[0] && set[1] && set[2]; }
};

// The two-spot form of the Fourier-analysis and phase-alignment views.
struct TTwoSpotMarks {
    TAnnotationTextRect* marker[3] = {nullptr, nullptr, nullptr};
    double x[2] = {0, 0}, y[2] = {0, 0};
    double h[2] = {0, 0}, k[2] = {0, 0};
    int count = 0;
    bool set[2] = {false, false};
};

// Forgets the markers (without deleting them), zeroes positions, indices and
// the count and clears both flags.
void ClearTwoSpotMarks(TTwoSpotMarks* marks);
