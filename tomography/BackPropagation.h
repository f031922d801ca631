#pragma once
// Back-propagation tomography without a window: an exit wave propagated to a
// series of planes, one complex section per plane; atoms or columns then show
// as three-dimensional maxima of the modulus. The object holds what the
// tomography window shows and works on: the wave (or a volume it was opened
// on), the working volume and an as-propagated copy, the planes, samplings
// and voltage, the value range and peak limits, the g-square Wilson filter,
// the depth cross-sections, the peaks with their motif and correlation
// filter, and the model made of the peaks.
//
// Lengths in Angstrom; positions in voxels (z a section index). Interface
// thread; the transforms run on all cores.
#include <QString>
#include <memory>

#include "core/TListArray.h"
#include "core/ValueTypes.h"
#include "stack/TArray3D.h"

class TBigBangObject;
class TCrystal;
class TImage;
class TImage3D;
struct TPeak3D;

class TBackPropagation {
public:
    // On a copy of the wave (samplings from its calibration in Angstrom or
    // nm), or on a copy of a volume. Null with a message when the copy
    // cannot be made.
    static std::unique_ptr<TBackPropagation> OnWave(const TImage& wave, QString* message);
    static std::unique_ptr<TBackPropagation> OnVolume(const TImage3D& volume, QString* message);
    ~TBackPropagation();

    TImage* Wave() const { return fWave.get(); }
    TImage3D* Volume() const { return fVolume.get(); }
    // The as-propagated values: the working volume itself until it changes.
    TImage3D* PropagatedVolume() const { return fWorkingIsPropagated ? fVolume.get() : fPropagated.get(); }
    bool OnAVolume() const { return !fWave; }

    // ---- planes, samplings, voltage ----
    float startPlane = 0.0f;
    float endPlane = 30.0f;
    float focusIncrement = 1.0f;
    int numSteps = 30;
    float samplingX = 0.2f, samplingY = 0.2f, samplingZ = 1.0f;
    float voltage = 300.0f;

    // Propagates the wave from startPlane to endPlane: n = |end - start| /
    // increment rounded, the increment becomes |end - start| / n, n + 1
    // sections. Refused with a message: no wave, a wave holding a value that
    // is not a finite number, equal planes or an increment that is not a
    // positive number, a volume larger than memory.
    bool PropagatePhase(QString* message);
    // The plane fields of a window on a volume (n fixed by the sections).
    void StartingPlaneEdited(float start, float increment);
    void EndingPlaneEdited(float end, float start);
    // False (nothing changed) without a volume or for an increment of 0.
    bool FocusIncrementEdited(float increment, float start);

    // ---- value range ----
    TComplexExtrema complexExtrema;
    double realExtrema[2] = {0.0, 0.0};
    float minDisplayValue = 0.0f, maxDisplayValue = 0.0f;
    float minPeakValue = 0.12f, maxPeakValue = 0.7f;
    void UpdateExtrema();
    // The range of the displayed quantity (the section image's complex mode)
    // and from it the default peak limits: 1.01 max and max - 0.2 range.
    static constexpr double kPeakSearchRangeFraction = 0.2;
    void UpdateValueRange();
    // Voxels whose phase is below -1e-5 become 0 (complex volumes); with
    // scattered, those whose scattered wave (psi - 1) has a phase in (-pi, 0).
    void ZeroNegativePhase(bool scattered = false);
    // The working volume becomes the as-propagated one again, less 1 (the
    // scattered wave psi - 1) when asked. False without a propagated volume.
    bool AnalyzeScatteredWave(bool scattered);
    // The working volume becomes its squared modulus (real).
    bool SquareModulus();
    // Of peaks closer than the radius (Angstrom) only the highest stays.
    void KeepHighestPeaks(float radius);

    // ---- g-square Wilson filter ----
    float gMax = 0.625f; // 1/A; a quarter of the smaller Nyquist frequency at creation
    // Weights k^2 inside gMax, 0 beyond, in real-space order (zero frequency at
    // (nx/2, ny/2)). False with a message without a volume or wave.
    bool BuildWilsonFilter(QString* message);
    TImage* WilsonFilter() const { return fWilson.get(); }
    // Every section of the working volume filtered (complex stays complex,
    // real keeps the real part); the range and cross-sections follow.
    bool ApplyWilsonFilter(QString* message);

    // ---- depth cross-sections: 21 pixels around x, every section ----
    FPoint3D position;
    void BuildModulusCrossSection(const FPoint3D& p);
    void BuildPhaseCrossSection(const FPoint3D& p);
    TImage* ModulusSection() const { return fModulusSection.get(); }
    TImage* PhaseSection() const { return fPhaseSection.get(); }
    void DeleteCrossSections();
    // The voxel's modulus and phase (real volume: value and 0), at the peak's
    // rounded position clamped into the volume.
    void VoxelValueAt(const TPeak3D& peak, double* modulus, double* phase) const;

    // ---- peaks ----
    TListArray<TPeak3D>* PeakList() const;
    void ClearPeakList();
    // Three-dimensional maxima between the peak limits (either order), in the
    // rectangle (right and bottom exclusive) or the whole volume; the list
    // goes to the volume. False with a message on failure and when no
    // maximum lies between the limits ("no maxima found between ... and ...").
    bool FindPeaks(const TIntRect* rectangle, QString* message);
    // The strongest voxel within 4 voxels (4 sections) of a point, by the
    // display mode for complex volumes, trilinear for real ones; appended to
    // the list (made when absent). Null outside the volume.
    TPeak3D* AddPeakNear(double x, double y, int z);

    // ---- motif and correlation ----
    // The mean of the boxes (1/samplingX pixels, 1 A deep) around the peaks
    // (inside the selection when given) lying wholly inside the volume. False
    // when no box fits the volume or there is no peak list.
    bool BuildPeakMotif(const TDoubleRect* selection);
    TImage3D* PeakMotif() const { return fMotif.get(); }
    // The two-dimensional motif: mean square patches of the given width (A)
    // around the peaks in their sections.
    bool BuildPeakMotif2D(float width);
    TImage* PeakMotif2D() const { return fMotif2D.get(); }
    // Keeps the peaks whose box correlates with the motif's central sections
    // (3D) or the 2D motif in their section at least at the threshold
    // (normalised, not centred); the rest are dropped. Returns the peaks
    // kept, -1 when nothing was done (no peaks, no motif).
    int CrossCorrelationThreshold(float threshold, bool volumeMotif);
    // A copy of the motif turned 90 degrees about x, equally sampled.
    TImage3D* MotifSideView();

    // ---- results ----
    // Oxygen atoms at the peaks, centred on the volume, titled "Peak Model".
    TCrystal* CreateModel() const;
    // Angstrom per voxel across the volume (its physical extent over its size).
    float VoxelWidth() const;
    float VoxelHeight() const;
    // The column object of the peaks over the volume's modulus.
    std::unique_ptr<TBigBangObject> CreateColumnObject(float intensityRange, float ellipsoidRadius,
                                                       QString* message) const;
    // The as-propagated volume (the working volume in a window opened on a
    // volume) as a complex MRC file. False with a message.
    bool Save(const QString& path, QString* message) const;

private:
    TBackPropagation() = default;
    void TakeVolume(TImage3D* volume);
    // Before the working volume first changes after a propagation: its
    // as-propagated values into a volume of their own. False when memory
    // runs out (nothing changes then).
    bool KeepPropagatedValues();
    // A new section image, value range and cross-sections for the working volume's values.
    void AfterValuesChanged();
    // Quantity of a voxel as the section image shows a complex volume.
    float ShownValue(int x, int y, int z) const;

    std::unique_ptr<TImage> fWave;
    std::unique_ptr<TImage3D> fVolume;
    std::unique_ptr<TImage3D> fPropagated;
    bool fWorkingIsPropagated = false; // fVolume holds the as-propagated values, fPropagated none
    std::unique_ptr<TImage> fWilson;
    std::unique_ptr<TImage> fModulusSection;
    std::unique_ptr<TImage> fPhaseSection;
    std::unique_ptr<TImage3D> fMotif;
    std::unique_ptr<TImage> fMotif2D;
};

// The voxel count and byte size of n + 1 complex sections of a wave, and
// whether two such volumes fit the computer's memory (a message names the
// size otherwise).
bool BackPropagationFits(int nx, int ny, double sections, QString* message);
