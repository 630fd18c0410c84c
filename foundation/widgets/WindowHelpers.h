#pragma once
// Helpers that the program's windows share: the DPI factor of a window and
// the scaling of pixel sizes, system icons at a size, window frames and
// work areas, centring on the main window's monitor, sliding a panel open
// or shut, sizing an item-list container, shortening a text to a width,
// office-hint titles with their shortcut, focus and ampersand helpers.
// None of them keeps state beyond the two registrations below.
#include <QMargins>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyle>

#include <vector>

class QFont;
class QWidget;

// The window that counts as the main form: the one registered, else the
// first top-level QMainWindow, else null.
QWidget *GetMainForm();

// The styles holder's reference for the DPI factor: the logical DPI it was
// made at and the width its 200-pixel scale panel got. A width of 0 removes
// the reference (the loader has none).
void SetDpiReference(int dpi, int scalePanelWidth);

// Makes every window count as being at this logical DPI (0: its screen's);
// lets tests see the program at 144 or 192 dpi on any display.
void SetLogicalDpiOverride(int dpi);

// The factor for a window at the given logical DPI: 1.0 at 96; the scale
// panel's width / 200 when the reference has the same DPI; else DPI / 96.
double DpiScaleFor(int formDpi);
// The factor of a window (1.0 for null), from its screen's logical DPI.
double GetDpiScale(const QWidget *form);
// value * factor (as a single-precision number) + 0.5, truncated toward zero.
int ScaleByDpiFactor(double factor, int value);
int ScaleToFormDpi(const QWidget *form, int value);
// ScaleToFormDpi against the main form.
int ScaleToDpi(int value);

// A system icon of the style at the given size; false (and a null pixmap)
// when the style has none.
bool LoadScaledIcon(QStyle::StandardPixmap icon, int width, int height, QPixmap &result);
// An icon from a file or resource path at the given size.
bool LoadScaledIcon(const QString &iconPath, int width, int height, QPixmap &result);

// The visible frame of a window in screen coordinates; empty for null.
QRect GetWindowFrameRect(const QWidget *form);
// The larger of the window's own size and its frame's, per direction.
QSize GetFormExtent(const QWidget *form);
// The work area (screen minus panels) of the screen nearest to the point.
QRect GetWorkAreaAt(const QPoint &point);
// Centres the window on the work area of the main form's screen; a window
// taller than the area goes 20 pixels below its top, a wider one to its left.
void CenterOnMainFormMonitor(QWidget *form);

// Window placement is stored in the screen's own pixels, which do not change
// with the scale factor: a run at 200 % then leaves the next run at 100 % the
// same part of the screen. A screen as this needs it: its geometry in Qt's
// logical coordinates (whose origin is the screen's pixel origin) and its
// device pixel ratio.
struct TScreenScale {
    QRect geometry;
    double ratio = 1.0;
};
std::vector<TScreenScale> CurrentScreenScales();
// Through the screen that holds the rectangle's centre, else the nearest.
QRect LogicalToScreenPixels(const QRect &logical, const std::vector<TScreenScale> &screens);
// The stored numbers come from a file: 64-bit in, and what comes out is
// clamped to a range a QRect and the desktop fitting can take.
QRect ScreenPixelsToLogical(qint64 left, qint64 top, qint64 width, qint64 height,
                            const std::vector<TScreenScale> &screens);

// Moves a top-level window so that its frame (title bar included) lies
// inside the work area of the screen it is on, or of the nearest one; a
// window larger than the area keeps its title bar at the area's top left.
void KeepFrameOnWorkArea(QWidget *window);
// The frame rectangle as KeepFrameOnWorkArea chooses it (headless).
QRect FrameInsideArea(const QRect &frame, const QRect &area);
// The window's rectangle made no larger than the work area leaves for it
// beside its frame, and moved the least that puts it and its frame wholly
// on the area (headless).
QRect FitIntoWorkArea(const QRect &window, const QRect &workArea, const QMargins &frame);
// What the window manager adds around a top-level window; before the first
// show, when that is not known yet, a title bar and a thin border.
QMargins WindowFrameMargins(const QWidget *window);

// Centres a dialog or box on its owner window (its parent's window, else
// the active window, else the main form; the screen's work area without
// any), kept inside the work area of the owner's screen.
void CenterOnOwner(QWidget *window, QWidget *owner = nullptr);

// The line the widget's text caret stands on, in screen coordinates: the
// caret's height, across the whole widget. Empty when the widget shows no
// caret (it answers no cursor rectangle to the input method).
QRect CaretLineOnScreen(const QWidget *widget);

// Shows or hides a control, with animation by sliding its height in steps
// of step pixels (about 250 ms, or height / step ms for tall controls).
void SlideControlVisible(QWidget *control, bool visible, bool animate, int step);

// An item-list container as FitItemsContainerHeight sees it; the item list
// controls implement it.
class IItemsContainer {
public:
    virtual ~IItemsContainer() = default;
    virtual int ItemCount() const = 0;
    virtual int ItemHeight(int index) const = 0;
    virtual void SetItemHeight(int index, int height) = 0;
    virtual bool IsSplitterItem(int index) const = 0;
    virtual int VerticalSpacing() const = 0;
    virtual void SetContainerHeight(int height) = 0;
};
// Gives every item the height itemHeight - 1 (splitters 1; itemHeight <= 0
// keeps the heights), then the container count * spacing + the item heights
// (+ 1 below four items). Returns the container's new height.
int FitItemsContainerHeight(IItemsContainer &container, int itemHeight);

// The text shortened with an ellipsis at its end to fit the width in the
// font; unchanged when it fits.
QString EllipsizeText(const QString &text, const QFont &font, int width);

// The office-hint title of a button: the text, followed by " (shortcut)"
// when the button's action (or the button itself) has a shortcut. Kept in
// the button's property "OfficeHintTitle", which the hint shows.
void SetOfficeHintTitle(QWidget *button, const QString &title);
// Test window: lets the tests look inside; the program does not call these.
QString GetOfficeHintTitle(const QWidget *button);

// Gives the control the input focus; nothing for null; never throws.
void SafeSetFocus(QWidget *control);

// Every "&" doubled, so that a caption shows it instead of taking it as an
// accelerator mark.
QString EscapeAmpersands(const QString &text);

// Test window: lets the tests look inside; the program does not call these.
// Registers the main form. The program registers none (its one QMainWindow
// counts); tests register the window that stands in for it.
void SetMainForm(QWidget *form);
