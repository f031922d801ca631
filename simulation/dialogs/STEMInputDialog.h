#pragma once
// Calculate STEM Images: the probe (focus, sampling, window, semi-angle,
// astigmatism and coma) with a live preview of its intensity, the detector,
// the output image, the specimen (scan increment, slices, frozen phonons,
// partial occupancy, extension) and the kind of scan with its region in
// cell fractions. Probe and aberration fields write the record as they
// change (the preview follows); the rest is written on OK, which refuses
// values that would make the run empty or endless and names the field.
// Interface thread only.
#include <memory>
#include <vector>

#include <QDialog>

#include "core/TListener.h"
#include "simulation/stemcbed/TSTEMParameters.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TArray;
class TSpecimen;
class CCrystal;
class CCrystalWidget;
class TGraphWidget;

class TSTEMInputDialog : public QDialog, public TListener {
    Q_OBJECT
public:
    TSTEMInputDialog(TSTEMParameters& settings, QWidget* parent);
    ~TSTEMInputDialog() override;

    // The scan region marked on the crystal display ('SRct' area, 'SLin'
    // line, 'SPnt' probe point) becomes the region fields in cell fractions.
    bool HandleMessage(TMessage* message) override;

    // The record's defaults at every opening, from the microscope part:
    // focus -sqrt(Cs lambda) (0 for Cs < 0), probe angle 1.41 (|lambda/Cs|)^(1/4)
    // (kept when Cs is 0), inner angle 1000 lambda / 0.45 (mrad).
    static void ApplyOpeningDefaults(TSTEMParameters& settings);

public slots:
    void accept() override;
    // Recomputes the probe on a square grid and shows it.
    void UpdateProbePreview();
    // The middle row of the shown probe as a graph under it.
    void UpdateProbeProfile(const std::vector<double>& shown, int N);
    // The complex probe, as computed (not as shown), in an image window of its own.
    void CreateProbeImage();
    void RefreshImageSize();
    // The specimen, extended to the thickness and the repeats asked for, as
    // an external simulator's ".xyz" file beside the document.
    Q_INVOKABLE void createPrismaticInputFile();

protected:
    // The tilt-series form: an area scan with a fixed detector over the
    // whole cell, no scan kind, line, extension or external file.
    TSTEMInputDialog(TSTEMParameters& settings, QWidget* parent, bool tiltSeries);

private:
    // A kind of scan picked by its radio button or tool (or at opening): the
    // detector box as the kind starts it, then the mode itself.
    void EnterMode(int mode);
    // The region, groups, tools and image size of the mode; the detector box
    // is left as it is (a re-sliced specimen comes back here).
    void SetMode(int mode);
    // Area scan: "Dynamic" as the record has it; line scan: cleared; a probe
    // propagation leaves it. The aperture edits follow.
    void DetectorForMode(int mode);
    // Brings the scanned specimen's sub-slicing in line with "Subslice
    // Potential" (frozen phonons always sub-slice it).
    void setSubslicePotential();
    void SubSliceSpecimen(bool on);
    // A new model of the scanned specimen on the display; the mode's default
    // mark and the image size follow.
    void RebuildCrystalModel();
    void ShowEachRule();
    // The aperture edits and their spacings are typed only when the calculation is not dynamic.
    void DetectorRule();
    // The kept probe as the kind picked, flipped top to bottom, and its profile.
    void ShowProbe();
    // The lattice spacing (A) that scatters to the detector angle, as "%.2f".
    void ShowApertureSpacing(QLabel* label, double milliradians) const;
    bool StoreFields(QString& error);
    // The display's marker of the mode's kind, in cell fractions, into the region fields.
    void TakeRegionFromDisplay(int mode);

    // The specimen the scan runs on: a copy of the simulation's, cut again
    // as a complete 3D-periodic cell when its potential is sub-sliced (a
    // cell periodic in projection only cannot be cut into slices). Handed
    // to the run on OK.
    std::shared_ptr<TSpecimen> fSpecimen;
    bool fTiltSeries = false;
    // The specimen drawn for marking the region; the display shows it.
    std::unique_ptr<CCrystal> fCrystalModel;
    CCrystalWidget* fCrystalDisplay = nullptr;
    QToolButton *fPointerTool = nullptr, *fAreaTool = nullptr, *fLineTool = nullptr;
    int fToolAtOpening = 0;

    TSTEMParameters& fSettings;
    float fWavelength = 0;
    int fProbeKind = 0;  // 0 intensity, 1 real, 2 imaginary, 3 amplitude, 4 phase
    std::unique_ptr<TArray> fProbe;  // the last probe computed; the kinds are shown from it
    QSpinBox* fFocus = nullptr;
    QDoubleSpinBox* fProbeSampling = nullptr;
    QSpinBox* fSamplingPoints = nullptr;
    QDoubleSpinBox* fProbeAngle = nullptr;
    QSpinBox *fTwoFold = nullptr, *fTwoFoldAngle = nullptr, *fThreeFold = nullptr, *fThreeFoldAngle = nullptr,
             *fComa = nullptr, *fComaAngle = nullptr;
    QLineEdit *fScanIncrement = nullptr, *fNumSlices = nullptr, *fNumConfigurations = nullptr,
              *fExtendWide = nullptr, *fExtendHigh = nullptr, *fInner = nullptr, *fOuter = nullptr,
              *fOversampleValue = nullptr, *fPointSpread = nullptr;
    QLineEdit *fLeft = nullptr, *fTop = nullptr, *fRight = nullptr, *fBottom = nullptr;
    QLineEdit *fStartX = nullptr, *fStartY = nullptr, *fEndX = nullptr, *fEndY = nullptr;
    QCheckBox* fSegments = nullptr;
    QCheckBox* fBatchLines = nullptr;
    QCheckBox *fOversample = nullptr, *fDynamic = nullptr, *fSubslice = nullptr, *fPartial = nullptr,
              *fShowEach = nullptr;
    QGroupBox *fFrozen = nullptr, *fExtend = nullptr, *fArea = nullptr, *fLine = nullptr;
    QRadioButton *fAreaScan = nullptr, *fLineScan = nullptr, *fPropagation = nullptr;
    QCheckBox* fRadial = nullptr;
    TGraphWidget* fProfile = nullptr;
    QLabel *fProbeDisplay = nullptr, *fProbeRadius = nullptr, *fMaxAngle = nullptr, *fImageWidth = nullptr,
           *fImageHeight = nullptr, *fExtensionNote = nullptr;
    QLabel *fProfileWidth1 = nullptr, *fProfileWidth2 = nullptr, *fImageSampling = nullptr,
           *fInnerSpacing = nullptr, *fOuterSpacing = nullptr;
};

// "STEM Tilt Series Input Parameters": the settings a STEM tilt series uses.
class TSTEMTomographyInputDialog : public TSTEMInputDialog {
    Q_OBJECT
public:
    TSTEMTomographyInputDialog(TSTEMParameters& settings, QWidget* parent);
};

// Runs the dialog on the record; true when accepted with the record written.
bool RunSTEMTomographyDialog(TSTEMParameters& settings, QWidget* parent);
bool RunSTEMInputDialog(TSTEMParameters& settings, const QString& title, QWidget* parent);
