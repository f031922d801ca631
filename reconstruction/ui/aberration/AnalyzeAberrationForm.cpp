/*
 * Builds the widgets of the aberration analysis window and gives them their texts. setupUi creates
 * them in two splitter panes, mostly at fixed positions, sets the small font, and ends by calling
 * retranslateUi, which fills in captions and start values from kTexts. Object names tie the two
 * together, and setupUi stores no pointers to the controls, so a name changed in one place but not
 * in the table leaves the control without its text.
 */
#include "reconstruction/ui/aberration/AnalyzeAberrationForm.h"

#include "core/ui/WidgetText.h"
#include "imagewindow/TImageWidget.h"
#include "plots/TGraphWidget.h"
#include "reconstruction/ui/aberration/TPeakHistogramDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace analyzeaberrationform {

// The parent owns the widget, and the geometry is in the parent's coordinates, so a control in a
// group box counts from the box's corner: findMinima at 6, 70 in groupBox at 445, 408 lies at 451,
// 478 of the upper pane.
template <class T> T* Make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// For controls whose place a layout decides. The parent is passed separately because a nested row
// layout may not belong to a widget yet when its controls are added.
template <class T> T* InLayout(QWidget* parent, QLayout* layout, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    layout->addWidget(widget);
    return widget;
}

QFrame* Line(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* line = Make<QFrame>(parent, name, x, y, w, 3);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Object name and text of every captioned control.
struct TFormText {
    const char* name;
    const char* text;
};

// Entries for line edits are start values, not captions: 24 for the calibration, 300 for the
// voltage, -100 and 100 for the focus limits. minPeakValue and maxPeakValue have no entry and get
// no start value here. The order of the rows does not matter, since each is looked up by name.
constexpr TFormText kTexts[] = {
    {"label_14", "Reconstructed Exit wave"},
    {"label_4", "Complex Wave Function"},
    {"label_3", "Symmetrized Wave Function"},
    {"label", "Atomic Shape Function Real Part"},
    {"label_2", "Atomic Shape Function Imaginary Part"},
    {"label_7", "Atomic Shape #"},
    {"label_12", "Peak Histogram"},
    {"label_21", "Min:"},
    {"label_20", "Max:"},
    {"label_19", "Min Peak Separation"},
    {"minPeakDistance", "0"},
    {"findMinima", "Find Minima"},
    {"findPeaks", "Find Peaks"},
    {"updatePeaks", "Update Peaks"},
    {"useSinglePeakType", "Single Atom Species"},
    {"label_13", "When selected, select range of peak values to define atom type"},
    {"addPeakGroup", "Add Peak Type"},
    {"clear", "Clear"},
    {"apply", "Finalize"},
    {"resetAnalysis", "Reset Analysis"},
    {"label_22", "Aberration Coefficients"},
    {"label_18", "Accumulated Values used in Quorel "},
    {"c02", "C02-2F Astig"},
    {"c03", "C03-3F Astig"},
    {"c04", "C04-4F Astig"},
    {"c05", "C05-5F Astig"},
    {"c06", "C06-6F Astig"},
    {"c11", "C11-Coma"},
    {"c12", "C12-3-Star"},
    {"c21", "C21-4-Coma"},
    {"c13", "C13-3-Lobe"},
    {"c22", "C22-5-Star"},
    {"createSymmetrizedWave", "Create Symmetrized Wave"},
    {"fitAberrations", "Fit Aberrations"},
    {"dFocusText", "Focus Change"},
    {"dFocus", "0"},
    {"checkFocus", "Check Focus"},
    {"correctAberrations", "Apply Corrections"},
    {"label_23", "Pull up from below for more control"},
    {"butterWorth", "Butterworth"},
    {"testSpiral", "Show Phase Difference"},
    {"cosine", "Cosine"},
    {"circular", "Circular"},
    {"label_8", "Calibration"},
    {"calibration", "24"},
    {"label_9", "A/Px"},
    {"label_10", "Voltage"},
    {"voltage", "300"},
    {"label_11", "kV"},
    {"label_5", "Max  Distance"},
    {"maxR", "32"},
    {"distanceMatrix", "Create Distance Matrix"},
    {"shapeFunction", "Find Atomic Shape Function"},
    {"symmetrize", "Create Symmetrized Motif"},
    {"fitAberrations2", "Fit Aberrations"},
    {"applyAberrations", "Apply Fitted Aberrations"},
    {"createAberratedWave", "Create Aberration Corrected Wave"},
    {"printAberrations", "Print Aberrations"},
    {"loadAberrations", "Load Ab."},
    {"saveAberrations", "Save Ab."},
    {"label_6", "Min:"},
    {"minFocus", "-100"},
    {"label_24", "Max:"},
    {"maxFocus", "100"},
};

// QAbstractButton covers push buttons, check boxes and radio buttons in one branch. Other types
// are passed over in silence, which is why group box titles are set apart in retranslateUi and
// list or combo entries cannot come from kTexts.
void SetText(QWidget* widget, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
}

} // namespace analyzeaberrationform

using namespace analyzeaberrationform;

void TAnalyzeAberrationForm::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("TAnalyzeAberrationWindow"));
    window->resize(1024, 790);
    // Controls sit at fixed positions and do not follow the window, so the width is locked at
    // 1024; only the height can change, by 20 pixels.
    window->setMinimumSize(1024, 770);
    window->setMaximumSize(1024, 790);
    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setFixedWidth(1024);
    // Neither pane can be dragged shut; their minimum heights are the limits.
    splitter->setChildrenCollapsible(false);
    centralLayout->addWidget(splitter);
    auto* upper = new QWidget(splitter);
    upper->setObjectName(QStringLiteral("splitView1"));
    upper->setMinimumHeight(444);
    auto* lower = new QWidget(splitter);
    lower->setObjectName(QStringLiteral("splitView2"));
    // 124 is just enough for the rows that must show at once, which end at y 120 at the lowest; a
    // control placed further down needs the pane pulled up.
    lower->setMinimumHeight(124);
    lower->setMaximumHeight(230);
    lower->setMouseTracking(true);
    // Moves the pane to the wanted place if the splitter has already taken it in as a child. The
    // stretch factors below count on upper being 0 and lower being 1.
    splitter->addWidget(upper);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);

    // Upper pane: the views.
    Make<QLabel>(upper, "label_14", 5, 0, 433, 16);
    Make<TImageWidget>(upper, "exitWave", 5, 16, 433, 515)->setFocusPolicy(Qt::ClickFocus);
    Make<QLabel>(upper, "label_4", 445, 0, 256, 16);
    Make<TImageWidget>(upper, "WaveFunction", 445, 16, 256, 256);
    Make<QLabel>(upper, "label_3", 706, 0, 256, 16);
    Make<TImageWidget>(upper, "SymmetrizedWaveFunction", 706, 16, 256, 256);
    // The histogram and the peak search.
    Make<QLabel>(upper, "label_12", 445, 274, 200, 16);
    Make<TPeakHistogramDisplay>(upper, "peakHistogram", 445, 290, 539, 116)->setFocusPolicy(Qt::ClickFocus);
    auto* search = Make<QGroupBox>(upper, "groupBox", 445, 408, 178, 106);
    Make<QLabel>(search, "label_21", 6, 20, 26, 20);
    Make<QLineEdit>(search, "minPeakValue", 32, 20, 54, 20);
    Make<QLabel>(search, "label_20", 90, 20, 28, 20);
    Make<QLineEdit>(search, "maxPeakValue", 118, 20, 54, 20);
    Make<QLabel>(search, "label_19", 6, 44, 116, 20);
    Make<QLineEdit>(search, "minPeakDistance", 124, 44, 48, 20);
    Make<QCheckBox>(search, "findMinima", 6, 70, 86, 20);
    // The values searched, as the wave's display mode shows them.
    auto* mode = Make<QComboBox>(search, "searchMode", 92, 68, 80, 22);
    mode->addItems({QStringLiteral("Modulus"), QStringLiteral("Phase"), QStringLiteral("Mod. Squared"),
                    QStringLiteral("Real Part"), QStringLiteral("Imag. Part")});
    Make<QLabel>(upper, "label_23", 445, 516, 200, 14);
    auto* buttons = Make<QWidget>(upper, "widget", 627, 408, 110, 28);
    auto* buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->setObjectName(QStringLiteral("verticalLayout"));
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    InLayout<QPushButton>(buttons, buttonLayout, "findPeaks");
    InLayout<QPushButton>(buttons, buttonLayout, "updatePeaks");
    Make<QPushButton>(upper, "resetAnalysis", 742, 408, 120, 26);
    Line(upper, "line_3", 627, 436, 391);
    // Peak types.
    Make<QListWidget>(upper, "peakTypes", 627, 440, 111, 75);
    auto* range = Make<QToolButton>(upper, "selectPeakRange", 742, 440, 36, 36);
    // Stays down after a click, so it can serve as a mode: as the hint in label_13 says, a range
    // of peak values is selected while it is down.
    range->setCheckable(true);
    range->setIconSize(QSize(32, 32));
    Make<QCheckBox>(upper, "useSinglePeakType", 782, 440, 200, 18);
    Make<QLabel>(upper, "label_13", 782, 458, 236, 30)->setWordWrap(true);
    Make<QPushButton>(upper, "addPeakGroup", 782, 490, 100, 26);
    Make<QPushButton>(upper, "clear", 884, 490, 62, 26);
    Make<QPushButton>(upper, "apply", 948, 490, 70, 26);
    Line(upper, "line_2", 5, 532, 630);
    // Atomic shape.
    Make<TImageWidget>(upper, "atomicShapeWidget", 5, 545, 86, 86);
    Make<QLabel>(upper, "label_7", 96, 545, 90, 16);
    auto* shape = Make<QSpinBox>(upper, "spinBox", 96, 563, 60, 22);
    // A spin box would otherwise start at 0, and the shapes are numbered from 1.
    shape->setMinimum(1);
    Make<QLabel>(upper, "label", 190, 535, 220, 14);
    Make<TGraphWidget>(upper, "RealPartS", 190, 549, 220, 87);
    Make<QLabel>(upper, "label_2", 415, 535, 220, 14);
    Make<TGraphWidget>(upper, "ImagPartS", 415, 549, 220, 87);
    // Coefficients, fit and focus.
    Make<QLabel>(upper, "label_22", 648, 519, 165, 14);
    Make<QListWidget>(upper, "aberrations", 640, 535, 173, 103);
    // Checkable buttons stay down after a click until clicked again or reset by code, so their
    // checked state outlasts the click.
    Make<QPushButton>(upper, "createSymmetrizedWave", 818, 536, 200, 24)->setCheckable(true);
    Make<QPushButton>(upper, "fitAberrations", 818, 561, 200, 24)->setCheckable(true);
    Make<QLabel>(upper, "dFocusText", 818, 588, 80, 20);
    Make<QLineEdit>(upper, "dFocus", 900, 588, 60, 20);
    Make<QPushButton>(upper, "checkFocus", 818, 611, 88, 24)->setCheckable(true);
    Make<QPushButton>(upper, "correctAberrations", 908, 611, 110, 24);

    // Lower pane: the filters, the aberrations to fit and the accumulated
    // values within its first height (the upper pane, at most about 660 high,
    // has no free room for them: there they would be hidden or overlap the
    // views); settings and steps beside them, the rarer ones below, pulled
    // up into view.
    Make<QCheckBox>(lower, "butterWorth", 8, 4, 120, 18);
    Make<QCheckBox>(lower, "testSpiral", 8, 24, 130, 18);
    auto* mask = Make<QGroupBox>(lower, "mask", 8, 46, 130, 74);
    // Unticking a checkable group box disables what is inside, so both mask shapes go grey
    // together. It starts ticked, which is Qt's default.
    mask->setCheckable(true);
    auto* maskButtons = Make<QWidget>(mask, "layoutWidget_5", 10, 22, 110, 46);
    auto* maskLayout = new QVBoxLayout(maskButtons);
    maskLayout->setObjectName(QStringLiteral("verticalLayout_5"));
    maskLayout->setSpacing(4);
    maskLayout->setContentsMargins(0, 0, 0, 0);
    // Radio buttons with the same parent exclude each other. Neither is checked here, so there is
    // no choice until code or the user makes one.
    InLayout<QRadioButton>(maskButtons, maskLayout, "cosine");
    InLayout<QRadioButton>(maskButtons, maskLayout, "circular");
    auto* toFit = Make<QGroupBox>(lower, "groupBox_2", 144, 2, 208, 118);
    auto* first = Make<QWidget>(toFit, "layoutWidget_3", 6, 18, 98, 96);
    auto* firstLayout = new QVBoxLayout(first);
    firstLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    auto* second = Make<QWidget>(toFit, "layoutWidget_4", 106, 18, 98, 96);
    auto* secondLayout = new QVBoxLayout(second);
    secondLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    for (QVBoxLayout* l : {firstLayout, secondLayout}) {
        l->setSpacing(0);
        l->setContentsMargins(0, 0, 0, 0);
    }
    for (const char* name : {"c02", "c03", "c04", "c05", "c06"})
        InLayout<QCheckBox>(first, firstLayout, name);
    for (const char* name : {"c11", "c12", "c21", "c13", "c22"})
        InLayout<QCheckBox>(second, secondLayout, name);
    auto* accumulatedLabel = Make<QLabel>(lower, "label_18", 356, 2, 211, 14);
    accumulatedLabel->setAlignment(Qt::AlignCenter);
    Make<QListWidget>(lower, "aberrations2", 356, 17, 211, 103);
    auto* settings = Make<QWidget>(lower, "layoutWidget_7", 572, 2, 290, 26);
    auto* settingsLayout = new QHBoxLayout(settings);
    settingsLayout->setObjectName(QStringLiteral("horizontalLayout_5"));
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; addLayout below hands it to settingsLayout, which then owns it.
    // Its controls already have settings as their parent through InLayout.
    auto* calibrationRow = new QHBoxLayout;
    InLayout<QLabel>(settings, calibrationRow, "label_8");
    InLayout<QLineEdit>(settings, calibrationRow, "calibration")->setMaximumWidth(50);
    InLayout<QLabel>(settings, calibrationRow, "label_9");
    settingsLayout->addLayout(calibrationRow);
    // The expanding spacer pushes the calibration to the left edge and the voltage to the right;
    // the layout takes ownership of it.
    settingsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* voltageRow = new QHBoxLayout;
    voltageRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    InLayout<QLabel>(settings, voltageRow, "label_10");
    InLayout<QLineEdit>(settings, voltageRow, "voltage")->setMaximumWidth(44);
    InLayout<QLabel>(settings, voltageRow, "label_11");
    settingsLayout->addLayout(voltageRow);
    Make<QLabel>(lower, "label_5", 872, 6, 94, 18);
    Make<QLineEdit>(lower, "maxR", 968, 4, 50, 22);
    Make<QPushButton>(lower, "distanceMatrix", 572, 32, 222, 26)->setCheckable(true);
    Make<QPushButton>(lower, "shapeFunction", 797, 32, 222, 26)->setCheckable(true);
    Make<QPushButton>(lower, "symmetrize", 572, 62, 222, 26)->setCheckable(true);
    Make<QPushButton>(lower, "fitAberrations2", 797, 62, 222, 26)->setCheckable(true);
    Make<QPushButton>(lower, "applyAberrations", 572, 92, 222, 26)->setCheckable(true);
    Make<QPushButton>(lower, "createAberratedWave", 797, 92, 222, 26);
    // Starts below the 124 pixels of the pane's minimum height, so this row and the focus range
    // appear only when the pane is pulled up. The last row ends at 158 + 26 = 184, within the 230
    // maximum.
    Make<QPushButton>(lower, "printAberrations", 572, 126, 130, 26);
    Make<QPushButton>(lower, "loadAberrations", 706, 126, 90, 26)->setCheckable(true);
    Make<QPushButton>(lower, "saveAberrations", 800, 126, 90, 26)->setCheckable(true);
    auto* focusRange = Make<QWidget>(lower, "layoutWidget_6", 572, 158, 260, 26);
    auto* focusLayout = new QHBoxLayout(focusRange);
    focusLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    focusLayout->setContentsMargins(0, 0, 0, 0);
    InLayout<QLabel>(focusRange, focusLayout, "label_6");
    InLayout<QLineEdit>(focusRange, focusLayout, "minFocus");
    InLayout<QLabel>(focusRange, focusLayout, "label_24");
    InLayout<QLineEdit>(focusRange, focusLayout, "maxFocus");

    // One 8-point font for the small controls, except three labels.
    QFont small = window->font();
    small.setPointSize(8);
    // Has to come after the last control is made, as later ones would keep the window's font. The
    // search goes down through all levels, so controls inside group boxes are included.
    const auto children = central->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QString name = w->objectName();
        if (name == QLatin1String("label_5") || name == QLatin1String("label_6") || name == QLatin1String("label_24"))
            continue;
        // Check boxes and radio buttons are named one by one instead of through QAbstractButton,
        // which would also catch the push buttons; those and the group box titles are not given
        // the small font.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) ||
            qobject_cast<QRadioButton*>(w) || qobject_cast<QListWidget*>(w) || qobject_cast<QSpinBox*>(w) ||
            qobject_cast<QComboBox*>(w))
            w->setFont(small);
    }
    window->setCentralWidget(central);
    // The two sizes add up to 884, more than the window has, so the splitter treats them as
    // weights. The lower pane's share, about 110 pixels, is under its minimum, so it opens at 124.
    splitter->setSizes({760, 124});
    // Has to follow the font loop: button texts are shrunk to fit at the end of this call, and
    // that depends on the font in use.
    retranslateUi(window);
}

// Also writes the start values of the line edits, so a call after the user has typed something
// puts 24, 300 and the rest back.
void TAnalyzeAberrationForm::retranslateUi(QMainWindow* window)
{
    // The context string has to match the one in the translation files. With no translation found,
    // translate returns the English text unchanged.
    auto tr = [](const char* text) { return QCoreApplication::translate("TAnalyzeAberrationWindow", text); };
    window->setWindowTitle(tr("Aberration Analysis"));
    // findChild searches through all levels and returns null for an unknown name, which is
    // skipped. It gives back one match, so names have to be unique in the window.
    for (const TFormText& t : kTexts)
        if (auto* w = window->findChild<QWidget*>(QLatin1String(t.name)))
            SetText(w, tr(t.text));
    if (auto* box = window->findChild<QGroupBox*>(QStringLiteral("groupBox")))
        box->setTitle(tr("Peak Search Criteria"));
    if (auto* box = window->findChild<QGroupBox*>(QStringLiteral("groupBox_2")))
        box->setTitle(tr("Aberrations to Check"));
    if (auto* box = window->findChild<QGroupBox*>(QStringLiteral("mask")))
        box->setTitle(tr("Mask"));
    // Two check boxes sit against their neighbours: a wide font shrinks them
    // rather than cutting their texts.
    for (const char* name : {"findMinima", "testSpiral"})
        if (auto* b = window->findChild<QAbstractButton*>(QLatin1String(name)))
            ShrinkButtonTextToFit(b);
}
