/*
 * Shows progress while a calculation occupies the interface thread. The calculation reports its
 * steps, and the dialogs turn them into a bar position and, in TTimeBar and TProgressDialog, an
 * estimate of the time left, calling ProcessEvents so that the window can react in between. Stop
 * requests travel through the shared gStopCalculation, which the calculation has to poll. The
 * constructors of TTimeBar, TProgressDialog and TStopCalculationDialog clear that flag, so create
 * the dialog before the work starts. TProgressWindow has no stop button and is reached through a
 * global pointer.
 */
#include "core/ui/ProgressDialogs.h"
#include "core/ui/WidgetText.h"
#include "core/Alerts.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

namespace {
// CustomizeWindowHint drops the default title bar controls, so these windows show a title but
// offer no close button.
constexpr Qt::WindowFlags kStayOnTopTitleOnly =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;



QString Plural(long n, const char* one, const char* many) { return QString::number(n) + QLatin1String(n == 1 ? one : many); }
}

// Set at the end of the TProgressWindow constructor and cleared by the destructor. While it is
// null, SetProgressWindowValue and CloseProgressWindow do nothing.
TProgressWindow* gCurrentProgressWindow = nullptr;

TProgressWindow::TProgressWindow(const char* title, QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TProgressWindow"));
    resize(336, 39);
    fBar = new QProgressBar(this);
    fBar->setObjectName(QStringLiteral("progressBar"));
    fBar->setGeometry(10, 10, 311, 23);
    SetPointSize(fBar, 10);
    setWindowFlags(kStayOnTopTitleOnly);
    fBar->setRange(0, 100);
    fBar->setValue(0);
    setWindowTitle(Utf8(title));
    show();
    ProcessEvents();
    gCurrentProgressWindow = this;
}

TProgressWindow::~TProgressWindow() { gCurrentProgressWindow = nullptr; }

void TProgressWindow::SetProgress(int percent, const char* title)
{
    // QProgressBar ignores a value outside its range, so a percent below 0 or above 100 leaves the
    // bar where it was. A null title keeps the current one.
    fBar->setValue(percent);
    if (title)
        setWindowTitle(Utf8(title));
    update();
    ProcessEvents();
}

void OpenProgressWindow(const char* title)
{
    // The window has no parent and its pointer is not kept here: the constructor registers it in
    // gCurrentProgressWindow, and CloseProgressWindow deletes it from there.
    auto* w = new TProgressWindow(title, nullptr);
    w->show();
}

void SetProgressWindowValue(int percent, const char* title)
{
    if (gCurrentProgressWindow)
        gCurrentProgressWindow->SetProgress(percent, title);
}

void CloseProgressWindow()
{
    if (gCurrentProgressWindow) {
        delete gCurrentProgressWindow;
        gCurrentProgressWindow = nullptr;
    }
}

void TTimeBar::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TTimeBar"));
    setWindowTitle(QStringLiteral("Progress Window"));
    setFixedSize(420, 85);
    fBar = new QProgressBar(this);
    fBar->setObjectName(QStringLiteral("progressBar"));
    fBar->setGeometry(9, 24, 399, 23);
    fMessage = new QLabel(QStringLiteral("Message"), this);
    fMessage->setObjectName(QStringLiteral("message"));
    fMessage->setGeometry(8, 8, 381, 16);
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("layoutWidget"));
    holder->setGeometry(10, 50, 397, 25);
    auto* h = new QHBoxLayout(holder);
    h->setObjectName(QStringLiteral("horizontalLayout"));
    h->setContentsMargins(0, 0, 0, 0);
    fRemaining = new QLabel(holder);
    fRemaining->setObjectName(QStringLiteral("remainingTime"));
    h->addWidget(fRemaining);
    auto* stop = new QPushButton(QStringLiteral("stop"), holder);
    stop->setObjectName(QStringLiteral("pushButton"));
    stop->setMaximumWidth(80);
    SetPointSize(stop, 8);
    h->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, &TTimeBar::cancel);
    fBar->setRange(0, 100);
    fBar->setValue(0);
}

TTimeBar::TTimeBar(const QString& message, const QString& remaining, QWidget* parent) : QDialog(parent)
{
    BuildForm();
    fMessage->setText(message);
    fRemaining->setText(remaining.isEmpty() ? QStringLiteral("No Time Estimate. Be Patient or Stop Execution")
                                            : remaining);
    // A stop left over from an earlier calculation would make the first SetProgress report a
    // cancel. The timer has to run from here because SetProgress reads its elapsed time. Unlike
    // the other constructor, this one leaves showing the dialog to the caller.
    gStopCalculation = false;
    fTimer.start();
}

TTimeBar::TTimeBar(const QString& message, QWidget* parent) : QDialog(parent)
{
    BuildForm();
    fMessage->setText(message);
    gStopCalculation = false;
    fTimer.start();
    show();
}

void TTimeBar::cancel()
{
    // The dialog stays open; the next SetProgress shows the cancel message in it.
    canceled = true;
    gStopCalculation = true;
}

void TTimeBar::SetProgress(float fraction, const char* message)
{
    SetProgressElapsed(fraction, message, fTimer.elapsed());
}

void TTimeBar::SetProgressElapsed(float fraction, const char* message, std::int64_t elapsedMs)
{
    // Tested before anything else, so a stop raised through any dialog, not just this one's
    // button, freezes the bar and replaces the message.
    if (gStopCalculation) {
        canceled = true;
        fMessage->setText(QStringLiteral("Operation has been Canceled by User"));
        update();
        return;
    }
    if (message)
        fMessage->setText(Utf8(message));
    // Exactly -1 means that the duration is unknown. The timer is not restarted on this path, so
    // the time spent still counts at the next displayed step.
    if (fraction == -1.0f) {
        fRemaining->setText(QStringLiteral("No Time Estimate. Be Patient or Stop Execution"));
        fBar->setValue(0);
        update();
        ProcessEvents();
        return;
    }
    // Fractions under 0.01 truncate to 0 and end here, which also keeps a zero fraction away from
    // the division below. A new message has already been set by then.
    const int percent = int(fraction * 100.0f);
    if (percent == 0)
        return;
    // Limits redrawing to once per 200 ms. The timer keeps running on this early return, so the
    // skipped time is included in the next call.
    if (elapsedMs < 200)
        return;
    // The timer restarts at each displayed step, so this sum holds the running time so far. With
    // 10000 ms accumulated at fraction 0.25, the rest is 0.75 * 10000 / 0.25 = 30000 ms, or 30
    // seconds.
    fAccumulatedMs += std::int32_t(elapsedMs);
    const float r = float((1.0 - double(fraction)) * double(fAccumulatedMs) / double(fraction)) / 1000.0f;
    fRemaining->setText(QStringLiteral("Remaining Time: ") + FormatTimeBarRemaining(r));
    fBar->setValue(percent);
    update();
    ProcessEvents();
    // Restarted last, so the time spent on redrawing and event handling above does not enter the
    // estimate.
    fTimer.restart();
}

QString TTimeBar::MessageText() const { return fMessage->text(); }
QString TTimeBar::RemainingText() const { return fRemaining->text(); }
int TTimeBar::BarValue() const { return fBar->value(); }

QString FormatTimeBarRemaining(float r)
{
    // Each unit is truncated and taken off before the next. Once a larger unit appears, the
    // smaller ones are printed even when zero: 3605 gives " 1h 0min 5sec".
    const float h = std::trunc(r / 3600.0f);
    const float m = std::trunc((r - 3600.0f * h) / 60.0f);
    const float s = std::trunc(r - 3600.0f * h - 60.0f * m);
    if (h >= 1.0f)
        return QString::asprintf(" %ldh %ldmin %ldsec", long(h), long(m), long(s));
    if (m >= 1.0f)
        return QString::asprintf(" %ldmin %ldsec", long(m), long(s));
    return QString::asprintf(" %ldsec", long(std::trunc(r)));
}

QString FormatEstimatedTimeLeft(double t)
{
    // Written as a negated comparison so that NaN also gives the empty text.
    if (!(t > 0.0))
        return QString();
    const double d = std::trunc(t / 86400.0);
    const double h = std::trunc((t - 86400.0 * d) / 3600.0);
    const double m = std::trunc((t - 86400.0 * d - 3600.0 * h) / 60.0);
    const double s = std::trunc(t - 86400.0 * d - 3600.0 * h - 60.0 * m);
    QString text;
    // Keeps at most the two largest units: 90061 seconds is 1 day, 1 hour, 1 minute and 1 second
    // but reads "1day:1hr". A zero second unit is left out, so 86400 gives "1day", except that
    // seconds are printed whenever the time is under an hour: 120 gives "2mins:0sec".
    if (d >= 1.0) {
        text = Plural(long(d), "day", "days");
        if (h >= 1.0)
            text += QLatin1Char(':') + Plural(long(h), "hr", "hrs");
    } else if (h >= 1.0) {
        text = Plural(long(h), "hr", "hrs");
        if (m >= 1.0)
            text += QLatin1Char(':') + Plural(long(m), "min", "mins");
    } else {
        if (m >= 1.0)
            text = Plural(long(m), "min", "mins") + QLatin1Char(':');
        text += QString::number(long(s)) + QLatin1String("sec");
    }
    return text;
}

void TProgressDialog::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TProgressDialog"));
    setWindowTitle(QStringLiteral("Progress Indicator"));
    resize(458, 85);
    fMessage = new QLabel(QStringLiteral("TextLabel"), this);
    fMessage->setObjectName(QStringLiteral("message"));
    fMessage->setGeometry(10, 8, 439, 16);
    fBar = new QProgressBar(this);
    fBar->setObjectName(QStringLiteral("progressBar"));
    fBar->setGeometry(10, 26, 433, 21);
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    stop->setObjectName(QStringLiteral("stop"));
    stop->setGeometry(340, 54, 108, 27);
    connect(stop, &QPushButton::clicked, this, &TProgressDialog::terminate);
    fBar->setRange(0, 99);
    fBar->setValue(0);
}

TProgressDialog::TProgressDialog(QWidget* parent) : QDialog(parent)
{
    BuildForm();
    gStopCalculation = false;
}

TProgressDialog::TProgressDialog(const QString& title, const QString& message, QWidget* parent) : QDialog(parent)
{
    BuildForm();
    gStopCalculation = false;
    // This form starts with the message alone; the bar appears at the first SetProgress with a
    // percent of 0 or more.
    fBar->hide();
    fMessage->setText(message);
    setWindowTitle(title);
    show();
}

void TProgressDialog::SetProgress(float percent, const char* message, double secondsLeft)
{
    // The label keeps at most 255 characters: a long message (a path, a
    // table row) would otherwise widen the dialog past the screen.
    QString text = Utf8(message);
    // A negative percent changes only the message: the bar keeps its state and secondsLeft is
    // ignored. An empty text leaves the previous message standing.
    if (percent >= 0.0f) {
        if (fBar->isHidden())
            fBar->show();
        if (secondsLeft > 0.0)
            text += QStringLiteral(" Estimated time left: ") + FormatEstimatedTimeLeft(secondsLeft);
        if (!text.isEmpty())
            fMessage->setText(text.left(255));
        fBar->setValue(int(percent));
    } else if (!text.isEmpty()) {
        fMessage->setText(text.left(255));
    }
    ProcessEvents();
}

void TProgressDialog::StartSteps(const char* title, int count)
{
    // A count of 0 leaves the total unknown, and AdvanceSteps then shows messages without a
    // percentage or an estimate.
    fStepCount = fStepsDone = 0;
    if (count != 0)
        fStepCount = count;
    if (title)
        setWindowTitle(Utf8(title));
    ProcessEvents();
    // Started after the event pass, so that drawing the title is not charged to the first step.
    fTimer.start();
}

void TProgressDialog::RestartSteps(const char* title, int count)
{
    fStepCount = fStepsDone = 0;
    if (count != 0)
        fStepCount = count;
    if (title) {
        setWindowTitle(Utf8(title));
        ProcessEvents();
    }
    // Relies on the timer already running, so StartSteps has to come first.
    fTimer.restart();
}

void TProgressDialog::AdvanceSteps(int steps, bool display, const char* message)
{
    // Before StartSteps the timer is not valid, and the elapsed time is taken as 0.
    AdvanceStepsElapsed(steps, display, message, fTimer.isValid() ? fTimer.elapsed() : 0);
}

void TProgressDialog::AdvanceStepsElapsed(int steps, bool display, const char* message, std::int64_t elapsedMs)
{
    // Steps are counted even when nothing is displayed, so a caller can display now and then and
    // still get the right total.
    fStepsDone += steps;
    if (!display)
        return;
    // No estimate before the first step or without a step count.
    if (fStepCount <= 0 || fStepsDone <= 0) {
        SetProgress(-1.0f, message, 0.0);
        return;
    }
    // Assumes that the remaining steps take as long as those done. With 20 of 80 steps after 10
    // seconds, x is 0.25, left is 0.75 * 10 / 0.25 = 30 seconds and the bar gets 25. Past the
    // planned count left turns negative, and SetProgress then omits the estimate.
    const double x = double(fStepsDone) / double(fStepCount);
    const double left = (1.0 - x) * (double(elapsedMs) / 1000.0) / x;
    SetProgress(float(100.0 * x), message, left);
    update();
    ProcessEvents();
}

void TProgressDialog::terminate()
{
    gStopCalculation = true;
    emit stopRequested();
}

QString TProgressDialog::MessageText() const { return fMessage->text(); }
int TProgressDialog::BarValue() const { return fBar->value(); }
bool TProgressDialog::BarVisible() const { return !fBar->isHidden(); }

TStopCalculationDialog::TStopCalculationDialog(const QString& message, QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TStopCalculationDialog"));
    setWindowTitle(QString());
    setFixedSize(400, 75);
    auto* label = new QLabel(QStringLiteral("Calculation in Progress. "), this);
    label->setObjectName(QStringLiteral("message"));
    label->setGeometry(20, 10, 361, 21);
    SetPointSize(label, 8);
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("layoutWidget"));
    holder->setGeometry(136, 36, 253, 32);
    SetPointSize(holder, 10);
    auto* h = new QHBoxLayout(holder);
    h->setObjectName(QStringLiteral("horizontalLayout"));
    h->setContentsMargins(0, 0, 0, 0);
    auto* press = new QLabel(QStringLiteral("Press 'Stop' to cancel."), holder);
    press->setObjectName(QStringLiteral("label_2"));
    SetPointSize(press, 8);
    h->addWidget(press);
    auto* stop = new QPushButton(QStringLiteral("Stop"), holder);
    stop->setObjectName(QStringLiteral("stop"));
    SetPointSize(stop, 8);
    h->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, &TStopCalculationDialog::accept);
    setWindowFlags(kStayOnTopTitleOnly);
    setGeometry(200, 200, 357, 75);
    if (!message.isEmpty())
        label->setText(message);
    gStopCalculation = false;
}

void TStopCalculationDialog::accept()
{
    // The flag goes up before the dialog closes, so code that resumes on closing already finds it
    // set. The label is found by its object name, which must match the one given in the
    // constructor.
    gStopCalculation = true;
    if (auto* label = findChild<QLabel*>(QStringLiteral("message")))
        label->setText(QStringLiteral("Canceled..."));
    QDialog::accept();
}
