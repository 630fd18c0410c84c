/*
 * Lays out a ribbon. DecideCompactBars picks which tool bars fold into a single button. Each bar
 * places its controls in columns: a large control takes a whole column, small ones stack three to
 * a column. A page places its bars from left to right. The pager stacks the quick-access bar, a
 * tab row and the page area; a minimized pager can show its page in a popup for a while. Layout
 * runs from UpdateLayout to PlacePage, then TRibbonPage::Arrange, then each bar's SetCompact and
 * Arrange; LayoutRequest events carry size changes back up. An application-wide event filter
 * drives the Alt letter hints through the flags hintsShown_, pageHints_ and altAlone_.
 */
#include "ui/kit/Ribbon.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/HighDPI.h"
#include "ui/PictureScaling.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/KitBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numeric>

// ---------------------------------------------------------------- compact rule

std::vector<bool> DecideCompactBars(const std::vector<int> &fullWidths, const std::vector<int> &compactWidths,
                                    int spacing, int available, std::vector<bool> compact)
{
    // Starts from the bars' current compact state and changes it as little as it can.
    // compactWidths must have at least n entries. compact is padded with false or cut to n, so a
    // bar that is new since the last call starts full.
    const size_t n = fullWidths.size();
    compact.resize(n, false);
    auto total = [&](const std::vector<bool> &c) {
        // Row width for state c: one spacing between each pair of bars, plus each bar's compact or
        // full width. No bars or one bar means no spacing. Example: full {100, 80}, neither
        // compact, spacing 4 gives 184.
        long sum = n > 1 ? long(spacing) * long(n - 1) : 0;
        for (size_t i = 0; i < n; ++i)
            sum += c[i] ? compactWidths[i] : fullWidths[i];
        return sum;
    };
    // Restore leftmost first while the result fits.
    for (size_t i = 0; i < n; ++i) {
        if (!compact[i])
            continue;
        std::vector<bool> trial = compact;
        trial[i] = false;
        // The first compact bar that would not fit if restored stops the loop, so the full bars
        // stay together at the left. Example: full {100,80,90}, compact {40,30,30}, spacing 4,
        // available 200, all compact: restoring bar 0 gives 168, which fits; restoring bar 1 gives
        // 218, so the loop stops with {false,true,true}.
        if (total(trial) > available)
            break;
        compact = trial;
    }
    // Then make the rightmost full bars compact while they do not fit. A
    // bar whose folded button is no narrower than the bar itself (a single
    // large button) gains nothing by folding and stays as it is.
    for (size_t i = n; i-- > 0 && total(compact) > available;)
        if (compactWidths[i] < fullWidths[i])
            compact[i] = true;
    // If the row is still too wide after every bar that can shrink has been folded, the loop runs
    // out and this state is returned, wider than available.
    return compact;
}

// ---------------------------------------------------------------- tool bar

namespace {
// Sizes in unscaled pixels, passed through Scaled or ScaleToFormDpi before use. kSmallRow is the
// height of each of a column's three small rows. kCaptionHeight is the caption strip at the bar's
// bottom. kMargin is the space left and above the controls.
constexpr int kSmallRow = 22;
constexpr int kCaptionHeight = 16;
constexpr int kMargin = 3;

// The caption's option button: a small square with an arrow into its
// lower right corner, lit while the mouse is over it.
class TCaptionOptionButton : public QAbstractButton {
public:
    // NoFocus means a click does not take the keyboard focus. WA_Hover makes Qt repaint on mouse
    // enter and leave, so the lit state drawn from underMouse() follows the pointer.
    explicit TCaptionOptionButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("OptionButton"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so a one-pixel antialiased outline lands on whole pixels instead
        // of blurring over two.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isDown() || underMouse()) {
            p.setPen(QColor(0xC2, 0x9B, 0x29));
            p.setBrush(isDown() ? QColor(0xFF, 0xD5, 0x6E) : QColor(0xFF, 0xEB, 0xA8));
            p.drawRoundedRect(r, 2, 2);
        }
        // The glyph is drawn on a 12-unit grid scaled to the button's width, so it grows with the
        // DPI. Example: a 12-pixel button gives u = 1. The pen is never thinner than one pixel.
        const qreal u = width() / 12.0;
        QPen pen(QColor(0x3E, 0x6A, 0xAA), std::max<qreal>(1.0, u));
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Two sides of a square, open towards the arrow.
        p.drawPolyline(QPolygonF{{r.left() + 7 * u, r.top() + 3 * u},
                                 {r.left() + 3 * u, r.top() + 3 * u},
                                 {r.left() + 3 * u, r.top() + 7 * u}});
        // A diagonal from near the square's corner toward the lower right, with its arrowhead
        // drawn by the next polyline.
        p.drawLine(QPointF(r.left() + 4.5 * u, r.top() + 4.5 * u), QPointF(r.left() + 8.5 * u, r.top() + 8.5 * u));
        p.drawPolyline(QPolygonF{{r.left() + 9 * u, r.top() + 5.5 * u},
                                 {r.left() + 9 * u, r.top() + 9 * u},
                                 {r.left() + 5.5 * u, r.top() + 9 * u}});
    }
};

// A DPI fix for TRibbonToolBar widgets: it rescales the bar's own compact picture for the form's
// scale. A bar with no picture is left alone, and the function returns true in every case.
bool LookInsideToolBar(THighDPI &dpi, QWidget *control)
{
    if (auto *bar = qobject_cast<TRibbonToolBar *>(control)) {
        QImage picture = bar->CompactPicture().toImage();
        if (!picture.isNull()) {
            // The form's scale is turned into a whole number on a 96 base before being passed with
            // the picture. Example: a scale of 1.25 gives 120, 1.5 gives 144.
            ScalePicture(int(std::lround(GetDpiScale(dpi.Form) * 96)), picture);
            bar->SetCompactPicture(QPixmap::fromImage(picture));
        }
    }
    return true;
}
} // namespace

TRibbonToolBar::TRibbonToolBar(const QString &caption, QWidget *parent) : QWidget(parent), caption_(caption)
{
    RegisterKitDpiFixes();
    // A function-local static is set up only once, so the first bar made registers the fix and
    // later bars skip it.
    static const bool registered = [] {
        THighDPI::RegisterFix(QStringLiteral("TRibbonToolBar"), &LookInsideToolBar);
        return true;
    }();
    (void)registered;
    // The folded form. It stays hidden until SetCompact(true), then covers the bar and opens
    // popup_, whose content widget receives the controls.
    compactButton_ = new TGlowButton(caption, this);
    compactButton_->SetLayoutStyle(glLarge);
    compactButton_->hide();
    popup_ = new TFormPopup(this);
    popupContent_ = new QWidget;
    popup_->SetContent(popupContent_);
    compactButton_->SetDropDownPopup(popup_);
    compactButton_->SetDropDownSplit(false);
}

TRibbonToolBar::~TRibbonToolBar() = default;

int TRibbonToolBar::Scaled(int v) const { return ScaleToFormDpi(this, v); }

// Adds the control to wherever the bar's controls live now and lays all of them out again.
// entries_ keeps the order and the large flag for the column walk. controls_ is where
// TakeCompactIcon and PageHintButtons look.
void TRibbonToolBar::AddControl(QWidget *control, bool large)
{
    RequireGuiThread("TRibbonToolBar::AddControl()");
    control->setParent(compact_ ? popupContent_ : this);
    control->show();
    entries_.push_back({control, large});
    controls_.push_back(control);
    // A bar can be compact before its controls come (a page still narrow).
    if (compact_)
        TakeCompactIcon();
    // Re-runs the whole column walk, so each addition costs one pass over all entries.
    // updateGeometry lets the page see the new width.
    Arrange(compact_ ? popupContent_ : this, kMargin);
    updateGeometry();
}

// Once an icon has been copied onto the compact button, that icon is no longer null, so later
// calls keep it even if its source button changes.
void TRibbonToolBar::TakeCompactIcon()
{
    // Without a picture of its own the group shows its first button's.
    if (!compactPicture_.isNull() || !compactButton_->Icon().isNull())
        return;
    for (QWidget *control : controls_)
        if (auto *button = qobject_cast<TGlowButton *>(control); button && !button->Icon().isNull()) {
            compactButton_->SetIcon(button->Icon());
            return;
        }
}

// Kept as well as handed on, so TakeCompactIcon knows an explicit picture exists and the DPI fix
// can rescale it.
void TRibbonToolBar::SetCompactPicture(const QPixmap &picture)
{
    compactPicture_ = picture;
    compactButton_->SetPicture(picture);
}

// CompactWidth depends on the compact button's size hint, so the page is asked to measure again.
void TRibbonToolBar::SetCompactIcon(const QIcon &icon)
{
    compactButton_->SetIcon(icon);
    updateGeometry();
}

// A large control spans this same height, so every column is exactly three small rows tall.
int TRibbonToolBar::ColumnHeight() const { return 3 * Scaled(kSmallRow); }

namespace {
// A control its owner hid (a button only some items have) takes no place
// in the group and is not shown again by the group's layout.
bool HiddenByOwner(const QWidget *control)
{
    // A child that has never been shown is also hidden, but without the explicit flag. Only a
    // widget that was hidden on purpose with hide() or setVisible(false) is skipped. AddControl's
    // show() sets the flag, so a later hide() by the owner counts.
    return control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide);
}
} // namespace

// Walks the controls as they stand in columns: large ones a column each,
// small ones three to a column, a gap at each separator. place (when given)
// gets each shown control with its rectangle, the column's top at 0;
// answers the right edge of the last column.
int TRibbonToolBar::Columns(const std::function<void(QWidget *, const QRect &)> &place) const
{
    // Worked example at a scale where Scaled returns its argument: small A (40), small B (50),
    // large C (60), a separator, small D (30). A goes at (3,0) and B at (3,22). C closes that
    // column, so x = 55, then C goes at 55 and x = 117. The separator gives 123. D goes at (123,0)
    // and the final close gives 155.
    const int row = Scaled(kSmallRow);
    const int columnHeight = ColumnHeight();
    int x = Scaled(kMargin);
    int stacked = 0;
    int columnWidth = 0;
    // Only moves x when small controls are stacked, so a large control or separator straight after
    // another leaves no extra gap. Each closed column is followed by a Scaled(2) gap.
    auto closeColumn = [&] {
        if (stacked > 0) {
            x += columnWidth + Scaled(2);
            stacked = 0;
            columnWidth = 0;
        }
    };
    for (const TEntry &e : entries_) {
        // A null control marks a separator: it ends any open column and adds a Scaled(6) gap.
        if (!e.control) {
            closeColumn();
            x += Scaled(6);
            continue;
        }
        if (HiddenByOwner(e.control))
            continue;
        const QSize hint = e.control->sizeHint();
        // The widest of minimum width, size hint and maximum width. The maximum counts only when
        // it is below 10000, so a control with a set maximum of 80 and a hint of 60 gets 80, while
        // one left at Qt's default maximum gets its hint.
        const int w = std::max(e.control->minimumWidth(), std::max(hint.width(), e.control->maximumWidth() < 10000 ? e.control->maximumWidth() : 0));
        if (e.large) {
            closeColumn();
            if (place)
                place(e.control, QRect(x, 0, w, columnHeight));
            x += w + Scaled(2);
        } else {
            if (place)
                place(e.control, QRect(x, stacked * row, w, row));
            columnWidth = std::max(columnWidth, w);
            // The third small control fills a column. The next one starts a new column at the top,
            // since stacked is reset to 0.
            if (++stacked == 3)
                closeColumn();
        }
    }
    closeColumn();
    return x;
}

// Lays the controls out in columns inside host; returns nothing, sets geometry.
void TRibbonToolBar::Arrange(QWidget *host, int top)
{
    // In the host first: a control's size may follow its parent's font.
    for (const TEntry &e : entries_)
        if (e.control && !HiddenByOwner(e.control) && e.control->parentWidget() != host)
            e.control->setParent(host);
    // setParent leaves a widget hidden, so the place callback shows every control again. It also
    // shows controls that were only implicitly hidden, but never those skipped by HiddenByOwner.
    const int x = Columns([top](QWidget *control, const QRect &r) {
        control->setGeometry(r.translated(0, top));
        control->show();
    });
    // The popup's content has no layout of its own, so its size is fixed here: the column walk's
    // width, at least Scaled(40), and one column height plus the margin above and below.
    if (host == popupContent_)
        popupContent_->setFixedSize(std::max(x, Scaled(40)), ColumnHeight() + 2 * top);
}

// Adds a right margin equal to the left one that Columns starts from.
int TRibbonToolBar::ContentWidth() const { return Columns({}) + Scaled(kMargin); }

// The bar is as wide as its controls or its caption, whichever is larger. Example: caption text
// 70, margin 3 gives 76, plus 16 with an option button gives 92. Against a content width of 158,
// the bar is 158 wide.
int TRibbonToolBar::FullWidth() const
{
    int captionWidth = fontMetrics().horizontalAdvance(caption_) + Scaled(2 * kMargin);
    // The caption is centred in what the option button leaves of its strip.
    if (optionClick_)
        captionWidth += Scaled(kCaptionHeight);
    return std::max(ContentWidth(), captionWidth);
}

void TRibbonToolBar::SetOptionClick(std::function<void()> handler, const QString &hint)
{
    RequireGuiThread("TRibbonToolBar::SetOptionClick()");
    optionClick_ = std::move(handler);
    if (optionClick_ && !optionButton_) {
        optionButton_ = new TCaptionOptionButton(this);
        // optionClick_ is read at click time, so a later SetOptionClick takes effect without
        // reconnecting. After an empty handler has been set, clicks do nothing.
        connect(optionButton_, &QAbstractButton::clicked, this, [this] {
            // A copy: the handler may set another one.
            const std::function<void()> handler = optionClick_;
            if (handler)
                handler();
        });
    }
    if (optionButton_)
        optionButton_->setToolTip(hint);
    PlaceOptionButton();
    updateGeometry();
    update();
}

// A square of side caption minus Scaled(4), at the right margin and centred in the caption strip.
// Example at scale 1: side 12, at x = width - 15, y = height - 14.
void TRibbonToolBar::PlaceOptionButton()
{
    if (!optionButton_)
        return;
    const int caption = Scaled(kCaptionHeight);
    const int side = caption - Scaled(4);
    optionButton_->setGeometry(width() - side - Scaled(kMargin), height() - caption + (caption - side) / 2, side,
                               side);
    // Hidden while compact, since no caption strip is painted then, and hidden when the handler is
    // empty.
    optionButton_->setVisible(optionClick_ && !compact_);
}

int TRibbonToolBar::CompactWidth() const
{
    // Never narrower than the folded button's own caption ("Documentation"
    // at 200 % is wider than the usual width).
    return std::max(Scaled(compactWidth96_), compactButton_->sizeHint().width());
}

// In compact mode the controls move into the popup's content and the folded button covers the bar.
// In full mode they come back and are arranged in the bar itself.
void TRibbonToolBar::SetCompact(bool compact)
{
    RequireGuiThread("TRibbonToolBar::SetCompact()");
    if (compact == compact_)
        return;
    compact_ = compact;
    if (compact) {
        // The icon is taken before the controls move, while controls_ already lists every button.
        TakeCompactIcon();
        Arrange(popupContent_, Scaled(kMargin));
        compactButton_->setGeometry(0, 0, CompactWidth(), ColumnHeight() + Scaled(kMargin));
        compactButton_->show();
    } else {
        // The popup is closed before the button hides and the controls leave it, so it is never
        // left open with nothing in it.
        if (popup_->IsOpen())
            popup_->ClosePopup(false);
        compactButton_->hide();
        Arrange(this, Scaled(kMargin));
    }
    PlaceOptionButton();
    updateGeometry();
    update();
    // Listeners hear of the change only after the bar's layout, option button and geometry are
    // already updated.
    OnCompactChanged(this, compact);
}

QSize TRibbonToolBar::sizeHint() const
{
    // The height is the same in both modes: three rows, two margins and the caption strip, which
    // is 88 at scale 1. Only the width changes between modes.
    return QSize(compact_ ? CompactWidth() : FullWidth(), ColumnHeight() + Scaled(2 * kMargin + kCaptionHeight));
}

void TRibbonToolBar::resizeEvent(QResizeEvent *)
{
    // In compact mode the folded button fills the bar except for Scaled(2) at the bottom.
    if (!compact_)
        Arrange(this, Scaled(kMargin));
    else
        compactButton_->setGeometry(0, 0, width(), height() - Scaled(2));
    PlaceOptionButton();
}

bool TRibbonToolBar::event(QEvent *event)
{
    // A control changed its size (a caption from its action, a picture, a
    // font the DPI fixes set): its column and the bar's width follow, and
    // the page places its bars again.
    if (event->type() == QEvent::LayoutRequest) {
        // Qt posts LayoutRequest to the parent when a child's geometry hint changes. The
        // updateGeometry here passes it on to the page, whose event handler arranges the bars
        // again.
        Relayout();
        updateGeometry();
    }
    return QWidget::event(event);
}

// Arranges the controls in whichever host matches the current mode, without switching modes.
void TRibbonToolBar::Relayout()
{
    if (compact_) {
        TakeCompactIcon();
        Arrange(popupContent_, Scaled(kMargin));
    } else {
        Arrange(this, Scaled(kMargin));
    }
}

void TRibbonToolBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(QColor(0xC5, 0xD2, 0xDF));
    p.setBrush(QColor(0xF3, 0xF6, 0xFB));
    p.drawRoundedRect(r, 3, 3);
    if (!compact_) {
        const QRect caption(0, height() - Scaled(kCaptionHeight), width(), Scaled(kCaptionHeight));
        p.fillRect(caption.adjusted(1, 0, -1, -1), QColor(0xDD, 0xE7, 0xF5));
        p.setPen(QColor(0x3E, 0x6A, 0xAA));
        // The caption is centred in the strip minus the option button's width, matching the extra
        // width FullWidth reserves.
        const int reserve = optionButton_ && optionButton_->isVisibleTo(this) ? Scaled(kCaptionHeight) : 0;
        p.drawText(caption.adjusted(0, 0, -reserve, 0), Qt::AlignCenter, caption_);
    }
}

// ---------------------------------------------------------------- page

TRibbonPage::TRibbonPage(const QString &caption, QWidget *parent) : QWidget(parent), caption_(caption) {}

// The page takes ownership through parenting and places every bar again at once.
void TRibbonPage::AddToolBar(TRibbonToolBar *bar)
{
    RequireGuiThread("TRibbonPage::AddToolBar()");
    bar->setParent(this);
    bar->show();
    bars_.push_back(bar);
    Arrange();
}

// The key holds the page size, the DPI scale and each bar's full width, with a hidden bar counting
// as 0. When nothing has changed, the work is skipped, for example when resizeEvent and a
// LayoutRequest arrive in a row.
void TRibbonPage::Arrange()
{
    // The bars' widths are part of it: a caption or a picture that came
    // while the page was hidden changes them.
    QString key = QStringLiteral("%1x%2@%3:").arg(width()).arg(height()).arg(GetDpiScale(this));
    for (TRibbonToolBar *bar : bars_)
        key += bar->isHidden() ? QStringLiteral("0,") : QStringLiteral("%1,").arg(bar->FullWidth());
    if (key == arrangedFor_)
        return;
    arrangedFor_ = key;
    std::vector<int> full, compactWidths;
    std::vector<bool> compact;
    std::vector<TRibbonToolBar *> visible;
    // Hidden bars take no part: no width, no spacing, and their geometry is left untouched.
    for (TRibbonToolBar *bar : bars_)
        if (!bar->isHidden()) {
            visible.push_back(bar);
            full.push_back(bar->FullWidth());
            compactWidths.push_back(bar->CompactWidth());
            compact.push_back(bar->IsCompact());
        }
    const int spacing = ScaleToFormDpi(this, Spacing96);
    // Passing the current states lets the rule keep bars as they are where possible, rather than
    // deciding from scratch.
    compact = DecideCompactBars(full, compactWidths, spacing, width(), compact);
    int x = 0;
    for (size_t i = 0; i < visible.size(); ++i) {
        // SetCompact returns at once for a bar already in the right mode, and a resize event on a
        // hidden or same-size bar may not come. Relayout after setGeometry makes sure the controls
        // are placed now.
        visible[i]->SetCompact(compact[i]);
        const int w = compact[i] ? compactWidths[i] : full[i];
        visible[i]->setGeometry(x, 0, w, height());
        visible[i]->Relayout();
        // Bars sit side by side from x = 0, each followed by one spacing, the same sum that
        // DecideCompactBars checked against the page width.
        x += w + spacing;
    }
}

void TRibbonPage::resizeEvent(QResizeEvent *) { Arrange(); }

bool TRibbonPage::event(QEvent *event)
{
    // A bar's contents changed: the widths must be looked at again.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded ||
        event->type() == QEvent::ChildRemoved) {
        // Clearing the key forces the next Arrange to run. Children being added or removed only
        // clear it, and the arranging waits for the next resize or LayoutRequest.
        arrangedFor_.clear();
        if (event->type() == QEvent::LayoutRequest)
            Arrange();
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------- tab row

class TRibbonTabRow : public QWidget {
public:
    // StrongFocus lets the row take the keyboard focus, which the pager hands it as focus proxy,
    // for the arrow keys. WA_Hover repaints it on enter and leave.
    explicit TRibbonTabRow(TRibbonPager *pager) : QWidget(pager), pager_(pager)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    std::vector<QRect> rects; // per page; empty when no tab

    // Tabs are sized to their caption plus 24, with a 2-pixel gap. Example: captions 40 and 30
    // wide give rectangles at x 0 (width 64) and x 66 (width 54). A hidden page gets an empty
    // rectangle, so TabAt and TabRect skip it.
    void Layout()
    {
        rects.assign(pager_->pages_.size(), QRect());
        int x = 0;
        for (size_t i = 0; i < pager_->pages_.size(); ++i) {
            if (!pager_->pages_[i].visible)
                continue;
            const int w = fontMetrics().horizontalAdvance(pager_->pages_[i].page->Caption()) + 24;
            rects[i] = QRect(x, 0, w, height());
            x += w + 2;
        }
        update();
    }
    int TabAt(const QPoint &p) const
    {
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(p))
                return int(i);
        return -1;
    }
    QSize sizeHint() const override { return QSize(200, fontMetrics().height() + 10); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (size_t i = 0; i < rects.size(); ++i) {
            if (rects[i].isEmpty())
                continue;
            const bool active = int(i) == pager_->active_;
            const bool enabled = pager_->pages_[i].enabled && isEnabled();
            // The active tab is framed only while the page area shows. A minimized pager draws
            // every tab alike.
            if (active && !pager_->minimized_) {
                p.setPen(QColor(0xA5, 0xBE, 0xDF));
                p.setBrush(QColor(0xF3, 0xF6, 0xFB));
                p.drawRect(rects[i].adjusted(0, 0, -1, 0));
            }
            p.setPen(enabled ? QColor(0x15, 0x42, 0x8B) : QColor(0x9D, 0x9D, 0x9D));
            p.drawText(rects[i], Qt::AlignCenter, pager_->pages_[i].page->Caption());
            if (active && hasFocus()) {
                p.setPen(QPen(QColor(0x3B, 0x6E, 0xBF), 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(rects[i].adjusted(3, 3, -4, -3));
            }
        }
    }
    void resizeEvent(QResizeEvent *) override { Layout(); }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Only the left button counts. TabClicked also checks that the tab and the pager are
        // enabled.
        const int i = TabAt(e->position().toPoint());
        if (i >= 0 && e->button() == Qt::LeftButton)
            pager_->TabClicked(i);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        const int i = TabAt(e->position().toPoint());
        if (i >= 0 && e->button() == Qt::LeftButton)
            pager_->TabDoubleClicked(i);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Left and Right move to the nearest tab that is both visible and enabled. Nothing happens
        // at either end, or when OnPageChanging refuses the change. The key is used up in every
        // case.
        if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
            const int next = pager_->NeighbourTab(pager_->active_, e->key() == Qt::Key_Left ? -1 : 1);
            if (next >= 0)
                pager_->SetActivePageIndex(next);
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        // Repaints so the dotted focus frame on the active tab appears or goes.
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusOutEvent(e);
    }

private:
    TRibbonPager *pager_;
};

// ---------------------------------------------------------------- pager

TRibbonPager::TRibbonPager(QWidget *parent) : QWidget(parent)
{
    RegisterKitDpiFixes();
    fileButton_ = new TGlowButton(QStringLiteral("File"), this);
    fileButton_->setObjectName(QStringLiteral("FileButton"));
    fileButton_->SetTransparent(false);
    helpButton_ = new TGlowButton(QStringLiteral("?"), this);
    helpButton_->setObjectName(QStringLiteral("HelpButton"));
    helpButton_->setFocusPolicy(Qt::TabFocus);
    connect(helpButton_, &QAbstractButton::clicked, this, [this] { OnHelpClick(this); });
    tabRow_ = new TRibbonTabRow(this);
    pageArea_ = new QWidget(this);
    floatPopup_ = new TFormPopup(this);
    // Called when the floating popup closes. It removes the fixed size FloatPage set, by widening
    // the minimum and maximum again. The page is then put back in the page area, hidden, until
    // PlacePage shows it.
    floatPopup_->OnClosePopup = [this](QObject *, bool) {
        // The page goes back to its place in the (collapsed) page area.
        if (QWidget *content = floatPopup_->Content()) {
            floatPopup_->SetContent(nullptr);
            content->setMinimumSize(0, 0);
            content->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            content->setParent(pageArea_);
            content->hide();
        }
    };
    // Giving the pager the focus puts it on the tab row, where the arrow keys work.
    setFocusProxy(tabRow_);
    UpdateLayout();
    // Keys go to whichever widget of the window has the focus; the hints
    // watch them all on their way.
    qApp->installEventFilter(this);
}

TRibbonPager::~TRibbonPager() = default;

int TRibbonPager::AddPage(TRibbonPage *page) { return InsertPage(PageCount(), page); }

// An out-of-range index is clamped, so the page is prepended or appended. Example: with page 2
// active, inserting at 1 makes the active index 3, so the same page stays active. The first page
// inserted becomes active without OnPageChanging or OnPageChanged.
int TRibbonPager::InsertPage(int index, TRibbonPage *page)
{
    RequireGuiThread("TRibbonPager::InsertPage()");
    index = std::clamp(index, 0, PageCount());
    page->setParent(pageArea_);
    page->hide();
    pages_.insert(pages_.begin() + index, TTab{page});
    if (active_ >= index && active_ >= 0)
        ++active_;
    if (active_ < 0) {
        active_ = index;
    }
    UpdateLayout();
    return index;
}

TRibbonPage *TRibbonPager::Page(int index) const
{
    return index >= 0 && index < PageCount() ? pages_[size_t(index)].page : nullptr;
}

int TRibbonPager::IndexOf(const TRibbonPage *page) const
{
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].page == page)
            return int(i);
    return -1;
}

// An invalid index answers false. The already active index answers true with no events.
// OnPageChanging may veto the change, and then nothing changes.
bool TRibbonPager::SetActivePageIndex(int index)
{
    RequireGuiThread("TRibbonPager::SetActivePageIndex()");
    if (!Page(index))
        return false;
    if (index == active_)
        return true;
    bool allow = true;
    if (OnPageChanging)
        OnPageChanging(this, active_, index, allow);
    if (!allow)
        return false;
    const int previous = active_;
    active_ = index;
    // Only the two pages involved change.
    if (TRibbonPage *old = Page(previous); old && old->parentWidget() == pageArea_)
        old->hide();
    // A page floating in the popup is not hidden here. PlacePage shows the new page only when the
    // page area is not minimized.
    PlacePage(index);
    tabRow_->update();
    HideShortCutHints();
    OnPageChanged(this, index);
    emit activePageChanged(index);
    return true;
}

// Only the tab rectangles are recomputed. Hiding the active page's tab leaves it active.
void TRibbonPager::SetTabVisible(int index, bool visible)
{
    if (!Page(index))
        return;
    pages_[size_t(index)].visible = visible;
    tabRow_->Layout();
}

bool TRibbonPager::TabVisible(int index) const { return Page(index) && pages_[size_t(index)].visible; }

void TRibbonPager::SetTabEnabled(int index, bool enabled)
{
    if (!Page(index))
        return;
    pages_[size_t(index)].enabled = enabled;
    tabRow_->update();
}

bool TRibbonPager::TabEnabled(int index) const { return Page(index) && pages_[size_t(index)].enabled; }

QRect TRibbonPager::TabRect(int index) const
{
    if (!Page(index) || index >= int(tabRow_->rects.size()) || tabRow_->rects[size_t(index)].isEmpty())
        return {};
    // Moved from tab row coordinates into the pager's own coordinates, which is where the hint
    // labels are placed.
    return tabRow_->rects[size_t(index)].translated(tabRow_->pos());
}

QWidget *TRibbonPager::TabRow() const { return tabRow_; }

QRect TRibbonPager::PageAreaRect() const { return pageArea_->geometry(); }

void TRibbonPager::SetCaption(const QString &caption)
{
    if (QWidget *w = window())
        w->setWindowTitle(caption);
}

void TRibbonPager::SetTabRowVisible(bool visible)
{
    tabRowVisible_ = visible;
    UpdateLayout();
}

// Steps from `from` in the given direction, skipping hidden or disabled tabs, and answers -1 when
// none is left. Example: from -1 with direction +1, it gives the first usable tab.
int TRibbonPager::NeighbourTab(int from, int direction) const
{
    for (int i = from + direction; i >= 0 && i < PageCount(); i += direction)
        if (pages_[size_t(i)].visible && pages_[size_t(i)].enabled)
            return i;
    return -1;
}

void TRibbonPager::TabClicked(int index)
{
    if (!isEnabled() || !TabVisible(index) || !TabEnabled(index))
        return;
    // While minimized, a successful switch also shows the new page in the popup. FloatPage first
    // closes any popup already open, which returns the old page to the page area.
    if (SetActivePageIndex(index) && minimized_)
        FloatPage();
}

void TRibbonPager::TabDoubleClicked(int index)
{
    // Only a double click on the active tab toggles minimized. Any floating page is sent back
    // first, so it is in the page area when the layout runs.
    if (!isEnabled() || index != active_)
        return;
    EndFloat();
    SetMinimized(!minimized_);
}

// Coming back from minimized also closes the popup. UpdateLayout then gives the page area its
// height and shows the active page.
void TRibbonPager::SetMinimized(bool minimized)
{
    if (minimized_ == minimized)
        return;
    minimized_ = minimized;
    if (!minimized)
        EndFloat();
    UpdateLayout();
    updateGeometry();
}

bool TRibbonPager::IsPageFloating() const { return floatPopup_->IsOpen(); }

// Shows the active page in a popup just below the tab row, with the pager's width less 4 and the
// page area's height without margins.
void TRibbonPager::FloatPage()
{
    TRibbonPage *page = Page(active_);
    if (!page)
        return;
    EndFloat();
    page->setFixedSize(std::max(1, width() - 4), 3 * ScaleToFormDpi(this, kSmallRow) +
                                                     ScaleToFormDpi(this, 2 * kMargin + kCaptionHeight));
    floatPopup_->SetContent(page);
    page->show();
    // A command run from the floating page closes it.
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        connect(b, &QAbstractButton::clicked, this, &TRibbonPager::EndFloat, Qt::UniqueConnection);
    floatPopup_->PopupAt(tabRow_->mapToGlobal(QPoint(0, tabRow_->height())), tabRow_);
    // Arranged after the fixed size is set, so the bars are fitted to the popup's width and not to
    // the page area's.
    page->Arrange();
}

void TRibbonPager::EndFloat()
{
    if (floatPopup_->IsOpen())
        floatPopup_->ClosePopup(false);
}

// Passing null detaches the bar from the layout. The old bar is not deleted or reparented.
void TRibbonPager::AttachQuickAccessToolBar(TQuickAccessToolBar *bar)
{
    qat_ = bar;
    if (bar) {
        bar->setParent(this);
        bar->show();
    }
    UpdateLayout();
}

// Stacks from the top: the quick-access bar when above, then the tab row with File at its left and
// a square help button at its right, then the page area (height 0 when minimized), then the
// quick-access bar when below. The minimum height is the sum.
void TRibbonPager::UpdateLayout()
{
    const int w = width();
    int y = 0;
    if (qat_ && !qat_->IsBelow()) {
        qat_->setGeometry(0, 0, w, qat_->sizeHint().height());
        y += qat_->height();
    }
    const int tabHeight = tabRowVisible_ ? tabRow_->sizeHint().height() : 0;
    fileButton_->setVisible(tabRowVisible_);
    helpButton_->setVisible(tabRowVisible_);
    tabRow_->setVisible(tabRowVisible_);
    if (tabRowVisible_) {
        const int fw = fileButton_->sizeHint().width() + 10;
        fileButton_->setGeometry(0, y, fw, tabHeight);
        const int hw = tabHeight;
        helpButton_->setGeometry(w - hw, y, hw, tabHeight);
        // Example: File hint width 40 gives fw 50. With a tab height of 24, the row starts at 52
        // and is w - 78 wide.
        tabRow_->setGeometry(fw + 2, y, std::max(0, w - fw - hw - 4), tabHeight);
        tabRow_->Layout();
        y += tabHeight;
    }
    const int pageHeight = minimized_ ? 0 : PageAreaHeight();
    pageArea_->setGeometry(0, y, w, pageHeight);
    pageArea_->setVisible(!minimized_);
    // Pages other than the active one are hidden, but only those still in the page area. A page in
    // the floating popup is left as it is.
    for (size_t i = 0; i < pages_.size(); ++i)
        if (int(i) != active_ && pages_[i].page->parentWidget() == pageArea_)
            pages_[i].page->hide();
    PlacePage(active_);
    y += pageHeight;
    if (qat_ && qat_->IsBelow()) {
        qat_->setGeometry(0, y, w, qat_->sizeHint().height());
        y += qat_->height();
    }
    setMinimumHeight(y);
    tabRow_->update();
}

// The same height a tool bar asks for in sizeHint (88 at scale 1), plus the page margins above and
// below.
int TRibbonPager::PageAreaHeight() const
{
    return 3 * ScaleToFormDpi(this, kSmallRow) + ScaleToFormDpi(this, 2 * kMargin + kCaptionHeight) +
           pageMargins_.top() + pageMargins_.bottom();
}

void TRibbonPager::PlacePage(int index)
{
    TRibbonPage *page = Page(index);
    // A page held by the floating popup is not moved here.
    if (!page || page->parentWidget() != pageArea_)
        return;
    if (minimized_) {
        page->hide();
        return;
    }
    const int pageHeight = PageAreaHeight();
    page->setGeometry(pageMargins_.left(), pageMargins_.top(),
                      std::max(0, width() - pageMargins_.left() - pageMargins_.right()),
                      std::max(0, pageHeight - pageMargins_.top() - pageMargins_.bottom()));
    page->Arrange();
    page->show();
}

// The quick-access bar's height counts whether it sits above or below. The width is only a
// suggestion.
QSize TRibbonPager::sizeHint() const
{
    int h = (tabRowVisible_ ? tabRow_->sizeHint().height() : 0) + (qat_ ? qat_->sizeHint().height() : 0);
    if (!minimized_)
        h += 3 * ScaleToFormDpi(this, kSmallRow) + ScaleToFormDpi(this, 2 * kMargin + kCaptionHeight) +
             pageMargins_.top() + pageMargins_.bottom();
    return QSize(600, h);
}

void TRibbonPager::resizeEvent(QResizeEvent *)
{
    // The letters would stand beside where the tabs were.
    HideShortCutHints();
    UpdateLayout();
}

void TRibbonPager::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            HideShortCutHints();
        tabRow_->update();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- shortcut hints

void TRibbonPager::SetFileShortCutHint(const QString &hint)
{
    if (fileShortCutHint_ == hint)
        return;
    fileShortCutHint_ = hint;
    // While letters are showing they are drawn again. With a tab row, this brings back the
    // tab-level set even if the page's own letters were up.
    if (hintsShown_)
        ShowShortCutHints();
}

bool TRibbonPager::CanShowShortCutHints() const
{
    // Hints are possible with a tab row, or without one when the active page has buttons with
    // letters. The window must also be the active one.
    return isVisible() && isEnabled() && (tabRowVisible_ || !PageHintButtons().empty()) &&
           window()->isActiveWindow();
}

std::vector<TGlowButton *> TRibbonPager::PageHintButtons() const
{
    std::vector<TGlowButton *> buttons;
    TRibbonPage *page = Page(active_);
    // A minimized or hidden page offers no letters. Compact bars are skipped, since their buttons
    // are inside the popup.
    if (!page || minimized_ || !page->isVisible())
        return buttons;
    for (TRibbonToolBar *bar : page->ToolBars()) {
        if (bar->isHidden() || bar->IsCompact())
            continue;
        for (QWidget *control : bar->Controls()) {
            auto *button = qobject_cast<TGlowButton *>(control);
            if (button && !button->ShortCutHint().isEmpty() && button->isVisible() && button->width() > 0)
                buttons.push_back(button);
        }
    }
    return buttons;
}

// The label is a child of the pager, centred on the given point. Example: a 20 x 16 label at (100,
// 30) goes to (90, 22). It is clamped inside the pager, and HideShortCutHints deletes it.
QLabel *TRibbonPager::ShortCutHintLabel(const QString &text, const QPoint &bottomCentre, bool enabled)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("ShortCutHint"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { background: #FFFFE8; color: #202020; border: 1px solid #767676;"
                                        " padding: 0px 3px; } QLabel:disabled { color: #A0A0A0; }"));
    label->setEnabled(enabled);
    label->adjustSize();
    const QSize size = label->size();
    // The letter hangs below the tab's middle, inside the pager.
    const int x = std::clamp(bottomCentre.x() - size.width() / 2, 0, std::max(0, width() - size.width()));
    const int y = std::clamp(bottomCentre.y() - size.height() / 2, 0, std::max(0, height() - size.height()));
    label->move(x, y);
    label->show();
    label->raise();
    return label;
}

void TRibbonPager::ShowPageShortCutHints()
{
    HideShortCutHints();
    const std::vector<TGlowButton *> buttons = PageHintButtons();
    // HideShortCutHints has already cleared the flags, so when nothing qualifies, no hints are
    // left active.
    if (!isVisible() || !isEnabled() || buttons.empty())
        return;
    hintsShown_ = true;
    // pageHints_ sends typed letters to PageShortCutHintKey instead of the tabs. Escape uses it to
    // step back.
    pageHints_ = true;
    for (TGlowButton *button : buttons) {
        // Below the middle of the button, as the tabs' letters are.
        const QPoint at = button->mapTo(this, QPoint(button->width() / 2, button->height()));
        hintLabels_.push_back(ShortCutHintLabel(button->ShortCutHint(), at, button->isEnabled()));
        // Held by QPointer, so a button deleted while its letter shows is skipped instead of used.
        hintButtons_.emplace_back(button);
    }
}

void TRibbonPager::ShowShortCutHints()
{
    // Without a tab row, only the page's buttons have letters.
    if (!tabRowVisible_) {
        ShowPageShortCutHints();
        return;
    }
    HideShortCutHints();
    if (!isVisible() || !isEnabled())
        return;
    hintsShown_ = true;
    if (!fileShortCutHint_.isEmpty() && fileButton_->isVisible()) {
        const QRect r = fileButton_->geometry();
        hintLabels_.push_back(
            ShortCutHintLabel(fileShortCutHint_, QPoint(r.center().x(), r.bottom()), fileButton_->isEnabled()));
    }
    for (int i = 0; i < PageCount(); ++i) {
        const QString hint = pages_[size_t(i)].page->ShortCutHint();
        const QRect r = TabRect(i);
        if (hint.isEmpty() || r.isEmpty())
            continue;
        hintLabels_.push_back(ShortCutHintLabel(hint, QPoint(r.center().x(), r.bottom()), TabEnabled(i)));
    }
}

// Clears the shown state, the page mode and any pending Alt toggle together. The labels are
// deleted right away.
void TRibbonPager::HideShortCutHints()
{
    hintsShown_ = false;
    pageHints_ = false;
    altAlone_ = false;
    for (QLabel *label : hintLabels_)
        delete label;
    hintLabels_.clear();
    hintButtons_.clear();
}

// The texts in the order they were shown: the File letter first, then the tabs by index, or the
// page's buttons.
QStringList TRibbonPager::ShownShortCutHints() const
{
    QStringList shown;
    for (const QLabel *label : hintLabels_)
        shown << label->text();
    return shown;
}

// true means the key was used by the hints and stops there. Modifier keys alone pass through
// without hiding the letters.
bool TRibbonPager::ShortCutHintKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Alt || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta)
        return false;
    if (key == Qt::Key_Escape) {
        // From a page's letters back to the tabs'.
        if (pageHints_ && tabRowVisible_)
            ShowShortCutHints();
        else
            HideShortCutHints();
        return true;
    }
    // Upper-cased and compared without regard to case. Only a single letter or digit counts.
    const QString typed = event->text().toUpper();
    if (typed.size() != 1 || !typed.at(0).isLetterOrNumber()) {
        // Not a letter: the hints go and the key does what it does.
        HideShortCutHints();
        return false;
    }
    if (pageHints_)
        return PageShortCutHintKey(typed);
    const auto matches = [&typed](const QString &hint) { return hint.compare(typed, Qt::CaseInsensitive) == 0; };
    // File is checked before the tabs. A matching but disabled target still uses the key and
    // leaves the letters showing.
    if (matches(fileShortCutHint_) && fileButton_->isVisible()) {
        if (fileButton_->isEnabled()) {
            HideShortCutHints();
            fileButton_->click();
        }
        return true;
    }
    for (int i = 0; i < PageCount(); ++i) {
        if (!matches(pages_[size_t(i)].page->ShortCutHint()) || !TabVisible(i))
            continue;
        if (TabEnabled(i)) {
            HideShortCutHints();
            // The click may be refused, for example by OnPageChanging. The page's letters appear
            // only if the page really became active.
            TabClicked(i);
            // The page's own letters follow, when it has any.
            if (active_ == i && !PageHintButtons().empty())
                ShowPageShortCutHints();
        }
        return true;
    }
    // A letter nobody has: the hints stay for another try.
    return true;
}

bool TRibbonPager::PageShortCutHintKey(const QString &typed)
{
    // The first button whose letter matches wins.
    for (const QPointer<TGlowButton> &button : hintButtons_) {
        if (!button || button->ShortCutHint().compare(typed, Qt::CaseInsensitive) != 0)
            continue;
        if (!button->isEnabled())
            return true;
        // The letters go before the button acts, so a command that opens a dialog or menu does not
        // leave them floating behind it.
        HideShortCutHints();
        // A button whose drop-down is not split opens its drop-down. Any other button is clicked.
        if (button->HasDropDown() && !button->DropDownSplit())
            button->ShowDropDown();
        else
            button->click();
        return true;
    }
    // A letter nobody has: the hints stay for another try.
    return true;
}

bool TRibbonPager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        break;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        // Any mouse press anywhere takes the letters away and cancels a pending Alt toggle. The
        // press itself still goes on to its target.
        if (hintsShown_ || altAlone_)
            HideShortCutHints();
        return false;
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
        // A box or a dialog in front takes the keys; the letters would
        // wait behind it for keys that never come.
        if (watched == window() && (hintsShown_ || altAlone_))
            HideShortCutHints();
        return false;
    default:
        return false;
    }
    auto *target = qobject_cast<QWidget *>(watched);
    // Only keys aimed at widgets in this pager's own window are looked at.
    if (!target || target->window() != window())
        return false;
    // Keys meant for a modal box never open a page behind it.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window()) {
        altAlone_ = false;
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // While the letters show, a letter is theirs, not a shortcut's.
        if (hintsShown_ && key->modifiers() == Qt::NoModifier && key->key() != Qt::Key_Alt) {
            // Accepting the override makes Qt deliver the key as a normal KeyPress, where
            // ShortCutHintKey gets it, instead of firing a shortcut.
            event->accept();
            return true;
        }
        // Alt held for a shortcut (Alt+P): its release is no call for the
        // letters, although the shortcut took the key before it came here.
        if (key->key() != Qt::Key_Alt && key->key() != Qt::Key_Shift && key->key() != Qt::Key_Control &&
            key->key() != Qt::Key_Meta)
            altAlone_ = false;
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // An Alt press arms the toggle only when Alt is alone and the hints could show.
        // Auto-repeat while Alt is held leaves the flag as it is.
        if (key->key() == Qt::Key_Alt) {
            // Ctrl+Alt or Shift+Alt are chords of their own.
            const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier);
            if (!key->isAutoRepeat())
                altAlone_ = others == Qt::NoModifier && CanShowShortCutHints();
            return false;
        }
        altAlone_ = false;
        // Any other key disarms the toggle. Only while letters show can a press be taken.
        return hintsShown_ && ShortCutHintKey(key);
    }
    // Alt released with nothing typed in between turns the hints on or off.
    if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
        altAlone_ = false;
        if (hintsShown_)
            HideShortCutHints();
        else if (CanShowShortCutHints())
            ShowShortCutHints();
        // The toggling Alt release is used up here and goes no further.
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- quick-access toolbar

TQuickAccessToolBar::TQuickAccessToolBar(QWidget *parent) : QWidget(parent)
{
    // The customize button opens a menu over its whole face and stays to the right of the buttons.
    customize_ = new TGlowButton(this);
    customize_->setObjectName(QStringLiteral("CustomizeQAT"));
    customize_->SetDropDownMenu(new QMenu(customize_));
    customize_->SetDropDownSplit(false);
    Arrange();
}

int TQuickAccessToolBar::LeftMargin() const { return ScaleToFormDpi(this, kLeftMargin); }

void TQuickAccessToolBar::AddButton(TGlowButton *button)
{
    RequireGuiThread("TQuickAccessToolBar::AddButton()");
    button->setParent(this);
    const int w = ScaleToFormDpi(this, kButtonWidth);
    button->resize(w, sizeHint().height());
    // Shown unless its owner hid it on purpose, the same rule HiddenByOwner applies in the tool
    // bars.
    if (!button->isHidden() || !button->testAttribute(Qt::WA_WState_ExplicitShowHide))
        button->show();
    buttons_.emplace_back(button);
    // The filter reschedules Arrange when a button moves, shows or hides. raise keeps the
    // customize button above the buttons.
    button->installEventFilter(this);
    customize_->raise();
}

bool TQuickAccessToolBar::eventFilter(QObject *watched, QEvent *event)
{
    // arranging_ stops the moves Arrange makes itself from scheduling another pass while it runs.
    if (!arranging_ && (event->type() == QEvent::Move || event->type() == QEvent::ShowToParent ||
                        event->type() == QEvent::HideToParent))
        ScheduleArrange();
    return QWidget::eventFilter(watched, event);
}

// Merges many changes into one pass: the first change schedules a zero-time timer, and the rest
// only see scheduled_. The timer is bound to this, so it does not fire after the bar is gone.
void TQuickAccessToolBar::ScheduleArrange()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        Arrange();
    });
}

// Keeps the buttons in the order their owners' positions give, then packs them from LeftMargin at
// equal widths, with the customize button after the last. Example: A at x 0, B at 50, C at 20
// becomes A, C, B.
void TQuickAccessToolBar::Arrange()
{
    arranging_ = true;
    std::vector<std::pair<int, TGlowButton *>> visible;
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i] && !buttons_[i]->isHidden())
            visible.emplace_back(int(i), buttons_[i].data());
    // By the current x; the order of adding breaks ties.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const auto &a, const auto &b) { return a.second->x() < b.second->x(); });
    const int w = ScaleToFormDpi(this, kButtonWidth);
    const int h = sizeHint().height();
    int x = LeftMargin();
    for (const auto &[order, button] : visible) {
        button->setGeometry(x, 0, w, h);
        x += w;
    }
    customize_->setGeometry(x, 0, ScaleToFormDpi(this, 16), h);
    arranging_ = false;
}

void TQuickAccessToolBar::SetBelow(bool below)
{
    // Only a pager parent lays itself out again. With any other parent, the flag just waits for
    // the next UpdateLayout.
    below_ = below;
    if (auto *pager = qobject_cast<TRibbonPager *>(parentWidget()))
        pager->UpdateLayout();
}

QSize TQuickAccessToolBar::sizeHint() const { return QSize(200, ScaleToFormDpi(this, 22)); }
