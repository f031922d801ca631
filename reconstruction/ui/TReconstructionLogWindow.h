#pragma once
// The text window a Gerchberg-Saxton run opens on its parameter file: it
// keeps its own copy of the run's record and shifts, and saving it writes
// the parameter file (from the record, not from the edited text) that a
// later reconstruction reads back as its series.
#include <vector>

#include "app/log/TextWindow.h"
#include "core/ValueTypes.h"
#include "fileformats/open/TIERecord.h"

class TReconstructionLogWindow : public TTextWindow {
    Q_OBJECT
public:
    // The path of the parameter file; shifts: one per image or null.
    TReconstructionLogWindow(const QString& path, const TIERecord& record, const std::vector<FPoint>* shifts);
    const TIERecord& Record() const { return fRecord; }
    const std::vector<FPoint>& Shifts() const { return fShifts; }
    bool ConfirmClose() override;

public slots:
    bool fileSave() override;
    bool fileSaveAs() override;

private:
    bool AskPath();
    TIERecord fRecord;
    std::vector<FPoint> fShifts;
};
