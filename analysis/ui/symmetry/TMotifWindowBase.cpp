/*
 * Keeps a residual map, a phase residual in degrees and an origin for each plane group in parallel
 * vectors indexed by group number minus 1, and redraws the motif of group fSelected from them. A
 * derived constructor must run BuildCommonControls and fill the vectors before FinishConstruction,
 * which reads both. Clicks in the group list or on the residual map first store the new selection
 * or origin, then go through ShowSelectedSetting, which synthesises the cell again. The commands
 * that make images also recompute from the record and stored origin instead of reusing the picture
 * on screen, and they return at once while a background run is busy.
 */
#include "analysis/ui/symmetry/TMotifWindowBase.h"

#include "analysis/comparison/ExperimentalImages.h"

#include <cmath>
#include <numbers>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "analysis/symmetry/MotifSynthesis.h"
#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/ui/symmetry/BackgroundSteps.h"
#include "analysis/ui/symmetry/TCreateSymmetrizedImageDialog.h"
#include "analysis/ui/symmetry/TUnitCellOutline.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/ui/SaveImageAs.h"
#include "image/ImageSeams.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "overlays/lines/TLine.h"

namespace motif_window {

QPushButton* Button(const char* text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    QFont f = b->font();
    f.setPointSize(8);
    b->setFont(f);
    return b;
}

QCheckBox* CheckBox(const char* text, const char* name, QWidget* parent)
{
    auto* b = new QCheckBox(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    QFont f = b->font();
    f.setPointSize(8);
    b->setFont(f);
    return b;
}

} // namespace motif_window

using namespace motif_window;

TMotifWindowBase::TMotifWindowBase(const TPlaneGroupAnalysisData& record, int numbering, float mean)
    : fRecord(std::make_unique<TPlaneGroupAnalysisData>(record)), fNumbering(numbering), fMean(mean)
{
    setAttribute(Qt::WA_DeleteOnClose);
    const int count = numbering == kNumbering17 ? kPlaneGroupCount17 : kPlaneGroupCount;
    fMaps.resize(std::size_t(count));
    // A residual of -1 marks a group without a result: the list shows a dash for it and
    // planeGroupClicked refuses it. Group 1 gets 0 instead, so it can be chosen without a residual
    // map.
    fResiduals.assign(std::size_t(count), -1.0f);
    fResiduals[0] = 0.0f;
    fOrigins.assign(std::size_t(count), QPoint(0, 0));
}

TMotifWindowBase::~TMotifWindowBase()
{
    // The views go with the form after this body: unbind the images first.
    if (fSymmetrizedView)
        fSymmetrizedView->SetImage(nullptr, false);
    if (fResidualView)
        fResidualView->SetImage(nullptr, false);
}

QString TMotifWindowBase::GroupName(int group) const
{
    // Groups count from 1 while the table starts at 0, so group 17 reads entry 16. A number
    // outside the range gives an empty string here, as a null symbol does below.
    if (fNumbering == kNumbering17)
        return group >= 1 && group <= kPlaneGroupCount17 ? QString::fromLatin1(PlaneGroupShortNames[group - 1])
                                                        : QString();
    const char* symbol = PlaneGroupSymbol(group);
    return symbol ? QString::fromLatin1(symbol) : QString();
}

void TMotifWindowBase::BuildCommonControls(QWidget* central)
{
    fGroupList = new QListWidget(central);
    fGroupList->setObjectName(QStringLiteral("planeGroup"));
    fSymmetrizedView = new TImageWidget(central);
    fSymmetrizedView->setObjectName(QStringLiteral("symmetrizedImage"));
    fResidualView = new TImageWidget(central);
    fResidualView->setObjectName(QStringLiteral("residualMap"));
    fShowOutlineBox = CheckBox("Show Unit Cell Outline", "showOutline", central);
    fClickDefinesOrigin = CheckBox("Click Defines New Origin", "clickDefinesOrigin", central);
    fOriginLabel = new QLabel(central);
    fOriginLabel->setObjectName(QStringLiteral("origin"));
    fSetP1Origin = Button("Set Current Origin as Origin for P1", "setP1Origin", central);
    fCreateImage = Button("Create Image...", "createImage", central);
    fExportUnitCell = Button("Export Unit Cell Image", "exportUnitCell", central);
    fUseExperimentalImage = Button("Use As Experimental Image", "useExperimentalImage", central);
    for (QPushButton* b : {fCreateImage, fExportUnitCell, fUseExperimentalImage})
        b->setMinimumSize(160, 30);
}

// Called from the derived constructor's body, where the virtual calls made from here already reach
// the derived overrides; from the base constructor they would not.
void TMotifWindowBase::FinishConstruction()
{
    connect(fExportUnitCell, &QPushButton::released, this, &TMotifWindowBase::ExportUnitCellImage);
    connect(fCreateImage, &QPushButton::released, this, &TMotifWindowBase::CreateImage);
    connect(fUseExperimentalImage, &QPushButton::released, this, &TMotifWindowBase::LoadAsExperimentalImage);
    connect(fSetP1Origin, &QPushButton::released, this, &TMotifWindowBase::setOriginP1);
    connect(fGroupList, &QListWidget::itemClicked, this, &TMotifWindowBase::planeGroupClicked);
    connect(fShowOutlineBox, &QCheckBox::clicked, this, &TMotifWindowBase::showUnitCellOutline);
    connect(fClickDefinesOrigin, &QCheckBox::clicked, this, &TMotifWindowBase::clickSetsOrigin);
    fResidualView->AddListenerForCode(this, TImageWidget::kClickMessage);
    // setChecked does not emit clicked, so showUnitCellOutline is not triggered by this line and
    // the outline has to be added explicitly further down.
    fShowOutlineBox->setChecked(fShowOutline);
    // Group 1 is selected at the start and has no residual map to click on; planeGroupClicked
    // enables the box once another group is chosen.
    fClickDefinesOrigin->setEnabled(false);
    ShowSelectedSetting();
    RefreshPlaneGroupList();
    if (fShowOutline)
        AddOutline();
    fSymmetrizedView->update();
    SetupMenuCallBacks();
}

void TMotifWindowBase::ShowSelectedSetting()
{
    const QPoint o = fOrigins[std::size_t(fSelected - 1)];
    std::unique_ptr<TArray> cell = SymmetrizedUnitCell(*fRecord, fSelected, fNumbering, o.x(), o.y(), fMean);
    // Without a cell the previous picture and residual stay as they are.
    if (!cell)
        return;
    // The map holds radians and the residual is kept in degrees, so 0.5 at the origin becomes
    // about 28.65. With no map, or an origin outside it, the stored residual is left alone.
    if (const TArray* map = fMaps[std::size_t(fSelected - 1)].get())
        if (o.x() >= 0 && o.x() < map->Width() && o.y() >= 0 && o.y() < map->Height())
            fResiduals[std::size_t(fSelected - 1)] = float(*map->At(o.x(), o.y()) * 180.0 / std::numbers::pi);
    float a = 0, b = 0;
    MotifCellLengths(*fRecord, fSelected, fNumbering, &a, &b);
    const float angle = MotifCellAngle(*fRecord, fSelected, fNumbering);
    // The view holds a plain pointer to the image, so it is unbound before the assignment below
    // destroys the old one.
    fSymmetrizedView->SetImage(nullptr, false);
    fCellImage = MotifViewImage(*cell, angle, a, b);
    fSymmetrizedView->SetImage(fCellImage.get(), false);
    fSymmetrizedView->update();
}

void TMotifWindowBase::RefreshPlaneGroupList()
{
    fGroupList->clear();
    for (int g = 1; g <= GroupCount(); ++g) {
        // A residual of 12.345 is listed with two decimals after a tab, while the -1 marker turns
        // into a dash.
        const float r = fResiduals[std::size_t(g - 1)];
        fGroupList->addItem(GroupName(g) + (r > -1.0f ? QString::asprintf("\t%.2f", double(r)) : QStringLiteral("\t - ")));
    }
    // Clearing the list lost the current row. The slot listens to itemClicked, which a row set
    // from code does not emit, so this cannot start another selection.
    fGroupList->setCurrentRow(fSelected - 1);
}

QString TMotifWindowBase::OriginText(int x, int y, float) const { return QString::asprintf("Sx=%d, Sy=%d", x, y); }

float TMotifWindowBase::ResidualMapAngle(int group) const { return MotifCellAngle(*fRecord, group, fNumbering); }

void TMotifWindowBase::DrawOriginCross(int x, int y)
{
    // The old cross goes first, so repeated clicks do not pile up lines. On a map 64 wide and 48
    // high, the origin (10, 20) gives one line from (0, 20) to (64, 20) and one from (10, 0) to
    // (10, 48).
    fResidualView->removeAnnotations();
    if (!fMapImage)
        return;
    const double w = fMapImage->Width(), h = fMapImage->Height();
    for (auto [from, to] : {std::pair{QPointF(0, y), QPointF(w, y)}, std::pair{QPointF(x, 0), QPointF(x, h)}}) {
        auto* line = new TLine(from, to);
        line->SetLineColor(QColor::fromRgbF(0, 1, 0, 1));
        line->SetSelected(false);
        fResidualView->AddDisplayObject(line);
    }
}

void TMotifWindowBase::planeGroupClicked(QListWidgetItem* item)
{
    if (IsBusy() || !item)
        return;
    const int r = fGroupList->row(item);
    if (r < 0 || r >= GroupCount())
        return;
    const int g = r + 1;
    // Written as a negated comparison so that a NaN residual is refused along with the -1 marker.
    if (!(fResiduals[std::size_t(r)] > -1.0f) || g == fSelected)
        return;
    fSelected = g;
    fClickDefinesOrigin->setEnabled(g != 1);
    // Comes before the label is written, because it refreshes this group's residual from the map
    // at the stored origin.
    ShowSelectedSetting();
    // The view lets go of the map image before reset deletes it. For group 1 nothing replaces it
    // and the view stays empty.
    fResidualView->SetImage(nullptr, false);
    fResidualView->removeAnnotations();
    fMapImage.reset();
    if (g != 1)
        if (const TArray* map = fMaps[std::size_t(r)].get()) {
            fMapImage = std::make_unique<TImage>(*map, ResidualMapAngle(g));
            fMapImage->SetSurveyMode(1);
            fResidualView->SetImage(fMapImage.get(), false);
            const QPoint o = fOrigins[std::size_t(r)];
            DrawOriginCross(o.x(), o.y());
            fOriginLabel->setText(OriginText(o.x(), o.y(), fResiduals[std::size_t(r)]));
        }
    fResidualView->update();
}

void TMotifWindowBase::residualMapClicked(QPoint point)
{
    if (IsBusy() || !fClickDefinesOrigin->isChecked() || fSelected == 1)
        return;
    const TArray* map = fMaps[std::size_t(fSelected - 1)].get();
    if (!map)
        return;
    int x = point.x(), y = point.y();
    // x and y go in as the clicked pixel and come back as the position of the low residual found
    // near it, so the stored origin can differ from the click. A best value of 0.35 radians is
    // stored as about 20.05 degrees.
    const float best = LowestResidualNear(*map, &x, &y);
    fOrigins[std::size_t(fSelected - 1)] = QPoint(x, y);
    fResiduals[std::size_t(fSelected - 1)] = float(best * 180.0 / std::numbers::pi);
    fOriginLabel->setText(OriginText(x, y, fResiduals[std::size_t(fSelected - 1)]));
    DrawOriginCross(x, y);
    fResidualView->update();
    // Needs the origin stored above, since it reads fOrigins to synthesise the motif. The list is
    // refilled afterwards to show the new residual.
    ShowSelectedSetting();
    RefreshPlaneGroupList();
}

bool TMotifWindowBase::HandleMessage(TMessage* message)
{
    // The cast gives the widget's TCommander base address, which is what the sender has to be
    // compared with. A click from this view counts as handled even when it carries no point; other
    // messages go on to TWindow.
    if (message && message->code == TImageWidget::kClickMessage
        && message->sender == static_cast<TCommander*>(fResidualView)) {
        if (const QPoint* p = message->DataAs<QPoint>())
            residualMapClicked(*p);
        return true;
    }
    return TWindow::HandleMessage(message);
}

void TMotifWindowBase::AddOutline()
{
    if (!fCellImage)
        return;
    // The picture spans two cells each way, so the middle half frames one whole cell. A width of
    // 512 puts the edges at 128 and 384; integer division rounds down, so 250 gives 62 and 187.
    const int w = fCellImage->Width(), h = fCellImage->Height();
    const double p1[2] = {double(w / 4), double(h / 4)}, p2[2] = {double(w / 4 + w / 2), double(h / 4)};
    const double p3[2] = {double(w / 4 + w / 2), double(h / 4 + h / 2)}, p4[2] = {double(w / 4), double(h / 4 + h / 2)};
    fSymmetrizedView->AddDisplayObject(new TUnitCellOutline(p1, p2, p3, p4));
}

void TMotifWindowBase::showUnitCellOutline(bool show)
{
    fShowOutline = show;
    if (show)
        AddOutline();
    else
        fSymmetrizedView->removeAnnotations();
    fSymmetrizedView->update();
}

void TMotifWindowBase::clickSetsOrigin(bool) {}

// The motif on screen is not redrawn: the copied origin takes effect the next time group 1 is
// synthesised. With group 1 selected this changes nothing.
void TMotifWindowBase::setOriginP1() { fOrigins[0] = fOrigins[std::size_t(fSelected - 1)]; }

void TMotifWindowBase::CreateImage()
{
    if (IsBusy())
        return;
    TSymmetrizedImageRecord record;
    {
        // The inner scope destroys the dialog before the image is computed; the choices live on in
        // record.
        TCreateSymmetrizedImageDialog dialog(&record, this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    const QPoint o = fOrigins[std::size_t(fSelected - 1)];
    QString error;
    std::unique_ptr<TImage> image;
    if (!record.matchOriginal) {
        std::unique_ptr<TArray> cell = SymmetrizedUnitCell(*fRecord, fSelected, fNumbering, o.x(), o.y(), fMean);
        float a = 0, b = 0;
        MotifCellLengths(*fRecord, fSelected, fNumbering, &a, &b);
        // Only a calibrated analysis has lengths in angstrom: pixel lengths labelled angstrom would be wrong.
        if (cell)
            image = TiledMotifImage(*cell, MotifCellAngle(*fRecord, fSelected, fNumbering), a, b, record.width,
                                    record.height, fRecord->unitCode == 4, error);
        if (image)
            image->SetName(GroupName(fSelected));
    } else {
        image = MotifFitToOriginal(*fRecord, fSelected, fNumbering, o.x(), o.y(), fMean, error);
        if (image)
            image->SetName(GroupName(fSelected) + QStringLiteral(" Fit to Original"));
    }
    if (!image) {
        ShowAlert(error);
        return;
    }
    // Ownership leaves this function before the image is displayed, so the unique_ptr cannot
    // delete an image that is on screen.
    image.release()->Display();
}

std::unique_ptr<TImage> TMotifWindowBase::SelectedUnitCellImage() const
{
    const QPoint o = fOrigins[std::size_t(fSelected - 1)];
    std::unique_ptr<TArray> cell = SymmetrizedUnitCell(*fRecord, fSelected, fNumbering, o.x(), o.y(), fMean);
    if (!cell)
        return nullptr;
    float a = 0, b = 0;
    MotifCellLengths(*fRecord, fSelected, fNumbering, &a, &b);
    std::unique_ptr<TImage> image = UnitCellImage(*cell, MotifCellAngle(*fRecord, fSelected, fNumbering), a, b);
    image->AdjustSampling();
    return image;
}

void TMotifWindowBase::ExportUnitCellImage()
{
    if (IsBusy())
        return;
    std::unique_ptr<TImage> image = SelectedUnitCellImage();
    if (!image)
        return;
    image->MakeCellAcute();
    image->SetName(GroupName(fSelected).trimmed() + QStringLiteral(" unit cell"));
    // The image is still owned here while the dialog saves it. It is displayed afterwards whatever
    // the dialog's outcome.
    SaveImageAsWithDialog(image.get());
    image.release()->Display();
}

void TMotifWindowBase::LoadAsExperimentalImage()
{
    if (IsBusy())
        return;
    // The new image is made before the old one is dropped, so a setting that gives no cell leaves
    // the current experimental image in place.
    std::unique_ptr<TImage> image = SelectedUnitCellImage();
    if (!image)
        return;
    if (TImage* old = gExperimentalImage) {
        // The global is cleared before the old image goes, so code that runs during the closing
        // does not find a dying image through it. An image without a window has nothing to close
        // and is deleted directly.
        gExperimentalImage = nullptr;
        if (old->GetWindow())
            old->CloseWindow();
        else
            delete old;
    }
    // Registered as every experimental image is, with the mean and standard
    // deviation the comparisons scale by.
    image->ComputeStatistics();
    RegisterExperimentalImage(image.get(), QStringLiteral("Experiment-") + GroupName(fSelected) + QStringLiteral("-"));
    image.release()->Display();
}

bool TMotifWindowBase::RunBusy(const QString& title, int count, const std::function<void(int)>& step)
{
    return fRun.Run(this, title, count, step);
}

bool TMotifWindowBase::RunBusy(const QString& title, int count, int maximum, const std::function<int(int)>& step)
{
    return fRun.Run(this, title, count, maximum, step);
}

void TMotifWindowBase::closeEvent(QCloseEvent* event)
{
    // When the run puts the close off, it has dealt with the event itself and the base handler
    // must not see it.
    if (!fRun.PutOffClose(event))
        TWindow::closeEvent(event);
}
