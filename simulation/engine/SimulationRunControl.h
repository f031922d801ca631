#pragma once
// What a UI installs on a simulation for its long calculations: the thread
// count, the stop flag, progress, log lines, alerts and the display of
// finished results. Handlers run on the thread that started the calculation.
#include <atomic>
#include <cstdint>
#include <functional>

#include <QString>

struct TSimulationRunControl {
    int threads = 0;                                    // 0: all cores
    // Whether the potential and exit-wave steps write their printouts and log
    // their rows (the commands do; a script asks for it).
    bool report = true;
    std::atomic<bool>* stop = nullptr;                  // set by the stop button; cleared after each command
    // The command logged its own stop and end of run: the window adds no alert and no idle line.
    bool stopReported = false;
    // The command logged its own end of run (or, refused before its work, nothing more):
    // the window adds no idle line after its message.
    bool endLogged = false;
    std::function<void(int done, int total)> progress;  // slices or images
    std::function<void(const QString&)> log;
    std::function<void(const QString&)> alert;          // messages of failed commands
    std::function<void(std::uint64_t command)> showResults;  // 'clpp', 'clxw', 'clim', 'ipwf' results to show
    // Results of a command still running are ready to show (each image of
    // 'ichi' as it is made); the handler takes them from the run's output
    // under its lock.
    std::function<void(std::uint64_t command)> partialResults;
    // Asks where to save a structure file (proposing `proposed`); false when cancelled.
    std::function<bool(const QString& proposed, QString& path)> askStructureFileName;
};
