#pragma once
// The microscope a script variable holds (type 20): a TMicroscope with a
// frequency grid (size and sampling) and the tables and transfer functions
// made on it on demand. Units: Angstrom, 1/Angstrom, radians; the grid's zero
// frequency sits at column width/2, row height/2 with v growing upwards.
//
// Two marks drive recomputation: the lens mark (any optical parameter, size
// or sampling changed) and the table mark (size, sampling, optic axis,
// aperture or phase plate changed). Nothing is computed when a parameter
// changes; the arrays are brought up to date when they are asked for.
#include <memory>

#include "image/TArray.h"
#include "microscope/TMicroscope.h"

class TScriptMicroscope : public TMicroscope {
public:
    TScriptMicroscope();
    explicit TScriptMicroscope(const TMicroscope& microscope);
    TScriptMicroscope(const TScriptMicroscope& other);
    ~TScriptMicroscope() override;

    // An equal voltage changes nothing; otherwise the lens mark is set.
    float SetVoltage(float kilovolts) override;

    int TableWidth() const { return fWidth; }
    int TableHeight() const { return fHeight; }
    float SamplingX() const { return fDx; }
    float SamplingY() const { return fDy; }
    bool LensOutOfDate() const { return fLensMark; }
    bool TablesOutOfDate() const { return fTableMark; }
    void MarkLensOutOfDate() { fLensMark = true; }
    void MarkTablesOutOfDate() { fTableMark = true; fLensMark = true; }

    // Size and sampling by the one changing rule (a new size drops the lens
    // function and chi). Sizes must be positive; sampling positive.
    void SetImageSize(int width, int height);
    void SetImageSampling(float dx, float dy);

    void BuildTables();
    void EnsureTables();
    void ComputeLensFunction();
    // 0 in any argument keeps the current value; sizeX 0 keeps size and sampling.
    void PrepareLensFunction(int sizeX, float dx, int sizeY, float dy);
    // Null without a phase-plate record; borrowed.
    const TArray* GetPhasePlateArray(int sizeX, float dx, int sizeY, float dy);

    // Borrowed; valid until the next size change (null before a request).
    const TArray* LensFunction() const { return fLens.get(); }
    const TArray* Chi() const { return fChi.get(); }
    const TArray* ApertureMask() const { return fMask.get(); }
    const TArray* GSquared() const { return fG2.get(); }

    void PrintInformation() const;

private:
    void ReleaseGeometry();
    void ApplySizeAndSampling(int width, int height, float dx, float dy);

    int fWidth = 1024;
    int fHeight = 1024;
    float fDx = 0.2f;
    float fDy = 0.2f;
    bool fLensMark = false;
    bool fTableMark = false;
    std::unique_ptr<TArray> fG2, fG3, fG4, fAzimuth, fMask, fPlate, fChi, fLens;
};

void ListMicroscopeMembers();
