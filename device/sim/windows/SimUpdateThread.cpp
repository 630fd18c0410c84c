/*
 * Paces copies of the firmware's frame with one single-shot timer. RequestRefresh copies at once
 * when no copy has been made yet or when at least kMinInterval ms have passed since the last one;
 * otherwise it arms the timer once for the rest of the gap, and GapEnded copies then. CopyFrame
 * checks the image and the source, converts the pixels through FrameCopy, and calls OnCopied.
 */
#include "device/sim/windows/SimUpdateThread.h"

#include <QElapsedTimer>

namespace {
// The timer starts on the first call, so times count from then.
qint64 MonotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
} // namespace

TSimUpdateThread::TSimUpdateThread(QObject *parent, TClock clock) : QObject(parent), clock_(std::move(clock))
{
    gapTimer_.setSingleShot(true);
    connect(&gapTimer_, &QTimer::timeout, this, &TSimUpdateThread::GapEnded);
}

qint64 TSimUpdateThread::Now() const { return clock_ ? clock_() : MonotonicMs(); }

void TSimUpdateThread::SetEnabled(bool on)
{
    enabled_ = on && !shutdown_;
    if (!enabled_) {
        pending_ = false;
        gapTimer_.stop();
    }
}

void TSimUpdateThread::RequestRefresh()
{
    if (!enabled_ || shutdown_)
        return;
    const qint64 now = Now();
    const qint64 since = now - lastCopy_;
    // A clock that went backwards (since < 0) copies at once instead of waiting. With the last
    // copy at 100 and now at 110, the request instead waits 6 ms.
    if (!copiedOnce_ || since >= kMinInterval || since < 0) {
        pending_ = false;
        gapTimer_.stop();
        CopyFrame();
        return;
    }
    // Further requests inside the same gap join the one already waiting.
    if (!pending_) {
        pending_ = true;
        gapTimer_.start(int(kMinInterval - since));
    }
}

void TSimUpdateThread::GapEnded()
{
    if (!pending_ || !enabled_ || shutdown_)
        return;
    const qint64 since = Now() - lastCopy_;
    // The gap is measured again by the clock, and the timer is re-armed for whatever remains.
    if (since >= 0 && since < kMinInterval) {
        gapTimer_.start(int(kMinInterval - since));
        return;
    }
    pending_ = false;
    CopyFrame();
}

void TSimUpdateThread::SetBrightness(int offset) { table_.SetBrightness(offset); }

void TSimUpdateThread::Shutdown()
{
    shutdown_ = true;
    enabled_ = false;
    pending_ = false;
    gapTimer_.stop();
}

void TSimUpdateThread::SetGeometry(QImage *image, int orientation)
{
    image_ = image;
    orientation_ = orientation & 3;
}

bool TSimUpdateThread::CopyFrame()
{
    if (shutdown_)
        return false;
    // Set before the checks, so a copy that fails still starts a new gap.
    lastCopy_ = Now();
    copiedOnce_ = true;
    if (image_ == nullptr || image_->isNull() || image_->format() != QImage::Format_RGB16 || !Source)
        return false;
    const int width = image_->width();
    const int height = image_->height();
    // RGB16 takes 2 bytes per pixel: 800 by 480 gives 768000 bytes.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 2;
    const uint8_t *source = Source(bytes);
    if (source == nullptr)
        return false;
    const TFrameGeometry geometry{width, height, orientation_};
    // With backlight simulation on, pixels pass through the brightness table; otherwise they are
    // copied with no table.
    if (simulate_)
        CopyFrameWithBrightness(reinterpret_cast<const uint16_t *>(source), reinterpret_cast<uint16_t *>(image_->bits()),
                                int(image_->bytesPerLine()), geometry, table_);
    else
        ::CopyFrame(reinterpret_cast<const uint16_t *>(source), reinterpret_cast<uint16_t *>(image_->bits()),
                    int(image_->bytesPerLine()), geometry, nullptr);
    ++copies_;
    if (OnCopied)
        OnCopied();
    return true;
}
