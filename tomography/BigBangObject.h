#pragma once
// The column object of a back-propagated exit wave: for each lateral position
// of interest a column of depth samples, each with its value, a drawing
// radius and a colour, and the three-dimensional maxima derived from them.
// Its view draws every sample as a short cylinder inside the volume's box; it
// can also become a structure of carbon atoms at the maxima.
//
// Filled along one of two roads: from maxima (FindFluxMaxima) and the volume
// (BuildColumnsFromMaxima), or from one column per peak of an image with one
// sample per section (AddColumnSample, then AnalyzeColumns, which turns each
// column into a maximum at its weighted depth centroid).
#include <QString>
#include <memory>
#include <vector>

#include "core/TListArray.h"
#include "core/TObject.h"
#include "core/ValueTypes.h"

class TCrystal;
class TImage3D;
struct TPeak3D;

// One depth sample of a column. depth -1: its place in the column is its depth.
struct TBigBangSlice {
    float x = 0.0f, y = 0.0f; // voxels of the section
    float depth = -1.0f;
    float imaginary = 0.0f, real = 0.0f;
    float radius = 0.0f; // Angstrom; 0 hides the sample
    TRGBAColor colour{0.0f, 0.0f, 0.0f, 1.0f};
};

class TBigBangObject : public TObject {
public:
    static constexpr std::uint32_t kKind = 'bigB';

    // One empty column per peak of a volume of nx x ny x nz voxels.
    TBigBangObject(int columns, int nx, int ny, int nz);
    // One empty column per maximum, each maximum copied; sizes in Angstrom.
    TBigBangObject(const TListArray<TPeak3D>& maxima, float sizeX, float sizeY, float sizeZ);
    TBigBangObject(const TBigBangObject& other);
    ~TBigBangObject() override;

    int ColumnCount() const { return int(fColumns.size()); }
    const std::vector<TBigBangSlice>& Column(int i) const { return fColumns[std::size_t(i)]; }
    TListArray<TPeak3D>* Maxima() const { return fMaxima.get(); }
    int Nx() const { return fN[0]; }
    int Ny() const { return fN[1]; }
    int Nz() const { return fN[2]; }
    float Size(int axis) const { return fSize[axis]; }
    float Sampling(int axis) const { return fSampling[axis]; }
    bool ShowsBox() const { return fShowBox; }

    // Appends a sample (value[0] real, value[1] imaginary) to a column;
    // columns outside the object are ignored.
    void AddColumnSample(int column, float x, float y, const float value[2]);
    void AddSlice(int column, float x, float y, float depth, float radius, const TRGBAColor* colour,
                  const float value[2]);

    // For each maximum, the samples of its volume column from the maximum
    // down and up while no value exceeds it, those at least a cutoff fraction
    // of the way from the column's minimum; radii grow from 0 at that
    // threshold to the radius at the maximum (in Angstrom; 20 x it for a
    // volume in pixels). The maxima then become fractions of the volume. A
    // maximum outside the volume gets no samples.
    bool BuildColumnsFromMaxima(const TImage3D& volume, float cutoff, float radius, QString* message);
    // Each column's samples weighted as above within its own range; the
    // weighted mean sample index becomes a maximum. Columns whose weights are
    // all 0 (one sample, equal values, a radius of 0) give none. False with a
    // message when the volume's voxel counts are not the object's.
    bool AnalyzeColumns(const TImage3D& volume, float cutoff, float radius, QString* message);

    // A copy shown in the column view ("Back Propagated Flux Maxima"); the
    // view owns the copy. Nothing without the view layer.
    void DisplayInObjectWindow() override;
    // Carbon atoms at the maxima (fractions (x, 1 - y, z) of the volume's
    // box), a new crystal titled "Reconstructed Structure"; null without maxima.
    TCrystal* CreateCrystal() const;
    // Opens the crystal in a window of its own; that window (null when none
    // can be opened), which the caller titles.
    TObjectHost* DisplayCrystal() const;

    // What the view draws: a cylinder of height |dz| along +z from its base
    // centre for every sample with a radius (Angstrom, box centred on the
    // origin), and the box's twelve edges.
    struct TCylinder {
        float base[3];
        float radius;
        float height;
        TRGBAColor colour;
    };
    std::vector<TCylinder> ColumnCylinders() const;
    struct TEdge {
        float from[3];
        float to[3];
        float radius;
    };
    std::vector<TEdge> BoxEdges() const;

private:
    // The drawing radius by the volume's unit (20 x for pixels).
    static float ScaledRadius(const TImage3D& volume, float radius, float otherUnits);

    std::vector<std::vector<TBigBangSlice>> fColumns;
    float fSize[3] = {0.0f, 0.0f, 0.0f};
    int fN[3] = {0, 0, 0};
    float fSampling[3] = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<TListArray<TPeak3D>> fMaxima;
    bool fShowBox = true;
};

// The colour of a sample by its index 0 (the maximum) ... 255 (the threshold).
TRGBAColor BigBangSampleColour(int index);

// The view layer opens the column view on an object it takes over.
using TBigBangWindowOpener = void (*)(TBigBangObject* object);
void SetBigBangWindowOpener(TBigBangWindowOpener opener);
TBigBangWindowOpener BigBangWindowOpener();
