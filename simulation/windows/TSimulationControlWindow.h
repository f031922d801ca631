#pragma once
// The output control palette ("Display"): the user picks one kind of result
// of the current simulation (potential, exit wave, diffraction pattern,
// image), optionally its Fourier transform and a number of unit cells, then
// shows it in the front display window (Display) or writes it to files
// (->File). One palette for the whole run, placed under the tool palette
// like the floating window it stands in for.
//
// Files: TSimulationControlWindow.cpp (form, selection state, source and
// operation buttons), TSimulationControlWindowDisplay.cpp (Display),
// TSimulationControlWindowFile.cpp (->File). Interface thread only.
#include "app/floating/ControlWindow.h"

#include <QPushButton>
#include <array>
#include <cstdint>

class QLineEdit;
class TSimulation;
class TSimulationControlWindow;

// A source button: every press, whatever the button, flips its checked state
// and calls the palette's select slot of its source, with whether Alt was
// held (Ctrl+Alt works too, for desktops that keep Alt-clicks).
class TSourcePushButton : public QPushButton {
    Q_OBJECT
public:
    TSourcePushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}
    int fSource = 0;
    TSimulationControlWindow* fPalette = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TOperandPushButton : public QPushButton {
    Q_OBJECT
public:
    TOperandPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}
    TSimulationControlWindow* fPalette = nullptr;
};

class TSimulationControlWindow : public TControlWindow {
    Q_OBJECT
public:
    explicit TSimulationControlWindow(QWidget* parent = nullptr);
    ~TSimulationControlWindow() override;

    // Reads numX and numY (not a number: 1; clamped to 1..100) and stores them.
    void ReadUnitCells(int& x, int& y);
    // Presses a source button as the mouse does (tests and scripts).
    void PressSource(int source, bool alt);

    TSourcePushButton* SourceButton(int i) const { return fSources[size_t(i)]; }
    TOperandPushButton* FourierButton() const { return fFourier; }
    TOperandPushButton* DisplayButton() const { return fDisplay; }
    TOperandPushButton* FileButton() const { return fFile; }
    TOperandPushButton* CancelButton() const { return fCancel; }
    QLineEdit* NumX() const { return fNumX; }
    QLineEdit* NumY() const { return fNumY; }

    // Selection state.
    int fResultKind = 0;
    int fCheckedSource = -1;
    int fChosenIndex = 0;
    int fTransform = 0;
    int fComplexPart = 3;
    int fComplexChoice = 0;
    bool fSelectAll = false;
    bool fAlt = false;
    std::array<int, 3> fLastIndex{-1, -1, -1}; // potential, exit wave, image
    int fUnitCellsX = 1, fUnitCellsY = 1;
    float fScaleFactor = 1.0f;
    int fOutputFileType = 4;
    int fFilterPosition = 0;
    int fFileSequence = 1;

public slots:
    void selectPotential(bool alt);
    void selectExitWave(bool alt);
    void selectDiffractionPattern(bool alt);
    void selectImage(bool alt);
    void selectFourierTransform(bool);
    void selectFile(bool);
    void selectDisplay(bool);
    void selectCancel(bool);

private:
    // The shared steps of the four source slots; false when the press ended early.
    bool SelectSource(int source, bool alt, int kind, int stateBit, const char* notCalculated, int counter,
                      int count, const char* prompt, bool withSelectAll, bool askEvenInMontage);
    void ChooseComplexPart(bool alt);
    void ClearSelection();
    // Ends Display and ->File: nothing selected, every button up.
    void EndCommand();

    std::array<TSourcePushButton*, 4> fSources{};
    TOperandPushButton* fFourier = nullptr;
    TOperandPushButton* fDisplay = nullptr;
    TOperandPushButton* fFile = nullptr;
    TOperandPushButton* fCancel = nullptr;
    QLineEdit* fNumX = nullptr;
    QLineEdit* fNumY = nullptr;
};

// The palette of the run, or null. The part of complex outputs it chose
// last is the process-wide ComplexOutputMode (fileformats/save/SimulationOutput.h).
TSimulationControlWindow* SimulationControlWindow();
// The palette exists and its output is the projected potential.
bool SimulationControlShowsPotentials();
