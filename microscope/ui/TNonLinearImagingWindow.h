#pragma once
// "Non-Linear Image Contributions": pairs of reflections g1, g2 and how
// strongly each contributes to the image component G = g1 - g2, as the
// selected pair's coefficient against focus or every pair's coefficient as
// bars against |G|. Ten lens parameters are typed or stepped with the arrow
// keys. The window computes on its own copies of the microscope and the
// specimen geometry, so closing the simulation it came from affects nothing.
#include "app/window/TWindow.h"
#include "microscope/NonLinearContributions.h"

#include <QWidget>
#include <map>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

class TNLDisplayWidget : public QWidget {
public:
    static constexpr int kFocusRangeMode = 1;
    static constexpr int kParametersMode = 2;
    explicit TNLDisplayWidget(QWidget* parent = nullptr);
    void SetSource(TNonLinearContributions* source) { fSource = source; }
    int mode = kFocusRangeMode;
protected:
    void paintEvent(QPaintEvent*) override;
private:
    TNonLinearContributions* fSource = nullptr;
};

class TNonLinearImagingWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'nlin';

    TNonLinearImagingWindow(const TMicroscope& microscope, const TNonLinearSpecimen& specimen);
    ~TNonLinearImagingWindow() override;

    TNonLinearContributions& Contributions() { return *fContributions; }
    int SelectedControl() const { return fSelectedControl; }
    TNLDisplayWidget* Display() const { return fDisplay; }

public slots:
    void selectControl(int index);
    void gVectorEdited(const QString& text);
    void addGVectorPair();
    void deleteGVectorPair();
    void drawingModeChanged();
    void gVectorPairSelected(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TParameter {
        int index;          // control number: its select button
        QLineEdit* value;
        QLineEdit* step;
        QRadioButton* select;
    };
    void UpdateContributions();
    void WriteValues();
    void ReadIndices(int g1[3], int g2[3]) const;
    void StepParameter(int index, double direction);

    std::unique_ptr<TNonLinearContributions> fContributions;
    TNLDisplayWidget* fDisplay = nullptr;
    QListWidget* fList = nullptr;
    QLabel* fG3 = nullptr;
    QRadioButton* fFocusRange = nullptr;
    QLineEdit* fIndex[6] = {};
    std::map<int, TParameter> fParameters;  // by control number 4, 7, ... 31
    int fSelectedControl = 4;
};
