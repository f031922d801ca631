#pragma once
// The focus-control window of one image: its rotationally averaged power
// spectrum with the squared transfer function of the current values and
// Thon-ring markers on the left, the power-spectrum picture with the same
// rings on the right. Dragging a marker (track mode) sets the focus that puts
// its ring there. Modeless; returns nothing to its opener.
#include "app/window/TWindow.h"
#include "microscope/FocusRings.h"

#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

class TDefocusWindowGraphWidget : public QWidget {
    Q_OBJECT
public:
    explicit TDefocusWindowGraphWidget(QWidget* parent = nullptr);
    void SetData(const std::vector<float>* ctf, const std::vector<float>* average, int n, float dg,
                 CFocusRingList* rings);
    float focus = 0;
    bool track = true;
    CFocusRing* Dragged() const { return fDragged; }
signals:
    void ringFocusChanged(float focus);
protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
private:
    const std::vector<float>* fCTF = nullptr;
    const std::vector<float>* fAverage = nullptr;
    int fCount = 0;
    float fStep = 1;
    CFocusRingList* fRings = nullptr;
    CFocusRing* fDragged = nullptr;
};

class TDefocusWindowImageWidget : public QWidget {
public:
    explicit TDefocusWindowImageWidget(QWidget* parent = nullptr);
    void SetPicture(const std::vector<float>& values, int size);
    void SetRings(CFocusRingList* rings) { fRings = rings; }
    bool HasPicture() const { return !fPicture.isNull(); }
protected:
    void paintEvent(QPaintEvent* event) override;
private:
    QImage fPicture;
    CFocusRingList* fRings = nullptr;
};

class TDefocusWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'dfoc';

    // average: n power values, sample i at g = i dg (copied). pictureLimit:
    // the reciprocal reach (1/A) of the 512-pixel picture.
    TDefocusWindow(const TDefocusParameters& parameters, const float* average, int n, float dg, bool positiveOrders,
                   float pictureLimit);
    ~TDefocusWindow() override;

    // The 512 x 512 picture of the power spectrum (copied).
    void SetImage(const std::vector<float>& picture, int size);

    float Focus() const { return fFocus; }
    const std::vector<float>& CTFCurve() const { return fCTF; }
    CFocusRingList& Rings() { return fRings; }
    TDefocusWindowGraphWidget* Graph() const { return fGraph; }
    QDoubleSpinBox* FocusBox() const { return fSpin[0]; }

public slots:
    void updateFocus(double value);
    void updateCs(double value);
    void updateCs5(double value);
    void updateDivergence(double value);
    void updateDelta(double value);
    void updateVoltage(double value);
    void SetFocusValue(float focus);
    void setTrackCTF(bool on);

private:
    void ComputeCTF(bool normalised);
    void RecalculateCTF();

    TDefocusWindowGraphWidget* fGraph = nullptr;
    TDefocusWindowImageWidget* fPictureView = nullptr;
    std::array<QDoubleSpinBox*, 6> fSpin{};
    QCheckBox* fTrack = nullptr;
    QLabel* fMessage = nullptr;
    float fFocus = 0, fCs = 0, fDivergence = 0, fSpread = 0, fVoltage = 0;
    int fCount = 0;
    float fStep = 0;
    std::vector<float> fAverage, fCTF;
    CFocusRingList fRings;
};
