// The hover hint: when the mouse rests over a command of the entry editor,
// the command's name and parameters show in the program's hint window below
// it. The hint is built 200 ms after the mouse came to rest and shown 200 ms
// later, unless a modifier key is held. The pointer is never moved: the
// prepared hint is shown where it belongs.
#include "command_editor/frame/EditFrame.h"

#include "foundation/PostedCall.h"
#include "ui/kit/OfficeHint.h"
#include "ui/kit/RichHint.h"
#include "ui/memo/SyntaxMemo.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

constexpr int kHintHidePause = 15000;

} // namespace

void TEditFrame::EntryAMMouseMove(Qt::KeyboardModifiers modifiers, const QPoint &globalPos)
{
    if (modifiers & (Qt::AltModifier | Qt::ControlModifier))
        return;
    lastMousePos_ = globalPos;
    if (std::abs(globalPos.x() - hintCursorPos_.x()) > 5 || std::abs(globalPos.y() - hintCursorPos_.y()) > 5) {
        fakeCursorTimer_.stop();
        if (TOfficeHint *hint = TOfficeHint::Instance(); hint && hint->HintWidget() == entryAM_)
            hint->HideHint();
    }
    RestartCmdHintTimer();
}

void TEditFrame::RestartCmdHintTimer()
{
    if (skipHintRestart_) {
        skipHintRestart_ = false;
        return;
    }
    cmdHintTimer_.start(200);
}

void TEditFrame::CmdHintTimerTimer()
{
    cmdHintTimer_.stop();
    helpTitle_.clear();
    if (!assist_ || !entryAM_->hasFocus() || IsPopupOpen())
        return;
    try {
        // The mouse must be over a character: within one character width
        // and one line of the place where that character is drawn.
        const QPoint local = entryAM_->viewport()->mapFromGlobal(lastMousePos_);
        const long byte = long(entryAM_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE,
                                                       (unsigned long)local.x(), long(local.y())));
        if (byte < 0)
            return;
        const int p = entryAM_->PosOfByte(int(byte));
        if (p < 0 || p >= entryAM_->TextLength())
            return;
        const QString ch = entryAM_->TextRange(p, 1);
        if (ch.isEmpty() || ch[0] == u'\r' || ch[0] == u'\n')
            return;
        const int cx = int(entryAM_->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte));
        const int cy = int(entryAM_->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte));
        const int charWidth = entryAM_->TextWidth(QsciScintillaBase::STYLE_DEFAULT, QStringLiteral("W"));
        const int lineHeight = int(entryAM_->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        if (std::abs(local.x() - cx) > std::max(charWidth, 1) || local.y() < cy - lineHeight ||
            local.y() > cy + lineHeight)
            return;

        // A command in another item is located in that item, which is
        // current only for the moment.
        const int savedItem = currentItem_;
        const int savedBodyStart = currentBodyStart_;
        const std::vector<uint8_t> savedBytes = entryBytes_;
        const int n = pageKind_ != em_commands ? ItemIndexAtPos(p) : -1;
        const bool switched = n >= 0 && n != currentItem_;
        if (switched)
            SelectItem(n, false);
        GetEntryBytes();
        LocateCommandsAtCaret(true, -1, p, false);
        const bool same = locatedTextStart_ == lastHint_.start && locatedTextLength_ == lastHint_.length &&
                          currentItem_ == lastHint_.item;
        const bool found = locatedByteCount_ > 0 && locatedTextLength_ > 0;
        lastHint_ = {locatedTextStart_, locatedTextLength_, currentItem_};
        const int textStart = locatedTextStart_;
        QByteArray located;
        if (!same && found) {
            if (const QByteArray *b = GetLocatedCommandBytes())
                located = *b;
        }
        locatedTextLength_ = 0;
        if (!same && !located.isEmpty()) {
            const std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t *>(located.constData()),
                                             reinterpret_cast<const uint8_t *>(located.constData()) + located.size());
            int width = 0;
            bool notACommand = false;
            ++hintBuildCount_;
            const QString hint = assist_->GetCommandHint(&bytes, width, notACommand, false);
            if (!hint.isEmpty() && entryAM_->hasFocus()) {
                if (assist_->AutoHelp())
                    helpTitle_ = assist_->GetHelpTitle(&bytes);
                ShowCommandHint(hint, textStart, width);
            } else {
                SetOfficeHint(entryAM_, {});
            }
        }
        if (switched) {
            currentItem_ = savedItem;
            currentBodyStart_ = savedBodyStart;
            entryBytes_ = savedBytes;
        }
    } catch (const std::exception &e) {
        ReportInternalError(e);
    }
}

void TEditFrame::ShowCommandHint(const QString &hint, int textStart, int width)
{
    int x = 0, y = 0;
    assist_->GetPopupPosition(textStart, x, y);
    hintPos_ = QPoint(x + 2, y + 5);
    pendingHint_ = hint;
    hintWidth_ = width + 16;
    SetRibbonHintWidth(hintWidth_);
    if (TOfficeHint *officeHint = TOfficeHint::Instance(); officeHint && officeHint->HintWidget() == entryAM_)
        officeHint->HideHint();
    fakeCursorTimer_.start(200);
}

void TEditFrame::FakeCursorTimerTimer()
{
    const Qt::KeyboardModifiers mods =
        KeyboardModifiers ? KeyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
    // A held modifier key delays the showing; the timer tries again.
    if (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    fakeCursorTimer_.stop();
    if (!helpTitle_.isEmpty() && HelpServiceBound() && assist_)
        assist_->ShowHelpTopic(helpTitle_, false);
    if (pendingHint_.isEmpty() || !entryAM_->hasFocus())
        return;
    hintCursorPos_ = lastMousePos_;
    TOfficeHint *hint = TOfficeHint::Install();
    if (hintWidth_ > 0) {
        if (savedOfficeHintWidth_ < 0)
            savedOfficeHintWidth_ = hint->HintWidth();
        hint->SetHintWidth(hintWidth_);
    }
    const int pause = hint->HidePause;
    hint->HidePause = kHintHidePause;
    hint->ShowHintAt(entryAM_, hintPos_, pendingHint_);
    hint->HidePause = pause;
}

void TEditFrame::HookShowHint(bool on)
{
    if (on == hintHooked_)
        return;
    hintHooked_ = on;
    if (on) {
        if (hintWidth_ > 0)
            SetRibbonHintWidth(hintWidth_);
        return;
    }
    cmdHintTimer_.stop();
    fakeCursorTimer_.stop();
    SetOfficeHint(entryAM_, {});
    pendingHint_.clear();
    lastHint_ = {-1, 0, -1};
    SetRibbonHintWidth(-1);
    if (TOfficeHint *hint = TOfficeHint::Instance()) {
        if (hint->HintWidget() == entryAM_)
            hint->HideHint();
        if (savedOfficeHintWidth_ >= 0)
            hint->SetHintWidth(savedOfficeHintWidth_);
    }
    savedOfficeHintWidth_ = -1;
}
