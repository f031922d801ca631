#include "reconstruction/ui/propagation/TPropagatePeaksWindow.h"

#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "reconstruction/aberration/AberrationAnalysis.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

TPropagatePeaksWindow::TPropagatePeaksWindow(const TImage& wave, const TPeakList* peaks, QWidget* parent)
    : TPropagationWindow(parent), fWave(std::make_unique<TImage>(wave))
{
    setObjectName(QStringLiteral("TPropagatePeaksWindow"));
    setWindowTitle(QStringLiteral("Analyze Propagate Wave"));
    const TPropagationRemembered& kept = PropagationRemembered();
    const TWaveOptics optics = WaveOpticsFromCalibration(wave, {kept.voltage, kept.sampling, kept.sampling});
    auto* top = new QHBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(fPlot);
    fImageView = new TImageWidget(splitter);
    fImageView->setObjectName(QStringLiteral("imageWidget"));
    fImageView->setFocusPolicy(Qt::ClickFocus);
    splitter->addWidget(fImageView);
    splitter->setSizes({440, 440});
    top->addWidget(splitter, 1);

    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    auto* peakBox = new QGroupBox(QStringLiteral("Peak Determination"), panel);
    peakBox->setObjectName(QStringLiteral("groupBox_2"));
    auto* pk = new QVBoxLayout(peakBox);
    AddButton(pk, kFindPeaks, "findPeaks", "Find Peaks");
    column->addWidget(peakBox);
    auto* propagate = new QGroupBox(QStringLiteral("Propagate Wave at Peak Positions"), panel);
    propagate->setObjectName(QStringLiteral("groupBox"));
    auto* pr = new QVBoxLayout(propagate);
    AddField(pr, kVoltage, "voltage", "Voltage [kV]", QString::asprintf("%.0f", double(optics.kilovolts)));
    AddField(pr, kSampling, "sampling", "Sampling [\u00c5/px]", QString::asprintf("%.5f", double(optics.samplingX)));
    AddField(pr, kStartFocus, "startFocus", "Starting Focus", QString::asprintf("%.0f", double(kept.startFocus)));
    AddField(pr, kEndFocus, "endFocus", "Ending Focus", QString::asprintf("%.0f", double(kept.endFocus)));
    AddField(pr, kFocusStep, "focusStep", "Focus Step [\u00c5]", QString::asprintf("%.1f", double(kept.focusStep)));
    AddButton(pr, kPropagateWave, "propagateWave", "Propagate Wave");
    auto* status = new QLineEdit(QStringLiteral("Focus Shift = 0"), propagate);
    status->setObjectName(QStringLiteral("status"));
    status->setReadOnly(true);
    pr->addWidget(status);
    Register(16, status);
    column->addWidget(propagate);
    FinishPanel(top, panel, column);

    fImageView->SetImage(fWave.get(), false);
    fImageView->ImageChanged(1);
    if (peaks && peaks->GetCount() > 0)
        ShowPeakList(std::make_unique<TPeakList>(*peaks));
    resize(1208, 778);
    ResultsChanged();
}

TPropagatePeaksWindow::~TPropagatePeaksWindow() { fImageView->SetImage(nullptr, false); }

TPeakList* TPropagatePeaksWindow::PeakList() const
{
    // The view may have deleted the list (selected and cleared there).
    const TDisplayObjectList* shown = fImageView->DisplayObjects();
    return fPeakList && shown && shown->Contains(fPeakList) ? fPeakList : nullptr;
}

void TPropagatePeaksWindow::ShowPeakList(std::unique_ptr<TPeakList> list)
{
    if (TPeakList* old = PeakList())
        fImageView->RemoveDisplayObject(old); // the view's list deletes it
    fPeakList = nullptr;
    // A new list: the results described other peaks.
    fAnalysis.Clear();
    fSelectedPeak = -1;
    fPlot->SetHighlightedRow(-1);
    if (!list)
        return;
    fPeakList = list.release();
    fImageView->AddDisplayObject(fPeakList);
    fPeakList->AddListenerForCode(this, 'slPk');
    fPeakList->AddListenerForCode(this, 'dlPk');
    fImageView->update();
}

void TPropagatePeaksWindow::CheckPeaksMatch()
{
    fPeakList = PeakList();
    if (fAnalysis.HasTable() && (!fPeakList || fPeakList->GetCount() != fAnalysis.PeakCount())) {
        fAnalysis.Clear();
        fPlot->SetHighlightedRow(-1);
        AppendLineToLog("The peaks changed: propagate the wave again");
    }
}

bool TPropagatePeaksWindow::CanPropagate() const { return !fBusy && PeakList() && PeakList()->GetCount() > 0; }

bool TPropagatePeaksWindow::Propagate(QString* message)
{
    const float start = FieldNumber(kStartFocus, NAN), end = FieldNumber(kEndFocus, NAN);
    const float step = FieldNumber(kFocusStep, NAN);
    TWaveOptics optics{FieldNumber(kVoltage, NAN), FieldNumber(kSampling, NAN), 0};
    optics.samplingY = optics.samplingX;
    TFocusSeries series;
    if (!PeaksFocusSeries(start, end, step, &series, message) || !CheckWaveOptics(optics, message))
        return false;
    TPropagationRemembered& r = PropagationRemembered();
    r.startFocus = start, r.endFocus = end, r.focusStep = step, r.voltage = optics.kilovolts;
    r.sampling = optics.samplingX;
    CheckPeaksMatch();
    if (!fPeakList) {
        *message = QStringLiteral("There are no peaks to follow");
        return false;
    }
    std::vector<QPointF> positions;
    for (int p = 0; p < fPeakList->GetCount(); ++p)
        positions.emplace_back(fPeakList->GetPeak(p)->x, fPeakList->GetPeak(p)->y);
    if (!fAnalysis.Propagate(*fWave, positions, series, optics, message))
        return false;
    fSeries = series;
    if (auto* status = qobject_cast<QLineEdit*>(Control(16)))
        status->setText(QStringLiteral("-"));
    return true;
}

void TPropagatePeaksWindow::PlateGeometry(int* width, int* height, float* sampling) const
{
    *width = fWave->Width();
    *height = fWave->Height();
    *sampling = FieldNumber(kSampling, 0.0f);
}

bool TPropagatePeaksWindow::HandleOwnCommand(int command)
{
    if (command != kFindPeaks)
        return false;
    if (fBusy)
        return true;
    // Maxima of the phase: the columns of a thin crystal's exit wave.
    std::vector<TPeak> found;
    QString message;
    if (!FindWavePeaks(*fWave, TWavePeakSearch(), found, &message)) {
        Fail(message);
        return true;
    }
    auto list = std::make_unique<TPeakList>();
    for (const TPeak& p : found)
        list->AddPeak(&p);
    ShowPeakList(found.empty() ? nullptr : std::move(list));
    if (found.empty())
        Fail(QStringLiteral("No peaks were found"));
    return true;
}

bool TPropagatePeaksWindow::HandleMessage(TMessage* message)
{
    if (!message || !PeakList() || message->sender != fPeakList)
        return false;
    const std::int32_t* arg = message->DataAs<std::int32_t>();
    if (message->code == 'slPk') {
        fSelectedPeak = arg ? *arg : -1;
        fPlot->SetHighlightedRow(fSelectedPeak < fAnalysis.PeakCount() ? fSelectedPeak : -1);
        return true;
    }
    if (message->code == 'dlPk') {
        // The list has deleted the peak: its row goes from every result.
        fSelectedPeak = -1;
        fPlot->SetHighlightedRow(-1);
        QString why;
        if (fAnalysis.HasTable() && arg)
            fAnalysis.DeletePeak(*arg, &why);
        CheckPeaksMatch();
        ResultsChanged();
        return true;
    }
    return false;
}

void TPropagatePeaksWindow::PeakPicked(int row)
{
    CheckPeaksMatch();
    if (!fPeakList || row < 0 || row >= fPeakList->GetCount())
        return;
    const TPeak* p = fPeakList->GetPeak(row);
    AppendLineToLog(QString::asprintf("Peak at %.2f, %.2f", p->x, p->y));
    fPeakList->SelectPeak(row);
    fPeakList->Invalidate();
    fImageView->update();
}

void TPropagatePeaksWindow::keyPressEvent(QKeyEvent* event)
{
    const bool remove = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace ||
                        event->matches(QKeySequence::Cut);
    const int row = fPlot->HighlightedRow();
    CheckPeaksMatch();
    if (remove && !fBusy && fPeakList && row >= 0 && row < fPeakList->GetCount()) {
        fPeakList->DeletePeakAt(row);
        fPeakList->selectedIndex = -1;
        QString why;
        if (fAnalysis.HasTable())
            fAnalysis.DeletePeak(row, &why);
        fSelectedPeak = -1;
        fPlot->SetHighlightedRow(-1);
        CheckPeaksMatch();
        fImageView->update();
        ResultsChanged();
        return;
    }
    TPropagationWindow::keyPressEvent(event);
}

TPropagatePeaksWindow* OpenPropagatePeaksWindow(TImageWindow& window)
{
    const TImage* image = window.Image();
    if (!image)
        return nullptr;
    auto* w = new TPropagatePeaksWindow(*image, window.PeakList());
    w->show();
    w->raise();
    return w;
}
