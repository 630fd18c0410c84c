// Completion and command help: the frame's side of the commands pop-up. The
// pop-up opens on the command at the caret (or with the list of all
// commands), and what the user builds there replaces that command in one
// undo step. While the pop-up is open the entry editor takes no keys.
#include "command_editor/frame/EditFrame.h"

#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "foundation/MyRegistry.h"
#include "ui/Styles.h"
#include "ui/WindowProcHook.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

void TEditFrame::BindCommandPopup()
{
    THTMLPopup *popup = GetHTMLPopup();
    BindParamLookup(*paramLookup_, popup, this);
    paramLookup_->OnPopupClosed = [this](const QString &text) { ParamPopupClosed(text); };
    paramLookup_->UiFontSize = GetStyleFontSize();
    if (pageKind_ != em_messages)
        autoHelpEnabled_ = TMyRegistry().ReadInteger(QStringLiteral("AutoHelpShow"), 1,
                                                     QStringLiteral("ProgramOptions")) != 0;
    else
        autoHelpEnabled_ = false;
    paramLookup_->SetAutoHelp(autoHelpEnabled_);
    PopupOpenState = [this] { return paramLookup_ && paramLookup_->PopupOpen; };
    // The commands button offers the completion where there is a pop-up to
    // open; the message page has no completion at all.
    paramAGB_->setVisible(popup != nullptr && pageKind_ != em_messages);
    connect(paramAGB_, &QAbstractButton::clicked, this, &TEditFrame::ParamCompletionAExecute,
            Qt::UniqueConnection);
}

// The pop-up is one for the whole program: a frame that goes while it shows
// its lookup closes it first, so that no event of the pop-up reaches a freed
// lookup or frame.
void TEditFrame::ReleaseCommandPopup()
{
    if (!paramLookup_)
        return;
    paramLookup_->OnPopupClosed = nullptr;
    if (paramLookup_->PopupOpen && paramLookup_->Popup) {
        paramLookup_->Popup->SetEvents({});
        paramLookup_->Popup->ClosePopup();
    }
    paramLookup_->PopupOpen = false;
}

void TEditFrame::EntryKeyHook(void *context, QWidget *control, QEvent *event, bool &handled)
{
    (void)control;
    auto *self = static_cast<TEditFrame *>(context);
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return;
    // Keys typed while the pop-up is open never reach the text.
    if (self->IsPopupOpen()) {
        handled = true;
        return;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return;
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool completion = key->key() == Qt::Key_Space && mods == Qt::ControlModifier;
    const bool help = key->key() == Qt::Key_F1 && mods == Qt::NoModifier;
    if (!completion && !help)
        return;
    handled = true;
    if (type == QEvent::ShortcutOverride) {
        // Claimed here, so that no shortcut of the window takes the key.
        event->accept();
        return;
    }
    if (completion && self->pageKind_ != em_messages && self->paramLookup_ && self->paramLookup_->Popup)
        self->ParamCompletionAExecute();
    else if (help)
        self->GetCommandHelpAExecute();
}

void TEditFrame::ParamCompletionAExecute()
{
    if (!paramLookup_ || pageKind_ == em_messages || IsPopupOpen())
        return;
    const int caret = entryAM_->CaretPos();
    entryAM_->ClearSelection();
    entryAM_->SetCaretPos(caret);
    entryAM_->ResetSearchMarks();

    // The located bytes come from the entry's compile, which must be
    // current for the text the user sees.
    GetEntryBytes();
    completionTextStart_ = -1;
    completionTextLength_ = 0;
    completionBytes_.clear();
    LocateCommandsAtCaret(false, -1, -1, false);
    const QByteArray *located = GetLocatedCommandBytes();
    if (located != nullptr && !located->isEmpty()) {
        completionTextStart_ = locatedTextStart_;
        completionTextLength_ = locatedTextLength_;
        completionBytes_.assign(reinterpret_cast<const uint8_t *>(located->constData()),
                                reinterpret_cast<const uint8_t *>(located->constData()) + located->size());
    }
    paramLookup_->CodePage = pageKind_ == em_commands ? entryCodePage_ : GetItemCodePage(currentItem_);
    if (completionTextLength_ > 0)
        paramLookup_->ShowCompletion(&completionBytes_, completionTextStart_, true, true);
    else
        paramLookup_->ShowCompletion(nullptr, -1, true, true);
}

void TEditFrame::ParamPopupClosed(const QString &text)
{
    // The double click that chose an entry must not land in the text.
    popupCloseTimer_.start();
    if (text.isEmpty()) {
        RemoveCommandHighlight();
        completionTextLength_ = 0;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    entryAM_->BeginUndoGroup();
    if (completionTextLength_ > 0) {
        RemoveCommandHighlight();
        const int length = entryAM_->TextLength();
        const int start = std::clamp(completionTextStart_, 0, length);
        const int count = std::clamp(completionTextLength_, 0, length - start);
        programTextChange_ = true;
        entryAM_->SetCaretPos(start);
        entryAM_->DeleteText(start, count);
    }
    programTextChange_ = false;
    const int at = entryAM_->CaretPos();
    entryAM_->InsertText(at, text);
    const int after = at + int(text.size());
    entryAM_->SetCaretPos(after);
    // The new command ends its line unless white space follows anyway.
    const QString next = entryAM_->TextRange(after, 1);
    if (next.isEmpty() || (next[0] != u' ' && next[0] != u'\r' && next[0] != u'\n'))
        entryAM_->InsertText(after, QStringLiteral("\n"));
    entryAM_->EndUndoGroup();
    completionTextLength_ = 0;
}

void TEditFrame::GetCommandHelpAExecute()
{
    if (pageKind_ == em_messages || !paramLookup_)
        return;
    // With the pop-up open, F1 concerns its entry, not the caret's command.
    if (paramLookup_->ShowPopupItemHelp())
        return;
    GetEntryBytes();
    LocateCommandsAtCaret(true, -1, -1, false);
    QString title;
    const QByteArray *located = locatedTextLength_ > 0 ? GetLocatedCommandBytes() : nullptr;
    if (located != nullptr && !located->isEmpty()) {
        const std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t *>(located->constData()),
                                         reinterpret_cast<const uint8_t *>(located->constData()) + located->size());
        title = paramLookup_->GetHelpTitle(&bytes);
    }
    if (title.isEmpty())
        title = QStringLiteral("Command Overview");
    paramLookup_->ShowHelpTopic(title, false);
}
