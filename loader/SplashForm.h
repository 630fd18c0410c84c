#pragma once
// The loader's splash window: the intro clip or the still picture, the
// version line, the close timer and the fade-out.
#include "loader/SplashSequence.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

class TSplashForm : public QWidget {
public:
    static constexpr int kWidth = 468;
    static constexpr int kHeight = 294;

    // player may be null (no clip: the still picture).
    explicit TSplashForm(std::unique_ptr<ISplashPlayer> player = nullptr, QWidget *parent = nullptr);
    ~TSplashForm() override;

    // Runs once the fade is over: the loader's last word, then the close.
    std::function<void()> OnFinished;

    // The clip player (before StartVideo); without one the still picture
    // is shown.
    void SetPlayer(std::unique_ptr<ISplashPlayer> player);
    TSplashSequence &Sequence() { return sequence_; }

    // Test window: the tests look inside through these; the program does not call them.
    QTimer &CloseTimer() { return closeTimer_; }

    QString VersionText() const;
    bool StillShown() const;

    // Centres the splash on the screen of the main window's last position.
    void PlaceNear(const QPoint &point);
    void StartVideo();
    void MainStarted() { sequence_.MainStarted(); }
    void MainShown() { sequence_.MainShown(); }
    void BringForward();

    // The still picture, drawn by the program itself.
    static QPixmap StillPicture();
    // The version line: short version and copyright of the main program,
    // or our own notice when it cannot be read.
    static QString VersionLine(const QString &programFolder);

private:
    void CloseTimerTimer();
    void FadeStep();

    std::unique_ptr<ISplashPlayer> player_;
    TSplashSequence sequence_;
    QTimer closeTimer_;
    QTimer fadeTimer_;
    int fadeStep_ = -1;
    QLabel *still_ = nullptr;
    QLabel *version_ = nullptr;
};

// The main window's last position ("ProgramSizeAndPosition" Left/Top,
// default 10, 10), in logical coordinates.
QPoint LastMainWindowPosition();
std::vector<TScreenArea> CurrentScreens();
