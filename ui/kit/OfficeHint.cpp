/*
 * Runs the application's single hint window as an event filter on the whole application. A
 * tool-tip event on any widget becomes either a rich hint (a title and notes) or that widget's
 * plain tool tip, shown in one frameless window below the pointer. Install creates the instance in
 * g_hint, and the destructor clears it. The hint hides on a timer, when the pointer leaves the
 * hinted widget, or when another top-level window appears. CancelHint stops the same widget from
 * showing it again until the pointer enters an unrelated widget.
 */
#include "ui/kit/OfficeHint.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/HintWindow.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/HintNotes.h"
#include "ui/kit/KitBase.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
TOfficeHint *g_hint = nullptr;
constexpr int kMargin = 6;
constexpr int kFrame = 1;

// A title taken from a caption may carry its mnemonic ("R&un"): a hint
// shows none. "&&" is one "&"; entities ("&amp;") stay as written.
QString TitleMarkup(const QString &title)
{
    // The pattern is compiled once, and matching is anchored at the ampersand, so only a complete
    // entity starting there counts.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#x[0-9A-Fa-f]+|[A-Za-z][A-Za-z0-9]*);"));
    QString shown;
    shown.reserve(title.size());
    // Any other '&' is dropped as a mnemonic, so "R&un" becomes "Run" while "A&&B" becomes
    // "A&amp;B".
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] != QLatin1Char('&')) {
            shown += title[i];
            continue;
        }
        if (i + 1 < title.size() && title[i + 1] == QLatin1Char('&')) {
            shown += QStringLiteral("&amp;");
            ++i;
        } else if (entity.match(title, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch()) {
            shown += title[i];
        }
    }
    return shown;
}

QString RichMarkup(const TRichHintInfo &info)
{
    QString markup;
    if (!info.Title.isEmpty())
        markup += QStringLiteral("<b>") + TitleMarkup(info.Title) + QStringLiteral("</b>");
    if (!info.Notes.isEmpty()) {
        if (!markup.isEmpty())
            markup += QStringLiteral("<br><br>");
        markup += info.NotesMarkup();
    }
    return markup;
}
} // namespace

TOfficeHint *TOfficeHint::Install()
{
    RequireGuiThread("TOfficeHint::Install()");
    // Later calls return the same instance, and since it is parented to qApp, the application owns
    // it.
    if (!g_hint)
        g_hint = new TOfficeHint;
    return g_hint;
}

TOfficeHint *TOfficeHint::Instance() { return g_hint; }

TOfficeHint::TOfficeHint() : QObject(qApp)
{
    window_ = new QWidget(nullptr, kHintWindowFlags);
    window_->setObjectName(QStringLiteral("OfficeHintWindow"));
    window_->setFocusPolicy(Qt::NoFocus);
    SetUpHintWindow(window_, panel_, label_);
    label_->setFocusPolicy(Qt::NoFocus);
    // A thin grey frame around the white panel: without it a hint over a
    // white page has no edge.
    window_->setAutoFillBackground(true);
    QPalette framePalette = window_->palette();
    framePalette.setColor(QPalette::Window, QColor(0x76, 0x76, 0x76));
    window_->setPalette(framePalette);
    // The panel sits one pixel inside the window on each side, so the window's grey background
    // shows as the frame; ShowHintAt sizes the window to the panel plus 2 * kFrame.
    panel_->move(kFrame, kFrame);
    hideTimer_ = new QTimer(this);
    hideTimer_->setSingleShot(true);
    connect(hideTimer_, &QTimer::timeout, this, &TOfficeHint::HideHint);
    hintWidth_ = ScaleToDpi(200);
    // Filtering every object in the application is what lets tool-tip events for any widget reach
    // eventFilter.
    qApp->installEventFilter(this);
    // The canceller reads g_hint when it is called, so it does nothing once the destructor has
    // cleared the global.
    SetOfficeHintCanceller([] {
        if (g_hint)
            g_hint->CancelHint();
    });
}

TOfficeHint::~TOfficeHint()
{
    if (g_hint == this) {
        g_hint = nullptr;
        SetOfficeHintCanceller(nullptr);
    }
    if (qApp)
        qApp->removeEventFilter(this);
    delete window_;
}

void TOfficeHint::SetHintWidth(int pixels)
{
    RequireGuiThread("TOfficeHint::SetHintWidth()");
    hintWidth_ = std::max(0, pixels);
}

bool TOfficeHint::IsHintShown() const { return window_->isVisible(); }

void TOfficeHint::ShowRichHintAt(QWidget *widget, const QPoint &globalPos, const TRichHintInfo &info)
{
    if (info.IsEmpty()) {
        HideHint();
        return;
    }
    ShowHintAt(widget, globalPos, RichMarkup(info));
}

void TOfficeHint::ShowHintAt(QWidget *widget, const QPoint &globalPos, const QString &markup)
{
    RequireGuiThread("TOfficeHint::ShowHintAt()");
    if (markup.isEmpty()) {
        HideHint();
        return;
    }
    widget_ = widget;
    markup_ = markup;
    // The label first sizes itself to the markup without wrapping, and it is rewrapped at
    // hintWidth_ only if it comes out wider than that, so short hints stay narrow.
    label_->setAutoSize(THtmlLabel::TAutoSize::Both);
    label_->setHtml(markup);
    if (hintWidth_ > 0 && label_->width() > hintWidth_)
        label_->setTextWidth(hintWidth_);
    label_->move(kMargin, kMargin);
    // The panel is the label plus a 6 px margin on each side, and the window is the panel plus a 1
    // px frame on each side, so a 100 x 30 label gives a 112 x 42 panel and a 114 x 44 window.
    panel_->resize(label_->width() + 2 * kMargin, label_->height() + 2 * kMargin);
    window_->resize(panel_->size() + QSize(2 * kFrame, 2 * kFrame));
    Place(globalPos);
    window_->show();
    window_->raise();
    // A HidePause of 0 or less leaves the hint up until a leave, a new window or another call
    // hides it.
    if (HidePause > 0)
        hideTimer_->start(HidePause);
}

void TOfficeHint::Place(const QPoint &globalPos)
{
    // The screen chosen is the hinted widget's, else the one under the pointer, else the primary
    // screen.
    QScreen *screen = widget_ && widget_->screen() ? widget_->screen() : QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The window starts 20 px below the pointer. If it would pass the right edge it is pulled
    // left, so with the area's right edge at 1919, a width of 300 and x at 1800, x becomes 1620.
    // If it would pass the bottom it flips to end 4 px above the pointer, and finally it is
    // clamped to the area's top-left.
    QPoint at = globalPos + QPoint(0, 20);
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = window_->size();
        if (at.x() + size.width() > area.right() + 1)
            at.setX(area.right() + 1 - size.width());
        if (at.y() + size.height() > area.bottom() + 1)
            at.setY(globalPos.y() - size.height() - 4);
        at.setX(std::max(at.x(), area.left()));
        at.setY(std::max(at.y(), area.top()));
    }
    window_->move(at);
}

void TOfficeHint::HideHint()
{
    hideTimer_->stop();
    window_->hide();
}

void TOfficeHint::CancelHint()
{
    // Remembering the widget makes eventFilter swallow that widget's next tool-tip events.
    cancelledFor_ = widget_;
    HideHint();
}

bool TOfficeHint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        // Returning true consumes the event, so Qt's own tool tip does not appear either.
        if (widget == cancelledFor_)
            return true;
        cancelledFor_ = nullptr;
        const QPoint pos = static_cast<QHelpEvent *>(event)->globalPos();
        // Composed now, not when the control was made: a greyed control
        // says what it waits for at this moment.
        if (HasOfficeHint(widget) || !HintNote(widget).isEmpty() || !GreyedNote(widget).isEmpty() ||
            qobject_cast<TGlowButton *>(widget)) {
            const TRichHintInfo shown = ShownHint(widget);
            if (!shown.IsEmpty()) {
                ShowRichHintAt(widget, pos, shown);
                return true;
            }
        }
        // A widget with no rich hint, or whose composed hint is empty, falls back to its plain
        // tool tip, which is treated as markup.
        if (!widget->toolTip().isEmpty()) {
            ShowHintAt(widget, pos, widget->toolTip());
            return true;
        }
        return false;
    }
    // Only leaving the hinted widget hides the hint; leaving other widgets does not.
    if (event->type() == QEvent::Leave && watched == widget_)
        HideHint();
    // A window that opens (a dialog, a message box) covers what the hint
    // spoke of: a hint left standing would float over it.
    if (event->type() == QEvent::Show && IsHintShown() && watched != window_ && watched->isWidgetType()) {
        const auto *shown = static_cast<QWidget *>(watched);
        const Qt::WindowType type = shown->windowType();
        if (shown->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen)
            HideHint();
    }
    // Entering a widget that is neither the cancelled widget nor inside it lifts the cancel, while
    // moving onto the cancelled widget's children keeps it.
    if (event->type() == QEvent::Enter && watched != cancelledFor_ && cancelledFor_ && qobject_cast<QWidget *>(watched) &&
        !cancelledFor_->isAncestorOf(static_cast<QWidget *>(watched)))
        cancelledFor_ = nullptr;
    return false;
}
