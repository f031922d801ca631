/*
 * Carries a spectrum analysis through stages: the owned image is transformed, a lattice is defined
 * on the view, the reflections are quantified into fAnalysis, the settings are scored against that
 * record, and a chosen setting is shown from a symmetrised copy. The enabled state of the stage
 * buttons doubles as the record of which stage is open, and the Can... methods read it. The
 * per-setting arrays hold setting s at index s - 1, with -1 marking a residual not yet computed.
 * Rebuild is the common path from the record to the table and the view's markers, and must run
 * before the mate peaks are handed over.
 */
#include "analysis/ui/symmetry/TCrystallographicFourierAnalysisWindow.h"

#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/symmetry/LatticeDefinition.h"
#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/ui/symmetry/LatticeDefineControls.h"
#include "analysis/ui/symmetry/LatticeGroupBox.h"
#include "analysis/ui/symmetry/TFourierImageWidget.h"
#include "analysis/ui/symmetry/TSymmetrizedMotifWindow.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/WidgetText.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

namespace fourier_analysis_window {

// The font comes in by value, so a widget changes only when the caller sets the result back on it.
QFont Points(QFont f, int points)
{
    f.setPointSize(points);
    return f;
}

} // namespace fourier_analysis_window

using namespace fourier_analysis_window;

// Takes ownership of the image, which must not be null because the body dereferences it. The order
// matters: the form comes first since the later steps use its widgets, then the transform, then
// the view and the lattice controls that work on both.
TCrystallographicFourierAnalysisWindow::TCrystallographicFourierAnalysisWindow(TImage* image)
    : fImage(image), fName(image ? image->GetName() : QString())
{
    SetKind(kKind);
    setAttribute(Qt::WA_DeleteOnClose);
    // A value of -1 means that the setting has no residual yet; the list then shows a dash for it
    // and clicks on it are ignored.
    fPhaseResiduals.fill(-1.0f);
    fAmplitudeResiduals.fill(-1.0f);
    // Setting 1 is left out of the search, so its residuals are fixed at 0, which keeps it
    // selectable once the list is filled.
    fPhaseResiduals[0] = fAmplitudeResiduals[0] = 0.0f;
    BuildForm();
    // The transform is made before the view receives the image; the mean it returns is kept for
    // the motif windows.
    fMean = PrepareCrystallographicTransform(*fImage);
    // Marked spots at their sub-pixel maxima, as the lattice refinement reads them.
    PeakPositionMode = 4;
    fView->SetImage(fImage.get(), false);
    fView->Switches().zoom = true;
    // The back pointer lets the view select table rows, post messages and ask for the reflections'
    // lattice. The destructor clears it again.
    fView->SetWindow(this);
    fView->SetDisplayRange(2.0);
    fControls = new TLatticeDefineControls(this, fView, fImage.get(), TLatticeWindowKind::Crystallographic, fQuantify);
    fControls->SetLengthDecimals(4);
    fControls->SetRefinementMustFindPeaks(true);
    fControls->SetRefinementDisablesReset(false);
    connect(fControls, &TLatticeDefineControls::latticeRefined, this, &TCrystallographicFourierAnalysisWindow::LatticeRefined);
    connect(fControls, &TLatticeDefineControls::latticeDeleted, this, &TCrystallographicFourierAnalysisWindow::LatticeDeleted);
    // Before a lattice exists "Show Lattice" is checked but cannot be used.
    fShowLattice->setChecked(true);
    fShowLattice->setEnabled(false);
    // Removes any connection from this box to the controls, so that the connection to the view
    // made next is the one that handles a click.
    disconnect(fShowLattice, nullptr, fControls, nullptr);
    // The clicked signals here and below come from the user's action and not from setChecked. Code
    // that changes such a box must therefore also call the matching view method, as
    // doQuantifyPattern does.
    connect(fShowLattice, &QCheckBox::clicked, fView, &TFourierImageWidget::setLatticeDisplay);
    connect(fQuantify, &QPushButton::clicked, this, &TCrystallographicFourierAnalysisWindow::doQuantifyPattern);
    connect(fTest, &QPushButton::released, this, &TCrystallographicFourierAnalysisWindow::CalculateResiduals);
    connect(fCreateMotif, &QPushButton::released, this, &TCrystallographicFourierAnalysisWindow::doCreateSymmetrizedMotif);
    connect(fGroupList, &QListWidget::itemClicked, this, &TCrystallographicFourierAnalysisWindow::planeGroupClicked);
    connect(fTable, &QTableWidget::clicked, fView, &TFourierImageWidget::selectPeak);
    connect(fGrayScale, &QRadioButton::clicked, fView, &TFourierImageWidget::setGrayScale);
    connect(fBlackBody, &QRadioButton::clicked, fView, &TFourierImageWidget::setBlackbody);
    connect(fShowAnnotations, &QCheckBox::clicked, fView, &TFourierImageWidget::setAnnotationDisplay);
    connect(fShowPeaks, &QGroupBox::clicked, fView, &TFourierImageWidget::setPeaksDisplay);
    connect(fShowIndices, &QCheckBox::clicked, fView, &TFourierImageWidget::showIndicies);
    connect(fThreeIndex, &QCheckBox::clicked, this, &TCrystallographicFourierAnalysisWindow::threeIndexClicked);
    FollowImageInControlWindow(fImage.get(), true);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Fourier Spectrum Analysis - ") + fName);
    show();
    SetCurrentTool(0);
}

// The view is a child widget that Qt deletes in the base destructor, after the members here have
// gone. It must let go of the window and the image while fImage still exists, and the controls are
// deleted first while the view and buttons they were given are alive.
TCrystallographicFourierAnalysisWindow::~TCrystallographicFourierAnalysisWindow()
{
    delete fControls;
    fControls = nullptr;
    fView->SetWindow(nullptr);
    fView->SetImage(nullptr, false);
    ForgetImageInControlWindow(fImage.get());
    SetCurrentTool(0);
}

// Lays the form out at fixed positions and creates the widgets that the constructor connects
// afterwards. The stage buttons and the peaks box start disabled, and the object names matter
// because other methods find some widgets by name.
void TCrystallographicFourierAnalysisWindow::BuildForm()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(status);
    // The form itself takes 710 units in height and the bars are added to it: a menu bar of 24 and
    // a status bar of 22 give 756.
    resize(1021, 710 + (menuBar() ? menuBar()->sizeHint().height() : 0) + status->sizeHint().height());

    fView = new TFourierImageWidget(central);
    fView->setObjectName(QStringLiteral("powerSpectrum"));
    fView->setGeometry(216, 54, 600, 600);

    fTable = new QTableWidget(0, 4, central);
    fTable->setObjectName(QStringLiteral("fourierCoefficientsTable"));
    fTable->setGeometry(10, 16, 200, 265);
    fTable->setHorizontalHeaderLabels({QStringLiteral("[h,k]"), QStringLiteral("|F(h,k)|"), QStringLiteral("PHI"),
                                       QStringLiteral("d-spac")});
    fTable->horizontalHeader()->setDefaultSectionSize(60);
    fTable->verticalHeader()->setDefaultSectionSize(24);
    fTable->verticalHeader()->hide();
    fTable->setWordWrap(false);
    fTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTable->setFont(Points(fTable->font(), 9));

    auto label = [central](const char* text, const char* name, QRect at) {
        auto* l = new QLabel(QString::fromLatin1(text), central);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        l->setFont(Points(l->font(), 9));
        return l;
    };
    label("Residuals", "label_14", QRect(108, 276, 60, 22));
    // Headings at their columns; each as wide as the room up to the next, so
    // wider fonts do not cut them.
    label("Symmetry", "label_2", QRect(11, 294, 69, 24));
    label("Phase", "label_5", QRect(80, 294, 50, 24));
    label("Amplitude", "label_6", QRect(130, 294, 80, 24));
    fGroupList = new QListWidget(central);
    fGroupList->setObjectName(QStringLiteral("planeGroup"));
    fGroupList->setGeometry(10, 319, 200, 335);
    // The rows of the group list are padded with spaces into columns, which line up only in a
    // fixed-pitch font. The style hint asks for one where the named family is not installed.
    QFont mono(QStringLiteral("Monaco"), 9);
    mono.setStyleHint(QFont::TypeWriter);
    fGroupList->setFont(mono);

    auto* palette = new QWidget(central);
    palette->setGeometry(220, 20, 238, 24);
    auto* paletteRow = new QHBoxLayout(palette);
    paletteRow->setContentsMargins(0, 0, 0, 0);
    fGrayScale = new QRadioButton(QStringLiteral("Grayscale"), palette);
    fGrayScale->setObjectName(QStringLiteral("grayScale"));
    fGrayScale->setChecked(true);
    fBlackBody = new QRadioButton(QStringLiteral("Blackbody"), palette);
    fBlackBody->setObjectName(QStringLiteral("blackBody"));
    paletteRow->addWidget(fGrayScale);
    paletteRow->addWidget(fBlackBody);

    TLatticeGroupBoxOptions options;
    options.toolsFirst = true;
    options.resetName = QStringLiteral("resetLattice");
    options.showAnnotations = true;
    options.thirdIndex = true;
    QGroupBox* box = BuildLatticeGroupBox(central, options);
    box->setGeometry(828, 4, 185, 651);
    // The cast gives null if the box has another kind of layout, so both uses of the column below
    // are guarded.
    auto* column = qobject_cast<QVBoxLayout*>(box->layout());
    fShowPeaks = new QGroupBox(QStringLiteral("Show Peaks"), box);
    fShowPeaks->setObjectName(QStringLiteral("showPeaks"));
    fShowPeaks->setCheckable(true);
    fShowPeaks->setChecked(false);
    // There are no reflections to show until a pattern has been quantified, which is when the box
    // is enabled.
    fShowPeaks->setEnabled(false);
    auto* peaksColumn = new QVBoxLayout(fShowPeaks);
    fShowIndices = new QCheckBox(QStringLiteral("Show Indices"), fShowPeaks);
    fShowIndices->setObjectName(QStringLiteral("showIndicies"));
    fShowIndices->setFont(Points(fShowIndices->font(), 9));
    peaksColumn->addWidget(fShowIndices);
    fQuantify = new QPushButton(QStringLiteral("Quantify Pattern"), box);
    fQuantify->setObjectName(QStringLiteral("quantifyPattern"));
    fTest = new QPushButton(QStringLiteral("Check Symmetries"), box);
    fTest->setObjectName(QStringLiteral("testSymmetries"));
    fCreateMotif = new QPushButton(QStringLiteral("Create Symmetrized Motifs"), box);
    fCreateMotif->setObjectName(QStringLiteral("createSymmetrizedMotif"));
    // The column is narrow: a label that does not fit at 9 points gets a
    // smaller font rather than losing its last letters.
    int room = box->contentsRect().width() - 12;
    if (column) {
        const QMargins m = column->contentsMargins();
        // The room is what a label may occupy between the margins: a contents width of 181 with
        // margins of 9 on each side leaves 181 - 12 - 18 = 151.
        room -= m.left() + m.right();
    }
    for (QPushButton* b : {fQuantify, fTest, fCreateMotif}) {
        b->setMinimumHeight(35);
        b->setFont(Points(b->font(), 9));
        ShrinkFontToFit(b, b->text(), room);
        // These buttons act as stage gates, so enabling one elsewhere also changes what the Can...
        // methods answer.
        b->setEnabled(false);
    }
    if (column) {
        // Inserting at count - 1 keeps the layout's last item last and places each widget below
        // the one before: with 6 items the first goes to index 5 and the next to index 6.
        column->insertWidget(column->count() - 1, fShowPeaks);
        column->insertWidget(column->count() - 1, fQuantify);
        column->insertWidget(column->count() - 1, fTest);
        column->insertWidget(column->count() - 1, fCreateMotif);
    }
    // Here the tools share the 9 points of the box's other controls.
    for (const char* name : {"g1", "g2", "radius", "threeIndex"})
        if (auto* w = box->findChild<QWidget*>(QLatin1String(name)))
            w->setFont(Points(w->font(), 9));
    // These three must exist in the box under exactly these names, because the constructor uses
    // the results without a null check.
    fShowAnnotations = box->findChild<QCheckBox*>(QStringLiteral("showAnnotations"));
    fShowLattice = box->findChild<QCheckBox*>(QStringLiteral("showLattice"));
    fThreeIndex = box->findChild<QCheckBox*>(QStringLiteral("threeIndex"));
}

void TCrystallographicFourierAnalysisWindow::setCurrentTool(int tool) { fControls->setCurrentTool(tool); }
void TCrystallographicFourierAnalysisWindow::doRefineLattice() { fControls->doRefineLattice(); }
void TCrystallographicFourierAnalysisWindow::reset() { fView->resetLatticeDefine(); }

void TCrystallographicFourierAnalysisWindow::doDeleteLattice() { fControls->doDeleteLattice(); }

void TCrystallographicFourierAnalysisWindow::LatticeDeleted()
{
    // The quantified record keeps its own copy of the lattice, so the
    // settings and reflections stay usable; only the drawing goes.
    fShowLattice->setEnabled(false);
}

// Returns a pointer into the current record, so it must not be kept across another quantification,
// which replaces that record. Rebuild also uses it as the test for having data to show.
const TLattice* TCrystallographicFourierAnalysisWindow::ReflectionLattice() const
{
    return fAnalysis ? fAnalysis->lattice.get() : nullptr;
}

// Enables or disables the two widgets found by name along with the box; a name that is not found
// is passed over.
void TCrystallographicFourierAnalysisWindow::threeIndexClicked(bool on)
{
    for (const char* name : {"g1l", "g2l"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->setEnabled(on);
}

// Runs on the controls' signal. It swaps the displayed refinement peaks and makes the lattice box
// usable again after the constructor or LatticeDeleted has disabled it.
void TCrystallographicFourierAnalysisWindow::LatticeRefined()
{
    // The peaks of the refinement shown as cyan crosses, replacing earlier ones.
    if (TDisplayObjectList* list = fView->DisplayObjects())
        if (TObject* old = list->FindOfType(TPeakList::kPeakListKind, 0))
            fView->RemoveDisplayObject(old);
    // Taking the peaks moves them out of the controls. With none to take, the old crosses are
    // still gone and no new ones appear.
    if (std::unique_ptr<TPeakList> peaks = fControls->TakeRefinementPeaks()) {
        peaks->markerShape = 1;
        peaks->markerHalfSize = 5;
        peaks->colour = TRGBAColor{0, 1, 1, 1};
        // release gives the list up to the view and leaves peaks null, so the marker style has to
        // be set before this call.
        fView->AddDisplayObject(peaks.release());
    }
    fShowLattice->setEnabled(true);
    fView->showLattice = true;
    fView->update();
}

// Needs an idle run, an enabled button and a lattice in the view. A successful quantification
// leaves the button disabled, so the same lattice is not quantified again until something enables
// it.
bool TCrystallographicFourierAnalysisWindow::CanQuantifyPattern() const
{
    return !fRun.Busy() && fQuantify->isEnabled() && fView->Lattice();
}

// Builds a new record from the spectrum and the view's lattice, then returns the later stages to
// their starting state. fAnalysis is replaced only after success, so a failed attempt keeps the
// earlier record and its residuals.
void TCrystallographicFourierAnalysisWindow::doQuantifyPattern()
{
    if (!CanQuantifyPattern())
        return;
    fQuantify->setEnabled(false);
    fView->setAnnotationDisplay(false);
    fShowAnnotations->setChecked(false);
    // This setting is shared with the image-processing window, which assigns it too, so it is set
    // again before the reflections are read.
    PeakPositionMode = 4;
    QString error;
    std::unique_ptr<TPlaneGroupAnalysisData> record = BuildPlaneGroupAnalysisData(*fImage, *fView->Lattice(), error);
    if (!record) {
        ShowAlert(error);
        fQuantify->setEnabled(true);
        return;
    }
    fAnalysis = std::move(record);
    // Maps, residuals and origins belong to the record they were computed from, so they are
    // dropped with it and the selection returns to setting 1, which needs no search.
    for (auto& m : fMaps)
        m.reset();
    fPhaseResiduals.fill(-1.0f);
    fAmplitudeResiduals.fill(-1.0f);
    fPhaseResiduals[0] = fAmplitudeResiduals[0] = 0.0f;
    fOrigins.fill(QPoint(0, 0));
    fSelected = 1;
    fView->setLatticeDisplay(false);
    fShowLattice->setChecked(false);
    fView->setPeaksDisplay(true);
    fShowPeaks->setEnabled(true);
    fShowPeaks->setChecked(true);
    Rebuild();
    // Rebuild has just created the mates, so they are passed on after it; it hands over the
    // reflections itself but not these.
    fView->SetSymmetryMatePeaks(fMatePeaks.get());
    fTest->setEnabled(true);
}

// Derives everything shown for the selected setting. The symmetrising is done on a fresh copy, so
// fAnalysis keeps the quantified values and changing from one setting to another never builds on
// an already symmetrised record.
void TCrystallographicFourierAnalysisWindow::Rebuild()
{
    if (!ReflectionLattice())
        return;
    fSymmetrized = std::make_unique<TPlaneGroupAnalysisData>(*fAnalysis);
    // Settings count from 1 and the array from 0, so setting 5 reads its origin at index 4.
    const QPoint o = fOrigins[std::size_t(fSelected - 1)];
    fSymmetrized->GetSymmetrizedCoefficients(fSelected, o.x(), o.y(), kNumbering22);
    fRows = BuildReflectionTable(*fSymmetrized);
    // This order becomes the order of the table rows and of the peak list built from them, so
    // sorting has to come before both.
    SortReflectionsByLength(fRows);
    // The lattice the record was quantified on: the view's may since have
    // been deleted or refined anew.
    const TLattice& lattice = *ReflectionLattice();
    fReflectionPeaks = ReflectionPeaks(fRows, lattice);
    // The mates are derived from the reflection peaks and the selected setting, so they must be
    // remade whenever either changes.
    fMatePeaks = SymmetryMatePeaks(*fReflectionPeaks, lattice, fSelected, fSymmetrized->Side());
    fView->SetReflectionPeaks(fReflectionPeaks.get());
    DisplayHKs();
}

// Refills the table from fRows, with table row i showing fRows[i]. The view relies on the same
// numbering when it selects a row.
void TCrystallographicFourierAnalysisWindow::DisplayHKs()
{
    fTable->clearSpans();
    fTable->setRowCount(int(fRows.size()));
    auto cell = [this](int row, int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        // The table takes ownership of the item and deletes the one that was in the cell before.
        fTable->setItem(row, column, item);
    };
    for (int i = 0; i < int(fRows.size()); ++i) {
        const TFourierReflectionRow& r = fRows[std::size_t(i)];
        fTable->setRowHeight(i, 16);
        cell(i, 0, QString::asprintf("[%3d,%3d]", r.h, r.k));
        cell(i, 1, QString::asprintf("%.1f", double(r.F)));
        cell(i, 2, QString::asprintf("%.1f", double(r.phi)));
        // The spacing is the reciprocal of the length g, so 0.25 shows as 4.000. A length of zero
        // shows as 0.000 instead of being divided by.
        cell(i, 3, QString::asprintf("%.3f", r.g > 0.0f ? 1.0 / double(r.g) : 0.0));
    }
}

// Called by the view after a pick. Selecting a row from code does not emit the table's clicked
// signal, so the call does not come back to the view. Rows out of range are ignored.
void TCrystallographicFourierAnalysisWindow::SelectTableRow(int row)
{
    if (row >= 0 && row < fTable->rowCount()) {
        fTable->selectRow(row);
        fTable->viewport()->update();
    }
}

// The button is off while a search runs and comes back on only if the search is stopped or a new
// pattern is quantified, so a finished search is not repeated on the same record.
bool TCrystallographicFourierAnalysisWindow::CanCheckSymmetries() const
{
    return !fRun.Busy() && fTest->isEnabled() && fAnalysis;
}

// Scores the settings into local arrays and moves them to the members only when the whole run has
// finished, so the window never holds a mixture of old and new results.
void TCrystallographicFourierAnalysisWindow::CalculateResiduals()
{
    if (!CanCheckSymmetries())
        return;
    fTest->setEnabled(false);
    // Every setting searched on a copy of the record: the record keeps its
    // cell. Nothing is kept when the run is stopped.
    std::array<std::unique_ptr<TArray>, 22> maps;
    std::array<float, 22> phase{}, amplitude{};
    std::array<QPoint, 22> origins{};
    std::array<char, 22> flags{};
    // The run works through this reference, so the record must not be replaced meanwhile; the Busy
    // test in CanQuantifyPattern prevents that.
    const TPlaneGroupAnalysisData& record = *fAnalysis;
    const bool done = fRun.Run(this, QStringLiteral("Computing Residuals for 17 plane groups"), kPlaneGroupCount - 1,
                               [&](int i) {
                                   // Step 0 handles setting 2, stored at index 1. Setting 1 is
                                   // skipped, which is why the run has one step fewer than there
                                   // are settings.
                                   const int s = i + 2;
                                   TPlaneGroupAnalysisData copy(record);
                                   float r[2];
                                   std::int16_t x = 0, y = 0;
                                   maps[std::size_t(s - 1)] = copy.GetResiduals(s, r, &x, &y, kNumbering22);
                                   // The first residual returned is the amplitude and the second
                                   // the phase, the reverse of the order in which the list shows
                                   // them.
                                   amplitude[std::size_t(s - 1)] = r[0];
                                   phase[std::size_t(s - 1)] = r[1];
                                   origins[std::size_t(s - 1)] = QPoint(x, y);
                                   // The flag is read from the copy after the call, since the
                                   // record itself is not touched during the run.
                                   flags[std::size_t(s - 1)] = copy.settingFlags[std::size_t(s - 1)];
                               });
    // A stopped run leaves the earlier residuals, maps and origins as they were and only makes the
    // button available for another try.
    if (!done) {
        if (fAnalysis)
            fTest->setEnabled(true);
        return;
    }
    for (int s = 2; s <= kPlaneGroupCount; ++s) {
        fMaps[std::size_t(s - 1)] = std::move(maps[std::size_t(s - 1)]);
        fPhaseResiduals[std::size_t(s - 1)] = phase[std::size_t(s - 1)];
        fAmplitudeResiduals[std::size_t(s - 1)] = amplitude[std::size_t(s - 1)];
        fOrigins[std::size_t(s - 1)] = origins[std::size_t(s - 1)];
        // The flags go back into the record because the motif window receives that record, not the
        // copies.
        fAnalysis->settingFlags[std::size_t(s - 1)] = flags[std::size_t(s - 1)];
    }
    FillPlaneGroupList();
    // Must come before BestPlaneGroup, which returns 0 while this button is disabled.
    fCreateMotif->setEnabled(true);
    const int best = BestPlaneGroup();
    const QString text = QStringLiteral("Most symmetric setting within 20 degrees and 0.25: ")
                         + QString::fromLatin1(PlaneGroupSymbol(best)).trimmed();
    AppendToLog(text + QStringLiteral("\n"));
    ShowInfoMessage(text.toLatin1().constData());
}

// The motif button serves as the sign that residuals have been computed; without it the arrays may
// still hold the -1 marks.
int TCrystallographicFourierAnalysisWindow::BestPlaneGroup() const
{
    if (!fCreateMotif->isEnabled())
        return 0;
    return MostSymmetricFittingGroup(fPhaseResiduals.data(), fAmplitudeResiduals.data(), kNumbering22);
}

// Rebuilds the list with row s - 1 for setting s, an order that planeGroupClicked depends on.
void TCrystallographicFourierAnalysisWindow::FillPlaneGroupList()
{
    fGroupList->clear();
    for (int s = 1; s <= kPlaneGroupCount; ++s) {
        const float a = fAmplitudeResiduals[std::size_t(s - 1)], p = fPhaseResiduals[std::size_t(s - 1)];
        const QByteArray symbol = QByteArray(PlaneGroupSymbol(s));
        // The symbol and the phase are each padded to 9 characters and the amplitude follows,
        // matching the headings. A phase of 12.5 and an amplitude of 0.18 give 12.50, four spaces
        // and 0.18.
        QString row = QString::asprintf("%-9s", symbol.constData());
        if (a <= -1.0f)
            row += QString::asprintf("%-9s%s", "-", "-");
        else
            row += QString::asprintf("%-9s%s", QString::asprintf("%.2f", double(p)).toLatin1().constData(),
                                     QString::asprintf("%.2f", double(a)).toLatin1().constData());
        fGroupList->addItem(row);
    }
    // Setting the current row from code does not emit itemClicked, so this does not start another
    // rebuild.
    fGroupList->setCurrentRow(fSelected - 1);
    fGroupList->viewport()->update();
}

// Switches the display to the clicked setting. Clicks are ignored during a run, without a record,
// on the setting already selected and on a setting without a residual.
void TCrystallographicFourierAnalysisWindow::planeGroupClicked(QListWidgetItem* item)
{
    if (fRun.Busy() || !item || !fAnalysis)
        return;
    const int r = fGroupList->row(item);
    if (r < 0 || r >= kPlaneGroupCount || r + 1 == fSelected || fAmplitudeResiduals[std::size_t(r)] <= -1.0f)
        return;
    // Rebuild and ShowCell both read fSelected, so it has to be set first.
    fSelected = r + 1;
    Rebuild();
    fView->SetSymmetryMatePeaks(fMatePeaks.get());
    ShowCell();
}

// Writes the cell of the selected setting into labels found by name. The real-space angle is 180
// minus the reciprocal one, so 60 degrees is shown with 120.
void TCrystallographicFourierAnalysisWindow::ShowCell()
{
    auto set = [this](const char* name, const QString& text) {
        if (auto* l = findChild<QLabel*>(QLatin1String(name)))
            l->setText(text);
    };
    // From setting 14 on both axes are shown with one length, the mean of the quantified ones: a =
    // 10.0 and b = 10.2 both read 10.1. Below 14 the symmetrised copy's own values are shown.
    const bool equal = fSelected >= 14;
    const double aStar = equal ? 0.5 * (fAnalysis->aStar + fAnalysis->bStar) : fSymmetrized->aStar;
    const double bStar = equal ? aStar : fSymmetrized->bStar;
    const double a = equal ? 0.5 * (fAnalysis->a + fAnalysis->b) : fSymmetrized->a;
    const double b = equal ? a : fSymmetrized->b;
    set("aStar", QString::asprintf("%.4f", aStar));
    set("bStar", QString::asprintf("%.4f", bStar));
    set("a", QString::asprintf("%.4f", a));
    set("b", QString::asprintf("%.4f", b));
    set("gammaStar", QString::asprintf("%.3f", double(fSymmetrized->gammaStar)));
    set("gamma", QString::asprintf("%.3f", 180.0 - double(fSymmetrized->gammaStar)));
}

bool TCrystallographicFourierAnalysisWindow::CanCreateSymmetrizedMotif() const
{
    return !fRun.Busy() && fCreateMotif->isEnabled() && fAnalysis;
}

void TCrystallographicFourierAnalysisWindow::doCreateSymmetrizedMotif()
{
    if (!CanCreateSymmetrizedMotif())
        return;
    // The pointers are borrowed and fMaps keeps ownership. Index 0 is null because no map is
    // computed for setting 1.
    std::array<const TArray*, 22> maps{};
    for (int i = 0; i < kPlaneGroupCount; ++i)
        maps[std::size_t(i)] = fMaps[std::size_t(i)].get();
    // The button stays enabled, so further motif windows can be opened from the same results.
    auto* motif = new TSymmetrizedMotifWindow(*fAnalysis, maps, fPhaseResiduals, fOrigins, fMean);
    motif->show();
}

// Also used by the view to describe a picked reflection. No timeout is given, so the text stays
// until another message replaces it or it is cleared.
void TCrystallographicFourierAnalysisWindow::ShowInfoMessage(const char* text)
{
    statusBar()->showMessage(QStringLiteral("Info: ") + QString::fromLatin1(text));
}

void TCrystallographicFourierAnalysisWindow::changeEvent(QEvent* event)
{
    TWindow::changeEvent(event);
    // The event arrives on losing activation as well as on gaining it; the second test keeps only
    // the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FollowImageInControlWindow(fImage.get(), false);
}

void TCrystallographicFourierAnalysisWindow::closeEvent(QCloseEvent* event)
{
    // Closing deletes the window, and CalculateResiduals goes on using its members after the run
    // returns, so the base handler is called only if the run does not put the close off.
    if (!fRun.PutOffClose(event))
        TWindow::closeEvent(event);
}
