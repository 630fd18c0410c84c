#pragma once
// The splash's clip player over Qt Multimedia: the project's own clip is
// played from the program's resources through a buffer (no file is
// written). The clip is kept as one file per section, and each section
// plays from its own start to its end: no seek is ever asked of the
// demuxer, which cannot be relied on to seek in a stream fed from memory.
#include "loader/SplashSequence.h"

#include <QBuffer>
#include <QByteArray>

#include <memory>

class QMediaPlayer;
class QVideoWidget;
class QWidget;

class TMediaSplashPlayer : public ISplashPlayer {
public:
    // The video shows on a widget that covers parent.
    explicit TMediaSplashPlayer(QWidget *parent);
    ~TMediaSplashPlayer() override;

    // Whether this system can play media at all.
    static bool Available();
    // The resource of the section that starts at fromMs; empty when none
    // does.
    static QString SectionResource(int fromMs);

    bool Play(int fromMs, int toMs) override;
    void Stop() override;
    int LengthMs() const override;

    // Test window: the tests look inside through these; the program does not call them.
    QVideoWidget *VideoWidget() const { return video_; }

private:
    void Ended();
    void Failed();

    std::unique_ptr<QMediaPlayer> player_;
    QVideoWidget *video_ = nullptr;
    QByteArray clip_;
    QBuffer buffer_;
    bool playing_ = false;
    bool failed_ = false;
};
