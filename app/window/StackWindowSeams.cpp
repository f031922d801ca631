/*
 * Connects stack work to its dialogs: the work reports plain numbers, and a single progress window
 * is opened, advanced and closed from them.
 */
#include "app/window/StackWindowSeams.h"
#include "core/ui/ProgressDialogs.h"
#include "core/ui/QuestionDialogs.h"
#include "stack/StackSeams.h"
#include <memory>

namespace stack_window_seams {
std::unique_ptr<TProgressDialog> gWindow;
}

bool AskOverwriteStackOutput(const QString& path)
{
    return AskReplaceFile(path);
}

void ShowStackProgress(const QString& title, int done, int total)
{
    using stack_window_seams::gWindow;
    // The last report closes the window, so work must end with done equal to total. Testing total
    // here also keeps the division below from meeting zero.
    if (done >= total || total <= 0) {
        gWindow.reset();
        return;
    }
    const QByteArray name = title.toUtf8();
    if (done <= 0 || !gWindow) {
        // A new run: a window left open by a run that ended early is replaced.
        gWindow = std::make_unique<TProgressDialog>();
        gWindow->SetTitle(title);
        gWindow->show();
        gWindow->StartSteps(name.constData(), total);
        gWindow->SetProgress(0.0f, name.constData(), 0.0);
        return;
    }
    const QString message = QStringLiteral("%1: %2 of %3").arg(title).arg(done).arg(total);
    // The bar takes percent: 3 of 12 images gives 25.
    gWindow->SetProgress(100.0f * float(done) / float(total), message.toUtf8().constData(), 0.0);
}

TProgressDialog* StackProgressWindow() { return stack_window_seams::gWindow.get(); }

void InstallStackWindowSeams()
{
    SetOverwriteQuestion(&AskOverwriteStackOutput);
    SetStackProgressHandler(&ShowStackProgress);
}
