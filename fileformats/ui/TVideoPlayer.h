#pragma once
// A movie file in a video widget with a play/pause button and a position
// slider; decoding is the toolkit's media player.
#include <QMediaPlayer>
#include <QWidget>

class QPushButton;
class QSlider;
class QVideoWidget;

class TVideoPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TVideoPlayer(const QString& path, QWidget* parent = nullptr);
    ~TVideoPlayer() override;

    QMediaPlayer* MediaPlayer() const { return fPlayer; }
    QPushButton* PlayButton() const { return fPlayButton; }
    QSlider* PositionSlider() const { return fSlider; }
    QVideoWidget* VideoWidget() const { return fVideoWidget; }
    bool IsLooping() const { return fLoop; }
    // Loops without end (true) or plays once.
    void SetLooping(bool loop);
    // "Loading", "Loaded", "Invalid media", ... for the log and tests.
    static QString MediaStatusText(QMediaPlayer::MediaStatus status);

public slots:
    void play();

private slots:
    void mediaStateChanged(QMediaPlayer::PlaybackState state);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void setPosition(int position);
    void sliderClicked();
    void handleError(QMediaPlayer::Error error);

private:
    QMediaPlayer* fPlayer = nullptr;
    QPushButton* fPlayButton = nullptr;
    QSlider* fSlider = nullptr;
    QVideoWidget* fVideoWidget = nullptr;
    bool fLoop = false;
};
