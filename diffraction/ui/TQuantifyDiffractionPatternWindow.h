#pragma once
// The window in which a user quantifies an experimental diffraction pattern:
// mark and index three spots, find the reciprocal lattice, search and measure
// the spot at every lattice point, then test the reflections against the 22
// plane-group settings, list them symmetrised or paint a symmetrised pattern.
// It works on its own copy of the image.
#include <memory>

#include "app/window/TWindow.h"
#include "peaks/SpotMeasurementOptions.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSignalMapper;
class QToolButton;
class TDiffractionImageWidget;
class TImage;
class TLattice;
class TPeakList;
class TPlaneGroupAnalysisData;

class TQuantifyDiffractionPatternWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'QDfP';
    explicit TQuantifyDiffractionPatternWindow(const TImage& source);
    ~TQuantifyDiffractionPatternWindow() override;

    int CurrentTool() const { return fCurrentTool; }
    TPeakList* PeakList() const { return fPeaks.get(); }
    TImage* AverageMotif() const { return fAverageMotif.get(); }
    TImage* PatternImage() const { return fImage.get(); }
    TDiffractionImageWidget* View() const { return fView; }
    TPlaneGroupAnalysisData* Reflections() const { return fReflections.get(); }
    TSpotMeasurementOptions& Options() { return fOptions; }
    int PlaneGroup() const { return fPlaneGroup; }
    float Threshold() const { return fThreshold; }
    void EnableFindLattice();

    // The reflection record from the peaks and the lattice (Friedel completion on).
    void ExtractReflections();
    bool RefineLatticeFromMarkedSpots();
    void FindDiffractionPeaks();
    float ReadThreshold() const;
    void CreateSymmetrizedPattern();

public slots:
    void setCurrentTool(int tool);
    void doExtractCenteredImage();
    void doRefineLattice();
    void doDeletePeaks();
    void doDeleteLattice();
    void doFindPeaks();
    void doCreateNewPattern();
    void doShowAveragePeak();
    void setMeasurementMethod(int index);
    void setMeasurementCriteria(int index);
    void setShowPeaks(bool on);
    void setUseAllPeaks(bool on);
    void setShowLattice(bool on);
    void setPlaneGroup(int index);
    void showExpertSettings();
    void SymmetrizeReflections();
    void CalculateAmplitudeResidual();

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildForm();
    void SetPeakStageEnabled(bool on);
    void ShowMotif(const TImage& motif);
    QToolButton* ToolButton(int tool) const;

    QSignalMapper* fToolMapper = nullptr;
    int fCurrentTool = 0;
    float fThreshold = 0.75f;
    std::int16_t fPlaneGroup = 1;
    bool fShowLattice = true;
    bool fShowPeaks = true;
    bool fShowAveragePeak = false;
    std::unique_ptr<TPeakList> fPeaks;
    std::unique_ptr<TPlaneGroupAnalysisData> fReflections;
    std::unique_ptr<TImage> fImage;
    std::unique_ptr<TImage> fAverageMotif;
    QString fImageName;
    TSpotMeasurementOptions fOptions;

    TDiffractionImageWidget* fView = nullptr;
    QToolButton *fG1 = nullptr, *fG2 = nullptr, *fG3 = nullptr, *fAddPeak = nullptr, *fDeletePeak = nullptr;
    QLineEdit *fIndex[6] = {}, *fThresholdEdit = nullptr;
    QLabel *fAStar = nullptr, *fBStar = nullptr, *fGammaStar = nullptr, *fA = nullptr, *fB = nullptr,
           *fGamma = nullptr;
    QPushButton *fFindLattice = nullptr, *fExtract = nullptr, *fDeleteLattice = nullptr, *fExpert = nullptr,
                *fFindPeaks = nullptr, *fDeleteSpots = nullptr, *fTestSymmetry = nullptr,
                *fQuantifyPattern = nullptr, *fCreatePattern = nullptr;
    QCheckBox *fShowLatticeBox = nullptr, *fShowAveragePeakBox = nullptr, *fShowPeaksBox = nullptr,
              *fUseAllPeaks = nullptr, *fUseFriedel = nullptr, *fCentered = nullptr;
    QComboBox *fSymmetry = nullptr, *fMethod = nullptr, *fCriteria = nullptr;
    QGroupBox* fQuantifyGroup = nullptr;
};

// Items of a combo box counted from 1; nothing happens for an item that is not there.
void EnableComboBoxItem(QComboBox* box, int n);
void DisableComboBoxItem(QComboBox* box, int n);
void SetComboBoxItemText(QComboBox* box, int n, const QString& text);

// The 22 entries of the plane-group list, by number - 1.
extern const char* const kPlaneGroupListEntries[22];
