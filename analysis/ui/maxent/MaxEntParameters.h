#pragma once
// The settings of the two maximum-entropy deconvolutions for the program
// run: their dialogs open with the values last accepted (the weak-phase
// dialog's microscope fields excepted). Never written to the settings store.
#include <QPointer>

#include "analysis/maxent/MaxEntDeconvolution.h"
#include "analysis/maxent/MaxEntImages.h"
#include "analysis/maxent/WPOTransferFunction.h"

class TImageWindow;

struct TMaxEntParameters {
    QPointer<TImageWindow> source;
    float percentage = 10.0f;
    TMaxEntSettings settings;        // change in the multipliers, iterations, conjugate steps
    int blurSource = 0;              // 0 image, 1 Gaussian
    bool shiftToZero = false;
    int halfWidth = 8;               // pixels
    int noiseSource = kNoiseWienerFiltered;
    QPointer<TImageWindow> blurImage;
    QPointer<TImageWindow> noiseImage;
    bool displayBlurImage = false;
    bool displayNoiseImage = false;
};

struct TWPOMaxEntParameters {
    QPointer<TImageWindow> source;
    TWPOMicroscope microscope;       // kV, mm, A, A, mrad
    float percentage = 10.0f;
    TMaxEntSettings settings;
    int noiseSource = kNoiseWienerFiltered;
    QPointer<TImageWindow> noiseImage;
    bool showCTFImage = false;
    bool displayNoiseImage = false;
};

TMaxEntParameters& MaxEntParameters();
TWPOMaxEntParameters& WPOMaxEntParameters();
