/*
 * Turns an image in memory into a file in one of eight numbered formats, or into bare pixels of a
 * chosen type. Conversions and scaling work on copies, and the bytes go through TOutFile, which
 * collects errors until Commit decides whether the target is replaced. WriteFormat is the shared
 * body of Save As and Save; format 7 of a stack image or volume section is offered to
 * WriteWholeStackOrVolume first. The entry points differ in what they do to the image afterwards:
 * give it the new path, only clear its modified flag, or change nothing.
 */
#include "fileformats/save/ImageWriters.h"
#include "fileformats/save/FormattedNumbers.h"
#include "fileformats/save/TruncateToType.h"

#include "core/Alerts.h"
#include "core/Questions.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/common/TFileReader.h"
#include "fileformats/ui/SaveImageAs.h"
#include "fileformats/save/SimulationOutput.h"
#include "fileformats/tiff/TIFFWriter.h"
#include "image/ImageFileSeams.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <functional>
#include <memory>
#include <vector>

namespace {


// Writer of one output file: every write is checked, and the file replaces
// its target only when Commit succeeds.
class TOutFile {
public:
    explicit TOutFile(const QString& path) : fFile(path) {}
    bool Open()
    {
        if (!fFile.open(QIODevice::WriteOnly)) {
            fError = fFile.errorString();
            return false;
        }
        return true;
    }
    QIODevice& Device() { return fFile; }
    void Write(const void* data, qint64 n)
    {
        // Once a write has failed the later ones are skipped, so fError keeps the first cause and
        // callers need not test each write. A short write counts as a failure.
        if (fOk && fFile.write(static_cast<const char*>(data), n) != n) {
            fOk = false;
            fError = fFile.errorString();
        }
    }
    // For the TIFF writers, which write to Device() directly and so bypass the check in Write. It
    // records no reason, and Error then gives its general text unless an earlier write left one.
    void Fail() { fOk = false; }
    void Cancel() { fFile.cancelWriting(); }
    bool Commit()
    {
        if (!fOk) {
            // After cancelWriting, commit throws the temporary file away instead of moving it over
            // the target.
            fFile.cancelWriting();
            fFile.commit();
            return false;
        }
        if (!fFile.commit()) {
            fError = fFile.errorString();
            return false;
        }
        return true;
    }
    QString Error() const { return fError.isEmpty() ? QStringLiteral("the data could not be written") : fError; }

private:
    QSaveFile fFile;
    bool fOk = true;
    QString fError;
};

void ReportWriteFailure(const QString& path, const QString& reason)
{
    ShowAlert(QStringLiteral("The image could not be written to %1: %2").arg(QFileInfo(path).fileName(), reason));
}


// The type is named at each call because it sets the number of bytes written: a plain int argument
// would otherwise go out as 4 bytes where the format has 2.
template <class T>
void WriteValue(TOutFile& out, T v)
{
    T le = qToLittleEndian(v);
    out.Write(&le, sizeof le);
}

// Batch writes scale without asking.
bool AskScale(const char* text)
{
    return AskOkCancelQuestion(QString::fromUtf8(text), QStringLiteral("Scale"), true, QStringLiteral("Scale"));
}

// Complex pixels count by modulus, so (3, 4) counts as 5. NaN pixels are passed over; a positive
// infinity, or nothing but NaN, gives 0, which the scale factors in WriteFormat take as "leave
// unscaled".
float MaximumValue(const TImage& image)
{
    const float* d = image.GetData();
    const std::int64_t n = image.PixelCount();
    float m = -std::numeric_limits<float>::infinity();
    if (image.IsComplex()) {
        for (std::int64_t i = 0; i < n; ++i)
            m = std::max(m, std::hypot(d[2 * i], d[2 * i + 1]));
    } else {
        for (std::int64_t i = 0; i < n; ++i)
            if (!std::isnan(d[i]))
                m = std::max(m, d[i]);
    }
    return std::isfinite(m) ? m : 0.0f;
}

// Works in place, so it is given copies only. The flag has to change with the storage, or later
// code would take the centred data for transform order.
void ToRealSpaceOrder(TImage& copy)
{
    if (!copy.IsRealSpace() && copy.GetArray()) {
        copy.GetArray()->ConvertToRealSpaceStorage();
        copy.SetRealSpace(true);
    }
}

// A complex copy becomes what its complex display mode shows.
void ToDisplayedPart(TImage& copy, int mode)
{
    if (!copy.IsComplex())
        return;
    switch (mode) {
    case kShowPhase: copy.Phase(false); break;
    case kShowModulusSquared: ConvertImageToModulusSquare(&copy); break;
    case kShowRealPart: copy.Real(true); break;
    case kShowImaginaryPart: copy.Imaginary(true); break;
    default: copy.Modulus(); break;
    }
}

// Expects one float per pixel, so a complex copy must have gone through ToDisplayedPart. Adding 1
// keeps a zero at zero, and log(999 + 1) = 6.9 brings strong peaks into range. The caches are
// reset because the values were changed through the bare pointer.
void LogOfPowerSpectrum(TImage& copy)
{
    float* d = copy.GetData();
    const std::int64_t n = copy.PixelCount();
    for (std::int64_t i = 0; i < n; ++i)
        d[i] = std::log(d[i] + 1.0f);
    if (copy.GetArray())
        copy.GetArray()->ResetCaches();
}

TTIFFResolution ResolutionOf(const TImage& image)
{
    return TIFFResolutionFromCalibration(image.GetCalibrationUnit(), image.XScale(), image.YScale(), image.Width(),
                                         image.Height());
}

bool HasColorTable(const TImage& image)
{
    const TImageColorTable* t = image.GetColorTable();
    return t && t->Count() > 0;
}

std::vector<TRGB16Color> ColorTableOf(const TImage& image)
{
    const TImageColorTable* t = image.GetColorTable();
    // An 8-bit pixel can address no more than 256 entries, so further ones are dropped. The table
    // must exist here, which is why HasColorTable is asked first.
    const int n = std::clamp(t ? t->Count() : 0, 0, 256);
    return std::vector<TRGB16Color>(t->Entries(), t->Entries() + n);
}

void WriteFloatRows(TOutFile& out, const TImage& image, bool lastRowFirst = false)
{
    const int w = image.Width(), h = image.Height();
    const int per = image.IsComplex() ? 2 : 1;
    const float* d = image.GetData();
    std::vector<float> row(size_t(w) * per);
    for (int k = 0; k < h; ++k) {
        const int y = lastRowFirst ? h - 1 - k : k;
        // The 64-bit cast comes before the product, which would overflow an int at, say, 50000 x
        // 50000 pixels.
        const float* src = d + std::int64_t(y) * w * per;
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = qToLittleEndian(src[i]);
        out.Write(row.data(), qint64(row.size() * sizeof(float)));
    }
}

// A complex image gives only the first value of each pair, its real part.
template <class T>
void WriteIntegerRows(TOutFile& out, const TImage& image, float factor)
{
    const int w = image.Width(), h = image.Height();
    const int per = image.IsComplex() ? 2 : 1;
    const float* d = image.GetData();
    std::vector<T> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const float* src = d + std::int64_t(y) * w * per;
        for (int x = 0; x < w; ++x)
            row[size_t(x)] = qToLittleEndian(TruncateToType<T>(factor * src[std::int64_t(x) * per]));
        out.Write(row.data(), qint64(row.size() * sizeof(T)));
    }
}

// Real values begin with a tab in both styles; a complex pixel is two values each followed by a
// tab for Save, and a bracketed pair for WriteFile. Six decimals are written, so 0.0000001 comes
// out as 0.000000.
void WriteAsciiRows(TOutFile& out, const TImage& image, bool saveStyle)
{
    const int w = image.Width(), h = image.Height();
    const float* d = image.GetData();
    for (int y = 0; y < h; ++y) {
        QByteArray line;
        for (int x = 0; x < w; ++x) {
            if (image.IsComplex()) {
                const float re = d[2 * (std::int64_t(y) * w + x)], im = d[2 * (std::int64_t(y) * w + x) + 1];
                line += saveStyle ? FormattedNumbers("%f\t%f\t", double(re), double(im))
                                  : FormattedNumbers("(\t%f\t%f)", double(re), double(im));
            } else {
                line += FormattedNumbers("\t%f", double(d[std::int64_t(y) * w + x]));
            }
        }
        line += '\n';
        out.Write(line.constData(), line.size());
    }
}

void WriteMRCBody(TOutFile& out, TImage& image)
{
    const TMRCHeader header = MakeImageMRCHeader(image, 1);
    out.Write(header.FileBytes(), 1024);
    WriteFloatRows(out, image);
}

// An image without pixels writes nothing and says so.
bool HasPixelsToWrite(const TImage& image, const QString& path)
{
    if (image.HasPixels())
        return true;
    ReportWriteFailure(path, QStringLiteral("the image holds no pixels"));
    return false;
}

// Writes a whole file through `body` (a failed write leaves the old file);
// false, reported, when opening or committing fails.
bool WriteWholeFile(const QString& path, const std::function<void(TOutFile&)>& body)
{
    TOutFile out(path);
    if (!out.Open()) {
        ReportWriteFailure(path, out.Error());
        return false;
    }
    body(out);
    if (!out.Commit()) {
        ReportWriteFailure(path, out.Error());
        return false;
    }
    return true;
}

// WriteFile asks before scaling; Save never asks, always scales 16-bit TIFF and has its own layout
// for complex text.
enum class Style { WriteFile, Save };

// The common body of WriteFile and Save; `path` is already final.
bool WriteFormat(TImage& image, const QString& path, int format, Style style, bool adopt)
{
    if (!HasPixelsToWrite(image, path))
        return false;
    // The steps below reorder, convert and scale pixels in place, and the caller's image must not
    // change by that. A failed allocation shows up as a copy without pixels.
    std::unique_ptr<TImage> copy(new TImage(image, nullptr));
    if (!copy->HasPixels()) {
        ReportWriteFailure(path, QStringLiteral("not enough memory for a working copy"));
        return false;
    }
    const bool complex = copy->IsComplex();
    const float maximum = MaximumValue(*copy);
    const TTIFFResolution res = ResolutionOf(image);
    const bool ask = style == Style::WriteFile;

    TOutFile out(path);
    // The file is opened before the user is asked anything, so each refusal below cancels it; the
    // old file stays in place until Commit.
    if (!out.Open()) {
        ReportWriteFailure(path, out.Error());
        return false;
    }
    // Floating-point TIFF keeps a complex transform in its FFT order, which
    // the reader restores from the reciprocal unit; real values are written
    // centred as every other format writes them (a power spectrum reads back
    // as one).
    if (format != 5 || !complex)
        ToRealSpaceOrder(*copy);
    // Asked of the original, because ToRealSpaceOrder may just have marked the copy as real space.
    const bool powerSpectrum = image.IsFourier();
    bool adopted = false;
    switch (format) {
    case 1: WriteAsciiRows(out, *copy, style == Style::Save); break;
    case 2: WriteFloatRows(out, *copy); break;
    case 3: {
        const bool palette = HasColorTable(image);
        if (!WriteTIFFHeader(out.Device(), palette ? 3 : 1, copy->Width(), copy->Height(), res))
            out.Fail();
        if (palette && !WriteTIFFColorMap(out.Device(), ColorTableOf(image)))
            out.Fail();
        ToDisplayedPart(*copy, image.GetComplexDisplayMode());
        if (powerSpectrum)
            LogOfPowerSpectrum(*copy);
        if (ask && !AskScale("The Display data will be scaled between 0 - 255. Do you want to Continue?")) {
            out.Cancel();
            return false;
        }
        copy->ScaleToDisplayLevels(255);
        WriteIntegerRows<std::uint8_t>(out, *copy, 1.0f);
        adopted = adopt;
        break;
    }
    case 4: {
        if (!WriteTIFFHeader(out.Device(), 2, copy->Width(), copy->Height(), res))
            out.Fail();
        ToDisplayedPart(*copy, image.GetComplexDisplayMode());
        if (powerSpectrum)
            LogOfPowerSpectrum(*copy);
        // In WriteFile style a real image that is not a transform and has its maximum between 255
        // and 65535 keeps its values: 1200 is written as 1200. A maximum of 0.8 would leave
        // nothing after truncation and 70000 does not fit 16 bits, so such images are scaled.
        const bool scale = style == Style::Save || complex || powerSpectrum || maximum < 255.0f
                           || maximum > 65535.0f;
        if (scale) {
            if (ask && !AskScale("The Display data will be scaled between 0 - 65535. Do you want to Continue?")) {
                out.Cancel();
                return false;
            }
            copy->ScaleToDisplayLevels(65535);
        }
        WriteIntegerRows<std::uint16_t>(out, *copy, 1.0f);
        break;
    }
    case 5:
        if (!WriteTIFFHeader(out.Device(), complex ? 6 : 5, copy->Width(), copy->Height(), res))
            out.Fail();
        WriteFloatRows(out, *copy);
        break;
    case 6: {
        // Only complex data brings up the question; real images are scaled without it.
        if (complex && ask && !AskScale("The data will be scaled between 0 - 16000. Do you want to Continue?")) {
            out.Cancel();
            return false;
        }
        // A maximum of 4000 gives factor 4. For complex data the maximum is a modulus, which no
        // real part exceeds: pixel (3, 4) with maximum 5 gives factor 3200 and writes 9600. A zero
        // or negative maximum leaves the values unscaled.
        const float factor = maximum > 0.0f ? float(16000.0 / double(maximum)) : 1.0f;
        WriteIntegerRows<std::int16_t>(out, *copy, factor);
        break;
    }
    case 7: WriteMRCBody(out, *copy); break;
    case 8: {
        // Four little-endian fields of 2 + 4 + 4 + 4 = 14 bytes come before the pixels, and their
        // widths fix where the pixels begin.
        WriteValue<std::int16_t>(out, complex ? 2 : 5);
        WriteValue<std::int32_t>(out, copy->Width());
        WriteValue<std::int32_t>(out, copy->Height());
        WriteValue<std::int32_t>(out, 14);
        const float factor = maximum > 0.0f ? float(16000.0 / double(maximum)) : 1.0f;
        WriteIntegerRows<std::uint16_t>(out, *copy, factor);
        break;
    }
    default:
        out.Cancel();
        ReportWriteFailure(path, QStringLiteral("unknown save format %1").arg(format));
        return false;
    }
    if (!out.Commit()) {
        ReportWriteFailure(path, out.Error());
        return false;
    }
    // Done only after the commit, so a failed write leaves the image's own values alone.
    if (adopted) {
        // The image takes the written 0..255 values (the script form asks for it).
        image = *copy;
        image.RebuildDisplay(true);
        image.Repaint();
    }
    return true;
}

bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    // The existence tests matter because a missing file has an empty canonical path, and two
    // missing files would compare equal. Canonical paths also see through symbolic links.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// Format 7 of a stack image or a volume section: the whole stack or volume.
// Answers false (nothing handled) for other images.
bool WriteWholeStackOrVolume(TImage& image, const QString& path, bool& ok)
{
    // The return value says whether the image was dealt with, ok whether the file was written.
    // True with ok false keeps the caller from going on to write the single image.
    if (auto* stackImage = dynamic_cast<TStackImage*>(&image)) {
        TImageStack* stack = stackImage->GetOwningStack();
        if (!stack)
            return false;
        const QString target = MRCOutputPath(path);
        // The final name from MRCOutputPath is compared, since writing there would replace the
        // file that the frames still have to be read from.
        if (stack->IsFileBacked() && SameFile(target, stack->GetFilePath())) {
            ShowAlert(QStringLiteral("The stack is read from %1 frame by frame and cannot be written over that "
                                     "file. Save it under another name.")
                          .arg(QFileInfo(target).fileName()));
            ok = false;
            return true;
        }
        ok = stack->SaveAsMRC(target);
        if (!ok)
            ReportWriteFailure(target, QStringLiteral("the stack could not be written"));
        return true;
    }
    if (auto* section = dynamic_cast<TSectionImage*>(&image)) {
        TImage3D* volume = section->GetVolume();
        if (!volume)
            return false;
        ok = volume->SaveAsMRC(path);
        if (!ok)
            ReportWriteFailure(path, QStringLiteral("the volume could not be written"));
        return true;
    }
    return false;
}

void FinishWrite(TImage& image, const QString& path)
{
    // Path and flag are set before the hook runs, so that a listener finds the new state.
    image.SetFilePath(path);
    image.SetModified(false);
    if (image.GetWindow() && ImageWindowHooks().nameChanged)
        ImageWindowHooks().nameChanged(&image, image.GetName());
}

} // namespace

// This range has to match the cases in WriteFormat.
bool IsKnownSaveFormat(int format) { return format >= 1 && format <= 8; }

// The suffix must match exactly, unlike in ReaderForSuffix. A TIFF name stands for the
// floating-point format 5, and 0 is no format at all, so IsKnownSaveFormat refuses it.
int FileTypeOfSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("asc"))
        return 1;
    if (suffix == QLatin1String("bin") || suffix == QLatin1String("raw"))
        return 2;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return 5;
    if (suffix == QLatin1String("mrc"))
        return 7;
    return 0;
}

bool WriteImageFile(TImage& image, const QString& path, int format, bool adopt)
{
    // An unknown format is refused: answering success with no file written
    // would leave the image marked saved to a file that does not exist.
    if (!IsKnownSaveFormat(format)) {
        ReportWriteFailure(path, QStringLiteral("unknown save format %1").arg(format));
        return false;
    }
    bool ok = false;
    // A plain image in format 7 is not handled here and goes on to WriteFormat as a single MRC
    // image.
    if (format == 7 && WriteWholeStackOrVolume(image, path, ok)) {
        if (ok)
            FinishWrite(image, path);
        return ok;
    }
    if (!WriteFormat(image, path, format, Style::WriteFile, adopt))
        return false;
    FinishWrite(image, path);
    return true;
}

// Leaves the image's path and modified flag as they were, and in format 7 writes the one image
// even when it belongs to a stack.
bool WriteImageFormatOnly(TImage& image, const QString& path, int format)
{
    if (!IsKnownSaveFormat(format)) {
        ReportWriteFailure(path, QStringLiteral("unknown save format %1").arg(format));
        return false;
    }
    return WriteFormat(image, path, format, Style::WriteFile, false);
}


bool SaveImageAsMRC(TImage& image, const QString& pathIn)
{
    QString path = pathIn;
    // "map" becomes "map.mrc", while "map.mrcs" stays as it is.
    if (!path.contains(QStringLiteral(".mrc"), Qt::CaseInsensitive))
        path += QStringLiteral(".mrc");
    if (!HasPixelsToWrite(image, path))
        return false;
    return WriteWholeFile(path, [&](TOutFile& out) { WriteMRCBody(out, image); });
}

// The pixel type and the byte swap count for kind 2 only, which writes bare pixels without a
// header.
bool SaveImageInFormat(TImage& image, const QString& path, int type, bool swapBytes, int kind)
{
    switch (kind) {
    case 2: {
        if (!IsKnownPixelType(type)) {
            ReportWriteFailure(path, QStringLiteral("unknown pixel data type %1").arg(type));
            return false;
        }
        if (!HasPixelsToWrite(image, path))
            return false;
        TImage copy(image, nullptr);
        ToRealSpaceOrder(copy);
        std::vector<char> converted;
        const int source = copy.IsComplex() ? kPixelComplex32 : kPixelFloat32;
        // Complex images keep both parts: a real target takes them interleaved.
        std::int64_t count = copy.PixelCount();
        int from = source;
        // For 100 complex pixels and a real target type the count becomes 200, and the file holds
        // real and imaginary parts in turn. SwapPixelBytes below needs this same count.
        if (copy.IsComplex() && !IsComplexPixelType(type)) {
            count *= 2;
            from = kPixelFloat32;
        }
        // Conversion is finished in memory before the file is opened, so a failure here leaves the
        // disk untouched.
        if (!ConvertPixels(reinterpret_cast<const char*>(copy.GetData()), count, from, type, converted)) {
            ReportWriteFailure(path, QStringLiteral("the values could not be converted"));
            return false;
        }
        if (swapBytes)
            SwapPixelBytes(converted.data(), count, type);
        return WriteWholeFile(path, [&](TOutFile& out) { out.Write(converted.data(), qint64(converted.size())); });
    }
    // As Save As in that format: the image then belongs to the file.
    case 4: return WriteImageFile(image, path, 4, false);
    case 5: {
        if (!HasPixelsToWrite(image, path))
            return false;
        // As WriteFile's floating-point TIFF: real values centred.
        std::unique_ptr<TImage> centred;
        // Only a real-valued transform needs reordering; other images are written straight from
        // their own data, without the memory for a copy.
        if (!image.IsComplex() && !image.IsRealSpace()) {
            centred = std::make_unique<TImage>(image, nullptr);
            ToRealSpaceOrder(*centred);
        }
        const TImage& rows = centred ? *centred : image;
        return WriteWholeFile(path, [&](TOutFile& out) {
            if (!WriteTIFFHeader(out.Device(), image.IsComplex() ? 6 : 5, image.Width(), image.Height(),
                                 ResolutionOf(image)))
                out.Fail();
            WriteFloatRows(out, rows);
        });
    }
    case 7: return SaveImageAsMRC(image, path);
    default: // refused, not a success with nothing written
        ReportWriteFailure(path, QStringLiteral("unknown output kind %1").arg(kind));
        return false;
    }
}

void InstallImageFileWriters()
{
    TImageFileWriters w;
    w.writeFile = &WriteImageFile;
    // Save As needs a file dialog: the window layer adds it with the Save
    // command that asks for a file first (InstallFileFormatWindowSeams).
    w.save = &SaveImageToItsFile;
    w.saveInFormat = &SaveImageInFormat;
    w.saveAsMRC = &SaveImageAsMRC;
    w.writeSimulationOutput = &WriteSimulationOutputFile;
    SetImageFileWriters(w);
}

bool SaveImageToItsFile(TImage& image)
{
    if (!image.HasFile() || image.GetFilePath().isEmpty()) {
        ReportWriteFailure(image.GetName(), QStringLiteral("the image has no file yet"));
        return false;
    }
    const QString path = image.GetFilePath();
    const int format = image.SaveFormat();
    if (!IsKnownSaveFormat(format)) {
        ReportWriteFailure(path, QStringLiteral("unknown save format %1").arg(format));
        return false;
    }
    bool ok = false;
    if (format == 7 && WriteWholeStackOrVolume(image, path, ok)) {
        if (ok)
            image.SetModified(false);
        return ok;
    }
    if (format == 7) {
        if (!SaveImageAsMRC(image, path))
            return false;
    } else if (!WriteFormat(image, path, format, Style::Save, false)) {
        return false;
    }
    // The image keeps the path it already had, so only the flag is cleared and FinishWrite is not
    // needed.
    image.SetModified(false);
    return true;
}
