/*
 * Writes an image to a file in one of several save formats, first reducing complex pixels to what
 * the application-wide output mode asks for. The pixels pass from a real-space copy into one flat
 * float array, and the formats written here draw their rows from it. That array holds one value
 * per pixel, or two side by side when real and imaginary parts are both kept. Output goes through
 * a save file committed only after the writes succeed, so a failure leaves an existing file as it
 * was.
 */
#include "fileformats/save/SimulationOutput.h"
#include "fileformats/save/FormattedNumbers.h"
#include "fileformats/save/TruncateToType.h"

#include "core/Alerts.h"
#include "fileformats/save/ImageWriters.h"
#include "fileformats/tiff/TIFFWriter.h"
#include "image/TImage.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {


int gComplexOutputMode = 1;


float PhaseOf(float re, float im)
{
    // A zero real part is settled by the sign of im alone, so 0+0i gives -pi/2, where atan2 would
    // give 0.
    if (re == 0.0f)
        return im > 0.0f ? float(M_PI / 2) : float(-M_PI / 2);
    return std::atan2(im, re);
}

} // namespace

int ComplexOutputMode() { return gComplexOutputMode; }
void SetComplexOutputMode(int mode) { gComplexOutputMode = std::clamp(mode, 0, 3); }

bool WriteSimulationOutputFile(TImage& image, const QString& path, int format)
{
    auto fail = [&](const QString& reason) {
        ShowAlert(QStringLiteral("The simulation output could not be written to %1: %2")
                      .arg(QFileInfo(path).fileName(), reason));
        return false;
    };
    if (format < 1 || format > 8 || format == 7)
        return fail(QStringLiteral("unknown output format %1").arg(format));
    if (format == 8)
        return WriteImageFormatOnly(image, path, 8);
    if (!image.HasPixels())
        return fail(QStringLiteral("the image holds no pixels"));

    const int w = image.Width(), h = image.Height();
    const bool complex = image.IsComplex();
    const int mode = gComplexOutputMode;
    const bool pairs = complex && mode == 3;
    // Values per pixel after the complex choice, real-space order.
    TImage copy(image, nullptr);
    // The loop below expects real-space order, so reciprocal storage is converted first, on the
    // copy, and the flag is set to match.
    if (!copy.IsRealSpace() && copy.GetArray()) {
        copy.GetArray()->ConvertToRealSpaceStorage();
        copy.SetRealSpace(true);
    }
    const int per = pairs ? 2 : 1;
    std::vector<float> values(size_t(w) * h * per);
    const float* d = copy.GetData();
    // Complex pixels lie as interleaved pairs, so pixel i is read at 2*i and 2*i+1. For 3+4i, mode
    // 0 stores 5, mode 1 stores 25 and mode 3 stores 3 and 4.
    for (std::int64_t i = 0; i < std::int64_t(w) * h; ++i) {
        if (!complex) {
            values[size_t(i)] = d[i];
            continue;
        }
        const float re = d[2 * i], im = d[2 * i + 1];
        switch (mode) {
        case 0: values[size_t(i)] = std::sqrt(re * re + im * im); break;
        case 2: values[size_t(i)] = PhaseOf(re, im); break;
        case 3: values[size_t(2 * i)] = re; values[size_t(2 * i + 1)] = im; break;
        default: values[size_t(i)] = re * re + im * im; break;
        }
    }
    // Only formats 4 and 6 use the mean, to choose a scale factor; with pairs it covers both
    // parts.
    double mean = 0.0;
    for (float v : values)
        mean += v;
    mean = values.empty() ? 0.0 : mean / double(values.size());

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    bool ok = true;
    // After the first failed or short write, ok stays false and later calls write nothing.
    auto put = [&](const void* p, qint64 n) { ok = ok && out.write(static_cast<const char*>(p), n) == n; };
    const std::int64_t rowValues = std::int64_t(w) * per;
    auto rowOf = [&](int y) { return values.data() + std::int64_t(y) * rowValues; };
    const TTIFFResolution res =
        TIFFResolutionFromCalibration(image.GetCalibrationUnit(), image.XScale(), image.YScale(), w, h);

    switch (format) {
    case 1:
        for (int y = 0; y < h; ++y) {
            QByteArray line;
            for (std::int64_t i = 0; i < rowValues; ++i)
                line += FormattedNumbers("\t%f", double(rowOf(y)[i]));
            line += '\n';
            put(line.constData(), line.size());
        }
        break;
    case 2:
        for (int y = 0; y < h; ++y) {
            std::vector<float> row(rowOf(y), rowOf(y) + rowValues);
            for (float& v : row) v = qToLittleEndian(v);
            put(row.data(), qint64(row.size() * 4));
        }
        break;
    case 3: {
        // Display-scaled bytes of the chosen values.
        TImage shown(w, h, kPixelFloat32, pairs ? nullptr : values.data());
        if (pairs) // the real parts stand for the pixel
            for (std::int64_t i = 0; i < std::int64_t(w) * h; ++i)
                shown.GetData()[i] = values[size_t(2 * i)];
        shown.ScaleToDisplayLevels(255);
        const TImageColorTable* table = image.GetColorTable();
        const bool palette = table && table->Count() > 0;
        ok = WriteTIFFHeader(out, palette ? 3 : 1, w, h, res);
        // The colour map goes between header and pixels, cut to 256 entries because an 8-bit index
        // reaches no further.
        if (palette)
            ok = ok && WriteTIFFColorMap(out, std::vector<TRGB16Color>(table->Entries(),
                                                                       table->Entries() + std::min(256, table->Count())));
        std::vector<std::uint8_t> row(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = TruncateToType<std::uint8_t>(shown.GetData()[std::int64_t(y) * w + x]);
            put(row.data(), w);
        }
        break;
    }
    case 4: {
        ok = WriteTIFFHeader(out, 2, w, h, res);
        // Small values would vanish when truncated to integers, so a mean under 100 scales them
        // up: 0.5 is stored as 5000, while 7 would give 70000 and is clamped to 65535. Negative
        // values become 0.
        const float factor = mean < 100.0 ? 10000.0f : 1.0f;
        std::vector<std::uint16_t> row(static_cast<size_t>(w));
        for (int k = 0; k < h; ++k) {
            // Rows go out last first: with h = 3 the order is 2, 1, 0. Stepping by per takes just
            // the real part of a pair.
            const float* src = rowOf(h - 1 - k);
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = qToLittleEndian(TruncateToType<std::uint16_t>(factor * src[std::int64_t(x) * per]));
            put(row.data(), qint64(w) * 2);
        }
        break;
    }
    case 5: {
        // One float per pixel needs the one-sample header; pairs the two-sample one.
        ok = WriteTIFFHeader(out, pairs ? 6 : 5, w, h, res);
        for (int k = 0; k < h; ++k) {
            // Real images are written last row first, as in format 4; complex results keep the
            // stored row order.
            const int y = complex ? k : h - 1 - k;
            std::vector<float> row(rowOf(y), rowOf(y) + rowValues);
            for (float& v : row) v = qToLittleEndian(v);
            put(row.data(), qint64(row.size() * 4));
        }
        break;
    }
    case 6: {
        // Complex results use a fixed factor whatever their mean: a phase of pi becomes 15707,
        // while an amplitude of 7 is clamped from 35000 to 32767.
        const float factor = complex ? 5000.0f : (mean < 100.0 ? 10000.0f : 1.0f);
        std::vector<std::int16_t> row(static_cast<size_t>(rowValues));
        for (int y = 0; y < h; ++y) {
            for (std::int64_t i = 0; i < rowValues; ++i)
                row[size_t(i)] = qToLittleEndian(TruncateToType<std::int16_t>(factor * rowOf(y)[i]));
            put(row.data(), qint64(row.size() * 2));
        }
        break;
    }
    }
    if (!ok || !out.commit())
        return fail(out.errorString().isEmpty() ? QStringLiteral("the data could not be written") : out.errorString());
    return true;
}
