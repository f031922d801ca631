#pragma once
// Planner knowledge ("wisdom" of the FFT library) kept between runs, so a
// transform size measured once runs with its measured plan from the first
// call of every later run.
//
// One text file in the program's settings folder. It is read once at start
// (InstallFFTWisdom) and checked line by line before the library sees it:
// the library aborts the process on some damaged entries, so a file that is
// not exactly in its format is ignored with a log line. It is written when
// measured plans were added (the first time at once, then at most every
// kFFTWisdomWriteIntervalMs, by the background planning thread) and at
// exit; writing replaces the file in one step, so a crash leaves the old one.
#include <QByteArray>
#include <QString>

inline constexpr char kFFTWisdomFileName[] = "fftw-wisdom-float.txt";
inline constexpr int kFFTWisdomWriteIntervalMs = 10000;
// Knowledge of a few thousand sizes; anything longer is not a wisdom file.
inline constexpr qint64 kMaxFFTWisdomBytes = 8 << 20;

// Reads the wisdom file of `folder` (empty: the program's settings folder,
// QStandardPaths::AppConfigLocation) and keeps the folder for later writes;
// the first call with an application object also arranges the write at exit.
// Call once after the application object exists (tests call it again with
// their own folder). A missing file is normal; a damaged or foreign one is
// ignored with a log line. Returns true when knowledge was loaded.
bool InstallFFTWisdom(const QString& folder = QString());
// Writes what is new and stops keeping knowledge (exit, tests).
void UninstallFFTWisdom();
// The file written, empty when none is installed.
QString FFTWisdomFilePath();

// One checked read or write of a wisdom file; false + a message naming the
// file and the problem. A failed read leaves the knowledge in memory as it was.
bool ReadFFTWisdomFile(const QString& path, QString& error);
bool WriteFFTWisdomFile(const QString& path, QString& error);
// Whether text is in the library's single-precision wisdom format with every
// field in range (does not give it to the library).
bool CheckFFTWisdomText(const QByteArray& text, QString& error);

// Forgets all knowledge in memory, as in a fresh run (tests, benchmarks).
void ForgetFFTWisdom();

// Called by the plan cache: measured plans were added.
void NoteFFTWisdomGrew();
// Milliseconds until the throttle allows writing new knowledge; 0 now, -1
// when nothing is to be written.
int FFTWisdomWriteDueMs();
// Writes new knowledge to the installed file if the throttle allows. Never
// call with the planner mutex held.
void WriteFFTWisdomIfDue();
// Writes new knowledge now, throttle or not; true when nothing was left
// unwritten.
bool FlushFFTWisdom(QString& error);
