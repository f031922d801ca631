#pragma once
// The lattice-definition half that the windows over a power spectrum share
// (crystallographic image processing, crystallographic Fourier analysis,
// phase alignment of image stacks): the tools G1, G2 and RO, the index
// fields, Refine Lattice, Delete Lattice, Reset, Show Lattice and the cell
// labels, found in the window by their object names and wired to the view.
//
// Controls looked up (QObject names): "g1", "g2", "radius" (checkable tool
// buttons); "g1h", "g1k", "g2h", "g2k" (index fields); "radiusValue";
// "findLattice", "deleteLattice", "reset" (buttons); "showLattice" (check
// box); "aStar", "bStar", "gammaStar", "a", "b", "gamma" (cell values); for
// the crystallographic kind also "aStarLabel", "bStarLabel", "aLabel",
// "bLabel" (units) and, when the form has it, "showAnnotations". A control
// missing from the form is skipped.
//
// The main button (Find Motif, Align, Quantify Pattern) is enabled by a
// refinement and disabled by Delete Lattice. Interface thread only.
#include <memory>

#include <QObject>
#include <QString>

#include "analysis/ui/symmetry/TLatticeDefineImageWidget.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSignalMapper;
class QToolButton;
class TImage;
class TPeakList;
class TWindow;

enum class TLatticeWindowKind {
    Crystallographic, // calibrated cell, significant peaks, refined twice
    Phase,            // pixels, weighted peaks shown in the view
};

class TLatticeDefineControls : public QObject, public TLatticeDefineHost {
    Q_OBJECT
public:
    // Wires the window's controls; the window's clicked(int) reaches
    // setCurrentTool. Sets LatticeSearchRadius to half the spectrum width.
    TLatticeDefineControls(TWindow* window, TLatticeDefineImageWidget* view, TImage* spectrum,
                           TLatticeWindowKind kind, QAbstractButton* mainButton);
    ~TLatticeDefineControls() override;

    int Tool() const { return fTool; }
    TLattice* Lattice() const { return fView->Lattice(); }
    // The spectrum's scale per pixel along x and its unit (1/nm held as 1/Å).
    double Scale() const { return fScale; }
    int UnitsCode() const { return fUnits; }
    // Digits of the cell lengths shown (3 unless set).
    void SetLengthDecimals(int digits) { fLengthDecimals = digits; }
    // A refinement that finds no peaks in either search defines nothing: the
    // window keeps its cell and buttons, and the lattice from the spots stays
    // undrawn (the Fourier analysis works only on a refined lattice). The
    // rms of the second refinement is then the one logged.
    void SetRefinementMustFindPeaks(bool on) { fRefinementMustFindPeaks = on; }
    // A successful refinement disables Reset unless switched off (the
    // Fourier analysis keeps its marks resettable).
    void SetRefinementDisablesReset(bool on) { fRefinementDisablesReset = on; }
    // The peaks of the last refinement's search (the caller takes them).
    std::unique_ptr<TPeakList> TakeRefinementPeaks();
    bool CanRefineLattice() const;

    // TLatticeDefineHost
    int LatticeTool() const override { return fTool; }
    void SetLatticeTool(int tool) override { setCurrentTool(tool); }
    void MarkPlaced() override;
    void SpotPairCompleted() override;
    void RadiusPlaced(float radius) override;
    void MarksForgotten() override;

public slots:
    void setCurrentTool(int tool);
    void doRefineLattice();
    void doDeleteLattice();
    void setShowLattice(bool on);

signals:
    void latticeRefined();
    void latticeDeleted();

private:
    bool DefineLatticeFromSpots();
    void ShowParameters();
    QToolButton* ToolButton(int tool) const;

    TWindow* fWindow;
    TLatticeDefineImageWidget* fView;
    TImage* fSpectrum;
    TLatticeWindowKind fKind;
    QAbstractButton* fMain;
    QSignalMapper* fMapper = nullptr;
    int fTool = 0;
    double fScale = 1.0;
    double fYScale = 1.0;
    int fUnits = 0;
    int fLengthDecimals = 3;
    bool fRefinementMustFindPeaks = false;
    bool fRefinementDisablesReset = true;
    std::unique_ptr<TPeakList> fPeaks;

    QToolButton *fG1 = nullptr, *fG2 = nullptr, *fRadius = nullptr;
    QLineEdit *fG1h = nullptr, *fG1k = nullptr, *fG2h = nullptr, *fG2k = nullptr;
    QLabel* fRadiusValue = nullptr;
    QAbstractButton *fFindLattice = nullptr, *fDeleteLattice = nullptr, *fReset = nullptr;
    QCheckBox *fShowLattice = nullptr, *fShowAnnotations = nullptr;
    QLabel *fAStar = nullptr, *fBStar = nullptr, *fGammaStar = nullptr, *fA = nullptr, *fB = nullptr,
           *fGamma = nullptr;
    QLabel *fAStarLabel = nullptr, *fBStarLabel = nullptr, *fALabel = nullptr, *fBLabel = nullptr;
};
