/*
 * Guides the measurement of a diffraction pattern in stages on a private copy of the image: three
 * marked spots give a lattice, the lattice gives the peaks, and the peaks give reflections that
 * can be tested or symmetrized by plane group. The view owns the lattice, while the window owns
 * the image, the peak list, the average motif and the reflections, and lends the view plain
 * pointers to the first two. Finishing a stage enables the controls of the next, and deleting the
 * lattice or the peaks disables them again. The reflections are built anew from the peaks for each
 * command that needs them.
 */
#include "diffraction/ui/TQuantifyDiffractionPatternWindow.h"

#include <cmath>
#include <numbers>

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "diffraction/SpotQuantification.h"
#include "diffraction/ui/TAmplitudeResidualTable.h"
#include "diffraction/ui/TDiffractionDataTable.h"
#include "diffraction/ui/TDiffractionImageWidget.h"
#include "diffraction/ui/TPeakMotifDialog.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/CrossHairCursor.h"
#include "imagewindow/ImageControlTarget.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/TSelectLatticeDialog.h"

// The position fixes the plane group number: entry 0 is group 1, and "p4" at index 13 is group 14.
// The combo box, setPlaneGroup and the loops over 1 to 22 rely on this order, so an entry can be
// reworded but not moved.
const char* const kPlaneGroupListEntries[22] = {
    "p1", "p2 (p211)", "pm (p1m1)", "p11m", "pg (p1g1)", "p11g", "cm (c1m1)", "c11m",
    "pmm (p2mm)", "pmg (p2mg)", "p2gm", "pgg (p2gg)", "cmm (c2mm)", "p4", "p4m (p4mm)", "p4g (p4gm)",
    "p4mg", "p3", "p3m1", "p31m", "p6", "p6m (p6mm)"};

namespace quantify_window {

// Entries are counted from 1 here, as plane groups are. A null box, a number out of range or a box
// with another kind of model gives null, and the three functions built on this then do nothing.
// Going through the standard item model is what allows a single entry to be switched off, which
// QComboBox itself has no call for.
QStandardItem* ComboItem(QComboBox* box, int n)
{
    auto* model = box ? qobject_cast<QStandardItemModel*>(box->model()) : nullptr;
    return model && n >= 1 && n <= model->rowCount() ? model->item(n - 1) : nullptr;
}

QString ShortFloat(float v) { return QString::number(double(v), 'g', 6); }

} // namespace quantify_window

using namespace quantify_window;

void EnableComboBoxItem(QComboBox* box, int n)
{
    if (QStandardItem* item = ComboItem(box, n))
        item->setEnabled(true);
}

void DisableComboBoxItem(QComboBox* box, int n)
{
    if (QStandardItem* item = ComboItem(box, n))
        item->setEnabled(false);
}

void SetComboBoxItemText(QComboBox* box, int n, const QString& text)
{
    if (QStandardItem* item = ComboItem(box, n))
        item->setText(text);
}

// The window works on its own copy, so the source image can change or close without affecting the
// measurement. The options are read from the shared settings before BuildForm, because the form
// sets its combo boxes from them, and the view exists only once the form is built.
TQuantifyDiffractionPatternWindow::TQuantifyDiffractionPatternWindow(const TImage& source)
    : fImage(std::make_unique<TImage>(source)), fImageName(source.GetName())
{
    fImage->SetName(fImageName); // the copy is made without the name
    SetKind(kKind);
    setAttribute(Qt::WA_DeleteOnClose);
    fToolMapper = new QSignalMapper(this);
    fOptions.measurementMethod = SpotMeasurementSettings().measurementMethod;
    fOptions.measurementCriteria = SpotMeasurementSettings().measurementCriteria;
    BuildForm();
    PeakPositionMode = 1; // marks at the spot's brightest pixel; the lattice fit refines them
    fView->SetImage(fImage.get(), false);
    fView->SetWindow(this);
    fCurrentTool = 0;
    SetCurrentTool(0);
    // The saturation level follows the image's own maximum: a maximum of 1000 gives 990. It is
    // only a starting value, which the expert settings can change.
    fOptions.peakSaturation = 0.99f * fImage->GetArray()->GetMaximum();
    SetupMenuCallBacks();
    FollowImageInControlWindow(fImage.get(), true);
    SetTitle(QStringLiteral("Quantify Diffraction Pattern - ") + fImageName);
    show();
}

TQuantifyDiffractionPatternWindow::~TQuantifyDiffractionPatternWindow()
{
    // The view outlives these members (it goes with the form): unbind it first.
    fView->SetWindow(nullptr);
    fView->ClearSpotMarks(); // before unbinding, which empties the view's object list
    fView->SetImage(nullptr, false);
    // The control window was given a plain pointer to fImage, so it has to let go before the
    // member is destroyed, which happens right after this body.
    ForgetImageInControlWindow(fImage.get());
    SetCurrentTool(0);
}

// Creates the widgets, sets them from the current options, and only then connects them, so that
// filling the form does not run the slots. It ends with the later stages switched off.
void TQuantifyDiffractionPatternWindow::BuildForm()
{
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    fView = new TDiffractionImageWidget(central);
    fView->setObjectName(QStringLiteral("diffractionPattern"));
    // Leaves the controls their room inside the fixed 1024-pixel window.
    fView->setMinimumSize(660, 660);
    row->addWidget(fView, 1);
    auto* side = new QVBoxLayout;
    row->addLayout(side);

    auto* latticeBox = new QGroupBox(QStringLiteral("Set Reciprocal Lattice"), central);
    latticeBox->setObjectName(QStringLiteral("groupBox"));
    auto* lg = new QGridLayout(latticeBox);
    const char* names[6] = {"g1h", "g1k", "g2h", "g2k", "g3h", "g3k"};
    const char* texts[6] = {"4", "0", "0", "4", "-4", "-4"};
    // Pointers to the member pointers let one loop create the three mark buttons and still leave
    // each in its own member.
    QToolButton** tools[3] = {&fG1, &fG2, &fG3};
    for (int i = 0; i < 3; ++i) {
        *tools[i] = new QToolButton(latticeBox);
        (*tools[i])->setObjectName(QStringLiteral("g%1").arg(i + 1));
        (*tools[i])->setText(QStringLiteral("G%1").arg(i + 1));
        (*tools[i])->setCheckable(true);
        lg->addWidget(*tools[i], i, 0);
        for (int j = 0; j < 2; ++j) {
            // The six index edits lie flat, h before k for each mark: G2's k is fIndex[3].
            // doRefineLattice reads them with the same arithmetic. The reference makes the new
            // edit land in the member itself.
            QLineEdit*& e = fIndex[2 * i + j];
            e = new QLineEdit(QString::fromLatin1(texts[2 * i + j]), latticeBox);
            e->setObjectName(QString::fromLatin1(names[2 * i + j]));
            e->setMaximumWidth(40);
            lg->addWidget(e, i, 1 + j);
        }
    }
    // Each value takes three grid columns: caption, number and unit. The reciprocal values start
    // at column 0 and the direct ones at column 3 of the same rows. The label is passed by
    // reference so that doRefineLattice can reach it later through the member.
    auto label = [&](const char* before, QLabel*& value, const char* name, const char* after, int r, int c) {
        lg->addWidget(new QLabel(QString::fromLatin1(before), latticeBox), r, c);
        value = new QLabel(QStringLiteral("-"), latticeBox);
        value->setObjectName(QString::fromLatin1(name));
        lg->addWidget(value, r, c + 1);
        lg->addWidget(new QLabel(QString::fromLatin1(after), latticeBox), r, c + 2);
    };
    label("a* =   ", fAStar, "aStar", "1/Px", 3, 0);
    label("b* =   ", fBStar, "bStar", "1/Px", 4, 0);
    label("ga* =   ", fGammaStar, "gammaStar", "Deg.", 5, 0);
    label("a =   ", fA, "a", "Px", 3, 3);
    label("b =   ", fB, "b", "Px", 4, 3);
    label("ga =   ", fGamma, "gamma", "Deg.", 5, 3);
    auto button = [](const char* text, const char* name, QWidget* parent) {
        auto* b = new QPushButton(QString::fromLatin1(text), parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto check = [](const char* text, const char* name, QWidget* parent, bool on) {
        auto* b = new QCheckBox(QString::fromLatin1(text), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(on);
        return b;
    };
    fFindLattice = button("Find Reciprocal Lattice", "findLattice", latticeBox);
    fShowLatticeBox = check("Show Lattice", "showLattice", latticeBox, fShowLattice);
    fExtract = button("Extract Centered Pattern", "extractCenteredPattern", latticeBox);
    fDeleteLattice = button("Delete Lattice", "deleteLattice", latticeBox);
    lg->addWidget(fFindLattice, 6, 0, 1, 6);
    lg->addWidget(fShowLatticeBox, 7, 0, 1, 3);
    lg->addWidget(fExtract, 8, 0, 1, 6);
    lg->addWidget(fDeleteLattice, 9, 0, 1, 6);
    side->addWidget(latticeBox);

    fQuantifyGroup = new QGroupBox(QStringLiteral("Quantify Diffraction Peaks"), central);
    fQuantifyGroup->setObjectName(QStringLiteral("quantifyGroup"));
    auto* qv = new QVBoxLayout(fQuantifyGroup);
    auto* options = new QGroupBox(QStringLiteral("Measurement Options"), fQuantifyGroup);
    options->setObjectName(QStringLiteral("groupBox_3"));
    auto* og = new QGridLayout(options);
    fExpert = button("Expert Settings...", "expertSettings", options);
    og->addWidget(fExpert, 0, 0, 1, 2);
    og->addWidget(new QLabel(QStringLiteral("Method"), options), 1, 0);
    fMethod = new QComboBox(options);
    fMethod->setObjectName(QStringLiteral("measurementMethod"));
    // The index of the chosen entry is stored unchanged as fOptions.measurementMethod, so the
    // order of these texts is part of the meaning of that number. The same holds for the criteria.
    fMethod->addItems({"XCF", "XCF+Mask", "XCF+Estimate", "Integration", "Integration BZM", "Integration BZ"});
    og->addWidget(fMethod, 1, 1);
    og->addWidget(new QLabel(QStringLiteral("Criteria"), options), 2, 0);
    fCriteria = new QComboBox(options);
    fCriteria->setObjectName(QStringLiteral("measurementCriteria"));
    fCriteria->addItems({"Mean", "Local Mean", "None"});
    og->addWidget(fCriteria, 2, 1);
    og->addWidget(new QLabel(QStringLiteral("Threshold"), options), 3, 0);
    fThresholdEdit = new QLineEdit(ShortFloat(fThreshold), options);
    fThresholdEdit->setObjectName(QStringLiteral("threshold"));
    og->addWidget(fThresholdEdit, 3, 1);
    fShowAveragePeakBox = check("Show Average Peak Motif", "showAveragePeak", options, fShowAveragePeak);
    og->addWidget(fShowAveragePeakBox, 4, 0, 1, 2);
    fFindPeaks = button("Find Diffraction Peaks", "findPeaks", options);
    og->addWidget(fFindPeaks, 5, 0, 1, 2);
    fShowPeaksBox = check("Show Diffraction Peaks", "showPeaks", options, fShowPeaks);
    og->addWidget(fShowPeaksBox, 6, 0, 1, 2);
    fUseAllPeaks = check("Use All Peaks", "useAllPeaks", options, true);
    og->addWidget(fUseAllPeaks, 7, 0, 1, 2);
    fDeleteSpots = button("Delete Found Diffraction Spots", "deleteSpots", options);
    og->addWidget(fDeleteSpots, 8, 0, 1, 2);
    qv->addWidget(options);
    auto* symmetryBox = new QGroupBox(QStringLiteral("Symmetry"), fQuantifyGroup);
    symmetryBox->setObjectName(QStringLiteral("groupBox_4"));
    auto* sg = new QGridLayout(symmetryBox);
    sg->addWidget(new QLabel(QStringLiteral("Symmetry"), symmetryBox), 0, 0);
    fSymmetry = new QComboBox(symmetryBox);
    fSymmetry->setObjectName(QStringLiteral("symmetry"));
    sg->addWidget(fSymmetry, 0, 1);
    fTestSymmetry = button("Test Symmetry", "testSymmetry", symmetryBox);
    sg->addWidget(fTestSymmetry, 1, 0, 1, 2);
    fUseFriedel = check("Use Friedel Symmetry", "useFriedelSymmetry", symmetryBox, true);
    sg->addWidget(fUseFriedel, 2, 0, 1, 2);
    fQuantifyPattern = button("Quantify Pattern", "quantifyPattern", symmetryBox);
    sg->addWidget(fQuantifyPattern, 3, 0, 1, 2);
    fCreatePattern = button("Create Symmetrized DP", "createPattern", symmetryBox);
    sg->addWidget(fCreatePattern, 4, 0);
    fCentered = check("Centered", "centerPattern", symmetryBox, true);
    sg->addWidget(fCentered, 4, 1);
    qv->addWidget(symmetryBox);
    side->addWidget(fQuantifyGroup);

    auto* toolRow = new QHBoxLayout;
    auto smallTool = [&](const char* text, const char* name) {
        auto* b = new QToolButton(central);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(text));
        b->setCheckable(true);
        b->setFixedSize(22, 22);
        toolRow->addWidget(b);
        return b;
    };
    fAddPeak = smallTool("+", "addPeak");
    fDeletePeak = smallTool("-", "deletePeak");
    toolRow->addStretch(1);
    side->addLayout(toolRow);
    side->addStretch(1);
    setCentralWidget(central);
    setFixedSize(1024, 864);

    // Adding the first entry to an empty combo box makes it current and sends currentIndexChanged.
    // With setPlaneGroup connected already, that would set fPlaneGroup to 1 before its own value
    // had been shown.
    for (int n = 0; n < 22; ++n)
        fSymmetry->addItem(QString::fromLatin1(kPlaneGroupListEntries[n]));
    fSymmetry->setCurrentIndex(fPlaneGroup - 1);
    connect(fSymmetry, &QComboBox::currentIndexChanged, this, &TQuantifyDiffractionPatternWindow::setPlaneGroup);
    fMethod->setCurrentIndex(fOptions.measurementMethod);
    fCriteria->setCurrentIndex(fOptions.measurementCriteria);
    connect(fMethod, &QComboBox::currentIndexChanged, this, &TQuantifyDiffractionPatternWindow::setMeasurementMethod);
    connect(fCriteria, &QComboBox::currentIndexChanged, this,
            &TQuantifyDiffractionPatternWindow::setMeasurementCriteria);

    // The mapper turns each button into its tool number, 1 to 5 in this order. ToolButton maps the
    // numbers back to buttons and setCurrentTool picks the cursor by them, so the three places
    // must agree.
    QToolButton* toolButtons[5] = {fG1, fG2, fG3, fAddPeak, fDeletePeak};
    for (int n = 0; n < 5; ++n) {
        connect(toolButtons[n], &QToolButton::clicked, fToolMapper, qOverload<>(&QSignalMapper::map));
        fToolMapper->setMapping(toolButtons[n], n + 1);
    }
    connect(fToolMapper, &QSignalMapper::mappedInt, this, &TWindow::clickedEvent);
    connect(this, &TWindow::clicked, this, &TQuantifyDiffractionPatternWindow::setCurrentTool);
    connect(fFindLattice, &QPushButton::released, this, &TQuantifyDiffractionPatternWindow::doRefineLattice);
    connect(fExtract, &QPushButton::released, this, &TQuantifyDiffractionPatternWindow::doExtractCenteredImage);
    connect(fDeleteLattice, &QPushButton::clicked, this, &TQuantifyDiffractionPatternWindow::doDeleteLattice);
    connect(fExpert, &QPushButton::released, this, &TQuantifyDiffractionPatternWindow::showExpertSettings);
    connect(fFindPeaks, &QPushButton::released, this, &TQuantifyDiffractionPatternWindow::doFindPeaks);
    connect(fDeleteSpots, &QPushButton::released, this, &TQuantifyDiffractionPatternWindow::doDeletePeaks);
    connect(fTestSymmetry, &QPushButton::released, this, &TQuantifyDiffractionPatternWindow::CalculateAmplitudeResidual);
    connect(fQuantifyPattern, &QPushButton::released, this, &TQuantifyDiffractionPatternWindow::SymmetrizeReflections);
    connect(fCreatePattern, &QPushButton::released, this, &TQuantifyDiffractionPatternWindow::doCreateNewPattern);
    // clicked is sent for the user's click but not for setChecked, so the lattice code can set
    // these boxes without running the slots. The box for all peaks uses toggled, which reports
    // both.
    connect(fShowLatticeBox, &QCheckBox::clicked, this, &TQuantifyDiffractionPatternWindow::setShowLattice);
    connect(fShowPeaksBox, &QCheckBox::clicked, this, &TQuantifyDiffractionPatternWindow::setShowPeaks);
    // The box is shown checked, so it drives the option from the start.
    connect(fUseAllPeaks, &QCheckBox::toggled, this, &TQuantifyDiffractionPatternWindow::setUseAllPeaks);
    fOptions.useAllPeaks = fUseAllPeaks->isChecked();

    // Disabling the group blocks what it contains, but a child disabled by itself stays off when
    // the group is enabled. That is how the spot and symmetry buttons listed here wait for peaks
    // although the group opens as soon as there is a lattice.
    for (QWidget* w : std::initializer_list<QWidget*>{fFindLattice, fExtract, fDeleteLattice, fFindPeaks, fDeleteSpots,
                                                      fTestSymmetry, fQuantifyPattern, fCreatePattern, fQuantifyGroup,
                                                      fAddPeak, fDeletePeak})
        w->setEnabled(false);
}

QToolButton* TQuantifyDiffractionPatternWindow::ToolButton(int tool) const
{
    switch (tool) {
    case 1: return fG1;
    case 2: return fG2;
    case 3: return fG3;
    case 4: return fAddPeak;
    case 5: return fDeletePeak;
    default: return nullptr;
    }
}

void TQuantifyDiffractionPatternWindow::EnableFindLattice() { fFindLattice->setEnabled(true); }

// Handles both a click on the active tool and a change of tool. With G1 active, a second click on
// G1 has already unchecked the button, so the tool becomes 0 and the arrow returns. A click on "+"
// instead unchecks G1, checks "+" and sets the cross hair. Numbers outside 0 to 5 end as tool 0.
void TQuantifyDiffractionPatternWindow::setCurrentTool(int n)
{
    const int c = fCurrentTool;
    if (n == c) {
        if (QToolButton* b = ToolButton(c)) {
            fCurrentTool = b->isChecked() ? c : 0;
            if (fCurrentTool != 0)
                fView->setCursor(CrossHairCursor());
        }
    } else {
        // setChecked does not send clicked, so changing the buttons here does not lead back into
        // this slot.
        if (QToolButton* b = ToolButton(c))
            b->setChecked(false);
        if (QToolButton* b = ToolButton(n))
            b->setChecked(true);
        if (n >= 1 && n <= 4)
            fView->setCursor(CrossHairCursor());
        else if (n == 5)
            fView->setCursor(Qt::ArrowCursor);
        fCurrentTool = n >= 0 && n <= 5 ? n : 0;
    }
    if (fCurrentTool == 0)
        fView->setCursor(Qt::ArrowCursor);
    fView->update();
}

void TQuantifyDiffractionPatternWindow::changeEvent(QEvent* event)
{
    TWindow::changeEvent(event);
    // The same event arrives when the window loses activation, hence the second test: the control
    // window should follow this image only when the window comes to the front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FollowImageInControlWindow(fImage.get(), false);
}

void TQuantifyDiffractionPatternWindow::setMeasurementMethod(int index) { fOptions.measurementMethod = index; }
void TQuantifyDiffractionPatternWindow::setMeasurementCriteria(int index) { fOptions.measurementCriteria = index; }
void TQuantifyDiffractionPatternWindow::setUseAllPeaks(bool on) { fOptions.useAllPeaks = on; }
// The list counts from 0 and plane groups from 1: index 13 gives group 14.
void TQuantifyDiffractionPatternWindow::setPlaneGroup(int index) { fPlaneGroup = std::int16_t(index + 1); }

// The choice is remembered even with nothing to show; the view is touched only when it has
// markers.
void TQuantifyDiffractionPatternWindow::setShowPeaks(bool on)
{
    fShowPeaks = on;
    if (fView->HasPeakMarkers()) {
        fView->showPeaks = on;
        fView->update();
    }
}

void TQuantifyDiffractionPatternWindow::setShowLattice(bool on)
{
    fShowLattice = on;
    if (fView->Lattice()) {
        fView->showLattice = on;
        fView->update();
    }
}

void TQuantifyDiffractionPatternWindow::showExpertSettings()
{
    // The dialog holds a pointer to fOptions and writes into it on OK. Running it modally and
    // deleting it here keeps that pointer from outliving the window. New settings take effect at
    // the next peak search; spots already found are not measured again.
    auto* dialog = new TPeakMotifDialog(&fOptions, nullptr);
    RunModalDialog(dialog);
    delete dialog;
}

// ---- lattice

void TQuantifyDiffractionPatternWindow::doRefineLattice()
{
    TSpotMarks* marks = fView->Marks();
    if (!marks) {
        ShowAlert("Internal Confusion!. Start analysis over again.");
        return;
    }
    // The typed indices are copied into the marks only now, so they can be changed after the spots
    // were marked. Text that is not a whole number counts as 0.
    for (int i = 0; i < 3; ++i) {
        marks->h[i] = fIndex[2 * i]->text().trimmed().toInt();
        marks->k[i] = fIndex[2 * i + 1]->text().trimmed().toInt();
    }
    if (!RefineLatticeFromMarkedSpots())
        return;
    const TLattice& l = *fView->Lattice();
    // The lattice vectors are in pixels of the pattern. Their lengths are the starred values, and
    // the angle between them comes from the dot product over the two lengths. The vectors must not
    // have zero length, since the cosine divides by both.
    const float ax = float(l.u.x), ay = float(l.u.y), bx = float(l.v.x), by = float(l.v.y);
    const float as = std::sqrt(ax * ax + ay * ay), bs = std::sqrt(bx * bx + by * by);
    const float gamma = std::acos((ax * bx + ay * by) / (as * bs));
    const float degrees = gamma * float(180.0 / std::numbers::pi);
    // The direct cell follows from the image size and the angle: in a 512 by 512 image, vectors 20
    // pixels long at 90 degrees give 512 / (1 * 20) = 25.60 for a and b. At 60 degrees the sine is
    // 0.866, which gives 29.56, and the direct angle is shown as 180 - 60 = 120.
    const float w = float(fImage->Width()), h = float(fImage->Height());
    fAStar->setText(QString::asprintf("%.2f", double(as)));
    fBStar->setText(QString::asprintf("%.2f", double(bs)));
    fA->setText(QString::asprintf("%.2f", double(w / (std::sin(gamma) * as))));
    fB->setText(QString::asprintf("%.2f", double(h / (std::sin(gamma) * bs))));
    fGammaStar->setText(QString::asprintf("%.2f", double(degrees)));
    fGamma->setText(QString::asprintf("%.2f", double(180.0f - degrees)));
    for (QWidget* wdg : std::initializer_list<QWidget*>{fQuantifyGroup, fExtract, fFindPeaks, fShowLatticeBox,
                                                        fDeleteLattice})
        wdg->setEnabled(true);
    update();
}

// Turns the three indexed marks into a lattice, hands it to the view and fits it to the image
// there. It returns false after an alert when a mark is unset or the marks give no lattice; in
// both cases the view keeps the lattice it had.
bool TQuantifyDiffractionPatternWindow::RefineLatticeFromMarkedSpots()
{
    TSpotMarks* marks = fView->Marks();
    if (!marks || !marks->AllSet()) {
        ShowAlert("You haven't marked 3 independent diffraction spots yet");
        return false;
    }
    TLatticeSpot spots[3];
    for (int i = 0; i < 3; ++i)
        spots[i] = {marks->x[i], marks->y[i], marks->h[i], marks->k[i]};
    QString error;
    std::unique_ptr<TLattice> lattice = LatticeFromMarkedSpots(spots, error);
    if (!lattice) {
        ShowAlert(error);
        return false;
    }
    // The lattice is offered for an alternative before the view gets it, so the fit works on
    // whatever this call leaves behind.
    SelectAlternativeLattice(lattice.get());
    LatticeSearchRadius = QuantificationLatticeRadius(fImage->Width(), fImage->Height());
    // From here on the view owns the lattice and the local pointer is empty, so later steps go
    // through fView->Lattice(). Drawing stays off until the fit is done, so that the unrefined
    // lattice is not shown.
    fView->SetLattice(std::move(lattice));
    fView->showLattice = false;
    FitLatticeToLatticePointSpots(*fImage, *fView->Lattice());
    fView->update();
    fShowLattice = true;
    fView->showLattice = true;
    const std::array<bool, 22> allowed = PlaneGroupsAllowedByLattice(*fView->Lattice());
    // Entry n of the list matches allowed[n - 1]. The loop starts at 2 because p1 asks nothing of
    // the lattice and stays available.
    for (int n = 2; n <= 22; ++n)
        allowed[n - 1] ? EnableComboBoxItem(fSymmetry, n) : DisableComboBoxItem(fSymmetry, n);
    fShowLatticeBox->setChecked(fShowLattice);
    fView->update();
    return true;
}

// Returns the form to the state before a lattice was found, with dashes for the six values.
// Finding a lattice stays possible. The peak list and the reflections are not dropped here, so
// code that uses them must test for the lattice as well.
void TQuantifyDiffractionPatternWindow::doDeleteLattice()
{
    if (!fView->Lattice())
        return;
    fView->SetLattice(nullptr);
    fView->showLattice = false;
    fView->update();
    fShowLattice = false;
    fFindLattice->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{fQuantifyGroup, fExtract, fShowLatticeBox, fDeleteLattice,
                                                      fFindPeaks, fShowPeaksBox, fDeleteSpots, fSymmetry,
                                                      fQuantifyPattern, fTestSymmetry, fCreatePattern})
        w->setEnabled(false);
    fShowLatticeBox->setChecked(false);
    for (QLabel* l : {fA, fB, fGamma, fAStar, fBStar, fGammaStar})
        l->setText(QStringLiteral("-"));
    update();
}

void TQuantifyDiffractionPatternWindow::doExtractCenteredImage()
{
    const TLattice* l = fView->Lattice();
    if (!l)
        return;
    // The extracted part is a square centred on the lattice origin. An origin on the edge leaves
    // no room for one, which shows as a side of 0 or less.
    const int side = CenteredExtractionSide(l->origin.x, l->origin.y, fImage->Width(), fImage->Height());
    if (side <= 0) {
        ShowAlert("The lattice origin lies on the edge of the pattern: there is no centred part to extract.");
        return;
    }
    TImage* part = fImage->Extract(float(l->origin.x), float(l->origin.y), side, side);
    if (!part)
        return;
    part->SetName(QStringLiteral("Centered ") + fImageName);
    part->Display();
}

// ---- spots

float TQuantifyDiffractionPatternWindow::ReadThreshold() const
{
    // Text that does not parse gives 0 rather than an alert. QString::toFloat expects a decimal
    // point whatever the locale: "1.5" gives 1.5, "1,5" gives 0.
    bool ok = false;
    const float v = fThresholdEdit->text().trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

// Searches the image at the lattice points and replaces the peak list. The old list is dropped
// before the search, so a null fPeaks afterwards means that this search found nothing, which is
// what doFindPeaks tests.
void TQuantifyDiffractionPatternWindow::FindDiffractionPeaks()
{
    TLattice* lattice = fView->Lattice();
    if (!lattice)
        return;
    // No slot follows this box, so its state is read at the moment it is needed.
    fShowAveragePeak = fShowAveragePeakBox->isChecked();
    fPeaks.reset();
    fThreshold = ReadThreshold();
    // The scope operator picks the free function; without it the name would mean this method.
    TSpotSearchResult result = ::FindDiffractionPeaks(*fImage, *lattice, fOptions, fThreshold);
    // A failed cubic fit is only a warning: the result is still used.
    if (result.cubicFitFailed)
        ShowAlert("Warning: Cubic fit failed, using quadratic");
    fPeaks = std::move(result.peaks);
    if (fPeaks) {
        // The window keeps ownership and the view gets a plain pointer, so the list must be taken
        // from the view before it is freed, as doDeletePeaks does.
        fView->SetPeakList(fPeaks.get());
        if (fView->HasPeakMarkers())
            fView->showPeaks = true;
        // The motif is copied because the result ends with this method, and
        // CreateSymmetrizedPattern needs it later. A search without a motif leaves the last one in
        // place.
        if (result.motif)
            fAverageMotif = std::make_unique<TImage>(*result.motif);
        fView->ClearSpotMarks();
    }
    fView->update();
    if (fShowAveragePeak && result.motif)
        ShowMotif(*result.motif);
}

// Enlarges a copy, so that the motif used for painting a symmetrized pattern keeps its own scale.
void TQuantifyDiffractionPatternWindow::ShowMotif(const TImage& motif)
{
    auto* shown = new TImage(motif);
    shown->SetName(QString::asprintf("Average Peak Shape (800 perc.) of %s", fImageName.toLocal8Bit().constData()));
    shown->Scale(800.0f, 800.0f);
    shown->Display();
}

void TQuantifyDiffractionPatternWindow::doFindPeaks()
{
    FindDiffractionPeaks();
    if (!fPeaks) {
        ShowAlert("No valid peaks were found");
        return;
    }
    SetPeakStageEnabled(true);
}

// Switches the controls that make sense only with found spots: doFindPeaks turns them on after a
// successful search and doDeletePeaks turns them off.
void TQuantifyDiffractionPatternWindow::SetPeakStageEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{fShowPeaksBox, fDeleteSpots, fSymmetry, fQuantifyPattern,
                                                      fCreatePattern, fTestSymmetry, fAddPeak, fDeletePeak})
        w->setEnabled(on);
}

void TQuantifyDiffractionPatternWindow::doShowAveragePeak()
{
    fShowAveragePeak = fShowAveragePeakBox->isChecked();
    if (fShowAveragePeak && fAverageMotif)
        ShowMotif(*fAverageMotif);
}

void TQuantifyDiffractionPatternWindow::doDeletePeaks()
{
    // The markers go first because the view points into the list that is freed next. The
    // reflections were derived from that list and go with it, while the average motif is kept.
    fView->DeletePeakMarkers();
    if (fPeaks) {
        fPeaks.reset();
        fReflections.reset();
    }
    // Tools 4 and 5 add and delete peaks, so they are put away before their buttons are disabled.
    // The marking tools 1 to 3 stay active.
    if (fCurrentTool >= 4)
        setCurrentTool(0);
    fQuantifyGroup->setEnabled(true);
    fFindPeaks->setEnabled(true);
    SetPeakStageEnabled(false);
}

// ---- reflections

void TQuantifyDiffractionPatternWindow::ExtractReflections()
{
    // Rebuilds the reflections from the present peak list, so a command starts from the peaks and
    // not from a record that an earlier command has symmetrized. Without a lattice or peaks it
    // returns early and leaves fReflections as it was, so callers test the pointer afterwards.
    const TLattice* lattice = fView->Lattice();
    if (!lattice || !fPeaks)
        return;
    fReflections.reset();
    const TPeakArray peaks(fPeaks.get(), nullptr);
    AppendToLog(" ExtractReflections() \n");
    peaks.PrintPeaks();
    fReflections = std::make_unique<TPlaneGroupAnalysisData>(peaks, *lattice, true);
}

void TQuantifyDiffractionPatternWindow::CalculateAmplitudeResidual()
{
    ExtractReflections();
    if (!fReflections)
        return;
    const bool friedel = fUseFriedel->isChecked();
    // One row with a cell for each plane group: group 14 is stored at index 13. The Friedel box is
    // read once so that all 22 residuals are calculated under the same assumption and can be
    // compared.
    TArray residuals(1, 22, TArray::kReal);
    for (int n = 1; n <= 22; ++n)
        *residuals.At(0, n - 1) = fReflections->GetAmplitudeResidual(n, friedel);
    new TAmplitudeResidualTable(residuals);
}

void TQuantifyDiffractionPatternWindow::SymmetrizeReflections()
{
    ExtractReflections();
    if (!fReflections)
        return;
    const bool friedel = fUseFriedel->isChecked();
    // The amplitudes are symmetrized in place before the table is made from them. The table gets
    // the same group and Friedel choice, so its contents and the title agree with what was
    // applied.
    fReflections->SymmetrizeAmplitudes(fPlaneGroup, friedel);
    const QString title = QString::asprintf("Symmetrized reflections [%s] for %s", PlaneGroupSymbol(fPlaneGroup),
                                            fImage->GetName().toLocal8Bit().constData());
    new TDiffractionDataTable(title, *fReflections, fPlaneGroup, friedel);
}

void TQuantifyDiffractionPatternWindow::CreateSymmetrizedPattern()
{
    ExtractReflections();
    // A record kept from before the lattice was deleted has nothing to be drawn on.
    if (!fReflections || !fAverageMotif || !fView->Lattice()) {
        ShowAlert("No Reflections were found");
        return;
    }
    // The painted pattern takes Friedel symmetry whatever the box says; the box governs the
    // residuals and the table of reflections.
    fReflections->SymmetrizeAmplitudes(fPlaneGroup, true);
    // The new pattern has the size of the measured one and is painted with the average motif of
    // the last search that gave one, on the lattice held by the view.
    std::unique_ptr<TImage> pattern = PaintSymmetrizedPattern(*fReflections, *fView->Lattice(), *fAverageMotif,
                                                              fImage->Width(), fImage->Height(),
                                                              fCentered->isChecked());
    pattern->SetName(QString::asprintf("Symmetrized [%s] Pattern of %s", PlaneGroupSymbol(fPlaneGroup),
                                       fImageName.toLocal8Bit().constData()));
    pattern->SetModified(true);
    // Ownership is given up before the call, since the local pointer would otherwise delete the
    // displayed image at the end of this method.
    pattern.release()->Display();
}

void TQuantifyDiffractionPatternWindow::doCreateNewPattern()
{
    CreateSymmetrizedPattern();
    fShowPeaksBox->setEnabled(true);
    fDeleteSpots->setEnabled(true);
}
