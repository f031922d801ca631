#pragma once
// The text report of an exit-wave run (".m_prnt" beside the document): the
// zone-axis cell, the run's settings, and whatever the run adds per slice or
// at the end. One report per run, opened by the run that writes it; header
// lines go to the log as well. Interface or worker thread, one at a time.
#include <functional>

#include <QFile>
#include <QString>

class TSimulation;

class TMultislicePrintout {
public:
    // Creates (truncates) the report; false with "You do not have the
    // permission to modify existing file " or "Error opening the file ".
    bool Open(TSimulation& sim, QString& error);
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
