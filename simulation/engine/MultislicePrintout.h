#pragma once
// The text report of a potential run (".p_prnt") or an exit-wave run
// (".m_prnt") beside the document: the zone-axis cell, then whatever the run
// adds (settings, per slice, at the end). One report per run, opened by the
// run that writes it (TSimulation::CreatePotentialPrintout and
// CreateMultislicePrintout); header lines go to the log as well. Interface or
// worker thread, one at a time.
#include <functional>

#include <QFile>
#include <QString>

class TSimulation;

class TMultislicePrintout {
public:
    // Creates (truncates) the report with that suffix and writes the
    // specimen's printout into it; false with "You do not have the
    // permission to modify existing file " (path) or "Error creating the
    // file " (file name).
    bool Open(TSimulation& sim, const QString& suffix, QString& error);
    bool IsOpen() const { return fFile.isOpen(); }
    void Close() { fFile.close(); }
    // To the file and the log.
    void Both(const QString& text);
    void File(const QString& text);

private:
    QFile fFile;
    std::function<void(const QString&)> fLog;
};

// The settings block both kinds of run share.
struct TPrintoutSettings {
    QString sliceLines;    // the slice-thickness line(s), each starting with "\n"
    int outputThicknesses = 1;
    int totalSlices = 0;
    bool layered = false;  // reflections as " [h,k,l]" on one line; the slice count only for a series
};

// From "This is output from the multislice calculation for" to the slice count.
void WritePrintoutSettings(TMultislicePrintout& printout, const TSimulation& sim, const TPrintoutSettings& settings);
