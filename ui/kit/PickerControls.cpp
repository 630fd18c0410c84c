/*
 * A push button that, once clicked, grabs the mouse and keyboard and reads the screen colour under
 * the pointer. It reports the colour at every move and takes the colour where the button is
 * released. Escape ends the pick as cancelled. Colours come from one replaceable source shared by
 * all buttons, or else from a 1×1 grab of the screen. A subclass hook runs after the done event.
 * The tree widget reports the item whose in-place edit was reverted.
 */
#include "ui/kit/PickerControls.h"

#include "ui/Cursors.h"
#include "ui/kit/KitBase.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

namespace {
TScreenColorPickerButton::TScreenColorSource &Source()
{
    // One source serves every button. It stays empty until SetScreenColorSource sets it, and while
    // empty the screen itself is read.
    static TScreenColorPickerButton::TScreenColorSource source;
    return source;
}
} // namespace

TScreenColorPickerButton::TScreenColorPickerButton(QWidget *parent) : QPushButton(parent)
{
    RegisterKitDpiFixes();
    connect(this, &QPushButton::clicked, this, &TScreenColorPickerButton::StartPick);
    // Where picking cannot work, the button is disabled at creation and its tooltip says why.
    if (!CanPickFromScreen()) {
        setEnabled(false);
        setToolTip(QStringLiteral("Picking a colour from the screen is not available on this desktop."));
    }
}

TScreenColorPickerButton::~TScreenColorPickerButton()
{
    // A button destroyed in the middle of a pick gives back the mouse and keyboard it grabbed.
    if (picking_) {
        releaseMouse();
        releaseKeyboard();
    }
}

void TScreenColorPickerButton::SetScreenColorSource(TScreenColorSource source) { Source() = std::move(source); }

bool TScreenColorPickerButton::CanPickFromScreen()
{
    // A set source always allows picking; otherwise any platform whose name starts with "wayland"
    // is refused.
    return Source() || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QColor TScreenColorPickerButton::ScreenColorAt(const QPoint &globalPos)
{
    if (Source())
        return Source()(globalPos);
    // A point on no screen falls back to the primary screen. With no screen at all, or a failed
    // grab, the colour is invalid. The point is made relative to the screen's top-left before one
    // pixel is grabbed there.
    QScreen *screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QPoint local = globalPos - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
}

void TScreenColorPickerButton::StartPick()
{
    RequireGuiThread("TScreenColorPickerButton::StartPick()");
    // A second start during a pick is ignored.
    if (picking_ || !CanPickFromScreen())
        return;
    picking_ = true;
    cancelled_ = false;
    setMouseTracking(true);
    grabMouse(GetCursor(crPickColor));
    grabKeyboard();
    // The filter on itself lets eventFilter take the grabbed mouse and key events before the
    // button's own handlers see them.
    installEventFilter(this);
}

void TScreenColorPickerButton::EndPick(bool cancelled)
{
    if (!picking_)
        return;
    // Grabs are released and the button is drawn up before OnPickingDone fires, and PickEnded runs
    // last.
    picking_ = false;
    cancelled_ = cancelled;
    removeEventFilter(this);
    releaseMouse();
    releaseKeyboard();
    setDown(false);
    OnPickingDone(this);
    PickEnded(cancelled);
}

void TScreenColorPickerButton::PickEnded(bool) {}

bool TScreenColorPickerButton::eventFilter(QObject *watched, QEvent *event)
{
    // Outside a pick, and for other objects, events take the normal path.
    if (watched != this || !picking_)
        return QPushButton::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        color_ = ScreenColorAt(global);
        OnSelColorChange(this, color_);
        return true;
    }
    // The press is swallowed so the button does not react to it; the release picks the colour.
    case QEvent::MouseButtonPress:
        return true;
    case QEvent::MouseButtonRelease: {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        color_ = ScreenColorAt(global);
        OnSelColorChange(this, color_);
        EndPick(false);
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Every key is reported, but only Escape ends the pick, marking it cancelled. All keys are
        // swallowed while picking.
        OnScreenKeyDown(this, key);
        if (key == Qt::Key_Escape)
            EndPick(true);
        return true;
    }
    default:
        return false;
    }
}

TJavaProjectTreeview::TJavaProjectTreeview(QWidget *parent) : QTreeWidget(parent) { RegisterKitDpiFixes(); }

void TJavaProjectTreeview::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The current item is read before the editor closes. It is reported only for the revert hint,
    // never on commit.
    QTreeWidgetItem *node = currentItem();
    QTreeWidget::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::RevertModelCache && OnCancelEdit)
        OnCancelEdit(this, node);
}
