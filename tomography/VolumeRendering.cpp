/*
 * Reduces a volume to 8-bit textures, colours them, and cuts full-resolution planes out of the
 * volume. The constructor scans the extremes once and allocates a buffer per level; Fill then
 * turns voxels into bytes, for a whole level or, through Tick, in small steps that finish Medium
 * before High. Texture bytes are indexes that get their colours later from the level map and the
 * colour tables, so brightness, contrast and palette need no new Fill, while black level, white
 * level and complex mode do. ExtractVolumeSlice reads the voxels themselves and depends on no
 * texture.
 */
#include "tomography/VolumeRendering.h"
#include "core/Rounding.h"
#include "core/platform/PhysicalMemory.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

const int kLevelDivisor[3] = {16, 8, 4};

// The negated test also sends NaN to 0. Both tests come before the cast because converting NaN or
// a value beyond the range of int is undefined.
std::uint8_t ClampByte(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : std::uint8_t(int(v));
}

} // namespace

// Dividing before multiplying makes each side a multiple of 4 that never exceeds the volume's own
// side: 100 gives 24, 48 and 100, while 15 gives 0, 4 and 12, so a volume that thin has no Low
// level. Levels outside 0 ... 2 are clamped.
TVolumeLevelSize VolumeLevelSize(int nx, int ny, int nz, int level)
{
    const int d = kLevelDivisor[std::clamp(level, 0, 2)];
    return {(nx / d) * 4, (ny / d) * 4, (nz / d) * 4};
}

// The message is written without a null test, so callers must pass one. It is left untouched when
// the volume fits.
bool VolumeDisplayFits(int nx, int ny, int nz, bool complex, QString* message)
{
    if (nx < 1 || ny < 1 || nz < 1) {
        *message = QStringLiteral("The volume has no voxels to show");
        return false;
    }
    // The finest texture takes every fourth voxel: a thinner side gives no texture at all.
    if (!VolumeLevelSize(nx, ny, nz, kVolumeHigh).Exists()) {
        *message = QStringLiteral("The volume of %1 x %2 x %3 voxels is too thin to be shown: every side needs at "
                                  "least 4 voxels")
                       .arg(nx)
                       .arg(ny)
                       .arg(nz);
        return false;
    }
    // The product is formed in double because a cube of side 2000 already exceeds int. The same
    // limit, 2147483647 voxels, is enforced below whatever the memory.
    const double voxels = double(nx) * ny * nz;
    double bytes = voxels * (complex ? 8.0 : 4.0);
    // A real volume of 1000 cubed needs 4e9 bytes for the copy and 248, 500 and 1000 cubed bytes
    // for the textures, about 4902 MB together.
    for (int level = 0; level < 3; ++level)
        bytes += double(VolumeLevelSize(nx, ny, nz, level).Bytes());
    const double memory = double(PhysicalMemoryBytes());
    if (bytes > memory || voxels > 2147483647.0) {
        *message = QStringLiteral("The volume of %1 x %2 x %3 voxels needs %4 MB to be shown, more than the %5 MB of "
                                  "this computer's memory")
                       .arg(nx)
                       .arg(ny)
                       .arg(nz)
                       .arg(qint64(bytes / 1048576.0))
                       .arg(qint64(memory / 1048576.0));
        return false;
    }
    return true;
}

// The cases must match those of ComplexDisplayValue, or Fill would scale values by the range of
// another quantity. Squaring the ends is enough for mode 2 because a modulus is never negative, so
// squares keep its order.
TVolumeRange ComplexDisplayRange(const TComplexExtrema& e, int mode)
{
    switch (mode) {
    case 1: return {e.minPhase, e.maxPhase};
    case 2: return {e.minModulus * e.minModulus, e.maxModulus * e.maxModulus};
    case 3: return {e.minReal, e.maxReal};
    case 4: return {e.minImaginary, e.maxImaginary};
    default: return {e.minModulus, e.maxModulus};
    }
}

float ComplexDisplayValue(float re, float im, int mode)
{
    switch (mode) {
    case 1: return std::atan2(im, re);
    case 2: return re * re + im * im;
    case 3: return re;
    case 4: return im;
    default: return std::sqrt(re * re + im * im);
    }
}

// Only a reference to the volume is kept, so the volume must outlive this object. The extremes
// stay in fComplex or fReal, which lets Fill change the range for another mode without scanning
// the voxels again. The buffers hold zeros until Fill writes them.
TVolumeTextureLevels::TVolumeTextureLevels(const TImage3D& volume) : fVolume(volume)
{
    const TArray3D* data = volume.GetData();
    if (data && data->Data()) {
        if (volume.IsComplex()) {
            data->ComplexExtrema(fComplex);
            fRange = {fComplex.minModulus, fComplex.maxModulus};
        } else {
            data->Extrema(fReal);
            fRange = {fReal[0], fReal[1]};
        }
    }
    fBlack = fRange.minimum;
    fWhite = fRange.maximum;
    for (int level = 0; level < 3; ++level) {
        fSize[level] = VolumeLevelSize(volume.Nx(), volume.Ny(), volume.Nz(), level);
        if (fSize[level].Exists() && data && data->Data()) {
            try {
                fBuffer[level].assign(std::size_t(fSize[level].Bytes()), 0);
            } catch (const std::bad_alloc&) {
                // A level that does not fit in memory stays empty and HasBuffer reports it as
                // missing; the other levels are still usable.
                fBuffer[level].clear();
            }
        }
    }
}

// Level 0 is the coarsest but can be missing while finer ones exist: 8 voxels per side give no Low
// texture, so Medium (1) is returned if its buffer was allocated.
int TVolumeTextureLevels::CoarsestLevel() const
{
    for (int level = 0; level < 3; ++level)
        if (HasBuffer(level))
            return level;
    return -1;
}

TVolumeRange TVolumeTextureLevels::DataRange() const
{
    if (fVolume.IsComplex())
        return {fComplex.minModulus, fComplex.maxModulus};
    return {fReal[0], fReal[1]};
}

// The exact value holds only until the next Fill, which derives the level from the whole
// percentage again: on a range of 0 ... 200, 51 is stored as 25 percent and becomes 50. Requiring
// p below the white percentage keeps the band from closing, and an empty range or NaN fails the
// first test.
void TVolumeTextureLevels::SetBlackLevel(double value)
{
    const double lo = fRange.minimum, hi = fRange.maximum;
    if (!(lo < value && value < hi))
        return;
    const int p = int((value - lo) * 100.0 / (hi - lo));
    if (p < fWhitePercent) {
        fBlack = value;
        fBlackPercent = p;
    }
}

void TVolumeTextureLevels::SetWhiteLevel(double value)
{
    const double lo = fRange.minimum, hi = fRange.maximum;
    if (!(lo < value && value < hi))
        return;
    const int p = int((value - lo) * 100.0 / (hi - lo));
    if (p > fBlackPercent) {
        fWhite = value;
        fWhitePercent = p;
    }
}

// Takes its planes from the buffer's start, so firstPlane must not be negative. Range, black and
// white are recomputed on each call, which is how a new complex mode or percentage takes effect.
// Without a buffer nothing changes and firstPlane comes back.
int TVolumeTextureLevels::Fill(int level, int firstPlane, int planeCount)
{
    const TVolumeLevelSize s = fSize[level];
    if (!HasBuffer(level))
        return firstPlane;
    const int end = std::min(s.depth, firstPlane + planeCount);
    const int nx = fVolume.Nx(), ny = fVolume.Ny(), nz = fVolume.Nz();
    // Steps are whole numbers, so the last voxels may be left out: 31 voxels at Low give width 4
    // and step 7, reading x = 0, 7, 14 and 21. Step times width never exceeds the side.
    const int sx = std::max(1, nx / s.width), sy = std::max(1, ny / s.height), sz = std::max(1, nz / s.depth);
    const float* data = fVolume.GetData()->Data();
    const bool complex = fVolume.IsComplex();
    if (complex)
        fRange = ComplexDisplayRange(fComplex, fMode);
    else
        fRange = {fReal[0], fReal[1]};
    const double lo = fRange.minimum, hi = fRange.maximum, range = hi - lo;
    fBlack = lo + fBlackPercent * range / 100.0;
    fWhite = lo + fWhitePercent * range / 100.0;
    std::uint8_t* out = fBuffer[level].data() + std::size_t(s.width) * s.height * std::size_t(firstPlane);
    const double band = fWhite - fBlack;
    // One scale for levels and samples: 256 steps over the range.
    const double kb = range > 0.0 ? (fBlack - lo) * 256.0 / range : 0.0;
    const double kw = range > 0.0 ? (fWhite - lo) * 256.0 / range : 0.0;
    for (int p = firstPlane; p < end; ++p) {
        const int z = p * sz;
        for (int r = 0; r < s.height; ++r) {
            const int y = r * sy;
            for (int c = 0; c < s.width; ++c) {
                const int x = c * sx;
                if (x >= nx || y >= ny || z >= nz)
                    continue;
                const std::size_t i = std::size_t(x) + std::size_t(nx) * (std::size_t(y) + std::size_t(ny) * z);
                if (complex) {
                    const double v = ComplexDisplayValue(data[2 * i], data[2 * i + 1], fMode);
                    *out++ = band > 0.0 ? ClampByte((v - fBlack) * 256.0 / band) : (v <= fBlack ? 0 : 255);
                } else {
                    const double v = data[i];
                    if (!(range > 0.0)) {
                        *out++ = v <= lo ? 0 : 255;
                        continue;
                    }
                    // Samples and levels are truncated alike, so a value equal to a level falls
                    // inside the band rather than beyond it. The maximum reaches 256 and ClampByte
                    // brings it to 255.
                    const double a = std::trunc((v - lo) * 256.0 / range);
                    *out++ = a < std::trunc(kb) ? 0 : a > std::trunc(kw) ? 255 : ClampByte(a);
                }
            }
        }
    }
    return end;
}

// A Ready result repeats on each call until the caller passes the matching flag as true, and High
// is not started before mediumShown is set. Stop means that both levels are shown or that the next
// one has no buffer.
TVolumeTextureLevels::TickResult TVolumeTextureLevels::Tick(bool mediumShown, bool highShown)
{
    if (!mediumShown) {
        if (!HasBuffer(kVolumeMedium))
            return TickResult::Stop;
        if (fProgress[kVolumeMedium] == fSize[kVolumeMedium].depth)
            return TickResult::MediumReady;
        fProgress[kVolumeMedium] = Fill(kVolumeMedium, fProgress[kVolumeMedium], 2);
        return TickResult::Filled;
    }
    if (!highShown) {
        if (!HasBuffer(kVolumeHigh))
            return TickResult::Stop;
        if (fProgress[kVolumeHigh] == fSize[kVolumeHigh].depth)
            return TickResult::HighReady;
        fProgress[kVolumeHigh] = Fill(kVolumeHigh, fProgress[kVolumeHigh], 1);
        return TickResult::Filled;
    }
    return TickResult::Stop;
}

// Positive contrast turns about the middle when b is 0.5: c = 1 gives the identity, c = 3 sends
// indexes up to 85 to 0 and those from 170 to 255. Negative contrast inverts: b = 0.5 with c = -1
// gives 255 - i.
void ComputeLevelMap(double b, double c, int map[256])
{
    for (int i = 0; i < 256; ++i) {
        double v;
        if (c > 0.0)
            v = ((c + 1.0) * b - c) * 255.0 + i * c;
        else if (c < 0.0)
            v = b * 255.0 * (1.0 - c) + i * c;
        else
            v = 255.0;
        // Values that are not finite are replaced before clamping, because std::clamp would pass
        // NaN on to the rounding.
        const float clamped = std::isfinite(v) ? std::clamp(float(v), 0.0f, 255.0f) : 255.0f;
        map[i] = std::clamp(RoundFloatToInt(clamped), 0, 255);
    }
}

// The extra 0.001 keeps the divisor above zero at slider position 100, which gives 100000;
// position 50 gives just under 1.
double ContrastFromSlider(int value, double current)
{
    const double c = value / (100.001 - value);
    return current < 0.0 ? -c : c;
}

void BuildVolumeColorTables(QList<QRgb>& grey, QList<QRgb>& heat, QList<QRgb>& hue)
{
    grey.resize(256);
    heat.resize(256);
    hue.resize(256);
    for (int i = 0; i < 256; ++i) {
        grey[i] = qRgba(i, i, i, 255);
        // Each third raises one channel from 0 to 255 over 84 steps. The last third has one entry
        // more, so index 255 would give 258 and is capped.
        if (i <= 84)
            heat[i] = qRgba(i * 255 / 84, 0, 0, 255);
        else if (i <= 169)
            heat[i] = qRgba(255, (i - 85) * 255 / 84, 0, 255);
        else
            heat[i] = qRgba(255, 255, std::min(255, (i - 170) * 255 / 84), 255);
        const QColor c = QColor::fromHsvF(float(i) / 255.0f, 1.0f, 1.0f);
        hue[i] = qRgba(int(c.redF() * 255.0f), int(c.greenF() * 255.0f), int(c.blueF() * 255.0f), 255);
    }
}

// Entries 0 and 255 are where Fill puts values clipped by the black and white levels, so
// transparent ends hide those voxels.
void SetTableAlpha(QList<QRgb>& table, bool transparentEnds)
{
    const int first = transparentEnds ? 1 : 0, last = transparentEnds ? 254 : 255;
    for (int i = 0; i < table.size(); ++i) {
        const QRgb c = table[i];
        table[i] = qRgba(qRed(c), qGreen(c), qBlue(c), i >= first && i <= last ? 255 : 0);
    }
}

// Alpha follows the texture index i and not the mapped index, so changing brightness or contrast
// recolours voxels without hiding or revealing them. An index outside the output table gives
// black, a missing base entry gives opaque. The working table must not be the output table, whose
// entries are still read while it is written.
void ApplyVolumeColorTable(const QList<QRgb>& base, const QList<QRgb>& output, const int map[256],
                           QList<QRgb>& working)
{
    working.resize(256);
    for (int i = 0; i < 256; ++i) {
        const int m = map[i];
        const QRgb colour = m >= 0 && m < output.size() ? output[m] : qRgb(0, 0, 0);
        const int alpha = i < base.size() ? qAlpha(base[i]) : 255;
        working[i] = qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha);
    }
}

// Uses the same step as Fill, so a slider position finds the plane sampled there: with n = 100 and
// 24 planes the step is 4, position 50 gives 12, and 99 gives 24, held at 23.
int SliceTextureIndex(int value, int n, int textureSize)
{
    if (textureSize <= 0 || n <= 0)
        return -1;
    const int step = std::max(1, n / textureSize);
    return std::clamp(value / step, 0, textureSize - 1);
}

// The texture is indexed with x fastest, then y, then z, the order in which Fill writes it. The
// size test also rejects a level whose buffer was never allocated.
QImage RenderVolumeSlice(const std::vector<std::uint8_t>& texture, TVolumeLevelSize s, int axis, int index,
                         const QList<QRgb>& colours)
{
    const int n = axis == 0 ? s.width : axis == 1 ? s.height : s.depth;
    if (!s.Exists() || index < 0 || index >= n || texture.size() < std::size_t(s.Bytes()))
        return QImage();
    const int w = axis == 0 ? s.depth : s.width;
    const int h = axis == 1 ? s.depth : s.height;
    QImage picture(w, h, QImage::Format_ARGB32);
    for (int row = 0; row < h; ++row) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
        // Image rows run downwards, so the row is mirrored to show the largest coordinate at the
        // top.
        const int up = h - 1 - row;
        for (int column = 0; column < w; ++column) {
            const int x = axis == 0 ? index : column;
            const int y = axis == 1 ? index : up;
            const int z = axis == 0 ? column : axis == 1 ? up : index;
            const std::uint8_t t = texture[(std::size_t(z) * s.height + y) * s.width + x];
            line[column] = t < colours.size() ? colours[t] : qRgb(t, t, t);
        }
    }
    return picture;
}

// The longer side fills the frame and the other shrinks: in a 300 x 300 frame a ratio of 2 gives
// 150 x 300 at x = 75, a ratio of 0.5 gives 300 x 150 at y = 75. A ratio that is not positive and
// finite counts as 1.
TSliceLabelGeometry SliceLabelGeometry(double r, int frameWidth, int frameHeight)
{
    TSliceLabelGeometry g;
    if (!(r > 0.0) || !std::isfinite(r))
        r = 1.0;
    g.width = r > 1.0 ? int(frameHeight / r) : frameWidth;
    g.height = r < 1.0 ? int(int(g.width) * r) : frameHeight;
    g.x = frameWidth / 2 - g.width / 2;
    g.y = frameHeight / 2 - g.height / 2;
    return g;
}

// The axis must be 0, 1 or 2, since it also indexes the axis letters. The caller owns the returned
// image; title may be null.
TImage* ExtractVolumeSlice(const TImage3D& volume, int axis, int s, int complexMode, QString* title)
{
    const int nx = volume.Nx(), ny = volume.Ny(), nz = volume.Nz();
    const int n = axis == 0 ? nx : axis == 1 ? ny : nz;
    const TArray3D* data = volume.GetData();
    if (s < 0 || s >= n || !data || !data->Data())
        return nullptr;
    const int w = axis == 0 ? nz : nx;
    const int h = axis == 1 ? nz : ny;
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    if (!image->HasPixels())
        return nullptr;
    float* out = image->GetData();
    const bool complex = volume.IsComplex();
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            const int x = axis == 0 ? s : column;
            const int y = axis == 0 ? row : axis == 1 ? s : row;
            const int z = axis == 0 ? column : axis == 1 ? row : s;
            // A complex voxel is two neighbouring floats, real part then imaginary part.
            const float* v = data->At(x, y, z);
            out[std::size_t(row) * w + column] = complex ? ComplexDisplayValue(v[0], v[1], complexMode) : v[0];
        }
    image->SyncWithArray();
    if (axis == 1)
        image->FlipVertical();
    static const char* const kModeNames[5] = {"Modulus", "Phase", "Modulus Square", "Real", "Imaginary"};
    const char axisName = "XYZ"[axis];
    if (title)
        *title = complex ? QStringLiteral("Image %1: Slice at %2 = %3")
                               .arg(QLatin1String(kModeNames[std::clamp(complexMode, 0, 4)]))
                               .arg(QLatin1Char(axisName))
                               .arg(s)
                         : QStringLiteral("Image: Slice at %1 = %2").arg(QLatin1Char(axisName)).arg(s);
    return image.release();
}
