#pragma once
// How one curve of a plot is drawn: graph style, colour, markers and
// columns. One record per curve; painting reads it, the options window
// edits it.
#include "core/ValueTypes.h"
#include <QString>
#include <cstdint>

enum GraphStyle : int {
    kGraphFilled = 0,
    kGraphLine = 1,
    kGraphFilledLine = 2,
    kGraphPoints = 3,
    kGraphPointsLine = 4
};

enum MarkerStyle : int { kMarkerSquare = 0, kMarkerCross = 1, kMarkerCircle = 2 };

struct TPlotStyle {
    bool drawGrid = true;
    std::int32_t graphStyle = kGraphLine;
    TRGBAColor color{0.0f, 0.0f, 0.55f, 1.0f};
    std::int32_t markerStyle = kMarkerSquare;
    std::int16_t markerSize = 4;     // half-size in pixels
    bool drawFilledMarkers = true;
    std::int16_t labelInterval = 0;  // 0: no point labels
    std::int16_t lineWidth = 1;      // circles only
    bool barChart = false;
    bool centerColumns = false;
    float columnWidth = 0.4f;        // fraction of the point spacing
};

// Fills every field with the defaults above and returns the record.
TPlotStyle& InitPlotStyle(TPlotStyle& style);
TPlotStyle DefaultPlotStyle();

// "Filled", "Line", "Filled + Line", "Points", "Points + Line"; empty for
// other values.
QString GraphStyleLabel(int graphStyle);
// Label of a complex display mode shown above the curves ("Modulus",
// "Phase", "Modulus Square", "Real", "Imaginary"); empty for other modes.
QString ComplexModeLabel(int mode);

inline bool StyleFills(int s) { return s == kGraphFilled || s == kGraphFilledLine; }
inline bool StyleHasLines(int s) { return s == kGraphLine || s == kGraphFilledLine || s == kGraphPointsLine; }
inline bool StyleHasMarkers(int s) { return s == kGraphPoints || s == kGraphPointsLine; }
