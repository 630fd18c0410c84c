// The hover hint: when the mouse rests over a command of the entry editor,
// the command's name and parameters show in the program's hint window below
// it, through the shared hover hint (built 200 ms after the mouse came to
// rest, shown 200 ms later unless a modifier key is held).
#include "command_editor/frame/EditFrame.h"

#include "command_editor/editing/MemoHoverHint.h"
#include "ui/kit/OfficeHint.h"
#include "ui/kit/RichHint.h"
#include "ui/memo/SyntaxMemo.h"

#include <QGuiApplication>

#include <cstdlib>

void TEditFrame::InstallHoverHint()
{
    hover_ = new TMemoHoverHint(entryAM_, this);
    hover_->OnRest = [this] { CmdHintTimerTimer(); };
    // Automatic help opens the page beside the editor: the typing stays here.
    hover_->OnBeforeShow = [this] {
        if (!helpTitle_.isEmpty() && HelpServiceBound() && assist_)
            assist_->ShowHelpTopic(helpTitle_, true);
    };
    hover_->KeyboardModifiers = [this] {
        return KeyboardModifiers ? KeyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
    };
}

QTimer &TEditFrame::CmdHintTimer() { return hover_->RestTimer(); }

QTimer &TEditFrame::FakeCursorTimer() { return hover_->ShowTimer(); }

QPoint TEditFrame::HintPos() const { return hover_ ? hover_->HintPos() : QPoint(); }

void TEditFrame::EntryAMMouseMove(Qt::KeyboardModifiers modifiers, const QPoint &globalPos)
{
    if (modifiers & (Qt::AltModifier | Qt::ControlModifier))
        return;
    hover_->MouseMoved(globalPos);
}

void TEditFrame::CmdHintTimerTimer()
{
    hover_->RestTimer().stop();
    helpTitle_.clear();
    if (!assist_ || !entryAM_->hasFocus() || IsPopupOpen())
        return;
    try {
        // The mouse must be over a character: within one character width
        // and one line of the place where that character is drawn.
        const QPoint local = entryAM_->viewport()->mapFromGlobal(hover_->LastMousePos());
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
    hover_->Prepare(hint, QPoint(x + 2, y + 5), width + 16);
}

void TEditFrame::HookShowHint(bool on)
{
    hover_->Hook(on);
    if (!on)
        lastHint_ = {-1, 0, -1};
}
