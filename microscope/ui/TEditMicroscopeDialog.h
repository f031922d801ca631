#pragma once
// "Microscope Parameters": edits the microscope record it is given (the
// document's opener hands it a copy and takes it back only on OK with
// edits, so Cancel leaves the simulation's microscope as it was): voltage, aberrations, coherence, the defocus series,
// apertures and their centres (as h, k or as tilt and azimuth, each form
// rewritten as the other is typed), vibration, astigmatism, coma and the
// phase plate. The opener reads Changed() afterwards.
#include <QDialog>
#include <functional>
#include <map>

#include "crystal/model/CellGeometry.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TMicroscope;

// What the dialog needs of the simulation beside its microscope.
struct TMicroscopeDialogContext {
    const TCellGeometry* cell = nullptr;   // simulation cell for the centres; none: centres in h, k only
    float gMax = 0;                        // the specimen's g-max, 1/A (0: no limit)
    int* strongCentralBeam = nullptr;      // the simulation's flag, or none
    std::function<void()> updateDefocusRange;
    std::function<bool(TMicroscope&)> editPhasePlate;  // empty: the phase-plate editor
};

// atof-like: the longest leading number of the text, 0 when there is none.
double ReadLeadingDouble(const QString& text);

class TEditMicroscopeDialog : public QDialog {
    Q_OBJECT
public:
    TEditMicroscopeDialog(TMicroscope& microscope, const TMicroscopeDialogContext& context, QWidget* parent = nullptr);
    // A value that calls for new results was stored.
    bool Changed() const { return fChanged; }
    // Anything was stored, the name and the centres' tilts and azimuths included.
    bool Edited() const { return fChanged || fEdited; }
    QLineEdit* Field(const char* name) const;

public slots:
    void accept() override;
    void setPhasePlateState(int index);
    void editPhasePlateConfiguration();
    void selectMicroscope(int index);
    void voltage_Edited(const QString& text);
    void focusStart_Edited(const QString& text);
    void focusIncrement_Edited(const QString& text);
    void centreHK_Edited(bool aperture);
    void centreTilt_Edited(bool aperture);

private:
    void WriteFields();
    void RefreshPhasePlateBox();
    bool Fail(const char* message);

    TMicroscope& fMicroscope;
    TMicroscopeDialogContext fContext;
    bool fChanged = false;
    bool fEdited = false;
    std::map<QString, QLineEdit*> fFields;
    QComboBox* fName = nullptr;
    QComboBox* fPlate = nullptr;
    QCheckBox* fStrong = nullptr;
};
