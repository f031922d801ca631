/*
 * Edits the owner's plot through its controls. An edit handler writes its value into the plot
 * first and calls the change callback last, so the owner redraws from finished data. In the other
 * direction UpdateFromPlot copies the ranges and the active curve's style into the controls. Two
 * flags keep these directions apart: fReady blocks the curve switcher until construction ends, and
 * fFilling marks a refill, during which the slider and the switcher must not act on their own
 * signals. The active curve index picks the entry of styles, and of colors where there is one.
 */
#include "plots/TGraphOptionsWindow.h"

#include "core/ui/DialogRunner.h"
#include "core/ui/NumberFields.h"
#include "plots/PlotData.h"
#include "plots/TGraphStyleBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// Six significant digits, so a field can show less than the plot holds: 1234567 reads 1.23457e+06.
QString GeneralText(double v) { return QString::number(v, 'g', 6); }
// Empty or unreadable text, infinities and NaN become 0, so the handlers compare and store finite
// numbers only.
float FloatOrZero(const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok && std::isfinite(v) ? v : 0.0f;
}
// Style values of the five radio buttons, in the order they are built.
constexpr int kStyleOfButton[5] = {kGraphPoints, kGraphPointsLine, kGraphLine, kGraphFilledLine, kGraphFilled};
// Names and texts share their index with kStyleOfButton; reorder all three together.
const char* const kStyleButtonNames[5] = {"drawPoints", "drawPointsLine", "drawLine", "drawFilledLine", "drawFilled"};
const char* const kStyleButtonTexts[5] = {"Points", "Points + Line", "Line", "Filled + Line", "Filled"};
} // namespace

// The plot is neither copied nor owned, so it must outlive the window. Controls are built first,
// then connected, then filled.
TGraphOptionsWindow::TGraphOptionsWindow(TPlotData* plot, std::function<void()> changed,
                                         std::function<void(int)> setActive, QWidget* parent)
    : QDialog(parent), fPlot(plot), fChanged(std::move(changed)), fSetActive(std::move(setActive))
{
    setWindowTitle(QStringLiteral("Graph Window Style"));
    resize(303, 400);
    setMinimumSize(258, 300);
    setMaximumSize(400, 400);
    auto* layout = new QVBoxLayout(this);
    auto makeEdit = [this](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromLatin1(text), this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto* ranges = new QGridLayout;
    fXMin = makeEdit("xMin", "0");
    fXMax = makeEdit("xMax", "0");
    fYMin = makeEdit("yMin", "0");
    fYMax = makeEdit("yMax", "0");
    ranges->addWidget(new QLabel(QStringLiteral("Min"), this), 0, 1);
    ranges->addWidget(new QLabel(QStringLiteral("Max"), this), 0, 2);
    ranges->addWidget(new QLabel(QStringLiteral("X-Axis"), this), 1, 0);
    ranges->addWidget(fXMin, 1, 1);
    ranges->addWidget(fXMax, 1, 2);
    ranges->addWidget(new QLabel(QStringLiteral("Y-Axis"), this), 2, 0);
    ranges->addWidget(fYMin, 2, 1);
    ranges->addWidget(fYMax, 2, 2);
    layout->addLayout(ranges);

    fDrawGrid = new QCheckBox(QStringLiteral("Draw Grid"), this);
    fDrawGrid->setObjectName(QStringLiteral("drawGrid"));
    layout->addWidget(fDrawGrid);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("Fill/Line Color"), this));
    fColor = new QPushButton(this);
    fColor->setObjectName(QStringLiteral("lineColor"));
    fColor->setFixedWidth(40);
    colourRow->addWidget(fColor);
    layout->addLayout(colourRow);
    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(new QLabel(QStringLiteral("Opacity"), this));
    fOpacity = new QSlider(Qt::Horizontal, this);
    fOpacity->setObjectName(QStringLiteral("opacitySlider"));
    // The slider has 100 positions, 0 to 99, and alpha is the position divided by 99, so the right
    // end is exactly 1.
    fOpacity->setRange(0, 99);
    fOpacity->setValue(99);
    opacityRow->addWidget(fOpacity);
    fOpacityValue = makeEdit("opacityValue", "100");
    fOpacityValue->setMaximumWidth(40);
    opacityRow->addWidget(fOpacityValue);
    opacityRow->addWidget(new QLabel(QStringLiteral("%"), this));
    layout->addLayout(opacityRow);

    fStyleGroup = new QGroupBox(QStringLiteral("Graph Style"), this);
    fStyleGroup->setObjectName(QStringLiteral("groupBox"));
    auto* styleLayout = new QVBoxLayout(fStyleGroup);
    for (int i = 0; i < 5; ++i) {
        // The group box is the parent because Qt makes radio buttons exclusive among siblings;
        // graph, marker and fill choices thus stay independent.
        fStyleButtons[i] = new QRadioButton(QLatin1String(kStyleButtonTexts[i]), fStyleGroup);
        fStyleButtons[i]->setObjectName(QLatin1String(kStyleButtonNames[i]));
        styleLayout->addWidget(fStyleButtons[i]);
        // The clicked signal comes from a click, not from setChecked, so refilling the controls
        // does not run the handler.
        connect(fStyleButtons[i], &QRadioButton::clicked, this, [this, i] { SetGraphStyle(kStyleOfButton[i]); });
    }
    fMarkerGroup = new QGroupBox(QStringLiteral("Marker Style"), this);
    fMarkerGroup->setObjectName(QStringLiteral("markerStyle"));
    auto* markerLayout = new QGridLayout(fMarkerGroup);
    const char* const markerNames[3] = {"drawSquares", "drawCrosses", "drawCircles"};
    const char* const markerTexts[3] = {"Squares", "Crosses", "Circles"};
    for (int i = 0; i < 3; ++i) {
        fMarkerButtons[i] = new QRadioButton(QLatin1String(markerTexts[i]), fMarkerGroup);
        fMarkerButtons[i]->setObjectName(QLatin1String(markerNames[i]));
        markerLayout->addWidget(fMarkerButtons[i], i, 0);
        // The button index is itself the stored marker style: 0 squares, 1 crosses, 2 circles.
        connect(fMarkerButtons[i], &QRadioButton::clicked, this, [this, i] { SetMarkerStyle(i); });
    }
    markerLayout->addWidget(new QLabel(QStringLiteral("Size"), fMarkerGroup), 0, 1);
    fMarkerSize = new QLineEdit(QStringLiteral("2"), fMarkerGroup);
    fMarkerSize->setObjectName(QStringLiteral("markerSize"));
    markerLayout->addWidget(fMarkerSize, 0, 2);
    fFilledMarkers = new QCheckBox(QStringLiteral("Draw Filled"), fMarkerGroup);
    fFilledMarkers->setObjectName(QStringLiteral("drawFilledMarkers"));
    markerLayout->addWidget(fFilledMarkers, 1, 1, 1, 2);
    fFillGroup = new QGroupBox(QStringLiteral("Fill / Bar Style"), this);
    fFillGroup->setObjectName(QStringLiteral("fillStyle"));
    auto* fillLayout = new QGridLayout(fFillGroup);
    fSolidFill = new QRadioButton(QStringLiteral("Solid Fill "), fFillGroup);
    fSolidFill->setObjectName(QStringLiteral("solidFill"));
    fBarChart = new QRadioButton(QStringLiteral("Columns"), fFillGroup);
    fBarChart->setObjectName(QStringLiteral("barChart"));
    fCenter = new QCheckBox(QStringLiteral("Center on data point"), fFillGroup);
    fCenter->setObjectName(QStringLiteral("center"));
    fColumnWidth = new QLineEdit(QStringLiteral("50"), fFillGroup);
    fColumnWidth->setObjectName(QStringLiteral("columnWidth"));
    fillLayout->addWidget(fSolidFill, 0, 0);
    fillLayout->addWidget(fBarChart, 0, 1);
    fillLayout->addWidget(fCenter, 1, 0, 1, 2);
    fillLayout->addWidget(fColumnWidth, 2, 0);
    fillLayout->addWidget(new QLabel(QStringLiteral("% Width between points"), fFillGroup), 2, 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(fStyleGroup);
    auto* right = new QVBoxLayout;
    right->addWidget(fMarkerGroup);
    right->addWidget(fFillGroup);
    groups->addLayout(right);
    layout->addLayout(groups);
    fSwitch = new QComboBox(this);
    fSwitch->setObjectName(QStringLiteral("switchGraph"));
    layout->addWidget(fSwitch);

    // textEdited reports typing but not setText, so UpdateFromPlot can rewrite the fields without
    // calling these handlers.
    connect(fXMin, &QLineEdit::textEdited, this, &TGraphOptionsWindow::xMinEdited);
    connect(fXMax, &QLineEdit::textEdited, this, &TGraphOptionsWindow::xMaxEdited);
    connect(fYMin, &QLineEdit::textEdited, this, &TGraphOptionsWindow::yMinEdited);
    connect(fYMax, &QLineEdit::textEdited, this, &TGraphOptionsWindow::yMaxEdited);
    connect(fDrawGrid, &QCheckBox::clicked, this, &TGraphOptionsWindow::drawGridChanged);
    // Unlike textEdited, valueChanged also fires when code moves the slider, which is why
    // opacityChanged tests fFilling.
    connect(fOpacity, &QSlider::valueChanged, this, &TGraphOptionsWindow::opacityChanged);
    connect(fOpacityValue, &QLineEdit::textEdited, this, &TGraphOptionsWindow::opacityEdited);
    connect(fMarkerSize, &QLineEdit::textEdited, this, &TGraphOptionsWindow::spotSizeEdited);
    connect(fFilledMarkers, &QCheckBox::clicked, this, &TGraphOptionsWindow::drawFilledChanged);
    connect(fColumnWidth, &QLineEdit::textEdited, this, &TGraphOptionsWindow::columnSizeEdited);
    connect(fCenter, &QCheckBox::clicked, this, &TGraphOptionsWindow::centerColumns);
    connect(fBarChart, &QRadioButton::clicked, this, &TGraphOptionsWindow::drawColumns);
    connect(fSolidFill, &QRadioButton::clicked, this, &TGraphOptionsWindow::drawFilled);
    connect(fColor, &QPushButton::clicked, this, &TGraphOptionsWindow::chooseColor);
    // This signal also fires when the list is cleared, filled or set by code; setActiveGraph
    // filters those cases by its flags.
    connect(fSwitch, qOverload<int>(&QComboBox::currentIndexChanged), this, &TGraphOptionsWindow::setActiveGraph);
    SetFocusOrder();
    fActiveGraph = 0;
    UpdateFromPlot();
    // Raised last, so that filling the switcher during construction does not call back into the
    // owner.
    fReady = true;
}

void TGraphOptionsWindow::SetFocusOrder()
{
    // Tab walks ranges, grid and colour, then the marker controls before the
    // graph styles; the controls that follow keep their places after them.
    QWidget* const order[] = {
        fXMin, fXMax, fYMin, fYMax, fDrawGrid, fColor, fFilledMarkers, fMarkerSize,
        fMarkerButtons[0], fMarkerButtons[1], fMarkerButtons[2],
        fStyleButtons[0], fStyleButtons[1], fStyleButtons[2], fStyleButtons[3], fStyleButtons[4],
        fOpacity, fOpacityValue, fSolidFill, fBarChart, fCenter, fColumnWidth, fSwitch,
    };
    // Each call places the second widget right after the first, so the pairs must be linked from
    // front to back.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Guards access to styles only. The colors list may be shorter, so its size is tested separately
// wherever it is used.
bool TGraphOptionsWindow::HasCurve() const
{
    return fPlot && fActiveGraph >= 0 && size_t(fActiveGraph) < fPlot->styles.size();
}

// Call this after the plot has been written. The test is needed because calling an empty
// std::function throws.
void TGraphOptionsWindow::Changed()
{
    if (fChanged)
        fChanged();
}

// Plain lines use neither group, so both are greyed out. A disabled group also disables its
// children, whatever their own enabled state.
void TGraphOptionsWindow::EnableGroups(int s)
{
    fMarkerGroup->setEnabled(s == kGraphPoints || s == kGraphPointsLine);
    fFillGroup->setEnabled(s == kGraphFilled || s == kGraphFilledLine);
}

void TGraphOptionsWindow::UpdateFromPlot()
{
    if (!fPlot)
        return;
    // Without this flag, moving the slider below would write back a coarser alpha: 0.5 puts the
    // slider at 49, which would be stored as 49/99, about 0.495.
    fFilling = true;
    fXMin->setText(GeneralText(fPlot->xMin));
    fXMax->setText(GeneralText(fPlot->xMax));
    fYMin->setText(GeneralText(fPlot->yMin));
    fYMax->setText(GeneralText(fPlot->yMax));
    if (HasCurve()) {
        const TPlotStyle& s = fPlot->styles[size_t(fActiveGraph)];
        fMarkerSize->setText(QString::number(s.markerSize));
        fDrawGrid->setChecked(s.drawGrid);
        fFilledMarkers->setChecked(s.drawFilledMarkers);
        // Qt ignores unchecking the checked button of an exclusive set; the old choice goes out
        // when the matching button is checked.
        for (int i = 0; i < 5; ++i)
            fStyleButtons[i]->setChecked(kStyleOfButton[i] == s.graphStyle);
        for (int i = 0; i < 3; ++i)
            fMarkerButtons[i]->setChecked(i == s.markerStyle);
        // The entry in colors takes precedence over the style's own colour, so handlers that
        // change a colour must write both.
        const TRGBAColor c = size_t(fActiveGraph) < fPlot->colors.size() ? fPlot->colors[size_t(fActiveGraph)] : s.color;
        // The button shows red, green and blue only; opacity has its own controls.
        fColor->setStyleSheet(QStringLiteral("background-color: %1")
                                  .arg(QColor::fromRgbF(c.red, c.green, c.blue).name()));
        fOpacityValue->setText(QString::number(int(c.alpha * 100.0f)));
        fOpacity->setValue(int(c.alpha * 99.0f));
        EnableGroups(s.graphStyle);
        fSolidFill->setChecked(!s.barChart);
        fBarChart->setChecked(s.barChart);
        // Columns show the centring box ticked and locked, while the stored centerColumns flag is
        // left as it is.
        fCenter->setChecked(s.barChart ? true : s.centerColumns);
        fCenter->setEnabled(!s.barChart);
        fColumnWidth->setEnabled(s.barChart);
        // The width is stored as a fraction and shown in percent: 0.5 reads 50.
        fColumnWidth->setText(GeneralText(s.columnWidth * 100.0));
    }
    // The list is rebuilt only when the number of curves changed. Entries count from 1, whereas
    // fActiveGraph counts from 0.
    if (fSwitch->count() != fPlot->curveCount) {
        fSwitch->clear();
        for (int k = 1; k <= fPlot->curveCount; ++k)
            fSwitch->addItem(QStringLiteral("Graph Number %1").arg(k));
    }
    if (fActiveGraph >= 0 && fActiveGraph < fSwitch->count())
        fSwitch->setCurrentIndex(fActiveGraph);
    fSwitch->setEnabled(fSwitch->count() > 1);
    // Lowered only after the last control is set, so that no signal of the refill gets through.
    fFilling = false;
    update();
}

// Does not call fSetActive, since the owner has already switched; only the index and the controls
// catch up. An index without a curve is ignored.
void TGraphOptionsWindow::FollowActiveGraph(int index)
{
    if (!fPlot || index < 0 || index >= fPlot->curveCount)
        return;
    fActiveGraph = index;
    UpdateFromPlot();
}

// Handles a choice in the switcher. The refill at the end sets the switcher again, but fFilling
// stops that from re-entering here.
void TGraphOptionsWindow::setActiveGraph(int index)
{
    if (!fReady || fFilling || !fPlot || index < 0 || index >= fPlot->curveCount)
        return;
    // The owner switches first, so the refill below reads the plot as the owner left it.
    if (fSetActive)
        fSetActive(index);
    fActiveGraph = index;
    UpdateFromPlot();
}

// Runs on every keystroke, and a value not below the maximum is ignored while the text stays. With
// xMax 10, typing 12 into an empty field applies 1 and then refuses 12, leaving xMin at 1.
void TGraphOptionsWindow::xMinEdited(const QString& text)
{
    const float v = FloatOrZero(text);
    if (v < fPlot->xMax) {
        fPlot->xMin = v;
        Changed();
    }
}

// Mirror of xMinEdited: with xMin 5, typing 20 into an empty field refuses 2 and then applies 20.
void TGraphOptionsWindow::xMaxEdited(const QString& text)
{
    const float v = FloatOrZero(text);
    if (v > fPlot->xMin) {
        fPlot->xMax = v;
        Changed();
    }
}

void TGraphOptionsWindow::yMinEdited(const QString& text)
{
    const float v = FloatOrZero(text);
    // Equality is refused too, so typing cannot shrink the range to zero height.
    if (v < fPlot->yMax) {
        fPlot->yMin = v;
        Changed();
    }
}

void TGraphOptionsWindow::yMaxEdited(const QString& text)
{
    // An emptied field counts as 0, which is accepted when yMin is negative.
    const float v = FloatOrZero(text);
    if (v > fPlot->yMin) {
        fPlot->yMax = v;
        Changed();
    }
}

// The grid flag belongs to the active curve's style, not to the plot as a whole.
void TGraphOptionsWindow::drawGridChanged(bool checked)
{
    if (!HasCurve())
        return;
    fPlot->styles[size_t(fActiveGraph)].drawGrid = checked;
    Changed();
}

void TGraphOptionsWindow::opacityChanged(int value)
{
    if (fFilling || !HasCurve())
        return;
    // Position 49 gives an alpha of about 0.495, and the field then shows 49 because the
    // percentage is cut, not rounded.
    const float alpha = float(value) / 99.0f;
    fPlot->styles[size_t(fActiveGraph)].color.alpha = alpha;
    // UpdateFromPlot reads this copy first, so leaving it out would bring the old opacity back at
    // the next refill.
    if (size_t(fActiveGraph) < fPlot->colors.size())
        fPlot->colors[size_t(fActiveGraph)].alpha = alpha;
    fOpacityValue->setText(QString::number(int(alpha * 100.0f)));
    Changed();
}

void TGraphOptionsWindow::opacityEdited(const QString& text)
{
    // The leading whole number ("50." on the way to "50.5" reads 50); no
    // number reads as 0 (an emptied field makes the curve transparent).
    const int n = LeadingInt(text.trimmed());
    // Both ends count as valid; a number such as 101 leaves the plot unchanged.
    if (n < 0 || n > 100 || !HasCurve())
        return;
    const float alpha = float(n) / 100.0f;
    fPlot->styles[size_t(fActiveGraph)].color.alpha = alpha;
    if (size_t(fActiveGraph) < fPlot->colors.size())
        fPlot->colors[size_t(fActiveGraph)].alpha = alpha;
    fOpacity->setValue(int(alpha * 99.0f));
    Changed();
}

void TGraphOptionsWindow::spotSizeEdited(const QString& text)
{
    const std::int16_t n = MarkerSizeFromText(text);
    // Zero and negative sizes are ignored, and an unchanged size returns early to spare the owner
    // a needless callback.
    if (!HasCurve() || n <= 0 || n == fPlot->styles[size_t(fActiveGraph)].markerSize)
        return;
    fPlot->styles[size_t(fActiveGraph)].markerSize = n;
    Changed();
}

void TGraphOptionsWindow::drawFilledChanged(bool checked)
{
    if (!HasCurve())
        return;
    fPlot->styles[size_t(fActiveGraph)].drawFilledMarkers = checked;
    Changed();
}

void TGraphOptionsWindow::columnSizeEdited(const QString& text)
{
    if (!HasCurve())
        return;
    // An empty field or 0 becomes 1 percent and 250 becomes 100, so the stored fraction stays
    // between 0.01 and 1. The typed text is not corrected here.
    const float x = std::clamp(FloatOrZero(text), 1.0f, 100.0f);
    fPlot->styles[size_t(fActiveGraph)].columnWidth = x / 100.0f;
    Changed();
}

void TGraphOptionsWindow::centerColumns(bool checked)
{
    if (!HasCurve())
        return;
    fPlot->styles[size_t(fActiveGraph)].centerColumns = checked;
    Changed();
}

// Shares the barChart flag with drawFilled. The two enabled states must match what UpdateFromPlot
// sets for columns: centring locked, width editable.
void TGraphOptionsWindow::drawColumns(bool checked)
{
    if (!HasCurve())
        return;
    fPlot->styles[size_t(fActiveGraph)].barChart = checked;
    fCenter->setEnabled(false);
    fColumnWidth->setEnabled(true);
    Changed();
}

void TGraphOptionsWindow::drawFilled(bool checked)
{
    if (!HasCurve())
        return;
    // Inverted because this is the other button of the pair: Solid Fill checked means no columns.
    fPlot->styles[size_t(fActiveGraph)].barChart = !checked;
    fCenter->setEnabled(true);
    fColumnWidth->setEnabled(false);
    Changed();
}

// Cancelling leaves the plot untouched. Only red, green and blue are taken from the dialog, so the
// curve keeps its opacity.
void TGraphOptionsWindow::chooseColor()
{
    if (!HasCurve())
        return;
    TRGBAColor& c = fPlot->styles[size_t(fActiveGraph)].color;
    QColorDialog dialog(QColor::fromRgbF(c.red, c.green, c.blue), this);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid())
        return;
    c.red = float(chosen.redF());
    c.green = float(chosen.greenF());
    c.blue = float(chosen.blueF());
    // Keeps the colour that UpdateFromPlot prefers in step with the style's; otherwise the button
    // would keep its old shade.
    if (size_t(fActiveGraph) < fPlot->colors.size()) {
        TRGBAColor& k = fPlot->colors[size_t(fActiveGraph)];
        k.red = c.red, k.green = c.green, k.blue = c.blue;
    }
    UpdateFromPlot();
    Changed();
}

// Takes a graph style value, not a button index, so the buttons are matched through
// kStyleOfButton.
void TGraphOptionsWindow::SetGraphStyle(int style)
{
    if (!HasCurve())
        return;
    fPlot->styles[size_t(fActiveGraph)].graphStyle = style;
    for (int i = 0; i < 5; ++i)
        fStyleButtons[i]->setChecked(kStyleOfButton[i] == style);
    // The new style decides which of the marker and fill controls apply, so they must be switched
    // along with it.
    EnableGroups(style);
    Changed();
}

// Here the style equals the button index, so no lookup table is needed.
void TGraphOptionsWindow::SetMarkerStyle(int style)
{
    if (!HasCurve())
        return;
    fPlot->styles[size_t(fActiveGraph)].markerStyle = style;
    for (int i = 0; i < 3; ++i)
        fMarkerButtons[i]->setChecked(i == style);
    Changed();
}
