#pragma once
// The splash's clip player over Qt Multimedia: the project's own clip is
// played from the program's resources through a buffer (no file is
// written), one section at a time.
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

    bool Play(int fromMs, int toMs) override;
    void Stop() override;
    int LengthMs() const override;

private:
    bool Load();
    void Ended();

    std::unique_ptr<QMediaPlayer> player_;
    QVideoWidget *video_ = nullptr;
    QByteArray clip_;
    QBuffer buffer_;
    bool loaded_ = false;
    bool playing_ = false;
    bool failed_ = false;
    int endMs_ = 0;
};
