#include "script/interpreter/TScriptMicroscope.h"

TScriptMicroscope::TScriptMicroscope()
{
    objectiveApertureOuter = 2.5f;
}

TScriptMicroscope::TScriptMicroscope(const TMicroscope& microscope) : TMicroscope(microscope)
{
    objectiveApertureOuter = 2.5f;
}

TScriptMicroscope::TScriptMicroscope(const TScriptMicroscope& other)
    : TMicroscope(other), fWidth(other.fWidth), fHeight(other.fHeight), fDx(other.fDx), fDy(other.fDy),
      fLensMark(other.fLensMark), fTableMark(other.fTableMark)
{
    auto copy = [](const std::unique_ptr<TArray>& a) { return a ? std::make_unique<TArray>(*a) : nullptr; };
    fG2 = copy(other.fG2);
    fG3 = copy(other.fG3);
    fG4 = copy(other.fG4);
    fAzimuth = copy(other.fAzimuth);
    fMask = copy(other.fMask);
    fPlate = copy(other.fPlate);
    fChi = copy(other.fChi);
    fLens = copy(other.fLens);
}

TScriptMicroscope::~TScriptMicroscope() = default;

float TScriptMicroscope::SetVoltage(float kilovolts)
{
    if (kilovolts == voltage)
        return interactionConstant;
    fLensMark = true;
    return TMicroscope::SetVoltage(kilovolts);
}
