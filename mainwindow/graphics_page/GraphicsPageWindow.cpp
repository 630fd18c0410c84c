// The graphic preview's ties to the main window: its pop-ups hold the ribbon
// like the ribbon's own drop-downs, its Send shows in the status bar's
// transfer progress, its panel caption survives the settings read when the
// panel is shown, and its images go once closing is allowed. The
// Transparency button's drawn pictures follow the screen the window is on.
#include "mainwindow/graphics_page/GraphicsPage.h"

#include "foundation/GuiThread.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/MainForm.h"
#include "ui/kit/GlowButton.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>

namespace {

// Calls back when a widget's window moves to a screen of another pixel
// ratio, or when the ratio of its screen changes (its logical dots per inch,
// or the event newer Qt versions send).
class TScreenChangeWatcher : public QObject {
public:
    TScreenChangeWatcher(QWidget *widget, std::function<void()> changed)
        : QObject(widget), widget_(widget), changed_(std::move(changed))
    {
        widget->installEventFilter(this);
        WatchScreen();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ScreenChangeInternal:
            WatchScreen();
            changed_();
            break;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        case QEvent::DevicePixelRatioChange:
            changed_();
            break;
#endif
        default:
            break;
        }
        return false;
    }

private:
    void WatchScreen()
    {
        QObject::disconnect(dpiConnection_);
        if (QScreen *screen = widget_->screen())
            dpiConnection_ = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                              [this](qreal) { changed_(); });
    }

    QWidget *widget_;
    std::function<void()> changed_;
    QMetaObject::Connection dpiConnection_;
};

} // namespace

void TGraphicsPageActions::WirePreviewToWindow(TPreviewFrame &frame)
{
    frame.SetProgressStatus(form_.ProgressStatus());
    frame.OnDropDown = [this](QObject *) { HoldRibbonForPreview(true); };
    frame.OnDropDownClose = [this](QObject *) { HoldRibbonForPreview(false); };
    // Reading the settings again (the panel shown) gives the frame back the
    // colour caption; the target's family decides it.
    frame.OnSettingsLoaded = [this](QObject *) { UpdatePreviewCaption(); };
    if (!TransparencyAGB->property("screenWatched").toBool()) {
        TransparencyAGB->setProperty("screenWatched", true);
        // Keyed by the pixel ratio: drawn again only when it changed.
        new TScreenChangeWatcher(TransparencyAGB, [this] { UpdateTransparencyPicture(); });
    }
}

void TGraphicsPageActions::UnwirePreviewFromWindow(TPreviewFrame &frame)
{
    frame.SetProgressStatus(nullptr);
    frame.OnDropDown = nullptr;
    frame.OnDropDownClose = nullptr;
    frame.OnSettingsLoaded = nullptr;
    if (previewHoldsRibbon_) {
        previewHoldsRibbon_ = false;
        form_.DropDownClosed();
    }
}

void TGraphicsPageActions::HoldRibbonForPreview(bool open)
{
    // The frame reports a close also for a colour chosen in code and twice
    // for a choice in a menu; only the first close of an open pop-up counts.
    if (open == previewHoldsRibbon_)
        return;
    previewHoldsRibbon_ = open;
    if (open) {
        form_.DropDownOpened(true);
        return;
    }
    // What the pop-up chose is handled before the ribbon takes commands again.
    PostMainThreadCall([form = QPointer<TMForm>(&form_)] {
        if (form)
            form->DropDownClosed();
    });
}

void TGraphicsPageActions::ReleasePreviewImages()
{
    // The animation first: a tick already on its way would draw into the
    // frame again.
    if (TMyGraphics *graphics = form_.Graphics())
        graphics->SetAnimate(false);
    if (PreviewFrame)
        PreviewFrame->FreeImages();
}
