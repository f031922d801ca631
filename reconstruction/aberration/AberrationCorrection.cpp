/*
 * Corrects focus, two- and three-fold astigmatism and coma of an exit wave by hand-set values, and
 * shows the effect on a small working area. The object keeps a calibrated complex copy of the
 * wave, the spectrum of the area cut from it, and tables with one element per frequency of that
 * area. Data runs from the cut through the tables to the correction plate and then to the
 * amplitude and phase images; Refresh redoes the last two steps and must follow a change of the
 * values. CorrectedExitWave applies the same phase to the full wave, and AddCorrectionsToRecord
 * books it in a record. ScanFocus works on its own and looks for the focus with the flattest
 * amplitude.
 */
#include "reconstruction/aberration/AberrationCorrection.h"

#include "core/Rounding.h"
#include "core/numerics/MathConstants.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

#include <QRect>
#include <algorithm>
#include <cmath>

namespace aberrationcorrection {

using Complex = std::complex<float>;

// Views the floats as pairs of real and imaginary part, a layout that std::complex guarantees. The
// array must already hold complex data.
Complex* Values(TArray& a) { return reinterpret_cast<Complex*>(a.Data()); }
const Complex* Values(const TArray& a) { return reinterpret_cast<const Complex*>(a.Data()); }

// The correction phase at one frequency.
float CorrectionPhase(const TCorrectionValues& v, float lambda, double kx, double ky)
{
    // The same phase as in BuildCorrectionPlate, but computed in double precision from kx and ky,
    // so it fits a grid of any size; the two must stay in step. A focus of 100 A with lambda =
    // 0.02 at k = 0.5 gives 100 * pi * 0.02 * 0.25, a quarter turn.
    const double pi = kPi, l = lambda;
    const double k2 = kx * kx + ky * ky, k3 = std::sqrt(k2) * k2, phi = std::atan2(ky, kx);
    const double r = pi / 180.0;
    double chi = 0;
    if (v.focus != 0)
        chi += v.focus * pi * l * k2;
    if (v.twoFold != 0)
        chi += v.twoFold * (pi * l / 2.0) * k2 * std::cos(2.0 * (phi - v.twoFoldAngle * r));
    if (v.threeFold != 0)
        chi += v.threeFold * (2.0 * pi * l * l / 3.0) * k3 * std::cos(3.0 * (phi - v.threeFoldAngle * r));
    if (v.coma != 0)
        chi += v.coma * pi * l * l * k3 * std::cos(phi - v.comaAngle * r);
    return float(chi);
}

void Calibrate(TImage& image, float sampling)
{
    image.SetScale(sampling, sampling);
    image.SetCalibrationUnit(kUnitAngstrom);
    image.UpdateUnitStrings();
}

} // namespace aberrationcorrection

using namespace aberrationcorrection;

TAberrationCorrection::TAberrationCorrection(const TImage& exitWave, const TMicroscope& recordMicroscope,
                                             float sampling)
    : fExitWave(std::make_unique<TImage>(exitWave)), fMicroscope(recordMicroscope)
{
    // A calibration in Angstrom or nanometres on the wave overrides the sampling passed in; 0.02
    // nm becomes 0.2 A. The x scale alone is read and then used for both axes.
    if (exitWave.GetCalibrationUnit() == kUnitAngstrom)
        sampling = exitWave.XScale();
    else if (exitWave.GetCalibrationUnit() == kUnitNanometre)
        sampling = 10.0f * exitWave.XScale();
    fSampling = sampling > 0 && std::isfinite(sampling) ? sampling : 0.2f;
    Calibrate(*fExitWave, fSampling);
    if (!fExitWave->IsComplex())
        fExitWave->MakeComplex();
    fWavelength = ReconstructionWavelength(fMicroscope.voltage);
    // Comes last, as it cuts the area from the prepared copy and fills the tables and images,
    // which needs the sampling and the microscope.
    SetWorkingRect(CentralSquare(fExitWave->Width(), fExitWave->Height()));
}

TAberrationCorrection::~TAberrationCorrection() = default;

TIntRect TAberrationCorrection::CentralSquare(int width, int height)
{
    // width - n and width + n have the same parity, so the halves round alike and the side stays
    // n: a width of 301 with n = 256 gives 22 to 278.
    const int n = std::min({width, height, 256});
    return {(width - n) / 2, (height - n) / 2, (width + n) / 2, (height + n) / 2};
}

TIntRect TAberrationCorrection::SquareForSelection(const TIntRect& selection, int width, int height)
{
    // Each side is raised to 32 but held to the image, and the shorter one becomes the side of the
    // square. The square keeps the selection's upper left corner unless it would stick out: a 10 x
    // 50 selection at left = 1000 in an image 1024 wide gives a side of 32 and left = 992.
    const int w = std::min(std::max(selection.right - selection.left, 32), width);
    const int h = std::min(std::max(selection.bottom - selection.top, 32), height);
    const int s = std::min(w, h);
    int left = selection.left, top = selection.top;
    left = std::clamp(left, 0, std::max(0, width - s));
    top = std::clamp(top, 0, std::max(0, height - s));
    return {left, top, left + s, top + s};
}

bool TAberrationCorrection::SetWorkingRect(const TIntRect& rect)
{
    const int W = fExitWave->Width(), H = fExitWave->Height();
    // Right and bottom are exclusive, so they may equal the image size. A rejected rectangle
    // leaves the object as it was.
    if (rect.left < 0 || rect.top < 0 || rect.right > W || rect.bottom > H || rect.right - rect.left < 2 ||
        rect.bottom - rect.top < 2)
        return false;
    fRect = rect;
    CutWorkingArea();
    fTablesRebuilt = false;
    // The tables depend on the size of the area and not on its position, so moving a square of
    // equal size skips the costly rebuild. fTablesRebuilt tells whether this call made new ones.
    if (fWorkingArea->Width() != fAreaWidth || fWorkingArea->Height() != fAreaHeight) {
        fAreaWidth = fWorkingArea->Width();
        fAreaHeight = fWorkingArea->Height();
        BuildFrequencyTables();
    }
    Refresh();
    return true;
}

void TAberrationCorrection::CutWorkingArea()
{
    const QRect r = AberrationRegionRect(fRect);
    fWorkingArea = std::make_unique<TImage>(*fExitWave, &r);
    fWorkingArea->SetName(fExitWave->GetName());
    Calibrate(*fWorkingArea, fSampling);
    // The transform runs on a copy of the array, which leaves fWorkingArea in real space.
    // fSpectrum stays uncorrected, and each later correction starts from it.
    fSpectrum = std::make_unique<TArray>(*fWorkingArea->GetArray());
    fSpectrum->FFT();
}

void TAberrationCorrection::SetSampling(float sampling)
{
    if (!(sampling > 0) || !std::isfinite(sampling))
        return;
    fSampling = sampling;
    Calibrate(*fExitWave, fSampling);
    CutWorkingArea();
    // The frequency step is 1 / (size * sampling), so new tables are needed although the number of
    // pixels is the same.
    BuildFrequencyTables();
    Refresh();
}

void TAberrationCorrection::SetMicroscope(const TMicroscope& microscope)
{
    fMicroscope = microscope;
    fWavelength = ReconstructionWavelength(fMicroscope.voltage);
    // The spectrum does not depend on the microscope, so the area need not be cut again; the
    // wavelength, the lens terms and the aperture in the tables do.
    BuildFrequencyTables();
    Refresh();
}

void TAberrationCorrection::BuildFrequencyTables()
{
    const int w = fAreaWidth, h = fAreaHeight;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    fWavelength = ReconstructionWavelength(fMicroscope.voltage);
    const double pi = kPi, l = fWavelength;
    // Everything below is in Angstrom and radians: 1e7 takes the spherical aberrations from
    // millimetres to Angstrom, 1e-3 the divergence from milliradians to radians.
    const double cs = double(fMicroscope.cs3) * 1e7, c5 = double(fMicroscope.cs5) * 1e7;
    const double theta = double(fMicroscope.divergence) * 1e-3, delta = fMicroscope.focusSpread;
    const double inner = fMicroscope.objectiveApertureInner, outer = fMicroscope.objectiveApertureOuter;
    const float A = float(pi / 3.0 * c5 * std::pow(l, 5)), B = float(pi / 2.0 * cs * l * l * l);
    const float E = float(-0.5 * pi * pi * l * l * delta * delta), F = float(-pi * pi * theta * theta);
    // F, G and Hc are the three parts of -(pi theta)^2 k^2 (f + Cs lambda^2 k^2)^2, multiplied out
    // in powers of the focus f. CalculatedImage can then take any focus without a rebuild of the
    // tables. The fifth-order term enters the phase through A but not this envelope.
    const float G = float(-2.0 * pi * pi * l * l * theta * theta * cs);
    const float Hc = float(-pi * pi * std::pow(l, 4) * theta * theta * cs * cs);
    const float D = float(pi * l);
    for (auto* v : {&fK2, &fK3, &fK4, &fAngle, &fAperture, &fDefocusPhase, &fSphericalPhase, &fTemporal, &fSpatial2,
                    &fSpatial1, &fSpatial0})
        v->assign(n, 0.0f);
    // 256 pixels of 0.2 A span 51.2 A, so the step is about 0.0195 1/A.
    const double dkx = 1.0 / (double(w) * fSampling), dky = 1.0 / (double(h) * fSampling);
    // ky grows with the stored row, the sense in which the aberration analysis reports
    // azimuths and the focal-series lens reads them from the microscope: counted upwards
    // instead, an azimuth the analysis found would act mirrored when typed in here.
    for (int i = 0; i < h; ++i) {
        const double ky = AberrationFrequencyIndex(i, h) * dky;
        for (int j = 0; j < w; ++j) {
            const double kx = AberrationFrequencyIndex(j, w) * dkx;
            const std::size_t p = std::size_t(i) * w + j;
            const float k2 = float(kx * kx + ky * ky), k4 = k2 * k2;
            fK2[p] = k2;
            fK3[p] = std::sqrt(k2) * k2;
            fK4[p] = k4;
            fAngle[p] = float(std::atan2(ky, kx));
            // Both edges belong to the opening, so an inner radius of 0 lets the zero frequency
            // through.
            fAperture[p] = (double(k2) >= inner * inner && double(k2) <= outer * outer) ? 1.0f : 0.0f;
            fDefocusPhase[p] = D * k2;
            fSphericalPhase[p] = (A * k2 + B) * k4;
            fTemporal[p] = std::exp(E * k4);
            fSpatial2[p] = F * k2;
            fSpatial1[p] = G * k4;
            fSpatial0[p] = Hc * k4 * k2;
        }
    }
    fTablesRebuilt = true;
}

void TAberrationCorrection::BuildCorrectionPlate()
{
    // The size comes from fK2, so BuildFrequencyTables must have run for the current area.
    const std::size_t n = fK2.size();
    fPlate.assign(n, Complex(1.0f, 0.0f));
    const TCorrectionValues& v = values;
    const float pi = kPiF, l = fWavelength, r = kPiF / 180.0f;
    const float cf = v.focus * pi * l, c2 = v.twoFold * pi * l / 2.0f;
    const float c3 = v.threeFold * 2.0f * pi * l * l / 3.0f, cb = v.coma * pi * l * l;
    const float a2 = v.twoFoldAngle * r, a3 = v.threeFoldAngle * r, ab = v.comaAngle * r;
    if (v.focus == 0 && v.twoFold == 0 && v.threeFold == 0 && v.coma == 0)
        return; // exactly 1
    for (std::size_t p = 0; p < n; ++p) {
        float chi = 0;
        if (v.focus != 0)
            chi += cf * fK2[p];
        if (v.twoFold != 0)
            chi += c2 * fK2[p] * std::cos(2.0f * (fAngle[p] - a2));
        if (v.threeFold != 0)
            chi += c3 * fK3[p] * std::cos(3.0f * (fAngle[p] - a3));
        if (v.coma != 0)
            chi += cb * fK3[p] * std::cos(fAngle[p] - ab);
        // Here the sign is plus, against the minus in CorrectWaveWithAberrations: the values
        // describe the aberration of the wave, which carries exp(-i chi), and not the entries of
        // the coefficient table.
        fPlate[p] = Complex(std::cos(chi), std::sin(chi));
    }
}

void TAberrationCorrection::UpdateCorrectedWave()
{
    const int w = fAreaWidth, h = fAreaHeight;
    // Working on a fresh copy of the spectrum keeps successive corrections from piling up.
    TArray corrected(*fSpectrum);
    Complex* z = Values(corrected);
    const std::size_t n = std::size_t(w) * std::size_t(h);
    for (std::size_t p = 0; p < n && p < fPlate.size(); ++p)
        z[p] *= fPlate[p];
    corrected.IFFT(true, true);
    if (!fAmplitude || fAmplitude->Width() != w || fAmplitude->Height() != h) {
        fAmplitude = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
        fPhase = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
        Calibrate(*fAmplitude, fSampling);
        Calibrate(*fPhase, fSampling);
    }
    float* a = fAmplitude->GetData();
    float* ph = fPhase->GetData();
    z = Values(corrected);
    for (std::size_t p = 0; p < n; ++p) {
        a[p] = std::abs(z[p]);
        ph[p] = std::atan2(z[p].imag(), z[p].real());
    }
    // The pixels were written through raw pointers, so values cached from the earlier contents
    // have to be dropped before the extremes are read.
    fAmplitude->GetArray()->ResetCaches();
    fPhase->GetArray()->ResetCaches();
    fAmplitude->SetName(QStringLiteral("Amplitude"));
    fPhase->SetName(QStringLiteral("Phase"));
    const TDoubleRect centre{0.25, 0.25, 0.75, 0.75};
    TArray* phase = fPhase->GetArray();
    // The black and white levels come from the middle half of each axis, so extreme phases near
    // the border do not squeeze the grey range. The caches are then reset so that these regional
    // extremes are not taken for those of the whole image.
    const float lo = phase->GetMinimum(&centre), hi = phase->GetMaximum(&centre);
    phase->ResetCaches();
    fPhase->SetBlackWhite(lo, hi);
}

void TAberrationCorrection::Refresh()
{
    // The plate comes first, since UpdateCorrectedWave multiplies the spectrum by it.
    BuildCorrectionPlate();
    UpdateCorrectedWave();
}

TCorrectionStatistics TAberrationCorrection::Statistics()
{
    TCorrectionStatistics s;
    const TDoubleRect centre{0.25, 0.25, 0.75, 0.75};
    // Queries run on copies, which keeps the cached results of a region out of the displayed
    // images. The amplitude figures cover the central half of each axis, the phase figures the
    // whole area.
    TArray amplitude(*fAmplitude->GetArray());
    s.amplitudeStdv = amplitude.GetStandardDeviation(&centre);
    amplitude.ResetCaches();
    s.amplitudeMax = amplitude.GetMaximum(&centre);
    TArray phase(*fPhase->GetArray());
    s.phaseMin = phase.GetMinimum();
    s.phaseMax = phase.GetMaximum();
    s.phaseRange = s.phaseMax - s.phaseMin;
    return s;
}

float TAberrationCorrection::AveragePeakWidth() const
{
    TArray a(*fAmplitude->GetArray());
    if (!a.AutoCorrelation())
        return 0.0f;
    // Zero lag is row height - 1 after the autocorrelation's flip.
    const int w = a.Width();
    const float* row = a.Data() + std::size_t(a.Height() - 1) * std::size_t(w);
    // A rise at 64 or none by then gives 128. A row shorter than 65 ends the
    // walk at its last value; only a row flat along x runs through it.
    const int limit = std::min(64, w - 1);
    // Walks outwards from the zero-lag peak for as long as the row does not rise; row[j - 1] is
    // then the first minimum.
    int j = 1;
    while (j <= limit && row[j] <= row[j - 1])
        ++j;
    if (j >= 64 || j > limit)
        return 128.0f;
    const float m = row[j - 1];
    // The level lies 1/e of the peak-to-minimum depth below the peak. For a row 100, 80, 50, 0, 10
    // the minimum is 0 and the level 63.2; it is crossed between lags 1 and 2, at 1 + 16.8 / 30 =
    // 1.56, and the full width returned is 3.12 pixels.
    const float t = row[0] - (row[0] - m) * float(1.0 / std::exp(1.0));
    int k = 0;
    while (k < w && row[k] > t)
        ++k;
    if (k == 0)
        return 0.0f; // no falling run
    const float step = row[k] - row[k - 1];
    const float h = float(k - 1) + (step != 0.0f ? (t - row[k - 1]) / step : 0.0f);
    return 2.0f * h;
}

std::unique_ptr<TImage> TAberrationCorrection::CorrectedExitWave(QString* message) const
{
    auto out = std::make_unique<TImage>(*fExitWave);
    out->FFT();
    const int w = out->Width(), h = out->Height();
    // The full wave has finer frequency steps than the working area, so the plate cannot be used
    // and the phase is computed for each pixel. It is taken straight from the values, without need
    // of a Refresh.
    const double dkx = 1.0 / (double(w) * fSampling), dky = 1.0 / (double(h) * fSampling);
    Complex* z = reinterpret_cast<Complex*>(out->GetData());
    if (!z) {
        *message = QStringLiteral("Not enough memory to correct the exit wave");
        return nullptr;
    }
    for (int i = 0; i < h; ++i) {
        const double ky = AberrationFrequencyIndex(i, h) * dky;
        for (int j = 0; j < w; ++j) {
            const double kx = AberrationFrequencyIndex(j, w) * dkx;
            const float chi = CorrectionPhase(values, fWavelength, kx, ky);
            z[std::size_t(i) * w + j] *= Complex(std::cos(chi), std::sin(chi));
        }
    }
    out->IFFT(true);
    return out;
}

void TAberrationCorrection::AddCorrectionsToRecord(TIERecord& record)
{
    TMicroscope& m = record.microscope;
    const TCorrectionValues& now = values;
    // Only the difference from what was booked before is added: with 50 A booked and 80 A set now,
    // the record moves by 30 A, and a second call with the same values by nothing.
    const float focusChange = now.focus - fApplied.focus;
    m.focus += focusChange;
    m.focusEnd += focusChange;
    // Magnitudes and azimuths cannot be subtracted one by one, so the new aberration is added and
    // the old one taken away as complex numbers; the negative magnitude turns the old one's sign.
    // The fold must match the aberration, or the azimuths would be combined with the wrong period.
    auto add = [](float& magnitude, float& angle, float newMag, float newAngle, float oldMag, float oldAngle, int fold) {
        TAberrationValue v = AddAberrations({magnitude, angle}, {newMag, newAngle}, fold);
        v = AddAberrations(v, {-double(oldMag), oldAngle}, fold);
        magnitude = float(v.magnitude);
        angle = float(v.angle);
    };
    add(m.comaMagnitude, m.comaAngle, now.coma, now.comaAngle, fApplied.coma, fApplied.comaAngle, 1);
    add(m.astigmatism2FoldMagnitude, m.astigmatism2FoldAngle, now.twoFold, now.twoFoldAngle, fApplied.twoFold,
        fApplied.twoFoldAngle, 2);
    add(m.astigmatism3FoldMagnitude, m.astigmatism3FoldAngle, now.threeFold, now.threeFoldAngle, fApplied.threeFold,
        fApplied.threeFoldAngle, 3);
    if (record.baseName != QStringLiteral(" -") && record.seriesReady) {
        // Lists shorter than the image count are filled up with zeros before the shift, so each
        // image of the series has an entry to change; a negative count is taken as none.
        const std::size_t n = std::size_t(std::max(0, record.imageCount));
        if (record.startFocus.size() < n)
            record.startFocus.resize(n, 0.0f);
        if (record.imageFocus.size() < n)
            record.imageFocus.resize(n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            record.startFocus[i] += focusChange;
            record.imageFocus[i] += focusChange;
        }
    }
    // Has to follow the additions above, which still need the old values.
    fApplied = now;
}

std::unique_ptr<TImage> TAberrationCorrection::CalculatedImage(float imageFocus) const
{
    const int w = fAreaWidth, h = fAreaHeight;
    TArray v(*fSpectrum);
    Complex* z = Values(v);
    // The plate already holds exp(+i) of the focus value, so adding that value here cancels it in
    // the phase and leaves the defocus of imageFocus alone, while the envelope sees the sum f.
    // This holds only if Refresh has run since the focus value was last changed.
    const float f = imageFocus + values.focus;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    for (std::size_t p = 0; p < n; ++p) {
        const float chi = f * fDefocusPhase[p] + fSphericalPhase[p];
        const float es = std::exp(f * f * fSpatial2[p] + f * fSpatial1[p] + fSpatial0[p]);
        const float amp = fAperture[p] * fTemporal[p] * es;
        z[p] *= fPlate[p] * Complex(amp * std::cos(chi), -amp * std::sin(chi));
    }
    v.IFFT(true, true);
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    float* out = image->GetData();
    z = Values(v);
    for (std::size_t p = 0; p < n; ++p)
        out[p] = std::norm(z[p]);
    Calibrate(*image, fSampling);
    image->GetArray()->ResetCaches();
    return image;
}

bool ScanFocus(const TImage& wave, float minFocus, float maxFocus, float kilovolts, float sampling, TFocusScan& scan,
               QString* message)
{
    scan = TFocusScan{};
    if (!wave.HasPixels()) {
        *message = QStringLiteral("There is no wave to propagate");
        return false;
    }
    if (!std::isfinite(minFocus) || !std::isfinite(maxFocus) || maxFocus < minFocus) {
        *message = QStringLiteral("The maximum focus must not be below the minimum focus");
        return false;
    }
    if (!(sampling > 0) || !std::isfinite(sampling) || !(kilovolts > 0) || !std::isfinite(kilovolts)) {
        *message = QStringLiteral("The sampling and the voltage must be positive numbers");
        return false;
    }
    // The scan moves in whole Angstrom: -50 to 50 gives 100 steps and 101 entries, 0 to 10.4 ends
    // at 10, and equal limits give a single entry.
    const int steps = RoundToInt(double(maxFocus) - minFocus);
    if (steps > 100000) {
        *message = QStringLiteral("The focus range is too large");
        return false;
    }
    const int w = wave.Width(), h = wave.Height();
    const float lambda = ReconstructionWavelength(kilovolts);
    TArray spectrum(*wave.GetArray());
    if (!spectrum.IsComplex())
        spectrum.ToComplex();
    spectrum.FFT();
    // exp(-i pi lambda df k^2): the start focus, then steps of 1 A.
    std::vector<float> k2(std::size_t(w) * std::size_t(h));
    const double dkx = 1.0 / (double(w) * sampling), dky = 1.0 / (double(h) * sampling);
    for (int i = 0; i < h; ++i) {
        const double ky = AberrationFrequencyIndex(i, h) * dky;
        for (int j = 0; j < w; ++j) {
            const double kx = AberrationFrequencyIndex(j, w) * dkx;
            k2[std::size_t(i) * w + j] = float(kx * kx + ky * ky);
        }
    }
    const float c1 = float(-kPi * lambda);
    Complex* s = Values(spectrum);
    for (std::size_t p = 0; p < k2.size(); ++p) {
        const float t = c1 * minFocus * k2[p];
        s[p] *= Complex(std::cos(t), std::sin(t));
    }
    // The factor for 1 A is computed once; each pass of the loop then needs one multiplication per
    // frequency instead of a sine and a cosine.
    std::vector<Complex> step(k2.size());
    for (std::size_t p = 0; p < k2.size(); ++p)
        step[p] = Complex(std::cos(c1 * k2[p]), std::sin(c1 * k2[p]));
    // Sigma is taken over about the middle two thirds of each axis, away from the borders: 43 up
    // to but not including 213 for 256 pixels.
    const int x0 = w / 2 - w / 3, x1 = w / 2 + w / 3, y0 = h / 2 - h / 3, y1 = h / 2 + h / 3;
    TArray section(w, h, TArray::kComplex);
    float bestSigma = 0;
    for (int i = 0; i <= steps; ++i) {
        if (i > 0)
            for (std::size_t p = 0; p < k2.size(); ++p)
                s[p] *= step[p];
        std::copy(s, s + k2.size(), Values(section));
        // The section is reused and refilled by a plain copy, so its storage state must be set
        // again before each inverse transform.
        section.SetStorage(1);
        section.IFFT(true, true);
        const Complex* z = Values(section);
        double sum = 0, sum2 = 0;
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double a = std::abs(z[std::size_t(y) * w + x]);
                sum += a;
                sum2 += a * a;
                ++count;
            }
        const double mean = count ? sum / count : 0.0;
        // Rounding can push the variance of a nearly flat amplitude slightly below zero, where the
        // square root would give NaN.
        const float sigma = count ? float(std::sqrt(std::max(0.0, sum2 / count - mean * mean))) : 0.0f;
        scan.focus.push_back(minFocus + float(i));
        scan.sigma.push_back(sigma);
        // The strict comparison keeps the lowest focus among equal minima; scan.best is an index
        // into the two lists, not a focus.
        if (i == 0 || sigma < bestSigma) {
            bestSigma = sigma;
            scan.best = i;
        }
    }
    return true;
}
