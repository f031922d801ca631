#pragma once
// "Kinematical CBED Pattern Options": zone axis and x-axis, the beam tilt in three
// linked forms, camera length, voltage, disk radius, reflection limits, labels and
// colours of a kinematical CBED pattern. OK refuses, naming the field, a value the
// pattern cannot be drawn with and writes nothing then; the Kikuchi and d-spacing
// boxes, the colour choices' flags and "Reset to Initial Zone" act on the pattern at
// once. Interface thread only.
#include "diffraction/ui/PatternOptionsDialog.h"

class TKCBEDPatternOptionsDialog : public TPatternOptionsDialog {
    Q_OBJECT
public:
    TKCBEDPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent);
    void SetupDialog();
    // Every field into the pattern, the wavelength, the table and the orientation;
    // false with the message of the first refused value, the pattern untouched.
    bool ApplyToPattern(QString* message);

public slots:
    void accept() override;

private slots:
    void zoneAxisChanged(const QString& text);
    void changeSpotColor(QColor c);
    void changeLineColor(QColor c);
    void changeTextColor(QColor c);
    void changeCBEDLineColor(QColor c);
    void changeWindowColor(QColor c);
    void resetZoneAxis();
    void tiltDirectionEdited(const QString& text);
    void rotationEdited(const QString& text);
    void rotationXYEdited(const QString& text);

private:
    void ClearRotations();
    void ShowTilt();
    void ShowRotations();
    void ShowAngles();
    void ReadTriple(const char* h, const char* k, const char* l, double out[4]) const;

    TRGBAColor spotColor{0, 0, 0, 1}, lineColor{0, 0, 0, 1}, textColor{0, 0, 0, 1}, windowColor{0, 0, 0, 1},
        cbedLineColor{0, 0, 0, 1};
    double zoneAxis[4] = {0, 0, 1, 0};
    double xAxis[4] = {0, 0, 0, 0};
    double tiltDirection[4] = {0, 0, 0, 0};
    double rotationTheta = 0, rotationPhi = 0, rotationX = 0, rotationY = 0;
    double initialZone[4] = {0, 0, 1, 0};
    bool orientationEdited = false;
};
