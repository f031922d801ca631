/*
 * Shows one set at a time of a focal series: the propagated wave on the left, the image amplitude
 * on the right, with two measures of how well they agree. The waves are either handed in or
 * computed from the exit wave, a set's wave being made when that set is first reached or when its
 * focus changes. Build fills parallel lists indexed by set number, and the slots then work on the
 * current set. A new focus runs through ComputePropagatedWave and SetWave, then ShowMeasures,
 * RenameWave and ShowSet. The views hold plain pointers into the window's images, so a view has to
 * let go of an image before it is freed.
 */
#include "reconstruction/ui/TPropagatedImagesWindow.h"

#include "analysis/comparison/ComparisonMeasures.h"

#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "reconstruction/aberration/PropagatedWaves.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace propagatedimageswindow {

// The object name matters beyond styling: the constructor finds some of these buttons again by it
// to connect them. With points at 0 the button keeps the font it inherits.
QPushButton* Button(QWidget* parent, const char* name, const char* text, QRect geometry, int points = 0)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    if (points > 0) {
        QFont f = b->font();
        f.setPointSize(points);
        b->setFont(f);
    }
    return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, QRect geometry, int points,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(align);
    if (points > 0) {
        QFont f = l->font();
        f.setPointSize(points);
        l->setFont(f);
    }
    return l;
}

} // namespace propagatedimageswindow

// Takes ownership of the exit wave, while Build makes the window's own TImage objects from the
// waves and amplitudes. With wavesSupplied true nothing is propagated here, and the focus box
// merely records a number for each set.
TPropagatedImagesWindow::TPropagatedImagesWindow(const TIERecord& record, const std::vector<const TImage*>& waves,
                                                 const std::vector<const TImage*>& amplitudes,
                                                 std::unique_ptr<TImage> exitWave, bool wavesSupplied,
                                                 QWidget* parent)
    : QWidget(parent), fExitWave(std::move(exitWave)), fWavesSupplied(wavesSupplied)
{
    using namespace propagatedimageswindow;
    // Closing destroys the window, so it has to be created with new and callers must not keep a
    // bare pointer to it past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TPropagatedImagesWindow"));
    setWindowTitle(QStringLiteral("Comparison of Propagated Waves and Image Amplitudes"));
    setFixedSize(1060, 675);
    Label(this, "", QStringLiteral("Propagated Reconstructed Wave (No Post-Processing)"), QRect(92, 4, 345, 16), 0,
          Qt::AlignCenter);
    Label(this, "", QStringLiteral("Experimental Image Amplitude"), QRect(580, 4, 345, 16), 0, Qt::AlignCenter);
    auto* row = new QWidget(this);
    row->setGeometry(12, 24, 1036, 514);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    fWaveView = new TImageWidget(row);
    fWaveView->setObjectName(QStringLiteral("propagatedWave"));
    fWaveView->setFixedSize(512, 512);
    fAmplitudeView = new TImageWidget(row);
    fAmplitudeView->setObjectName(QStringLiteral("imageAmplitude"));
    fAmplitudeView->setFixedSize(512, 512);
    rowLayout->addWidget(fWaveView);
    rowLayout->addWidget(fAmplitudeView);
    Button(this, "createStackFromWaves", "Create Image Stack From Propagated Waves", QRect(8, 540, 341, 32), 8);
    Label(this, "", QStringLiteral("Double Click the Image above to Show in a Separate Window"),
          QRect(360, 550, 345, 16), 0, Qt::AlignCenter);
    Button(this, "createStackFromImages", "Create Image Stack From Experimental Image Amplitudes",
           QRect(708, 540, 345, 32), 8);
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("groupBox"));
    box->setGeometry(12, 596, 1037, 69);
    Label(box, "label", QStringLiteral("XCC:"), QRect(16, 8, 60, 26), 10);
    // This text and the one for ChiSq are placeholders; ShowMeasures replaces both during Build,
    // with numbers or with a dash.
    fXcf = Label(box, "xcf", QStringLiteral("0.897"), QRect(76, 8, 77, 26), 10, Qt::AlignRight | Qt::AlignVCenter);
    Label(box, "chiSq_1", QStringLiteral("ChiSq:"), QRect(16, 34, 60, 26), 10);
    fChi = Label(box, "chiSq", QStringLiteral("4.2367"), QRect(76, 34, 77, 26), 10, Qt::AlignRight | Qt::AlignVCenter);
    Label(box, "label_2", QStringLiteral("Propagated Focus [Å]"), QRect(192, 36, 130, 28), 0);
    fFocus = new QDoubleSpinBox(box);
    fFocus->setObjectName(QStringLiteral("propagatedFocus"));
    fFocus->setGeometry(325, 36, 120, 28);
    fFocus->setDecimals(1);
    Button(box, "reset", "Reset", QRect(329, 4, 121, 24), 8);
    auto* line = new QFrame(box);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(508, 8, 16, 53);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    Label(box, "label_3", QStringLiteral("Assigned Focus [Å]"), QRect(592, 32, 120, 27), 10);
    fAssigned = new QLineEdit(box);
    fAssigned->setObjectName(QStringLiteral("assignedFocus"));
    fAssigned->setGeometry(712, 32, 97, 27);
    QFont assignedFont = fAssigned->font();
    assignedFont.setPointSize(10);
    fAssigned->setFont(assignedFont);
    fPrevious = Button(box, "previous", "Previous", QRect(828, 28, 101, 31));
    fNext = Button(box, "next", "Next", QRect(928, 28, 101, 31));
    connect(fNext, &QPushButton::clicked, this, &TPropagatedImagesWindow::displayNextSet);
    connect(fPrevious, &QPushButton::clicked, this, &TPropagatedImagesWindow::displayPreviousSet);
    connect(fFocus, &QDoubleSpinBox::valueChanged, this, &TPropagatedImagesWindow::propagatedFocusChanged);
    // The lookup goes by object name, so the strings here and in the Button calls above must stay
    // equal; a mismatch gives a null sender and a dead button.
    connect(findChild<QPushButton*>(QStringLiteral("reset")), &QPushButton::clicked, this,
            &TPropagatedImagesWindow::resetFocus);
    connect(findChild<QPushButton*>(QStringLiteral("createStackFromWaves")), &QPushButton::clicked, this,
            &TPropagatedImagesWindow::createStackFromWaves);
    connect(findChild<QPushButton*>(QStringLiteral("createStackFromImages")), &QPushButton::clicked, this,
            &TPropagatedImagesWindow::createStackFromImageAmplitudes);

    // Has to come before Build, which reads the assigned focus values and the propagation tables'
    // input from fRecord.
    fRecord = record;
    // Each view follows the other's zoom and pan; the wheel and a pinch zoom.
    fWaveView->AddListenerForCode(fAmplitudeView, TImageWidget::kViewChanged);
    fAmplitudeView->AddListenerForCode(fWaveView, TImageWidget::kViewChanged);
    fWaveView->Switches().zoom = true;
    fAmplitudeView->Switches().zoom = true;
    // When a constructor throws, the class's own destructor does not run, so the clearing it would
    // do is repeated here.
    try {
        Build(waves, amplitudes);
    } catch (...) {
        // The views must not hold images the unwinding frees.
        fWaveView->SetImage(nullptr, false);
        fAmplitudeView->SetImage(nullptr, false);
        throw;
    }
    // Set last on purpose: the focus box is already connected while Build gives it its first
    // value, and until this flag is true propagatedFocusChanged stores the number without
    // computing or drawing.
    fInitialised = true;
}

// Expects non-null amplitude pointers, since each is dereferenced; a null among the supplied waves
// is accepted and leaves that set without a wave.
void TPropagatedImagesWindow::Build(const std::vector<const TImage*>& waves,
                                    const std::vector<const TImage*>& amplitudes)
{
    // Only the images given: never more sets than amplitudes (or waves).
    std::size_t sets = amplitudes.size();
    // With 5 amplitudes and 3 supplied waves there are 3 sets; if the record then holds 2 focus
    // values, the third set starts at focus 0.0.
    if (fWavesSupplied)
        sets = std::min(sets, waves.size());
    for (std::size_t k = 0; k < sets; ++k) {
        const float assigned = k < fRecord.imageFocus.size() ? fRecord.imageFocus[k] : 0.0f;
        // A null entry keeps the index aligned with the amplitudes and marks a wave that is still
        // to be computed or was not supplied.
        fWaves.push_back(fWavesSupplied && waves[k] ? std::make_unique<TImage>(*waves[k]) : nullptr);
        fAmplitudes.push_back(std::make_unique<TImage>(*amplitudes[k]));
        fAmplitudes.back()->SetName(QString::asprintf("Image Amplitude: F = %.1f", assigned));
        fPropagatedFocus.push_back(assigned);
    }
    // The views' lists: one entry per set, sized once (the views keep the arrays).
    for (std::size_t k = 0; k < fAmplitudes.size(); ++k) {
        fWaveList.push_back(fWaves[k].get());
        fAmplitudeList.push_back(fAmplitudes[k].get());
    }
    if (!fAmplitudes.empty()) {
        fWidth = fAmplitudes[0]->Width();
        fHeight = fAmplitudes[0]->Height();
    }
    // A wave of another size than the amplitudes cannot be propagated onto them.
    if (!fWavesSupplied && fExitWave && (fExitWave->Width() != fWidth || fExitWave->Height() != fHeight))
        fExitWave.reset();
    // Built once and reused for each focus, and only after the size check above, so that the exit
    // wave and the tables have the same dimensions.
    if (!fWavesSupplied && fExitWave)
        fTables = PropagationTables(fRecord, fWidth, fHeight);
    fComparisonRect = ComparisonRectangle(fWidth, fHeight);
    fAssigned->setEnabled(false);
    // The range must be widened before the value is set: a spin box starts at 0 to 99.99 and would
    // clamp a focus such as -250 to 0.
    fFocus->setRange(-10000, 10000);
    if (!fPropagatedFocus.empty())
        fFocus->setValue(fPropagatedFocus[0]);
    if (!fWavesSupplied && !fAmplitudes.empty()) {
        fAssigned->setText(QString::number(fPropagatedFocus[0], 'g', 6));
        ComputePropagatedWave(fPropagatedFocus[0]);
    }
    ShowMeasures();
    RenameWave();
    if (!fAmplitudeList.empty())
        fAmplitudeView->SetImageList(fAmplitudeList.data(), int(fAmplitudeList.size()), false);
    // The wave list is left unbound here; ShowSet binds it once the current set has a wave to
    // show.
    fWaveListBound = false;
    ShowSet();
    fPrevious->setEnabled(false);
    fNext->setEnabled(SetCount() > 1);
}

// Members are destroyed after this body but before the QWidget base deletes the child views, so
// without these calls the views would for a while point at freed images.
TPropagatedImagesWindow::~TPropagatedImagesWindow()
{
    // The views show images they do not own.
    fWaveView->SetImage(nullptr, false);
    fAmplitudeView->SetImage(nullptr, false);
}

// Null means either an index out of range or a set without a wave; callers treat both alike.
TImage* TPropagatedImagesWindow::PropagatedWave(int set) const
{
    return set >= 0 && set < int(fWaves.size()) ? fWaves[std::size_t(set)].get() : nullptr;
}

// Works on the current set alone and replaces its wave. It does nothing for supplied waves or when
// there is no exit wave, for instance after Build dropped one of the wrong size.
void TPropagatedImagesWindow::ComputePropagatedWave(float focus)
{
    if (fWavesSupplied || !fExitWave || fCurrentSet >= SetCount())
        return;
    SetWave(fCurrentSet, PropagatedAmplitude(*fExitWave, fTables, focus));
}

// The caller guarantees that set is a valid index; it is not checked here. The list entry is
// overwritten in place because the view keeps the array, so fWaveList must not grow or reallocate
// once it is bound.
void TPropagatedImagesWindow::SetWave(int set, std::unique_ptr<TImage> wave)
{
    const std::size_t k = std::size_t(set);
    fWaveList[k] = wave.get();
    // The view turns to the new wave before the one it shows is freed.
    if (fWaves[k] && fWaveView->ShownImage() == fWaves[k].get()) {
        if (wave && fWaveListBound)
            fWaveView->SetImage(wave.get(), false);
        else
            ReleaseWaveView();
    }
    // This assignment frees the old wave, hence its place after the view has been moved off it.
    fWaves[k] = std::move(wave);
}

// Clearing the flag makes the next ShowSet that finds a wave hand the list to the view again.
void TPropagatedImagesWindow::ReleaseWaveView()
{
    fWaveView->SetImage(nullptr, false);
    fWaveListBound = false;
}

// Reads the stored focus, so it has to run after fPropagatedFocus has been updated for the current
// set.
void TPropagatedImagesWindow::RenameWave()
{
    if (TImage* wave = PropagatedWave(fCurrentSet))
        wave->SetName(QString::asprintf("Propagated Wave: F = %.1f", fPropagatedFocus[std::size_t(fCurrentSet)]));
}

void TPropagatedImagesWindow::ShowMeasures()
{
    TImage* wave = PropagatedWave(fCurrentSet);
    // Without a wave there is nothing to compare, and dashes keep the numbers of the previous set
    // from staying on screen.
    if (!wave || fCurrentSet >= SetCount()) {
        fXcf->setText(QStringLiteral("-"));
        fChi->setText(QStringLiteral("-"));
        return;
    }
    const TImage& amplitude = *fAmplitudes[std::size_t(fCurrentSet)];
    fXcf->setText(QString::number(MaxCrossCorrelation(*wave, amplitude, fComparisonRect), 'g', 6));
    fChi->setText(QString::number(CompareImagesInRect(*wave, amplitude, &fComparisonRect, 0), 'g', 6));
}

void TPropagatedImagesWindow::ShowSet()
{
    // Each view holds the list of its sets (Alt and a double click make a
    // stack of them) and shows the current one.
    if (TImage* wave = PropagatedWave(fCurrentSet)) {
        if (!fWaveListBound) {
            fWaveView->SetImageList(fWaveList.data(), int(fWaveList.size()), false);
            fWaveListBound = true;
        }
        fWaveView->SetImage(wave, false);
    } else {
        ReleaseWaveView();
    }
    if (fCurrentSet < SetCount())
        fAmplitudeView->SetImage(fAmplitudes[std::size_t(fCurrentSet)].get(), false);
    fWaveView->update();
    fAmplitudeView->update();
}

// The index moves first, because setting the focus box below may call propagatedFocusChanged,
// which writes to whichever set is current.
void TPropagatedImagesWindow::displayNextSet()
{
    if (fCurrentSet >= SetCount() - 1)
        return;
    ++fCurrentSet;
    const float f = fPropagatedFocus[std::size_t(fCurrentSet)];
    if (!PropagatedWave(fCurrentSet))
        ComputePropagatedWave(f);
    // The box keeps one decimal, so a stored 123.46 becomes 123.5, and the slot records and
    // propagates that value. If the box already shows the same number, as with two sets both at
    // 50.0, no signal comes, which is why the wave, the measures and the views are also handled
    // directly here.
    fFocus->setValue(f);
    fAssigned->setText(QString::asprintf("%.1f", fRecord.imageFocus.size() > std::size_t(fCurrentSet)
                                                     ? fRecord.imageFocus[std::size_t(fCurrentSet)]
                                                     : 0.0f));
    ShowMeasures();
    fNext->setEnabled(fCurrentSet < SetCount() - 1);
    fPrevious->setEnabled(fCurrentSet > 0);
    ShowSet();
}

// Mirrors displayNextSet, with the same need to change the index before the focus box. Stepping
// back keeps a focus the user chose for that set, since the value comes from fPropagatedFocus and
// not from the record.
void TPropagatedImagesWindow::displayPreviousSet()
{
    if (fCurrentSet <= 0)
        return;
    --fCurrentSet;
    const float f = fPropagatedFocus[std::size_t(fCurrentSet)];
    if (!PropagatedWave(fCurrentSet))
        ComputePropagatedWave(f);
    fFocus->setValue(f);
    fAssigned->setText(QString::asprintf("%.1f", fRecord.imageFocus.size() > std::size_t(fCurrentSet)
                                                     ? fRecord.imageFocus[std::size_t(fCurrentSet)]
                                                     : 0.0f));
    ShowMeasures();
    fPrevious->setEnabled(fCurrentSet > 0);
    fNext->setEnabled(fCurrentSet < SetCount() - 1);
    ShowSet();
}

// Runs for typed values and also when the code sets the box, unless its signals are blocked. The
// focus is stored before the early return so that supplied waves and the first value set in Build
// are recorded too.
void TPropagatedImagesWindow::propagatedFocusChanged(double value)
{
    if (fCurrentSet >= SetCount())
        return;
    fPropagatedFocus[std::size_t(fCurrentSet)] = float(value);
    // Supplied waves have no transfer function: the focus is only recorded.
    if (!fInitialised || fWavesSupplied)
        return;
    ComputePropagatedWave(float(value));
    ShowMeasures();
    RenameWave();
    ShowSet();
}

void TPropagatedImagesWindow::resetFocus()
{
    if (fCurrentSet >= SetCount())
        return;
    // When the record has no value for this set, the current focus stands in and the reset changes
    // nothing.
    const float assigned = std::size_t(fCurrentSet) < fRecord.imageFocus.size()
                               ? fRecord.imageFocus[std::size_t(fCurrentSet)]
                               : fPropagatedFocus[std::size_t(fCurrentSet)];
    fPropagatedFocus[std::size_t(fCurrentSet)] = assigned;
    if (!fWavesSupplied) {
        ComputePropagatedWave(assigned);
        ShowMeasures();
        RenameWave();
        ShowSet();
    }
    // The wave is already up to date, so the signal is blocked to avoid propagating again. It also
    // keeps the unrounded focus: an assigned 123.46 stays stored while the box shows 123.5.
    const QSignalBlocker quiet(fFocus);
    fFocus->setValue(assigned);
}

void TPropagatedImagesWindow::createStackFromWaves()
{
    auto* stack = new TImageStack();
    for (int k = 0; k < SetCount(); ++k) {
        // Fills in sets that were not visited yet, each at its own stored focus. It goes through
        // SetWave directly because ComputePropagatedWave handles just the current set; the results
        // stay in fWaves for later browsing.
        if (!PropagatedWave(k) && !fWavesSupplied && fExitWave)
            SetWave(k, PropagatedAmplitude(*fExitWave, fTables, fPropagatedFocus[std::size_t(k)]));
        // A set that still has no wave is skipped, so the stack can be shorter than the number of
        // sets.
        if (TImage* wave = PropagatedWave(k))
            stack->Add(new TStackImage(wave, stack));
    }
    // An empty stack is not displayed, so it is deleted here.
    if (stack->GetCount() == 0) {
        delete stack;
        return;
    }
    stack->SetName(QStringLiteral("Propagated Waves"));
    stack->SetCurrentImage(0);
    if (TImage* current = stack->GetCurrentImage())
        current->SetName(QStringLiteral("Propagated Waves"));
    stack->Display();
}

// Needs no computing, since Build made an amplitude for each set; the stack follows the order of
// the sets.
void TPropagatedImagesWindow::createStackFromImageAmplitudes()
{
    auto* stack = new TImageStack();
    for (auto& a : fAmplitudes)
        stack->Add(new TStackImage(a.get(), stack));
    if (stack->GetCount() == 0) {
        delete stack;
        return;
    }
    stack->SetName(QStringLiteral("Image Amplitudes"));
    stack->SetCurrentImage(0);
    if (TImage* current = stack->GetCurrentImage())
        current->SetName(QStringLiteral("Image Amplitudes"));
    stack->Display();
}
