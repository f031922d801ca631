/*
 * Records the amplitude and phase of chosen beams slice by slice and stores such tables in a
 * binary file. Setup must precede Record, and Record must see slice 0 first, because the phase
 * reference is taken there and reused for later slices. Recorder and file share one layout, slice
 * times reflection count plus reflection, with amplitude in the real part and phase over pi in the
 * imaginary part. Writer and reader go through the same stream set-up, and the field order in both
 * has to stay the same.
 */
#include "simulation/engine/BeamAmplitudes.h"

#include <cmath>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include "core/Rounding.h"

namespace BeamAmplitudesHelpers {

constexpr double kPi = 3.14159265358979323846;
// The 40 title bytes, six floats and four 16-bit sizes and counts: 40 + 24 + 8.
constexpr int kFixedBytes = 72;

void Configure(QDataStream& s)
{
    s.setByteOrder(QDataStream::LittleEndian);
    // QDataStream otherwise writes a float as eight bytes, which would break the byte counts used
    // here.
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

} // namespace BeamAmplitudesHelpers

double TAmplitudeFile::Amplitude(int slice, int reflection) const
{
    // The real part holds the amplitude itself, not the real part of the wave; neither index is
    // checked.
    return entries[std::size_t(slice) * reflections.size() + std::size_t(reflection)].real();
}

double TAmplitudeFile::Phase(int slice, int reflection) const
{
    return BeamAmplitudesHelpers::kPi *
           entries[std::size_t(slice) * reflections.size() + std::size_t(reflection)].imag();
}

std::complex<double> TAmplitudeFile::Value(int slice, int reflection) const
{
    return std::polar(Amplitude(slice, reflection), Phase(slice, reflection));
}

double TAmplitudeFile::Thickness(int slice) const
{
    if (!fDepths.empty() && slice >= 0 && slice < int(fDepths.size()))
        return fDepths[std::size_t(slice)];
    return (slice + 1) * double(sliceThickness);
}

void TAmplitudeFile::SetLayerThicknesses(std::vector<float> thicknesses)
{
    // Assigning layerThicknesses directly would leave the depths as they were; layers of 2 and 3
    // give depths 2 and 5.
    layerThicknesses = std::move(thicknesses);
    fDepths.clear();
    double depth = 0;
    for (float t : layerThicknesses)
        fDepths.push_back(depth += double(t));
}

int TAmplitudeFile::FileBytes() const
{
    const int r = ReflectionCount();
    // Two reflections over three slices take 72 + 12 + 48 + 12 = 144 bytes.
    return BeamAmplitudesHelpers::kFixedBytes + 6 * r + 8 * slices * r + 4 * slices;
}

bool WriteAmplitudeFile(const QString& path, const TAmplitudeFile& data, QString& error)
{
    const int r = data.ReflectionCount();
    if (r <= 0 || r > 32767 || data.slices <= 0 || data.slices > 32767 ||
        data.entries.size() != std::size_t(r) * std::size_t(data.slices)) {
        error = QStringLiteral("There are no beam amplitudes to write to ") + QFileInfo(path).fileName();
        return false;
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) {
        error = QStringLiteral("You do not have the permission to modify existing file ") + path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Error opening the file ") + info.fileName();
        return false;
    }
    QDataStream s(&file);
    BeamAmplitudesHelpers::Configure(s);
    QByteArray title = data.title.left(40);
    // Exactly 40 bytes must go out, or every later field would shift.
    title.append(QByteArray(40 - title.size(), '\0'));
    s.writeRawData(title.constData(), 40);
    s << data.a << data.b << data.c << data.width << data.height << data.voltage << std::int16_t(r)
      << std::int16_t(data.slices) << data.sliceThickness << data.gMax;
    for (int axis = 0; axis < 3; ++axis)
        for (const auto& hkl : data.reflections)
            s << hkl[std::size_t(axis)];
    for (const std::complex<float>& e : data.entries)
        s << e.real() << e.imag();
    const bool layered = data.layerThicknesses.size() == std::size_t(data.slices);
    for (int t = 0; t < data.slices; ++t)
        s << (layered ? data.layerThicknesses[std::size_t(t)] : data.sliceThickness);
    // Closing flushes what is still buffered, so a full disk may show up only in the file error
    // checked next.
    file.close();
    if (s.status() != QDataStream::Ok || file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Error writing the file ") + info.fileName();
        return false;
    }
    return true;
}

bool ReadAmplitudeFile(const QString& path, TAmplitudeFile& data, QString& error, bool layerThicknesses)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Error opening the file ") + name;
        return false;
    }
    const QString bad = QStringLiteral("Error Reading the file ") + name;
    QDataStream s(&file);
    BeamAmplitudesHelpers::Configure(s);
    // Everything is read into a local record, so data keeps its old contents on failure.
    TAmplitudeFile out;
    out.title.resize(40);
    std::int16_t r = 0, t = 0;
    if (s.readRawData(out.title.data(), 40) != 40) {
        error = bad;
        return false;
    }
    out.title.truncate(int(qstrnlen(out.title.constData(), 40)));
    s >> out.a >> out.b >> out.c >> out.width >> out.height >> out.voltage >> r >> t >> out.sliceThickness >> out.gMax;
    // Counts before any allocation, and the blocks they announce must be in the file.
    if (s.status() != QDataStream::Ok || r <= 0 || t <= 0) {
        error = bad;
        return false;
    }
    // 64-bit arithmetic is needed: 32767 reflections over 32767 slices come to about 8.6e9 bytes.
    // A file longer than needed is accepted.
    const qint64 needed = BeamAmplitudesHelpers::kFixedBytes + 6LL * r + 8LL * t * r + 4LL * t;
    if (file.size() < needed) {
        error = bad + QStringLiteral(" (it holds %1 bytes, %2 reflections over %3 slices need %4)")
                          .arg(file.size())
                          .arg(r)
                          .arg(t)
                          .arg(needed);
        return false;
    }
    out.reflections.assign(std::size_t(r), {0, 0, 0});
    for (int axis = 0; axis < 3; ++axis)
        for (auto& hkl : out.reflections)
            s >> hkl[std::size_t(axis)];
    out.slices = t;
    out.entries.resize(std::size_t(r) * std::size_t(t));
    for (std::complex<float>& e : out.entries) {
        float amplitude = 0, phase = 0;
        s >> amplitude >> phase;
        e = {amplitude, phase};
    }
    // Ordinary runs: the stored depths are read past, the steps are whole slices.
    std::vector<float> layers;
    // One zero, negative or non-finite thickness spoils the block, but that matters only when the
    // caller asked for layer thicknesses.
    bool usable = true;
    for (int i = 0; i < t; ++i) {
        float value = 0;
        s >> value;
        layers.push_back(value);
        usable = usable && std::isfinite(value) && value > 0.0f;
    }
    if (s.status() != QDataStream::Ok || (layerThicknesses && !usable)) {
        error = bad;
        return false;
    }
    if (layerThicknesses)
        out.SetLayerThicknesses(std::move(layers));
    data = std::move(out);
    return true;
}

void TBeamAmplitudeRecorder::Setup(const std::vector<std::array<double, 4>>& reflections, const double m[4][4],
                                   int width, int height, int slices)
{
    fWidth = width;
    fHeight = height;
    fSlices = std::max(0, slices);
    fRecorded = 0;
    fPhi0 = 0;
    fCell.clear();
    fInside.clear();
    for (const auto& g : reflections) {
        const int x = RoundToInt(m[0][0] * g[0] + m[0][1] * g[1] + m[0][2] * g[2]);
        const int y = RoundToInt(m[1][0] * g[0] + m[1][1] * g[1] + m[1][2] * g[2]);
        fCell.push_back({x, y});
        // The half-open range fits even and odd sizes: width 8 takes -4 to 3, width 7 takes -3 to
        // 3.
        fInside.push_back(x >= -width / 2 && x < width - width / 2 && y >= -height / 2 && y < height - height / 2);
    }
    fEntries.assign(std::size_t(fSlices) * reflections.size(), {0.0f, 0.0f});
}

void TBeamAmplitudeRecorder::Record(int slice, const float* spectrum)
{
    if (slice < 0 || slice >= fSlices || !spectrum)
        return;
    // The first complex value is the central beam; fPhi0 stays 0 until slice 0 has been recorded.
    if (slice == 0)
        fPhi0 = std::atan2(double(spectrum[1]), double(spectrum[0]));
    const double theta = (slice + 1) * fPhi0;
    const double c = std::cos(theta), s = std::sin(theta);
    const std::size_t r = fCell.size();
    for (std::size_t i = 0; i < r; ++i) {
        if (!fInside[i])
            continue;
        // Negative indices sit at the far end of the row or column: -1 at width 8 is column 7.
        const int x = fCell[i][0] < 0 ? fCell[i][0] + fWidth : fCell[i][0];
        const int y = fCell[i][1] < 0 ? fCell[i][1] + fHeight : fCell[i][1];
        const float* z = spectrum + 2 * (std::size_t(y) * std::size_t(fWidth) + std::size_t(x));
        const double re = z[0], im = z[1];
        // Multiplies by exp(-i theta), taking off the central beam's progression; the length is
        // unchanged, so the amplitude can use the raw values.
        const double re2 = re * c + im * s, im2 = im * c - re * s;
        // The phase in half turns by atan2 in every quadrant: a value on the
        // negative imaginary axis is -0.5 (a fixed +0.5 there would flip its sign).
        fEntries[std::size_t(slice) * r + i] = {float(std::hypot(re, im)),
                                                float(std::atan2(im2, re2) / BeamAmplitudesHelpers::kPi)};
    }
    // Holds the highest slice seen plus one, so repeating an earlier slice does not lower it.
    fRecorded = std::max(fRecorded, slice + 1);
}
