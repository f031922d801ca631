#pragma once
// Floating window with the display controls of the followed image:
// brightness, contrast, levels, survey mode, log scale, slices, the
// histogram with the current mapping and the colour tables.
//
// The image layer plugs in through TImageControlTarget: an adapter over the
// followed image that reads and applies the display settings. Until one is
// given (ShowTarget) the controls keep their values and change no image.
#include <QColor>
#include <QList>
#include <QVector>
#include <QWidget>
#include <cstdint>

class QLabel;
class TColorTableDisplayFrame;
class TColorTableFrame;
class TLUTDisplay;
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
    // The 32-bin display histogram, or null.
    virtual const int* Histogram() const { return nullptr; }
    // The colour table (null without one) and the 256-entry colour-index
    // table (the colour-table position used for each display level).
    virtual const QList<QRgb>* ColorTable() const { return nullptr; }
    virtual const int* ColorIndexTable() const { return nullptr; }
    virtual void SetColorTable(const QList<QRgb>& colours) { (void)colours; }
    // Takes the order as its colour-index table and repaints through it.
    virtual void SetColorIndexTable(const QList<int>& order) { (void)order; }
};

class TImageControlWindow : public QWidget {
    Q_OBJECT
public:
    explicit TImageControlWindow(QWidget* parent = nullptr);
    ~TImageControlWindow() override;

    // Takes the target (owned) unless force is false and it follows that image already.
    void ShowTarget(TImageControlTarget* target, bool force);
    void ReleaseTarget(const void* identity);
    // New levels chosen in the lookup-table display: applied to the image,
    // and the controls and the display follow.
    void ApplyLUTLevels(float black, float white);
    TImageControlTarget* Target() const { return fTarget; }
    TLUTDisplay* LUTDisplay() const { return fLUT; }
    TColorTableDisplayFrame* OutputScale() const { return fOutputScale; }
    TColorTableFrame* ColorScale() const { return fColorScale; }
    TColorTableFrame* PickColors() const { return fPickColors; }

    float brightness = 0.5f;
    float contrast = 1.0f;
    float black = 0.0f, white = 255.0f;
    float resetBlack = 0.0f, resetWhite = 255.0f;
    float minimum = 0.0f, maximum = 255.0f;
    bool logScale = false;
    int surveyMode = 1;
    int histogram[32] = {};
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
    void outputColorTableChanged();
    void outputColorLUTChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void ConnectControls();
    void BuildColorTables();
    void SetImage(TImageControlTarget* target);
    void UpdateControls();
    void ApplyToImage();
    void CopyHistogram();
    TImageControlTarget* fTarget = nullptr;
    // The target whose slice change is running: the frame it shows may be
    // shown here anew meanwhile, which must not delete it under its call.
    TImageControlTarget* fBusyTarget = nullptr;
    TLUTDisplay* fLUT = nullptr;
    TColorTableDisplayFrame* fOutputScale = nullptr;
    TColorTableFrame* fColorScale = nullptr;
    TColorTableFrame* fPickColors = nullptr;
};

// Slider positions (0-100) and the values they stand for.
int ContrastToSlider(float contrast);   // round(atan|c| * 100 / (pi/2))
float SliderToContrast(int value, bool negative);
int BrightnessToSlider(float brightness);

void ReleaseImageFromControlWindow(const void* image);
void SetControlWindowLevels(float black, float white);
