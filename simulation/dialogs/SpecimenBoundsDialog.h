#pragma once
// "Change Specimen Bounding Volume": the box (edges A, B, C along the specimen's x, y,
// z, centred on its cell) that bounds the crystal cut for the simulation, and two
// rotations of the crystal inside it. The box lengths become the specimen's fixed
// bounds and its bound factors the same box as fractions of the unbounded extents,
// so reopening shows what was stored. Nothing is written before OK; Export Unit
// Cell... writes the boxed cell of a copy to a file.
// Interface thread only.
#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class CCrystalWidget;
class TBoundsCrystal;
class TSimulationDocument;
class TSpecimen;

class TChangeSpecimenBoundsDialog : public QDialog {
    Q_OBJECT
public:
    TChangeSpecimenBoundsDialog(TSimulationDocument& doc, QWidget* parent);
    ~TChangeSpecimenBoundsDialog() override;
    // The view of the specimen's atoms in their box; null without a specimen.
    TBoundsCrystal* BoundsCrystal() const { return fBoundsCrystal; }
    // Checks the box and stores it; false with a message and the specimen untouched.
    bool Commit(QString& error);
    bool Changed() const { return fChanged; }
public slots:
    void applyBounds();
    void resetAxes();
    // Writes the cell the box would make to a structure file; the document stays as it is.
    void exportUnitCell();
    // Turns the view, box and all, by -90 degrees about the viewing axis; nothing is stored.
    void rotate90Degrees();
    void viewALongA();
    void viewAlongB();
    void viewAlongC();
    // The view's mouse tools; each shows its hint in the information line.
    void selectPointerTool();
    void selectHandTool();
    void selectRotateTool();
    void selectZoomTool();
    void selectMeasureTool();
    void valueChangedRotationX(double value);
    void valueChangedRotationY(double value);
    void accept() override;
private:
    bool ReadBox(double box[3], QString& error) const;
    // The view's box follows the box lengths, fitted to the view again.
    void ShowBox(const double box[3]);
    void ShowHint(const char* text);
    TSimulationDocument& fDoc;
    TSpecimen* fSpecimen = nullptr;
    double fExtents[3] = {0, 0, 0};
    double fShownBox[3] = {0, 0, 0};
    float fRotationX = 0, fRotationY = 0;
    bool fChanged = false;
    CCrystalWidget* fView = nullptr;
    QLabel* fInfo = nullptr;
    TBoundsCrystal* fBoundsCrystal = nullptr; // owned
};
