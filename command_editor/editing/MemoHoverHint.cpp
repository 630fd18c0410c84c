/*
 * Shows one memo's hover hint in the program's shared hint window, driven by two timers. The
 * single-shot rest timer calls OnRest 200 ms after the last mouse move, and the owner answers with
 * ShowNow or Prepare. Prepare stores the markup, position and width and starts the repeating show
 * timer, whose ShowPrepared displays the hint if no modifier is held and the memo has the focus.
 * Display records the pointer as the anchor that MouseMoved measures the tolerance from. The hint
 * window's width is saved the first time it is changed and put back by Hook(false) or the
 * destructor.
 */
#include "command_editor/editing/MemoHoverHint.h"

#include "foundation/GuiThread.h"
#include "ui/kit/OfficeHint.h"
#include "ui/kit/RichHint.h"
#include "ui/memo/SyntaxMemo.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

// A hover hint stays longer than a button's.
constexpr int kHintHidePause = 15000;

} // namespace

TMemoHoverHint::TMemoHoverHint(TSyntaxMemo *memo, QObject *parent) : QObject(parent), memo_(memo)
{
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(200);
    connect(&restTimer_, &QTimer::timeout, this, [this] {
        if (OnRest)
            OnRest();
    });
    // Not single-shot: it fires every 200 ms until ShowPrepared stops it, which is how a held
    // modifier key retries.
    showTimer_.setInterval(200);
    connect(&showTimer_, &QTimer::timeout, this, [this] { ShowPrepared(); });
}

TMemoHoverHint::~TMemoHoverHint()
{
    // savedWidth_ is only set when Display changed the width, so an untouched window keeps its own
    // width.
    if (TOfficeHint *hint = TOfficeHint::Instance(); hint && savedWidth_ >= 0)
        hint->SetHintWidth(savedWidth_);
}

void TMemoHoverHint::MouseMoved(const QPoint &globalPos)
{
    lastMousePos_ = globalPos;
    // Each axis is checked on its own. With the anchor at (100,100) and a tolerance of 5, a move
    // to (106,100) hides the hint. Until a hint has shown, the anchor sits at (-10000,-10000), so
    // a move stops a pending show.
    if (std::abs(globalPos.x() - anchor_.x()) > MoveTolerance || std::abs(globalPos.y() - anchor_.y()) > MoveTolerance) {
        showTimer_.stop();
        if (IsShown())
            TOfficeHint::Instance()->HideHint();
    }
    // Restarted on each move, so OnRest fires only after 200 ms without one.
    restTimer_.start(200);
}

bool TMemoHoverHint::IsShown() const
{
    TOfficeHint *hint = TOfficeHint::Instance();
    // A hint that another widget owns in the shared window does not count as this memo's.
    return hint && memo_ && hint->HintWidget() == memo_ && hint->IsHintShown();
}

void TMemoHoverHint::Prepare(const QString &markup, const QPoint &globalPos, int width)
{
    hintPos_ = globalPos;
    pending_ = markup;
    width_ = width;
    SetRibbonHintWidth(width_);
    // A hint of this memo that is still up goes first, so the new one waits out its own pause.
    if (TOfficeHint *hint = TOfficeHint::Instance(); hint && memo_ && hint->HintWidget() == memo_)
        hint->HideHint();
    showTimer_.start(200);
}

void TMemoHoverHint::ShowPrepared()
{
    const Qt::KeyboardModifiers mods =
        KeyboardModifiers ? KeyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
    // Returns before the timer is stopped, so it fires again 200 ms later.
    if (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    showTimer_.stop();
    if (OnBeforeShow)
        OnBeforeShow();
    // OnBeforeShow runs even when nothing shows afterwards. The timer is already stopped, so a
    // hint refused here is not retried.
    if (pending_.isEmpty() || !memo_ || !memo_->hasFocus())
        return;
    Display(pending_, hintPos_);
}

void TMemoHoverHint::ShowNow(const QString &markup, const QPoint &globalPos, int width)
{
    if (!memo_)
        return;
    hintPos_ = globalPos;
    width_ = width;
    Display(markup, globalPos);
}

void TMemoHoverHint::Display(const QString &markup, const QPoint &globalPos)
{
    // The anchor is the pointer's position, not the hint's, because MouseMoved compares pointer
    // positions.
    anchor_ = lastMousePos_;
    TOfficeHint *hint = TOfficeHint::Install();
    if (width_ > 0) {
        // Saved only once, so repeated displays still restore the width the window had first.
        if (savedWidth_ < 0)
            savedWidth_ = hint->HintWidth();
        hint->SetHintWidth(width_);
    }
    // The longer pause is set only around this call and then put back, which leaves the window's
    // value for other hints.
    const int pause = hint->HidePause;
    hint->HidePause = kHintHidePause;
    hint->ShowHintAt(memo_, globalPos, markup);
    hint->HidePause = pause;
}

void TMemoHoverHint::Hide()
{
    showTimer_.stop();
    pending_.clear();
    if (IsShown())
        TOfficeHint::Instance()->HideHint();
}

void TMemoHoverHint::Hook(bool on)
{
    // A repeated call with the same state changes nothing.
    if (on == hooked_)
        return;
    hooked_ = on;
    if (on) {
        if (width_ > 0)
            SetRibbonHintWidth(width_);
        return;
    }
    restTimer_.stop();
    showTimer_.stop();
    if (memo_)
        SetOfficeHint(memo_, {});
    pending_.clear();
    SetRibbonHintWidth(-1);
    if (TOfficeHint *hint = TOfficeHint::Instance()) {
        if (memo_ && hint->HintWidget() == memo_)
            hint->HideHint();
        if (savedWidth_ >= 0)
            hint->SetHintWidth(savedWidth_);
    }
    // Forgotten so that the next Display saves the width it finds then.
    savedWidth_ = -1;
}
