#pragma once
// Viewing Options: how a new view of a specimen's structure is built (the crystal
// unit cell, the specimen unit cell with 001 along the beam, or an extended
// cross-section of a given width and height) and the direction it is seen along,
// as a crystal direction uvw or a plane normal hkl. The opener fills the record,
// sets the title and runs the dialog; the record changes on OK only.
// Interface thread only.
#include <QDialog>

#include "core/ValueTypes.h"

struct TViewingOptions {
    enum : int { kCrystalCell = 0, kCrossSection = 1, kSpecimenCell = 2 };
    int viewKind = kSpecimenCell;
    TVector direction{0, 0, 1, 0};   // u v w (or h k l); the fourth component is kept
    float width = 50.0f;             // A, extended cross-section
    float height = 50.0f;
    float drawingValue = 0.0f;       // carried through for the opener
    float magnification = 0.7f;      // carried through for the opener
    bool planeNormal = false;        // true: direction holds h k l
};

class TDrawUnitCellDialog : public QDialog {
    Q_OBJECT
public:
    TDrawUnitCellDialog(TViewingOptions* options, QWidget* parent);
public slots:
    void accept() override;
    void viewEdited(const QString& text);
    void on_viewDirectionHKL_toggled(bool on);
    void on_viewDirectionUVW_toggled(bool on);

private:
    TViewingOptions* fOptions;
};

// Runs the dialog titled title on options; true when accepted (options written).
bool RunViewingOptionsDialog(TViewingOptions& options, const QString& title, QWidget* parent);
