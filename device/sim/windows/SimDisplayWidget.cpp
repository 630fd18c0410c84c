/*
 * Shows the simulated display: a bar of simulator buttons and a zoom button above a scroll area
 * whose canvas paints image_ scaled by zoom_ inside a kMargin border. Zoom reaches zoom_ through
 * ZoomTo, ZoomIn, ZoomOut or a fit mode (-1 window, -2 width, -3 height), and ApplyZoom then
 * resizes and repaints the canvas. Fit modes recompute the zoom through FitZoom whenever the
 * widget, the viewport or the preview size changes. Until LoadSettings sets initialised_, zoom
 * changes only touch zoom_ and the controls, and fitting does nothing. Mouse events on the canvas
 * are converted to display pixels and passed to the OnDisplayMouse callbacks.
 */
#include "device/sim/windows/SimDisplayWidget.h"

#include "foundation/MyRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Used both for the canvas margin and for the scroll area's background, so the space around a
// small canvas matches the margin.
const QColor kFrameColor(0xEE, 0xEC, 0xEA);
} // namespace

// The painted area inside the scroll area.
class TSimDisplayCanvas final : public QWidget {
public:
    explicit TSimDisplayCanvas(TSimDisplayWidget &view) : view_(view)
    {
        // Tracking delivers move events without a button held, so hovering reaches
        // OnDisplayMouseMove; the paint is opaque because paintEvent fills every pixel itself.
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The whole rect is filled first because WA_OpaquePaintEvent means Qt does not clear the
        // background.
        painter.fillRect(rect(), kFrameColor);
        const QRect target = view_.DisplayRect();
        if (view_.image_.isNull() || target.isEmpty())
            return;
        // Smoothing is used at zooms that are not whole multiples of 100 unless high quality
        // scaling is on: 150% is smoothed, 200% is drawn with plain pixel scaling.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, view_.SmoothAtZoom());
        painter.drawImage(target, view_.image_);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        QPoint p;
        // Presses in the margin are still reported, with -1,-1 in place of display coordinates.
        const bool inside = view_.ViewToDisplay(event->position().toPoint(), p);
        if (view_.OnDisplayMouseDown)
            view_.OnDisplayMouseDown(event->button(), inside ? p.x() : -1, inside ? p.y() : -1, event->modifiers());
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QPoint p;
        const bool inside = view_.ViewToDisplay(event->position().toPoint(), p);
        if (view_.OnDisplayMouseUp)
            view_.OnDisplayMouseUp(event->button(), inside ? p.x() : -1, inside ? p.y() : -1, event->modifiers());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        QPoint p;
        const bool inside = view_.ViewToDisplay(event->position().toPoint(), p);
        if (view_.OnDisplayMouseMove)
            view_.OnDisplayMouseMove(event->modifiers(), inside ? p.x() : -1, inside ? p.y() : -1);
    }

    void leaveEvent(QEvent *) override
    {
        // Leaving the canvas reports -1,-1 with the current keyboard modifiers so receivers can
        // drop any hover state.
        if (view_.OnDisplayMouseMove)
            view_.OnDisplayMouseMove(QApplication::keyboardModifiers(), -1, -1);
    }

private:
    TSimDisplayWidget &view_;
};

const std::vector<int> &TSimDisplayWidget::ZoomTable()
{
    // Ascending zoom steps in percent; front() and back() are the 25..300 limits that every zoom
    // path clamps to, and the menu lists them in this order.
    static const std::vector<int> table{25, 30, 40, 50, 60, 80, 90, 100, 125, 150, 200, 250, 300};
    return table;
}

TSimDisplayWidget::TSimDisplayWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("SimulatorATB"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->setSpacing(2);
    const auto makeButton = [bar, barLayout](const QString &name, const QString &text, const QString &hint) {
        auto *button = new QToolButton(bar);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(hint);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        barLayout->addWidget(button);
        return button;
    };
    panelButton_ = makeButton(QStringLiteral("PanelAGB"), tr("Panel"), tr("Select the panel to simulate."));
    panelButton_->setCheckable(true);
    settingsButton_ = makeButton(QStringLiteral("SettingsAGB"), tr("Settings"), tr("Simulator settings"));
    settingsButton_->setPopupMode(QToolButton::InstantPopup);
    rebootButton_ = makeButton(QStringLiteral("RebootAGB"), tr("Reboot"), tr("Reboot Vyla"));
    eraseButton_ = makeButton(QStringLiteral("EraseFlashAGB"), tr("Erase Flash"), tr("Erase Flash and Reboot"));
    barLayout->addStretch(1);
    copyButton_ = makeButton(QStringLiteral("CopyAGB"), tr("Copy"), tr("Copy the screen contents image to the clipboard."));
    zoomButton_ = makeButton(QStringLiteral("ZoomAGB"), QString(), tr("Zoom (Ctrl-F: Fit to window)"));
    zoomButton_->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The canvas keeps the size ApplyZoom and RenderPreview give it, so scroll bars appear once it
    // outgrows the viewport.
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = scroll_->palette();
    palette.setColor(QPalette::Window, kFrameColor);
    scroll_->setPalette(palette);
    scroll_->setBackgroundRole(QPalette::Window);
    canvas_ = new TSimDisplayCanvas(*this);
    scroll_->setWidget(canvas_);
    // Filtering both the viewport and the canvas lets Ctrl+wheel zoom anywhere in the view and
    // lets a viewport resize refit the zoom.
    scroll_->viewport()->installEventFilter(this);
    canvas_->installEventFilter(this);
    layout->addWidget(scroll_, 1);

    zoomMenu_ = new QMenu(this);
    zoomGroup_ = new QActionGroup(this);
    for (int percent : ZoomTable()) {
        QAction *action = zoomMenu_->addAction(QStringLiteral("%1%").arg(percent));
        action->setCheckable(true);
        action->setData(percent);
        zoomGroup_->addAction(action);
        connect(action, &QAction::triggered, this, [this, percent] {
            // Picking a percent leaves fit mode first, so a later resize does not replace the
            // chosen zoom.
            fitMode_ = 0;
            ZoomTo(percent);
        });
    }
    zoomMenu_->addSeparator();
    const struct {
        const char *text;
        int mode;
    } fits[] = {{"&Fit Window", -1}, {"Fit Window &Width", -2}, {"Fit Window &Height", -3}};
    for (const auto &fit : fits) {
        QAction *action = zoomMenu_->addAction(tr(fit.text));
        action->setCheckable(true);
        // Fit modes are stored as negative data so they never equal a percent; UpdateZoomControls
        // checks actions by comparing this data.
        action->setData(fit.mode);
        zoomGroup_->addAction(action);
        const int mode = fit.mode;
        // Toggling: choosing the fit mode already in effect switches fitting off.
        connect(action, &QAction::triggered, this, [this, mode] { ChangeFitMode(mode, true); });
    }
    zoomButton_->setMenu(zoomMenu_);

    // Window shortcuts: they reach the view while its window is active.
    const auto addShortcut = [this](const QKeySequence &keys, std::function<void()> run) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        addAction(action);
        return action;
    };
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
        fitMode_ = 0;
        ZoomTo(100);
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomIn(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomIn(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomOut(); });
    // Ctrl+F does not toggle, so pressing it again keeps fitting to the window.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { SetFitMode(-1); });
    QAction *copy = addShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyScreen(); });
    copy->setText(tr("Copy Screen"));
    connect(copyButton_, &QToolButton::clicked, this, &TSimDisplayWidget::CopyScreen);
    // Sets the zoom button text and the check for the starting 100%.
    UpdateZoomControls();
}

TSimDisplayWidget::~TSimDisplayWidget() = default;

QWidget *TSimDisplayWidget::Canvas() const { return canvas_; }

// Negative sizes are stored as 0, which RenderPreview turns into a null image.
void TSimDisplayWidget::SetPreviewWidth(int width) { previewWidth_ = std::max(0, width); }
void TSimDisplayWidget::SetPreviewHeight(int height) { previewHeight_ = std::max(0, height); }

void TSimDisplayWidget::LoadSettings()
{
    // Only the first call applies the zoom; later calls return at once.
    if (initialised_)
        return;
    initialised_ = true;
    ApplyZoom(zoom_);
}

// The turn and keep-zoom arguments are ignored; only the file name is kept for PanelPicture().
void TSimDisplayWidget::SetPanelPicture(const QString &file, int, bool)
{
    // Without photographs the display is drawn with its plain margin.
    panelPicture_ = file;
}

void TSimDisplayWidget::RenderPreview()
{
    const QSize size(previewWidth_, previewHeight_);
    // The image is reallocated and whitened only when the size changes; an equal size keeps the
    // pixels already written through DisplayImage().
    if (image_.size() != size) {
        image_ = size.isEmpty() ? QImage() : QImage(size, QImage::Format_RGB16);
        if (!image_.isNull())
            image_.fill(Qt::white);
    }
    // A new preview size changes the extent, so an active fit is recomputed before the canvas is
    // sized.
    if (fitMode_ != 0)
        ApplyFitMode();
    const QRect display = DisplayRect();
    canvas_->resize(display.width() + 2 * kMargin, display.height() + 2 * kMargin);
    canvas_->update();
}

// Only the display area is repainted; the margin does not change.
void TSimDisplayWidget::InvalidateSimulator() { canvas_->update(DisplayRect()); }

void TSimDisplayWidget::SetEmpty()
{
    previewWidth_ = previewHeight_ = 0;
    image_ = QImage();
    RenderPreview();
}

QRect TSimDisplayWidget::DisplayRect() const
{
    // Integer scaling from the top-left margin corner: 240x320 at 150% gives a 360x480 rect at
    // (8,8).
    return QRect(kMargin, kMargin, previewWidth_ * zoom_ / 100, previewHeight_ * zoom_ / 100);
}

bool TSimDisplayWidget::ViewToDisplay(QPoint view, QPoint &display) const
{
    const QRect r = DisplayRect();
    // Bounds are half-open, and zoom_ <= 0 is rejected before it could divide by zero.
    if (zoom_ <= 0 || view.x() < r.left() || view.y() < r.top() || view.x() >= r.left() + r.width()
        || view.y() >= r.top() + r.height())
        return false;
    // Example at 150%: view (23,8) gives ((23-8)*100/150, 0) = (10, 0).
    display = QPoint((view.x() - r.left()) * 100 / zoom_, (view.y() - r.top()) * 100 / zoom_);
    return true;
}

bool TSimDisplayWidget::SmoothAtZoom() const { return zoom_ % 100 != 0 || smoothWholeZoom_; }

void TSimDisplayWidget::ZoomTo(int percent)
{
    const std::vector<int> &table = ZoomTable();
    // The value is clamped but not snapped to a table entry, so 70 stays 70 and no menu entry is
    // checked for it.
    percent = std::clamp(percent, table.front(), table.back());
    zoom_ = percent;
    UpdateZoomControls();
    if (initialised_)
        ApplyZoom(percent);
}

void TSimDisplayWidget::ApplyZoom(int percent)
{
    // Sets zoom_ without clamping; LoadSettings passes the current zoom and ApplyFitMode a FitZoom
    // result already within the table limits.
    zoom_ = percent;
    const QRect display = DisplayRect();
    canvas_->resize(display.width() + 2 * kMargin, display.height() + 2 * kMargin);
    canvas_->update();
}

void TSimDisplayWidget::ZoomIn()
{
    const std::vector<int> &table = ZoomTable();
    if (zoom_ >= table.back())
        return;
    fitMode_ = 0;
    // Steps to the next multiple of ten above: 125 gives 130, 90 gives 100, capped at 300.
    const int next = std::min(table.back(), (zoom_ / 10 + 1) * 10);
    if (next != zoom_)
        ZoomTo(next);
    UpdateZoomControls();
}

void TSimDisplayWidget::ZoomOut()
{
    const std::vector<int> &table = ZoomTable();
    if (zoom_ <= table.front())
        return;
    fitMode_ = 0;
    // A multiple of ten drops by ten, anything else rounds down: 130 gives 120, 125 gives 120, 30
    // gives 20 and is then raised to 25.
    const int below = zoom_ % 10 == 0 ? zoom_ - 10 : zoom_ / 10 * 10;
    const int next = std::max(table.front(), below);
    if (next != zoom_)
        ZoomTo(next);
    UpdateZoomControls();
}

void TSimDisplayWidget::SetFitMode(int mode) { ChangeFitMode(mode, false); }

void TSimDisplayWidget::ChangeFitMode(int mode, bool toggle)
{
    // Any value outside -3..0 is treated as 0, fitting off.
    if (mode < -3 || mode > 0)
        mode = 0;
    // With toggle the mode already in effect turns fitting off; without it the same mode returns
    // early and nothing is recomputed.
    if (toggle && mode == fitMode_)
        mode = 0;
    else if (mode == fitMode_)
        return;
    fitMode_ = mode;
    if (fitMode_ != 0)
        ApplyFitMode();
    UpdateZoomControls();
}

int TSimDisplayWidget::FitZoom(int mode, int cw, int ch, int ew, int eh, int verticalBarWidth, int horizontalBarHeight)
{
    const std::vector<int> &table = ZoomTable();
    const auto clampZoom = [&table](int z) { return std::clamp(z, table.front(), table.back()); };
    if (ew <= 0 || eh <= 0)
        return 100;
    int z = 100;
    // The second pass allows for the scroll bar a one-axis fit causes. Width fit, client 400x300,
    // extent 264x344, bar 16: zx = 151, height 344*151/100 = 519 > 300, so width becomes 384 and
    // the second pass gives 145. Window fit takes the smaller axis zoom and needs no bar. An empty
    // extent gives 100; results are clamped but not snapped to table entries.
    for (int pass = 0; pass < 2; ++pass) {
        const int zx = clampZoom(cw * 100 / ew);
        const int zy = clampZoom(ch * 100 / eh);
        if (mode == -2) {
            z = zx;
            if (eh * z / 100 <= ch)
                break;
            cw -= verticalBarWidth;
        } else if (mode == -3) {
            z = zy;
            if (ew * z / 100 <= cw)
                break;
            ch -= horizontalBarHeight;
        } else {
            z = std::min(zx, zy);
            break;
        }
    }
    return z;
}

void TSimDisplayWidget::ApplyFitMode()
{
    if (fitMode_ == 0 || !initialised_)
        return;
    // maximumViewportSize is the viewport without scroll bars, which is why FitZoom subtracts the
    // bar width itself.
    const QSize client = scroll_->maximumViewportSize();
    const int extentWidth = previewWidth_ + 24;
    const int extentHeight = previewHeight_ + 24;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int z = FitZoom(fitMode_, client.width(), client.height(), extentWidth, extentHeight, bar, bar);
    // Only a changed zoom resizes the canvas, so repeated resize events with the same result do no
    // further work.
    if (z != zoom_) {
        zoom_ = z;
        UpdateZoomControls();
        ApplyZoom(z);
    }
}

void TSimDisplayWidget::UpdateZoomControls()
{
    // The field width of 4 pads the text, so 90 shows as " 90%".
    zoomButton_->setText(QStringLiteral("%1%").arg(zoom_, 4));
    for (QAction *action : zoomGroup_->actions())
        action->setChecked(fitMode_ != 0 ? action->data().toInt() == fitMode_ : action->data().toInt() == zoom_);
    // When zoom_ is off the table, such as 130, no entry matches; any check still left is cleared
    // so the menu shows none.
    if (fitMode_ == 0 && zoomGroup_->checkedAction() != nullptr
        && zoomGroup_->checkedAction()->data().toInt() != zoom_)
        zoomGroup_->checkedAction()->setChecked(false);
}

void TSimDisplayWidget::SetHighQualityScaling(bool on)
{
    if (smoothWholeZoom_ == on)
        return;
    smoothWholeZoom_ = on;
    // Only whole-percent zooms are drawn differently by this flag, so only they need a repaint.
    if (zoom_ % 100 == 0)
        canvas_->update();
}

void TSimDisplayWidget::CopyScreen()
{
    // With no image nothing is copied; the clipboard receives an RGB32 copy of the RGB16 frame.
    if (!image_.isNull())
        QApplication::clipboard()->setImage(image_.convertToFormat(QImage::Format_RGB32));
}

void TSimDisplayWidget::SetToolBarEnabled(bool on)
{
    // The copy and zoom buttons are not in this list and stay enabled.
    for (QToolButton *button : {panelButton_, settingsButton_, rebootButton_, eraseButton_})
        button->setEnabled(on);
}

void TSimDisplayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A widget resize can change the viewport, so an active fit is recomputed.
    ApplyFitMode();
}

bool TSimDisplayWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() > 0)
                ZoomIn();
            else if (wheel->angleDelta().y() < 0)
                ZoomOut();
            // Ctrl+wheel is consumed so the scroll area does not also scroll; wheels without Ctrl
            // pass on and scroll normally.
            return true;
        }
    } else if (event->type() == QEvent::Resize && watched == scroll_->viewport()) {
        ApplyFitMode();
    }
    return QWidget::eventFilter(watched, event);
}

// Returns a new widget parented to parent, through which Qt's parent ownership deletes it.
ISimulatorPreview *CreateSimulatorPreview(QWidget *parent) { return new TSimDisplayWidget(parent); }
