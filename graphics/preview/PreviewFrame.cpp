/*
 * Provides one preview widget with four modes picked by SetMode (0 graphic, 1 font, 2 character
 * editing, 3 simulator). Each mode shows or hides parts of a shared set of tool bars that wrap, a
 * vertical character tool bar and a scroll box holding the paint box. RenderPreview builds the
 * work image from RenderInput through RenderPreviewImage and keeps the returned layout_; that
 * layout later maps mouse points to display pixels and places the selection, while the paint box
 * only copies the image. Nothing renders until LoadSettings has read the mode's colours and set
 * initialised_. Zoom runs through ZoomTo and ApplyZoom over step tables or free percentages with
 * fit modes, and colours, hot keys, panel sends and copies report out through the frame's
 * callbacks.
 */
#include "graphics/preview/PreviewFrame.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "graphics/draw/AColors.h"
#include "graphics/preview/SizeMenu.h"
#include "graphics/preview/core/PreviewSizes.h"
#include "graphics/preview/core/PreviewZoom.h"
#include "ui/Cursors.h"
#include "ui/ProgressStatus.h"
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/kit/FormPopup.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The frame's tool bars side by side while they fit, wrapping onto more
// rows when the panel is narrower than all of them: a bar squeezed below
// its width would hide its buttons behind an extension arrow.
class TToolBarFlow : public QLayout {
public:
    explicit TToolBarFlow(QWidget *parent) : QLayout(parent) {}
    // The layout owns its items and deletes them as it takes them out.
    ~TToolBarFlow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // QList::value returns null for an index out of range, which is the end-of-list answer QLayout
    // expects.
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    // The layout expands in no direction, so each bar keeps its hinted size.
    Qt::Orientations expandingDirections() const override { return {}; }
    // The height depends on the width because a narrower panel wraps the bars into more rows.
    bool hasHeightForWidth() const override { return true; }
    // Does a dry run of Place that moves nothing and only measures the height.
    int heightForWidth(int width) const override { return Place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The widest and the tallest single bar plus the margins, so the panel can shrink until each
    // bar sits in a row of its own.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : items_)
            if (!item->isEmpty())
                size = size.expandedTo(item->sizeHint());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        Place(rect, true);
    }

private:
    // Places bars left to right. A bar that would cross the right edge starts a new row below the
    // tallest bar of the current row, unless it is the first bar of its row. Example: width 300,
    // spacing 2, bars 120, 120 and 100 go to x 0 and 122; then 244 + 100 exceeds 300, so the third
    // bar moves to x 0 on the second row.
    int Place(const QRect &rect, bool apply) const
    {
        const QMargins m = contentsMargins();
        const QRect area = rect.marginsRemoved(m);
        int x = area.x(), y = area.y(), rowHeight = 0;
        for (QLayoutItem *item : items_) {
            // Hidden bars count as empty items and take no room, which is how the bars SetMode
            // hides leave the flow.
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            if (x > area.x() && x + hint.width() > area.right() + 1) {
                x = area.x();
                y += rowHeight + spacing();
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
            x += hint.width() + spacing();
            rowHeight = std::max(rowHeight, hint.height());
        }
        // Returns the height used from rect's top, including the bottom margin; y already includes
        // the top margin.
        return y + rowHeight - rect.y() + m.bottom();
    }
    QList<QLayoutItem *> items_;
};

// Indexed by mode to name the settings section, e.g. "FontEditPreview" for mode 2.
const char *const kModeWords[4] = {"Graphic", "Font", "FontEdit", "Simulator"};
// Marks "no pixel under the point" in PickAlphaStep. It is tested before any step lookup, so it
// never reaches FindColorStep.
constexpr uint32_t kNoColor = 0x1FFFFFFF;

// The selectors' palette: the usual office colours, 0x00BBGGRR.
const uint32_t kPalette[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x0000FF, 0x008080, 0x00FFFF,
                             0x008000, 0x00FF00, 0x808000, 0xFFFF00, 0x800000, 0xFF0000, 0x800080, 0xFF00FF};

// A 16 x 16 swatch with a dark grey one-pixel border, so light colours still show an outline.
QIcon ColorIcon(uint32_t color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(ColorFromTColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

// A 0x00BBGGRR colour through RGB565 and back: what the panel shows.
uint32_t ThroughRgb565(uint32_t color) { return TAColors::RGB565ToColor(TAColors::ColorToRGB565(color)); }

} // namespace

// The paint box: shows the work image 1:1 and reports the mouse.
class TPreviewPaintBox final : public QWidget {
public:
    // Created without a parent; scrollBox_->setWidget adopts it later.
    explicit TPreviewPaintBox(TPreviewFrame &frame) : QWidget(nullptr), frame_(frame)
    {
        setObjectName(QStringLiteral("PaintBox"));
        // Mouse tracking lets moves without a pressed button reach PaintBoxMouseMove.
        setMouseTracking(true);
        // Each paint fills its whole area, with the window colour or the work image, so Qt need
        // not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // Before LoadSettings, or with no work image, only the window colour is shown.
        if (!frame_.initialised_ || frame_.workImage_.isNull()) {
            painter.fillRect(rect(), palette().window());
            return;
        }
        // Only the damaged rectangle is copied, at 1:1. The paint box is kept at the work image's
        // size.
        painter.drawImage(event->rect(), frame_.workImage_, event->rect());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Positions are rounded to whole points; the frame maps them to display pixels.
        frame_.PaintBoxMouseDown(event->position().toPoint(), event->button(), event->buttons(), event->modifiers());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        frame_.PaintBoxMouseUp(event->position().toPoint(), event->button(), event->modifiers());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        frame_.PaintBoxMouseMove(event->position().toPoint(), event->buttons(), event->modifiers());
    }
    void leaveEvent(QEvent *) override { frame_.PaintBoxMouseLeave(); }

private:
    TPreviewFrame &frame_;
};

// ---------------------------------------------------------------- zoom-bar hook

TZoomBarWheelHook &TZoomBarWheelHook::Instance()
{
    // One hook serves all frames; slots hold at most one zoom bar each.
    static TZoomBarWheelHook hook;
    return hook;
}

// Registering a slot replaces its previous bar and removes the filter from that bar. The filter
// goes on the bar and on each child widget it has now, because wheel events are sent to the widget
// under the cursor.
void TZoomBarWheelHook::Register(Slot slot, QWidget *zoomBar)
{
    if (bars_[slot] != nullptr)
        bars_[slot]->removeEventFilter(this);
    bars_[slot] = zoomBar;
    if (zoomBar != nullptr) {
        zoomBar->installEventFilter(this);
        for (QWidget *child : zoomBar->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
}

void TZoomBarWheelHook::Unregister(Slot slot) { Register(slot, nullptr); }

QWidget *TZoomBarWheelHook::Bar(Slot slot) const { return bars_[slot]; }

// Wheel events over a registered bar or its children are swallowed, so turning the wheel over the
// zoom bar's slider or button changes nothing.
bool TZoomBarWheelHook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    for (QWidget *bar : bars_)
        if (bar != nullptr && (watched == bar || bar->isAncestorOf(qobject_cast<QWidget *>(watched))))
            return true;
    return false;
}

// ---------------------------------------------------------------- construction

TPreviewFrame::TPreviewFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewFrame"));
    ownImage_ = QImage();
    // source_ starts at the frame's own image, and SetSourceImage falls back to it for null.
    source_ = &ownImage_;
    // The default callbacks use the shared colour picker and the system clipboard. Owners may
    // replace them, and each call site checks them for emptiness.
    CustomColors = [] {
        std::array<uint32_t, 8> colors{};
        const std::array<TColor, 8> custom = TColorPickerForm::CustomColors();
        std::copy(custom.begin(), custom.end(), colors.begin());
        return colors;
    };
    // Returns true only when the picker exists and reports 1; only then is the colour written
    // back.
    PickColor = [](uint32_t &color) {
        TColorPickerForm *picker = TColorPickerForm::Instance();
        if (picker == nullptr)
            return false;
        TColor c = color;
        if (picker->PickColor(c, false) != 1)
            return false;
        color = c;
        return true;
    };
    ClipboardHasBitmap = [] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data != nullptr && data->hasImage();
    };
    IsDebugging = [] { return false; };
    // BuildToolBars has to run before SetMode, which shows and hides what it builds.
    BuildToolBars();
    // 200 ms after the last fit-mode resize, resizing_ drops and the paint box repaints.
    resizeTimer_ = new QTimer(this);
    resizeTimer_->setSingleShot(true);
    resizeTimer_->setInterval(200);
    connect(resizeTimer_, &QTimer::timeout, this, [this] {
        resizing_ = false;
        paintBox_->update();
    });
    // The clipboard content and the panel's idle state are polled every 300 ms rather than
    // watched, so the actions' enabled states lag by at most that much.
    updateTimer_ = new QTimer(this);
    updateTimer_->setInterval(300);
    connect(updateTimer_, &QTimer::timeout, this, &TPreviewFrame::UpdateActions);
    updateTimer_->start();
    toolbarHeightThreshold_ = ScaleToDpi(370);
    // SetMode(0) sets the zoom table and start zoom. Nothing renders yet, because initialised_ is
    // still false.
    SetMode(0);
}

TPreviewFrame::~TPreviewFrame()
{
    // The zoom bar is taken out of the shared hook so no slot keeps pointing at a destroyed
    // widget.
    TZoomBarWheelHook &hook = TZoomBarWheelHook::Instance();
    for (int slot = 0; slot < 3; ++slot)
        if (hook.Bar(TZoomBarWheelHook::Slot(slot)) == zoomToolBar_)
            hook.Unregister(TZoomBarWheelHook::Slot(slot));
    // The size menu is shared: it stops naming this frame as its target, and it is taken out of
    // the pop-up, a child of this frame, so it is not deleted along with it.
    TSizeMenuF *menu = SizeMenu();
    if (menu != nullptr && menu->target_frame == this)
        menu->target_frame = nullptr;
    if (menu != nullptr && sizePopup_ != nullptr && sizePopup_->Content() == menu) {
        // The shared menu outlives this frame's pop-up.
        menu->setParent(nullptr);
        menu->popup = nullptr;
    }
}

void TPreviewFrame::BuildToolBars()
{
    // The frame's vertical layout: the tool pager on top, the body below it taking the rest of the
    // height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolPager_ = new QWidget(this);
    toolPager_->setObjectName(QStringLiteral("PreviewATBP"));
    // TToolBarFlow lets the bars wrap onto more rows instead of shrinking.
    auto *pager = new TToolBarFlow(toolPager_);
    pager->setContentsMargins(2, 2, 2, 2);
    pager->setSpacing(2);
    const auto makeBar = [this, pager](const char *name) {
        auto *bar = new QToolBar(toolPager_);
        bar->setObjectName(QLatin1String(name));
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        pager->addWidget(bar);
        return bar;
    };
    // Buttons are auto-raised and show their text beside a 16-pixel icon, as set on each bar.
    const auto makeButton = [](QToolBar *bar, const char *name, const QString &text, const QString &hint) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(hint);
        button->setAutoRaise(true);
        bar->addWidget(button);
        return button;
    };

    // Colours.
    colorToolBar_ = makeBar("ColorToolBar");
    // Each selector is a drop-down of the 16 palette colours, 8 custom colours and More Colors.
    // Selector 0 is the background, 1 the foreground, 2 the frame and 3 the grid.
    const auto makeSelector = [this, makeButton](const char *name, const QString &text, const QString &hint,
                                                 int selector) {
        QToolButton *button = makeButton(colorToolBar_, name, text, hint);
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        for (uint32_t color : kPalette) {
            // The entry text is the raw colour value in hex, padded to six digits.
            QAction *action = menu->addAction(ColorIcon(color), QStringLiteral("#%1").arg(color, 6, 16, QLatin1Char('0')));
            connect(action, &QAction::triggered, this, [this, selector, color] {
                switch (selector) {
                case 0: SelectBackgroundColor(color); break;
                case 1: SelectForegroundColor(color); break;
                case 2: SelectFrameColor(color); break;
                default: SelectGridColor(color); break;
                }
            });
        }
        menu->addSection(tr("Custom Colors"));
        for (int i = 0; i < 8; ++i) {
            QAction *custom = menu->addAction(ColorIcon(0xFFFFFF), tr("Custom Color %1").arg(i));
            custom->setObjectName(QStringLiteral("CustomColor%1").arg(i));
            // Custom entries start white and are refreshed from CustomColors whenever a menu
            // opens.
            custom->setData(0xFFFFFFu);
            customColorActions_[size_t(selector)][size_t(i)] = custom;
            // The colour is read from the action's data when the entry is chosen, so it uses the
            // latest refresh.
            connect(custom, &QAction::triggered, this, [this, selector, custom] {
                const uint32_t color = custom->data().toUInt();
                switch (selector) {
                case 0: SelectBackgroundColor(color); break;
                case 1: SelectForegroundColor(color); break;
                case 2: SelectFrameColor(color); break;
                default: SelectGridColor(color); break;
                }
            });
        }
        menu->addSeparator();
        QAction *more = menu->addAction(tr("More Colors..."));
        more->setData(999);
        connect(more, &QAction::triggered, this, [this, selector] { MoreColors(selector); });
        // The picker may have changed them from another window meanwhile.
        connect(menu, &QMenu::aboutToShow, this, [this] { LoadSelectorCustomColors(); });
        // OnDropDown and OnDropDownClose are raised as the menu opens and closes.
        connect(menu, &QMenu::aboutToShow, this, [this] { Raise(OnDropDown); });
        connect(menu, &QMenu::aboutToHide, this, [this] { Raise(OnDropDownClose); });
        button->setMenu(menu);
        return button;
    };
    backgroundAOCS_ = makeSelector("BackgroundAOCS", tr("Background"), tr("Select the background color."), 0);
    foregroundAOCS_ = makeSelector("ForegroundAOCS", tr("Foreground"), QString(), 1);
    frameAOCS_ = makeSelector("FrameAOCS", tr("Frame"), tr("Select the color of the frame and markers."), 2);
    gridAOCS_ = makeSelector("GridAOCS", tr("Grid"), tr("Select the color of the pixel grid."), 3);
    // The opacity button's menu is filled by RebuildAlphaSteps, and only in character editing.
    alphaAOCS_ = makeButton(colorToolBar_, "AlphaAOCS", tr("Opacity"), tr("Select the opacity of the left mouse button."));
    alphaAOCS_->setPopupMode(QToolButton::InstantPopup);
    alphaMenu_ = new QMenu(alphaAOCS_);
    alphaAOCS_->setMenu(alphaMenu_);

    // Zoom.
    zoomToolBar_ = makeBar("ZoomToolBar");
    zoomAGB_ = makeButton(zoomToolBar_, "ZoomAGB", QString(), tr("Zoom"));
    zoomAGB_->setPopupMode(QToolButton::InstantPopup);
    zoomMenu_ = new QMenu(zoomAGB_);
    zoomGroup_ = new QActionGroup(this);
    zoomAGB_->setMenu(zoomMenu_);
    // The slider's value is a step index in step mode and a percentage in free mode; SetZoomSteps
    // sets its range.
    zoomATB_ = new QSlider(Qt::Horizontal, zoomToolBar_);
    zoomATB_->setObjectName(QStringLiteral("ZoomATB"));
    zoomATB_->setFixedWidth(ScaleToDpi(100));
    zoomATB_->setAccessibleName(tr("Zoom"));
    zoomToolBar_->addWidget(zoomATB_);
    connect(zoomATB_, &QSlider::valueChanged, this, [this](int position) {
        // zoomFromCode_ is set while ZoomTo and SetZoomSteps move the slider, so their changes do
        // not come back here as user input.
        if (zoomFromCode_)
            return;
        // Moving the slider by hand leaves any fit mode.
        fitMode_ = 0;
        if (!freeZoom_) {
            if (position >= 0 && position < int(zoomSteps_.size()))
                ZoomTo(zoomSteps_[size_t(position)]);
        } else if (position >= zoomSteps_.front() && position <= zoomSteps_.back() && position != zoom_) {
            ZoomTo(position);
        }
    });

    // Size.
    sizeToolBar_ = makeBar("SizeToolBar");
    sizeAGB_ = makeButton(sizeToolBar_, "SizeAGB", tr("Size"), tr("Select the preview size."));
    // The pop-up belongs to this frame; the menu shown in it is the shared TSizeMenuF.
    sizePopup_ = new TFormPopup(this);
    connect(sizeAGB_, &QToolButton::clicked, this, [this] {
        TSizeMenuF *menu = SizeMenu();
        if (menu == nullptr)
            return;
        // The target is set on each click, so the shared menu resizes the frame whose button
        // opened it.
        menu->target_frame = this;
        if (sizePopup_->Content() != menu)
            sizePopup_->SetContent(menu);
        menu->popup = sizePopup_;
        sizeAGB_->setDown(true);
        Raise(OnDropDown);
        sizePopup_->Popup(sizeAGB_);
    });
    // On close the button is released and the menu's custom button let go.
    sizePopup_->OnClosePopup = [this](QObject *, bool) {
        sizeAGB_->setDown(false);
        if (TSizeMenuF *menu = SizeMenu())
            menu->ReleaseCustomButton();
        Raise(OnDropDownClose);
    };

    // Receive and send, copy and paste.
    rxTxATB_ = makeBar("RxTxATB");
    receiveAGB_ = makeButton(rxTxATB_, "ReceiveAGB", tr("Receive"), tr("Receive a screenshot from the Vyla panel."));
    sendAGB_ = makeButton(rxTxATB_, "SendAGB", tr("Send"), tr("Send the preview to the Vyla panel's screen."));
    copyPasteATB_ = makeBar("CopyPasteATB");
    copyAGB_ = makeButton(copyPasteATB_, "CopyAGB", tr("Copy"), tr("Copy the preview image to the clipboard."));
    pasteAGB_ = makeButton(copyPasteATB_, "PasteAGB", tr("Paste"), tr("Paste a picture from the clipboard."));

    // Added to the frame so its shortcut works while the focus is inside the frame; the tool
    // button shows it as its default action.
    copyA_ = new QAction(tr("Copy"), this);
    copyA_->setObjectName(QStringLiteral("CopyA"));
    copyA_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copyA_, &QAction::triggered, this, &TPreviewFrame::Copy);
    addAction(copyA_);
    copyAGB_->setDefaultAction(copyA_);
    sendA_ = new QAction(tr("Send"), this);
    sendA_->setObjectName(QStringLiteral("SendA"));
    connect(sendA_, &QAction::triggered, this, &TPreviewFrame::Send);
    sendAGB_->setDefaultAction(sendA_);
    receiveA_ = new QAction(tr("Receive"), this);
    receiveA_->setObjectName(QStringLiteral("ReceiveA"));
    receiveAGB_->setDefaultAction(receiveA_);
    // Paste and cut only raise events for the owner. SetMode gives them their shortcuts, and only
    // in character editing.
    pasteCurrCharA_ = new QAction(tr("Paste Character"), this);
    pasteCurrCharA_->setObjectName(QStringLiteral("PasteCurrCharA"));
    pasteCurrCharA_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(pasteCurrCharA_, &QAction::triggered, this, [this] { Raise(OnPasteChar); });
    addAction(pasteCurrCharA_);
    cutCurrCharA_ = new QAction(tr("Cut Character"), this);
    cutCurrCharA_->setObjectName(QStringLiteral("CutCurrCharA"));
    cutCurrCharA_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(cutCurrCharA_, &QAction::triggered, this, [this] { Raise(OnCutChar); });
    addAction(cutCurrCharA_);

    // Character fields.
    fontCharATB_ = makeBar("FontCharATB");
    currCharAOSE_ = new QSpinBox(fontCharATB_);
    currCharAOSE_->setObjectName(QStringLiteral("CurrCharAOSE"));
    // Shown in hex at first; SetHexCharCode switches between base 16 and base 10.
    currCharAOSE_->setRange(0, 65535);
    currCharAOSE_->setDisplayIntegerBase(16);
    currCharAOSE_->setAccessibleName(tr("Current character"));
    fontCharATB_->addWidget(currCharAOSE_);
    // A read-only field showing the glyph of the current character, filled by SetCurrentChar.
    currCharAOE_ = new QLineEdit(fontCharATB_);
    currCharAOE_->setObjectName(QStringLiteral("CurrCharAOE"));
    currCharAOE_->setReadOnly(true);
    currCharAOE_->setFixedWidth(ScaleToDpi(28));
    fontCharATB_->addWidget(currCharAOE_);
    charWidthAOSE_ = new QSpinBox(fontCharATB_);
    charWidthAOSE_->setObjectName(QStringLiteral("CharWidthAOSE"));
    charWidthAOSE_->setRange(0, 32767);
    charWidthAOSE_->setAccessibleName(tr("Character width"));
    fontCharATB_->addWidget(charWidthAOSE_);

    // Page bar of the font preview.
    fontPreviewPageATB_ = makeBar("FontPreviewPageATB");
    // The range stays 0..0 until SetLastPage sets the last page.
    pageBar_ = new QScrollBar(Qt::Horizontal, fontPreviewPageATB_);
    pageBar_->setObjectName(QStringLiteral("PageASSB"));
    pageBar_->setRange(0, 0);
    pageBar_->setFixedWidth(ScaleToDpi(120));
    fontPreviewPageATB_->addWidget(pageBar_);
    // A page change updates the bar and caption first, then passes the new page to OnPageChange.
    connect(pageBar_, &QScrollBar::valueChanged, this, [this](int position) {
        UpdatePageBar();
        UpdateCaption();
        if (OnPageChange)
            OnPageChange(this, position);
    });

    // Simulator buttons.
    simulatorATB_ = makeBar("SimulatorATB");
    panelAGB_ = makeButton(simulatorATB_, "PanelAGB", tr("Panel"), tr("Select the panel to simulate."));
    panelAGB_->setCheckable(true);
    settingsAGB_ = makeButton(simulatorATB_, "SettingsAGB", tr("Settings"), tr("Simulator settings"));
    settingsAGB_->setPopupMode(QToolButton::InstantPopup);
    rebootAGB_ = makeButton(simulatorATB_, "RebootAGB", tr("Reboot"), tr("Reboot Vyla"));
    eraseFlashAGB_ = makeButton(simulatorATB_, "EraseFlashAGB", tr("Erase Flash"), tr("Erase Flash and Reboot"));
    layout->addWidget(toolPager_);

    // Body: the character tool bars, the left border and the scroll box.
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    vertMenu_ = new QWidget(this);
    vertMenu_->setObjectName(QStringLiteral("VertMenuADP"));
    auto *vert = new QGridLayout(vertMenu_);
    vert->setContentsMargins(1, 3, 1, 3);
    vert->setSpacing(2);
    fontCharEditATB_ = new QToolBar(vertMenu_);
    fontCharEditATB_->setObjectName(QStringLiteral("FontCharEditATB"));
    fontCharEditATB_->setOrientation(Qt::Vertical);
    // The action text is the object name without "AGB", e.g. "PasteChar".
    for (const char *name : {"PasteCharAGB", "RestoreCharAGB", "CutCharAGB", "CopyCharAGB", "EraseCharAGB",
                             "LoadCharAGB", "SaveCharAGB"}) {
        QAction *action = fontCharEditATB_->addAction(QString::fromLatin1(name).chopped(3));
        action->setObjectName(QLatin1String(name));
    }
    fontCharMoveATB_ = new QToolBar(vertMenu_);
    fontCharMoveATB_->setObjectName(QStringLiteral("FontCharMoveATB"));
    fontCharMoveATB_->setOrientation(Qt::Vertical);
    for (const char *name : {"CharAllAGB", "ShiftUpAGB", "ShiftRightAGB", "ShiftDownAGB", "ShiftLeftAGB",
                             "CenterAGB", "AutoWidthAGB"}) {
        QAction *action = fontCharMoveATB_->addAction(QString::fromLatin1(name).chopped(3));
        action->setObjectName(QLatin1String(name));
    }
    // The two bars are stacked in column 0 and row 2 takes the spare height. ArrangeToolBars may
    // move the move bar into column 1.
    vert->addWidget(fontCharEditATB_, 0, 0);
    vert->addWidget(fontCharMoveATB_, 1, 0);
    vert->setRowStretch(2, 1);
    body->addWidget(vertMenu_);
    leftBorderPanel_ = new QWidget(this);
    leftBorderPanel_->setObjectName(QStringLiteral("LeftBorderPanel"));
    leftBorderPanel_->setFixedWidth(4);
    body->addWidget(leftBorderPanel_);
    scrollBox_ = new QScrollArea(this);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox"));
    // The paint box keeps the work image's size and the scroll area scrolls it, centred while it
    // is smaller than the viewport.
    scrollBox_->setWidgetResizable(false);
    scrollBox_->setAlignment(Qt::AlignCenter);
    paintBox_ = new TPreviewPaintBox(*this);
    scrollBox_->setWidget(paintBox_);
    // Filters on the viewport and the paint box catch Ctrl+wheel and viewport resizes for
    // eventFilter.
    scrollBox_->viewport()->installEventFilter(this);
    paintBox_->installEventFilter(this);
    // Lies over the viewport. RenderPreview and SetDisabled show it only when disabled and the
    // layout is decorated.
    disabledASL_ = new QLabel(tr("Graphic Disabled"), scrollBox_->viewport());
    disabledASL_->setObjectName(QStringLiteral("DisabledASL"));
    disabledASL_->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold; background: transparent;"));
    disabledASL_->hide();
    body->addWidget(scrollBox_, 1);
    layout->addLayout(body, 1);

    // Hot keys that reach the frame while it has the focus (the main window
    // routes its own to the frame of the visible page).
    const auto addShortcut = [this](const QKeySequence &keys, std::function<void()> run) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        addAction(action);
        zoomShortcuts_.push_back(action);
    };
    // Ctrl+0 leaves fit mode and returns to 100 %.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
        fitMode_ = 0;
        ZoomTo(100);
    });
    // Ctrl+Plus and Ctrl+= both zoom in, so the key works with or without Shift on layouts where +
    // shares the = key.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomIn(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomIn(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomOut(); });
}

// ---------------------------------------------------------------- mode and settings

QString TPreviewFrame::GetSettingsSection() const
{
    // The clamp keeps any mode value inside the four names.
    return QLatin1String(kModeWords[std::clamp(mode_, 0, 3)]) + QStringLiteral("Preview");
}

void TPreviewFrame::SetMode(int mode)
{
    // Out-of-range modes are clamped to 0..3.
    mode = std::clamp(mode, 0, 3);
    mode_ = mode;
    const bool m0 = mode == 0, m1 = mode == 1, m2 = mode == 2, m3 = mode == 3;
    // Receive and Paste appear only in graphic mode, Send and Size in graphic and font modes, and
    // the character bars, grid and opacity only in character editing. The colour bar is hidden in
    // the simulator.
    simulatorATB_->setVisible(m3);
    fontCharATB_->setVisible(m2);
    vertMenu_->setVisible(m2);
    leftBorderPanel_->setVisible(m2);
    fontPreviewPageATB_->setVisible(m1);
    gridAOCS_->setVisible(m2);
    alphaAOCS_->setVisible(m2);
    receiveAGB_->setVisible(m0);
    frameAOCS_->setVisible(!m2);
    rxTxATB_->setVisible(m0 || m1);
    pasteAGB_->setVisible(m0);
    sizeToolBar_->setVisible(m0 || m1);
    copyPasteATB_->setVisible(!m2);
    colorToolBar_->setVisible(!m3);
    gridEnabled_ = m2;
    // Free zoom and the start zoom come from the per-mode tables in PreviewZoom.
    freeZoom_ = PreviewFreeZoom(mode);
    foregroundAOCS_->setToolTip(m0 ? tr("Select color to be used for painting monochrome graphics.")
                                   : tr("Select color to be used for painting characters."));
    // Ctrl+C copies in every mode. Ctrl+V and Ctrl+X are set only in character editing, where they
    // paste and cut the character; elsewhere they are cleared.
    copyA_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    pasteCurrCharA_->setShortcut(m2 ? QKeySequence(Qt::CTRL | Qt::Key_V) : QKeySequence());
    cutCurrCharA_->setShortcut(m2 ? QKeySequence(Qt::CTRL | Qt::Key_X) : QKeySequence());
    copyAGB_->setToolTip(m3 ? tr("Copy the screen contents image to the clipboard.")
                            : tr("Copy the preview image to the clipboard."));
    copyA_->setText(m3 ? tr("Copy Screen") : tr("Copy Preview"));
    if (m3) {
        // The simulator's frame: its window colour, the display never empty
        // while it has a size.
        QPalette palette = scrollBox_->palette();
        palette.setColor(QPalette::Window, ColorFromTColor(kSimulatorBackground));
        scrollBox_->setPalette(palette);
        scrollBox_->setBackgroundRole(QPalette::Window);
        scrollBox_->setFrameShape(QFrame::NoFrame);
        zoomAGB_->setToolTip(tr("Zoom (Ctrl-F: Fit to window)"));
        // The simulator is never flagged empty. A display without size counts as empty through
        // RenderInput instead.
        empty_ = false;
        // Ctrl+F fits the display to the window wherever the focus is in it.
        auto *fit = new QAction(this);
        fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
        fit->setShortcutContext(Qt::WindowShortcut);
        connect(fit, &QAction::triggered, this, [this] { SetFitMode(-1); });
        addAction(fit);
        // The simulator window is the frame's own window: its hot keys work
        // wherever the focus is in it.
        copyA_->setShortcutContext(Qt::WindowShortcut);
        for (QAction *action : zoomShortcuts_)
            action->setShortcutContext(Qt::WindowShortcut);
        UpdateSimulatorButtons();
    }
    if (m1)
        UpdatePageBar();
    // The zoom bar moves to the slot of the new mode. Mode 3 takes no slot, so wheel events over
    // the simulator's zoom bar are not swallowed.
    TZoomBarWheelHook &hook = TZoomBarWheelHook::Instance();
    for (int slot = 0; slot < 3; ++slot)
        if (hook.Bar(TZoomBarWheelHook::Slot(slot)) == zoomToolBar_)
            hook.Unregister(TZoomBarWheelHook::Slot(slot));
    if (mode <= 2)
        hook.Register(TZoomBarWheelHook::Slot(mode), zoomToolBar_);
    // Rebuilds the zoom menu and slider for the new mode's table and zooms to its start value.
    SetZoomSteps(PreviewStartZoom(mode));
    // Re-applies the opacity count: in character editing this rebuilds the opacity menu, in other
    // modes it does nothing.
    SetAlphaColors(alphaCount_);
}

void TPreviewFrame::SetZoomSteps(int start)
{
    // The menu and the group are emptied first, so entries from the previous mode's table
    // disappear.
    zoomSteps_ = PreviewZoomTable(mode_);
    zoomMenu_->clear();
    for (QAction *action : zoomGroup_->actions())
        zoomGroup_->removeAction(action);
    for (int percent : zoomSteps_) {
        QAction *action = zoomMenu_->addAction(QStringLiteral("%1%").arg(percent));
        action->setCheckable(true);
        action->setData(percent);
        zoomGroup_->addAction(action);
        // A percent entry leaves fit mode before it zooms.
        connect(action, &QAction::triggered, this, [this, percent] {
            fitMode_ = 0;
            ZoomTo(percent);
        });
    }
    // Changing the range can move the slider and emit valueChanged; the flag keeps that from
    // zooming.
    zoomFromCode_ = true;
    if (freeZoom_) {
        zoomMenu_->addSeparator();
        const struct {
            const char *text;
            int mode;
        } fits[] = {{"&Fit Window", -1}, {"Fit Window &Width", -2}, {"Fit Window &Height", -3}};
        for (const auto &fit : fits) {
            QAction *action = zoomMenu_->addAction(tr(fit.text));
            action->setCheckable(true);
            action->setData(fit.mode);
            zoomGroup_->addAction(action);
            const int m = fit.mode;
            // toggle is true: choosing the checked fit entry again goes back to manual zoom.
            connect(action, &QAction::triggered, this, [this, m] { ChangeFitMode(m, true); });
        }
        // In free mode the slider runs from the table's first to its last percentage in steps of
        // 10.
        zoomATB_->setRange(zoomSteps_.front(), zoomSteps_.back());
        zoomATB_->setPageStep(10);
        zoomATB_->setSingleStep(10);
    } else {
        // In step mode the slider has one position per table entry.
        zoomATB_->setRange(0, int(zoomSteps_.size()) - 1);
        zoomATB_->setPageStep(1);
        zoomATB_->setSingleStep(1);
    }
    zoomFromCode_ = false;
    // startZoom_ is kept for the first render in LoadSettings.
    startZoom_ = start;
    ZoomTo(start);
}

void TPreviewFrame::LoadSettings()
{
    toolbarHeightThreshold_ = ScaleToDpi(370);
    TMyRegistry registry;
    const QString section = GetSettingsSection();
    // Colours are read from the mode's section, e.g. "GraphicPreview", each passed through
    // CheckedColor with the default it falls back to.
    backgroundColor_ = CheckedColor(registry.ReadInteger(QStringLiteral("BackGroundColor"), 0xFFFFFF, section), 0xFFFFFF);
    foregroundColor_ = CheckedColor(registry.ReadInteger(QStringLiteral("ForeGroundColor"), 0, section), 0);
    frameColor_ = CheckedColor(registry.ReadInteger(QStringLiteral("FrameColor"), 0x0000FF, section), 0x0000FF);
    gridColor_ = CheckedColor(registry.ReadInteger(QStringLiteral("GridColor"), 0xC0C0C0, section), 0xC0C0C0);
    backgroundAOCS_->setIcon(ColorIcon(backgroundColor_));
    foregroundAOCS_->setIcon(ColorIcon(foregroundColor_));
    frameAOCS_->setIcon(ColorIcon(frameColor_));
    gridAOCS_->setIcon(ColorIcon(gridColor_));
    // The opacity steps form a range between foreground and background, so they are rebuilt after
    // both are read.
    RebuildAlphaSteps();
    // Forcing false first lets SetColorDisplay(true) get past its early return and set the size
    // menu's minimum.
    colorDisplay_ = false;
    SetColorDisplay(true);
    if (mode_ == 0 || mode_ == 1) {
        // The preview size sits in the common "Preview" section that graphic and font frames
        // share. A pair PreviewSizeAccepted refuses falls back to 640 x 480.
        int w = registry.ReadInteger(QStringLiteral("PreviewWidth"), 640, QStringLiteral("Preview"));
        int h = registry.ReadInteger(QStringLiteral("PreviewHeight"), 480, QStringLiteral("Preview"));
        if (!PreviewSizeAccepted(w, h)) {
            w = 640;
            h = 480;
        }
        if (TSizeMenuF *menu = SizeMenu()) {
            menu->target_frame = this;
            menu->SetSize(w, h);
        }
    }
    // On the first load, zoom_ = -1 keeps ApplyZoom from skipping the start zoom as unchanged.
    // This is the first render the frame makes.
    if (!initialised_) {
        initialised_ = true;
        zoom_ = -1; // so that the start zoom renders
        fitMode_ = 0;
        ZoomTo(startZoom_);
        // Should ZoomTo have left zoom_ untouched, the start zoom is applied directly.
        if (zoom_ == -1)
            ApplyZoom(startZoom_);
    }
    UpdateCaption();
    LoadSelectorCustomColors();
    if (TSizeMenuF *menu = SizeMenu(); menu != nullptr && (mode_ == 0 || mode_ == 1))
        menu->UpdateLayout();
    // OnSettingsLoaded comes last, after colours, size, zoom and caption are all set.
    Raise(OnSettingsLoaded);
}

void TPreviewFrame::SetColorDisplay(bool on)
{
    // Returns early when nothing changes, which is why LoadSettings resets the flag first.
    if (colorDisplay_ == on)
        return;
    colorDisplay_ = on;
    if (mode_ == 0 || mode_ == 1) {
        if (TSizeMenuF *menu = SizeMenu()) {
            // The smallest preview side depends on colour or monochrome; ValidateValues then
            // checks the menu's current values against it.
            const int side = PreviewMinimumSide(on);
            menu->SetMinimumSize(side, side);
            menu->ValidateValues();
        }
    }
    UpdateCaption();
}

void TPreviewFrame::SetActive(bool on)
{
    // Activation refreshes the custom colours, and the font preview scrolls back to its selection.
    if (on)
        LoadSelectorCustomColors();
    if (on && mode_ == 1)
        ScrollToSelection();
    active_ = on;
    UpdateActions();
}

void TPreviewFrame::FreeImages()
{
    ownImage_ = QImage();
    workImage_ = QImage();
    panelPicture_ = TPanelPicture();
}

// A frame-owned menu in sizeMenu_ wins over the shared instance.
TSizeMenuF *TPreviewFrame::SizeMenu() const { return sizeMenu_ != nullptr ? sizeMenu_ : TSizeMenuF::Instance(); }

void TPreviewFrame::WriteColor(const char *key, uint32_t color)
{
    TMyRegistry registry;
    // Colours are stored per mode section, as an int of the 0x00BBGGRR value.
    registry.WriteInteger(QLatin1String(key), int(color), GetSettingsSection());
}

void TPreviewFrame::Raise(const std::function<void(QObject *)> &event)
{
    // Unset handlers are skipped.
    if (event)
        event(this);
}

// ---------------------------------------------------------------- picture and layout

void TPreviewFrame::SetSourceImage(const QImage *image) { source_ = image != nullptr ? image : &ownImage_; }

TPreviewRenderInput TPreviewFrame::RenderInput() const
{
    TPreviewRenderInput in;
    in.mode = mode_;
    in.zoom = zoom_;
    in.previewWidth = GetPreviewWidth();
    in.previewHeight = GetPreviewHeight();
    in.source = source_;
    // A simulator display with zero width or height also renders as empty.
    in.empty = empty_ || (mode_ == 3 && (simWidth_ == 0 || simHeight_ == 0));
    in.centered = centered_;
    in.xOffset = xOffset_;
    in.yOffset = yOffset_;
    in.panel = &panelPicture_;
    in.backgroundColor = backgroundColor_;
    in.frameColor = frameColor_;
    in.gridColor = gridColor_;
    in.showPictureBorder = showPictureBorder_;
    in.showOutline = showOutline_;
    in.showSelection = showSelection_;
    in.gridEnabled = gridEnabled_;
    in.smoothWholeZoom = smoothWholeZoom_;
    // Rectangles are handed on as left, top, right, bottom with an exclusive right and bottom:
    // QRect(10, 20, 30, 40) becomes 10, 20, 40, 60.
    const QRect rects[2] = {outlineRect_, selectionRect_};
    int *targets[2] = {in.outline, in.selection};
    for (int i = 0; i < 2; ++i) {
        targets[i][0] = rects[i].left();
        targets[i][1] = rects[i].top();
        targets[i][2] = rects[i].left() + rects[i].width();
        targets[i][3] = rects[i].top() + rects[i].height();
    }
    return in;
}

void TPreviewFrame::RenderPreview()
{
    // In the simulator the own image is recreated, in 16 bits and white, only when size or format
    // change, so the copied display survives renders.
    if (mode_ == 3) {
        // The simulator copies its display into the frame's own image, which
        // has the display's size (16 bits, white until the first copy).
        const QSize size(simWidth_, simHeight_);
        if (ownImage_.size() != size || ownImage_.format() != QImage::Format_RGB16) {
            ownImage_ = size.isEmpty() ? QImage() : QImage(size, QImage::Format_RGB16);
            if (!ownImage_.isNull())
                ownImage_.fill(Qt::white);
        }
    }
    // While an update bracket is open (updateDepth_ above zero), the render only marks itself
    // pending; EndUpdate runs it once.
    if (updateDepth_ > 0) {
        renderPending_ = true;
        return;
    }
    // Nothing is drawn before LoadSettings.
    if (!initialised_ || source_ == nullptr)
        return;
    const QSize before = workImage_.size();
    // The old work image is moved in so RenderPreviewImage can reuse its buffer; layout_ is filled
    // as a second output.
    workImage_ = RenderPreviewImage(RenderInput(), layout_, std::move(workImage_));
    // When centred, the offsets are whatever the layout computed, so later reads of xOffset_ and
    // yOffset_ match the picture.
    if (centered_) {
        xOffset_ = layout_.xOffset;
        yOffset_ = layout_.yOffset;
    }
    if (!layout_.decorated)
        disabledASL_->hide();
    else
        disabledASL_->setVisible(disabled_);
    // A size change has to go through FrameResize to resize the paint box; otherwise a repaint is
    // enough.
    if (workImage_.size() != before)
        FrameResize();
    else
        paintBox_->update();
}

void TPreviewFrame::EndUpdate()
{
    // Example: depth 2 drops to 1 and returns. Depth 1 drops to 0 and runs the one pending render.
    // At depth 0 the call does nothing.
    if (updateDepth_ == 0 || --updateDepth_ > 0 || !renderPending_)
        return;
    renderPending_ = false;
    RenderPreview();
}

void TPreviewFrame::InvalidateSimulator()
{
    // Only the simulator, after a first render, with a work image to draw into.
    if (mode_ != 3 || !initialised_ || source_ == nullptr || workImage_.isNull())
        return;
    // Rescales the source into the last layout's destination rectangle without a new layout, so it
    // matches only while size and zoom are unchanged since the last RenderPreview.
    ScalePreviewImage(workImage_, *source_, layout_.sourceRect, layout_.destRect,
                      PreviewScalesSmoothly(mode_, zoom_, smoothWholeZoom_));
    paintBox_->update(layout_.destRect);
}

void TPreviewFrame::SetPanelPicture(const QString &file, int quarterTurns, bool flag)
{
    panelFile_ = file;
    panelTurns_ = quarterTurns;
    panelFlag_ = flag;
    // The panel picture is loaded at the current preview size; no render happens here.
    LoadPanelPicture(file, quarterTurns, GetPreviewWidth(), GetPreviewHeight(), panelPicture_);
}

void TPreviewFrame::SetEmpty(bool on)
{
    // In the simulator, "empty" clears the display size and the image instead of setting empty_.
    if (mode_ == 3 && on) {
        // The simulator's "no display": no size, no picture.
        simWidth_ = simHeight_ = 0;
        ownImage_ = QImage();
        RenderPreview();
        return;
    }
    if (empty_ == on)
        return;
    empty_ = on;
    RenderPreview();
    UpdateActions();
}

void TPreviewFrame::SetDisabled(bool on)
{
    disabled_ = on;
    // The label follows the flag only over a decorated layout; FrameResize then re-centres it.
    disabledASL_->setVisible(on && layout_.decorated);
    FrameResize();
}

void TPreviewFrame::SetXPos(int x)
{
    // The offset is clamped by LimitPreviewOffset; an unchanged value skips the render.
    x = LimitPreviewOffset(x, GetPreviewWidth());
    if (x == xOffset_)
        return;
    xOffset_ = x;
    RenderPreview();
}

void TPreviewFrame::SetYPos(int y)
{
    y = LimitPreviewOffset(y, GetPreviewHeight());
    if (y == yOffset_)
        return;
    yOffset_ = y;
    RenderPreview();
}

void TPreviewFrame::SetCentered(bool on)
{
    if (centered_ == on)
        return;
    centered_ = on;
    RenderPreview();
}

void TPreviewFrame::SetShowPictureBorder(bool on)
{
    if (showPictureBorder_ == on)
        return;
    showPictureBorder_ = on;
    RenderPreview();
}

void TPreviewFrame::SetShowOutline(bool on)
{
    if (showOutline_ == on)
        return;
    showOutline_ = on;
    RenderPreview();
}

void TPreviewFrame::SetShowSelection(bool on)
{
    if (showSelection_ == on)
        return;
    showSelection_ = on;
    RenderPreview();
}

void TPreviewFrame::InitOutlineRect(int l, int t, int r, int b, bool show)
{
    // The Init methods set the rectangle and its visibility without rendering, for setup before a
    // render.
    outlineRect_ = MakeRect(l, t, r, b);
    showOutline_ = show;
}

void TPreviewFrame::InitSelectionRect(int l, int t, int r, int b, bool show)
{
    selectionRect_ = MakeRect(l, t, r, b);
    showSelection_ = show;
}

void TPreviewFrame::SetOutlineRect(int l, int t, int r, int b)
{
    const QRect rect = MakeRect(l, t, r, b);
    // An unchanged rectangle skips the render. A hidden outline is stored without re-rendering.
    if (rect == outlineRect_)
        return;
    outlineRect_ = rect;
    if (showOutline_)
        RenderPreview();
}

void TPreviewFrame::SetSelectionRect(int l, int t, int r, int b)
{
    const QRect rect = MakeRect(l, t, r, b);
    if (rect == selectionRect_)
        return;
    selectionRect_ = rect;
    // A shown selection renders first, so ScrollToSelection works from the new layout.
    if (showSelection_) {
        RenderPreview();
        ScrollToSelection();
    }
}

bool TPreviewFrame::PointInOutline(int x, int y) const
{
    // x and y are relative to the outline's top-left corner: true for 0 <= x < width and 0 <= y <
    // height.
    const int px = x + outlineRect_.left(), py = y + outlineRect_.top();
    return px >= outlineRect_.left() && py >= outlineRect_.top() && px < outlineRect_.left() + outlineRect_.width()
           && py < outlineRect_.top() + outlineRect_.height();
}

void TPreviewFrame::SetHighQualityScaling(bool on)
{
    if (smoothWholeZoom_ == on)
        return;
    smoothWholeZoom_ = on;
    // Only renders again when the zoom is a multiple of 100 %.
    if (zoom_ % 100 == 0)
        RenderPreview();
}

bool TPreviewFrame::SmoothAtZoom() const { return PreviewScalesSmoothly(mode_, zoom_, smoothWholeZoom_); }

void TPreviewFrame::UpdateCaption()
{
    const int w = GetPreviewWidth(), h = GetPreviewHeight();
    switch (mode_) {
    case 0:
        // Example: "Graphic Preview 640 x 480 Pixel", with " (Monochrome)" added without colour
        // display.
        caption_ = QStringLiteral("Graphic Preview %1 x %2 Pixel%3").arg(w).arg(h).arg(colorDisplay_ ? QString() : QStringLiteral(" (Monochrome)"));
        break;
    case 1:
        caption_ = QStringLiteral("Font Preview %1 x %2 Pixel%3").arg(w).arg(h).arg(colorDisplay_ ? QString() : QStringLiteral(" (Monochrome)"));
        // Page numbers count from 1: value 1 with maximum 4 adds " - Page 2 of 5 ".
        if (pageBar_->maximum() > 0)
            caption_ += QStringLiteral(" - Page %1 of %2 ").arg(pageBar_->value() + 1).arg(pageBar_->maximum() + 1);
        break;
    case 2:
        caption_ = unicode_chars ? QStringLiteral("Unicode ") : QString();
        caption_ += currentChar_ != 0 ? QStringLiteral("Character Editing %1 x %2 Pixel").arg(charWidth_).arg(charHeight_)
                                      : QStringLiteral("Character Editing");
        break;
    // The simulator has no caption and leaves the dock title alone.
    default:
        caption_.clear();
        return;
    }
    // Inside a dock widget, the caption becomes the dock's title.
    if (auto *dock = qobject_cast<QDockWidget *>(parentWidget()))
        dock->setWindowTitle(caption_);
}

void TPreviewFrame::ScrollToSelection()
{
    if (!showSelection_ || !initialised_)
        return;
    const QRect view = layout_.selectionViewRect;
    const QPoint origin = paintBox_->pos();
    QScrollBar *hbar = scrollBox_->horizontalScrollBar();
    QScrollBar *vbar = scrollBox_->verticalScrollBar();
    const int cw = scrollBox_->viewport()->width(), ch = scrollBox_->viewport()->height();
    // Positions in viewport coordinates. Example: viewport 400 wide, selection from 420 to 450:
    // right >= 400, so the bar moves by min(419, 51) = 51 and the right edge ends at 399. The left
    // - 1 bound keeps the left edge visible when the selection is wider than the viewport.
    const int left = view.left() + origin.x(), right = view.left() + view.width() + origin.x();
    if (left <= 0)
        hbar->setValue(hbar->value() + left - 1);
    else if (right >= cw)
        hbar->setValue(hbar->value() + std::min(left - 1, right - cw + 1));
    const int top = view.top() + origin.y(), bottom = view.top() + view.height() + origin.y();
    // Vertical, the same way: a top at or above 0 scrolls up so the top row shows.
    if (top <= 0)
        vbar->setValue(vbar->value() + top - 1);
    else if (bottom >= ch)
        vbar->setValue(vbar->value() + std::min(top - 1, bottom - ch + 1));
}

bool TPreviewFrame::ViewToDisplay(QPoint view, QPoint &display) const
{
    // False for points outside the display; the mouse handlers then report -1, -1 or nothing.
    return PreviewViewToDisplay(layout_, view, display);
}

bool TPreviewFrame::PointInPickArea(int x, int y) const
{
    const QRect &r = layout_.outlineViewRect;
    // The outline's view rectangle, without the last 8 pixels at the work image's right and
    // bottom.
    return x >= r.left() && y >= r.top() && x < r.left() + r.width() && y < r.top() + r.height()
           && x < workImage_.width() - 8 && y < workImage_.height() - 8;
}

QPoint TPreviewFrame::GetDisplayOrigin() const
{
    return PreviewDisplayOrigin(&panelPicture_, zoom_, xOffset_, yOffset_);
}

QWidget *TPreviewFrame::PaintBox() const { return paintBox_; }

void TPreviewFrame::FrameResize()
{
    // Before the frame or its source has a size, only the paint box is sized, to at least 1 x 1.
    if (source_ == nullptr || width() == 0 || height() == 0) {
        if (paintBox_->size() != workImage_.size())
            paintBox_->resize(workImage_.size().expandedTo(QSize(1, 1)));
        return;
    }
    // In a fit mode, resizing_ stays true until the 200 ms timer fires, and the zoom is fitted
    // again.
    if (initialised_ && fitMode_ != 0) {
        resizing_ = true;
        resizeTimer_->start();
        ApplyFitMode();
    }
    paintBox_->resize(workImage_.size().expandedTo(QSize(1, 1)));
    if (disabledASL_->isVisible()) {
        disabledASL_->adjustSize();
        const QRect area = scrollBox_->viewport()->rect();
        disabledASL_->move(area.center() - QPoint(disabledASL_->width() / 2, disabledASL_->height() / 2));
    }
    // The scroll bars are centred, except in the font preview, where ScrollToSelection decides the
    // position.
    if (mode_ != 1) {
        for (QScrollBar *bar : {scrollBox_->horizontalScrollBar(), scrollBox_->verticalScrollBar()})
            bar->setValue((bar->maximum() + bar->minimum()) / 2);
    }
    paintBox_->update();
}

void TPreviewFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In a fit mode, each resize fits the zoom again.
    if (initialised_ && fitMode_ != 0)
        ApplyFitMode();
}

bool TPreviewFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+wheel up zooms in and down zooms out, and the event is consumed. Without Ctrl, the
    // scroll area scrolls as usual.
    if (event->type() == QEvent::Wheel && (watched == paintBox_ || watched == scrollBox_->viewport())) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() > 0)
                ZoomIn();
            else if (wheel->angleDelta().y() < 0)
                ZoomOut();
            return true;
        }
    } else if (event->type() == QEvent::Resize && watched == scrollBox_->viewport()) {
        if (initialised_ && fitMode_ != 0)
            ApplyFitMode();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- size

int TPreviewFrame::GetPreviewWidth() const
{
    // Character editing uses the character's size, the simulator its display size, and graphic and
    // font modes the size menu's.
    if (mode_ == 2)
        return charWidth_;
    if (mode_ == 3)
        return simWidth_;
    const TSizeMenuF *menu = SizeMenu();
    return menu != nullptr ? menu->current_width : 0;
}

int TPreviewFrame::GetPreviewHeight() const
{
    if (mode_ == 2)
        return charHeight_;
    if (mode_ == 3)
        return simHeight_;
    const TSizeMenuF *menu = SizeMenu();
    return menu != nullptr ? menu->current_height : 0;
}

void TPreviewFrame::SetPreviewWidth(int w) { SetPreviewSize(w, GetPreviewHeight()); }

void TPreviewFrame::SetPreviewHeight(int h) { SetPreviewSize(GetPreviewWidth(), h); }

void TPreviewFrame::SetPreviewSize(int w, int h)
{
    if (mode_ == 2) {
        SetCharSize(w, h);
    } else if (mode_ == 3) {
        // Simulator sizes are clamped to 0..65535 and not rendered here; RenderPreview picks them
        // up.
        simWidth_ = std::clamp(w, 0, 65535);
        simHeight_ = std::clamp(h, 0, 65535);
    } else if (TSizeMenuF *menu = SizeMenu()) {
        // Graphic and font sizes go through the shared size menu, targeted at this frame.
        menu->target_frame = this;
        menu->SetSize(w, h);
    }
}

void TPreviewFrame::SetCharSize(int w, int h)
{
    // Only in character editing and only for a real change.
    if (mode_ != 2 || (w == charWidth_ && h == charHeight_))
        return;
    // Negative sizes become 0. Then the caption, the render and OnSizeChange follow.
    charWidth_ = std::max(0, w);
    charHeight_ = std::max(0, h);
    UpdateCaption();
    RenderPreview();
    if (OnSizeChange)
        OnSizeChange(this, charWidth_, charHeight_);
}

void TPreviewFrame::SharedSizeChanged(QObject *sender, int w, int h)
{
    UpdateCaption();
    // Offsets beyond the new size are pulled back: with w 320 and xOffset_ 400, SetXPos(319),
    // which LimitPreviewOffset clamps further.
    if (w - 1 < xOffset_)
        SetXPos(w - 1);
    if (h - 1 < yOffset_)
        SetYPos(h - 1);
    RenderPreview();
    if (OnSizeChange)
        OnSizeChange(sender, w, h);
}

// ---------------------------------------------------------------- zoom

void TPreviewFrame::ZoomTo(int percent)
{
    // The request is snapped to the table (or the free range). shownZoom_ is what the controls
    // show; zoom_ is what the image was rendered at.
    const int p = SnapZoom(zoomSteps_, percent, freeZoom_);
    shownZoom_ = p;
    // The percentage is right-aligned in four characters, e.g. "  50%".
    zoomAGB_->setText(QStringLiteral("%1%").arg(p, 4));
    for (QAction *action : zoomGroup_->actions()) {
        const int tag = action->data().toInt();
        // While a fit mode is on its entry is checked; otherwise the entry with the shown
        // percentage.
        action->setChecked(fitMode_ != 0 ? tag == fitMode_ : tag == p);
    }
    zoomFromCode_ = true;
    if (freeZoom_)
        zoomATB_->setValue(p);
    else if (const int index = ZoomIndex(zoomSteps_, p); index >= 0)
        zoomATB_->setValue(index);
    zoomFromCode_ = false;
    // Before initialisation only the controls change; LoadSettings does the first render.
    if (initialised_)
        ApplyZoom(p);
}

void TPreviewFrame::ApplyZoom(int percent)
{
    // A zoom equal to the rendered one does nothing. In the font preview, the selection is
    // scrolled back into view after the render.
    if (percent == zoom_)
        return;
    zoom_ = percent;
    RenderPreview();
    if (mode_ == 1)
        ScrollToSelection();
}

// Syncs button text and checks again after a fit-mode change that left the zoom as it was.
void TPreviewFrame::UpdateZoomControls()
{
    zoomAGB_->setText(QStringLiteral("%1%").arg(shownZoom_, 4));
    for (QAction *action : zoomGroup_->actions()) {
        const int tag = action->data().toInt();
        action->setChecked(fitMode_ != 0 ? tag == fitMode_ : tag == shownZoom_);
    }
}

void TPreviewFrame::ZoomIn()
{
    // In step mode the slider moves one step, and its valueChanged handler does the zoom.
    if (!freeZoom_) {
        if (zoomATB_->value() < zoomATB_->maximum())
            zoomATB_->setValue(zoomATB_->value() + 1);
        return;
    }
    // In free mode zooming stops at the table's last value. The controls are refreshed even when
    // the zoom is unchanged, because leaving fit mode changes which entry is checked.
    if (shownZoom_ >= zoomSteps_.back())
        return;
    fitMode_ = 0;
    const int next = FreeZoomIn(zoomSteps_, shownZoom_);
    if (next != shownZoom_)
        ZoomTo(next);
    UpdateZoomControls();
}

void TPreviewFrame::ZoomOut()
{
    if (!freeZoom_) {
        if (zoomATB_->value() > zoomATB_->minimum())
            zoomATB_->setValue(zoomATB_->value() - 1);
        return;
    }
    // Stops at the table's first value, otherwise mirrors ZoomIn.
    if (shownZoom_ <= zoomSteps_.front())
        return;
    fitMode_ = 0;
    const int next = FreeZoomOut(zoomSteps_, shownZoom_);
    if (next != shownZoom_)
        ZoomTo(next);
    UpdateZoomControls();
}

// Set from code: the same mode again does nothing instead of toggling.
void TPreviewFrame::SetFitMode(int mode) { ChangeFitMode(mode, false); }

void TPreviewFrame::ChangeFitMode(int mode, bool toggle)
{
    // -1 fits the window, -2 its width, -3 its height, and 0 is manual; any other value becomes 0.
    if (mode < -3 || mode > 0)
        mode = 0;
    if (toggle && mode == fitMode_)
        mode = 0;
    else if (mode == fitMode_)
        return;
    fitMode_ = mode;
    ApplyFitMode();
    UpdateZoomControls();
}

void TPreviewFrame::ApplyFitMode()
{
    if (fitMode_ == 0 || !initialised_)
        return;
    // The fitted extent is the panel picture plus 1 when there is one, otherwise the preview plus
    // 24. The scroll bar's width is passed on so FitZoom can allow for bars.
    const QSize client = scrollBox_->maximumViewportSize();
    const bool withPanel = HasPanelPicture();
    const int ew = withPanel ? panelPicture_.image.width() + 1 : GetPreviewWidth() + 24;
    const int eh = withPanel ? panelPicture_.image.height() + 1 : GetPreviewHeight() + 24;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int z = FitZoom(zoomSteps_, fitMode_, client.width(), client.height(), ew, eh, bar, bar);
    if (z != zoom_)
        ZoomTo(z);
}

// ---------------------------------------------------------------- colours

void TPreviewFrame::SelectBackgroundColor(uint32_t color)
{
    // Masked to 24 bits. The background feeds the opacity steps and the render, so both are
    // redone.
    backgroundColor_ = color & 0xFFFFFF;
    backgroundAOCS_->setIcon(ColorIcon(backgroundColor_));
    WriteColor("BackGroundColor", backgroundColor_);
    RebuildAlphaSteps();
    Raise(OnBackgroundColorChange);
    RenderPreview();
    Raise(OnDropDownClose);
}

void TPreviewFrame::SelectForegroundColor(uint32_t color)
{
    // The foreground is not part of RenderInput, so nothing re-renders here; owners react through
    // OnForegroundColorChange.
    foregroundColor_ = color & 0xFFFFFF;
    foregroundAOCS_->setIcon(ColorIcon(foregroundColor_));
    WriteColor("ForeGroundColor", foregroundColor_);
    RebuildAlphaSteps();
    Raise(OnForegroundColorChange);
    Raise(OnDropDownClose);
}

void TPreviewFrame::SelectFrameColor(uint32_t color)
{
    frameColor_ = color & 0xFFFFFF;
    frameAOCS_->setIcon(ColorIcon(frameColor_));
    WriteColor("FrameColor", frameColor_);
    Raise(OnFrameColorChange);
    RenderPreview();
    Raise(OnDropDownClose);
}

void TPreviewFrame::SelectGridColor(uint32_t color)
{
    gridColor_ = color & 0xFFFFFF;
    gridAOCS_->setIcon(ColorIcon(gridColor_));
    WriteColor("GridColor", gridColor_);
    Raise(OnGridColorChange);
    RenderPreview();
    Raise(OnDropDownClose);
}

void TPreviewFrame::MoreColors(int selector)
{
    // The picker starts from the selector's current colour.
    uint32_t color = selector == 0 ? backgroundColor_ : selector == 1 ? foregroundColor_
                                                     : selector == 2 ? frameColor_ : gridColor_;
    // A cancelled picker hands the unchanged colour on, as the selector does.
    if (PickColor)
        PickColor(color);
    // Custom colours the user stored in the picker, even when cancelled.
    LoadSelectorCustomColors();
    // Selecting runs even for an unchanged colour: icon, settings entry and events are all
    // renewed.
    switch (selector) {
    case 0: SelectBackgroundColor(color); break;
    case 1: SelectForegroundColor(color); break;
    case 2: SelectFrameColor(color); break;
    default: SelectGridColor(color); break;
    }
}

void TPreviewFrame::LoadSelectorCustomColors()
{
    if (!CustomColors)
        return;
    const std::array<uint32_t, 8> colors = CustomColors();
    // All four menus share the same eight custom colours; only entries whose colour changed are
    // touched.
    for (const auto &menu : customColorActions_)
        for (size_t i = 0; i < menu.size(); ++i)
            if (menu[i] != nullptr && menu[i]->data().toUInt() != colors[i]) {
                menu[i]->setData(colors[i]);
                menu[i]->setIcon(ColorIcon(colors[i]));
            }
}

// ---------------------------------------------------------------- character editing

void TPreviewFrame::SetAlphaColors(int n)
{
    // Outside character editing the count is left untouched.
    if (mode_ != 2)
        return;
    // Counts outside 2..16 throw EVylaError.
    if (n < 2 || n > 16)
        throw EVylaError("TPreviewFrame::SetAlphaColors - colors must be between 2 and 16");
    const bool changed = n != alphaCount_;
    alphaCount_ = n;
    RebuildAlphaSteps();
    if (changed) {
        // A new count puts the left step at the last index (n - 1) and the right step at 0.
        leftAlphaStep_ = n - 1;
        rightAlphaStep_ = 0;
    }
}

QStringList TPreviewFrame::AlphaStepCaptions() const
{
    QStringList captions;
    for (QAction *action : alphaMenu_->actions())
        captions << action->text();
    return captions;
}

void TPreviewFrame::RebuildAlphaSteps()
{
    if (mode_ != 2)
        return;
    const int previous = leftAlphaStep_;
    // A change of count shows up as a menu size different from alphaCount_.
    const bool countChanged = alphaMenu_->actions().size() != alphaCount_;
    alphaMenu_->clear();
    TAColors steps;
    // The steps form a range of alphaCount_ colours between foreground and background.
    steps.SetColorRange(alphaCount_, foregroundColor_, backgroundColor_);
    for (int i = 0; i < alphaCount_; ++i) {
        // The menu lists steps in reverse: with 4 colours, entries 0..3 carry steps 3, 2, 1, 0.
        const int step = alphaCount_ - 1 - i;
        QAction *action = alphaMenu_->addAction(ColorIcon(steps.GetColorStep(step)), AlphaStepCaption(i, alphaCount_));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, step] {
            SetLeftAlphaStep(step);
            Raise(OnDropDownClose);
        });
    }
    // The previous left step survives only with an unchanged count and an index still in range;
    // otherwise it becomes the last step.
    const int step = (countChanged || previous < 0 || previous >= alphaCount_) ? alphaCount_ - 1 : previous;
    leftAlphaStep_ = step;
    // The right step always returns to 0 after a rebuild.
    rightAlphaStep_ = 0;
    const QList<QAction *> actions = alphaMenu_->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(alphaCount_ - 1 - i == step);
    // The button shows the colour of the left step.
    alphaAOCS_->setIcon(ColorIcon(steps.GetColorStep(step)));
}

void TPreviewFrame::SetLeftAlphaStep(int step)
{
    // Out-of-range steps become the last step, n - 1.
    if (step < 0 || step >= alphaCount_)
        step = alphaCount_ - 1;
    leftAlphaStep_ = step;
    const QList<QAction *> actions = alphaMenu_->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(alphaCount_ - 1 - i == step);
}

void TPreviewFrame::SetRightAlphaStep(int step)
{
    // Same rule as the left step, but no menu entry is checked for the right one.
    if (step < 0 || step >= alphaCount_)
        step = alphaCount_ - 1;
    rightAlphaStep_ = step;
}

void TPreviewFrame::SetCurrentChar(int code)
{
    // Codes are kept to 16 bits.
    currentChar_ = code & 0xFFFF;
    QString text;
    // A glyph shows when the field is enabled or the code is above 1. Without Unicode, the low
    // byte is mapped through the code page, and a mapping of 0 leaves the field blank.
    if (currCharAOE_->isEnabled() || currentChar_ > 1) {
        const char16_t c = unicode_chars ? char16_t(currentChar_)
                                         : CodePageCharToUnicode(uint8_t(currentChar_ & 0xFF), code_page);
        if (c != 0)
            text = QString(QChar(c));
    }
    currCharAOE_->setText(text);
    // Signals are blocked so setting the spin box does not report a user edit.
    currCharAOSE_->blockSignals(true);
    currCharAOSE_->setValue(currentChar_);
    currCharAOSE_->blockSignals(false);
    UpdateCaption();
}

void TPreviewFrame::SetHexCharCode(bool on)
{
    hexCharCode_ = on;
    currCharAOSE_->setDisplayIntegerBase(on ? 16 : 10);
    SetCurrentChar(currentChar_);
}

void TPreviewFrame::SetLastPage(int n)
{
    // Negative counts become 0; the bar is enabled only with more than one page.
    pageBar_->setMaximum(std::max(0, n));
    UpdatePageBar();
    UpdateCaption();
}

void TPreviewFrame::SetPage(int i) { pageBar_->setValue(i); }

int TPreviewFrame::Page() const { return pageBar_->value(); }

void TPreviewFrame::UpdatePageBar() { pageBar_->setEnabled(pageBar_->maximum() > 0); }

void TPreviewFrame::SetToolBarsEnabled(bool on) { toolPager_->setEnabled(on); }

void TPreviewFrame::SetToolBarEnabled(bool on)
{
    // Only the simulator's four buttons.
    for (QToolButton *button : {panelAGB_, settingsAGB_, rebootAGB_, eraseFlashAGB_})
        button->setEnabled(on);
}

void TPreviewFrame::UpdateSimulatorButtons()
{
    // The simulator's buttons wait while a Java debug session is open.
    SetToolBarEnabled(!(IsDebugging && IsDebugging()));
}

void TPreviewFrame::UpdateEditCursor(bool ctrlDown)
{
    // Only in character editing, and only when the cursor is over the display.
    if (mode_ != 2)
        return;
    const QPoint at = paintBox_->mapFromGlobal(QCursor::pos());
    QPoint display;
    if (ViewToDisplay(at, display))
        SetControlCursor(paintBox_, ctrlDown ? crPickColor : crDrawPixel);
}

// ---------------------------------------------------------------- mouse

bool TPreviewFrame::PickAlphaStep(int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // Needs character editing, Ctrl and a left or right button. It returns true for every such
    // click, even when no step matches, so the click is not passed on as drawing.
    if (mode_ != 2 || !(modifiers & Qt::ControlModifier) || !(buttons & (Qt::LeftButton | Qt::RightButton)))
        return false;
    uint32_t color = kNoColor;
    // A point outside the source gives kNoColor and no step.
    if (source_ != nullptr && x >= 0 && y >= 0 && x < source_->width() && y < source_->height()) {
        const QColor c = source_->pixelColor(x, y);
        color = MakeColor(c.red(), c.green(), c.blue());
    }
    TAColors steps;
    steps.SetColorRange(alphaCount_, foregroundColor_, backgroundColor_);
    const int step = color == kNoColor ? -1 : steps.FindColorStep(color);
    if (step >= 0) {
        // The left button sets the left step; otherwise the right button sets the right step.
        if (buttons & Qt::LeftButton)
            SetLeftAlphaStep(step);
        else
            SetRightAlphaStep(step);
    }
    return true;
}

void TPreviewFrame::PaintBoxMouseMove(QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QPoint p;
    // Outside the display, moves are reported as -1, -1 with the default cursor.
    if (!ViewToDisplay(at, p)) {
        alphaUnderCursor_ = -1;
        if (OnDisplayMouseMove)
            OnDisplayMouseMove(modifiers, -1, -1);
        if (OnDisplayMouseMoveButtons)
            OnDisplayMouseMoveButtons(buttons, modifiers, -1, -1);
        SetControlCursor(paintBox_, crDefault);
        return;
    }
    // Pick mode shows the pick cursor only over the pick area. Character editing shows it while
    // Ctrl is held and the draw cursor otherwise.
    if (pickColorMode_)
        SetControlCursor(paintBox_, PointInPickArea(at.x(), at.y()) ? crPickColor : crDefault);
    else if (mode_ == 2)
        SetControlCursor(paintBox_, (modifiers & Qt::ControlModifier) ? crPickColor : crDrawPixel);
    if (mode_ == 2) {
        alphaUnderCursor_ = -1;
        // The percentage of the colour under the cursor within the step range; -1 outside the
        // source.
        if (source_ != nullptr && p.x() < source_->width() && p.y() < source_->height()) {
            const QColor c = source_->pixelColor(p);
            TAColors steps;
            steps.SetColorRange(alphaCount_, foregroundColor_, backgroundColor_);
            alphaUnderCursor_ = steps.GetColorStepPercent(MakeColor(c.red(), c.green(), c.blue()));
        }
        // Moving with Ctrl and a button pressed keeps picking steps.
        PickAlphaStep(p.x(), p.y(), buttons, modifiers);
    } else {
        alphaUnderCursor_ = -1;
    }
    if (OnDisplayMouseMove)
        OnDisplayMouseMove(modifiers, p.x(), p.y());
    if (OnDisplayMouseMoveButtons)
        OnDisplayMouseMoveButtons(buttons, modifiers, p.x(), p.y());
}

void TPreviewFrame::PaintBoxMouseDown(QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                                      Qt::KeyboardModifiers modifiers)
{
    QPoint p;
    if (!ViewToDisplay(at, p))
        return;
    // The pressed button is added to buttons, so the pick test sees it.
    if (PickAlphaStep(p.x(), p.y(), buttons | button, modifiers))
        return;
    if (OnDisplayMouseDown)
        OnDisplayMouseDown(button, p.x(), p.y(), modifiers);
}

void TPreviewFrame::PaintBoxMouseUp(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QPoint p;
    // Releases outside the display are not reported.
    if (ViewToDisplay(at, p) && OnDisplayMouseUp)
        OnDisplayMouseUp(button, p.x(), p.y(), modifiers);
}

void TPreviewFrame::PaintBoxMouseLeave()
{
    if (OnDisplayMouseMove)
        OnDisplayMouseMove(Qt::NoModifier, -1, -1);
    if (OnDisplayMouseMoveButtons)
        OnDisplayMouseMoveButtons(Qt::NoButton, Qt::NoModifier, -1, -1);
}

void TPreviewFrame::ReplaceCharFields(const QList<QWidget *> &fields)
{
    // The built-in character fields are hidden rather than removed, and the new fields are
    // appended after them.
    for (QAction *action : fontCharATB_->actions()) {
        QWidget *widget = fontCharATB_->widgetForAction(action);
        if (widget == currCharAOSE_ || widget == currCharAOE_ || widget == charWidthAOSE_)
            action->setVisible(false);
    }
    for (QWidget *field : fields)
        fontCharATB_->addWidget(field);
}

void TPreviewFrame::SetPickColorMode(bool on)
{
    pickColorMode_ = on;
    SetControlCursor(paintBox_, on ? crPickColor : crDefault);
}

// ---------------------------------------------------------------- commands

void TPreviewFrame::UpdateActions()
{
    // A picture needs a source at least 1 x 1 and a frame not marked empty.
    const bool hasPicture = source_ != nullptr && !empty_ && source_->width() >= 1 && source_->height() >= 1;
    // Copy is also disabled while its button is hidden, as in character editing.
    copyA_->setEnabled(hasPicture && !copyAGB_->isHidden());
    sendA_->setEnabled(panel_ != nullptr && panel_->IsIdle() && !empty_);
    pasteCurrCharA_->setEnabled(mode_ == 2 && active_ && !empty_ && ClipboardHasBitmap && ClipboardHasBitmap());
    cutCurrCharA_->setEnabled(mode_ == 2 && active_ && hasPicture);
}

// Null restores the frame's own receive action.
void TPreviewFrame::SetReceiveAction(QAction *action) { receiveAGB_->setDefaultAction(action != nullptr ? action : receiveA_); }

void TPreviewFrame::SetPasteAction(QAction *action)
{
    if (action != nullptr)
        pasteAGB_->setDefaultAction(action);
}

void TPreviewFrame::Copy()
{
    // An OnCopy handler replaces the default copy of the source as RGB32.
    if (OnCopy) {
        OnCopy(this);
        return;
    }
    if (source_ != nullptr && !source_->isNull())
        QGuiApplication::clipboard()->setImage(source_->convertToFormat(QImage::Format_RGB32));
}

bool TPreviewFrame::CheckPanelScreen(int &model, int &width, int &height, bool requireColor)
{
    {
        // The wait cursor lasts only for the panel read.
        TWaitCursor wait;
        if (panel_ == nullptr || !panel_->ReadPanelSettings(model, width, height))
            return false;
    }
    // A size no display has is a garbled answer, not a reason to resize.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return false;
    // Families 1 and 2 are refused when colour is required; Send treats the same families as
    // monochrome.
    const int family = panel_->ModelFamily(model);
    if (requireColor && (family == 1 || family == 2)) {
        ShowMsgBox(QStringLiteral("Unable to send preview\fThe Vyla controller reported by the Vyla panel does not "
                                  "provide displaying color images."),
                   MB_OK | MB_ICONHAND);
        return false;
    }
    if (GetPreviewWidth() == width && GetPreviewHeight() == height)
        return true;
    const QString key = QStringLiteral("AlwaysChangeDisplaySize");
    const QString section = QStringLiteral("Messages");
    TMyRegistry registry;
    // Values under the key: 9999 means not remembered, 0 a remembered No, any other value a
    // remembered Yes.
    const int remembered = registry.ReadInteger(key, 9999, section);
    bool yes;
    if (remembered == 9999) {
        // The message box is silenced by a non-zero value under its key.
        registry.WriteInteger(key, 0, section);
        const int answer = ShowMsgBox(
            QStringLiteral("Mismatching screen size\fThe preview size selected for the current project does not match "
                           "the screen size reported by the Vyla panel (%1 x %2 pixel).\n\nDo you want to change the "
                           "project's preview size accordingly?")
                .arg(width)
                .arg(height),
            MB_YESNOCANCEL | MB_ICONQUESTION, key, QStringLiteral("&Remember my choice and do not ask me again"));
        if (answer != IDYES && answer != IDNO) {
            // Unanswered: ask again next time (0 would read as a remembered No).
            registry.WriteInteger(key, 9999, section);
            return false;
        }
        // A 1 read back under the key is taken as the request to remember, and the answer is
        // stored; otherwise the key returns to 9999 and the question is asked next time.
        if (registry.ReadInteger(key, 0, section) == 1)
            registry.WriteInteger(key, answer == IDYES ? 1 : 0, section);
        else
            registry.WriteInteger(key, 9999, section);
        yes = answer == IDYES;
    } else {
        yes = remembered != 0;
    }
    // Yes resizes the preview to the panel's screen. True is returned either way.
    if (yes)
        SetPreviewSize(width, height);
    return true;
}

void TPreviewFrame::Send()
{
    int model = 0, screenWidth = 0, screenHeight = 0;
    // The check asks for colour support only when color_graphic is set.
    if (!CheckPanelScreen(model, screenWidth, screenHeight, color_graphic))
        return;
    const int family = panel_->ModelFamily(model);
    const bool monochrome = !color_graphic && (family == 1 || family == 2);
    if (monochrome) {
        // A monochrome send requires OnMonochromeSend and calls it before the source is sent.
        if (!OnMonochromeSend)
            return;
        OnMonochromeSend(this);
    }
    if (source_ == nullptr || source_->isNull())
        return;
    int w = 0, h = 0;
    // PreviewSendSize limits the send to send_max_width x send_max_height, taken from the top-left
    // of the source, in 16 bits.
    PreviewSendSize(source_->width(), source_->height(), send_max_width, send_max_height, w, h);
    const QImage copy = source_->copy(0, 0, w, h).convertToFormat(QImage::Format_RGB16);
    // The background goes through RGB565 like the picture; monochrome sends use white.
    const uint32_t background = monochrome ? 0xFFFFFF : ThroughRgb565(backgroundColor_);
    if (progressStatus_ != nullptr) {
        progressStatus_->BackgroundHintText = QStringLiteral("Keep working while the screenshot<br>is transferred in the background.");
        progressStatus_->SetHintTitle(QStringLiteral("Transferring Data"));
        progressStatus_->SetHintNotes(QStringLiteral("Data is currently transferred to the Vyla panel."));
        progressStatus_->SetBackgroundHint(true);
    }
    panel_->SendPreviewToPanel(copy, screenWidth, screenHeight, xOffset_, yOffset_, background);
    // After a monochrome send OnBackgroundColorChange is raised for the owner.
    if (monochrome)
        Raise(OnBackgroundColorChange);
}

void TPreviewFrame::ArrangeToolBars(int /*width*/, int height)
{
    // Only while the character tool bars are shown.
    if (vertMenu_->isHidden())
        return;
    // Example: a 40-pixel tool pager in a 400-pixel frame leaves 350; at 96 DPI the threshold is
    // 370, so the move bar goes beside the edit bar. Above the threshold it returns below it.
    const int available = height - (toolPager_->height() + 10);
    auto *grid = static_cast<QGridLayout *>(vertMenu_->layout());
    if (!twoColumns_ && available <= toolbarHeightThreshold_) {
        grid->removeWidget(fontCharMoveATB_);
        grid->addWidget(fontCharMoveATB_, 0, 1);
        twoColumns_ = true;
    } else if (twoColumns_ && available >= toolbarHeightThreshold_) {
        grid->removeWidget(fontCharMoveATB_);
        grid->addWidget(fontCharMoveATB_, 1, 0);
        twoColumns_ = false;
    }
}
