#pragma once
// Everything the interactive focus measurement of one image shows: the
// radial ring profile with its noise level, the ring-peak focus (with a flag
// when the rings gave none), and the levelled 512 x 512 power-spectrum
// picture with the profile wedge. Headless; the focus window displays it.
#include <QString>
#include <vector>

#include "microscope/FocusDisplaySpectrum.h"
#include "microscope/FocusEstimate.h"

class TImage;

struct TFocusAnalysis {
    std::vector<float> profile;  // radial average, profile bins
    int count = 0;               // used bins
    float noise = 0;
    float frequencyStep = 0;     // 1/A per bin
    bool focusFound = false;     // the ring peaks gave a focus
    bool peaksFound = false;     // some ring peaks were found
    TFocusEstimate estimate;     // valid when focusFound
    QString problem;             // why no focus was found
    TFocusDisplaySpectrum display;
};

// Calibrates from the image (A, nm, else the working pixel size), transforms
// a real image after removing its background, and runs the ring stages.
// False with the message the user sees when the spectrum cannot be formed
// (no usable profile); a profile without peaks or assignment returns true
// with focusFound false and the reason in `problem`.
bool AnalyseImageFocus(const TImage& image, TFocusWorkingValues& values, TFocusAnalysis& analysis, QString& error,
                       const TFocusReport& report = {});
