/*
 * Holds the results of one analysis, from the source image and its spectrum to the phase and
 * derived images, and lets the user pick two reflections, switch between results and start
 * calculations. mResultList owns the results; mCurrentResult, mCurrentImage, mCurrentIndex and the
 * selector follow the current one, and the view only borrows it. Results are looked up by image
 * name, which also decides which buttons are on. Circles, selections and palette changes arrive in
 * HandleMessage, which updates the fields and calls UpdateButtonStates with a four-character event
 * code. BuildForm must run before anything touches a control.
 */
#include "analysis/ui/gpa/TGeometricPhaseAnalysisWindow.h"

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/ui/gpa/TGPImageWidget.h"
#include "analysis/ui/gpa/TGSelectionCircle.h"
#include "analysis/ui/gpa/TGeometricPhaseImage.h"
#include "analysis/ui/symmetry/LatticeGroupBox.h"
#include "app/floating/ToolWindow.h"
#include "app/floating/widgets/TColorTableFrame.h"
#include "core/Alerts.h"
#include "core/ui/SmallWidgets.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"

namespace gp_window {

// The spectrum is recognised by this name, here and in the view, which spells it out itself; the
// two must stay the same.
const QString kSpectrumName = QStringLiteral("PowerSpectrum");

QCursor CrossHair()
{
    const QBitmap bitmap(QStringLiteral(":/Images/crossHairCursor.png"));
    const QBitmap mask(QStringLiteral(":/Images/crossHairCursorMask.png"));
    // The cursor needs both the bitmap and its mask, so if either fails to load the standard cross
    // is used.
    if (bitmap.isNull() || mask.isNull())
        return QCursor(Qt::CrossCursor);
    // The hot spot is the middle of the bitmap, so the pixel picked is the one under the crossing
    // of the hairs.
    return QCursor(bitmap, mask, bitmap.width() / 2, bitmap.height() / 2);
}

QString TwoDecimals(double v) { return QString::asprintf("%.2f", v); }

// Makes a named child control. The branches are resolved at compile time because QComboBox has no
// setText; a combo box ignores the text, a line edit takes even an empty one, and the other
// controls are left alone when the text is empty.
template <class W>
W* Child(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    if constexpr (!std::is_same_v<W, QLineEdit> && !std::is_same_v<W, QComboBox>) {
        if (!text.isEmpty())
            w->setText(text);
    } else if constexpr (std::is_same_v<W, QLineEdit>) {
        w->setText(text);
    }
    return w;
}

void Small(QWidget* w, int points = 9)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

} // namespace gp_window

TGeometricPhaseAnalysisWindow::TGeometricPhaseAnalysisWindow(const TImage& image)
{
    using namespace gp_window;
    // The opener creates the window with new and drops the pointer, so closing the window is what
    // frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm();
    mGrayscale->setChecked(true);
    mG1Set->setEnabled(false);
    mG2Set->setEnabled(false);
    // The window opens ready to place g1. Pick mode, tool button and radio button have to agree,
    // since the view reads mPickMode on a press while ChosenReflection reads the radio button.
    mPickMode = 1;
    mG1Tool->setChecked(true);
    mG1Radio->setChecked(true);
    mActiveG = 0;
    // Circle placements, picked circles and selection changes in the view reach HandleMessage
    // through this.
    mView->AddListener(this);
    mView->mWindow = this;
    // No reflection is placed and no phase image exists yet, so there is nothing to calculate
    // from. UpdateButtonStates turns these on as circles and images appear.
    for (QPushButton* b : {mCalculatePhase, mRefine, mCreateMoire, mDisplacements, mStrain, mLattice, mCreateMap,
                           mSetAsPhase, mUnwrapXY, mUnwrapYX})
        b->setEnabled(false);
    mLineColorButton->setColor(mLineColor);

    QString message;
    // A failure here does not keep the window from opening; the message is held back and shown in
    // the status bar at the end of the constructor.
    const bool transformed = MakeGeometricPhaseState(image, &mState, &message);
    // The analysed image, then its power spectrum (sine-windowed, mean removed).
    AddResult(std::make_unique<TGeometricPhaseImage>(QStringLiteral("HRTEM Image"), image, this));
    // The spectrum is worked out in place on the image of this second result, which leaves the
    // first one as the picture that was analysed.
    auto spectrum = std::make_unique<TGeometricPhaseImage>(kSpectrumName, image, this);
    if (TImage* s = spectrum->mImage; s->HasPixels()) {
        TArray* a = s->GetArray();
        // The mean would become a strong peak at zero frequency, and the window applied next would
        // spread it to neighbouring pixels, so it goes first. Example: values from 990 to 1010
        // with a mean of 1000 become -10 to 10.
        if (!a->IsComplex()) {
            *a -= float(a->GetMean());
            a->ResetCaches();
        }
        s->Mask(kCosineMask, 0, 0);
        s->FFT();
        ConvertImageToModulusSquare(s);
        // FindResultImage and the button states go by the image's name, so the finished spectrum
        // is given it here.
        s->SetName(kSpectrumName);
    }
    AddResult(std::move(spectrum));
    mView->Switches().zoom = true;
    // AddResult makes a result current but does not hand it to the view, so the spectrum is bound
    // here.
    mView->SetResultImage(mCurrentResult);
    updateColorBar();
    SetCrossHairCursor(true);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Geometric Phase Analysis Window - ") + mCurrentImage->GetName());
    if (!transformed)
        statusBar()->showMessage(message);
}

TGeometricPhaseAnalysisWindow::~TGeometricPhaseAnalysisWindow()
{
    // The view (a child) goes after this body: unbind it from the results first.
    if (mView) {
        // Without a result the view paints plain white and ignores presses, so a late event cannot
        // reach a result that is about to be freed.
        mView->mWindow = nullptr;
        mView->mResult = nullptr;
        mView->SetImage(nullptr, false);
        mView->SetSelection(nullptr);
        mView->removeAnnotations();
        mView->mG1Circle = mView->mG2Circle = nullptr;
    }
    // The control window may be following one of these images, so it is told to let go while they
    // still exist; the clear below then frees them.
    for (auto& r : mResultList)
        if (r && r->mImage)
            ForgetImageInControlWindow(r->mImage);
    mResultList.clear();
    SetCurrentTool(0);
}

// Lays out three columns: levels, colour bar and palettes on the left, the view in the middle, the
// commands on the right. Signals are connected last, when the controls they name exist. The
// controls belong to their Qt parents, so the destructor does not delete them itself.
void TGeometricPhaseAnalysisWindow::BuildForm()
{
    using namespace gp_window;
    resize(1146, 796);
    statusBar();
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* row = new QHBoxLayout(central);

    // Left: level labels, colour bar, palettes.
    auto* left = new QVBoxLayout;
    auto* barRow = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    const char* levels[5] = {"value4", "value3", "value2", "value1", "value0"};
    const char* texts[5] = {"255", "192", "128", "64", "0"};
    for (int i = 0; i < 5; ++i) {
        QLabel* l = Child<QLabel>(central, levels[i], QString::fromLatin1(texts[i]));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Small(l);
        // As wide as the longest level ('g', 6 digits): the window must not
        // widen, and its controls move, when another result is shown.
        l->setFixedWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-0.000000000")));
        // Stored in reverse, so that the index grows with the level: the top label (i = 0,
        // "value4") becomes mLevels[4] and the bottom one mLevels[0], which updateColorBar fills
        // with the black level.
        mLevels[4 - i] = l;
        labels->addWidget(l);
        // Stretch goes between the labels but not after the last, which spreads the five evenly
        // from the top of the bar to the bottom.
        if (i < 4)
            labels->addStretch();
    }
    barRow->addLayout(labels);
    mColorBar = new TColorTableFrame(central);
    mColorBar->setObjectName(QStringLiteral("colorBar"));
    mColorBar->setFixedSize(31, 512);
    barRow->addWidget(mColorBar);
    left->addLayout(barRow);
    mGrayscale = Child<QRadioButton>(central, "grayscale", QStringLiteral("Grayscale"));
    mLava = Child<QRadioButton>(central, "lava", QStringLiteral("Lava"));
    mRainbow = Child<QRadioButton>(central, "rainbow", QStringLiteral("Rainbow"));
    mDiverging = Child<QRadioButton>(central, "diverging", QStringLiteral("Diverging"));
    mRainbow->setToolTip(QStringLiteral("Blue for the lowest values through green and yellow to red for the highest"));
    mDiverging->setToolTip(QStringLiteral("Blue below the middle of the range, red above it, white at the middle"));
    for (QRadioButton* r : {mGrayscale, mLava, mRainbow, mDiverging}) {
        Small(r);
        left->addWidget(r);
    }
    // How the range of the bar was chosen.
    mRangeNote = Child<QLabel>(central, "rangeNote");
    Small(mRangeNote, 8);
    mRangeNote->setWordWrap(true);
    // As wide as a level label plus the 31 pixel bar, so a long note wraps onto more lines and
    // does not widen the column.
    mRangeNote->setFixedWidth(mLevels[0]->width() + 31);
    left->addWidget(mRangeNote);
    left->addStretch();
    row->addLayout(left);

    mView = new TGPImageWidget(central);
    mView->setObjectName(QStringLiteral("imageWidget"));
    mView->setMinimumSize(754, 754);
    row->addWidget(mView, 1);

    // Right: the command column.
    auto* right = new QVBoxLayout;
    mCreateImage = Child<QPushButton>(central, "createImage", QStringLiteral("Show Current Image in Window"));
    mCreateImage->setMinimumHeight(42);
    Small(mCreateImage);
    right->addWidget(mCreateImage);
    auto* current = Child<QLabel>(central, "currentLabel", QStringLiteral("Currently Displayed Image"));
    current->setAlignment(Qt::AlignCenter);
    Small(current);
    right->addWidget(current);
    mImageSelector = Child<QComboBox>(central, "imageSelector");
    right->addWidget(mImageSelector);
    auto* toolRow = new QHBoxLayout;
    mG1Tool = Child<QToolButton>(central, "g1Tool", QStringLiteral("G1"));
    mG2Tool = Child<QToolButton>(central, "g2Tool", QStringLiteral("G2"));
    // Checkable but not exclusive, because both may be off, which is the pointer mode. ToolClicked
    // turns the other one off when one is pressed.
    for (QToolButton* t : {mG1Tool, mG2Tool}) {
        t->setCheckable(true);
        ShowCheckedClearly(t);
        Small(t);
        toolRow->addWidget(t);
    }
    auto* setReflection = new QLabel(QStringLiteral("Set Reflection"), central);
    Small(setReflection);
    toolRow->addWidget(setReflection);
    right->addLayout(toolRow);

    auto* active = new QGroupBox(QStringLiteral("Currently Active G-Vector"), central);
    auto* ag = new QGridLayout(active);
    for (int g = 0; g < 2; ++g) {
        auto* radio = Child<QRadioButton>(active, g == 0 ? "g1RadioButton" : "g2RadioButton", g == 0 ? "G1" : "G2");
        // In different parents: not exclusive by themselves.
        auto* holder = new QWidget(active);
        auto* hl = new QHBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        // Alone in its holder, a radio button can be cleared by code, which Qt refuses for the
        // checked one of an exclusive group. The handlers therefore set both buttons each time to
        // keep one on.
        radio->setParent(holder);
        hl->addWidget(radio);
        Small(radio);
        auto* swatch = new QWidget(active);
        swatch->setFixedSize(20, 20);
        auto* radius = Child<QLineEdit>(active, g == 0 ? "g1Radius" : "g2Radius");
        Small(radius);
        auto* set = Child<QPushButton>(active, g == 0 ? "g1Set" : "g2Set", QStringLiteral("Set"));
        Small(set);
        // Each reflection takes two grid rows, 2g for the controls and 2g + 1 for the components:
        // g1 uses rows 0 and 1, g2 rows 2 and 3.
        ag->addWidget(holder, 2 * g, 0);
        ag->addWidget(swatch, 2 * g, 1);
        ag->addWidget(radius, 2 * g, 2, 1, 2);
        ag->addWidget(set, 2 * g, 5);
        const char* xs[2] = {"g1X", "g2X"};
        const char* ys[2] = {"g1Y", "g2Y"};
        auto* gx = new QLabel(QStringLiteral("Gx"), active);
        auto* gy = new QLabel(QStringLiteral("Gy"), active);
        QLabel* xv = Child<QLabel>(active, xs[g], QStringLiteral("0"));
        QLabel* yv = Child<QLabel>(active, ys[g], QStringLiteral("0"));
        auto* px1 = new QLabel(QStringLiteral("px"), active);
        auto* px2 = new QLabel(QStringLiteral("px"), active);
        for (QLabel* l : {gx, gy, xv, yv, px1, px2})
            Small(l);
        ag->addWidget(gx, 2 * g + 1, 0);
        ag->addWidget(xv, 2 * g + 1, 1);
        ag->addWidget(px1, 2 * g + 1, 2);
        ag->addWidget(gy, 2 * g + 1, 3);
        ag->addWidget(yv, 2 * g + 1, 4);
        ag->addWidget(px2, 2 * g + 1, 5);
        (g == 0 ? mG1Radio : mG2Radio) = radio;
        (g == 0 ? mG1Radius : mG2Radius) = radius;
        (g == 0 ? mG1Set : mG2Set) = set;
        (g == 0 ? mG1X : mG2X) = xv;
        (g == 0 ? mG1Y : mG2Y) = yv;
    }
    right->addWidget(active);
    auto command = [&](const char* name, const char* text) {
        // Read as UTF-8 because one of the texts has an accented letter.
        auto* b = Child<QPushButton>(central, name, QString::fromUtf8(text));
        b->setMinimumHeight(36);
        right->addWidget(b);
        return b;
    };
    mCalculatePhase = command("calculatePhase", "Calculate Phase Image");
    mRefine = command("refineGVector", "Refine G-vector");
    mCreateMoire = command("createMoire", "Create Moiré Image");
    mDisplacements = command("calculateDisplacements", "Calculate Displacements...");
    mStrain = command("calculateStrain", "Calculate Strain...");
    mLattice = command("calculateLattice", "Calculate Local Lattice...");
    auto* addRow = new QHBoxLayout;
    mAddPhase = Child<QPushButton>(central, "addPhase", QStringLiteral("Add Phase"));
    mAddPhase->setMinimumHeight(32);
    mAddPhaseValue = Child<QLineEdit>(central, "addPhaseValue", QStringLiteral("0.0"));
    Small(mAddPhaseValue);
    addRow->addWidget(mAddPhase);
    addRow->addWidget(mAddPhaseValue);
    right->addLayout(addRow);
    auto* unwrap = new QGroupBox(QStringLiteral("Unwrap Phase"), central);
    auto* ug = new QGridLayout(unwrap);
    mUnwrapXY = Child<QPushButton>(unwrap, "unwrapXY", QStringLiteral("X-Y..."));
    mUnwrapYX = Child<QPushButton>(unwrap, "unwrapYX", QStringLiteral("Y-X..."));
    mSetAsPhase = Child<QPushButton>(unwrap, "setAsPhaseImage", QStringLiteral("Set As Phase Image 1"));
    ug->addWidget(mUnwrapXY, 0, 0);
    ug->addWidget(mUnwrapYX, 0, 1);
    ug->addWidget(mSetAsPhase, 1, 0, 1, 2);
    right->addWidget(unwrap);
    auto* map = new QGroupBox(QStringLiteral("Create Displacement Vector Map"), central);
    auto* mg = new QGridLayout(map);
    auto label = [&](const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), map);
        Small(l);
        return l;
    };
    mg->addWidget(label("Sampling"), 0, 0);
    QLabel* x = label("x:");
    Small(x, 11);
    mg->addWidget(x, 0, 1);
    mSamplingX = Child<QLineEdit>(map, "samplingX", QStringLiteral("32"));
    mg->addWidget(mSamplingX, 0, 2);
    mg->addWidget(label("y:"), 0, 3);
    mSamplingY = Child<QLineEdit>(map, "samplingY", QStringLiteral("32"));
    mg->addWidget(mSamplingY, 0, 4);
    mg->addWidget(label("Magnification"), 1, 0);
    mMagnification = Child<QLineEdit>(map, "magnification", QStringLiteral("8"));
    mg->addWidget(mMagnification, 1, 2, 1, 3);
    mLineColorButton = new TColorButton(map);
    mLineColorButton->setObjectName(QStringLiteral("lineColor"));
    mg->addWidget(mLineColorButton, 2, 0);
    mOverlayOnImage = Child<QCheckBox>(map, "overlayOnImage", QStringLiteral("Overlay on Image"));
    Small(mOverlayOnImage);
    mg->addWidget(mOverlayOnImage, 2, 1, 1, 4);
    mCreateMap = Child<QPushButton>(map, "createMap", QStringLiteral("Create"));
    mCreateMap->setMinimumHeight(32);
    mg->addWidget(mCreateMap, 3, 0, 1, 5);
    for (QLineEdit* e : {mSamplingX, mSamplingY, mMagnification})
        Small(e);
    right->addWidget(map);
    right->addStretch();
    row->addLayout(right);

    // Buttons fire on release, radio and tool buttons on click, the selector on the user's choice.
    connect(mCreateImage, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doCreateImage);
    connect(mCalculatePhase, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doCalculatePhaseImage);
    connect(mRefine, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doRefineGVector);
    connect(mCreateMoire, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doCreateMoireImage);
    connect(mDisplacements, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doCalculateDisplacements);
    connect(mStrain, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doCalculateStrain);
    connect(mLattice, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doCalculateLocalLattice);
    connect(mAddPhase, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doAddPhase);
    connect(mUnwrapXY, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doUnwrapPhaseXY);
    connect(mUnwrapYX, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doUnwrapPhaseYX);
    connect(mSetAsPhase, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doSetAsPhaseImage);
    connect(mCreateMap, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doCreateVectorMap);
    connect(mG1Set, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doSetG1Radius);
    connect(mG2Set, &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doSetG2Radius);
    connect(mGrayscale, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::doSetGrayscale);
    connect(mLava, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::doSetLava);
    connect(mRainbow, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::doSetRainbow);
    connect(mDiverging, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::doSetDiverging);
    connect(mG1Radio, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::g1RadioButtonClicked);
    connect(mG2Radio, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::g2RadioButtonClicked);
    connect(mG1Tool, &QToolButton::clicked, this, &TGeometricPhaseAnalysisWindow::g1ToolClicked);
    connect(mG2Tool, &QToolButton::clicked, this, &TGeometricPhaseAnalysisWindow::g2ToolClicked);
    // activated is not emitted by setCurrentIndex, so RebuildImageSelector and SelectResultImage
    // can move the selector without coming back into SelectCurrentImage.
    connect(mImageSelector, qOverload<int>(&QComboBox::activated), this,
            &TGeometricPhaseAnalysisWindow::SelectCurrentImage);
}

// ---- results

TGeometricPhaseImage* TGeometricPhaseAnalysisWindow::ResultAt(int i) const
{
    // Null for an index outside the list, including the -1 a combo box uses for no choice.
    return i >= 0 && i < int(mResultList.size()) ? mResultList[std::size_t(i)].get() : nullptr;
}

// Returns the first result whose image has the name, ignoring case, or null. index may be null and
// is written only on a match, so a caller that needs to tell should check the return value.
TGeometricPhaseImage* TGeometricPhaseAnalysisWindow::FindResultImage(const QString& name, int* index) const
{
    for (int i = 0; i < int(mResultList.size()); ++i) {
        TGeometricPhaseImage* r = mResultList[std::size_t(i)].get();
        if (r->mImage && r->mImage->GetName().compare(name, Qt::CaseInsensitive) == 0) {
            if (index)
                *index = i;
            return r;
        }
    }
    return nullptr;
}

// Reflections count from 0 and image names from 1: reflection 0 asks for "Phase Image 1".
bool TGeometricPhaseAnalysisWindow::HasPhaseImage(int reflection) const
{
    return FindResultImage(QStringLiteral("Phase Image %1").arg(reflection + 1)) != nullptr;
}

// Takes ownership and makes the result current. The raw pointer stays valid when the list grows,
// since the vector moves the owning pointers and not the results. Listening to the image brings
// its palette changes to HandleMessage.
void TGeometricPhaseAnalysisWindow::AddResult(std::unique_ptr<TGeometricPhaseImage> result)
{
    TGeometricPhaseImage* r = result.get();
    mResultList.push_back(std::move(result));
    mCurrentResult = r;
    mCurrentImage = r->mImage;
    if (mCurrentImage)
        mCurrentImage->AddListener(this);
    RebuildImageSelector();
}

TGeometricPhaseImage* TGeometricPhaseAnalysisWindow::PublishAdding(std::unique_ptr<TImage> image)
{
    if (!image)
        return nullptr;
    // Read before the move below, after which image no longer points to anything.
    const QString name = image->GetName();
    auto result = std::make_unique<TGeometricPhaseImage>(name, std::move(image), this);
    // Scaled before it is added, because AddResult refreshes the colour bar, which reads the
    // levels and the range note.
    ScaleResult(*result);
    TGeometricPhaseImage* r = result.get();
    AddResult(std::move(result));
    return r;
}

// Overwrites the result of the same name if the size matches, so the view, mCurrentImage and
// listeners keep a valid image pointer. A new name or another size adds a result instead. Returns
// the result that now holds the pixels, or null for a null image.
TGeometricPhaseImage* TGeometricPhaseAnalysisWindow::PublishReplacing(std::unique_ptr<TImage> image,
                                                                      bool remeasureLevels)
{
    if (!image)
        return nullptr;
    TGeometricPhaseImage* existing = FindResultImage(image->GetName());
    if (!existing || !existing->mImage
        || existing->mImage->Width() != image->Width() || existing->mImage->Height() != image->Height())
        return PublishAdding(std::move(image));
    // The lookup ignores case, so the incoming name may be spelt differently; the stored spelling
    // is restored after the copy because other places compare names exactly.
    const QString name = existing->mImage->GetName();
    *existing->mImage = *image;
    existing->mImage->SetName(name);
    if (remeasureLevels) {
        ScaleResult(*existing);
    } else {
        existing->mRangeNote.clear(); // the new image's own levels
    }
    existing->mImage->RebuildDisplay(true);
    return existing;
}

// Refills the selector from the list and moves it to the last result, which is the one AddResult
// has just made current.
void TGeometricPhaseAnalysisWindow::RebuildImageSelector()
{
    mImageSelector->clear();
    // A result without an image still gets an entry, with an empty text, so that selector
    // positions and list indices stay the same.
    for (const auto& r : mResultList)
        mImageSelector->addItem(r->mImage ? r->mImage->GetName() : QString());
    mCurrentIndex = int(mResultList.size()) - 1;
    mImageSelector->setCurrentIndex(mCurrentIndex);
    mImageSelector->update();
    mView->update();
    updateColorBar();
    if (mCurrentImage)
        FollowImageInControlWindow(mCurrentImage, false);
}

// Switches to a result from code: the selector, the current pointers, the view, the colour bar and
// the control window change together. A null result, one without an image or one whose name is not
// in the list changes nothing.
void TGeometricPhaseAnalysisWindow::SelectResultImage(TGeometricPhaseImage* result)
{
    if (!result || !result->mImage)
        return;
    int index = -1;
    if (!FindResultImage(result->mImage->GetName(), &index))
        return;
    if (mImageSelector->currentIndex() == index && mCurrentIndex == index)
        return;
    mCurrentIndex = index;
    mImageSelector->setCurrentIndex(index);
    mCurrentResult = result;
    mCurrentImage = result->mImage;
    mView->SetResultImage(result);
    mView->update();
    updateColorBar();
    FollowImageInControlWindow(mCurrentImage, false);
    const QString name = mCurrentImage->GetName();
    // Adding a phase and setting an image as the phase image are offered here for the two phase
    // images and switched off for other results.
    if (name == QStringLiteral("Phase Image 1") || name == QStringLiteral("Phase Image 2")) {
        mSetAsPhase->setText(QStringLiteral("Set As ") + name);
        mSetAsPhase->setEnabled(true);
        mAddPhase->setEnabled(true);
    } else {
        mAddPhase->setEnabled(false);
        mSetAsPhase->setEnabled(false);
    }
}

void TGeometricPhaseAnalysisWindow::SelectResultImageByName(const QString& name)
{
    SelectResultImage(FindResultImage(name));
}

// Handles a choice in the selector. Unlike SelectResultImage it also runs UpdateButtonStates,
// which for a phase image makes its reflection the active one.
void TGeometricPhaseAnalysisWindow::SelectCurrentImage(int index)
{
    TGeometricPhaseImage* result = ResultAt(index);
    if (!result || index == mCurrentIndex)
        return;
    // The current members must be set before UpdateButtonStates, which reads the name of
    // mCurrentImage. For a phase image it goes on to RadioClicked, which then finds its phase
    // image already current and does not select it again.
    mCurrentIndex = index;
    mCurrentResult = result;
    mCurrentImage = result->mImage;
    mImageSelector->setCurrentIndex(index);
    mView->SetResultImage(result);
    mView->update();
    updateColorBar();
    FollowImageInControlWindow(mCurrentImage, false);
    UpdateButtonStates('GPim');
    const QString name = mCurrentImage->GetName();
    const bool spectrum = name == gp_window::kSpectrumName;
    mG1Tool->setEnabled(spectrum);
    mG2Tool->setEnabled(spectrum);
    const bool phase = name == QStringLiteral("Phase Image 1") || name == QStringLiteral("Phase Image 2");
    if (phase)
        mSetAsPhase->setText(QStringLiteral("Set As ") + name);
    // Runs after UpdateButtonStates and so has the last word on these four buttons.
    for (QPushButton* b : {mSetAsPhase, mAddPhase, mUnwrapXY, mUnwrapYX})
        b->setEnabled(phase);
}

// ---- colour bar and palettes

void TGeometricPhaseAnalysisWindow::updateColorBar()
{
    if (!mCurrentResult || !mCurrentImage)
        return;
    if (const TImageColorTable* table = mCurrentImage->GetColorTable()) {
        mColorBar->SetColorTable(const_cast<QList<QRgb>*>(&table->Colors()));
        mColorBar->update();
        const float black = mCurrentImage->BlackLevel(), white = mCurrentImage->WhiteLevel();
        // Five evenly spaced levels from black to white. Example: black -2 and white 2 give a step
        // of 1 and the labels -2, -1, 0, 1, 2 from bottom to top.
        const float step = (white - black) * 0.25f;
        for (int k = 0; k < 5; ++k)
            mLevels[k]->setText(QString::number(double(black + float(k) * step), 'g', 6));
        // An exact comparison works because ScaleResult copied these values from the image itself.
        // Any difference means the levels were changed since, and the note says so; a result
        // without a note shows none.
        const bool measured = black == mCurrentResult->mMeasuredBlack && white == mCurrentResult->mMeasuredWhite;
        mRangeNote->setText(mCurrentResult->mRangeNote.isEmpty() ? QString()
                            : measured ? mCurrentResult->mRangeNote
                                       : QStringLiteral("Range set by hand"));
    }
    // The image's palette kind names grey and lava; the two custom scales are the result's own.
    using R = TGeometricPhaseImage;
    // Brings mScale into line when the palette was changed elsewhere than by the buttons here.
    // Other palette kinds leave the value SetScale stored.
    switch (mCurrentImage->GetPaletteKind()) {
    case kGrayPalette: mCurrentResult->mScale = R::kGreyScale; break;
    case kBlackBodyPalette: mCurrentResult->mScale = R::kLavaScale; break;
    case kRainbowPalette: mCurrentResult->mScale = R::kRainbowScale; break;
    default: break;
    }
    // Indexed by mScale, so the order of the buttons must follow the values of the Scale
    // enumeration.
    QRadioButton* checked[] = {mGrayscale, mLava, mRainbow, mDiverging};
    // The four buttons share one parent, so checking one clears the others. setChecked does not
    // emit clicked, so no palette is set again from here.
    if (QRadioButton* r = checked[mCurrentResult->mScale]; !r->isChecked())
        r->setChecked(true);
}

// Gives the current image the palette of the scale; a value that is not one of the three named
// cases gives grey.
void TGeometricPhaseAnalysisWindow::SetScale(int scale)
{
    if (!mCurrentResult)
        return;
    TImage* image = mCurrentResult->mImage;
    switch (scale) {
    case TGeometricPhaseImage::kLavaScale: image->SetBlackBodyPalette(); break;
    case TGeometricPhaseImage::kRainbowScale: image->SetSpectrumPalette(); break;
    case TGeometricPhaseImage::kDivergingScale: image->SetDivergingPalette(); break;
    default: image->SetGrayScalePalette(); break;
    }
    // Stored before updateColorBar, which cannot read the custom scales from the palette kind and
    // relies on mScale to check the right button.
    mCurrentResult->mScale = TGeometricPhaseImage::Scale(scale);
    updateColorBar();
    mView->update();
}

// Sets the display levels of a result from its values and applies its palette. An image without
// pixels is left as it is, with no note and no measured levels written.
void TGeometricPhaseAnalysisWindow::ScaleResult(TGeometricPhaseImage& result)
{
    TImage& image = *result.mImage;
    if (!image.HasPixels())
        return;
    SetResultDisplayLevels(image);
    result.mRangeNote = QStringLiteral("From the minimum to the maximum of the values in the inner 60 % of the image");
    // Read back after the levels are set, so that updateColorBar can later tell measured levels
    // from changed ones.
    result.mMeasuredBlack = image.BlackLevel();
    result.mMeasuredWhite = image.WhiteLevel();
    // The palette follows the result's own mScale, so a result that is overwritten keeps the scale
    // chosen for it before.
    switch (result.mScale) {
    case TGeometricPhaseImage::kLavaScale: image.SetBlackBodyPalette(); break;
    case TGeometricPhaseImage::kRainbowScale: image.SetSpectrumPalette(); break;
    case TGeometricPhaseImage::kDivergingScale: image.SetDivergingPalette(); break;
    default: image.SetGrayScalePalette(); break;
    }
    image.RebuildDisplay(false);
}

// The window listens to the image of each result it adds, so a change in one that is not shown
// arrives here too and must not repaint the bar.
void TGeometricPhaseAnalysisWindow::updatePalette(TImage* image)
{
    if (!image || !mCurrentResult || image != mCurrentResult->mImage || !image->GetColorTable())
        return;
    mColorBar->SetColorTable(const_cast<QList<QRgb>*>(&image->GetColorTable()->Colors()));
    mColorBar->update();
}

void TGeometricPhaseAnalysisWindow::doSetGrayscale() { SetScale(TGeometricPhaseImage::kGreyScale); }
void TGeometricPhaseAnalysisWindow::doSetLava() { SetScale(TGeometricPhaseImage::kLavaScale); }
// Not the image's cyclic rainbow, red at both ends: here the ends must differ.
void TGeometricPhaseAnalysisWindow::doSetRainbow() { SetScale(TGeometricPhaseImage::kRainbowScale); }
void TGeometricPhaseAnalysisWindow::doSetDiverging() { SetScale(TGeometricPhaseImage::kDivergingScale); }

// ---- choosing g1 and g2

int TGeometricPhaseAnalysisWindow::ChosenReflection() const { return mG1Radio->isChecked() ? 0 : 1; }

// The cross hair goes with pick mode and the arrow with the pointer, so callers change this
// together with mPickMode.
void TGeometricPhaseAnalysisWindow::SetCrossHairCursor(bool on)
{
    mView->setCursor(on ? gp_window::CrossHair() : QCursor(Qt::ArrowCursor));
}

void TGeometricPhaseAnalysisWindow::SwitchToSpectrum()
{
    if (mCurrentImage && mCurrentImage->GetName() != gp_window::kSpectrumName)
        SelectResultImageByName(gp_window::kSpectrumName);
}

// Makes reflection g the active one. Without a circle it arms picking on the spectrum; with one it
// shows the reflection's phase image, or the spectrum if there is none, and selects the circle. It
// also runs from UpdateButtonStates when a phase image is chosen in the selector.
void TGeometricPhaseAnalysisWindow::RadioClicked(int g)
{
    QRadioButton* mine = g == 0 ? mG1Radio : mG2Radio;
    QRadioButton* other = g == 0 ? mG2Radio : mG1Radio;
    TGSelectionCircle* circle = g == 0 ? mG1Circle : mG2Circle;
    TGSelectionCircle* otherCircle = g == 0 ? mG2Circle : mG1Circle;
    TGeometricPhaseImage* phase = FindResultImage(QStringLiteral("Phase Image %1").arg(g + 1));
    other->setChecked(false);
    // A lone radio button turns itself off when clicked while on, so it is set explicitly and a
    // second click on the active reflection keeps it active.
    mine->setChecked(true);
    if (!circle) {
        (g == 0 ? mG2Tool : mG1Tool)->setChecked(false);
        (g == 0 ? mG1Tool : mG2Tool)->setChecked(true);
        // 0 is the pointer, 1 picks g1 and 2 picks g2; the view subtracts 1 to get the reflection.
        mPickMode = g + 1;
        SwitchToSpectrum();
        mView->update();
        SetCrossHairCursor(true);
    } else {
        if (otherCircle && otherCircle->IsSelected())
            otherCircle->SetSelected(false);
        mCalculatePhase->setText(QStringLiteral("Calculate Phase Image %1").arg(g + 1));
        // The second test stops a repeated switch when the phase image is already shown, as when
        // the call comes from the selector.
        if (phase && phase != mCurrentResult)
            SelectResultImage(phase);
        // With no phase image to show, the window goes to the spectrum, the one image on which the
        // circles are visible.
        if (!phase && mCurrentImage && mCurrentImage->GetName() != gp_window::kSpectrumName) {
            SwitchToSpectrum();
            UpdateButtonStates(g == 0 ? 'G1Vc' : 'G2Vc');
        }
        circle->SetSelected(true);
        mView->update();
    }
    UpdateButtonStates(g == 0 ? 'G1Sl' : 'G2Sl');
}

void TGeometricPhaseAnalysisWindow::g1RadioButtonClicked() { RadioClicked(0); }
void TGeometricPhaseAnalysisWindow::g2RadioButtonClicked() { RadioClicked(1); }

// The clicked signal comes after the button has toggled, so isChecked already gives the new state:
// on arms picking for g, off goes back to the pointer.
void TGeometricPhaseAnalysisWindow::ToolClicked(int g)
{
    QToolButton* mine = g == 0 ? mG1Tool : mG2Tool;
    QToolButton* other = g == 0 ? mG2Tool : mG1Tool;
    if (other->isChecked())
        other->setChecked(false);
    if (mine->isChecked()) {
        (g == 0 ? mG2Radio : mG1Radio)->setChecked(false);
        (g == 0 ? mG1Radio : mG2Radio)->setChecked(true);
        mPickMode = g + 1;
        SetCrossHairCursor(true);
        // With a circle in place its phase image can be calculated right away; a press in the
        // spectrum would replace the circle.
        if (g == 0 ? mG1Circle : mG2Circle) {
            mCalculatePhase->setText(QStringLiteral("Calculate Phase Image %1").arg(g + 1));
            mCalculatePhase->setEnabled(true);
        } else {
            // There is no circle to calculate from yet, so the commands that depend on one stay
            // off until ShowCircle receives it.
            SwitchToSpectrum();
            mCalculatePhase->setText(QStringLiteral("Calculate Phase Image"));
            mCalculatePhase->setEnabled(false);
            mRefine->setEnabled(false);
            mCreateMoire->setEnabled(false);
            mCreateMoire->setText(QStringLiteral("Calculate Moire Image"));
        }
    } else {
        mPickMode = 0;
        SetCrossHairCursor(false);
    }
    mView->update();
}

void TGeometricPhaseAnalysisWindow::g1ToolClicked() { ToolClicked(0); }
void TGeometricPhaseAnalysisWindow::g2ToolClicked() { ToolClicked(1); }

// The number is in spectrum pixels, the unit of the circle itself. With no circle placed for g,
// nothing happens.
void TGeometricPhaseAnalysisWindow::SetRadius(int g)
{
    const float r = (g == 0 ? mG1Radius : mG2Radius)->text().toFloat();
    if (TGSelectionCircle* c = g == 0 ? mG1Circle : mG2Circle) {
        c->SetRadius(r);
        mView->update();
    }
}

void TGeometricPhaseAnalysisWindow::doSetG1Radius() { SetRadius(0); }
void TGeometricPhaseAnalysisWindow::doSetG2Radius() { SetRadius(1); }

// ---- messages

void TGeometricPhaseAnalysisWindow::ShowCircle(int g, TGSelectionCircle* circle)
{
    (g == 0 ? mG1Circle : mG2Circle) = circle;
    // The callers pass the result of a dynamic_cast, so an object that is not a circle arrives as
    // null and leaves the fields as they were.
    if (!circle)
        return;
    (g == 0 ? mG1X : mG2X)->setText(gp_window::TwoDecimals(circle->mG.x));
    // y upward, as the G1y/G2y images give it (the log counts rows down).
    (g == 0 ? mG1Y : mG2Y)->setText(gp_window::TwoDecimals(-circle->mG.y));
    (g == 0 ? mG1Radius : mG2Radius)->setText(gp_window::TwoDecimals(circle->Radius()));
    // The state takes the absolute pixel position, not the vector from the centre. Example: in a
    // 256 x 256 spectrum a circle at (168, 98) is stored as such, while the fields show Gx 40.00
    // and Gy 30.00.
    mState.Center(g) = FPoint{circle->Center().x(), circle->Center().y()};
    mCalculatePhase->setEnabled(true);
    mCalculatePhase->setText(QStringLiteral("Calculate Phase Image %1").arg(g + 1));
    (g == 0 ? mG2Radio : mG1Radio)->setChecked(false);
    (g == 0 ? mG1Radio : mG2Radio)->setChecked(true);
    // Each placement makes a new circle, so the window must register with it again, or drags on
    // its rim would not update the radius field.
    circle->AddListener(this);
    (g == 0 ? mG1Tool : mG2Tool)->setChecked(false);
    // One press places one circle; picking then ends, and the next press on the spectrum works as
    // the pointer.
    mPickMode = 0;
    SetCrossHairCursor(false);
    UpdateButtonStates(g == 0 ? 'G1Vc' : 'G2Vc');
}

// Receives the messages of the view, the circles and the result images. Returns true for the codes
// it knows, even when nothing had to change, and false for the others.
bool TGeometricPhaseAnalysisWindow::HandleMessage(TMessage* message)
{
    switch (message->code) {
    case TGPImageWidget::kG1Placed:
        ShowCircle(0, dynamic_cast<TGSelectionCircle*>(message->DataAs<TObject>()));
        return true;
    case TGPImageWidget::kG2Placed:
        ShowCircle(1, dynamic_cast<TGSelectionCircle*>(message->DataAs<TObject>()));
        return true;
    case TGSelectionCircle::kUpdateMessage: {
        TObject* object = message->DataAs<TObject>();
        for (int g = 0; g < 2; ++g) {
            TGSelectionCircle* c = g == 0 ? mG1Circle : mG2Circle;
            // The view reports whatever object is current, so one that is neither circle is passed
            // over.
            if (!c || object != static_cast<TObject*>(c))
                continue;
            QRadioButton* mine = g == 0 ? mG1Radio : mG2Radio;
            if (!mine->isChecked()) {
                (g == 0 ? mG2Radio : mG1Radio)->setChecked(false);
                // Pressing or dragging a circle also makes its reflection the active one. The two
                // radio buttons do not exclude each other, so both are set.
                mine->setChecked(true);
            }
            (g == 0 ? mG1Radius : mG2Radius)->setText(gp_window::TwoDecimals(c->Radius()));
            UpdateButtonStates(g == 0 ? 'G1Vc' : 'G2Vc');
        }
        return true;
    }
    case TImageWidget::kSelectionChanged:
        // The pointer is null when the selection is gone, and GeneralRefresh uses it to decide on
        // the refine button. 'GPSl' has no case of its own in UpdateButtonStates and so ends up
        // there.
        mRefinementSelection = mView->Selection();
        UpdateButtonStates('GPSl');
        return true;
    case TImage::kPaletteChanged:
        updatePalette(message->DataAs<TImage>());
        return true;
    default: return false;
    }
}

// ---- button states

void TGeometricPhaseAnalysisWindow::RelabelMoire(int g)
{
    mCreateMoire->setText(QStringLiteral("Calculate Moire Image %1").arg(g + 1));
}

// Sets the buttons in two passes: first by the image shown, then by the chosen reflection and the
// phase images that exist. The second pass may undo the first, so their order matters.
void TGeometricPhaseAnalysisWindow::GeneralRefresh(const QString& name)
{
    const bool p1 = HasPhaseImage(0), p2 = HasPhaseImage(1);
    auto is = [&](const char* text) { return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    if (is("PowerSpectrum")) {
        mG1Tool->setEnabled(true);
        mG2Tool->setEnabled(true);
        // A radius can be set only for a circle that exists.
        mG1Set->setEnabled(mG1Circle != nullptr);
        mG2Set->setEnabled(mG2Circle != nullptr);
    } else {
        for (QWidget* w : {static_cast<QWidget*>(mG1Set), static_cast<QWidget*>(mG2Set),
                           static_cast<QWidget*>(mG1Tool), static_cast<QWidget*>(mG2Tool)})
            w->setEnabled(false);
    }
    if (is("Phase Image 1") || is("Phase Image 2")) {
        mAddPhase->setEnabled(true);
        mUnwrapXY->setEnabled(true);
        mUnwrapYX->setEnabled(true);
        // Refinement works on an area of the phase image, so it needs a selection as well as the
        // right image.
        mRefine->setEnabled(mRefinementSelection != nullptr);
    } else if (is("Moire Image-G1") || is("Moire Image-G2")) {
        mAddPhase->setEnabled(true);
        mUnwrapXY->setEnabled(true);
        mUnwrapYX->setEnabled(true);
    } else if (name.contains(QStringLiteral("Unwrapped"), Qt::CaseInsensitive)) {
        mUnwrapXY->setEnabled(true);
        mUnwrapYX->setEnabled(true);
        mSetAsPhase->setText(is("Unwrapped Phase Image 1") ? QStringLiteral("Set As Phase Image 1")
                                                           : QStringLiteral("Set As Phase Image 2"));
        mSetAsPhase->setEnabled(true);
        mAddPhase->setEnabled(false);
    } else {
        mUnwrapXY->setEnabled(false);
        mUnwrapYX->setEnabled(false);
        mSetAsPhase->setText(QStringLiteral("Set As Phase Image"));
        mSetAsPhase->setEnabled(false);
        mAddPhase->setEnabled(false);
    }
    const int g = ChosenReflection();
    TGSelectionCircle* circle = g == 0 ? mG1Circle : mG2Circle;
    // Without a circle for the chosen reflection there is nothing to work from, so this overrides
    // what the first pass allowed, the refine button included.
    if (!circle) {
        for (QPushButton* b : {mCalculatePhase, mRefine, mCreateMoire, mDisplacements, mStrain, mLattice})
            b->setEnabled(false);
        return;
    }
    const bool spectrum = is("PowerSpectrum");
    // The phase is calculated from a circle on the spectrum, so the command is on, and names its
    // reflection, only while the spectrum is shown.
    mCalculatePhase->setEnabled(spectrum);
    mCalculatePhase->setText(spectrum ? QStringLiteral("Calculate Phase Image %1").arg(g + 1)
                                      : QStringLiteral("Calculate Phase Image"));
    // mine is the phase image of the chosen reflection and others that of the second one. Example:
    // with G2 chosen and only Phase Image 1 present, mine is false and others is true.
    const bool mine = g == 0 ? p1 : p2, others = g == 0 ? p2 : p1;
    if (g == 0) {
        if (!is("Phase Image 1"))
            mRefine->setEnabled(false);
    } else if (is("Phase Image 2")) {
        mCreateMoire->setEnabled(true);
        RelabelMoire(1);
    } else {
        mCreateMoire->setEnabled(false);
        mCreateMoire->setText(QStringLiteral("Calculate Moire Image"));
    }
    // This decides the moire button whatever the lines above set: it needs the phase image of the
    // chosen reflection. The label set above stays.
    mCreateMoire->setEnabled(mine);
    // A displacement in the plane has two components, so these three need the phases of both
    // reflections.
    if (mine)
        for (QPushButton* b : {mDisplacements, mStrain, mLattice})
            b->setEnabled(others);
}

// Updates the buttons after an event. A known code touches just the buttons that event concerns
// and returns; any other code gets the full GeneralRefresh. The state is derived from the results
// present and the image shown, so those must be up to date before the call.
void TGeometricPhaseAnalysisWindow::UpdateButtonStates(std::uint32_t code)
{
    const bool p1 = HasPhaseImage(0), p2 = HasPhaseImage(1);
    const QString name = mCurrentImage ? mCurrentImage->GetName() : QString();
    auto is = [&](const char* text) { return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    switch (code) {
    // A vector map needs both displacement components, so one of the two images is not enough.
    case 'GPDs': mCreateMap->setEnabled(FindResultImage(QStringLiteral("ux")) && FindResultImage(QStringLiteral("uy"))); return;
    case 'GPPs':
        // With both phase images present the calculate command is switched off until a circle or a
        // reflection is chosen again.
        if (p1 && p2) {
            mCalculatePhase->setEnabled(false);
            mCalculatePhase->setText(QStringLiteral("Calculate Phase Image"));
        }
        for (QPushButton* b : {mDisplacements, mStrain, mLattice})
            b->setEnabled(p1 && p2);
        // The label follows the radio buttons, so it names the reflection that is active and not
        // the image that was made last.
        mCreateMoire->setEnabled(true);
        RelabelMoire(ChosenReflection());
        if (is("Phase Image 1") || is("Phase Image 2"))
            for (QPushButton* b : {mAddPhase, mUnwrapXY, mUnwrapYX})
                b->setEnabled(true);
        return;
    case 'G1Vc':
    case 'G2Vc':
        // A circle that has just been placed, resized or picked can be used for a calculation at
        // once, even if its phase image exists already.
        mCalculatePhase->setEnabled(true);
        mCalculatePhase->setText(code == 'G1Vc' ? QStringLiteral("Calculate Phase Image 1")
                                                : QStringLiteral("Calculate Phase Image 2"));
        mG1Set->setEnabled(mG1Circle != nullptr);
        mG2Set->setEnabled(mG2Circle != nullptr);
        return;
    case 'G1Sl':
    case 'G2Sl':
        // The second reflection too asks whether phase image 1 exists.
        if (p1) {
            mCalculatePhase->setText(code == 'G1Sl' ? QStringLiteral("Calculate Phase Image 1")
                                                    : QStringLiteral("Calculate Phase Image 2"));
            RelabelMoire(code == 'G1Sl' ? 0 : 1);
        }
        // The moire button acts on the chosen reflection: it is on, and names
        // it, only when that reflection's phase image exists.
        if (code == 'G1Sl' ? p1 : p2) {
            mCreateMoire->setEnabled(true);
            RelabelMoire(code == 'G1Sl' ? 0 : 1);
        } else {
            // Replaces the label set in the block above. Example: 'G2Sl' with only Phase Image 1
            // present first names moire image 2, then ends here with the plain label and the
            // button off.
            mCreateMoire->setEnabled(false);
            mCreateMoire->setText(QStringLiteral("Calculate Moire Image"));
        }
        return;
    case 'GPim': {
        mG1Tool->setEnabled(name == gp_window::kSpectrumName);
        mG2Tool->setEnabled(name == gp_window::kSpectrumName);
        // Showing a phase image makes its reflection the active one. At most one of the two names
        // matches, and the match returns from the function.
        for (int g = 0; g < 2; ++g)
            if (name == QStringLiteral("Phase Image %1").arg(g + 1)) {
                RelabelMoire(g);
                mSetAsPhase->setText(QStringLiteral("Set As Phase Image %1").arg(g + 1));
                for (QPushButton* b : {mSetAsPhase, mAddPhase, mUnwrapXY, mUnwrapYX})
                    b->setEnabled(true);
                // Runs the same steps as a click on the radio button, which calls
                // UpdateButtonStates once more with 'G1Sl' or 'G2Sl' and so settles the moire
                // button.
                if (g == 0)
                    g1RadioButtonClicked();
                else
                    g2RadioButtonClicked();
                return;
            }
        // Reached when the image is neither phase image; these commands are then off.
        for (QPushButton* b : {mUnwrapXY, mUnwrapYX, mAddPhase, mSetAsPhase})
            b->setEnabled(false);
        return;
    }
    default: GeneralRefresh(name); return;
    }
}
