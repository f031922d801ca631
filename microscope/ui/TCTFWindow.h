#pragma once
// The transfer-function window: the curve of its own copy of a microscope
// with spin boxes (editable steps) for focus, Cs, Cs5, divergence, spread and
// voltage, and the curve's style and options. Never writes back.
#include "app/window/TWindow.h"
#include "microscope/TMicroscope.h"

#include <array>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class TColorButton;
class TCTFDrawingWidget;

class TCTFWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'dctf';

    explicit TCTFWindow(const TMicroscope& microscope);
    ~TCTFWindow() override;

    const TMicroscope& Microscope() const { return fMicroscope; }
    // Takes the lens of another microscope (the live control's) into the boxes.
    void FollowLens(const TMicroscope& lens);
    TCTFDrawingWidget* Graph() const { return fGraph; }

public slots:
    void enableLabelGVectors(bool on);
    void updateFocus(double value);
    void updateCs(double value);
    void updateCs5(double value);
    void updateDivergence(double value);
    void updateDelta(double value);
    void updateVoltage(double value);
    void setFocusStep(const QString& text);
    void setCsStep(const QString& text);
    void setCs5Step(const QString& text);
    void setDivergenceStep(const QString& text);
    void setDeltaStep(const QString& text);
    void setVoltageStep(const QString& text);

private:
    void Recalculate();
    void SetStep(int index, const QString& text);

    TMicroscope fMicroscope;
    TCTFDrawingWidget* fGraph = nullptr;
    std::array<QDoubleSpinBox*, 6> fSpin{};
    std::array<QLineEdit*, 6> fStep{};
    QCheckBox* fLabelGVectors = nullptr;
    TColorButton* fColorButton = nullptr;
    bool fReady = false;
};

// Every open transfer-function window shows the live control's lens as it changes.
void FollowLensInCTFWindows(const TMicroscope& lens);
