/*
 * Links one kind of item list, macros or messages, kept as records in TEEProm, to the item editor,
 * the list menu and the index spin field. The records are the store. RebuildAll recreates the
 * editor blocks and list entries from them, and StoreItem and StoreAllItems copy block texts back,
 * driven by a store timer after edits. The updating_ flag breaks the feedback loop while the list,
 * editor or field drives the others. Separate timers delay storing, change notification and
 * handing focus to the editor. Add, remove and move change the records first, then rebuild the
 * editor and restore collapse states. Loading replaces the records through TBlockFileReader.
 */
#include "command_reference/lists/MsgItems.h"

#include "command_editor/files/CommandTextFiles.h"
#include "command_editor/frame/EditFrame.h"
#include "foundation/Characters.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "project/EEProm.h"
#include "ui/CaptionFit.h"
#include "ui/MsgBox.h"
#include "ui/ShowWait.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"
#include "foundation/FlagScope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

// Static, so all instances share it. It keeps IndexChange from re-entering through its own
// SetValue calls.
bool TMsgItems::indexChangeGuard_ = false;

namespace {

// The hourglass for the length of an operation, restored on every path.
class THourglass {
public:
    // Only a GUI application gets the cursor. Setting it here and restoring it in the destructor
    // keeps the override stack balanced on every exit path.
    explicit THourglass(bool on) : on_(on && qobject_cast<QApplication *>(QCoreApplication::instance()))
    {
        if (on_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~THourglass()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;

private:
    bool on_;
};

// Items with an empty name are listed as "(No Name)".
QString CaptionOf(const QString &name) { return name.isEmpty() ? QStringLiteral("(No Name)") : name; }

void Restart(QTimer &timer, int interval)
{
    // Starts the full interval from now with the given length, so repeated events delay the tick.
    timer.stop();
    timer.setInterval(interval);
    timer.start();
}

} // namespace

std::function<bool()> &TMsgItems::InputHeld()
{
    // A replaceable test, returned by reference. By default it reports whether Shift, Ctrl, Alt or
    // a mouse button is held; CanFocusEditor waits while it is true.
    static std::function<bool()> held = [] {
        const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
        return (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0 ||
               (buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) != 0;
    };
    return held;
}

TMsgItems::TMsgItems(int kind, QWidget *editorPanel, QWidget *listPanel, TEditFrame *editor, TCommonAdvPolyMenu *list,
                     TKitSpinEdit *indexEdit, TEEProm &eeprom, TEditFields *fields)
    : kind_(kind == 1 ? 1 : 0), editorPanel_(editorPanel), listPanel_(listPanel), editor_(editor), list_(list),
      indexEdit_(indexEdit), eeprom_(eeprom), reader_(kind == 1 ? 1 : 0), fields_(fields)
{
    // The timers repeat. The change and store ticks stop themselves, and the focus timer stops
    // after its tick budget or on success.
    for (QTimer *t : {&focusTimer_, &changeTimer_, &storeTimer_})
        t->setSingleShot(false);
    connect(&focusTimer_, &QTimer::timeout, this, [this] { FocusTimerTick(); });
    connect(&changeTimer_, &QTimer::timeout, this, [this] { ChangeTimerTick(); });
    connect(&storeTimer_, &QTimer::timeout, this, [this] { StoreTimerTick(); });
    if (editor_) {
        editor_->OnCurrentItemChanged = [this](int n) { EditorItemChanged(n); };
        editor_->OnItemTextChanged = [this](int) { EditorTextChanged(); };
    }
    if (indexEdit_) {
        indexEdit_->SetRange(0, 0);
        indexEdit_->SetValue(0);
        indexEdit_->OnChange = TNotifyEvent([this](QObject *) { IndexChange(); });
        indexEdit_->OnUpClick = TNotifyEvent([this](QObject *) { IndexSpinClick(); });
        indexEdit_->OnDownClick = TNotifyEvent([this](QObject *) { IndexSpinClick(); });
        indexEdit_->OnKeyPress = TKeyPressEvent([this](QObject *, QChar &key) { IndexKeyPress(key); });
        indexEdit_->OnEnter = TNotifyEvent([this](QObject *) { arrowKeyDown_ = false; });
        indexEdit_->OnExit = TNotifyEvent([this](QObject *) { IndexCorrected(); });
        // Arrow keys in the line edit are tracked so that spins caused by keys do not move focus
        // to the editor.
        if (indexEdit_->LineEdit())
            indexEdit_->LineEdit()->installEventFilter(this);
        // Disabled until the list has items; UpdateIndexRange enables it.
        indexEdit_->setEnabled(false);
        // The registry keeps out-of-range numbers from the change handler;
        // while the list fills the field itself it stays out of the way.
        if (fields_)
            fields_->AddField(indexEdit_, &updating_, true);
    }
    if (list_) {
        list_->OnItemSelected = [this](TCommonAdvPolyMenu *, int n) { ListItemSelected(n); };
        list_->OnItemMoved = [this](TCommonAdvPolyMenu *, int from, int to, bool &allow) { ApplyMove(from, to, allow); };
        list_->OnDeleteKey = [this](TCommonAdvPolyMenu *) { RemoveItem(); };
    }
    // The connection is kept so the destructor can cut it; only entries into a panel from outside
    // trigger the handlers.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        focusChanged_ = connect(app, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            const auto inside = [](QWidget *panel, QWidget *w) {
                return panel && w && (panel == w || panel->isAncestorOf(w));
            };
            if (inside(editorPanel_, now) && !inside(editorPanel_, old))
                EditorPanelEnter();
            if (inside(listPanel_, now) && !inside(listPanel_, old))
                ListPanelEnter();
        });
}

TMsgItems::~TMsgItems()
{
    // Stops pending stores and change notices before the object goes.
    StopTimers();
    // The callbacks are cleared so that none of them calls into this object after it is gone.
    if (editor_) {
        editor_->OnCurrentItemChanged = nullptr;
        editor_->OnItemTextChanged = nullptr;
    }
    if (list_) {
        list_->OnItemSelected = nullptr;
        list_->OnItemMoved = nullptr;
        list_->OnDeleteKey = nullptr;
    }
    if (indexEdit_) {
        indexEdit_->OnChange = nullptr;
        indexEdit_->OnUpClick = nullptr;
        indexEdit_->OnDownClick = nullptr;
        indexEdit_->OnKeyPress = nullptr;
        indexEdit_->OnEnter = nullptr;
        indexEdit_->OnExit = nullptr;
        if (indexEdit_->LineEdit())
            indexEdit_->LineEdit()->removeEventFilter(this);
        // The registry outlives the lists and hands its saved handlers back
        // to the field when it goes: none of them may lead here any more.
        if (TEditFieldData *data = fields_ ? fields_->FindField(indexEdit_) : nullptr) {
            data->SuspendFlag = nullptr;
            data->SavedOnEnter = nullptr;
            data->SavedOnExit = nullptr;
            data->SavedOnChange = nullptr;
            data->SavedOnUpClick = nullptr;
            data->SavedOnDownClick = nullptr;
            data->SavedOnKeyPress = nullptr;
        }
    }
    disconnect(focusChanged_);
}

// A reference into the project, so changes go straight into its macro or message list.
std::vector<message_qkt52xx_t> &TMsgItems::Records() const { return kind_ == 1 ? eeprom_.messages : eeprom_.macros; }

// Without an IsProjectOpen callback the project counts as open.
bool TMsgItems::ProjectOpen() const { return !IsProjectOpen || IsProjectOpen(); }

// Only the change and store timers are stopped; a pending focus hand-over keeps running.
void TMsgItems::StopTimers()
{
    changeTimer_.stop();
    storeTimer_.stop();
}

TShowWait *TMsgItems::Wait()
{
    // A shared wait window is preferred. An own one is created lazily, only in a GUI application,
    // and the result may be null.
    if (TShowWait *wait = TShowWait::Instance())
        return wait;
    if (!ownWait_ && qobject_cast<QApplication *>(QCoreApplication::instance()))
        ownWait_ = std::make_unique<TShowWait>();
    return ownWait_.get();
}

// ------------------------------------------------------------ small views

void TMsgItems::UpdateListCaption()
{
    if (!listPanel_)
        return;
    listPanel_->setWindowTitle(ItemListCaption(kind_, GetCount()));
    KeepDockTitleWhole(listPanel_);
}

void TMsgItems::UpdateIndexRange()
{
    if (!indexEdit_)
        return;
    // The guard keeps the SetValue below from driving IndexChange.
    TFlagScope guard(updating_);
    const int n = GetCount();
    indexEdit_->SetRange(0, std::max(0, n - 1));
    // The field names the entry the list shows selected: after an add, a
    // removal or a move that is rarely the first one, and the list does not
    // tell the field again when its selection did not change.
    const int selected = GetSelectedIndex();
    // Example: 3 items with no selection show 0; with selection 2 they show 2.
    indexEdit_->SetValue(selected >= 0 && selected < n ? selected : 0);
    indexEdit_->setEnabled(n > 0);
}

bool TMsgItems::ShowProcessing(int64_t size)
{
    // Only sizes over 10000 get the wait window. The return tells whether it was shown.
    if (size <= 10000)
        return false;
    TShowWait *wait = Wait();
    if (!wait)
        return false;
    wait->Show(kind_ == 1 ? QStringLiteral("Processing text messages...") : QStringLiteral("Processing macros..."));
    return true;
}

void TMsgItems::HideProcessing()
{
    // Hides whichever wait window is shown, shared or own.
    for (TShowWait *wait : {TShowWait::Instance(), ownWait_.get()})
        if (wait && wait->IsShown())
            wait->Hide();
}

void TMsgItems::SetModified()
{
    // The project is marked modified at once; DataChanged follows ChangeInterval after the last
    // change, since each call restarts the timer.
    eeprom_.SetModified(true);
    Restart(changeTimer_, ChangeInterval);
}

void TMsgItems::ShowItem(int n)
{
    // Selects the entry, expands its block and scrolls the editor to its start.
    if (list_)
        list_->SelectItem(n, false);
    editor_->SetItemCollapsed(n, false, true);
    editor_->ScrollToItem(n, 0);
}

// Counts the list's entries when there is a list, else the records.
int TMsgItems::GetCount() const { return list_ ? list_->GetCount() : int(Records().size()); }

int TMsgItems::GetSelectedIndex() const { return list_ ? list_->GetSelectedIndex() : -1; }

// ------------------------------------------------------------ rebuilding and storing

void TMsgItems::RebuildAll(bool fillList, bool openBracket)
{
    // While a wait window is shown, the hourglass is left off.
    const bool busy = Wait() && Wait()->IsShown();
    THourglass cursor(!busy);
    TFlagScope guard(updating_);
    // A pending store must not write texts while blocks are replaced.
    StopTimers();
    if (list_)
        list_->SetUpdating(true);
    editor_->BeginItemsReload(openBracket);
    std::vector<message_qkt52xx_t> &records = Records();
    for (size_t j = 0; j < records.size(); ++j) {
        const QString name = ItemNameText(records[j]);
        const QString clean = SanitizeName(name);
        // Names that need cleaning are written back into the record in their cleaned form.
        if (clean != name)
            records[j].set_name(ItemNameBytes(clean));
        // One editor block per record, numbered by its position.
        editor_->AppendItemBlock(clean, int(j), records[j].text, records[j].code_page());
        if (fillList && list_)
            list_->AddItem(nullptr, CaptionOf(clean), QString(), int(j));
        KeepUserInterfaceAlive();
    }
    // Only the macro list, and only when the list is being filled, colours the start-up macro red.
    if (fillList && list_ && kind_ == 0) {
        const int startup = eeprom_.setup.startup_macro();
        if (startup >= 0 && list_->IsValidIndex(startup))
            list_->SetItemColor(startup, Qt::red);
    }
    editor_->ClearItems(true);
    editor_->EndItemsReload(busy);
    if (list_)
        list_->SetUpdating(false);
    UpdateListCaption();
    // The index range follows the list, which is complete by now.
    UpdateIndexRange();
}

void TMsgItems::RebuildAndCheck()
{
    StopTimers();
    // The size of the list decides whether the wait window appears.
    const int64_t size = kind_ == 1 ? eeprom_.GetMessagesSize(true) : eeprom_.GetMacrosSize(true);
    ShowProcessing(size);
    RebuildAll(true, true);
    HideProcessing();
    // After a rebuild the first item is selected and reported as the current one.
    SelectFirst();
    if (OnItemSelected)
        OnItemSelected(0);
    ShowSyntaxReport();
}

void TMsgItems::SelectFirst()
{
    if (!list_ || list_->GetCount() == 0)
        return;
    TFlagScope guard(updating_);
    list_->SelectItem(0, false);
}

void TMsgItems::ShowSyntaxReport()
{
    // Only macros get the syntax report.
    if (kind_ != 0)
        return;
    const QString summary = editor_->GetSyntaxErrorSummary();
    if (!summary.isEmpty())
        ShowMsgBox(QStringLiteral("Syntax errors found\f") + summary, MB_ICONEXCLAMATION,
                   QStringLiteral("ShowProjectSyntaxErrors"));
}

void TMsgItems::StoreItem(int n)
{
    if (!ProjectOpen())
        return;
    std::vector<message_qkt52xx_t> &records = Records();
    // No block n (a rebuild under way): the record keeps what it holds.
    if (n < 0 || n >= int(records.size()) || n >= int(editor_->Items().size()))
        return;
    records[size_t(n)].text = editor_->GetItemText(n);
    // The byte data is replaced only when the editor yields bytes for the block; otherwise the
    // record keeps its data.
    if (const std::optional<QByteArray> bytes = editor_->GetItemBytes(n))
        records[size_t(n)].data.assign(bytes->begin(), bytes->end());
}

void TMsgItems::StoreAllItems()
{
    if (!ProjectOpen())
        return;
    // Blocks and records out of step (a rebuild under way): nothing is
    // stored rather than texts into the wrong records.
    if (editor_->Items().size() != Records().size() || editor_->ItemsUpdating())
        return;
    for (int n = 0; n < int(Records().size()); ++n)
        StoreItem(n);
}

void TMsgItems::ClearAll()
{
    StopTimers();
    editor_->ClearItems(true);
    if (list_)
        list_->Clear(false);
    UpdateListCaption();
    UpdateIndexRange();
    if (OnItemSelected)
        OnItemSelected(0);
}

void TMsgItems::RestoreCollapsed(const std::vector<uint8_t> &collapsed)
{
    // Flagged blocks are collapsed one by one, and the entry is refreshed once at the end, only
    // when any block was collapsed.
    bool any = false;
    for (size_t j = 0; j < collapsed.size(); ++j) {
        if (collapsed[j]) {
            editor_->SetItemCollapsed(int(j), true, false);
            any = true;
        }
    }
    if (any)
        editor_->RefreshEntry();
}

// ------------------------------------------------------------ handlers

void TMsgItems::EditorItemChanged(int n)
{
    // The caret moved into block n. The list follows under updating_, so ListItemSelected only
    // sets the index field. The page is told in any case.
    if (!updating_ && list_) {
        TFlagScope guard(updating_);
        list_->SelectItem(n, false);
    }
    if (OnItemSelected)
        OnItemSelected(n);
}

void TMsgItems::EditorTextChanged()
{
    // Changes made while updating_ is set, such as rebuilds, count as neither edits nor stores.
    if (updating_)
        return;
    SetModified();
    Restart(storeTimer_, StoreInterval);
}

void TMsgItems::ListItemSelected(int n)
{
    // A selection made by this class itself only updates the field.
    if (updating_) {
        if (indexEdit_)
            indexEdit_->SetValue(n);
        return;
    }
    {
        TFlagScope guard(updating_);
        if (indexEdit_)
            indexEdit_->SetValue(n);
        // The focus timer hands focus to the editor once the user has let go of keys and buttons.
        StartFocusTimer();
        ShowItem(n);
    }
    // The caret may have been in that block already: the page's fields
    // follow the pick in any case.
    if (OnItemSelected)
        OnItemSelected(n);
}

void TMsgItems::IndexChange()
{
    if (indexChangeGuard_ || updating_ || !indexEdit_)
        return;
    TFlagScope guard(indexChangeGuard_);
    focusWanted_ = true;
    // An emptied field is ignored, so the user can clear it to type a new number.
    if (indexEdit_->Text().trimmed().isEmpty())
        return;
    int v = indexEdit_->Value();
    // Out-of-range numbers are clamped and written back. For example, with a maximum of 4, typing
    // 9 shows item 4.
    if (v < 0) {
        v = 0;
        indexEdit_->SetValue(0);
    } else if (v > indexEdit_->MaxValue()) {
        v = indexEdit_->MaxValue();
        indexEdit_->SetValue(v);
    }
    // ShowItem runs under updating_, so the list's selection event does not start a second focus
    // hand-over.
    TFlagScope updating(updating_);
    ShowItem(v);
}

void TMsgItems::IndexSpinClick()
{
    // Spins caused by held arrow keys keep focus in the field; only clicks on the arrows hand it
    // to the editor.
    if (arrowKeyDown_)
        return;
    focusWanted_ = true;
    StartFocusTimer();
}

void TMsgItems::IndexKeyPress(QChar key)
{
    // 13 and 10 are Enter.
    if (key == QChar(13) || key == QChar(10)) {
        // The registry hands over only a number typed since it last did;
        // one the list moved away from meanwhile is shown here.
        IndexCorrected();
        focusWanted_ = true;
        StartFocusTimer();
    } else if (key.isNull()) {
        // The registry swallowed an Enter after it corrected the number.
        IndexCorrected();
    }
}

void TMsgItems::IndexCorrected()
{
    if (updating_ || !indexEdit_ || !list_ || indexEdit_->Text().trimmed().isEmpty() || GetCount() == 0)
        return;
    // Re-runs IndexChange only when the field and the list's selection disagree.
    if (indexEdit_->Value() != list_->GetSelectedIndex())
        IndexChange();
}

void TMsgItems::EditorPanelEnter()
{
    if (!active_)
        return;
    QPointer<TMsgItems> self(this);
    // Posted so that it runs after the current focus change has finished.
    PostMainThreadCall([self] {
        // A click into the response or a hex view keeps its place there.
        if (self && self->editor_ && !self->editor_->GetFocusedMemo())
            self->editor_->FocusEntry();
    });
}

void TMsgItems::ListPanelEnter()
{
    if (!active_ || !list_ || !list_->List())
        return;
    const auto holds = [](QWidget *w) {
        QWidget *focus = QApplication::focusWidget();
        return w && focus && (w == focus || w->isAncestorOf(focus));
    };
    // Focus already in the list or the index field stays where it is.
    if (holds(list_->List()) || holds(indexEdit_))
        return;
    QPointer<TMsgItems> self(this);
    PostMainThreadCall([self] {
        if (self && self->list_ && self->list_->List())
            SafeSetFocus(self->list_->List());
    });
}

bool TMsgItems::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Any other key press clears the flag. The event is passed on, never consumed.
        arrowKeyDown_ = key == Qt::Key_Up || key == Qt::Key_Down;
    } else if (event->type() == QEvent::KeyRelease) {
        arrowKeyDown_ = false;
    }
    return QObject::eventFilter(watched, event);
}

bool TMsgItems::CanFocusEditor() const
{
    // The editor gets focus only after a user pick or a requested hand-over, and not while a
    // modifier or mouse button is held, as in a drag.
    const bool picked = (list_ && list_->SelectedByUser) || focusWanted_;
    return picked && !(InputHeld() && InputHeld()());
}

void TMsgItems::StartFocusTimer()
{
    // At most 10 ticks. After that the attempt is abandoned if input stays held.
    focusTicks_ = 10;
    Restart(focusTimer_, FocusInterval);
}

void TMsgItems::FocusTimerTick()
{
    if (CanFocusEditor()) {
        focusTimer_.stop();
        if (editorPanel_)
            SafeSetFocus(editorPanel_);
        editor_->FocusEntry();
        return;
    }
    if (--focusTicks_ <= 0)
        focusTimer_.stop();
}

void TMsgItems::ChangeTimerTick()
{
    // Stops itself, so each run of changes produces one DataChanged.
    changeTimer_.stop();
    eeprom_.DataChanged();
}

void TMsgItems::StoreTimerTick()
{
    storeTimer_.stop();
    // A rebuild replaces blocks and records: nothing is stored meanwhile.
    if (updating_ || editor_->ItemsUpdating())
        return;
    StoreAllItems();
    eeprom_.DataChanged();
}

// ------------------------------------------------------------ adding, removing, moving

void TMsgItems::AddItem()
{
    std::vector<message_qkt52xx_t> &records = Records();
    const int n = int(records.size());
    // 65535 items are the maximum, numbers 0 to 65534.
    if (n > kMaxItemNumber)
        return;
    message_qkt52xx_t record;
    record.set_item_number(uint16_t(n));
    record.set_code_page(uint16_t(GetAnsiCodePage()));
    {
        TFlagScope guard(updating_);
        // The block comes first; when the editor refuses it, no record or list entry is added.
        if (!editor_->AppendItemBlock(QString(), n, QString(), GetAnsiCodePage()))
            return;
        records.push_back(std::move(record));
        if (list_)
            list_->AddItem(nullptr, CaptionOf(QString()), QString(), n);
    }
    UpdateListCaption();
    UpdateIndexRange();
    editor_->ScrollToItem(n, 0);
    // When the list did not move to the new item by itself, the selection handler is run by hand
    // so the page follows.
    if (list_ && list_->GetSelectedIndex() != n)
        EditorItemChanged(n);
    editor_->FocusEntry();
    StoreAllItems();
    SetModified();
}

void TMsgItems::RemoveItem()
{
    if (!list_)
        return;
    // Pending edits are stored before any record goes, because the rebuild below recreates all
    // blocks from the records.
    StopTimers();
    StoreAllItems();
    // Collapse states are taken now and erased in step with the records, to be restored after the
    // rebuild.
    std::vector<uint8_t> collapsed = editor_->GetCollapsedStates();
    std::vector<message_qkt52xx_t> &records = Records();
    int s = list_->GetSelectedIndex();
    int startup = kind_ == 0 ? eeprom_.setup.startup_macro() : -1;
    // Keeps the records, collapse flags, start-up index and list entries in step for each removal.
    const auto eraseAt = [&](int j) {
        if (j < 0 || j >= int(records.size()))
            return;
        records.erase(records.begin() + j);
        if (j < int(collapsed.size()))
            collapsed.erase(collapsed.begin() + j);
        if (kind_ == 0)
            startup = StartupAfterRemoval(startup, j);
        list_->RemoveItem(j);
    };
    if (list_->TagMode && list_->GetTaggedCount() > 0) {
        if (ConfirmRemoveSelectedItems(ItemWord(), list_->GetTaggedCount()) != IDYES)
            return;
        list_->SetUpdating(true);
        TFlagScope guard(updating_);
        THourglass cursor(true);
        list_->SelectItem(0, false);
        // Removal runs backwards so that the indexes still to visit stay valid.
        for (int j = list_->GetCount() - 1; j >= 0; --j) {
            if (!list_->IsTagged(j))
                continue;
            eraseAt(j);
            // The selection moves down once for each removed item at or before it. Example: s = 3
            // with items 1 and 3 tagged ends at s = 1.
            if (j <= s)
                --s;
        }
        list_->TagMode = false;
        list_->SetUpdating(false);
    } else {
        if (s < 0)
            return;
        if (ConfirmRemoveItem(ItemWord()) != IDYES)
            return;
        TFlagScope guard(updating_);
        THourglass cursor(true);
        eraseAt(s);
        // After a single removal the previous item becomes the selection; -1 is raised to 0 below.
        --s;
    }
    if (kind_ == 0)
        eeprom_.setup.set_startup_macro(startup);
    // The list changed: the project must be saved, whatever follows.
    eeprom_.SetModified(true);
    s = std::max(s, 0);
    {
        TFlagScope guard(updating_);
        THourglass cursor(true);
        if (list_->IsValidIndex(s))
            list_->SelectItem(s, false);
        UpdateListCaption();
        // The list has already been updated by the removals, so only the editor is rebuilt.
        RebuildAll(false, true);
        RestoreCollapsed(collapsed);
        if (!records.empty())
            editor_->ScrollToItem(s, 0);
    }
    if (OnItemSelected)
        OnItemSelected(s);
    SetModified();
    if (OnItemsChanged)
        OnItemsChanged(this);
}

void TMsgItems::DeleteSelected()
{
    RemoveItem();
    StoreAllItems();
}

void TMsgItems::MoveItem(int from, int to)
{
    if (!list_)
        return;
    bool allow = true;
    const int selected = list_->GetSelectedIndex();
    // The list moves its entry first. When ApplyMove reports a refusal, the entry is moved back
    // under updating_.
    if (!list_->MoveSelectedItem(to, false))
        return;
    ApplyMove(from, to, allow);
    if (allow) {
        list_->RenumberItems();
    } else {
        TFlagScope guard(updating_);
        list_->MoveSelectedItem(selected, true);
    }
}

void TMsgItems::ApplyMove(int from, int to, bool &allow)
{
    std::vector<message_qkt52xx_t> &records = Records();
    // Also the list's move callback. A no-op or out-of-range move leaves allow untouched.
    if (from == to || from < 0 || to < 0 || from >= int(records.size()) || to >= int(records.size()))
        return;
    if (ConfirmMoveItem(ItemWord()) != IDYES) {
        allow = false;
        return;
    }
    THourglass cursor(true);
    StopTimers();
    // Texts are stored before reordering, because the editor is rebuilt from the records.
    StoreAllItems();
    int caretItem = -1, offset = 0;
    // The caret's item and offset travel with the move, so the caret returns to the same place in
    // its block.
    editor_->GetCaretItemPosition(caretItem, offset);
    std::vector<uint8_t> collapsed = editor_->GetCollapsedStates();
    int startup = kind_ == 0 ? eeprom_.setup.startup_macro() : -1;
    // Records, collapse flags, start-up macro and caret item are reordered together.
    ReorderForMove(records, collapsed, from, to, kind_ == 0 ? &startup : nullptr, caretItem);
    if (kind_ == 0)
        eeprom_.setup.set_startup_macro(startup);
    eeprom_.SetModified(true);
    if (list_) {
        list_->SetUpdating(true);
        {
            TFlagScope guard(updating_);
            list_->RenumberItems();
            list_->SelectItem(to, false);
        }
        list_->SetUpdating(false);
    }
    KeepUserInterfaceAlive();
    editor_->ClearItems(false);
    RebuildAll(false, false);
    RestoreCollapsed(collapsed);
    if (caretItem >= 0)
        editor_->ScrollToItem(caretItem, offset);
    SetModified();
    if (OnItemSelected)
        OnItemSelected(caretItem);
}

// ------------------------------------------------------------ start-up macro, names, code pages

int TMsgItems::GetStartupMacro() const { return kind_ == 0 ? eeprom_.setup.startup_macro() : -1; }

void TMsgItems::SetStartupMacro(int n)
{
    if (kind_ != 0)
        return;
    const int old = eeprom_.setup.startup_macro();
    // Numbers beyond the list are ignored. A negative number clears the start-up macro.
    if (n >= GetCount())
        return;
    // The old start-up entry loses its red before the new one gets it.
    if (list_ && old >= 0 && list_->IsValidIndex(old))
        list_->SetItemColor(old, Qt::black);
    if (n < 0) {
        eeprom_.setup.set_startup_macro(-1);
    } else {
        eeprom_.setup.set_startup_macro(n);
        if (list_)
            list_->SetItemColor(n, Qt::red);
    }
    SetModified();
}

QString TMsgItems::GetItemName(int n) const
{
    const std::vector<message_qkt52xx_t> &records = Records();
    // An empty list gives an empty name even when records remain.
    if (records.empty() || (list_ && list_->GetCount() == 0) || n < 0 || n >= int(records.size()))
        return QString();
    return ItemNameText(records[size_t(n)]);
}

QString TMsgItems::GetSelectedName() const { return list_ ? GetItemName(GetSelectedIndex()) : QString(); }

void TMsgItems::RenameItem(int n, const QString &name)
{
    // A name equal to the stored one, read back from the ANSI page, changes nothing.
    if (n < 0 || n >= GetCount() || n >= int(Records().size()) || name == GetItemName(n))
        return;
    const QString clean = SanitizeName(name);
    Records()[size_t(n)].set_name(ItemNameBytes(clean));
    if (list_)
        list_->SetItemCaption(n, CaptionOf(clean));
    editor_->SetItemName(n, clean);
    SetModified();
}

void TMsgItems::RenameSelected(const QString &name) { RenameItem(GetSelectedIndex(), name); }

int TMsgItems::GetSelectedCodePage() const
{
    const int s = GetSelectedIndex();
    if (s < 0 || s >= int(Records().size()))
        return 0;
    const int cp = Records()[size_t(s)].code_page();
    // Code page 0 on a record means the ANSI page.
    return cp == 0 ? GetAnsiCodePage() : cp;
}

void TMsgItems::SetSelectedCodePage(int codePage)
{
    const int s = GetSelectedIndex();
    if (s < 0 || s >= int(Records().size()) || !IsAcceptedItemCodePage(codePage))
        return;
    if (codePage != Records()[size_t(s)].code_page()) {
        Records()[size_t(s)].set_code_page(uint16_t(codePage));
        SetModified();
    }
    // The editor is updated even when the record already had that page.
    editor_->SetItemCodePage(s, codePage);
}

QString TMsgItems::GetNextItemText(bool restart, int &index)
{
    // textCursor_ keeps the position between calls; the enumeration runs over the editor's blocks.
    return NextItemText(
        int(editor_->Items().size()), [this](int n) { return editor_->GetItemDisplayText(n); }, textCursor_, restart,
        index);
}

// ------------------------------------------------------------ files

bool TMsgItems::CheckFileSize(const QString &fileName) const
{
    const QFileInfo info(fileName);
    // A missing file passes this check. Larger than the flash image is refused before any reading.
    if (info.exists() && info.size() > int64_t(TEEProm::MaxFlashSize)) {
        ShowMsgBox(QStringLiteral("Unable to load file\fFile is too large.\n\nFile name: %1").arg(EscapeHtml(fileName)),
                   MB_ICONHAND);
        return false;
    }
    return true;
}

void TMsgItems::LoadFromFile(const QString &fileName)
{
    // Clears anything left by an earlier load.
    reader_.Reset();
    QString name = fileName;
    if (name.isEmpty()) {
        if (editor_->OpenDialog)
            name = editor_->OpenDialog(LoadKind(), 0);
        KeepUserInterfaceAlive();
        if (name.isEmpty())
            return;
    }
    if (!CheckFileSize(name))
        return;
    StopTimers();
    ShowProcessing(QFileInfo(name).size());
    int encoding = 0;
    int64_t characters = 0;
    const bool ok = ReadTextFileLines(
        name, &encoding, &characters,
        [this](const QString &line, int index) {
            // Each line goes to the reader; a refusal ends the reading and makes ok false.
            const bool accepted = reader_.ReadLine(line, index);
            KeepUserInterfaceAlive();
            return accepted;
        },
        false);
    HideProcessing();
    if (!ok) {
        // Only the reader's error is shown here.
        if (!reader_.Error.isEmpty())
            ShowMsgBox(reader_.Error, MB_ICONHAND);
        reader_.Reset();
        return;
    }
    if (!reader_.Finished()) {
        ShowMsgBox(reader_.MissingTerminatorText(), MB_ICONHAND);
        reader_.Reset();
        return;
    }
    const QString plural = kind_ == 1 ? QStringLiteral("messages") : QStringLiteral("macros");
    const QString question = QStringLiteral("Replace all %1?\fLoading %1 from a file will erase all existing %1 before "
                                            "loading the new %1.\n\nAre you sure to load %1 now?")
                                 .arg(plural);
    // The question comes after the whole file has parsed, so a bad file never costs the current
    // list.
    if (ShowMsgBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        reader_.Reset();
        return;
    }
    Records() = std::move(reader_.Items);
    reader_.Reset();
    // Marked at once: a later failure must not lose the replaced list.
    eeprom_.SetModified(true);
    const bool busy = Wait() && Wait()->IsShown();
    THourglass cursor(!busy);
    // The editor and list are cleared and rebuilt from the new records.
    ClearAll();
    RebuildAll(true, true);
    HideProcessing();
    SelectFirst();
    if (OnItemSelected)
        OnItemSelected(0);
    StoreAllItems();
    SetModified();
    ShowSyntaxReport();
}

bool TMsgItems::ConfirmKeywordLines(bool startOnly, int onlyItem)
{
    const int count = int(editor_->Items().size());
    // Only the first item with a keyword line is asked about, and that answer decides. onlyItem
    // limits the check to one item.
    for (int n = 0; n < count; ++n) {
        if (onlyItem >= 0 && n != onlyItem)
            continue;
        QString keyword;
        if (FindKeywordLine(editor_->GetItemText(n), startOnly, keyword) < 0)
            continue;
        const QString text = QStringLiteral("Unable to load the file again\fThe text of %1 #%2 has a line starting with "
                                            "'%3'. A file with this line cannot be loaded or imported again.\n\nSave "
                                            "anyway?")
                                 .arg(ItemWord())
                                 .arg(n)
                                 .arg(EscapeHtml(keyword));
        return ShowMsgBox(text, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
    }
    return true;
}

void TMsgItems::SaveAsText()
{
    // A whole-list file is refused on any keyword line, end keywords included.
    if (!ConfirmKeywordLines(false, -1))
        return;
    editor_->SaveMemoToFile(editor_->EntryAM(), QString(), true, LoadKind());
}

void TMsgItems::ExportSelected()
{
    const int s = GetSelectedIndex();
    if (s < 0 || s >= int(editor_->Items().size()))
        return;
    // An exported single item needs only the start keywords checked.
    if (!ConfirmKeywordLines(true, s))
        return;
    editor_->SetTempEditorText(editor_->GetItemText(s));
    editor_->SaveTempEditorToFile(ImportKind());
}

void TMsgItems::ImportTextFile(const QStringList &droppedFiles)
{
    std::vector<message_qkt52xx_t> &records = Records();
    const int n = int(records.size());
    if (n > kMaxItemNumber)
        return;
    QString name;
    if (!droppedFiles.isEmpty())
        name = AcceptDroppedFile ? AcceptDroppedFile(ImportKind(), droppedFiles) : droppedFiles.first();
    else if (editor_->OpenDialog)
        name = editor_->OpenDialog(ImportKind(), 0);
    KeepUserInterfaceAlive();
    if (name.isEmpty() || !CheckFileSize(name))
        return;
    QString text;
    int encoding = 0;
    int64_t characters = 0;
    QString error;
    const bool ok = ReadTextFileLines(
        name, &encoding, &characters,
        [&](const QString &line, int index) {
            // Each line must pass the plain command check; a false return stops the reading.
            if (!CheckPlainCommandText(line, index))
                return false;
            // The same text limit as the block reader. The error is kept for display after the
            // reading ends.
            if (text.size() + line.size() > kMaxItemTextLength) {
                error = QStringLiteral("Unable to load file\fError on line #%1:\n\nItem text is too long, only %2 "
                                       "characters allowed.")
                            .arg(index + 1)
                            .arg(kMaxItemTextLength);
                return false;
            }
            text += line;
            text += QLatin1String("\r\n");
            return true;
        },
        false);
    if (!ok) {
        if (!error.isEmpty())
            ShowMsgBox(error, MB_ICONHAND);
        return;
    }
    message_qkt52xx_t record;
    record.set_item_number(uint16_t(n));
    // The last line's CR LF is dropped, as in the block reader.
    record.text = StripFinalLineBreak(text);
    const QString body = record.text;
    {
        TFlagScope guard(updating_);
        // The block comes first; when the editor refuses it, nothing is added.
        if (!editor_->AppendItemBlock(QString(), n, body, GetAnsiCodePage()))
            return;
        records.push_back(std::move(record));
        if (list_)
            list_->AddItem(nullptr, CaptionOf(QString()), QString(), n);
    }
    UpdateListCaption();
    UpdateIndexRange();
    editor_->ScrollToItem(n, 0);
    if (list_ && list_->GetSelectedIndex() != n)
        EditorItemChanged(n);
    editor_->FocusEntry();
    SetModified();
    StoreAllItems();
}
