/*
 * Holds three texts and paints them in two blocks: pixel and calibrated lines above a rule, the
 * object's description below it. The free functions format a reading and hand it to the window in
 * gInfoWindow, or do nothing when there is none. A setter that finds a change stores the text,
 * grows the window if needed and schedules a repaint. The host remembered with a description
 * decides whether the texts are cleared when a window or view goes away.
 */
#include "app/floating/InfoWindow.h"
#include "app/services/AppGlobals.h"
#include "app/floating/ControlWindow.h"
#include "app/floating/FloatingWindows.h"
#include "app/floating/ToolWindow.h"
#include "core/TObject.h"
#include "core/platform/DarkTheme.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace info_window {
// Five read-out lines above the rule (a transform's x/y, amplitude, phase,
// g and |g| with d), four description lines below it (a line's length,
// angle and ends).
constexpr int kInfoFirstBaseline = 12;
constexpr int kInfoLineSpacing = 14;
constexpr int kInfoPixelLines = 5;
constexpr int kInfoObjectLines = 4;
// The rule's frame starts 2 pixels below the fifth baseline: 12 + 4 * 14 + 2 = 70.
constexpr int kInfoRuleTop = kInfoFirstBaseline + (kInfoPixelLines - 1) * kInfoLineSpacing + 2;
// Below the 16-pixel frame of the rule, one first baseline down: 70 + 16 + 12 = 98.
constexpr int kInfoObjectTop = kInfoRuleTop + 16 + kInfoFirstBaseline;
// Room for four description lines and 8 pixels under the last baseline: 98 + 3 * 14 + 8 = 148.
constexpr int kInfoWindowHeight = kInfoObjectTop + (kInfoObjectLines - 1) * kInfoLineSpacing + 8;
}
using namespace info_window;

TInfoWindow::TInfoWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TInfoWindow"));
    setWindowTitle(QStringLiteral("Info"));
    resize(152, kInfoWindowHeight);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(4, kInfoRuleTop, 143, 16);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    setWindowFlags(FloatingToolWindowFlags());
    // The control window has to exist already for this one to be placed under it; otherwise the
    // position is left to the window system.
    if (QWidget* above = gControlWindow) {
        const QRect g = above->geometry();
        setGeometry(g.left(), g.bottom() + 1 + gTitleBarHeight + 1, above->width(), kInfoWindowHeight);
    }
    setFont(QFont(QStringLiteral("Times"), 8));
    gInfoWindow = this;
}

TInfoWindow::~TInfoWindow()
{
    if (gInfoWindow == this)
        gInfoWindow = nullptr;
}

// Compares with the text last painted, not the one last set. If the mouse returns to the painted
// pixel before the repaint, this returns false, and the pending repaint draws the stored text
// anyway. The shown text starts as a single space, so even a first empty text counts as a change.
bool TInfoWindow::SetPixelText(const QString& text)
{
    fPixelText = text.left(255);
    if (fPixelText == fShownPixelText)
        return false;
    ++fRepaintRequests;
    FitTexts();
    QWidget::update();
    return true;
}

// Unlike SetPixelText, this compares with the text last set, painted or not.
bool TInfoWindow::SetObjectText(const QString& text)
{
    const QString t = text.left(255);
    if (t == fObjectText)
        return false;
    fObjectText = t;
    // Counts requests, not paints: Qt may merge several update() calls into one paint event.
    ++fRepaintRequests;
    FitTexts();
    QWidget::update();
    return true;
}

bool TInfoWindow::SetCalibratedText(const QString& text)
{
    const QString t = text.left(255);
    if (t == fCalibratedText)
        return false;
    fCalibratedText = t;
    ++fRepaintRequests;
    FitTexts();
    QWidget::update();
    return true;
}

void TInfoWindow::FitTexts()
{
    // Must be the same font as in paintEvent, or the measured widths won't fit the drawn lines.
    QFont f = font();
    f.setPointSize(fFontSize);
    const QFontMetrics m(f);
    int wide = 0;
    for (const QString* t : {&fPixelText, &fCalibratedText, &fObjectText})
        for (const QString& line : t->split(QLatin1Char('\n')))
            wide = std::max(wide, m.horizontalAdvance(line));
    const int objectLines = std::max<int>(1, int(fObjectText.split(QLatin1Char('\n')).size()));
    // The height follows the description lines: six of them put the last baseline at 98 + 5 * 14 =
    // 168, and the font's descent and 4 pixels are added.
    const int tall = kInfoObjectTop + (objectLines - 1) * kInfoLineSpacing + m.descent() + 4;
    // Taking the larger of present and needed size keeps the window from shrinking and jumping as
    // the mouse moves. The 12 pixels cover the left margin of 4 and 8 on the right.
    const QSize need(std::max(width(), wide + 12), std::max(height(), tall));
    if (need == size())
        return;
    resize(need);
    // Restacking needs the window system's frames, which are known only once the window is shown.
    if (gInfoWindow == this && isVisible())
        ArrangeFloatingWindows(); // the windows below move down, the column widens
}

void TInfoWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Drawings that pick their own colours (script highlighting, diffraction
    // patterns) follow the background the program is really painted on.
    SetDarkLookOn(p.background().color().redF() < 0.4);
    QFont f = font();
    f.setPointSize(fFontSize);
    p.setFont(f);
    // Records what is now on the screen; SetPixelText tests new texts against it.
    fShownPixelText = fPixelText;
    int y = kInfoFirstBaseline;
    for (const QString& line : fShownPixelText.split(QLatin1Char('\n'))) {
        p.drawText(4, y, line);
        y += kInfoLineSpacing;
    }
    // The calibrated lines follow straight on: after two pixel lines they start at 12 + 2 * 14 =
    // 40.
    if (!fCalibratedText.isEmpty())
        for (const QString& line : fCalibratedText.split(QLatin1Char('\n'))) {
            p.drawText(4, y, line);
            y += kInfoLineSpacing;
        }
    fShownObjectText = fObjectText;
    // The description starts at its fixed baseline however many lines were drawn above.
    y = kInfoObjectTop;
    for (const QString& line : fShownObjectText.split(QLatin1Char('\n'))) {
        p.drawText(4, y, line);
        y += kInfoLineSpacing;
    }
}

void TInfoWindow::closeEvent(QCloseEvent* event) { AcceptCloseOnlyWhileQuitting(event); }

void TInfoWindow::resizeEvent(QResizeEvent* event)
{
    // The rule spans the window when the column is widened.
    if (auto* line = findChild<QFrame*>(QStringLiteral("line")))
        line->setGeometry(4, kInfoRuleTop, std::max(16, width() - 9), 16);
    QWidget::resizeEvent(event);
}

void ShowPixelInfo(int x, int y, float value)
{
    if (gInfoWindow)
        gInfoWindow->SetPixelText(QString::asprintf("x = %d, y = %d\nval = ", x, y) + FormatNumber(value));
}

void ShowAmplitudePhaseInfo(int x, int y, float amplitude, float phase)
{
    if (gInfoWindow)
        gInfoWindow->SetPixelText(QString::asprintf("x = %d, y = %d\namp = ", x, y) + FormatNumber(amplitude)
                                  + QString::asprintf("\nphs = %.4f", phase));
}

// The amplitude and phase are given in every mode; modes 1 to 5 add a line of their own before
// them. For 3 + 4i the modulus is 5, its square 25 and the phase 0.9273 radians.
void ShowComplexPixelInfo(int x, int y, float re, float im, int mode)
{
    if (!gInfoWindow)
        return;
    // Squaring in double keeps large float values from overflowing.
    const double mod = std::sqrt(double(re) * re + double(im) * im);
    const double phase = std::atan2(double(im), double(re));
    QString line;
    switch (mode) {
    case 1: line = QStringLiteral("Modulus = ") + FormatNumber(mod) + QLatin1Char('\n'); break;
    case 2: line = QString::asprintf("Phase = %.4f\n", phase); break;
    case 3: line = QStringLiteral("Modulus Square = ") + FormatNumber(double(re) * re + double(im) * im) + QLatin1Char('\n'); break;
    case 4: line = QStringLiteral("Real Value = ") + FormatNumber(re) + QLatin1Char('\n'); break;
    case 5: line = QStringLiteral("Imaginary Value = ") + FormatNumber(im) + QLatin1Char('\n'); break;
    default: break;
    }
    gInfoWindow->SetPixelText(QString::asprintf("x = %d, y = %d\n", x, y) + line.left(63) + QStringLiteral("amp = ")
                              + FormatNumber(mod) + QString::asprintf(",phs = %.3f", phase));
}

void ShowGraphPointInfo(float x, float value)
{
    if (gInfoWindow)
        gInfoWindow->SetPixelText(QStringLiteral("x = ") + FormatNumber(x) + QStringLiteral("\nval = ")
                                  + FormatNumber(value));
}

void ShowObjectInfo(TObject* object)
{
    if (!gInfoWindow || !object || !object->GetInfo())
        return;
    // GetDescription is given no length, so a description must fit in these 256 bytes with its end
    // mark. The zero fill makes an unwritten buffer an empty text.
    char buffer[256] = {};
    object->GetDescription(buffer);
    buffer[255] = '\0';
    gInfoWindow->SetObjectText(QString::fromUtf8(buffer));
    // The drawing area comes before the window. ForgetHost compares this pointer, so the one
    // reported as going away has to be the same one.
    gInfoWindow->SetDescribedHost(object->GetDrawingArea() ? object->GetDrawingArea() : object->GetWindow());
}

void ForgetInfoOfHost(const TObjectHost* host)
{
    // Without the null test, a null host would match the state where nothing is described and
    // clear the texts.
    if (gInfoWindow && host)
        gInfoWindow->ForgetHost(host);
}

void TInfoWindow::ForgetHost(const TObjectHost* host)
{
    if (host != fDescribedHost)
        return;
    // What was shown belonged to a window that is gone.
    fDescribedHost = nullptr;
    SetObjectText(QString());
    SetPixelText(QString());
    SetCalibratedText(QString());
}

QString CalibratedPositionText(int unit, float xScale, float yScale, int column, int row, int width, int height)
{
    const QString angstrom = QStringLiteral("\u00c5");
    switch (unit) {
    case kUnitAngstrom:
    case kUnitNanometre: {
        // The centre of the pixel, from the top-left corner of the picture.
        const QString u = unit == kUnitAngstrom ? angstrom : QStringLiteral("nm");
        // Half a pixel leads to the centre: at a scale of 2, column 0 gives 1 and column 3 gives
        // 7.
        return FormatNumber(double((column + 0.5) * double(xScale))) + QStringLiteral(", ")
            + FormatNumber(double((row + 0.5) * double(yScale))) + QLatin1Char(' ') + u;
    }
    case kUnitReciprocalAngstrom:
    case kUnitReciprocalNanometre: {
        // The zero frequency is drawn at (width / 2, height / 2).
        const QString u = unit == kUnitReciprocalAngstrom ? QStringLiteral("1/") + angstrom : QStringLiteral("1/nm");
        const QString real = unit == kUnitReciprocalAngstrom ? angstrom : QStringLiteral("nm");
        // Integer halving matches the drawn centre: for a width of 256, column 128 gives 0 and
        // column 138 at a scale of 0.5 gives 5.
        const double gx = double(column - width / 2) * xScale;
        const double gy = double(row - height / 2) * yScale;
        const double g = std::sqrt(gx * gx + gy * gy);
        QString text = FormatNumber(gx) + QStringLiteral(", ") + FormatNumber(gy) + QLatin1Char(' ') + u;
        text += QStringLiteral("\n|g| = ") + FormatNumber(g);
        // The spacing is 1 / |g|, so components 3 and 4 give |g| = 5 and d = 0.2. At the zero
        // frequency there is no spacing, and the test avoids dividing by zero.
        if (g > 0)
            text += QStringLiteral(", d = ") + FormatNumber(1.0 / g) + QLatin1Char(' ') + real;
        return text;
    }
    default: return QString();
    }
}

void ShowCalibratedPosition(const TImage& image, int column, int row, const QString& more)
{
    if (!gInfoWindow)
        return;
    QString text = CalibratedPositionText(image.GetCalibrationUnit(), image.XScale(), image.YScale(), column, row,
                                          image.Width(), image.Height());
    // The line break is added only after a position, so that `more` alone doesn't start with a
    // blank line.
    if (!more.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + more;
    gInfoWindow->SetCalibratedText(text);
}
