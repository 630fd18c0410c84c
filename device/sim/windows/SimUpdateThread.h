#pragma once
// Paces the copies of the firmware's frame into the display image. The
// firmware's refresh requests already arrive on the GUI thread (at
// TSimState::Changed), so no thread of its own is needed: a request is
// carried out at once unless a copy ran less than 16 ms ago; then it is
// carried out at the end of that gap. The firmware never waits.
#include "device/sim/windows/FrameCopy.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class TSimUpdateThread : public QObject {
    Q_OBJECT
public:
    using TClock = std::function<qint64()>; // milliseconds, monotonic
    static constexpr qint64 kMinInterval = 16;

    // Without a clock the monotonic clock of the process is used.
    explicit TSimUpdateThread(QObject *parent = nullptr, TClock clock = {});

    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }
    void RequestRefresh();
    void SetBrightness(int offset);
    int Brightness() const { return table_.Brightness(); }
    void SetSimulateBacklight(bool on) { simulate_ = on; }
    // No copy after this.
    void Shutdown();

    // The geometry of the display image (as shown) and its orientation.
    void SetGeometry(QImage *image, int orientation);
    // The frame's memory: given the bytes of one frame, the checked source
    // (null when the frame would not lie inside the memory).
    std::function<const uint8_t *(uint64_t frameBytes)> Source;
    // Called after each copy (the view paints the image again).
    std::function<void()> OnCopied;

    // One copy now, whatever the pacing. Returns whether it copied.
    bool CopyFrame();

    // Test window: the tests look inside through these; the program does not call them.
    int CopyCount() const { return copies_; }
    // A request waits for the end of the gap.
    bool RefreshPending() const { return pending_; }

    // The end of the gap (the timer's, or a test's after moving its clock).
    void GapEnded();

private:
    qint64 Now() const;

    TClock clock_;
    QTimer gapTimer_;
    TBrightnessTable table_;
    QImage *image_ = nullptr;
    int orientation_ = 0;
    bool enabled_ = false;
    bool simulate_ = true;
    bool shutdown_ = false;
    bool pending_ = false;
    bool copiedOnce_ = false;
    qint64 lastCopy_ = 0;
    int copies_ = 0;
};
