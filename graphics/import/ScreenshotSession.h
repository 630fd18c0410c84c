#pragma once
// What a screenshot for the picture import needs of the connected panel.
// The graphics sit below the device link: the device session implements
// this interface and the program hands it to the import (TImageSources).
#include <QImage>

#include <functional>

class IScreenshotSession {
public:
    virtual ~IScreenshotSession() = default;
    // Starts the background read of the panel's display into picture (24-
    // or 32-bit, kept alive by the caller until the read has finished);
    // true when it started.
    virtual bool ReadScreenshot(QImage &picture, int width, int height) = 0;
    // Asks a running read to stop.
    virtual void RequestCancel() = 0;
    // Where the read reports, raised on the GUI thread: rows top ... top +
    // rows - 1 arrived (kind 0), finished (1), failed (2); and its progress
    // in percent (-1: done). A caller may put its own calls in for the time
    // of one read and give the previous ones back afterwards.
    virtual std::function<void(int kind, int top, int rows)> &ScreenshotReports() = 0;
    virtual std::function<void(int percent)> &ProgressReports() = 0;
};
