#pragma once
// "CBED Simulation Parameters": zone axis, surface normal, incident tilt, the
// pattern's x-axis reflection, disk size, the area of the pattern to compute,
// thickness, voltage and g-max, beside a pane with the kinematical spot pattern
// of the zone on which the x-axis vector, the disk circle and the area are dragged. Edits the
// record in place on OK, refusing, naming the field, what the calculation cannot
// use; a zone typed with fractions and no tilt becomes whole numbers and a tilt.
// The beams inside the area go to the calculation. Interface thread only.
#include <QDialog>
#include <vector>

#include "crystal/model/CellGeometry.h"

struct TCBEDParameters;
struct TCBEDBeam;
class QLineEdit;
class QCheckBox;
class TCrystal;
class TCBEDDrawingPane;

class TCBEDParameterDialog : public QDialog {
    Q_OBJECT
public:
    TCBEDParameterDialog(TCBEDParameters& record, const TCrystal& crystal, std::vector<TCBEDBeam>& selectedBeams,
                         QWidget* parent);
public slots:
    void accept() override;

private slots:
    // Tilt fields to the angles theta (from the zone) and phi (from the x axis), and back.
    void tiltDirectionEdited();
    void rotationEdited();
    void zoneAxisEdited();
    void xAxisEdited();
    // The pane picked a new x axis: the tilt keeps its angles to it.
    void xAxisReflectionChanged();
    void areaChanged();
    void areaHalfWidthEdited();
    void increaseGMaxDisplay();
    void decreaseGMaxDisplay();

private:
    bool ReadTriple(const char* name, double out[4]) const;
    double Wavelength() const;
    QLineEdit* Field(const char* name) const;
    QCheckBox* Box(const char* name) const;
    // The x-axis fields after an edit; the pane's tilt.
    void ShowXAxis();
    void TiltPane(const double tilt[4]);
    void StepGMaxDisplay(float step);
    TCBEDParameters& fRecord;
    TCellGeometry fCell;
    std::vector<TCBEDBeam>& fSelected;
    TCBEDDrawingPane* fPane = nullptr;
};

// True when accepted, with the record and the beam list changed.
bool RunCBEDParameterDialog(TCBEDParameters& record, const TCrystal& crystal, std::vector<TCBEDBeam>& selectedBeams,
                            const QString& title, QWidget* parent);
