#pragma once
// What the volume display turns a volume into, without a widget: 8-bit
// indexed textures at three detail levels ("Low", "Medium", "High": every
// 16th, 8th or 4th voxel per axis, times 4), filled from black and white
// levels (whole percentages of the displayed range) and, for complex volumes,
// a display mode; the finer levels filled a few planes per timer tick; the
// brightness/contrast level map; the 256-entry colour tables; slice indexes,
// the slice labels' geometry and the slices taken out as images.
#include <QImage>
#include <QList>
#include <QString>
#include <QRgb>
#include <cstdint>
#include <vector>

#include "stack/TArray3D.h"

class TImage;
class TImage3D;

enum TVolumeLevel : int { kVolumeLow = 0, kVolumeMedium = 1, kVolumeHigh = 2 };

struct TVolumeLevelSize {
    int width = 0, height = 0, depth = 0;
    bool Exists() const { return width > 0 && height > 0 && depth > 0; }
    std::int64_t Bytes() const { return std::int64_t(width) * height * depth; }
};

// (n / 16) 4, (n / 8) 4 or (n / 4) 4 per axis for Low, Medium, High.
TVolumeLevelSize VolumeLevelSize(int nx, int ny, int nz, int level);

// The bytes the display of a volume needs beside the volume itself: its own
// copy and the three textures. False with a message naming the sizes when
// that exceeds the computer's memory (or a side is not positive).
bool VolumeDisplayFits(int nx, int ny, int nz, bool complex, QString* message);

// Complex display modes of the renderer: 0 modulus, 1 phase, 2 modulus
// square, 3 real, 4 imaginary.
struct TVolumeRange {
    double minimum = 0.0, maximum = 0.0;
};
TVolumeRange ComplexDisplayRange(const TComplexExtrema& extrema, int mode);
float ComplexDisplayValue(float re, float im, int mode);

// The mapping of voxel values to texture bytes. Black and white values
// follow the percentages of the display range; a complex volume stretches the
// band between them over 0 ... 255, a real volume keeps values between the
// levels at their place on the full range (bytes (v - min) 256 / range) and
// clips those beyond them to 0 and 255. A range, or a band, of width 0 maps
// everything at or below it to 0 and the rest to 255.
class TVolumeTextureLevels {
public:
    explicit TVolumeTextureLevels(const TImage3D& volume);

    const TImage3D& Volume() const { return fVolume; }
    TVolumeLevelSize Size(int level) const { return fSize[level]; }
    bool HasBuffer(int level) const { return !fBuffer[level].empty(); }
    const std::vector<std::uint8_t>& Buffer(int level) const { return fBuffer[level]; }
    int Progress(int level) const { return fProgress[level]; }
    // The coarsest level with a buffer, -1 without any.
    int CoarsestLevel() const;

    TVolumeRange DisplayRange() const { return fRange; }
    double BlackValue() const { return fBlack; }
    double WhiteValue() const { return fWhite; }
    int BlackPercent() const { return fBlackPercent; }
    int WhitePercent() const { return fWhitePercent; }
    int ComplexMode() const { return fMode; }
    // The extremes of the data (modulus for complex volumes).
    TVolumeRange DataRange() const;

    // Inside the open display range and below (above) the other level: the
    // value becomes the level, as a whole percentage of the range.
    void SetBlackLevel(double value);
    void SetWhiteLevel(double value);
    void SetComplexMode(int mode) { fMode = mode; }

    // Fills planes first ... min(depth, first + count) - 1 of the level and
    // returns the plane after the last one filled.
    int Fill(int level, int firstPlane, int planeCount);
    void FillWhole(int level) { fProgress[level] = Fill(level, 0, fSize[level].depth); }

    // One turn of the generation of the finer levels, as the timer runs it;
    // mediumShown / highShown: whether that level is announced already.
    enum class TickResult { Filled, MediumReady, HighReady, Stop };
    TickResult Tick(bool mediumShown, bool highShown);

private:
    const TImage3D& fVolume;
    TVolumeLevelSize fSize[3];
    std::vector<std::uint8_t> fBuffer[3];
    int fProgress[3] = {0, 0, 0};
    TComplexExtrema fComplex;
    double fReal[2] = {0.0, 0.0};
    TVolumeRange fRange;
    double fBlack = 0.0, fWhite = 0.0;
    int fBlackPercent = 0, fWhitePercent = 100;
    int fMode = 0;
};

// Brightness b and contrast c to the level map: texture index -> output
// colour index, ((c + 1) b - c) 255 + i c for c > 0, b 255 (1 - c) + i c for
// c < 0, 255 for c = 0, clamped to 0 ... 255 and rounded.
void ComputeLevelMap(double brightness, double contrast, int map[256]);
// The contrast of a slider position, keeping the sign of the current one:
// value / (100.001 - value).
double ContrastFromSlider(int value, double current);

// Grey, black-red-yellow-white and hue tables of 256 opaque entries.
void BuildVolumeColorTables(QList<QRgb>& grey, QList<QRgb>& heat, QList<QRgb>& hue);
// The base table with alpha 255 within the opaque window and 0 outside it:
// entries 1 ... 254 with transparent ends, else all.
void SetTableAlpha(QList<QRgb>& table, bool transparentEnds);
// working[i] = alpha of base[i], colour of output[map[i]].
void ApplyVolumeColorTable(const QList<QRgb>& base, const QList<QRgb>& output, const int map[256],
                           QList<QRgb>& working);

// The texture index of a slider position: value / (n / texture size), the
// last index at most; -1 for a level without texture.
int SliceTextureIndex(int value, int n, int textureSize);

// The picture of texture slice `index` across the axis (0 x, 1 y, 2 z) of a
// level, coloured by the table: X gives depth x height, Y width x depth, Z
// width x height, with y (and for Y, z) growing upwards. Null for an index
// outside the level.
QImage RenderVolumeSlice(const std::vector<std::uint8_t>& texture, TVolumeLevelSize size, int axis, int index,
                         const QList<QRgb>& colours);

// Where a slice picture of aspect ratio height / width goes in its square
// frame of the given side: the label's size and position.
struct TSliceLabelGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};
TSliceLabelGeometry SliceLabelGeometry(double ratio, int frameWidth, int frameHeight);

// The plane at index s across the axis (0 x, 1 y, 2 z) as a new float image,
// complex volumes by the display mode: X gives nz x ny with pixel
// (column, row) = voxel (s, row, column); Y nx x nz, z growing upwards; Z
// nx x ny. Null when s lies outside the volume. The title is "Image: Slice at
// X = s" or "Image Modulus: ..." and so on.
TImage* ExtractVolumeSlice(const TImage3D& volume, int axis, int s, int complexMode, QString* title);
