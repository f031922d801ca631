// A window's background run: a second run while one is going is refused, and
// closing the window during a run stops it after the step in progress and
// closes the window only once the steps have ended.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "analysis/ui/symmetry/BackgroundSteps.h"

namespace background_run_test {

class TRunWindow : public QWidget {
public:
    TBackgroundRun run;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (!run.PutOffClose(event))
            QWidget::closeEvent(event);
    }
};

TEST(BackgroundRun, ClosingDuringARunStopsItAndClosesAfterwards)
{
    QPointer<TRunWindow> window = new TRunWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();

    std::atomic<bool> stepStarted{false};
    std::atomic<bool> release{false};
    std::atomic<int> stepsRun{0};
    bool secondRunRefused = false;
    bool visibleAfterClose = false;
    bool busyDuringRun = false;

    // Once the first step is on its way, the user tries a second run and
    // then closes the window; the step is let go only after that.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!stepStarted.load() || release.load())
            return;
        busyDuringRun = window->run.Busy();
        secondRunRefused = !window->run.Run(window, QStringLiteral("again"), 1, [&](int) { stepsRun.fetch_add(100); });
        window->close();
        visibleAfterClose = window && window->isVisible();
        release.store(true);
    });
    poll.start(1);

    const bool done = window->run.Run(window, QStringLiteral("steps"), 5, [&](int) {
        stepStarted.store(true);
        while (!release.load())
            std::this_thread::yield();
        stepsRun.fetch_add(1);
    });
    poll.stop();

    EXPECT_FALSE(done);
    EXPECT_TRUE(busyDuringRun);
    EXPECT_TRUE(secondRunRefused);
    EXPECT_TRUE(visibleAfterClose); // the close waits for the step
    EXPECT_EQ(stepsRun.load(), 1);  // stopped after the step in progress
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->run.Busy());
    // The put-off close follows from the event loop.
    for (int i = 0; i < 100 && window; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(window);
}

TEST(BackgroundRun, AFinishedRunReportsEveryStep)
{
    TRunWindow window;
    std::atomic<int> sum{0};
    EXPECT_TRUE(window.run.Run(&window, QStringLiteral("steps"), 4, [&](int i) { sum.fetch_add(i + 1); }));
    EXPECT_EQ(sum.load(), 10);
    // Closing an idle window is not put off.
    QCloseEvent event;
    EXPECT_FALSE(window.run.PutOffClose(&event));
    EXPECT_TRUE(event.isAccepted());
}

} // namespace background_run_test
