#pragma once
// How a crystal window draws its crystal: the view direction as [uvw] or as
// the normal of (hkl), the cells along a, b and c, and optionally one lattice
// plane with the atoms on one side hidden. Works on a settings record; the
// window applies it. Fractional directions are kept; plane indices are whole
// numbers. OK refuses a zero direction or plane. Interface thread only.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TCrystal;

struct TViewCrystalSettings {
    std::uint8_t fourIndexEntry = 0;
    std::uint8_t hexagonalAxes = 0;
    double direction[4] = {0, 0, 1, 0};
    double fourIndexDirection[4] = {0, 0, 0, 0};
    std::int16_t cellsA = 1, cellsB = 1, cellsC = 1;
    std::uint8_t directionIsPlaneNormal = 0;
    std::uint8_t drawPlane = 0;
    double planeIndices[4] = {1, 0, 0, 0};
    std::uint8_t hideAtomsInside = 0;
    std::uint8_t hideAtomsOutside = 0;
};

class TViewCrystalDialog : public QDialog {
    Q_OBJECT
public:
    TViewCrystalDialog(TViewCrystalSettings* settings, QWidget* parent = nullptr);
    void LoadSettings();
    void StoreSettings();

public slots:
    void on_viewDirectionHKL_toggled(bool on);
    void on_viewDirectionUVW_toggled(bool on);
    void zoneAxisChanged(const QString& text);
    void planeIndiciesEdited(const QString& text);
    void accept() override;

private:
    TViewCrystalSettings* fSettings;
    QRadioButton* fUVW = nullptr;
    QRadioButton* fHKL = nullptr;
    QLineEdit* fCells[3] = {};
    QLineEdit* fDirection[4] = {}; // viewUH, viewVK, viewTI, viewWL
    QLabel* fCaptions[4] = {};
    QCheckBox* fViewPlane = nullptr;
    QLineEdit* fPlane[3] = {};
    QCheckBox* fHideOutside = nullptr;
    QCheckBox* fHideInside = nullptr;
    QRadioButton* fThree = nullptr;
    QRadioButton* fFour = nullptr;
};

// The settings record of a crystal as it is drawn now, and applied back (cell
// counts judged by the crystal first; false with an alert when they cannot be drawn).
TViewCrystalSettings ViewSettingsOf(const TCrystal& crystal);
bool ApplyViewSettings(TCrystal& crystal, TViewCrystalSettings settings);
