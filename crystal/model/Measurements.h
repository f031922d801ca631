#pragma once
// Distance and angle measurements between picked atoms of a drawn crystal.
// Each keeps copies of its atoms, the true value in space and the value in
// the picture plane, and paints red marks with a green label.
#include <memory>

#include "core/TObject.h"
#include "core/ValueTypes.h"

struct TProjectedAtom;
class TCrystalObject;

class TAngleMeasurement : public TObject {
public:
    static constexpr std::uint32_t kKind = 'angl';

    // Atoms are taken in order while given (second only after first, third
    // only after second); with all three the angles are computed. crystal
    // may be null (refinement crystal): then the object's own screen mapping
    // places the marks.
    TAngleMeasurement(TCrystalObject* crystal, const TProjectedAtom* first,
                      const TProjectedAtom* second = nullptr, const TProjectedAtom* third = nullptr);
    ~TAngleMeasurement() override;

    void SetSecondAtom(const TProjectedAtom* atom);
    void SetThirdAtom(const TProjectedAtom* atom);
    void Draw(QPainter* painter) override;

    bool firstSet = false, secondSet = false, thirdSet = false;
    std::unique_ptr<TProjectedAtom> first, second, third; // second is the vertex
    float realAngle = 0.0f;      // degrees
    float projectedAngle = 0.0f; // degrees, x and y of the view frame only
    TCrystalObject* crystal = nullptr;
    TRGBAColor textColor{0.0f, 1.0f, 0.0f, 1.0f};

private:
    void ComputeAngles();
    FPoint3D ScreenPointOf(const TProjectedAtom& atom);
};

class TLineMeasurement : public TObject {
public:
    static constexpr std::uint32_t kKind = 'meas';

    TLineMeasurement(TCrystalObject* crystal, const TProjectedAtom* first,
                     const TProjectedAtom* second = nullptr);
    ~TLineMeasurement() override;

    void SetSecondAtom(const TProjectedAtom* atom);
    void Draw(QPainter* painter) override;

    bool firstSet = false, secondSet = false;
    std::unique_ptr<TProjectedAtom> first, second;
    float realDistance = 0.0f;      // Å
    float projectedDistance = 0.0f; // Å
    TCrystalObject* crystal = nullptr;
    TRGBAColor textColor{0.0f, 1.0f, 0.0f, 1.0f};

private:
    FPoint3D ScreenPointOf(const TProjectedAtom& atom);
    FPoint3D ViewPointOf(const TProjectedAtom& atom);
};

// Angle in degrees between u and v; 0 when either has no length (rather
// than NaN). Single precision as the measurements store it.
float AngleBetweenDegrees(const float u[3], const float v[3]);
