/*
 * Wires a media player to a video widget, a play/pause button and a slider counted in
 * milliseconds. The player's signals drive the controls: state sets the icon, duration the
 * slider's range and position its value. The user's actions go the other way: a click toggles
 * playback, dragging seeks and releasing the handle pauses. The player and the widgets are
 * children of this widget, which deletes them.
 */
#include "fileformats/ui/TVideoPlayer.h"

#include "core/Alerts.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <QVideoWidget>
#include <climits>

TVideoPlayer::TVideoPlayer(const QString& path, QWidget* parent) : QWidget(parent)
{
    fPlayer = new QMediaPlayer(this);
    fPlayer->setSource(QUrl::fromLocalFile(path));
    fVideoWidget = new QVideoWidget(this);
    fPlayer->setVideoOutput(fVideoWidget);

    fPlayButton = new QPushButton(this);
    fPlayButton->setEnabled(false);
    fPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(fPlayButton, &QAbstractButton::clicked, this, &TVideoPlayer::play);

    fSlider = new QSlider(Qt::Horizontal, this);
    // A provisional range, replaced by the movie's length when durationChanged arrives.
    fSlider->setRange(0, 100);
    connect(fSlider, &QAbstractSlider::sliderMoved, this, &TVideoPlayer::setPosition);
    connect(fSlider, &QAbstractSlider::sliderReleased, this, &TVideoPlayer::sliderClicked);
    fPlayButton->setEnabled(true);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(fPlayButton);
    controls->addWidget(fSlider);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fVideoWidget);
    layout->addLayout(controls);

    connect(fPlayer, &QMediaPlayer::playbackStateChanged, this, &TVideoPlayer::mediaStateChanged);
    connect(fPlayer, &QMediaPlayer::positionChanged, this, &TVideoPlayer::positionChanged);
    connect(fPlayer, &QMediaPlayer::durationChanged, this, &TVideoPlayer::durationChanged);
    connect(fPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
        handleError(error);
    });
    fPlayer->setPosition(0);
    update();
}

TVideoPlayer::~TVideoPlayer()
{
    // Stop decoding before the video widget goes away.
    fPlayer->stop();
    // The children are deleted by the base destructor after this body, so detaching the output
    // here keeps the player off the video widget whichever of them goes first.
    fPlayer->setVideoOutput(nullptr);
}

void TVideoPlayer::SetLooping(bool loop)
{
    fLoop = loop;
    fPlayer->setLoops(loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

QString TVideoPlayer::MediaStatusText(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::NoMedia: return QStringLiteral("No media");
    case QMediaPlayer::LoadingMedia: return QStringLiteral("Loading");
    case QMediaPlayer::LoadedMedia: return QStringLiteral("Loaded");
    case QMediaPlayer::StalledMedia: return QStringLiteral("Stalled");
    case QMediaPlayer::BufferingMedia: return QStringLiteral("Buffering");
    case QMediaPlayer::BufferedMedia: return QStringLiteral("Buffered");
    case QMediaPlayer::EndOfMedia: return QStringLiteral("End of media");
    case QMediaPlayer::InvalidMedia: return QStringLiteral("Invalid media");
    }
    // Reached only by a value outside the enumerators listed above.
    return QString();
}

void TVideoPlayer::play()
{
    if (fPlayer->playbackState() == QMediaPlayer::PlayingState)
        fPlayer->pause();
    else
        fPlayer->play();
    // Sets the icon at once from the state reported now; a change that comes later arrives through
    // playbackStateChanged.
    mediaStateChanged(fPlayer->playbackState());
}

void TVideoPlayer::mediaStateChanged(QMediaPlayer::PlaybackState state)
{
    switch (state) {
    case QMediaPlayer::StoppedState:
        fPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        fPlayer->setPosition(0);
        fSlider->setValue(0);
        break;
    case QMediaPlayer::PlayingState:
        fPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
        break;
    case QMediaPlayer::PausedState:
        fPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        break;
    }
}

void TVideoPlayer::positionChanged(qint64 position)
{
    // The slider holds an int, so a position of 3000000000 ms is cut to 2147483647 instead of
    // wrapping negative. sliderMoved is emitted only while the handle is held down, so ordinary
    // playback progress does not seek the player.
    fSlider->setValue(int(qBound<qint64>(0, position, qint64(INT_MAX))));
}

void TVideoPlayer::durationChanged(qint64 duration)
{
    fSlider->setRange(0, int(qBound<qint64>(0, duration, qint64(INT_MAX))));
}

void TVideoPlayer::setPosition(int position)
{
    fPlayer->setPosition(position);
}

void TVideoPlayer::sliderClicked()
{
    const int at = fSlider->sliderPosition();
    // Playback is paused before the seek and not resumed here, so after a drag the user starts it
    // again with the button.
    fPlayer->pause();
    fPlayer->setPosition(at);
    mediaStateChanged(fPlayer->playbackState());
}

void TVideoPlayer::handleError(QMediaPlayer::Error)
{
    // No method here enables the button again after an error.
    fPlayButton->setEnabled(false);
    AppendToLog(QStringLiteral("Error: ") + fPlayer->errorString() + QStringLiteral("\n"));
}
