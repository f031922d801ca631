/*
 * Runs a scan merge on a worker thread behind a small progress dialog and displays its results.
 * The worker hands progress over through an atomic permille and a text under a lock; a timer and
 * queued calls bring both to the widgets on the interface thread. When the merge returns, a queued
 * Finished joins the thread, reads the result members, shows the images or an alert, and closes
 * the window. CorrectScanDistortionOf is the entry: it starts a merge for a stack of two or more
 * images and otherwise builds a test stack.
 */
#include "analysis/ui/scanmerge/TScanMergeProgressWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "analysis/scanmerge/ScanMergeData.h"
#include "core/Alerts.h"
#include "image/ScanDistortionSeam.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace scan_merge_window {

// Raised once by each window's constructor and lowered once, by Finished or by the destructor;
// fRunning tells the destructor whether Finished has already done it.
std::atomic<int> gRunning{0};

// A new in-memory stack of the matrices, named (its current image too), shown.
void ShowScanStack(const std::vector<RealMatrix>& images, const QString& name)
{
    auto* stack = new TImageStack;
    for (const RealMatrix& m : images) {
        std::unique_ptr<TImage> image = ImageFromScanMatrix(m, name);
        // The temporary image is destroyed at the end of each pass; the stack is given only the
        // TStackImage made from it.
        stack->Add(new TStackImage(image.get(), stack));
    }
    // An empty list of matrices opens no window, so the stack has to be freed here.
    if (stack->GetCount() == 0) {
        delete stack;
        return;
    }
    stack->SetName(name);
    if (TStackImage* current = stack->GetCurrentImage())
        current->SetName(name);
    stack->Display();
}

} // namespace scan_merge_window

int TScanMergeProgressWindow::RunningCount() { return scan_merge_window::gRunning.load(); }

TScanMergeProgressWindow::TScanMergeProgressWindow(std::vector<RealMatrix> scans, std::vector<double> angles,
                                                   QWidget* parent)
    : QDialog(parent), fScans(std::move(scans)), fAngles(std::move(angles))
{
    setObjectName(QStringLiteral("TScanMergeProgressWindow"));
    setWindowTitle(QStringLiteral("Correcting Scan Distortion"));
    // Closing deletes the window, so closing it during a merge runs the destructor, which stops
    // the worker and waits for it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Aligning and merging %1 scans...").arg(fScans.size()), this));
    fStage = new QLabel(this);
    fStage->setObjectName(QStringLiteral("stage"));
    // Wide enough for the longest progress text, so the window does not grow as it runs.
    fStage->setMinimumWidth(fStage->fontMetrics().horizontalAdvance(
        QStringLiteral("Mean Abs. Diff. = 00.0000 percent, iter. 32/32, 100 percent complete, 00000 px moved")));
    layout->addWidget(fStage);
    fBar = new QProgressBar(this);
    fBar->setObjectName(QStringLiteral("progress"));
    fBar->setRange(0, 1000);
    layout->addWidget(fBar);
    fStopButton = new QPushButton(QStringLiteral("Stop"), this);
    fStopButton->setObjectName(QStringLiteral("stop"));
    layout->addWidget(fStopButton);
    connect(fStopButton, &QPushButton::clicked, this, &TScanMergeProgressWindow::Stop);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TScanMergeProgressWindow::RefreshProgress);
    timer->start(100);
    ++scan_merge_window::gRunning;
    // The worker uses this object's members directly, so the object must not go away before the
    // thread is joined. It touches no widget: what concerns the interface is posted to it as a
    // queued call.
    fWorker = std::thread([this] {
        TScanMergeProgress progress;
        progress.stop = &fStop;
        // A fraction of 0.375 is stored as 375, on the bar's range of 0 to 1000.
        progress.report = [this](double f) { fPermille.store(int(1000.0 * f)); };
        progress.texts = [this](const QString& message, bool result) {
            const QString text = message.trimmed();
            // A blank text is dropped, so the stage label keeps the last one that said something.
            if (text.isEmpty())
                return;
            if (result) {
                // Dropped with the window when it goes first.
                QMetaObject::invokeMethod(this, [text] { AppendLineToLog(text); }, Qt::QueuedConnection);
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(fTextLock);
                fProgressText = text;
            }
            // A short merge ends before the timer's first tick: show its stage now.
            if (!fRefreshQueued.exchange(true))
                QMetaObject::invokeMethod(this, [this] { RefreshProgress(); }, Qt::QueuedConnection);
        };
        // fOk, fResult and fMessage are written without a lock; Finished reads them only after
        // joining the thread.
        fOk = RunScanMerge(fScans, fAngles, &fResult, &progress, &fMessage);
        QMetaObject::invokeMethod(this, [this] { Finished(); }, Qt::QueuedConnection);
    });
}

// The join must come before the members are destroyed, since the worker still reads and writes
// them, and a std::thread destroyed while joinable ends the program. The wait lasts until the
// merge notices fStop.
TScanMergeProgressWindow::~TScanMergeProgressWindow()
{
    fStop.store(true);
    if (fWorker.joinable())
        fWorker.join();
    if (fRunning)
        --scan_merge_window::gRunning;
}

void TScanMergeProgressWindow::RefreshProgress()
{
    // Cleared before the text is read: a text stored after the read then queues its own refresh.
    // Cleared afterwards, a text arriving in between would wait for the next timer tick.
    fRefreshQueued.store(false);
    fBar->setValue(fPermille.load());
    const std::lock_guard<std::mutex> lock(fTextLock);
    fStage->setText(fProgressText);
}

// Only asks for the stop; the window stays open until the worker returns and Finished runs.
void TScanMergeProgressWindow::Stop()
{
    fStop.store(true);
    fStopButton->setEnabled(false);
}

void TScanMergeProgressWindow::Finished()
{
    if (fWorker.joinable())
        fWorker.join();
    fRunning = false;
    --scan_merge_window::gRunning;
    // A Stop pressed after the merge succeeded but before this call still suppresses the results.
    const bool shown = fOk && !fStop.load();
    if (shown) {
        using scan_merge_window::ShowScanStack;
        ShowScanStack(fResult.scanLines, QStringLiteral("scanLines"));
        ShowScanStack(fResult.signalArray, QStringLiteral("signalArray"));
        ShowScanStack(fResult.densityArray, QStringLiteral("densityArray"));
        std::unique_ptr<TImage> final = ImageFromScanMatrix(fResult.finalImage, QStringLiteral("Final Image"));
        // Released first, so that the unique_ptr does not delete the displayed image at the end of
        // this block.
        final.release()->Display();
    } else if (!fOk && !fMessage.isEmpty()) {
        ShowAlert(fMessage);
    }
    emit finished(shown);
    close();
}

void CorrectScanDistortionOf(TImage& image)
{
    TImageStack* stack = image.GetOwningStack();
    if (stack && stack->GetCount() >= 2) {
        const int w = image.Width(), h = image.Height();
        std::vector<RealMatrix> scans;
        for (int i = 0; i < stack->GetCount(); ++i) {
            TImage* frame = stack->GetImage(i);
            // One missing or differently sized frame rejects the whole stack before any window is
            // made.
            if (!frame || frame->Width() != w || frame->Height() != h) {
                ShowAlert("The images of the stack must all have the size of the shown image");
                return;
            }
            scans.push_back(ScanMatrixFromImage(*frame));
        }
        // Two scans at 0 and -90 degrees; more are taken as further turns of -90.
        std::vector<double> angles;
        // Three scans get the angles 0, -90 and -180.
        for (std::size_t i = 0; i < scans.size(); ++i)
            angles.push_back(-90.0 * double(i));
        auto* window = new TScanMergeProgressWindow(std::move(scans), std::move(angles));
        window->show();
        return;
    }
    std::unique_ptr<TImage> first, second;
    MakeScanDistortionTestImages(image, &first, &second);
    auto* test = new TImageStack;
    test->Add(new TStackImage(first.get(), test));
    test->Add(new TStackImage(second.get(), test));
    test->SetName(QStringLiteral("Scan-ImageStack"));
    if (TStackImage* current = test->GetCurrentImage())
        current->SetName(QStringLiteral("Scan-ImageStack"));
    test->Display();
}

void InstallScanDistortionCorrection() { SetScanDistortionCorrector(&CorrectScanDistortionOf); }
