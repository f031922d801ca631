/*
 * Turns the correction window's parameters into an eleven-line text and back, and writes the focal
 * series computed from an exit wave as raw files. One table of formats and one mapping from line
 * number to struct fields serve both directions, so writer and reader stay in step by position
 * alone. Reading from disk only fetches the bytes and hands them to the memory parser, which
 * renders the values back to text for the log. The series export stands apart: it converts the
 * record's microscope units once, then computes and writes one image per focus.
 */
#include "reconstruction/aberration/AberrationFile.h"

#include "fileformats/open/ReadLineFromBuffer.h"
#include "fileformats/open/TIERecord.h"
#include "image/PixelDataType.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "simulation/engine/LensImages.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <vector>

namespace aberrationfile {

// The formats of the eleven lines; %s-free, one or two numbers each.
const char* const kLineFormats[11] = {
    "Sampling [Angstrom]:\t\t%.4f\n",
    "Microscope Voltage [kV]:\t%.0f\n",
    "Microscope Cs [mm]:\t\t%.4f\n",
    "Microscope Cs5 [mm]:\t\t%.4f\n",
    "Microscope Spread of focus [Angstrom]:\t\t%.1f\n",
    "Microscope Convergence angle [mrad]:\t\t%.4f\n",
    "Microscope Aperture [1/Angstrom]:\t\t%.4f\n",
    "Corrected Offset of Focus Plane [Angstrom]:\t\t%.1f\n",
    "Corrected 2-fold Astigmatism, Value [Angstrom] and Angle [Deg.]:\t\t%.0f\t%.1f\n",
    "Corrected 3-fold Astigmatism, Value [Angstrom] and Angle [Deg.]:\t\t%.0f\t%.1f\n",
    "Corrected Coma, Value [Angstrom] and Angle [Deg.]:\t\t%.0f\t%.1f\n",
};

// The fields of line i (the second only on lines 9 to 11).
std::array<float*, 2> Fields(TAberrationFileValues& v, int i)
{
    // The pointers lead into v, so v must outlive them. The order must match kLineFormats: a
    // format with two numbers needs two fields here, and index 10 falls to the default.
    switch (i) {
    case 0: return {&v.sampling, nullptr};
    case 1: return {&v.voltage, nullptr};
    case 2: return {&v.cs, nullptr};
    case 3: return {&v.cs5, nullptr};
    case 4: return {&v.focusSpread, nullptr};
    case 5: return {&v.convergence, nullptr};
    case 6: return {&v.aperture, nullptr};
    case 7: return {&v.focus, nullptr};
    case 8: return {&v.twoFold, &v.twoFoldAngle};
    case 9: return {&v.threeFold, &v.threeFoldAngle};
    default: return {&v.coma, &v.comaAngle};
    }
}

QString Line(const TAberrationFileValues& values, int i)
{
    // Fields hands out mutable pointers, so the const argument is copied first.
    TAberrationFileValues v = values;
    const auto f = Fields(v, i);
    return f[1] ? QString::asprintf(kLineFormats[i], double(*f[0]), double(*f[1]))
                : QString::asprintf(kLineFormats[i], double(*f[0]));
}

// The number at the start of text (after blanks and tabs), as "%f" reads it.
bool LeadingFloat(const char*& text, const char* end, float& out)
{
    // std::from_chars skips neither blanks nor a leading plus sign, so both are stepped over by
    // hand.
    while (text < end && (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n'))
        ++text;
    if (text < end && *text == '+')
        ++text;
    float value = 0;
    const auto r = std::from_chars(text, end, value);
    // from_chars also accepts "inf" and "nan"; the finite test turns them away, and out keeps its
    // value.
    if (r.ec != std::errc() || !std::isfinite(value))
        return false;
    // Moving text past the number lets the next call pick up the second value of a two-number
    // line.
    text = r.ptr;
    out = value;
    return true;
}

} // namespace aberrationfile

QString AberrationFileText(const TAberrationFileValues& values)
{
    QString text;
    for (int i = 0; i < 11; ++i)
        text += aberrationfile::Line(values, i);
    return text;
}

bool WriteAberrationFile(const QString& path, const TAberrationFileValues& values, QString* message)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *message = QStringLiteral("Unable to create the aberration file %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = AberrationFileText(values).toLatin1();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *message = QStringLiteral("Unable to write the aberration file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

TAberrationFileRead ParseAberrationFile(const QByteArray& bytes, TAberrationFileValues& values)
{
    using namespace aberrationfile;
    TAberrationFileRead read;
    read.opened = true;
    // The line reader wants a terminated buffer; a NUL inside ends the text.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    buffer.push_back('\0');
    char* cursor = buffer.data();
    char line[256];
    for (int i = 0; i < 11; ++i) {
        // A text that ends early returns with an empty error; linesRead below 11 is then the only
        // sign of it.
        if (!ReadLineFromBuffer(line, 256, &cursor))
            return read;
        const char* colon = std::strchr(line, ':');
        if (!colon) {
            read.error = QStringLiteral("Missing : at the end of descriptive text");
            return read;
        }
        const char* text = colon + 1;
        const char* end = line + std::strlen(line);
        const auto fields = Fields(values, i);
        float first = 0, second = 0;
        if (LeadingFloat(text, end, first)) {
            *fields[0] = first;
            // The second number is tried only after the first has parsed, because only then does
            // text stand behind the first.
            if (fields[1] && LeadingFloat(text, end, second))
                *fields[1] = second;
        }
        // A line counts once its colon is found, even if no number parsed and the field kept its
        // old value.
        read.linesRead = i + 1;
    }
    // Rendered from the stored values, not copied from the input, so it shows kept fields too and
    // rounds as the writer does: a sampling of 0.19687 appears as 0.1969.
    read.log = AberrationFileText(values);
    return read;
}

TAberrationFileRead ReadAberrationFile(const QString& path, TAberrationFileValues& values)
{
    QFile file(path);
    TAberrationFileRead read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.errorString();
        return read;
    }
    // The file has eleven short lines; a larger one is read in part only. The
    // buffer follows the file's size: a fixed 1 MB one cost more than the parse.
    const qint64 limit = 1 << 20;
    const qint64 size = file.size();
    // Some devices report a size of 0 although they have data; the full limit is requested then.
    const QByteArray bytes = file.read(size > 0 ? std::min(size, limit) : limit);
    return ParseAberrationFile(bytes, values);
}

QString FocalSeriesExportName(const QString& stem, int number, int numberDigits)
{
    // Code 1 pads to two digits and code 2 to three, so number 7 with code 2 gives 007 and with
    // code 0 plain 7. A longer number is not cut.
    const int width = numberDigits <= 0 ? 0 : numberDigits + 1;
    return stem + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')) + QStringLiteral(".raw");
}

bool ExportFocalSeries(const TImage& exitWave, const TIERecord& record, const QString& folder, const QString& stem,
                       bool linear, TReconstructionSink& sink, int* written, QString* message)
{
    *written = 0;
    sink.Log(QStringLiteral("Creating/Saving Series..."));
    TMicroscope microscope = record.microscope;
    // The image calculation takes Angstrom and radians: a Cs of 0.6 mm becomes 6e6 A, a divergence
    // of 0.2 mrad becomes 0.0002. Only the local copy is scaled; the record keeps its units.
    microscope.cs3 *= 1e7f;
    microscope.cs5 *= 1e7f;
    microscope.divergence *= 0.001f;
    // The smaller count wins, so the loop cannot index past the focus list.
    const int n = std::min<int>(record.imagesUsed, int(record.startFocus.size()));
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        microscope.focus = record.startFocus[std::size_t(i)];
        TArray image(exitWave.Width(), exitWave.Height(), TArray::kReal);
        QString error;
        if (!CalculateImageFromWave(*exitWave.GetArray(), microscope, record.sampling, image, linear, error)) {
            *message = error;
            ok = false;
            break;
        }
        const QString path =
            QDir(folder).filePath(FocalSeriesExportName(stem, i + record.firstNumber, record.numberDigits));
        QFile file(path);
        const qint64 bytes = qint64(image.Count()) * 4;
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(image.Data()), bytes) != bytes) {
            *message = QStringLiteral("Unable to write %1: %2").arg(path, file.errorString());
            ok = false;
            break;
        }
        // Only files whose write took all bytes are counted; those written before a failure stay
        // in the folder.
        ++*written;
    }
    sink.Log(QStringLiteral("\nFinished exporting the files\n"));
    return ok;
}
