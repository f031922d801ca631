// Long work of a command off the interface thread: it runs on a thread of its
// own while the interface thread keeps handling events, a progress window
// shows how far it got once it takes long, and the window's Stop ends it;
// short work shows no window at all.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

#include "core/ui/BackgroundWork.h"
#include "core/ui/DialogRunner.h"

TEST(BackgroundWork, RunsOffTheInterfaceThreadWithProgressAndStop)
{
    const std::thread::id interface = std::this_thread::get_id();
    std::thread::id worker;
    int ticks = 0, windows = 0, shownValue = -1;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    SetModalDialogHook([&](QDialog* d) {
        auto* progress = qobject_cast<QProgressDialog*>(d);
        if (!progress)
            return int(QDialog::Rejected);
        ++windows;
        EXPECT_EQ(progress->windowTitle(), QStringLiteral("Long Work"));
        // The interface stays live while the work runs: let the window's timer show the count.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        shownValue = progress->value();
        progress->findChild<QPushButton*>()->click();  // Stop
        return int(QDialog::Rejected);
    });
    const bool finished = RunWithProgressWindow(nullptr, QStringLiteral("Long Work"), QStringLiteral("Working..."),
                                                [&](TWorkProgress& p) {
                                                    worker = std::this_thread::get_id();
                                                    p.total = 4;
                                                    p.done = 1;
                                                    while (!p.stop.load())
                                                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                                    return false;
                                                });
    SetModalDialogHook({});
    EXPECT_FALSE(finished);
    EXPECT_NE(worker, interface);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(shownValue, 250) << "one of four done";
    EXPECT_GT(ticks, 5) << "the interface thread handled its events meanwhile";

    // Short work: its result, and no window.
    windows = 0;
    SetModalDialogHook([&](QDialog*) {
        ++windows;
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(RunWithProgressWindow(nullptr, QStringLiteral("Short"), QString(), [](TWorkProgress&) { return true; }));
    SetModalDialogHook({});
    EXPECT_EQ(windows, 0);
}
