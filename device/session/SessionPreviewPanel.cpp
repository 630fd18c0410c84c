/*
 * Lets the preview code use a TDeviceComm session through the IPreviewPanel interface. Each call
 * forwards to the session, except ModelFamily, which asks TEEProm. The adapter holds the session
 * by reference, so the session must outlive the returned object.
 */
#include "device/session/SessionPreviewPanel.h"

#include "device/session/DeviceComm.h"
#include "project/EEProm.h"

namespace {

class TSessionPreviewPanel final : public IPreviewPanel {
public:
    explicit TSessionPreviewPanel(TDeviceComm &session) : session_(session) {}
    bool IsIdle() const override { return session_.IsIdle(); }
    bool ReadPanelSettings(int &model, int &width, int &height) override
    {
        int panelByte = 0, setupByte = 0, displayWidth = 0, displayHeight = 0;
        // The session reports more settings than the interface asks for; the panel byte, setup
        // byte and display size are read and dropped.
        return session_.ReadPanelSettings(model, panelByte, width, height, setupByte, displayWidth, displayHeight);
    }
    int ModelFamily(int model) const override { return TEEProm::GetFamily(model); }
    bool SendPreviewToPanel(const QImage &picture, int screenWidth, int screenHeight, int x, int y,
                            uint32_t background) override
    {
        return session_.SendPreviewToPanel(picture, screenWidth, screenHeight, x, y, background);
    }

private:
    TDeviceComm &session_;
};

} // namespace

std::unique_ptr<IPreviewPanel> PreviewPanelOfSession(TDeviceComm &session)
{
    return std::make_unique<TSessionPreviewPanel>(session);
}
