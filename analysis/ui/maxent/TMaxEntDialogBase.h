#pragma once
// What the two maximum-entropy dialogs share: the noise group (three
// sources, a percentage, a noise image), the adjustable parameters (size
// change in the multipliers, iterations, successive conjugate steps), the
// list of image windows behind the combo boxes, and the checks OK makes.
#include <QDialog>
#include <QList>
#include <QPointer>

#include "analysis/maxent/MaxEntDeconvolution.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class TImageWindow;

class TMaxEntDialogBase : public QDialog {
    Q_OBJECT
public slots:
    // Typing a percentage chooses "Percentage of Experiment".
    void noisePercentageEdited(const QString& text);

protected:
    explicit TMaxEntDialogBase(QWidget* parent);

    // The groups at their places; `inside` holds the three noise buttons.
    void BuildNoiseGroup(const QRect& geometry, const char* buttonsName);
    void BuildAdjustableGroup(const QRect& geometry);
    void FillNoise(int source, float percentage);
    void FillAdjustable(const TMaxEntSettings& settings);
    // Titles of the image windows (Latin-1), kept in order beside the boxes.
    void FillWindowBoxes(const QList<QComboBox*>& boxes);
    // The window at a box's index; null when it closed meanwhile.
    TImageWindow* WindowAt(const QComboBox* box) const;
    int NoiseSource() const;
    float Percentage() const;
    // The adjustable numbers, or false after an alert naming the field.
    bool ReadAdjustable(TMaxEntSettings& settings) const;
    // A noise image is chosen and holds pixels when the choice asks for one;
    // false after an alert.
    bool NoiseChoiceValid() const;

    QList<QPointer<TImageWindow>> fWindows;
    QRadioButton* fWiener = nullptr;
    QRadioButton* fPercentage = nullptr;
    QRadioButton* fNoiseImage = nullptr;
    QLineEdit* fPercentageField = nullptr;
    QComboBox* fNoiseBox = nullptr;
    QLineEdit* fChangeLambda = nullptr;
    QLineEdit* fIterations = nullptr;
    QLineEdit* fConjugate = nullptr;
};
