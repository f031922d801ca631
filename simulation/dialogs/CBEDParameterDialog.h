#pragma once
// "CBED Simulation Parameters": zone axis, surface normal, incident tilt,
// the pattern's x-axis reflection, disk size, the area of the pattern to
// compute, thickness, voltage and g-max. Edits the record in place on OK;
// refuses, naming the field, what the calculation cannot use. The drawn
// kinematical pattern the user picks spots on is not part of this form yet:
// the x axis, disk radius and area are typed. Interface thread only.
#include <QDialog>
#include <vector>

#include "crystal/model/CellGeometry.h"

struct TCBEDParameters;
struct TCBEDBeam;
class QLineEdit;
class QCheckBox;

class TCBEDParameterDialog : public QDialog {
    Q_OBJECT
public:
    TCBEDParameterDialog(TCBEDParameters& record, const TCellGeometry& cell, std::vector<TCBEDBeam>& selectedBeams,
                         QWidget* parent);
public slots:
    void accept() override;

private slots:
    // Tilt fields to the angles theta (from the zone) and phi (from the x axis), and back.
    void tiltDirectionEdited();
    void rotationEdited();

private:
    bool ReadTriple(const char* name, double out[4]) const;
    double Wavelength() const;
    QLineEdit* Field(const char* name) const;
    TCBEDParameters& fRecord;
    TCellGeometry fCell;
    std::vector<TCBEDBeam>& fSelected;
};

// True when accepted, with the record and the beam list changed.
bool RunCBEDParameterDialog(TCBEDParameters& record, const TCellGeometry& cell,
                            std::vector<TCBEDBeam>& selectedBeams, const QString& title, QWidget* parent);
