#pragma once
// Crystallographic image processing of an image area: the window windows the
// area with a Hann window, transforms it and shows the power spectrum, on
// which the user defines the reciprocal lattice (tools G1, G2, RO, Refine
// Lattice); Find Motif then builds the plane-group record of the spectrum and
// lattice and opens a motif window on it. The window owns the image (the
// spectrum after construction).
#include <memory>

#include "app/window/TWindow.h"

class QPushButton;
class TCrispImageWidget;
class TImage;
class TLatticeDefineControls;

class TCrystallographicImageProcessingWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'CIPw';
    // Takes the image; shows the window.
    explicit TCrystallographicImageProcessingWindow(TImage* image);
    ~TCrystallographicImageProcessingWindow() override;

    TImage* Spectrum() const { return fImage.get(); }
    TCrispImageWidget* View() const { return fView; }
    TLatticeDefineControls* Controls() const { return fControls; }
    float Mean() const { return fMean; }
    bool CanFindMotif() const;

public slots:
    void setCurrentTool(int tool);
    void doRefineLattice();
    void doDeleteLattice();
    void doFindMotif();
    void setShowLattice(bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildForm();

    std::unique_ptr<TImage> fImage;
    QString fName;
    float fMean = 0.0f;
    TCrispImageWidget* fView = nullptr;
    TLatticeDefineControls* fControls = nullptr;
    QPushButton* fFindMotif = nullptr;
};
