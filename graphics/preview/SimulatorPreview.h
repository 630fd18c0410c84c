#pragma once
// The preview frame as the simulator window uses it: the simulated display
// at a zoom, the zoom controls, the mouse on the display and the simulator
// buttons of its tool bar. The display image is written only by the frame
// copy of the simulator window; the view paints it.
#include <QImage>
#include <QString>

#include <functional>

class QToolButton;
class QWidget;

class ISimulatorPreview {
public:
    virtual ~ISimulatorPreview() = default;

    virtual QWidget *Widget() = 0;

    // Size of the display in pixels (as shown, after turning).
    virtual void SetPreviewWidth(int width) = 0;
    virtual void SetPreviewHeight(int height) = 0;
    // Reads the section's settings (the start zoom on the first call).
    virtual void LoadSettings() = 0;
    virtual QString GetSettingsSection() const = 0;
    // The panel photograph, turned by quarter turns (empty: none).
    virtual void SetPanelPicture(const QString &file, int quarterTurns, bool keepZoom) = 0;
    virtual void RenderPreview() = 0;
    // The display image changed: paint it again.
    virtual void InvalidateSimulator() = 0;
    virtual void SetEmpty() = 0;

    // Zoom in percent; fit modes 0 none, -1 window, -2 width, -3 height.
    virtual void ZoomTo(int percent) = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void SetFitMode(int mode) = 0;
    virtual int GetZoom() const = 0;
    virtual int GetFitMode() const = 0;
    virtual void SetHighQualityScaling(bool on) = 0;
    virtual bool GetHighQualityScaling() const = 0;

    // The display image (RGB565).
    virtual QImage &DisplayImage() = 0;
    // Puts the display image on the clipboard.
    virtual void CopyScreen() = 0;

    // The simulator buttons of the tool bar.
    virtual QToolButton *PanelAGB() = 0;
    virtual QToolButton *SettingsAGB() = 0;
    virtual QToolButton *RebootAGB() = 0;
    virtual QToolButton *EraseFlashAGB() = 0;
    virtual void SetToolBarEnabled(bool on) = 0;

    // Mouse on the display, in display pixels; -1, -1 outside it.
    std::function<void(Qt::MouseButton button, int x, int y, Qt::KeyboardModifiers modifiers)> OnDisplayMouseDown;
    std::function<void(Qt::MouseButton button, int x, int y, Qt::KeyboardModifiers modifiers)> OnDisplayMouseUp;
    std::function<void(Qt::KeyboardModifiers modifiers, int x, int y)> OnDisplayMouseMove;
};
