#pragma once
// The window of "Align Using Fourier Phases...": the power spectrum of the
// stack's current image (Hann window, zero frequency removed), on which the
// user marks two spots with G1 and G2, types their indices, may limit the
// reflections with the radius tool RO, and refines the lattice to the peaks
// at its points. Align Stack then measures the drift of every image by the
// phases of the chosen reflections and shows a new, aligned stack. The stack
// it was opened on is never changed; the alignment can be repeated with
// another choice of reflections.
#include <memory>

#include "analysis/phasealign/PhaseStackAlignment.h"
#include "app/window/TWindow.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class TImage;
class TImageStack;
class TLatticeDefineControls;
class TPhaseAlignImageWidget;

class TPhaseAlignImageStackWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'PAlw';

    explicit TPhaseAlignImageStackWindow(TImageStack& stack);
    ~TPhaseAlignImageStackWindow() override;

    // 0 none, 1 G1, 2 G2, 3 RO.
    int CurrentTool() const;
    // The refined lattice as the alignment reads it (a*, b* in spectrum
    // pixels, the radius of RO when placed); zeros without a lattice.
    TPhaseAlignLattice Lattice() const;
    bool HasLattice() const;
    // Align Stack's rule: a refined lattice.
    bool CanAlign() const;
    TImage* Spectrum() const { return fSpectrum.get(); }
    TPhaseAlignType AlignmentType() const { return fType; }

public slots:
    void setCurrentTool(int tool);
    void doRefineLattice();
    void doDeleteLattice();
    void doAlignImageStack();
    void setShowLattice(bool on);
    void setAlignmentType();

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildForm();

    // A copy of the stack: the stack's own window may close first.
    std::unique_ptr<TImageStack> fSource;
    std::unique_ptr<TImage> fSpectrum; // the current image's transform, shown
    TPhaseAlignType fType = TPhaseAlignType::UnitReflections;
    TPhaseAlignImageWidget* fView = nullptr;
    TLatticeDefineControls* fControls = nullptr;
    QPushButton* fAlign = nullptr;
    QCheckBox *fShowPeaks = nullptr, *fReportDetails = nullptr;
    QRadioButton *fUnit = nullptr, *fStrong = nullptr, *fAll = nullptr;
};

// Installs the window behind the stack menu's "Align Using Fourier Phases...".
void InstallPhaseAlignStackWindow();
