#pragma once
// The document window that plays one movie file.
#include "app/window/TWindow.h"

class TVideoPlayer;

class TVideoWindow : public TWindow {
    Q_OBJECT
public:
    explicit TVideoWindow(const QString& path);

    TVideoPlayer* Player() const { return fPlayer; }
    void SetupMenuCallBacks() override;

public slots:
    void on_actionDisplayOptionMenuAboutToShow();
    void setLoop();

private:
    void ConnectLoopAction();

    TVideoPlayer* fPlayer = nullptr;
};

// Opens the movie in a window of its own, shows it and starts playback.
TVideoWindow* OpenMovieWindow(const QString& path);
