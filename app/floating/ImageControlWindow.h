#pragma once
// Floating window with the display controls of the followed image:
// brightness, contrast, levels, survey mode, log scale and slices.
//
// The image layer plugs in through TImageControlTarget: an adapter over the
// followed image that reads and applies the display settings. Until one is
// given (ShowTarget) the controls keep their values and change no image.
#include <QColor>
#include <QVector>
#include <QWidget>
#include <cstdint>

class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

class TImageControlTarget {
public:
    virtual ~TImageControlTarget() = default;
    virtual std::uint32_t Kind() const = 0; // 'imag', 'simg', 'sect', 'stkI'
    virtual const void* Identity() const = 0; // the image followed
    virtual float Contrast() const = 0;
    virtual float Brightness() const = 0;
    virtual float BlackLevel() const = 0;
    virtual float WhiteLevel() const = 0;
    virtual float Minimum() const = 0;
    virtual float Maximum() const = 0;
    virtual int SurveyMode() const = 0;
    virtual bool LogScale() const = 0;
    virtual int SliceCount() const { return 1; }
    virtual int CurrentSlice() const { return 0; }
    // Applies contrast, brightness and levels and repaints.
    virtual void ApplyDisplay(float contrast, float brightness, float black, float white) = 0;
    virtual void SetLogScale(bool on) = 0;
    // Switches survey mode; returns the levels of the new mode.
    virtual void SetSurveyMode(int mode, float* black, float* white) = 0;
    virtual void SetSlice(int index) { (void)index; }
};

class TImageControlWindow : public QWidget {
    Q_OBJECT
public:
    explicit TImageControlWindow(QWidget* parent = nullptr);
    ~TImageControlWindow() override;

    // Takes the target (owned) unless force is false and it follows that image already.
    void ShowTarget(TImageControlTarget* target, bool force);
    void ReleaseTarget(const void* identity);
    void SetLevels(float black, float white);
    TImageControlTarget* Target() const { return fTarget; }

    float brightness = 0.5f;
    float contrast = 1.0f;
    float black = 0.0f, white = 255.0f;
    float resetBlack = 0.0f, resetWhite = 255.0f;
    float minimum = 0.0f, maximum = 255.0f;
    bool logScale = false;
    int surveyMode = 1;
    QColor pickedColor = QColor(0, 0, 0);
    bool updating = false;
    QVector<QRgb> colorScale, pickColors, outputTable;

public slots:
    void brightnessChanged(int value);
    void contrastChanged(int value);
    void invertLUT();
    void resetLUT();
    void setLogScale(bool on);
    void setSurveyCrossHair(bool checked);
    void setSurveyEntireImage(bool checked);
    void setBlackWhiteLevels();
    void setImageSlice(int n);
    void setPickColor(QRgb rgb) { pickedColor = QColor::fromRgba(rgb); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void ConnectControls();
    void BuildColorTables();
    void SetImage(TImageControlTarget* target);
    void UpdateControls();
    void ApplyToImage();
    TImageControlTarget* fTarget = nullptr;
};

// Slider positions (0-100) and the values they stand for.
int ContrastToSlider(float contrast);   // round(atan|c| * 100 / (pi/2))
float SliderToContrast(int value, bool negative);
int BrightnessToSlider(float brightness);

void ReleaseImageFromControlWindow(const void* image);
void SetControlWindowLevels(float black, float white);
