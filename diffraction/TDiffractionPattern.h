#pragma once
// The diffraction pattern of a simulation: the reflections picked from the Fourier
// transform of a simulated potential or exit wave, indexed in the simulation cell and
// in the crystal, with the display and output options that go with it.
#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Matrix4.h"
#include "core/TListener.h"
#include "core/TObject.h"

class TArray;
class TImage;

// Display and output options; a simulation keeps one record, each pattern a copy.
struct TDiffractionPatternOptions {
    float minIntensity = 4;          // decimal exponent of the intensity threshold
    bool showHKL = false;
    float cameraLength = 520;        // mm
    std::int16_t patternCenterX = 256, patternCenterY = 192;
    float divergenceAngle = 0.5f;
    bool limitGMax = false;
    float maxG = 2.0f;               // 1/A
    bool showDSpacings = false;
    bool displayLaueCircle = false;
    bool gaussianSpots = false;
    bool threeDIndexing = true;
    bool realUnits = true;
    bool displayAperture = false;
    bool centerPattern = true;
    bool createImage = false;
    bool createTable = false;
    std::int32_t imageSize = 1024;
    bool lockCameraLength = false;
};

// One reflection of the pattern.
struct TDiffractionSpot {
    bool visible = false;
    std::int32_t screenX = 0, screenY = 0;
    std::int16_t radius = 0;
    double hk[4] = {0, 0, 0, 0};    // (h, k, 0, 0) in the simulation cell
    double hkl[4] = {0, 0, 0, 0};   // indexMatrix . (h, k, 0, 0): crystal indices
    float x = 0, y = 0;             // 1/A in the pattern plane, b* up
    float re = 0, im = 0;           // the transform at (h, k)
    float value = 0;                // log intensity, or scaled amplitude
    float LengthSquared() const { return x * x + y * y; }
};

// What a pattern needs of its simulation: the reciprocal cell of the simulation cell,
// the limit, the index matrix, and the microscope values it draws.
struct TDiffractionPatternSource {
    QString title;
    float aStar = 0, bStar = 0, cosGammaStar = 0, sinGammaStar = 1;
    float specimenGMax = 0;
    TMatrix4 indexMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float wavelength = 0.025078041f;
    float laueCircleH = 0, laueCircleK = 0;
    float apertureCenterH = 0, apertureCenterK = 0;
    float innerApertureRadius = 0, outerApertureRadius = 0;
    bool structureFactorMode = false;  // the transform is of the projected potential
    TDiffractionPatternOptions options;
};

class TDiffractionPattern : public TObject, public TListener {
public:
    static constexpr std::uint32_t kKind = 'dpat';

    // Builds the spots of a complex transform (reciprocal-space order).
    TDiffractionPattern(const TArray& transform, const TDiffractionPatternSource& source, float displayScale);
    TDiffractionPattern(const TDiffractionPattern& other);
    TDiffractionPattern& operator=(const TDiffractionPattern&) = delete;
    ~TDiffractionPattern() override;
    std::uint32_t GetType() override { return kKind; }
    TObject* Clone() override;
    void Zoom(float factor) override;

    void ComputeReflections();
    void SortSpotsByLength();
    // The display limit: maxG when limited, else the specimen's.
    float GLimit() const;

    // ---- outputs ----
    // Image of the pattern with a Gaussian peak per spot, N x N with N = size (0 keeps
    // imageSize, any other size is stored). With a direction (crystal indices), that
    // reflection points along +x. Null when the image cannot be made.
    std::unique_ptr<TImage> CreatePatternImage(int size, const double* direction);
    // Pixels per 1/A of the pattern image: the display limit at 37.5 % of the width.
    float PatternImageScale() const;
    // Tab-separated reflections: header, then h k l (rounded crystal indices), the
    // intensity (or the amplitude) and the phase in units of pi. False with a message
    // when the file cannot be written; an existing file then stays as it was.
    bool ExportReflections(const QString& path, bool amplitudeMode, QString* message) const;
    QByteArray ExportText(bool amplitudeMode) const;

    const std::vector<TDiffractionSpot>& Spots() const { return spots; }
    int SpotCount() const { return int(spots.size()); }
    const TArray& Transform() const { return *transform; }

    QString title;
    float aStar = 0, bStar = 0, cosGammaStar = 0, sinGammaStar = 1;
    float specimenGMax = 0;
    float wavelength = 0;
    float laueCircleH = 0, laueCircleK = 0;
    float apertureCenterH = 0, apertureCenterK = 0;
    float innerApertureRadius = 0, outerApertureRadius = 0;
    float shortestG = 0;
    bool draggingCenter = false;
    QRect centerHandle;
    bool sizeOnFirstDraw = true;
    bool structureFactorMode = false;
    TMatrix4 indexMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::int32_t halfWidth = 0, halfHeight = 0, width = 0, height = 0;
    std::int32_t centerX = 0, centerY = 0;
    TDiffractionPatternOptions options;
    TDiffractionSpot* selectedSpot = nullptr;

private:
    std::unique_ptr<TArray> transform;
    // Grows as reflections are found, instead of one record per pixel up front.
    std::vector<TDiffractionSpot> spots;
};
