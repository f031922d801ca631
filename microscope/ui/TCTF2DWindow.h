#pragma once
// The two-dimensional transfer-function window: a sandbox copy of a
// microscope whose map (real or imaginary part, or damping envelopes; linear
// or for a beam pair) follows every control at once. "Create Image" turns the
// map into an ordinary calibrated image; "Non-linear Analysis" opens the pair
// window on the current simulation.
#include "app/window/TWindow.h"
#include "core/ui/ControlMapper.h"
#include "microscope/CTFMap.h"
#include "microscope/TMicroscope.h"

#include <map>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCTFDrawingSurface;
class TCTFImageWidget;

class TCTF2DWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'ctf2';

    explicit TCTF2DWindow(const TMicroscope* microscope);
    ~TCTF2DWindow() override;

    const TMicroscope& Microscope() const { return fMicroscope; }
    const TCTFMap& Map() const { return fMap; }
    const TCTFMapOptions& Options() const { return fOptions; }
    QString FrequencyText() const;
    QString Problem() const { return fProblem; }
    // The form's controls by their indexes (voltage step 1 ... cs5 step 36).
    TControlMapper& Controls() { return fControls; }

public slots:
    void voltageChanged(double v);
    void phasePlateValueChanged(double v);
    void focusChanged(double v);
    void csChanged(double v);
    void cs5Changed(double v);
    void divChanged(double v);
    void deltaChanged(double v);
    void astigmatismChanged(double v);
    void threeFoldAstigmatismChanged(double v);
    void comaChanged(double v);
    void astigmatismAngleChanged(double v);
    void astigmatism3AngleChanged(double v);
    void comaAngleChanged(double v);
    void gmaxChanged(double v);
    void displayRealPart();
    void displayImaginaryPart();
    void displayDamping();
    void changeModulusSquare(bool on);
    void nonLinearDamping(bool on);
    void editG1G2Angle(const QString& text);
    void selectControl(int index);
    void createImage();
    void nonLinearAnalysis();

private:
    void Refresh();
    void MapControls();
    QDoubleSpinBox* AddValue(class QGridLayout* grid, int row, const char* name, const QString& label, double lo,
                             double hi, int decimals, double step, const QString& stepText, double value,
                             const char* stepName);

    TControlMapper fControls;
    TMicroscope fMicroscope;
    TCTFMap fMap;
    TCTFMapOptions fOptions;
    TCTFImageWidget* fView = nullptr;
    TCTFDrawingSurface* fProfile = nullptr;
    QLabel* fFrequency = nullptr;
    QLabel* fProblemLabel = nullptr;
    QLineEdit* fAngle = nullptr;
    QPushButton* fNonLinearButton = nullptr;
    QString fProblem;
};
