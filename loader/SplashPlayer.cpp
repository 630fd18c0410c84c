/*
 * Plays the splash clip from embedded resources. Play reads a whole section into memory, swaps it
 * into a QBuffer and gives that buffer to a QMediaPlayer drawing on a hidden video widget. The
 * widget shows once the media is buffered. End of media and errors are reported to OnSectionEnd
 * and OnError on the next event-loop turn. The first error latches failed_, so later Play calls
 * refuse.
 */
#include "loader/SplashPlayer.h"

#include <QFile>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoWidget>

namespace {

// One section file and the clip time at which it starts.
struct TClipSection {
    int startMs;
    const char *resource;
};

// The sections as make_intro_clip.sh cuts them.
constexpr TClipSection kSections[] = {
    {0, ":/splash/intro.webm"},
    {TSplashSequence::kLoopStart, ":/splash/loop.webm"},
    {TSplashSequence::kEndStart, ":/splash/outro.webm"},
};
// Reported by LengthMs; the sequence passes it as the end section's toMs.
constexpr int kClipLengthMs = 6720;

} // namespace

TMediaSplashPlayer::TMediaSplashPlayer(QWidget *parent) : player_(std::make_unique<QMediaPlayer>())
{
    // The widget belongs to parent's widget tree, while the media player belongs to player_.
    video_ = new QVideoWidget(parent);
    video_->setGeometry(parent->rect());
    video_->setAspectRatioMode(Qt::IgnoreAspectRatio);
    video_->hide();
    player_->setVideoOutput(video_);
    // Any real error ends the clip for good through Failed.
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, video_, [this](QMediaPlayer::Error error, const QString &) {
        if (error != QMediaPlayer::NoError)
            Failed();
    });
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, video_, [this](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::BufferedMedia:
            // Shown once there is a picture: until then the still stays.
            if (playing_ && !video_->isVisible()) {
                video_->show();
                video_->raise();
            }
            break;
        // Stop clears playing_ first, so an end that follows a stop is not reported.
        case QMediaPlayer::EndOfMedia:
            if (playing_)
                Ended();
            break;
        case QMediaPlayer::InvalidMedia:
            Failed();
            break;
        default:
            break;
        }
    });
}

TMediaSplashPlayer::~TMediaSplashPlayer()
{
    // Cleared before stop so no late status change counts as a section end.
    playing_ = false;
    if (player_)
        player_->stop();
}

// Asks a temporary player whether a back end exists.
bool TMediaSplashPlayer::Available() { return QMediaPlayer().isAvailable(); }

// Only exact starts match: 2160 (kLoopStart) gives the loop resource, and 100 gives an empty
// string.
QString TMediaSplashPlayer::SectionResource(int fromMs)
{
    for (const TClipSection &s : kSections) {
        if (s.startMs == fromMs)
            return QString::fromLatin1(s.resource);
    }
    return QString();
}

// toMs is ignored, because each section file plays to its own end.
bool TMediaSplashPlayer::Play(int fromMs, int)
{
    if (failed_)
        return false;
    const QString resource = SectionResource(fromMs);
    QFile file(resource);
    // A missing resource returns false without latching failed_.
    if (resource.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    clip_ = file.readAll();
    // The player lets go of the old section before its buffer changes.
    player_->setSourceDevice(nullptr);
    buffer_.close();
    buffer_.setData(clip_);
    if (!buffer_.open(QIODevice::ReadOnly))
        return false;
    playing_ = true;
    // Only the last path part, such as "intro.webm", goes into the URL.
    player_->setSourceDevice(&buffer_, QUrl(resource.section(QLatin1Char('/'), -1)));
    player_->play();
    return true;
}

void TMediaSplashPlayer::Ended()
{
    playing_ = false;
    // Reported after the player's own signal has returned: the next section
    // replaces the source, which the player may not see from inside it.
    QTimer::singleShot(0, video_, [this] {
        if (OnSectionEnd)
            OnSectionEnd();
    });
}

void TMediaSplashPlayer::Failed()
{
    if (failed_)
        return;
    // Latched, so at most one OnError is posted and every later Play returns false.
    failed_ = true;
    playing_ = false;
    QTimer::singleShot(0, video_, [this] {
        if (OnError)
            OnError();
    });
}

void TMediaSplashPlayer::Stop()
{
    playing_ = false;
    player_->stop();
    // Hiding the widget uncovers the still beneath it.
    video_->hide();
}

int TMediaSplashPlayer::LengthMs() const { return kClipLengthMs; }
