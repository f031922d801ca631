/*
 * Hosts a video player as the central widget and ties its looping to a checkable menu action
 * looked up by name at each use. Without such an action the loop code does nothing.
 */
#include "fileformats/ui/TVideoWindow.h"

#include "fileformats/ui/TVideoPlayer.h"

#include <QAction>
#include <QFileInfo>

namespace {

QAction* LoopAction(QWidget* window)
{
    QAction* action = window->findChild<QAction*>(QStringLiteral("actionLoopMovie"));
    return action && action->isCheckable() ? action : nullptr;
}

} // namespace

TVideoWindow::TVideoWindow(const QString& path)
{
    fPlayer = new TVideoPlayer(path, this);
    setCentralWidget(fPlayer);
    SetTitle(QFileInfo(path).completeBaseName());
    // The qualified call runs only the base setup, so the loop action is connected separately
    // below.
    TWindow::SetupMenuCallBacks();
    ConnectLoopAction();
}

void TVideoWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    ConnectLoopAction();
}

// May run repeatedly: the unique connection keeps one trigger from calling setLoop twice.
void TVideoWindow::ConnectLoopAction()
{
    // The shared menu bar has no loop command; a window that adds one gets it.
    if (QAction* loop = LoopAction(this))
        connect(loop, &QAction::triggered, this, &TVideoWindow::setLoop, Qt::UniqueConnection);
}

void TVideoWindow::on_actionDisplayOptionMenuAboutToShow()
{
    if (QAction* loop = LoopAction(this)) {
        loop->setEnabled(true);
        // setChecked does not emit triggered, so this refresh does not run setLoop.
        loop->setChecked(fPlayer->IsLooping());
    }
}

void TVideoWindow::setLoop()
{
    if (QAction* loop = LoopAction(this))
        fPlayer->SetLooping(loop->isChecked());
}

TVideoWindow* OpenMovieWindow(const QString& path)
{
    auto* window = new TVideoWindow(path);
    window->show();
    window->Player()->play();
    return window;
}
