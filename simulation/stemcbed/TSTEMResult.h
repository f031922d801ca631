#pragma once
// What a finished scanning calculation hands to the window layer: images
// (area scans per thickness, line-scan profiles), stacks (ring-resolved
// images, the inputs when asked for), complex volumes (probe propagation)
// and the run's log lines. Arrays are real unless said otherwise.
#include <memory>
#include <vector>

#include <QPointF>
#include <QString>

#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"

struct TSTEMResultImage {
    TArray array{1, 1, TArray::kReal};
    QString name;
    double width = 0, height = 0;  // extent in `unit`; 0 leaves pixels
    int unit = 1;                  // calibration unit code of the extent: 1 A, 4 1/A
    float cellAngle = 90.0f;
    int oversample = 1;            // applied when shown
    int repeatX = 1, repeatY = 1;  // copies of the image across and down when shown
    // Area scans: shown with equal x and y sampling, and resampled onto a
    // rectangular grid first when adjustAngle is set (oblique cells).
    bool areaScan = false;
    bool adjustAngle = false;
};

struct TSTEMResultStack {
    QString name;
    std::vector<TSTEMResultImage> sections;
};

// A complex volume of equal sections (the probe after each slice).
struct TSTEMResultVolume {
    QString name;
    std::unique_ptr<TArray3D> voxels;  // complex sections
    double width = 0, height = 0;  // extent of a section (A); 0 leaves pixels
    double depth = 0;              // extent along z (A)
    float cellAngle = 90.0f;
};

// The potential's spectrum as it is shown: drawn at the cell's angle with
// pixels equally long along both reciprocal axes, so a circle of radius
// g / dk pixels about the centre is |k| = g in every direction.
struct TSTEMSpectrumView {
    std::unique_ptr<TImage> image;  // null without a spectrum
    QPointF centre;                 // the zero frequency (pixels)
    double dk = 0;                  // 1/A per pixel
};

// Angle-resolved scans: per output thickness an nX x nY x rings volume
// (ring-major planes); ring r holds what fell between |k| = r dk and
// (r + 1) dk. The output window sums rings between two detector angles.
struct TSTEMRingVolumes {
    int nX = 0, nY = 0, rings = 0;
    double width = 0, height = 0;  // scanned extent (A)
    float cellAngle = 90.0f;
    double ringWidth = 0;          // dk (1/A)
    double wavelength = 0;         // A
    float innerAperture = 0, outerAperture = 0;  // mrad, the detector asked for
    float pointSpreadFunction = 0;               // A
    int oversample = 1;
    int cellsWide = 1, cellsHigh = 1;            // repetitions of the shown image
    bool adjustAngle = false;                    // shown on a rectangular grid
    std::vector<float> thicknesses;              // A
    std::vector<std::vector<float>> volumes;
    // |FFT| of one cell's projected potential on the cell's grid (x along a,
    // y along b), zero frequency at (width/2, height/2), rows counted
    // downwards. Fourier index steps 1/a and 1/b (1/A): at the cell angle
    // gamma = 180 - cellAngle a pixel is 1/(a sin gamma) long along a* and
    // 1/(b sin gamma) along b*. Empty (1 x 1) when not computed.
    TArray spectrum{1, 1, TArray::kReal};
    double spectrumDk = 0, spectrumDkB = 0;

    // Scattering angle (mrad) of the inner edge of ring r.
    double AngleOfRing(int r) const;
    // The ring whose inner edge is nearest to an angle (mrad), within 0..rings.
    int RingOfAngle(double mrad) const;
    TSTEMSpectrumView SpectrumView() const;
    // Sum of rings first .. last - 1 of thickness t (an empty range gives 0).
    TArray Sum(int t, int first, int last) const;
};

struct TSTEMResult {
    std::shared_ptr<TSTEMRingVolumes> rings;  // angle-resolved scans only
    std::vector<TSTEMResultImage> images;
    std::vector<TSTEMResultStack> stacks;
    std::vector<TSTEMResultVolume> volumes;
    QString note;  // shown after the results (e.g. a stop)
};
