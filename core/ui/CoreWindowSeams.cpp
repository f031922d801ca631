/*
 * Supplies the widget and dialog code that core calls through replaceable handlers, so core itself
 * need not create windows. The functions and sink classes are private to this file and reach core
 * only through InstallCoreWindowSeams, which must run before core first needs one of them.
 * Progress sinks own their windows, and the question and message boxes live on the stack and run
 * through RunModalDialog, so a test hook can answer them.
 */
#include "core/ui/CoreWindowSeams.h"
#include "core/Alerts.h"
#include "core/ProgressSeams.h"
#include "core/ui/ProgressDialogs.h"
#include "core/Questions.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "core/TObject.h"
#include "core/WidgetSeams.h"
#include <QMessageBox>
#include <QPainter>
#include <QWidget>

namespace {

void RedrawObject(QWidget* widget, TObject* object)
{
    // Widgets accept a painter only while they handle a paint event; at any
    // other time ask for one (it draws this object with the rest).
    if (widget->testAttribute(Qt::WA_WState_InPaintEvent)) {
        QPainter painter(widget);
        object->Draw(&painter);
    } else {
        widget->update();
    }
}

// Asks for a repaint through the event loop; Qt merges several such requests into one paint event,
// so nothing is drawn before this returns.
void UpdateWidgetNow(QWidget* widget) { widget->update(); }

QRect RectOfWidget(QWidget* widget) { return widget->rect(); }

void ShowAndRaise(QWidget* widget)
{
    widget->show();
    widget->activateWindow();
    widget->raise();
}

// Deletes at once, not through deleteLater, so the caller must drop its pointers and must not be
// inside one of the widget's own event handlers.
void DestroyWidgetNow(QWidget* widget) { delete widget; }

class TProgressWindowSink : public TProgressSink {
public:
    explicit TProgressWindowSink(const char* title) : fWindow(title) {}
    void SetProgress(int percent, const char* title) override { fWindow.SetProgress(percent, title); }
private:
    // Held by value: the window lives exactly as long as the sink that the factory hands out.
    TProgressWindow fWindow;
};

std::unique_ptr<TProgressSink> MakeProgressWindow(const char* title)
{
    return std::make_unique<TProgressWindowSink>(title);
}

class TTimeBarSink : public TProgressSink {
public:
    explicit TTimeBarSink(const char* message) : fBar(QString::fromUtf8(message ? message : "")) {}
    // The bar takes a fraction, so 25 percent is passed on as 0.25.
    void SetProgress(int percent, const char* title) override { fBar.SetProgress(float(percent) / 100.0f, title); }
private:
    TTimeBar fBar;
};

std::unique_ptr<TProgressSink> MakeTimeBar(const char* message)
{
    return std::make_unique<TTimeBarSink>(message);
}

bool AskOkCancelDialog(const QString& text, const QString& title, const QString& okLabel)
{
    // Kept in a named variable because the dialog is given a pointer into these bytes.
    const QByteArray message = text.toUtf8();
    TOkCancelDialog dialog(message.constData(), nullptr);
    // An empty title or button label keeps the one the dialog was built with.
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (!okLabel.isEmpty())
        dialog.SetOkButtonText(okLabel);
    // A result other than Accepted, such as closing the window, counts as no.
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

void ShowInformationBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    RunModalDialog(&box);
}

void ShowCriticalBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    RunModalDialog(&box);
}

} // namespace

void InstallCoreWindowSeams()
{
    TWidgetHandlers widgets;
    widgets.redraw = &RedrawObject;
    widgets.update = &UpdateWidgetNow;
    widgets.rect = &RectOfWidget;
    widgets.showAndRaise = &ShowAndRaise;
    widgets.destroy = &DestroyWidgetNow;
    SetWidgetHandlers(widgets);
    SetProgressSinkFactory(&MakeProgressWindow);
    SetTimeBarFactory(&MakeTimeBar);
    SetOkCancelHandler(&AskOkCancelDialog);
    SetInformationHandler(&ShowInformationBox);
    SetCriticalHandler(&ShowCriticalBox);
}
