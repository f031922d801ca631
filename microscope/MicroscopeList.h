#pragma once
// The user's list of defined microscopes and the write of one of them as the
// default microscope, without the dialogs: values in the units the user sees
// (kV, Cs and Cs5 in mm, spread in A, divergence in mrad, aperture in 1/A).
#include <QString>
#include <QStringList>

class TMicroscope;

struct TMicroscopeListEntry {
    QString name = QStringLiteral("CM300");
    float voltage = 300;
    float cs = 0.6f;
    float cs5 = 0;
    float focusSpread = 20;
    float divergence = 0.15f;
    float aperture = 1.5f;
};

// An entry from the seven cells of a table row. False with a message naming
// the column when a cell is not a number, or the voltage is not positive
// (its wavelength would not be finite).
bool MicroscopeEntryFromCells(const QStringList& cells, TMicroscopeListEntry& entry, QString& error);

// The default-microscope write: the default microscope in its own units (A,
// rad) and the reconstruction microscope in the user's units (mm, mrad).
// Wavelengths are left for the users of the default microscope to update.
void WriteDefaultMicroscope(const TMicroscopeListEntry& entry, TMicroscope& defaultMicroscope,
                            TMicroscope& reconstructionMicroscope);

// The entry a default microscope shows.
TMicroscopeListEntry EntryFromMicroscope(const TMicroscope& microscope);
