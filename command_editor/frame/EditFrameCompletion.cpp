// Completion and command help: the frame's side of the commands pop-up. The
// pop-up opens on the command at the caret (or with the list of all
// commands), and what the user builds there replaces that command in one
// undo step. While the pop-up is open the entry editor takes no keys.
#include "command_editor/frame/EditFrame.h"

#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "foundation/ProgramOptions.h"
#include "ui/Styles.h"
#include "ui/WindowProcHook.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"
#include "ui/kit/RichHint.h"
#include "command_editor/schemes/Scheme.h"
#include "command_editor/services/HintTemplate.h"

#include <QAction>
#include <QMenu>

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

void TEditFrame::BindCommandPopup()
{
    TCommandAssistSetup setup;
    setup.Editor = this;
    setup.OnPopupClosed = [this](const QString &text) { ParamPopupClosed(text); };
    setup.UiFontSize = GetStyleFontSize();
    assist_ = MakeCommandAssist(setup);
    if (pageKind_ != em_messages)
        autoHelpEnabled_ = ReadProgramOptionBool(QStringLiteral("AutoHelpShow"));
    else
        autoHelpEnabled_ = false;
    if (assist_)
        assist_->SetAutoHelp(autoHelpEnabled_);
    PopupOpenState = [this] { return assist_ && assist_->PopupOpen(); };
    // The commands button offers the completion where there is a pop-up to
    // open; the message page has no completion at all.
    paramAGB_->setVisible(assist_ && assist_->HasPopup() && pageKind_ != em_messages);
    connect(paramAGB_, &QAbstractButton::clicked, this, &TEditFrame::ParamCompletionAExecute,
            Qt::UniqueConnection);
}

// The pop-up is one for the whole program: a frame that goes while it shows
// its lookup closes it first, so that no event of the pop-up reaches a freed
// lookup or frame.
void TEditFrame::ReleaseCommandPopup()
{
    if (assist_)
        assist_->Release();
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
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyRelease) {
        // The wait restarts with every printable key and runs out 2 s
        // after the last one.
        if (self->printableKey_ && !key->isAutoRepeat())
            self->autoParmTimer_.start(2000);
        return;
    }
    if (type == QEvent::KeyPress) {
        // A blank, a control character or a key without text ends the wait.
        self->printableKey_ = !key->text().isEmpty() && key->text().at(0).unicode() > 32;
        if (!self->printableKey_)
            self->autoParmTimer_.stop();
    }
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
    if (completion && self->pageKind_ != em_messages && self->assist_ && self->assist_->HasPopup())
        self->ParamCompletionAExecute();
    else if (help)
        self->GetCommandHelpAExecute();
}

void TEditFrame::ParamCompletionAExecute()
{
    autoParmTimer_.stop();
    if (!assist_ || pageKind_ == em_messages || IsPopupOpen())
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
    assist_->SetCodePage(pageKind_ == em_commands ? entryCodePage_ : GetItemCodePage(currentItem_));
    if (completionTextLength_ > 0)
        assist_->ShowCompletion(&completionBytes_, completionTextStart_, true, true);
    else
        assist_->ShowCompletion(nullptr, -1, true, true);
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
    if (pageKind_ == em_messages || !assist_)
        return;
    // With the pop-up open, F1 concerns its entry, not the caret's command.
    if (assist_->ShowPopupItemHelp())
        return;
    QString title = GetCaretHelpTitle();
    if (title.isEmpty())
        title = QStringLiteral("Command Overview");
    assist_->ShowHelpTopic(title, false);
}

QString TEditFrame::GetCaretHelpTitle()
{
    if (!assist_)
        return QString();
    GetEntryBytes();
    LocateCommandsAtCaret(true, -1, -1, false);
    const QByteArray *located = locatedTextLength_ > 0 ? GetLocatedCommandBytes() : nullptr;
    locatedTextLength_ = 0;
    if (located == nullptr || located->isEmpty())
        return assist_->GetHelpTitle(nullptr);
    const std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t *>(located->constData()),
                                     reinterpret_cast<const uint8_t *>(located->constData()) + located->size());
    return assist_->GetHelpTitle(&bytes);
}

bool &TEditFrame::HelpServiceBound()
{
    static bool bound = false;
    return bound;
}

// ------------------------------------------------------------ automatic completion

void TEditFrame::AutoParmTimerTimer()
{
    autoParmTimer_.stop();
    try {
        if (IsPopupOpen() || !autoParmEnabled_ || pageKind_ == em_messages || !assist_ || !assist_->HasPopup())
            return;
        const int caret = entryAM_->CaretPos();
        const int p = std::max(0, caret - 1);
        // Of the ranges that hold p, the one that starts last decides.
        const TUserRange *at = nullptr;
        for (const TUserRange &r : entryAM_->UserRanges()) {
            if (r.start <= p && p < r.end && (at == nullptr || r.start >= at->start))
                at = &r;
        }
        if (at == nullptr || at->style != FindUserStyle(QStringLiteral("ErrorStyle")))
            return;
        const int length = at->end - at->start;
        if (offeredErrorPos_ >= 0 && p >= offeredErrorPos_ && p <= offeredErrorPos_ + length)
            return;
        // The caret just before the next command belongs to the erroneous
        // one before it.
        if (length > 1 && at->end == p + 1 && entryAM_->TextRange(caret, 2) == QStringLiteral("\\i"))
            entryAM_->SetCaretPos(caret - 1);
        CancelOfficeHint();
        ParamCompletionAExecute();
        offeredErrorPos_ = completionTextLength_ > 0 ? completionTextStart_ : -1;
    } catch (const std::exception &e) {
        ReportInternalError(e);
    }
}

void TEditFrame::AutoParmMIClick()
{
    autoParmEnabled_ = !autoParmEnabled_;
    autoParmMI_->setChecked(autoParmEnabled_);
    WriteProgramOptionInt(QStringLiteral("AutoParmShow"), autoParmEnabled_ ? 1 : 0);
    if (!autoParmEnabled_)
        autoParmTimer_.stop();
}

void TEditFrame::AutoHelpMIClick()
{
    autoHelpEnabled_ = !autoHelpEnabled_;
    autoHelpMI_->setChecked(autoHelpEnabled_);
    WriteProgramOptionInt(QStringLiteral("AutoHelpShow"), autoHelpEnabled_ ? 1 : 0);
    if (assist_)
        assist_->SetAutoHelp(autoHelpEnabled_);
}

void TEditFrame::InstallCompletionServices()
{
    autoParmTimer_.setSingleShot(true);
    autoParmTimer_.setInterval(2000);
    connect(&autoParmTimer_, &QTimer::timeout, this, [this] { AutoParmTimerTimer(); });
    InstallHoverHint();
    entryAM_->viewport()->setMouseTracking(true);

    // The actions carry the keys the menus show; the entry editor's key
    // hook runs them first, so they never fire twice.
    paramCompletionA_ = new QAction(tr("&Open Parameter Completion"), this);
    paramCompletionA_->setObjectName(QStringLiteral("ParamCompletionA"));
    paramCompletionA_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    paramCompletionA_->setShortcutContext(Qt::WidgetShortcut);
    connect(paramCompletionA_, &QAction::triggered, this, [this] { ParamCompletionAExecute(); });
    getCommandHelpA_ = new QAction(tr("&Get Command Help"), this);
    getCommandHelpA_->setObjectName(QStringLiteral("GetCommandHelpA"));
    getCommandHelpA_->setShortcut(QKeySequence(Qt::Key_F1));
    getCommandHelpA_->setShortcutContext(Qt::WidgetShortcut);
    connect(getCommandHelpA_, &QAction::triggered, this, [this] { GetCommandHelpAExecute(); });
    autoParmMI_ = new QAction(tr("&Auto Parameter Completion"), this);
    autoParmMI_->setObjectName(QStringLiteral("AutoParmMI"));
    autoParmMI_->setCheckable(true);
    connect(autoParmMI_, &QAction::triggered, this, [this] { AutoParmMIClick(); });
    autoHelpMI_ = new QAction(tr("Auto &Help Open"), this);
    autoHelpMI_->setObjectName(QStringLiteral("AutoHelpMI"));
    autoHelpMI_->setCheckable(true);
    connect(autoHelpMI_, &QAction::triggered, this, [this] { AutoHelpMIClick(); });

    autoCompleteAPM_ = new QMenu(this);
    autoCompleteAPM_->setObjectName(QStringLiteral("AutoCompleteAPM"));
    for (QAction *a : {paramCompletionA_, getCommandHelpA_})
        a->setShortcutVisibleInContextMenu(true);
    autoCompleteAPM_->addAction(paramCompletionA_);
    autoCompleteAPM_->addAction(getCommandHelpA_);
    autoCompleteAPM_->addSeparator();
    autoCompleteAPM_->addAction(autoParmMI_);
    autoCompleteAPM_->addAction(autoHelpMI_);
    connect(autoCompleteAPM_, &QMenu::aboutToShow, this, [this] {
        if (TSyntaxMemo *memo = FindMemo())
            memo->ResetSearchMarks();
        UpdateCompletionItems();
    });
    paramAGB_->SetDropDownMenu(autoCompleteAPM_);
    paramAGB_->SetDropDownSplit(true);
    UpdateCompletionItems();

    // Entering the editor with the automatic help on: the window may say
    // so once, beside the parameter button.
    connect(entryAM_, &TSyntaxMemo::FocusEntered, this, [this] {
        if (!OnPopupRequest || !autoHelpEnabled_ || !paramAGB_)
            return;
        const QPoint corner = paramAGB_->mapToGlobal(QPoint(paramAGB_->width(), paramAGB_->height()));
        OnPopupRequest(this, corner - QPoint(ScaleToFormDpi(this, 8), 0));
    });
}

void TEditFrame::UpdateCompletionItems()
{
    if (!autoCompleteAPM_)
        return;
    const bool completion = pageKind_ != em_messages && assist_ && assist_->HasPopup();
    paramCompletionA_->setVisible(completion);
    paramCompletionA_->setEnabled(completion && !IsPopupOpen());
    getCommandHelpA_->setVisible(pageKind_ != em_messages && HelpServiceBound());
    autoParmMI_->setVisible(completion);
    autoParmMI_->setChecked(autoParmEnabled_);
    autoHelpMI_->setChecked(autoHelpEnabled_);
}

// ------------------------------------------------------------ control-sequence hints

void TEditFrame::InsertHintText(const QString &templateText)
{
    const THintInsert insert = BuildHintInsert(templateText);
    if (insert.text.isEmpty())
        return;
    const int p = entryAM_->CaretPos();
    // The same rules as typing: never into a header or end line.
    QString checked = insert.text;
    bool accept = entryAM_->CanInsertAt(p) && !entryAM_->isReadOnly();
    if (accept)
        EntryAMBeforeInsert(p, checked, accept);
    if (!accept)
        return;
    entryAM_->ClearSelection();
    entryAM_->BeginUndoGroup();
    entryAM_->InsertText(p, insert.text);
    entryAM_->EndUndoGroup();
    entryAM_->SetCaretPos(p + int(insert.text.size()));
    if (insert.selStart >= 0 && insert.selLength > 0)
        entryAM_->SetSelection(p + insert.selStart, insert.selLength);
    SetEntryFocus();
}
