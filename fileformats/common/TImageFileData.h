#pragma once
#include "image/PixelDataType.h"
#include "image/CalibrationUnit.h"
// The pixels and calibration of one image file, before any image object is
// made from them. Readers fill it, writers take it; the image and stack
// classes turn it into their own objects.
#include "core/ValueTypes.h"
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// Leaves new elements uninitialised: pixel buffers are filled by a read
// right away, and zeroing hundreds of megabytes first would double the cost.
template <typename T>
struct TDefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind { using other = TDefaultInitAllocator<U>; };
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... A>
    void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
};
using TPixelBuffer = std::vector<char, TDefaultInitAllocator<char>>;

// The readers' names for the image's calibration units.
constexpr int kUnitNanometer = kUnitNanometre;
constexpr int kUnitInversePixels = kUnitReciprocalPixels;
constexpr int kUnitInverseAngstrom = kUnitReciprocalAngstrom;
constexpr int kUnitInverseNanometer = kUnitReciprocalNanometre;
constexpr int kUnitElectronVolt = kUnitSpectrum;

// How complex values of a Fourier transform are laid out in `pixels`.
enum ComplexLayout : int {
    kComplexFull = 0,    // width x height complex values
    kComplexPacked = 1,  // half plane: height rows of width/2 values, packed order
    kComplexHalf = 2,    // half plane: height rows of width/2 + 1 values
};

struct TImageFileData {
    int width = 0;
    int height = 0;
    int depth = 1;  // frames of a stack or sections of a volume
    int pixelDataType = kPixelFloat32;
    TPixelBuffer pixels;  // host byte order, x fastest, then y, then frame

    double xScale = 1.0;  // calibrated units per pixel
    double yScale = 1.0;
    double zScale = 1.0;
    double xOrigin = 0.0;  // calibrated value of a spectrum's first sample
    double cellAngle = 90.0;  // angle between the pixel axes, degrees
    int calibrationUnit = kUnitPixels;
    QString xUnit = QStringLiteral("Pixels");
    QString yUnit = QStringLiteral("Pixels");

    QString name;      // the file's complete base name unless the format says otherwise
    QString filePath;
    QString info;      // "Image: %s\nWidth=%d\nHeight=%d" and the like
    int fileKind = 0;    // 0 raw, 1 TIFF, 2 DM3, 3 DM4, 4 EBN, 5 MRC, 7 SER
    int saveFormat = 2;

    bool spectrum = false;         // a one-line data set (x axis in xUnit, values in yUnit)
    int complexLayout = kComplexFull;
    // Values of a Fourier transform: complex ones in reciprocal-space (FFT)
    // order, real ones a power spectrum centred on the zero frequency.
    bool reciprocalSpace = false;
    // Frames left in the file: when not empty, `pixels` holds frame 0 only and
    // frame k (depth of them) lies at fileFrameOffsets[k] in the file's byte
    // order, which differs from the host's when swapFileFrames is set.
    std::vector<std::int64_t> fileFrameOffsets;
    bool swapFileFrames = false;
    // A stack even of one frame: a range of several images cut short by the file.
    bool stackOfFrames = false;
    std::vector<TRGB16Color> palette;  // empty: grey
    // Frames calibrated each on its own: when not empty, frame k takes
    // xScale, yScale and xOrigin from entry k instead of the fields above.
    struct TFrameCalibration {
        double xScale = 1.0, yScale = 1.0, xOrigin = 0.0;
    };
    std::vector<TFrameCalibration> frameCalibrations;

    QMap<QString, QString> metadata;  // format-specific facts (labels, tags, stamps)
    QStringList notes;                // messages met on the way that did not stop the read

    // Bytes of one pixel of `pixelDataType` (0 for an unknown code).
    int BytesPerPixel() const;
    std::int64_t PixelsPerFrame() const { return std::int64_t(width) * height; }
    std::int64_t FrameBytes() const;
    // Sets the unit code and rebuilds both unit strings from it.
    void SetCalibrationUnit(int code);
    // Frees and forgets everything read so far.
    void Clear() { *this = TImageFileData(); }
};

// "Pixels", "A", "nm", ... for a calibration unit code; spectra use "Counts" on y.
QString CalibrationUnitString(int code);
