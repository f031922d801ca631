#pragma once
// Floating window showing the pixel (or plot point) under the mouse and the
// description of the object last selected; repaints only when a text changes.
#include "core/numerics/FormatNumber.h"
#include <QString>
#include <QWidget>

class TImage;
class TObject;
class TObjectHost;

class TInfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit TInfoWindow(QWidget* parent = nullptr);
    ~TInfoWindow() override;
    // Replace a text; true when it differs from the one last painted (a repaint is scheduled).
    bool SetPixelText(const QString& text);
    bool SetObjectText(const QString& text);
    // The position in the image's calibrated units, under the pixel lines.
    bool SetCalibratedText(const QString& text);
    const QString& CalibratedText() const { return fCalibratedText; }
    const QString& PixelText() const { return fPixelText; }
    const QString& ObjectText() const { return fObjectText; }
    int RepaintRequests() const { return fRepaintRequests; }
    // The window (or view) of the object last described; never dereferenced.
    void SetDescribedHost(const TObjectHost* host) { fDescribedHost = host; }
    // Clears every text when they describe what `host` showed.
    void ForgetHost(const TObjectHost* host);
protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
private:
    // Grows the window (never shrinks it) so every line of the texts shows
    // whole, and restacks the floating column around it.
    void FitTexts();
    int fFontSize = 8;
    const TObjectHost* fDescribedHost = nullptr;
    QString fPixelText, fObjectText, fCalibratedText;
    QString fShownPixelText = QStringLiteral(" ");
    QString fShownObjectText = QStringLiteral(" ");
    int fRepaintRequests = 0;
};


void ShowPixelInfo(int x, int y, float value);
void ShowAmplitudePhaseInfo(int x, int y, float amplitude, float phase);
void ShowComplexPixelInfo(int x, int y, float re, float im, int mode);
void ShowGraphPointInfo(float x, float value);
void ShowObjectInfo(TObject* object);
// A window or view going away: its description leaves the information window.
void ForgetInfoOfHost(const TObjectHost* host);

// The calibrated position of pixel (column, row) of the shown picture: in A
// or nm from the top-left corner; in 1/A or 1/nm from the centre (the zero
// frequency of a transform or spectrum) with the length of g and its
// spacing d. Empty for pixel units. Scales are per pixel.
QString CalibratedPositionText(int unit, float xScale, float yScale, int column, int row, int width, int height);
// Shows that text for an image's pixel (clears it for uncalibrated images),
// followed by `more` when given.
void ShowCalibratedPosition(const TImage& image, int column, int row, const QString& more = QString());
