/*
 * Window helpers built around three pieces of shared state: a registered main form, a DPI
 * reference, and a test DPI override, which together decide the factor every pixel size is scaled
 * by. Placement helpers find the work area for a point, fall back to the nearest screen, and keep
 * frames inside that area. Pure rectangle functions carry those rules so they run without windows.
 * Stored placement is converted between logical coordinates and screen pixels through the screen
 * holding the rectangle. The rest are small stateless widget utilities.
 */
#include "foundation/widgets/WindowHelpers.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A QPointer, so a registered form that is destroyed reads as null and GetMainForm falls back to
// searching the top-level windows.
QPointer<QWidget> g_mainForm;
// Set together by SetDpiReference; a panel width of 0 or less disables the reference branch of
// DpiScaleFor.
int g_referenceDpi = 0;
int g_referencePanelWidth = 0;
int g_dpiOverride = 0;

// Sources in order: the override, the window's screen, the primary screen, then 96 with no screen
// at all; a logical DPI of 143.8 rounds to 144.
int LogicalDpiOf(const QWidget *form)
{
    if (g_dpiOverride > 0)
        return g_dpiOverride;
    QScreen *screen = form->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

// Busy-waits instead of sleeping, so no events run here; ms counts from when the clock started,
// not from this call.
void WaitUntil(const QElapsedTimer &clock, qint64 ms)
{
    while (clock.elapsed() < ms) {
    }
}

} // namespace

QWidget *GetMainForm()
{
    if (g_mainForm)
        return g_mainForm.data();
    // Only reached when nothing is registered or the registered form is gone; the first
    // QMainWindow in the top-level list wins.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w))
            return w;
    return nullptr;
}

void SetMainForm(QWidget *form) { g_mainForm = form; }

void SetLogicalDpiOverride(int dpi) { g_dpiOverride = dpi > 0 ? dpi : 0; }

void SetDpiReference(int dpi, int scalePanelWidth)
{
    // The DPI is kept only alongside a positive width, so a removed reference never matches a real
    // DPI.
    g_referenceDpi = scalePanelWidth > 0 ? dpi : 0;
    g_referencePanelWidth = scalePanelWidth;
}

double DpiScaleFor(int formDpi)
{
    if (formDpi == 96 || formDpi <= 0)
        return 1.0;
    // Example: a reference of 144 dpi with a 300-pixel panel gives 300 * 0.005 = 1.5 for a 144-dpi
    // window, while a 120-dpi window gets 120 / 96 = 1.25.
    if (g_referencePanelWidth > 0 && formDpi == g_referenceDpi)
        return g_referencePanelWidth * 0.005;
    return formDpi / 96.0;
}

double GetDpiScale(const QWidget *form)
{
    if (!form)
        return 1.0;
    return DpiScaleFor(LogicalDpiOf(form));
}

int ScaleByDpiFactor(double factor, int value)
{
    // Rounds half up by adding 0.5 and truncating: factor 1.5 and value 7 give 10.5 + 0.5 = 11,
    // but value -7 gives -10.5 + 0.5 = -10, because truncation goes toward zero.
    return int(float(factor) * float(value) + 0.5f);
}

int ScaleToFormDpi(const QWidget *form, int value) { return ScaleByDpiFactor(GetDpiScale(form), value); }

int ScaleToDpi(int value) { return ScaleToFormDpi(GetMainForm(), value); }

bool LoadScaledIcon(QStyle::StandardPixmap icon, int width, int height, QPixmap &result)
{
    // Cleared first, so a false return always leaves a null pixmap.
    result = QPixmap();
    QStyle *style = QApplication::style();
    if (!style)
        return false;
    QIcon i = style->standardIcon(icon);
    if (i.isNull())
        return false;
    result = i.pixmap(QSize(width, height));
    return !result.isNull();
}

bool LoadScaledIcon(const QString &iconPath, int width, int height, QPixmap &result)
{
    result = QPixmap();
    QIcon i(iconPath);
    if (i.isNull() || i.availableSizes().isEmpty())
        return false;
    result = i.pixmap(QSize(width, height));
    return !result.isNull();
}

QRect GetWindowFrameRect(const QWidget *form)
{
    if (!form)
        return QRect(0, 0, 0, 0);
    // A top-level window reports its frame including the title bar; a child has no frame, so its
    // global top-left and plain size are used.
    return form->window() == form ? form->frameGeometry() : QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
}

QSize GetFormExtent(const QWidget *form)
{
    if (!form)
        return QSize(0, 0);
    const QRect frame = GetWindowFrameRect(form);
    // Before the first show the frame can be smaller than the widget, so each dimension takes the
    // larger.
    return QSize(qMax(form->width(), frame.width()), qMax(form->height(), frame.height()));
}

QRect GetWorkAreaAt(const QPoint &point)
{
    // Null for a point in a gap between screens or beyond all of them.
    QScreen *best = QGuiApplication::screenAt(point);
    if (!best) {
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (QScreen *screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            const qint64 dx = point.x() < g.left() ? g.left() - point.x() : (point.x() > g.right() ? point.x() - g.right() : 0);
            const qint64 dy = point.y() < g.top() ? g.top() - point.y() : (point.y() > g.bottom() ? point.y() - g.bottom() : 0);
            // Squared distance from the point to the rectangle, zero inside it; the strict
            // comparison keeps the first screen on ties.
            const qint64 distance = dx * dx + dy * dy;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = screen;
            }
        }
    }
    return best ? best->availableGeometry() : QRect();
}

void CenterOnMainFormMonitor(QWidget *form)
{
    if (!form)
        return;
    // Stays (0, 0) when there is neither a main form nor a primary screen; the screen nearest the
    // origin is then used.
    QPoint centre;
    if (QWidget *main = GetMainForm()) {
        const QRect g = main->frameGeometry();
        centre = QPoint(g.left() + g.width() / 2, g.top() + g.height() / 2);
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        centre = screen->availableGeometry().center();
    }
    const QRect area = GetWorkAreaAt(centre);
    // Example: a work area of (0, 0, 1920x1040) and a 600x400 window give left 960 - 300 = 660 and
    // top 520 - 200 = 320.
    int left = area.left() + area.width() / 2 - form->width() / 2;
    int top = area.top() + area.height() / 2 - form->height() / 2;
    // Only true for a window taller than the area; it then starts 20 pixels below the area's top.
    if (top < area.top())
        top = area.top() + 20;
    // A window wider than the area is aligned to its left edge, and its right part runs off.
    if (left < area.left())
        left = area.left();
    form->move(left, top);
}

namespace {

// The screen (index) whose rectangle holds the point, else the nearest one.
template <typename RectOf>
size_t NearestScreen(const std::vector<TScreenScale> &screens, qint64 x, qint64 y, RectOf rectOf)
{
    // An empty vector returns index 0, so callers check for emptiness first.
    size_t best = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRect g = rectOf(screens[i]);
        const qint64 dx = x < g.left() ? g.left() - x : (x > g.right() ? x - g.right() : 0);
        const qint64 dy = y < g.top() ? g.top() - y : (y > g.bottom() ? y - g.bottom() : 0);
        // Far-off stored values must not overflow the square.
        const qint64 cx = std::min<qint64>(dx, 1 << 30), cy = std::min<qint64>(dy, 1 << 30);
        // Each capped term squares to at most 2^60, so the sum fits in qint64.
        const qint64 distance = cx * cx + cy * cy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QRect NativeGeometry(const TScreenScale &s)
{
    // The origin is kept and only the extent grows by the ratio, matching how
    // LogicalToScreenPixels leaves a screen's top-left in place.
    return QRect(s.geometry.topLeft(),
                 QSize(int(std::lround(s.geometry.width() * s.ratio)), int(std::lround(s.geometry.height() * s.ratio))));
}

int ClampToPlacement(double v)
{
    // 2^28 keeps values far inside int, so a QRect's left plus width cannot overflow.
    constexpr double limit = 1 << 28;
    return int(std::lround(std::clamp(v, -limit, limit)));
}

} // namespace

std::vector<TScreenScale> CurrentScreenScales()
{
    std::vector<TScreenScale> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0});
    return screens;
}

QRect LogicalToScreenPixels(const QRect &logical, const std::vector<TScreenScale> &screens)
{
    if (screens.empty())
        return logical;
    const QPoint c = logical.center();
    const TScreenScale &s = screens[NearestScreen(screens, c.x(), c.y(), [](const TScreenScale &x) { return x.geometry; })];
    const QPoint o = s.geometry.topLeft();
    // Offsets from the screen's top-left are scaled, not the top-left itself: a screen at (1920,
    // 0) with ratio 2 maps a logical (2020, 100, 400x300) to (2120, 200, 800x600).
    return QRect(ClampToPlacement(o.x() + (logical.left() - o.x()) * s.ratio),
                 ClampToPlacement(o.y() + (logical.top() - o.y()) * s.ratio),
                 ClampToPlacement(logical.width() * s.ratio), ClampToPlacement(logical.height() * s.ratio));
}

QRect ScreenPixelsToLogical(qint64 left, qint64 top, qint64 width, qint64 height, const std::vector<TScreenScale> &screens)
{
    double ratio = 1.0;
    QPoint o(0, 0);
    if (!screens.empty()) {
        // Stored values are pixels, so they are matched against each screen's extent in native
        // pixels.
        const size_t i = NearestScreen(screens, left + width / 2, top + height / 2, NativeGeometry);
        ratio = screens[i].ratio;
        o = screens[i].geometry.topLeft();
    }
    // The inverse for the same screen: (2120, 200, 800x600) returns (2020, 100, 400x300). Without
    // screens, ratio 1 at origin (0, 0) passes values through clamped.
    return QRect(ClampToPlacement(o.x() + double(left - o.x()) / ratio), ClampToPlacement(o.y() + double(top - o.y()) / ratio),
                 ClampToPlacement(double(width) / ratio), ClampToPlacement(double(height) / ratio));
}

QRect FrameInsideArea(const QRect &frame, const QRect &area)
{
    // An empty area, such as GetWorkAreaAt gives without screens, leaves the frame where it is.
    if (area.isEmpty())
        return frame;
    QRect r = frame;
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    // Left and top last: the title bar and the system menu stay reachable
    // when the frame is larger than the area.
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

QRect FitIntoWorkArea(const QRect &window, const QRect &workArea, const QMargins &frame)
{
    // At least 1 even when the margins use up the area, so the clamps below keep a valid range.
    const int roomW = std::max(1, workArea.width() - frame.left() - frame.right());
    const int roomH = std::max(1, workArea.height() - frame.top() - frame.bottom());
    const int w = std::clamp(window.width(), 1, roomW);
    const int h = std::clamp(window.height(), 1, roomH);
    const int minLeft = workArea.left() + frame.left();
    const int minTop = workArea.top() + frame.top();
    // Example: area (0, 0, 1000x800), margins (8, 30, 8, 8), window (900, 100, 500x400): roomW
    // 984, left clamped to 8..492 gives 492, and top 100 stays within 30..392.
    const int left = std::clamp(window.left(), minLeft, minLeft + roomW - w);
    const int top = std::clamp(window.top(), minTop, minTop + roomH - h);
    return QRect(left, top, w, h);
}

QMargins WindowFrameMargins(const QWidget *window)
{
    if (!window)
        return QMargins();
    const QRect g = window->geometry(), f = window->frameGeometry();
    QMargins frame(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    // Before the window manager frames the window both rectangles coincide, so margins are
    // estimated: at 96 dpi, 4 on each side plus the title bar height on top.
    if (frame.isNull()) {
        const int border = ScaleToFormDpi(window, 4);
        frame = QMargins(border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + border,
                         border, border);
    }
    return frame;
}

void KeepFrameOnWorkArea(QWidget *window)
{
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    const QRect area = GetWorkAreaAt(frame.center());
    const QRect inside = FrameInsideArea(frame, area);
    // move() on a top-level window places its frame, so the frame's new top-left is passed; an
    // already-inside frame is not moved.
    if (inside.topLeft() != frame.topLeft())
        window->move(inside.topLeft());
}

void CenterOnOwner(QWidget *window, QWidget *owner)
{
    if (!window)
        return;
    // Without an explicit owner, a parented dialog uses its parent's top-level window.
    if (!owner && window->parentWidget())
        owner = window->parentWidget()->window();
    // A hidden owner, or the window itself, is replaced by the active window unless that is the
    // window too.
    if (!owner || !owner->isVisible() || owner == window) {
        owner = QApplication::activeWindow();
        if (owner == window)
            owner = nullptr;
    }
    if (!owner || !owner->isVisible())
        owner = GetMainForm();
    QRect frame = window->frameGeometry();
    // Not shown yet: the frame is the window alone.
    frame.setSize(frame.size().expandedTo(window->size()));
    QPoint centre;
    // When no owner qualifies, the primary screen's work-area centre is used; with no screen the
    // centre stays (0, 0).
    if (owner && owner->isVisible() && owner != window)
        centre = owner->frameGeometry().center();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        centre = screen->availableGeometry().center();
    frame.moveCenter(centre);
    // The work area is taken at the owner's centre, so an owner straddling screens puts the dialog
    // on the screen holding that centre.
    window->move(FrameInsideArea(frame, GetWorkAreaAt(centre)).topLeft());
}

QRect CaretLineOnScreen(const QWidget *widget)
{
    if (!widget)
        return QRect();
    // Widgets that answer no cursor rectangle give an invalid variant, whose rectangle has zero
    // height.
    const QRect caret = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (caret.height() <= 0)
        return QRect();
    // A scrolled view (an editor, a list) answers in its viewport's
    // coordinates.
    const auto *scrolled = qobject_cast<const QAbstractScrollArea *>(widget);
    const QWidget *origin = scrolled && scrolled->viewport() ? scrolled->viewport() : widget;
    const QRect whole(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // Spans the widget's full width; only the vertical position and height come from the caret.
    const QRect line(whole.left(), origin->mapToGlobal(caret.topLeft()).y(), whole.width(), caret.height());
    // Clipped to the widget, so a caret scrolled out of view gives an empty rectangle.
    return line.intersected(whole);
}

void SlideControlVisible(QWidget *control, bool visible, bool animate, int step)
{
    if (!control || control->isVisible() == visible)
        return;
    if (!animate) {
        control->setVisible(visible);
        return;
    }
    const int fullHeight = qMax(1, control->height());
    step = qMax(1, step);
    // Integer division: height 20 and step 2 give 250 / 2 / 20 = 6 ms per step, while tall
    // controls drop to the 1 ms floor.
    const int delay = qMax(1, 250 / step / fullHeight);
    // The height is pinned while sliding; the control's own limits come back after.
    const int savedMin = control->minimumHeight();
    const int savedMax = control->maximumHeight();
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    // Deadlines add up from the slide's start, so repaint time is absorbed rather than added;
    // processEvents draws each height before the next wait.
    auto setHeight = [&](int h) {
        due += delay;
        WaitUntil(clock, due);
        control->setFixedHeight(h);
        QCoreApplication::processEvents();
    };
    if (visible) {
        // Pinned to 1 before showing, so the control never flashes at full height.
        control->setFixedHeight(1);
        control->setVisible(true);
        for (int h = 1; h <= fullHeight; h += step)
            setHeight(h);
        // Ends exactly at full height when the steps skip past it.
        setHeight(fullHeight);
    } else {
        for (int h = fullHeight - 1; h > 0; h -= step)
            setHeight(h);
        control->setVisible(false);
        // Restored while hidden, so the next show starts from the same height.
        control->setFixedHeight(fullHeight);
    }
    // setFixedHeight replaced both limits; restoring them hands sizing back to the control's own
    // limits.
    control->setMinimumHeight(savedMin);
    control->setMaximumHeight(savedMax);
}

int FitItemsContainerHeight(IItemsContainer &container, int itemHeight)
{
    int sum = 0;
    const int count = container.ItemCount();
    for (int i = 0; i < count; ++i) {
        if (itemHeight <= 0) {
            sum += container.ItemHeight(i);
            continue;
        }
        const int h = container.IsSplitterItem(i) ? 1 : itemHeight - 1;
        container.SetItemHeight(i, h);
        sum += h;
    }
    // Example: three items, itemHeight 20, one a splitter, spacing 2: heights 19, 1 and 19 sum to
    // 39, and 3 * 2 + 39 + 1 = 46.
    const int height = count * container.VerticalSpacing() + sum + (count < 4 ? 1 : 0);
    container.SetContainerHeight(height);
    return height;
}

QString EllipsizeText(const QString &text, const QFont &font, int width)
{
    if (text.isEmpty())
        return QString();
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

void SetOfficeHintTitle(QWidget *button, const QString &title)
{
    if (!button)
        return;
    QKeySequence shortcut;
    // Shortcut sources in order: a tool button's default action, the button's own shortcut, then
    // the first action attached to the widget.
    if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->defaultAction())
        shortcut = tool->defaultAction()->shortcut();
    else if (auto *plain = qobject_cast<QAbstractButton *>(button); plain && !plain->shortcut().isEmpty())
        shortcut = plain->shortcut();
    else if (!button->actions().isEmpty())
        shortcut = button->actions().front()->shortcut();
    QString text = title;
    if (!shortcut.isEmpty())
        text += QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')');
    button->setProperty("OfficeHintTitle", text);
}

QString GetOfficeHintTitle(const QWidget *button)
{
    return button ? button->property("OfficeHintTitle").toString() : QString();
}

void SafeSetFocus(QWidget *control)
{
    if (!control)
        return;
    try {
        control->setFocus();
    } catch (...) {
    }
}

QString EscapeAmpersands(const QString &text)
{
    QString result = text;
    // Example: Save & Exit becomes Save && Exit, which a caption shows with one ampersand.
    result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return result;
}
