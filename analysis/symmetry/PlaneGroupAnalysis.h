#pragma once
// The plane-group analysis record: the reflections of a crystal image (or the
// measured spots of a diffraction pattern) indexed (h, k) on its reciprocal
// lattice, with the cell metric derived from that lattice, and the operations
// that score and impose the plane groups (numbers as in PlaneGroups.h).
//
// The table is a square complex array of side N (a power of two, at least
// 128) indexed (h, k) with negative indices wrapped: the real part of an entry
// is the reflection's amplitude, the imaginary part its phase in radians; an
// amplitude of exactly 0 means "not observed". Built from a transform, an
// entry holds the amplitude of the cosine wave of its Friedel pair (what a
// real image of that wave alone would show), so a synthesis halves it.
//
// The residuals and the symmetrisation change the record they are given (cell
// metric, setting flags, table, index limits): windows that keep their record
// hand them copies. Interface thread or any one thread per record.
#include <array>
#include <cstdint>
#include <memory>

#include <QString>

#include "image/TArray.h"

class TImage;
class TLattice;
class TPeakArray;
class TPeakList;

class TPlaneGroupAnalysisData {
public:
    // Diffraction form: the peaks' values at their (h, k) (imaginary part 0).
    // With friedelCompletion an empty (h, k) takes the value of (-h, -k).
    // Lengths are the lattice's vector lengths times its scale (1/nm taken
    // as 1/Å).
    TPlaneGroupAnalysisData(const TPeakArray& peaks, const TLattice& lattice, bool friedelCompletion);
    // Transform form: the cell of the lattice drawn over a Fourier transform
    // and, unless cellOnly, the amplitude and phase of every significant
    // lattice peak within LatticeSearchRadius of the spectrum centre (the
    // upper half plane read, the lower filled by Friedel's law). The lattice
    // must have independent vectors (BuildPlaneGroupAnalysisData checks).
    TPlaneGroupAnalysisData(TImage& transform, const TLattice& lattice, bool cellOnly);
    TPlaneGroupAnalysisData(const TPlaneGroupAnalysisData& other);
    TPlaneGroupAnalysisData& operator=(const TPlaneGroupAnalysisData&) = delete;
    ~TPlaneGroupAnalysisData();

    int Side() const { return side; }
    // The value at (h, k); 0 outside the array.
    float Value(int h, int k) const;
    void SetValue(int h, int k, float value);
    bool InRange(int h, int k) const { return h >= -side / 2 && h < side / 2 && k >= -side / 2 && k < side / 2; }
    // Within ±(N/2 − 1) on both axes: what the residuals and the
    // symmetrisation read and write (entries beyond are never wrapped onto
    // others).
    bool InTable(int h, int k) const
    {
        return h > -side / 2 && h < side / 2 && k > -side / 2 && k < side / 2;
    }
    float Amplitude(int h, int k) const { return InTable(h, k) ? table->AtWrapped(h, k)[0] : 0.0f; }
    float Phase(int h, int k) const { return InTable(h, k) ? table->AtWrapped(h, k)[1] : 0.0f; }
    // Observed reflections (amplitude above 0) of the table.
    int ObservedCount() const;

    // The number a caller divides 100 by (less one) to step a progress bar over
    // the groups the cell allows: 12 (17-numbering) or 17 for a square cell,
    // 9 or 13 for a rectangular one, 5 for a hexagonal cell, 2 for a 60-degree
    // cell of unequal lengths, else 1.
    int CountTestablePlaneGroups(int numbering) const;
    // The bar's advance (of 100) per group computed: 100/(n - 1) rounded; a
    // cell that allows only p1 computes no other group, so 100.
    static int PhaseResidualProgressStep(int testable);

    // Phase residual of a group over all origins of the table (Part of the
    // origin search): the map (W x H, radians, value at (x, y) the
    // amplitude-weighted mean phase deviation with the origin moved x/W along
    // a and y/H along b), its minimum in degrees and the minimum's origin.
    // The reflections 0 < |h| < 16, 0 <= k < 16 (k = 0 for h > 0) and their
    // mates enter. Groups 3..9 of either numbering are searched in both
    // assignments of the axes; the setting flag tells which won. Null with
    // residual -1 when the cell does not allow the group or no reflection
    // takes part; in the 17-numbering p1 gives residual 0 and no map.
    // Equal minima: the first in pass, then x, then y order wins, whatever the
    // thread count (threads 0: all usable).
    std::unique_ptr<TArray> GetPhaseResidualMap(int index, float* residual, std::int16_t* originX,
                                                std::int16_t* originY, int numbering, int threads = 0);
    // The same search giving also the amplitude residual (sum |A - orbit
    // mean| over sum A, absent reflections counting whole): residuals[0]
    // amplitude, residuals[1] phase (degrees). p1 gives 0, 0 and no map.
    // Square and hexagonal groups also make the cell equal-sided.
    std::unique_ptr<TArray> GetResiduals(int index, float residuals[2], std::int16_t* originX,
                                         std::int16_t* originY, int numbering, int threads = 0);
    // Imposes the group at the origin (table pixels of the residual map): the
    // table's amplitudes and phases are averaged over each set of related
    // reflections, the cell takes the group's metric, and the Fourier
    // coefficients of one unit cell are returned (l x m, at least 128 each,
    // the long side of an elongated cell enlarged), so that their unnormalised
    // inverse transform is the cell with the origin at pixel (0, 0).
    std::unique_ptr<TArray> GetSymmetrizedCoefficients(int index, int originX, int originY, int numbering);
    // How far the amplitudes are from the group (22 numbering): 0 for p1; -1
    // when the cell does not fit the group (or the index is outside 1..22);
    // else sqrt(D / S). Each primary reflection of the upper half plane not yet
    // reached, with its orbit of the group's fixed relation table, adds the
    // square of its orbit sum (members reached before adding 0) to S and
    // (A - orbit mean)^2 of the primary and every member to D, a member of
    // amplitude 0 too; the mean divides by the members above 0. A reflection
    // the group forbids adds A^2 of its orbit to D. Square and hexagonal groups
    // first make the record's cell equal-sided (a = b, a* = b*).
    float GetAmplitudeResidual(int index, bool friedel);
    // Amplitudes only, for measured intensities (22 numbering): the cell takes
    // the group's metric, the log gets a line, and each set of reflections the
    // group relates (its relation lists, Friedel mates included) takes the
    // mean of its observed members when there are two or more; else 0 with
    // requireMate, the single value without. Absent members become 0; phases
    // stay. p1 without requireMate changes nothing but the cell.
    void SymmetrizeAmplitudes(int index, bool requireMate);

    float a = 0.0f, b = 0.0f;                            // real-space cell
    float aStar = 0.0f, bStar = 0.0f, gammaStar = 90.0f; // gamma* in degrees
    std::unique_ptr<TLattice> lattice;
    int unitCode = 0; // 1/nm stored as 1/Å (4)
    std::int16_t maxH = 0, maxK = 0;
    int imageWidth = 0, imageHeight = 0;
    std::array<bool, 22> settingFlags{};
    std::unique_ptr<TArray> table; // complex, side x side
    std::unique_ptr<TPeakList> peaks;

    // The cell brought to the metric of the group's lattice: γ* 90
    // (rectangular, square) or 60 (hexagonal); with equalSides square and
    // hexagonal cells also get a* = b* = their mean and a = b = 1 / (sin γ* ·
    // mean). Oblique groups leave the cell.
    void SetCellToGroupMetric(int index, int numbering, bool equalSides);

private:
    void SetCellFromLattice(const TLattice& lattice, double yOverX);
    void MakeTable(int largestIndex);
    std::unique_ptr<TArray> Search(int index, float residuals[2], std::int16_t* originX, std::int16_t* originY,
                                   int numbering, bool amplitudes, int threads);

    int side = 128;
};

// The record of a transform and the lattice over it, or null with a message:
// a lattice without two independent vectors, or no significant peak on it
// ("Found 0 peaks").
std::unique_ptr<TPlaneGroupAnalysisData> BuildPlaneGroupAnalysisData(TImage& transform, const TLattice& lattice,
                                                                     QString& error);

// True when the amplitude residual takes (h, k) as forbidden by the group's
// glide lines or centring.
bool SystematicallyAbsent(int planeGroup, int h, int k);
// Whether the cell of the record has the metric the group (22 numbering) needs.
bool CellFitsPlaneGroup(const TPlaneGroupAnalysisData& data, int planeGroup);

