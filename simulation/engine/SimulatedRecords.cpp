/*
 * Constructs the records attached to simulated pictures and sets the kind code for those that have
 * one. Printing a potential, exit wave or weak-phase record runs the base class print first and
 * then refreshes the control window through a hook, so this code does not call the window
 * directly.
 */
#include "simulation/engine/SimulatedRecords.h"

#include <QByteArray>

#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "simulation/engine/LiveImage.h"

namespace SimulatedRecordsHelpers {

// The image control window follows the owning image (not for one-row images).
void RefreshControlWindow(TObjectInfo& info)
{
    // The cast gives null when there is no owner or it is not a TImage, and then nothing is
    // refreshed. The hook may also be unset.
    auto* image = dynamic_cast<TImage*>(info.GetOwner());
    if (image && image->Height() != 1 && ImageWindowHooks().updateControlWindow)
        ImageWindowHooks().updateControlWindow(image, true);
}

} // namespace SimulatedRecordsHelpers

TDiffractoGramInfo::TDiffractoGramInfo(const char* name, int i, float t) : TObjectInfo(name), index(i), thickness(t)
{
    SetKind(kRecordDiffractogram);
}

TPotentialInfo::TPotentialInfo(int i, float v) : TObjectInfo("Projected Potential"), index(i), value(v)
{
    SetKind(kRecordPotential);
}

void TPotentialInfo::PrintToLog()
{
    TObjectInfo::PrintToLog();
    SimulatedRecordsHelpers::RefreshControlWindow(*this);
}

TExitWaveInfo::TExitWaveInfo(const char* name, int i, float t) : TObjectInfo(name), index(i), thickness(t)
{
    SetKind(kRecordExitWave);
}

void TExitWaveInfo::PrintToLog()
{
    TObjectInfo::PrintToLog();
    SimulatedRecordsHelpers::RefreshControlWindow(*this);
}

// The name is built from the same numbers as the fields, but LiveRecordName takes focus before
// thickness, the reverse of this constructor.
TImageInfo::TImageInfo(int i, float t, float f)
    : TObjectInfo(LiveRecordName(kRecordImage, kLiveImage, i, f, t).toUtf8().constData()),
      index(i), thickness(t), focus(f)
{
    SetKind(kRecordImage);
}

// Sets no kind, so the record keeps the one the base class gives it.
TWPOObjectInfo::TWPOObjectInfo(const char* name) : TObjectInfo(name) {}

void TWPOObjectInfo::PrintToLog()
{
    TObjectInfo::PrintToLog();
    SimulatedRecordsHelpers::RefreshControlWindow(*this);
}
