#pragma once
// Progress and stop dialogs for long calculations on the interface thread.
// Their stop buttons only set gStopCalculation; the calculation ends itself.
#include "core/StopFlag.h"
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>

class QLabel;
class QProgressBar;

class TProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit TProgressWindow(const char* title, QWidget* parent = nullptr);
    ~TProgressWindow() override;
    void SetProgress(int percent, const char* title);
    QProgressBar* Bar() const { return fBar; }
private:
    QProgressBar* fBar = nullptr;
};

extern TProgressWindow* gCurrentProgressWindow;
void OpenProgressWindow(const char* title);
void SetProgressWindowValue(int percent, const char* title);
void CloseProgressWindow();

class TTimeBar : public QDialog {
    Q_OBJECT
public:
    TTimeBar(const QString& message, const QString& remaining, QWidget* parent = nullptr);
    TTimeBar(const QString& message, QWidget* parent = nullptr);
    void SetProgress(float fraction, const char* message);
    // The same step with the milliseconds since the last display given (tests).
    void SetProgressElapsed(float fraction, const char* message, std::int64_t elapsedMs);
    bool canceled = false;
    QString MessageText() const;
    QString RemainingText() const;
    int BarValue() const;
public slots:
    void cancel();
private:
    void BuildForm();
    QProgressBar* fBar = nullptr;
    QLabel* fMessage = nullptr;
    QLabel* fRemaining = nullptr;
    std::int32_t fAccumulatedMs = 0;
    QElapsedTimer fTimer;
};

class TProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TProgressDialog(QWidget* parent = nullptr);
    TProgressDialog(const QString& title, const QString& message, QWidget* parent = nullptr);
    void SetProgress(float percent, const char* message, double secondsLeft);
    void StartSteps(const char* title, int count);
    void RestartSteps(const char* title, int count);
    void AdvanceSteps(int steps, bool display, const char* message);
    // AdvanceSteps with the elapsed milliseconds given (tests).
    void AdvanceStepsElapsed(int steps, bool display, const char* message, std::int64_t elapsedMs);
    void SetTitle(const QString& title) { setWindowTitle(title); }
    QString MessageText() const;
    int BarValue() const;
    bool BarVisible() const;
    int StepCount() const { return fStepCount; }
public slots:
    void terminate();
signals:
    // Stop was pressed (after the stop flag was set).
    void stopRequested();
private:
    void BuildForm();
    QProgressBar* fBar = nullptr;
    QLabel* fMessage = nullptr;
    QElapsedTimer fTimer;
    std::int32_t fStepCount = 0;
    std::int32_t fStepsDone = 0;
};

class TStopCalculationDialog : public QDialog {
    Q_OBJECT
public:
    explicit TStopCalculationDialog(const QString& message, QWidget* parent = nullptr);
public slots:
    void accept() override;
};

// " 1h 2min 5sec", " 2min 5sec", " 59sec" for a remaining time in seconds.
QString FormatTimeBarRemaining(float seconds);
// "2days:7hrs", "1hr:1min", "2mins:5sec", "59sec"; empty for 0 or less.
QString FormatEstimatedTimeLeft(double seconds);
