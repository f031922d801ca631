#pragma once
// The window of "Align Using Fourier Phases...": the power spectrum of the
// stack's current image (Hann window, zero frequency removed), on which the
// user marks the spots of a* (tool G1) and b* (tool G2); Refine Lattice fits
// both to the spots of the lattice and enables Align Stack, which measures the
// drift of every image by the phases of the chosen reflections and shows a
// new, aligned stack. The stack it was opened on is never changed; the
// alignment can be repeated with another choice of reflections.
#include <memory>

#include "analysis/phasealign/PhaseStackAlignment.h"
#include "app/window/TWindow.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class TArray;
class TImage;
class TImageStack;
class TPhaseAlignSpectrumWidget;

class TPhaseAlignImageStackWindow : public TWindow {
    Q_OBJECT
public:
    explicit TPhaseAlignImageStackWindow(TImageStack& stack);
    ~TPhaseAlignImageStackWindow() override;

    // 0 none, 1 G1 (a*), 2 G2 (b*).
    int CurrentTool() const { return fTool; }
    // a* or b* from the spot nearest a pixel of the spectrum, as a press of
    // the G1 or G2 tool sets it.
    void MarkSpot(int tool, QPoint pixel);
    const TPhaseAlignLattice& Lattice() const { return fLattice; }
    bool HasLattice() const { return fHasA && fHasB; }
    bool CanAlign() const { return fRefined; }
    TImage* Spectrum() const { return fSpectrum.get(); }
    TPhaseAlignType AlignmentType() const { return fType; }
    // The reflections of the last refinement or alignment, for the markers.
    const std::vector<TPhaseAlignReflection>& FoundPeaks() const { return fPeaks; }
    bool ShowPeaks() const;
    bool ShowLattice() const;

public slots:
    void setCurrentTool(int tool);
    void doRefineLattice();
    void doDeleteLattice();
    void doAlignImageStack();
    void setAlignmentType();

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateLatticeLabels();

    // A copy of the stack: the stack's own window may close first.
    std::unique_ptr<TImageStack> fSource;
    std::unique_ptr<TImage> fSpectrum;   // power spectrum shown
    std::unique_ptr<TArray> fTransform;  // the current image's, for refinement
    TPhaseAlignLattice fLattice;
    bool fHasA = false, fHasB = false, fRefined = false;
    int fTool = 0;
    TPhaseAlignType fType = TPhaseAlignType::UnitReflections;
    std::vector<TPhaseAlignReflection> fPeaks;
    TPhaseAlignSpectrumWidget* fView = nullptr;
    QToolButton *fG1 = nullptr, *fG2 = nullptr;
    QLabel *fAStar = nullptr, *fBStar = nullptr, *fReal = nullptr;
    QPushButton *fRefine = nullptr, *fDelete = nullptr, *fAlign = nullptr;
    QCheckBox *fShowLattice = nullptr, *fShowPeaks = nullptr, *fReportDetails = nullptr;
    QRadioButton *fUnit = nullptr, *fStrong = nullptr, *fAll = nullptr;
};

// Installs the window behind the stack menu's "Align Using Fourier Phases...".
void InstallPhaseAlignStackWindow();
