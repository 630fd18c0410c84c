#pragma once
// The simulated display as the simulator window shows it until the preview
// frame takes its place: the display image at a zoom inside an 8-pixel
// margin, the zoom button and the simulator buttons, fit modes, Ctrl+wheel,
// the mouse mapped to display pixels and Copy Screen.
#include "graphics/preview/SimulatorPreview.h"

#include <QWidget>

#include <vector>

class QActionGroup;
class QMenu;
class QScrollArea;
class QToolButton;
class TSimDisplayCanvas;

class TSimDisplayWidget final : public QWidget, public ISimulatorPreview {
    Q_OBJECT
public:
    explicit TSimDisplayWidget(QWidget *parent = nullptr);
    ~TSimDisplayWidget() override;

    static const std::vector<int> &ZoomTable();
    static constexpr int kMargin = 8;

    QWidget *Widget() override { return this; }
    void SetPreviewWidth(int width) override;
    void SetPreviewHeight(int height) override;
    void LoadSettings() override;
    QString GetSettingsSection() const override { return QStringLiteral("SimulatorPreview"); }
    void SetPanelPicture(const QString &file, int quarterTurns, bool keepZoom) override;
    void RenderPreview() override;
    void InvalidateSimulator() override;
    void SetEmpty() override;
    void ZoomTo(int percent) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void SetFitMode(int mode) override;
    int GetZoom() const override { return zoom_; }
    int GetFitMode() const override { return fitMode_; }
    void SetHighQualityScaling(bool on) override;
    bool GetHighQualityScaling() const override { return smoothWholeZoom_; }
    QImage &DisplayImage() override { return image_; }
    void CopyScreen() override;
    QToolButton *PanelAGB() override { return panelButton_; }
    QToolButton *SettingsAGB() override { return settingsButton_; }
    QToolButton *RebootAGB() override { return rebootButton_; }
    QToolButton *EraseFlashAGB() override { return eraseButton_; }
    void SetToolBarEnabled(bool on) override;

    // Fit-mode selection as the zoom menu does it: choosing the mode already
    // set switches fitting off.
    void ChangeFitMode(int mode, bool toggle);
    // A view point (of the canvas) to display pixels; false outside.
    bool ViewToDisplay(QPoint view, QPoint &display) const;
    QWidget *Canvas() const;
    QScrollArea *ScrollArea() const { return scroll_; }
    QToolButton *ZoomAGB() const { return zoomButton_; }
    QMenu *ZoomMenu() const { return zoomMenu_; }
    QString PanelPicture() const { return panelPicture_; }
    // Whether the image is drawn with smoothing at the current zoom.
    bool SmoothAtZoom() const;

    // The fit algorithm: the zoom for a client size and display extent.
    static int FitZoom(int mode, int clientWidth, int clientHeight, int extentWidth, int extentHeight,
                       int verticalBarWidth, int horizontalBarHeight);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TSimDisplayCanvas;
    void ApplyZoom(int percent);
    void ApplyFitMode();
    void UpdateZoomControls();
    QRect DisplayRect() const;

    QImage image_;
    int previewWidth_ = 0;
    int previewHeight_ = 0;
    int zoom_ = 100;
    int fitMode_ = 0;
    bool smoothWholeZoom_ = false;
    bool initialised_ = false;
    QString panelPicture_;
    QScrollArea *scroll_ = nullptr;
    TSimDisplayCanvas *canvas_ = nullptr;
    QToolButton *panelButton_ = nullptr;
    QToolButton *settingsButton_ = nullptr;
    QToolButton *rebootButton_ = nullptr;
    QToolButton *eraseButton_ = nullptr;
    QToolButton *zoomButton_ = nullptr;
    QToolButton *copyButton_ = nullptr;
    QMenu *zoomMenu_ = nullptr;
    QActionGroup *zoomGroup_ = nullptr;
};

// The one place the simulator window gets its view from.
ISimulatorPreview *CreateSimulatorPreview(QWidget *parent);
