#pragma once
// What the preview frame needs of the connected panel. The graphics sit
// below the device link: the program hands the frame its device session
// through this interface (PreviewPanelOfSession in
// device/session/SessionPreviewPanel.h).
#include <QImage>

#include <cstdint>

class IPreviewPanel {
public:
    virtual ~IPreviewPanel() = default;
    // A device is connected and no transfer, dialog or terminal is busy.
    virtual bool IsIdle() const = 0;
    // The panel's model id and screen size; false after the session has
    // reported the failure itself.
    virtual bool ReadPanelSettings(int &model, int &width, int &height) = 0;
    // The controller family of a model id (0 for an unknown one).
    virtual int ModelFamily(int model) const = 0;
    // Starts the background job that writes the picture to the panel's
    // screen at (x, y); background is a 0x00BBGGRR colour.
    virtual bool SendPreviewToPanel(const QImage &picture, int screenWidth, int screenHeight, int x, int y,
                                    uint32_t background) = 0;
};
