#pragma once
// The iso-surface display window of a volume or of an image stack taken as
// one: the surface at a value chosen as a whole percent of the range (slider)
// or typed (snapped to the nearest percent), its opacity, sampling step,
// colours, axes, and for complex volumes the component whose surface is
// taken. The surface is extracted only when asked (Generate, a colour, or the
// creator once after construction). The window works on its own copy.
#include "app/window/TWindow.h"
#include "stack/TArray3D.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TColorButton;
class TImage3D;
class TImage3DSurfaceWidget;
class TImageStack;

class TImage3DSurfaceDisplayWindow : public TWindow {
    Q_OBJECT
public:
    explicit TImage3DSurfaceDisplayWindow(TImage3D* volume);
    explicit TImage3DSurfaceDisplayWindow(TImageStack* stack);
    ~TImage3DSurfaceDisplayWindow() override;

    TImage3D* Volume() const { return fVolume.get(); }
    TImage3DSurfaceWidget* View() const { return fView; }
    double RangeMinimum() const { return fMin; }
    double RangeMaximum() const { return fMax; }
    float CurrentIsoValue() const { return fIsoValue; }
    int SliderPosition() const { return fPosition; }
    // The sampling-step field as a whole number, 0 when it is not one.
    int GetSamplingInterval() const;
    void ShowIsoSurfaceValue(float value);
    void InitializeControls();
    void SetupMenuCallBacks() override;

public slots:
    void on_actionFileMenuAboutToShow() override;
    void generateIsoSurface();
    void colorChanged(const QColor& colour);
    void windowColorChanged(const QColor& colour);
    void setIsoSurfaceValueSlider(int position);
    void useFixedColorSpectrum(bool on);
    void PR1();
    void PR2();
    void PG1();
    void PG2();
    void BL1();
    void BL2();
    void setLogScale(int state);
    void setComplexDisplayMode(int code);
    void sliderValueChanged(int position);
    void setIsoSurfaceValue(float value);
    void isoSurfaceValueEdited(const QString& text);
    void setOpacity(int percent);
    void doCommandSaveScreen() override;
    void doCommandPrint() override;

private:
    void Construct(TImage3D* volume, const QString& title);
    void BuildForm();
    // The range of the chosen component, ln(1 + end) with the log scale.
    void TakeRange();
    void ShowRange();
    QImage RenderPicture();

    std::unique_ptr<TImage3D> fVolume;
    TImage3DSurfaceWidget* fView = nullptr;
    TComplexExtrema fExtrema;
    double fReal[2] = {0.0, 0.0};
    double fMin = 0.0, fMax = 0.0;
    int fPosition = 25;
    float fIsoValue = 0.0f;
    int fStep = 4;
    int fComplexCode = 0;
    int fOpacity = 100;
    bool fFixedSpectrum = false;

    QCheckBox* fShowGrid = nullptr;
    QLabel* fComplexLabel = nullptr;
    QComboBox* fComplexMode = nullptr;
    QLineEdit* fValueEdit = nullptr;
    QSlider* fSlider = nullptr;
    QLabel* fMinLabel = nullptr;
    QLabel* fMaxLabel = nullptr;
    QSlider* fOpacitySlider = nullptr;
    QLineEdit* fSampling = nullptr;
    TColorButton* fColor = nullptr;
    QPushButton* fGenerate = nullptr;
    QCheckBox* fLogScale = nullptr;
    TColorButton* fWindowColor = nullptr;
};
