/*
 * Shows what pairs of G vectors contribute to a non-linear image while microscope values are
 * changed by typing or by arrow keys. TNonLinearContributions holds the working microscope, the
 * pairs and the results; the window writes into it, has it recalculated and asks the display to
 * repaint. TNLDisplayWidget only reads that object and draws either a curve over focus or one bar
 * per pair. List rows and pairs are matched by index, so they must be added and removed together.
 * The numbers in kRows identify the parameters throughout.
 */
#include "microscope/ui/TNonLinearImagingWindow.h"

#include "core/ui/WidgetText.h"

#include "plots/PlotPrimitives.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace nonlinear_window {

// Takes the run of number characters at the start, then shortens it from the right until it
// converts. So "10e" gives 10, "1.5 mm" gives 1.5 and a lone "-" gives 0, which lets a field be
// parsed while it is still being typed.
float LeadingNumber(const QString& text)
{
    // The leading number of the text; nothing numeric gives 0.
    const QString t = text.trimmed();
    int end = 0;
    while (end < t.size() && (t[end].isDigit() || QStringLiteral("+-.eE").contains(t[end])))
        ++end;
    for (int n = end; n > 0; --n) {
        bool ok = false;
        const float v = t.left(n).toFloat(&ok);
        if (ok)
            return v;
    }
    return 0;
}

// Reads an optional sign and the digits after it: "-12x" gives -12 and "1.9" gives 1. An empty
// field, a lone sign or a number too large for int gives 0.
int LeadingInteger(const QString& text)
{
    const QString t = text.trimmed();
    int end = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
    while (end < t.size() && t[end].isDigit())
        ++end;
    bool ok = false;
    const int v = t.left(end).toInt(&ok);
    return ok ? v : 0;
}

// One parameter of the form. The index is its key in Get, Set, Format and fParameters; select,
// value and step are object names, and stepText is the starting step.
struct TRow {
    int index;
    const char* select;
    const char* label;
    const char* value;
    const char* step;
    const char* stepText;
};
// The order matters to the layout in the constructor: an angle shares the grid row of the entry
// before it, so it must follow its magnitude. The indices rise by 3, which the arithmetic there
// relies on.
const TRow kRows[] = {
    {4, "selectFocus", "Defocus [\u00c5]", "focus", "stepFocus", "10"},
    {7, "selectCs", "Cs [mm]", "cs", "stepCs", "0.1"},
    {10, "selectDiv", "Div [mrad]", "div", "stepDiv", "0.05"},
    {13, "selectDelta", "Del [\u00c5]", "delta", "stepDelta", "2"},
    {16, "select2Astigmatism", "Two fold", "astigmatism", "stepAstigmatism", "10"},
    {19, "selectAstigmatismAngle", "", "astigmatismAngle", "stepAtigmatismAngle", "5"},
    {22, "select3Astigmatism", "Three fold", "threeFoldAstigmatism", "step3Astigmatism", "100"},
    {25, "select3AstigmatismAngle", "", "astigmatism3Angle", "stepAstigmatism3Angle", "5"},
    {28, "selectComa", "Coma", "coma", "stepComa", "100"},
    {31, "selectComaAngle", "", "comaAngle", "stepComaAngle", "5"},
};

// Value of parameter `index` in the units its field shows.
double Get(const TMicroscope& m, int index)
{
    // Cs is stored in angstroms and the divergence in radians: a cs3 of 6e6 shows as 0.6 mm, and
    // 0.00015 shows as 0.15 mrad. An unknown index gives 0.
    switch (index) {
    case 4: return m.focus;
    case 7: return m.cs3 * 1e-7;
    case 10: return m.divergence * 1000.0;
    case 13: return m.focusSpread;
    case 16: return m.astigmatism2FoldMagnitude;
    case 19: return m.astigmatism2FoldAngle;
    case 22: return m.astigmatism3FoldMagnitude;
    case 25: return m.astigmatism3FoldAngle;
    case 28: return m.comaMagnitude;
    case 31: return m.comaAngle;
    default: return 0;
    }
}

// The inverse of Get, so the scales in both must be changed together: 0.6 mm is stored as 6e6.
// Values are narrowed to float, and an unknown index changes nothing.
void Set(TMicroscope& m, int index, double v)
{
    switch (index) {
    case 4: m.focus = float(v); break;
    case 7: m.cs3 = float(v * 1e7); break;
    case 10: m.divergence = float(v * 0.001); break;
    case 13: m.focusSpread = float(v); break;
    case 16: m.astigmatism2FoldMagnitude = float(v); break;
    case 19: m.astigmatism2FoldAngle = float(v); break;
    case 22: m.astigmatism3FoldMagnitude = float(v); break;
    case 25: m.astigmatism3FoldAngle = float(v); break;
    case 28: m.comaMagnitude = float(v); break;
    case 31: m.comaAngle = float(v); break;
    default: break;
    }
}

// Only the text is rounded. A Cs of 0.6 reads 0.600, a focus spread of 20 reads 20.0, and a focus
// of -2000.4 reads -2000 while the microscope keeps the fraction.
QString Format(int index, double v)
{
    switch (index) {
    case 7: case 10: return QString::asprintf("%0.3f", v);
    case 13: return QString::asprintf("%0.1f", v);
    default: return QString::asprintf("%0.f", v);
    }
}

} // namespace nonlinear_window

namespace nlw = nonlinear_window;

TNLDisplayWidget::TNLDisplayWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("graphWidget"));
    setFixedSize(719, 229);
}

void TNLDisplayWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (!fSource || fSource->PairCount() == 0)
        return;
    // The plot's device is the framed field.
    p.translate(r.topLeft());
    // Set again on every paint, since these calls take neither painter nor widget and so are not
    // tied to this display.
    SetPlotDeviceSize(r.width(), r.height());
    SetPlotViewportOrigin(0.05f, 0.1f);
    SetPlotViewportSize(0.9f, 0.8f);
    if (mode == kFocusRangeMode) {
        const auto& axis = fSource->FocusAxis();
        const auto& curve = fSource->FocusCurve();
        // PlotCurve is told to draw axis.size() points from both arrays, so a shorter curve would
        // be read past its end.
        if (axis.empty() || curve.size() < axis.size())
            return;
        float x0 = 0, x1 = 0;
        NonLinearAxisRange(axis, &x0, &x1);
        const float range = NonLinearCurveRange(curve);
        SetPlotRangeAndDrawAxes(&p, x0, x1, -range, range, false, false, nullptr);
        PlotLine(&p, x0, 0.0f, x1, 0.0f);
        PlotCurve(&p, axis.data(), curve.data(), int(axis.size()), 0, kGraphFilled, nullptr);
        return;
    }
    const auto& freq = fSource->FrequencyAxis();
    float x0 = 0, x1 = 1.5f;
    if (!freq.empty())
        NonLinearAxisRange(freq, &x0, &x1);
    std::vector<double> values;
    for (int i = 0; i < fSource->PairCount(); ++i)
        values.push_back(float(fSource->Pair(i).value));
    const float range = NonLinearBarRange(values);
    SetPlotRangeAndDrawAxes(&p, x0, x1, -range, range, false, false, nullptr);
    PlotLine(&p, x0, 0.0f, x1, 0.0f);
    // Newest first, so an older pair of equal |G| is drawn on top. The bars
    // are cut at the widget's edge, not at the plot's frame.
    for (int i = fSource->PairCount() - 1; i >= 0; --i) {
        const TGVectorPair& pair = fSource->Pair(i);
        // Bars are centred on |G| and 0.02 wide: a length of 1.2 covers 1.19 to 1.21, so pairs
        // closer than 0.02 overlap.
        const float g = float(pair.lengthG), v = float(pair.value);
        FillPlotRect(&p, g - 0.01f, 0.0f, g + 0.01f, v, TRGBAColor{pair.colour.red, pair.colour.green, pair.colour.blue, 1});
        if (pair.selected)
            FramePlotRect(&p, g - 0.01f, 0.0f, g + 0.01f, v, TRGBAColor{1, 0, 0, 1});
        SetBlackPen(&p);
    }
}

TNonLinearImagingWindow::TNonLinearImagingWindow(const TMicroscope& microscope, const TNonLinearSpecimen& specimen)
{
    SetKind(kKind);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    fDisplay = new TNLDisplayWidget(central);
    layout->addWidget(fDisplay);
    // The display has to exist first, as its fixed width, 719, is passed on here. The window keeps
    // ownership, and the display only borrows the pointer.
    fContributions = std::make_unique<TNonLinearContributions>(microscope, specimen, fDisplay->width());
    // Must agree with the texts put into minFocus and maxFocus below: those fields act only on
    // typing, so their starting texts trigger nothing.
    fContributions->SetFocusRange(-2000, -2500);
    fDisplay->SetSource(fContributions.get());

    auto* modeRow = new QHBoxLayout;
    fFocusRange = new QRadioButton(
        QStringLiteral("Selected Transmission Coefficients as function of parameters and focus from"), central);
    fFocusRange->setObjectName(QStringLiteral("focusRange"));
    fFocusRange->setChecked(true);
    auto* parameters = new QRadioButton(QStringLiteral("Transmission Coefficient(s) for parameters below"), central);
    parameters->setObjectName(QStringLiteral("microscopeParameters"));
    auto* modes = new QVBoxLayout;
    modes->addWidget(fFocusRange);
    modes->addWidget(parameters);
    modeRow->addLayout(modes);
    auto* minFocus = new QLineEdit(QStringLiteral("-2000"), central);
    minFocus->setObjectName(QStringLiteral("minFocus"));
    auto* maxFocus = new QLineEdit(QStringLiteral("-2500"), central);
    maxFocus->setObjectName(QStringLiteral("maxFocus"));
    for (QLineEdit* e : {minFocus, maxFocus})
        e->setMaximumWidth(60);
    modeRow->addWidget(minFocus);
    modeRow->addWidget(new QLabel(QStringLiteral("\u00c5"), central));
    modeRow->addWidget(new QLabel(QStringLiteral("to"), central));
    modeRow->addWidget(maxFocus);
    modeRow->addWidget(new QLabel(QStringLiteral("\u00c5"), central));
    modeRow->addStretch();
    layout->addLayout(modeRow);

    auto* bottom = new QHBoxLayout;
    // "&&" shows one ampersand; a single one would mark a shortcut and vanish.
    auto* box = new QGroupBox(QStringLiteral(" Type or use left && right arrow keys to change selected value"), central);
    auto* g = new QGridLayout(box);
    // Two exclusive groups: the four lens rows and the six aberration rows.
    auto* upper = new QButtonGroup(this);
    auto* lower = new QButtonGroup(this);
    // Lens rows: select, value, step label, step. Aberration rows: magnitude
    // select, value, step, then its angle's select, value, step.
    const char* stepLabels[] = {"  Step [\u00c5]", "  Step [mm]", "  Step [mrad]", "  Step [\u00c5]"};
    int row = 0;
    for (const nlw::TRow& r : nlw::kRows) {
        // True for 19, 25 and 31, where (index - 16) % 6 is 3; the magnitudes 16, 22 and 28 give
        // 0.
        const bool angle = r.index >= 16 && (r.index - 16) % 6 == 3;
        if (r.index == 16) {
            ++row;
            g->addWidget(new QLabel(QStringLiteral("Aberrations Mag [\u00c5]"), box), row, 0, 1, 2);
            g->addWidget(new QLabel(QStringLiteral("Step [\u00c5]"), box), row, 2);
            g->addWidget(new QLabel(QStringLiteral("Angle [\u00b0]"), box), row, 3, 1, 2);
            g->addWidget(new QLabel(QStringLiteral("Step [\u00b0]"), box), row, 5);
        }
        // Lens parameters take grid rows 1 to 4, the aberration headings row 5 and the three
        // magnitudes rows 6 to 8. An angle stays on the row of its magnitude and starts at column
        // 3.
        if (!angle)
            ++row;
        const int column = angle ? 3 : 0;
        auto* select = new QRadioButton(QString::fromUtf8(r.label), box);
        select->setObjectName(QLatin1String(r.select));
        (r.index < 16 ? upper : lower)->addButton(select);
        auto* value = new QLineEdit(box);
        value->setObjectName(QLatin1String(r.value));
        auto* step = new QLineEdit(QLatin1String(r.stepText), box);
        step->setObjectName(QLatin1String(r.step));
        g->addWidget(select, row, column);
        g->addWidget(value, row, column + 1);
        if (r.index < 16) {
            g->addWidget(new QLabel(QString::fromUtf8(stepLabels[(r.index - 4) / 3]), box), row, 2);
            g->addWidget(step, row, 3);
        } else {
            g->addWidget(step, row, column + 2);
        }
        fParameters[r.index] = TParameter{r.index, value, step, select};
        const int index = r.index;
        connect(select, &QRadioButton::clicked, this, [this, index] { selectControl(index); });
        // textEdited fires for typing but not for setText, so WriteValues and StepParameter can
        // show rounded text without it being parsed back into the microscope.
        connect(value, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            nlw::Set(fContributions->Microscope(), index, nlw::LeadingNumber(text));
            UpdateContributions();
        });
    }
    bottom->addWidget(box);

    auto* pairs = new QVBoxLayout;
    auto* headers = new QHBoxLayout;
    for (const char* text : {"G1", "G1 / G2 Pair", "g1    g2  theta", "Draw", "Col"})
        headers->addWidget(new QLabel(QString::fromUtf8(text), central));
    pairs->addLayout(headers);
    fList = new QListWidget(central);
    fList->setObjectName(QStringLiteral("listWidget"));
    pairs->addWidget(fList);
    auto* indexRow = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"), central);
    add->setObjectName(QStringLiteral("addG1G2Pair"));
    auto* remove = new QPushButton(QStringLiteral("-"), central);
    remove->setObjectName(QStringLiteral("deleteG1G2Pair"));
    for (QPushButton* b : {add, remove}) {
        b->setMaximumSize(40, 24);
        indexRow->addWidget(b);
    }
    const char* names[6] = {"h1", "k1", "l1", "h2", "k2", "l2"};
    const char* texts[6] = {"2", "-2", "4", "1", "-1", "5"};
    auto* indexHeaders = new QHBoxLayout;
    // Skips the width of the two buttons and the gap after each, so that H1 starts above the first
    // index field.
    indexHeaders->addSpacing(2 * 40 + 2 * indexRow->spacing());
    for (int i = 0; i < 6; ++i) {
        if (i == 3)
            indexHeaders->addSpacing(8);
        auto* header = new QLabel(QString::fromUtf8(names[i]).toUpper(), central);
        header->setMaximumWidth(40);
        header->setAlignment(Qt::AlignCenter);
        indexHeaders->addWidget(header);
    }
    pairs->addLayout(indexHeaders);
    for (int i = 0; i < 6; ++i) {
        fIndex[i] = new QLineEdit(QLatin1String(texts[i]), central);
        fIndex[i]->setObjectName(QLatin1String(names[i]));
        fIndex[i]->setMaximumWidth(40);
        fIndex[i]->setAlignment(Qt::AlignCenter);
        if (i == 3)
            indexRow->addSpacing(8);
        indexRow->addWidget(fIndex[i]);
        connect(fIndex[i], &QLineEdit::textEdited, this, &TNonLinearImagingWindow::gVectorEdited);
    }
    pairs->addLayout(indexRow);
    auto* gRow = new QHBoxLayout;
    gRow->addWidget(new QLabel(QStringLiteral("Image Fourier Component G = G1 - G2:"), central));
    // The difference of the starting indices: 2 - 1, -2 + 1 and 4 - 5. It is not computed before
    // the first keystroke, so it must be changed along with those texts.
    fG3 = new QLabel(QStringLiteral("1 -1 -1"), central);
    fG3->setObjectName(QStringLiteral("g3"));
    gRow->addWidget(fG3);
    pairs->addLayout(gRow);
    bottom->addLayout(pairs);
    layout->addLayout(bottom);
    // Small controls; the pair list and the three angle buttons are larger.
    for (QWidget* w : central->findChildren<QWidget*>())
        if (w != fDisplay && !fDisplay->isAncestorOf(w))
            SetPointSize(w, 8);
    // Has to come after the loop, which gives size 8 to every child outside the display and would
    // undo these larger sizes.
    SetPointSize(fList, 11);
    for (int index : {19, 25, 31})
        SetPointSize(fParameters[index].select, 11);
    setCentralWidget(central);

    connect(add, &QPushButton::clicked, this, &TNonLinearImagingWindow::addGVectorPair);
    connect(remove, &QPushButton::clicked, this, &TNonLinearImagingWindow::deleteGVectorPair);
    connect(fFocusRange, &QRadioButton::clicked, this, &TNonLinearImagingWindow::drawingModeChanged);
    connect(parameters, &QRadioButton::clicked, this, &TNonLinearImagingWindow::drawingModeChanged);
    connect(minFocus, &QLineEdit::textEdited, this, [this, maxFocus](const QString& t) {
        fContributions->SetFocusRange(nlw::LeadingNumber(t), nlw::LeadingNumber(maxFocus->text()));
        UpdateContributions();
    });
    connect(maxFocus, &QLineEdit::textEdited, this, [this, minFocus](const QString& t) {
        fContributions->SetFocusRange(nlw::LeadingNumber(minFocus->text()), nlw::LeadingNumber(t));
        UpdateContributions();
    });
    connect(fList, &QListWidget::currentRowChanged, this, &TNonLinearImagingWindow::gVectorPairSelected);
    WriteValues();
    // setChecked does not emit clicked, so selectControl is not called and the starting control
    // for the arrow keys is set directly.
    fSelectedControl = 4;
    fParameters[4].select->setChecked(true);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Non-Linear Image Contributions"));
    resize(750, 574);
}

TNonLinearImagingWindow::~TNonLinearImagingWindow() = default;

void TNonLinearImagingWindow::WriteValues()
{
    for (auto& [index, p] : fParameters)
        p.value->setText(nlw::Format(index, nlw::Get(fContributions->Microscope(), index)));
}

// Needed after a change to the microscope or the focus range. With no pairs it neither calculates
// nor repaints, so a caller that removes the last pair has to repaint by itself.
void TNonLinearImagingWindow::UpdateContributions()
{
    if (fContributions->PairCount() == 0)
        return;
    fContributions->Calculate();
    fDisplay->update();
}

// Each of the two button groups can have a checked button, so the buttons alone do not tell what
// the arrow keys change; the last one clicked does.
void TNonLinearImagingWindow::selectControl(int index)
{
    auto it = fParameters.find(index);
    if (it != fParameters.end() && it->second.select->isChecked())
        fSelectedControl = index;
}

void TNonLinearImagingWindow::ReadIndices(int g1[3], int g2[3]) const
{
    for (int i = 0; i < 3; ++i) {
        g1[i] = nlw::LeadingInteger(fIndex[i]->text());
        g2[i] = nlw::LeadingInteger(fIndex[i + 3]->text());
    }
}

// Reads all six fields, whichever was edited. Pairs already in the list keep their indices; the
// fields are used again only when a pair is added.
void TNonLinearImagingWindow::gVectorEdited(const QString&)
{
    int g1[3], g2[3];
    ReadIndices(g1, g2);
    fG3->setText(QString::asprintf("%d %d %d", g1[0] - g2[0], g1[1] - g2[1], g1[2] - g2[2]));
}

void TNonLinearImagingWindow::addGVectorPair()
{
    int g1[3], g2[3];
    ReadIndices(g1, g2);
    TGVectorPair& pair = fContributions->AddPair(g1, g2);
    // The row goes to the end of the list and has to match the index of the new pair, because
    // selection and removal use the row number as the pair number.
    fList->addItem(fContributions->PairRowText(pair));
    UpdateContributions();
}

void TNonLinearImagingWindow::deleteGVectorPair()
{
    // Removes the selected pair with its row; the curve follows the pair
    // selected afterwards (none when it was the removed one).
    const int index = fContributions->SelectedPair();
    if (index < 0 || index >= fContributions->PairCount())
        return;
    // takeItem can change the current row and emit currentRowChanged, which would run
    // gVectorPairSelected while fContributions still holds the pair and rows and pairs no longer
    // match. It also hands the item to the caller, hence the delete.
    fList->blockSignals(true);
    delete fList->takeItem(index);
    fList->blockSignals(false);
    fContributions->RemovePair(index);
    if (fContributions->SelectedPair() < 0 && fContributions->PairCount() > 0)
        fContributions->SelectPair(fContributions->PairCount() - 1);
    UpdateContributions();
    // Clears the plot once the last pair is gone, when UpdateContributions returns early.
    fDisplay->update();
}

void TNonLinearImagingWindow::drawingModeChanged()
{
    fDisplay->mode = fFocusRange->isChecked() ? TNLDisplayWidget::kFocusRangeMode : TNLDisplayWidget::kParametersMode;
    fDisplay->update();
}

void TNonLinearImagingWindow::gVectorPairSelected(int row)
{
    const int old = fContributions->SelectedPair();
    if (row >= 0 && row < fContributions->PairCount()) {
        if (old >= 0 && old != row && old < fContributions->PairCount())
            fContributions->Pair(old).selected = false;
        fContributions->Pair(row).selected = true;
    } else {
        // A row outside the pairs, such as the -1 Qt sends when no row is current, means no
        // selection.
        row = -1;
    }
    fContributions->SelectPair(row);
    if (fContributions->PairCount() > 0) {
        fContributions->Calculate();
        fDisplay->update();
    }
}

void TNonLinearImagingWindow::StepParameter(int index, double direction)
{
    auto it = fParameters.find(index);
    if (it == fParameters.end())
        return;
    const double step = nlw::LeadingNumber(it->second.step->text());
    TMicroscope& m = fContributions->Microscope();
    // Focus runs the other way: Right makes it more negative (further under focus).
    const double sign = index == 4 ? -direction : direction;
    // Starts from the stored value, not from the rounded text: with a step of 10, Right takes a
    // focus of -2000.4 to -2010.4, shown as -2010.
    double v = nlw::Get(m, index) + sign * step;
    // Divergence, focus spread and coma stop at 0 on the way down: 0.03 mrad less a step of 0.05
    // gives 0, not -0.02. The other parameters may go below zero.
    if (sign < 0 && (index == 10 || index == 13 || index == 28) && v < 0)
        v = 0;
    nlw::Set(m, index, v);
    it->second.value->setText(nlw::Format(index, nlw::Get(m, index)));
    UpdateContributions();
}

// Arrow keys arrive here only when the focused child leaves them to the window; a line edit, for
// one, uses Left and Right for its cursor.
void TNonLinearImagingWindow::keyPressEvent(QKeyEvent* event)
{
    SetModifierFlags(event->modifiers());
    switch (event->key()) {
    case Qt::Key_W:
        if (event->modifiers() & Qt::ControlModifier) {
            // With Shift the other windows of this kind are closed first, and then this one as
            // well.
            if (event->modifiers() & Qt::ShiftModifier)
                CloseOtherWindowsOfKind(this, kKind);
            close();
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Down: StepParameter(fSelectedControl, -1); break;
    case Qt::Key_Right:
    case Qt::Key_Up: StepParameter(fSelectedControl, +1); break;
    default: break;
    }
}
