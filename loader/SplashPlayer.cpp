#include "loader/SplashPlayer.h"

#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoWidget>

namespace {
const int kClipLengthMs = 6720;
}

TMediaSplashPlayer::TMediaSplashPlayer(QWidget *parent) : player_(std::make_unique<QMediaPlayer>())
{
    video_ = new QVideoWidget(parent);
    video_->setGeometry(parent->rect());
    video_->setAspectRatioMode(Qt::IgnoreAspectRatio);
    video_->hide();
    player_->setVideoOutput(video_);
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, video_, [this](QMediaPlayer::Error error, const QString &) {
        if (error == QMediaPlayer::NoError || failed_)
            return;
        failed_ = true;
        playing_ = false;
        if (OnError)
            OnError();
    });
    QObject::connect(player_.get(), &QMediaPlayer::positionChanged, video_, [this](qint64 position) {
        if (playing_ && position >= endMs_)
            Ended();
    });
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, video_, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && playing_)
            Ended();
        else if (status == QMediaPlayer::InvalidMedia && !failed_) {
            failed_ = true;
            playing_ = false;
            if (OnError)
                OnError();
        }
    });
}

TMediaSplashPlayer::~TMediaSplashPlayer()
{
    playing_ = false;
    if (player_)
        player_->stop();
}

bool TMediaSplashPlayer::Available() { return QMediaPlayer().isAvailable(); }

bool TMediaSplashPlayer::Load()
{
    if (loaded_)
        return true;
    QFile file(QStringLiteral(":/splash/intro.webm"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    clip_ = file.readAll();
    buffer_.setData(clip_);
    if (!buffer_.open(QIODevice::ReadOnly))
        return false;
    player_->setSourceDevice(&buffer_, QUrl(QStringLiteral("intro.webm")));
    loaded_ = true;
    return true;
}

bool TMediaSplashPlayer::Play(int fromMs, int toMs)
{
    if (failed_ || !Load())
        return false;
    endMs_ = toMs;
    playing_ = true;
    player_->setPosition(fromMs);
    if (!video_->isVisible()) {
        video_->show();
        video_->raise();
    }
    player_->play();
    return true;
}

void TMediaSplashPlayer::Ended()
{
    playing_ = false;
    player_->pause();
    // Reported after the player's own signal has returned.
    QTimer::singleShot(0, video_, [this] {
        if (OnSectionEnd)
            OnSectionEnd();
    });
}

void TMediaSplashPlayer::Stop()
{
    playing_ = false;
    player_->stop();
    video_->hide();
}

int TMediaSplashPlayer::LengthMs() const
{
    const qint64 duration = player_->duration();
    return duration > 0 ? static_cast<int>(duration) : kClipLengthMs;
}
