/*
 * Lets the user vary lens values on a private microscope copy and watch the transfer curve
 * respond. A spin box signal reaches its update slot, which converts the unit, writes the field
 * and calls Recalculate; the graph then reads the copy through the pointer it was given. Style and
 * option controls bypass the copy and go straight to the graph's slots. FollowLens feeds an
 * outside lens through the same boxes, so there is a single path for changes.
 */
#include "microscope/ui/TCTFWindow.h"

#include "core/ui/SmallWidgets.h"
#include "app/window/WindowRegistry.h"

#include "core/ui/DialogRunner.h"
#include "microscope/ui/TCTFDrawingWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ctf_window {

// The boxes' values of a microscope: focus, Cs and Cs5 in mm, divergence in
// mrad, spread, voltage.
std::array<double, 6> ShownValues(const TMicroscope& m)
{
    // The lengths are held in angstroms and the divergence in radians. One millimetre is 1e7 A, so
    // a cs3 of 1.2e7 shows as 1.2, and 0.0005 rad shows as 0.5 mrad. The update slots apply the
    // inverse factors, so both sides must change together.
    return {m.focus, m.cs3 * 1e-7, m.cs5 * 1e-7, m.divergence * 1000.0, m.focusSpread, m.voltage};
}

// One settings row: object names for the spin box and its step field, the label, the limits in the
// displayed unit, and the starting step as text.
struct TSpinRow {
    const char* name;
    const char* label;
    double minimum, maximum;
    const char* stepName;
    const char* step;
};
// The row order is a contract: ShownValues, the connections in the constructor and the indices
// given to SetStep all count in this order.
const TSpinRow kRows[6] = {
    {"focus", "Defocus [\u00c5]            ", -10000, 10000, "focusStep", "20"},
    {"cs", "Cs [mm]", -10, 10, "csStep", "0.1"},
    {"cs5", "5th ord Cs [mm]", -10000, 10000, "cs5Step", "0.1"},
    {"divergence", "Div [mrad]", 0, 100, "divergenceStep", "0.05"},
    {"delta", "Del [\u00c5]", 0, 1000, "deltaStep", "10"},
    {"voltage", "Voltage [kV]", 1, 10000, "voltageStep", "10"},
};

// Text that is not a number, such as a field emptied while typing, gives 0, so the arrows stand
// still until a number is back.
float StepValue(const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

} // namespace ctf_window

TCTFWindow::TCTFWindow(const TMicroscope& microscope)
{
    SetKind(kKind);
    SetTitle(QStringLiteral("Contrast Transfer Function"));
    fMicroscope = microscope;  // assignment resets the loose phase-plate values
    // The update slots return at once while this is false, so nothing writes to the copy until
    // construction is done.
    fReady = false;

    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    fGraph = new TCTFDrawingWidget(central);
    // The graph keeps this pointer and reads through it at each computation. It has to be set
    // first, since CalculateCTF returns without a curve when it is null.
    fGraph->SetMicroscope(&fMicroscope);
    fGraph->CalculateCTF();
    grid->addWidget(fGraph, 0, 0);

    // Graph style and options below the graph.
    auto* below = new QHBoxLayout;
    auto* style = new QGroupBox(QStringLiteral("Graph Style"), central);
    auto* styleLayout = new QVBoxLayout(style);
    // A swatch of the curve's colour; choosing one recolours swatch and curve.
    fColorButton = new TColorButton(style);
    fColorButton->setObjectName(QStringLiteral("graphColor"));
    fColorButton->setFixedSize(30, 20);
    const QColor start = fGraph->GraphColor();
    fColorButton->setColor(TRGBAColor{float(start.redF()), float(start.greenF()), float(start.blueF()), 1.0f});
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(fColorButton);
    colorRow->addWidget(new QLabel(QStringLiteral("Fill / Line Color"), style));
    colorRow->addStretch();
    styleLayout->addLayout(colorRow);
    auto* filled = new QRadioButton(QStringLiteral("Filled"), style);
    filled->setObjectName(QStringLiteral("filled"));
    auto* line = new QRadioButton(QStringLiteral("Line"), style);
    line->setObjectName(QStringLiteral("line"));
    auto* filledLine = new QRadioButton(QStringLiteral("Filled + Line"), style);
    filledLine->setObjectName(QStringLiteral("filledLine"));
    // This must agree with the graph's initial mode, because setChecked does not emit clicked and
    // so tells the graph nothing.
    filled->setChecked(true);  // the curve starts filled
    for (QWidget* w : {static_cast<QWidget*>(filled), static_cast<QWidget*>(line), static_cast<QWidget*>(filledLine)})
        styleLayout->addWidget(w);
    connect(filled, &QRadioButton::clicked, fGraph, &TCTFDrawingWidget::setDrawFilled);
    connect(line, &QRadioButton::clicked, fGraph, &TCTFDrawingWidget::setDrawLine);
    connect(filledLine, &QRadioButton::clicked, fGraph, &TCTFDrawingWidget::setDrawFilledLine);
    connect(fColorButton, &TColorButton::modified, fGraph, &TCTFDrawingWidget::setGraphColor);

    auto* options = new QGroupBox(QStringLiteral("Options"), central);
    auto* optLayout = new QGridLayout(options);
    // Creates a named check box in the options grid. The initial state is only displayed, not sent
    // to the graph, so it has to match the graph's own default, such as grid on and envelope off.
    auto check = [&](const char* name, const char* text, bool on, int row, int col, int columns = 1) {
        auto* c = new QCheckBox(QString::fromUtf8(text), options);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        optLayout->addWidget(c, row, col, 1, columns);
        return c;
    };
    QCheckBox* envelope = check("drawEnvelope", "Draw Envelope Function", false, 0, 0);
    QCheckBox* gVectors = check("drawGVectors", "Draw Zone Axis G-Vectors", false, 1, 0);
    QCheckBox* gridBox = check("drawGrid", "Draw Grid", true, 2, 0);
    fLabelGVectors = check("labelGVectors", "Label G-Vectors", false, 1, 1);
    // Labels belong to the bars, so this box stays disabled until the bars are switched on.
    fLabelGVectors->setEnabled(false);
    // Both columns: in the first alone it widened the window past its fixed size.
    QCheckBox* autoScale = check("autoScale", "Scale Horizontal Axis Automatically", true, 3, 0, 2);
    auto* gMaxLabel = new QLabel(QStringLiteral("Fixed value for G-Max"), options);
    auto* gMax = new QLineEdit(QStringLiteral("1.2"), options);
    gMax->setObjectName(QStringLiteral("gMax"));
    optLayout->addWidget(gMaxLabel, 4, 0);
    auto* gMaxRow = new QHBoxLayout;
    gMaxRow->addWidget(gMax);
    gMaxRow->addWidget(new QLabel(QStringLiteral("[1/\u00c5]"), options)); // g-max is a spatial frequency
    optLayout->addLayout(gMaxRow, 4, 1);
    connect(envelope, &QCheckBox::clicked, fGraph, &TCTFDrawingWidget::setDrawDampingOption);
    // One click serves two receivers: the graph shows or hides the bars, and the window enables or
    // disables the label box.
    connect(gVectors, &QCheckBox::clicked, fGraph, &TCTFDrawingWidget::setMarkReflectionsOption);
    connect(gVectors, &QCheckBox::clicked, this, &TCTFWindow::enableLabelGVectors);
    connect(gridBox, &QCheckBox::clicked, fGraph, &TCTFDrawingWidget::setUseGridOption);
    connect(fLabelGVectors, &QCheckBox::clicked, fGraph, &TCTFDrawingWidget::setLabelReflectionsOption);
    connect(autoScale, &QCheckBox::clicked, fGraph, &TCTFDrawingWidget::setAutoScale);
    // textEdited fires for typing only, not for text set by code.
    connect(gMax, &QLineEdit::textEdited, fGraph, &TCTFDrawingWidget::setGMax);
    below->addWidget(style);
    below->addWidget(options, 1);
    grid->addLayout(below, 1, 0);

    // Microscope settings on the right.
    auto* settings = new QGroupBox(QStringLiteral("Microscope Settings"), central);
    auto* sLayout = new QGridLayout(settings);
    sLayout->addWidget(new QLabel(QStringLiteral("Step"), settings), 0, 2);
    const std::array<double, 6> values = ctf_window::ShownValues(fMicroscope);
    for (int i = 0; i < 6; ++i) {
        const auto& r = ctf_window::kRows[i];
        sLayout->addWidget(new QLabel(QString::fromUtf8(r.label), settings), i + 1, 0);
        auto* s = new QDoubleSpinBox(settings);
        s->setObjectName(QLatin1String(r.name));
        // Decimals and range come before the value, since the spin box rounds and clamps what it
        // is given: 1.234 becomes 1.23. The signals are connected further down, so this rounding
        // does not reach fMicroscope, and the first curve uses the exact values.
        s->setDecimals(2);
        s->setRange(r.minimum, r.maximum);
        s->setValue(values[i]);
        s->setSingleStep(ctf_window::StepValue(QLatin1String(r.step)));
        sLayout->addWidget(s, i + 1, 1);
        auto* e = new QLineEdit(QLatin1String(r.step), settings);
        e->setObjectName(QLatin1String(r.stepName));
        e->setFixedWidth(40);
        sLayout->addWidget(e, i + 1, 2);
        fSpin[size_t(i)] = s;
        fStep[size_t(i)] = e;
    }
    // Row 0 holds the step heading and rows 1 to 6 the values; the empty row 7 takes up the spare
    // height.
    sLayout->setRowStretch(7, 1);
    grid->addWidget(settings, 0, 1, 2, 1);
    connect(fSpin[0], &QDoubleSpinBox::valueChanged, this, &TCTFWindow::updateFocus);
    connect(fSpin[1], &QDoubleSpinBox::valueChanged, this, &TCTFWindow::updateCs);
    connect(fSpin[2], &QDoubleSpinBox::valueChanged, this, &TCTFWindow::updateCs5);
    connect(fSpin[3], &QDoubleSpinBox::valueChanged, this, &TCTFWindow::updateDivergence);
    connect(fSpin[4], &QDoubleSpinBox::valueChanged, this, &TCTFWindow::updateDelta);
    connect(fSpin[5], &QDoubleSpinBox::valueChanged, this, &TCTFWindow::updateVoltage);
    connect(fStep[0], &QLineEdit::textEdited, this, &TCTFWindow::setFocusStep);
    connect(fStep[1], &QLineEdit::textEdited, this, &TCTFWindow::setCsStep);
    connect(fStep[2], &QLineEdit::textEdited, this, &TCTFWindow::setCs5Step);
    connect(fStep[3], &QLineEdit::textEdited, this, &TCTFWindow::setDivergenceStep);
    connect(fStep[4], &QLineEdit::textEdited, this, &TCTFWindow::setDeltaStep);
    connect(fStep[5], &QLineEdit::textEdited, this, &TCTFWindow::setVoltageStep);

    setCentralWidget(central);
    setFixedSize(820, 576);
    fReady = true;
    // Each new window recomputes the reflections when the bars are first shown.
    if (!SharedZoneReflections().empty())
        SharedZoneReflections().front().amplitude = 0;
    SetupMenuCallBacks();
}

TCTFWindow::~TCTFWindow() = default;

void TCTFWindow::FollowLens(const TMicroscope& lens)
{
    // Through the boxes, as if typed: each writes its field and redraws.
    const std::array<double, 6> values = ctf_window::ShownValues(lens);
    for (size_t i = 0; i < fSpin.size(); ++i)
        fSpin[i]->setValue(values[i]);
}

void FollowLensInCTFWindows(const TMicroscope& lens)
{
    // The list holds windows of other kinds too; the cast gives null for those and they are passed
    // over.
    for (TWindow* w : gWindowList)
        if (auto* ctf = dynamic_cast<TCTFWindow*>(w))
            ctf->FollowLens(lens);
}

void TCTFWindow::enableLabelGVectors(bool on) { fLabelGVectors->setEnabled(on); }

// Both calls are needed: the first renews the samples, the second schedules the repaint that shows
// them.
void TCTFWindow::Recalculate()
{
    fGraph->CalculateCTF();
    fGraph->update();
}

void TCTFWindow::updateFocus(double value)
{
    if (!fReady)
        return;
    fMicroscope.focus = float(value);
    Recalculate();
}

void TCTFWindow::updateCs(double value)
{
    if (!fReady)
        return;
    // Millimetres back to angstroms: 1.2 in the box is stored as 1.2e7.
    fMicroscope.cs3 = float(value * 1e7);
    Recalculate();
}

void TCTFWindow::updateCs5(double value)
{
    if (!fReady)
        return;
    fMicroscope.cs5 = float(value * 1e7);
    Recalculate();
}

void TCTFWindow::updateDivergence(double value)
{
    if (!fReady)
        return;
    // Milliradians back to radians: 0.5 in the box is stored as 0.0005.
    fMicroscope.divergence = float(value * 0.001);
    Recalculate();
}

void TCTFWindow::updateDelta(double value)
{
    if (!fReady)
        return;
    fMicroscope.focusSpread = float(value);
    Recalculate();
}

void TCTFWindow::updateVoltage(double value)
{
    if (!fReady)
        return;
    fMicroscope.voltage = float(value);
    // The wavelength depends on the voltage, so it is renewed before anything reads the copy
    // again.
    fMicroscope.UpdateWavelength();
    Recalculate();
}

// The index is a kRows position from 0 to 5 and is not checked. Only the arrow step changes, so
// the curve needs no recomputation.
void TCTFWindow::SetStep(int index, const QString& text)
{
    fSpin[size_t(index)]->setSingleStep(ctf_window::StepValue(text));
}

void TCTFWindow::setFocusStep(const QString& text) { SetStep(0, text); }
void TCTFWindow::setCsStep(const QString& text) { SetStep(1, text); }
void TCTFWindow::setCs5Step(const QString& text) { SetStep(2, text); }
void TCTFWindow::setDivergenceStep(const QString& text) { SetStep(3, text); }
void TCTFWindow::setDeltaStep(const QString& text) { SetStep(4, text); }
void TCTFWindow::setVoltageStep(const QString& text) { SetStep(5, text); }

