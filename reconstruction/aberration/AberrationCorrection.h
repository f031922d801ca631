#pragma once
// The model of the aberration-correction window: a copy of the exit wave,
// a square working area of it (at most 256 pixels when the window opens)
// with its transform, tables of everything that does not depend on the
// correction values (k^2, |k|^3, k^4, the azimuth, the lens terms of linear
// imaging), the correction plate exp(+i chi_c) of the current values
//   chi_c = df pi lambda k^2 + A2 pi lambda / 2 k^2 cos 2(phi - phi2)
//         + A3 2 pi lambda^2 / 3 |k|^3 cos 3(phi - phi3) + B pi lambda^2 |k|^3 cos(phi - phiB)
// (a wave aberrated by exp(-i chi) with these values is restored), the
// preview (amplitude and phase of the corrected area) with its statistics,
// the image linear imaging makes of the corrected area at an image focus,
// and the correction of the whole wave.
//
// Azimuths are in degrees on the grid of AberrationCoefficients.h (from +x
// towards +y, rows growing downwards), the same for the analysis. The
// microscope is in the units of the reconstruction record (Cs and Cs5 in mm,
// divergence in mrad); lengths in Angstrom.
//
// Interface thread; a change of a value costs one plate and one inverse
// transform of the working area.
#include <QString>
#include <complex>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"
#include "microscope/TMicroscope.h"

class TArray;
class TImage;
struct TIERecord;

struct TCorrectionValues {
    float focus = 0;                       // shift of the plane of focus
    float twoFold = 0, twoFoldAngle = 0;   // A2, degrees
    float threeFold = 0, threeFoldAngle = 0;
    float coma = 0, comaAngle = 0;
};

struct TCorrectionStatistics {
    double amplitudeStdv = 0; // central half of the area
    float amplitudeMax = 0;   // central half
    float phaseMin = 0, phaseMax = 0, phaseRange = 0; // whole area
};

class TAberrationCorrection {
public:
    // The wave (complex, calibrated in A or nm; otherwise `sampling` is its
    // pixel size) and the record's microscope are copied.
    TAberrationCorrection(const TImage& exitWave, const TMicroscope& recordMicroscope, float sampling);
    ~TAberrationCorrection();

    // The central square of side min(W, H, 256).
    static TIntRect CentralSquare(int width, int height);
    // The working square for a selection rectangle: side min(w, h) of the
    // selection's size, each at least 32 and at most the image, placed at the
    // selection's top-left corner and moved inside the image.
    static TIntRect SquareForSelection(const TIntRect& selection, int width, int height);

    // Cuts the working area and transforms it; the tables are rebuilt when
    // the width changes. False (nothing changed) for a rectangle outside the
    // wave or narrower than 2 pixels.
    bool SetWorkingRect(const TIntRect& rect);
    TIntRect WorkingRect() const { return fRect; }
    int AreaWidth() const { return fAreaWidth; }
    int AreaHeight() const { return fAreaHeight; }
    bool TablesRebuilt() const { return fTablesRebuilt; }

    const TImage& ExitWave() const { return *fExitWave; }
    const TImage& WorkingArea() const { return *fWorkingArea; }
    float Sampling() const { return fSampling; }
    // A new pixel size (the aberration file's): the wave's calibration and
    // the tables follow.
    void SetSampling(float sampling);
    const TMicroscope& Microscope() const { return fMicroscope; }
    // A new microscope (record units): the tables follow.
    void SetMicroscope(const TMicroscope& microscope);
    float Wavelength() const { return fWavelength; }

    TCorrectionValues values;

    void BuildFrequencyTables();
    void BuildCorrectionPlate();
    // The preview from the working spectrum and the plate.
    void UpdateCorrectedWave();
    // BuildCorrectionPlate then UpdateCorrectedWave.
    void Refresh();

    // The preview: modulus and phase (-pi, pi] of the corrected area, real
    // images of the area's size; the phase's display limits are its range
    // over the central half.
    TImage& AmplitudeImage() { return *fAmplitude; }
    TImage& PhaseImage() { return *fPhase; }
    const std::vector<std::complex<float>>& CorrectionPlate() const { return fPlate; }

    TCorrectionStatistics Statistics();
    // Twice the 1/e half-width (pixels) of the amplitude's autocorrelation
    // along x, the walk limited to 64 pixels and to half the area; 0 when it
    // rises at once.
    float AveragePeakWidth() const;

    // The whole exit wave corrected with the current values (its own grid);
    // null with a message.
    std::unique_ptr<TImage> CorrectedExitWave(QString* message) const;
    // What the record must say after the wave shown was corrected with the
    // current values: the corrections are added to its microscope (focus
    // and aberrations as complex numbers) and to the per-image focus of its
    // series. What an earlier application added is taken back first, so
    // applying twice leaves the record as applying once.
    void AddCorrectionsToRecord(TIERecord& record);

    // The intensity linear imaging makes of the corrected area at the image
    // focus (A): |IFFT(FFT(area) plate T(focus + focus correction))|^2 with
    // T = A Et Es exp(-i chi) of the microscope. Real, the area's size.
    std::unique_ptr<TImage> CalculatedImage(float imageFocus) const;

private:
    void CutWorkingArea();
    std::unique_ptr<TImage> fExitWave;
    std::unique_ptr<TImage> fWorkingArea;
    std::unique_ptr<TArray> fSpectrum; // transform of the working area
    std::unique_ptr<TImage> fAmplitude, fPhase;
    TMicroscope fMicroscope;
    TIntRect fRect;
    float fSampling = 0.2f;
    float fWavelength = 0.0196865f;
    int fAreaWidth = 0, fAreaHeight = 0;
    bool fTablesRebuilt = false;
    std::vector<float> fK2, fK3, fK4, fAngle;
    std::vector<float> fAperture, fDefocusPhase, fSphericalPhase, fTemporal, fSpatial2, fSpatial1, fSpatial0;
    std::vector<std::complex<float>> fPlate;
    TCorrectionValues fApplied; // what the record has been given
};

// The focus scan of a wave: shifted to minFocus, then in steps of 1 A up to
// n = round(maxFocus - minFocus) steps, the standard deviation of the
// modulus over the central two thirds at each focus. Both windows' focus
// checks. False with a message for a reversed range or a bad wave.
struct TFocusScan {
    std::vector<float> focus;
    std::vector<float> sigma;
    int best = 0; // index of the smallest sigma
};
bool ScanFocus(const TImage& wave, float minFocus, float maxFocus, float kilovolts, float sampling, TFocusScan& scan,
               QString* message);
