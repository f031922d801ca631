/*
 * Carries progress reports from whichever thread calculates to the one dialog on the interface
 * thread. Each engine report becomes an event in a queue guarded by a mutex; Post merges or
 * appends it and arranges for Drain, which applies the events to the dialog in order. gDialog is
 * used on the interface thread, while the atomic gShown answers the engine on its own thread.
 * ShowSimulationProgress registers the display, drops leftovers and then publishes the dialog;
 * CloseSimulationProgress withdraws both before the dialog is deleted.
 */
#include "simulation/windows/SimulationProgressDialog.h"

#include "core/ui/ProgressDialogs.h"
#include "simulation/engine/SimulationProgress.h"
#include "simulation/windows/TDisplayWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <mutex>
#include <vector>

namespace SimulationProgressDialogHelpers {

// Becomes null by itself when the dialog is destroyed along with its parent window.
QPointer<TProgressDialog> gDialog;
std::atomic<bool> gShown{false};

// What the engine reported, queued for the interface thread. Consecutive
// advances are summed, so a fast calculation never floods the event queue.
class TDialogDisplay final : public TSimulationProgressDisplay {
public:
    bool IsShown() const override { return gShown.load(); }
    void Restart(const char* title, int target) override { Post({kRestart, Text(title), title != nullptr, target}); }
    void Begin(const char* title, int target) override { Post({kBegin, Text(title), title != nullptr, target}); }
    void Advance(int step, bool show, const char* text) override
    {
        Post({kAdvance, Text(text), text != nullptr, step, show});
    }
    void Close() override { Post({kClose}); }
    void SetTitle(const char* title) override { Post({kTitle, Text(title), title != nullptr}); }

    // Reports of an earlier run that did not reach its dialog.
    void Discard()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fQueue.clear();
    }

private:
    enum Kind { kRestart, kBegin, kAdvance, kClose, kTitle };
    struct Event {
        Kind kind;
        QByteArray text;
        // Keeps a null text apart from an empty one, since QByteArray alone would lose the
        // difference on the way to the dialog.
        bool hasText = false;
        int value = 0;
        bool show = false;
    };

    static QByteArray Text(const char* text) { return text ? QByteArray(text) : QByteArray(); }

    void Post(Event e)
    {
        bool wasEmpty = false;
        {
            std::lock_guard<std::mutex> lock(fLock);
            wasEmpty = fQueue.empty();
            // Only neighbouring advances merge, so a restart or title between them keeps its
            // place. Steps of 2 and 3 become one of 5, a single request to show is enough, and the
            // latest text given wins.
            if (e.kind == kAdvance && !wasEmpty && fQueue.back().kind == kAdvance) {
                Event& last = fQueue.back();
                last.value += e.value;
                last.show = last.show || e.show;
                if (e.hasText) {
                    last.text = e.text;
                    last.hasText = true;
                }
            } else {
                fQueue.push_back(std::move(e));
            }
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // On the interface thread the queue is applied at once, without waiting for the event
        // loop. From another thread only the report that finds the queue empty schedules a drain;
        // later ones are taken by that same drain.
        if (QThread::currentThread() == app->thread())
            Drain();
        else if (wasEmpty)
            QMetaObject::invokeMethod(app, [this] { Drain(); }, Qt::QueuedConnection);
    }

    // Interface thread. The dialog processes events while it repaints: a
    // report arriving meanwhile waits for the drain already running.
    void Drain()
    {
        // Needs no lock, because Drain runs on the interface thread alone; the flag stops re-entry
        // from nested event processing.
        if (fDraining)
            return;
        fDraining = true;
        for (;;) {
            std::vector<Event> batch;
            {
                std::lock_guard<std::mutex> lock(fLock);
                // Swapping the queue out frees the lock before the dialog is touched, so the
                // engine can go on posting while it repaints. The loop ends once a swap brings
                // nothing, which picks up reports that came in meanwhile.
                batch.swap(fQueue);
            }
            if (batch.empty())
                break;
            for (const Event& e : batch)
                Apply(e);
        }
        fDraining = false;
    }

    static void Apply(const Event& e)
    {
        if (e.kind == kClose) {
            CloseSimulationProgress();
            return;
        }
        if (e.kind == kTitle) {
            if (e.hasText)
                SetSimulationProgressTitle(nullptr, QString::fromUtf8(e.text));
            return;
        }
        // Looked up anew for each event, as an earlier one in the batch may have closed the
        // dialog. Without a dialog the report is dropped.
        TProgressDialog* dialog = gDialog.data();
        if (!dialog)
            return;
        const char* text = e.hasText ? e.text.constData() : nullptr;
        switch (e.kind) {
        case kRestart: dialog->RestartSteps(text, e.value); break;
        case kBegin: dialog->StartSteps(text, e.value); break;
        case kAdvance:
            dialog->AdvanceSteps(e.value, e.show, text);
            // Asks gDialog again instead of using the local pointer, because the dialog may have
            // gone during AdvanceSteps.
            if (gDialog)
                gDialog->repaint();
            break;
        default: break;
        }
    }

    std::mutex fLock;
    std::vector<Event> fQueue;
    bool fDraining = false;
};

TDialogDisplay& DialogDisplay()
{
    static TDialogDisplay display;
    return display;
}

} // namespace SimulationProgressDialogHelpers

using namespace SimulationProgressDialogHelpers;

TProgressDialog* ShowSimulationProgress(const QString& title, const QString& message, QWidget* parent)
{
    // A second call leaves the shown dialog as it is: its title, message and parent arguments have
    // no effect.
    if (gDialog)
        return gDialog.data();
    // The engine reports into the dialog shown here.
    if (SimulationProgressDisplay() != &DialogDisplay())
        SetSimulationProgressDisplay(&DialogDisplay());
    DialogDisplay().Discard();
    if (!parent)
        parent = FrontDisplayWindow();
    auto* dialog = new TProgressDialog(title, message, parent);
    // Gone with its parent window: the engine goes back to the log.
    QObject::connect(dialog, &QObject::destroyed, [dialog] {
        // Deletion is deferred, so an old dialog can be destroyed after a new one is shown.
        // gDialog then points to the new one and gShown must stay true.
        if (gDialog.isNull() || gDialog.data() == dialog)
            gShown.store(false);
    });
    gDialog = dialog;
    // Set last, so the engine sees a shown dialog only once gDialog can deliver its reports.
    gShown.store(true);
    return dialog;
}

void CloseSimulationProgress()
{
    gShown.store(false);
    if (TProgressDialog* dialog = gDialog.data()) {
        // Cleared before hiding, so a following ShowSimulationProgress makes a new dialog instead
        // of returning the one about to be deleted.
        gDialog.clear();
        dialog->hide();
        // It may be inside one of its own calls (its repaint processes events).
        dialog->deleteLater();
    }
}

void SetSimulationProgressTitle(TSimulation*, const QString& title)
{
    // The simulation argument is ignored, as there is one dialog for whichever simulation runs.
    if (gDialog)
        gDialog->SetTitle(title);
}

TProgressDialog* SimulationProgressDialog() { return gDialog.data(); }

void InstallSimulationProgress() { SetSimulationProgressDisplay(&DialogDisplay()); }
