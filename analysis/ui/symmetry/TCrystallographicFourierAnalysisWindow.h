#pragma once
// Crystallographic Fourier analysis of a periodic image: the window transforms
// its copy of the image (Hann window), the user marks and indexes two
// reflections and refines the lattice, Quantify Pattern takes the amplitude
// and phase of every reflection, Check Symmetries scores the 22 plane-group
// settings (amplitude and phase residuals at the best origin), a click on a
// setting lists its symmetrised reflections and shows them over the
// transform, and Create Symmetrized Motifs opens the motif window.
#include <array>
#include <memory>
#include <vector>

#include <QPoint>

#include "analysis/symmetry/ReflectionTable.h"
#include "analysis/ui/symmetry/BackgroundSteps.h"
#include "app/window/TWindow.h"

class QCheckBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TArray;
class TFourierImageWidget;
class TImage;
class TLattice;
class TLatticeDefineControls;
class TPeakList;
class TPlaneGroupAnalysisData;

class TCrystallographicFourierAnalysisWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'CFAw';
    // Takes the image copy; shows the window.
    explicit TCrystallographicFourierAnalysisWindow(TImage* image);
    ~TCrystallographicFourierAnalysisWindow() override;

    TImage* Transform() const { return fImage.get(); }
    TFourierImageWidget* View() const { return fView; }
    TLatticeDefineControls* Controls() const { return fControls; }
    const TPlaneGroupAnalysisData* AnalysisData() const { return fAnalysis.get(); }
    const TPlaneGroupAnalysisData* SymmetrizedData() const { return fSymmetrized.get(); }
    const std::vector<TFourierReflectionRow>& ReflectionRows() const { return fRows; }
    int SelectedPlaneGroup() const { return fSelected; }
    float PhaseResidual(int setting) const { return fPhaseResiduals[std::size_t(setting - 1)]; }
    float AmplitudeResidual(int setting) const { return fAmplitudeResiduals[std::size_t(setting - 1)]; }
    QPoint OriginOf(int setting) const { return fOrigins[std::size_t(setting - 1)]; }
    const TArray* ResidualMap(int setting) const { return fMaps[std::size_t(setting - 1)].get(); }
    float Mean() const { return fMean; }
    // The most symmetric setting within the residual limits
    // (MostSymmetricFittingGroup); 0 before Check Symmetries.
    int BestPlaneGroup() const;
    // The lattice the reflections were quantified on; null before Quantify Pattern.
    const TLattice* ReflectionLattice() const;
    void SelectTableRow(int row);

    bool CanQuantifyPattern() const;
    bool CanCheckSymmetries() const;
    bool CanCreateSymmetrizedMotif() const;

    void ShowInfoMessage(const char* text) override;

public slots:
    void setCurrentTool(int tool);
    void DisplayHKs();
    void CalculateResiduals();
    void planeGroupClicked(QListWidgetItem* item);
    void threeIndexClicked(bool on);
    void doRefineLattice();
    void doDeleteLattice();
    void doQuantifyPattern();
    void reset();
    void doCreateSymmetrizedMotif();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void LatticeRefined();
    void LatticeDeleted();
    void Rebuild();
    void FillPlaneGroupList();
    void ShowCell();

    std::unique_ptr<TImage> fImage;
    QString fName;
    float fMean = 0.0f;
    std::unique_ptr<TPlaneGroupAnalysisData> fAnalysis;
    std::unique_ptr<TPlaneGroupAnalysisData> fSymmetrized;
    std::array<std::unique_ptr<TArray>, 22> fMaps;
    std::array<float, 22> fPhaseResiduals{};
    std::array<float, 22> fAmplitudeResiduals{};
    std::array<QPoint, 22> fOrigins{};
    int fSelected = 1;
    std::vector<TFourierReflectionRow> fRows;
    std::unique_ptr<TPeakList> fReflectionPeaks;
    std::unique_ptr<TPeakList> fMatePeaks;
    TBackgroundRun fRun;

    TFourierImageWidget* fView = nullptr;
    TLatticeDefineControls* fControls = nullptr;
    QTableWidget* fTable = nullptr;
    QListWidget* fGroupList = nullptr;
    QPushButton *fQuantify = nullptr, *fTest = nullptr, *fCreateMotif = nullptr;
    QGroupBox* fShowPeaks = nullptr;
    QCheckBox *fShowIndices = nullptr, *fShowAnnotations = nullptr, *fShowLattice = nullptr, *fThreeIndex = nullptr;
    QRadioButton *fGrayScale = nullptr, *fBlackBody = nullptr;
};
