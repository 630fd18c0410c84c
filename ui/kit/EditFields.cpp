/*
 * Registers edit, spin edit and glow button controls, swaps their event handlers for the
 * registry's own, and forwards each event to the handler the form had saved. AddField records each
 * control once in fields_, keyed by address, with its kind, its saved handlers, a suspend flag and
 * whether commits wait until the field is left. For spin edits the record tracks the last in-range
 * value and the committed one. SpinChange marks a change, CommitSpinValue passes it on to the
 * form's change handler, and entering, Enter, leaving and the spin buttons correct or clamp
 * out-of-range values first. The destructor gives each live control its saved handlers back.
 */
#include "ui/kit/EditFields.h"

#include "ui/kit/GlowButton.h"
#include "ui/kit/KitBase.h"
#include "ui/kit/SpinEdit.h"

#include <algorithm>

namespace {

// Returns 2 for the spin edit classes, 1 for the edit classes, 3 for the glow button and 0 for any
// other class, which AddField then skips.
int KindOf(const QObject *control)
{
    // The exact class: a class derived under another name is not taken.
    static const std::pair<const char *, int> accepted[] = {
        {"TKitSpinEdit", 2}, {"TAdvOfficeSpinEdit", 2}, {"TKitEdit", 1}, {"TAdvOfficeEdit", 1}, {"TGlowButton", 3}};
    const QByteArray name = control->metaObject()->className();
    for (const auto &[cls, kind] : accepted)
        if (name == cls)
            return kind;
    return 0;
}

// The form's handler becomes the saved one unless it is the saved one
// already or the registry's own; then the registry's goes in.
template <typename E> void TakeOver(E &event, E &saved, const E &own)
{
    // A second AddField on one control finds the registry's own handler in the event, so the saved
    // one stays; a handler the form assigned in between replaces it.
    if (event != saved && event != own)
        saved = event;
    event = own;
}

} // namespace

TEditFields::TEditFields() = default;

TEditFields::~TEditFields()
{
    // The controls may outlive the registry: they get the form's handlers
    // back instead of handlers into a freed registry.
    for (auto &data : fields_) {
        // Cut first, so that destroying the control later cannot run the erase lambda on a
        // registry that no longer exists.
        QObject::disconnect(data->DestroyedConnection);
        // The kind is checked as well as the cast, so each control gets back only the events that
        // AddField took over for its kind.
        if (auto *spin = qobject_cast<TKitSpinEdit *>(data->Control); spin && data->Kind == 2) {
            spin->OnEnter = data->SavedOnEnter;
            spin->OnExit = data->SavedOnExit;
            spin->OnChange = data->SavedOnChange;
            spin->OnUpClick = data->SavedOnUpClick;
            spin->OnDownClick = data->SavedOnDownClick;
            spin->OnKeyPress = data->SavedOnKeyPress;
        } else if (auto *edit = qobject_cast<TKitFieldBase *>(data->Control); edit && data->Kind == 1) {
            edit->OnEnter = data->SavedOnEnter;
            edit->OnExit = data->SavedOnExit;
            edit->OnChange = data->SavedOnChange;
        } else if (auto *button = qobject_cast<TGlowButton *>(data->Control); button && data->Kind == 3) {
            button->OnClick = data->SavedOnChange;
        }
    }
}

// Null controls and unsupported classes are ignored. Adding a known control again keeps its
// record, takes over any handler the form set since, and replaces the suspend flag and commit
// mode.
void TEditFields::AddField(QObject *control, bool *suspendFlag, bool commitOnLeave)
{
    RequireGuiThread("TEditFields::AddField()");
    if (!control)
        return;
    TEditFieldData *data = FindField(control);
    if (!data) {
        const int kind = KindOf(control);
        if (kind == 0)
            return;
        // Records live behind unique_ptr, so the pointers that FindField hands out stay valid when
        // the vector grows.
        fields_.push_back(std::make_unique<TEditFieldData>());
        data = fields_.back().get();
        data->Control = control;
        data->Kind = kind;
        // A destroyed control takes its record with it, so a new control at
        // the same address never meets the old form's handlers.
        data->DestroyedConnection = QObject::connect(control, &QObject::destroyed, [this](QObject *gone) {
            // Erasing frees the record, so a handler that forwarded to the form must look the
            // record up again before touching it.
            fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                         [gone](const auto &d) { return d->Control == gone; }),
                          fields_.end());
        });
    }
    // The static casts below rely on Kind coming from KindOf's exact class match.
    switch (data->Kind) {
    case 2: {
        auto *spin = static_cast<TKitSpinEdit *>(control);
        TakeOver(spin->OnEnter, data->SavedOnEnter, TNotifyEvent(this, &TEditFields::SpinEnter));
        TakeOver(spin->OnExit, data->SavedOnExit, TNotifyEvent(this, &TEditFields::SpinExit));
        TakeOver(spin->OnChange, data->SavedOnChange, TNotifyEvent(this, &TEditFields::SpinChange));
        TakeOver(spin->OnUpClick, data->SavedOnUpClick, TNotifyEvent(this, &TEditFields::SpinUpClick));
        TakeOver(spin->OnDownClick, data->SavedOnDownClick, TNotifyEvent(this, &TEditFields::SpinDownClick));
        TakeOver(spin->OnKeyPress, data->SavedOnKeyPress, TKeyPressEvent(this, &TEditFields::SpinKeyPress));
        break;
    }
    case 1: {
        auto *edit = static_cast<TKitFieldBase *>(control);
        TakeOver(edit->OnEnter, data->SavedOnEnter, TNotifyEvent(this, &TEditFields::EditEnter));
        TakeOver(edit->OnExit, data->SavedOnExit, TNotifyEvent(this, &TEditFields::EditExit));
        TakeOver(edit->OnChange, data->SavedOnChange, TNotifyEvent(this, &TEditFields::EditChange));
        break;
    }
    case 3: {
        auto *button = static_cast<TGlowButton *>(control);
        TakeOver(button->OnClick, data->SavedOnChange, TNotifyEvent(this, &TEditFields::ButtonClick));
        break;
    }
    default:
        break;
    }
    // The flag is read through this pointer at each event, so it must outlive the registration.
    data->SuspendFlag = suspendFlag;
    data->CommitOnLeave = commitOnLeave;
}

// A linear search by address; the record stays owned by fields_.
TEditFieldData *TEditFields::FindField(QObject *control) const
{
    for (const auto &data : fields_)
        if (data->Control == control)
            return data.get();
    return nullptr;
}

// Only the normal and hex spin types yield a value; any other type reads as 0.
int TEditFields::GetSpinValue(TKitSpinEdit *spin) const
{
    if (!spin)
        return 0;
    switch (spin->SpinType()) {
    case sptNormal:
    case sptHex:
        return spin->Value();
    default:
        return 0;
    }
}

// settingValue_ is raised around SetValue, so a SpinChange raised by the write updates
// LastValidValue but marks no change and commits nothing.
void TEditFields::SetSpinValue(TKitSpinEdit *spin, int value)
{
    RequireGuiThread("TEditFields::SetSpinValue()");
    if (!spin)
        return;
    settingValue_ = true;
    if (spin->SpinType() == sptNormal || spin->SpinType() == sptHex)
        spin->SetValue(value);
    settingValue_ = false;
}

// Returns 2 for a null or empty spin, -1 below MinValue, 1 above MaxValue and 0 in range. For
// example, with a range of 1..10 the text 12 gives 1, and Correct then sets 10.
int TEditFields::CheckSpinRange(TKitSpinEdit *spin) const
{
    if (!spin || spin->Text().isEmpty())
        return 2;
    const int value = GetSpinValue(spin);
    if (value < spin->MinValue())
        return -1;
    if (value > spin->MaxValue())
        return 1;
    return 0;
}

// Does nothing unless a change was marked. Changed is cleared before the form's handler runs, so a
// re-entrant call from that handler finds nothing to commit.
void TEditFields::CommitSpinValue(TKitSpinEdit *spin, TEditFieldData &data)
{
    RequireGuiThread("TEditFields::CommitSpinValue()");
    if (!data.Changed)
        return;
    data.CommittedValue = data.LastValidValue = GetSpinValue(spin);
    data.HasValidValue = true;
    data.Changed = false;
    // While the field is suspended the value still counts as committed; only the form's handler is
    // skipped.
    if (!Suspended(data))
        data.SavedOnChange(spin);
}

// Runs before the form's up or down handler, so a step starts inside the range. For example, 15 in
// a range of 1..10 becomes 10 before the up click is forwarded.
void TEditFields::ClampSpinValue(TKitSpinEdit *spin)
{
    RequireGuiThread("TEditFields::ClampSpinValue()");
    if (!spin)
        return;
    const int value = GetSpinValue(spin);
    if (value > spin->MaxValue())
        SetSpinValue(spin, spin->MaxValue());
    else if (value < spin->MinValue())
        SetSpinValue(spin, spin->MinValue());
    spin->SelectAll();
}

// A range of 1 or -1 moves the value to that bound. A range of 2 (empty text) restores the last
// valid value if one was ever seen and otherwise leaves the field empty. A range of 0 changes
// nothing.
void TEditFields::Correct(TKitSpinEdit *spin, const TEditFieldData &data, int range)
{
    if (range == 1)
        SetSpinValue(spin, spin->MaxValue());
    else if (range == -1)
        SetSpinValue(spin, spin->MinValue());
    else if (range == 2 && data.HasValidValue)
        SetSpinValue(spin, data.LastValidValue);
}

// Makes sure the sender is a registered spin edit before the handlers static_cast it; it returns
// null once the record has gone.
TEditFieldData *TEditFields::SpinRecord(QObject *sender) const
{
    if (!qobject_cast<TKitSpinEdit *>(sender))
        return nullptr;
    TEditFieldData *data = FindField(sender);
    return data && data->Kind == 2 ? data : nullptr;
}

// Entering starts a new edit: an in-range value becomes both committed and last valid, and Changed
// is cleared, so a value left unchanged commits nothing.
void TEditFields::SpinEnter(QObject *sender)
{
    TEditFieldData *data = SpinRecord(sender);
    if (!data)
        return;
    auto *spin = static_cast<TKitSpinEdit *>(sender);
    if (CheckSpinRange(spin) == 0) {
        data->LastValidValue = data->CommittedValue = GetSpinValue(spin);
        data->HasValidValue = true;
    }
    data->Changed = false;
    data->SavedOnEnter(sender);
}

void TEditFields::SpinChange(QObject *sender)
{
    TEditFieldData *data = SpinRecord(sender);
    if (!data)
        return;
    auto *spin = static_cast<TKitSpinEdit *>(sender);
    // Empty or out-of-range text is not recorded, so LastValidValue keeps the previous good value
    // for Correct.
    if (Suspended(*data) || CheckSpinRange(spin) != 0)
        return;
    data->LastValidValue = GetSpinValue(spin);
    data->HasValidValue = true;
    if (settingValue_)
        return;
    // Typing back the committed value leaves Changed as it was. For example, with 5 committed,
    // typing 7 and then 5 still has Changed set from the 7.
    if (data->LastValidValue != data->CommittedValue)
        data->Changed = true;
    // Without CommitOnLeave every valid change commits at once.
    if (!data->CommitOnLeave)
        CommitSpinValue(spin, *data);
}

void TEditFields::SpinKeyPress(QObject *sender, QChar &key)
{
    TEditFieldData *data = SpinRecord(sender);
    if (!data)
        return;
    auto *spin = static_cast<TKitSpinEdit *>(sender);
    // Return commits a valid value. Otherwise the value is corrected, and the key is cleared to 0
    // before it reaches the form's handler.
    if (key == QChar(13)) {
        const int range = CheckSpinRange(spin);
        if (range == 0) {
            CommitSpinValue(spin, *data);
        } else {
            Correct(spin, *data, range);
            key = QChar(0);
        }
    }
    // The entry may have gone with a handler that freed the control.
    if ((data = SpinRecord(sender)))
        data->SavedOnKeyPress(sender, key);
}

void TEditFields::SpinExit(QObject *sender)
{
    TEditFieldData *data = SpinRecord(sender);
    if (!data)
        return;
    auto *spin = static_cast<TKitSpinEdit *>(sender);
    // Leaving always corrects first, so the commit that CommitOnLeave asks for reads the corrected
    // value.
    Correct(spin, *data, CheckSpinRange(spin));
    if (data->CommitOnLeave)
        CommitSpinValue(spin, *data);
    if ((data = SpinRecord(sender)))
        data->SavedOnExit(sender);
}

// Clamps the value, lets the form's handler step it, then commits a marked change if the record
// survived that handler.
void TEditFields::SpinUpClick(QObject *sender)
{
    TEditFieldData *data = SpinRecord(sender);
    if (!data)
        return;
    auto *spin = static_cast<TKitSpinEdit *>(sender);
    ClampSpinValue(spin);
    data->SavedOnUpClick(sender);
    if ((data = SpinRecord(sender)))
        CommitSpinValue(spin, *data);
}

// Mirrors SpinUpClick for the down button.
void TEditFields::SpinDownClick(QObject *sender)
{
    TEditFieldData *data = SpinRecord(sender);
    if (!data)
        return;
    auto *spin = static_cast<TKitSpinEdit *>(sender);
    ClampSpinValue(spin);
    data->SavedOnDownClick(sender);
    if ((data = SpinRecord(sender)))
        CommitSpinValue(spin, *data);
}

// Text edits only clear Changed on entry; their text is never range-checked.
void TEditFields::EditEnter(QObject *sender)
{
    TEditFieldData *data = qobject_cast<TKitEdit *>(sender) ? FindField(sender) : nullptr;
    if (!data || data->Kind != 1)
        return;
    data->Changed = false;
    data->SavedOnEnter(sender);
}

void TEditFields::EditExit(QObject *sender)
{
    TEditFieldData *data = qobject_cast<TKitEdit *>(sender) ? FindField(sender) : nullptr;
    if (data && data->Kind == 1)
        data->SavedOnExit(sender);
}

// Every text change goes straight to the form's handler unless the field is suspended; edits have
// no commit step.
void TEditFields::EditChange(QObject *sender)
{
    TEditFieldData *data = qobject_cast<TKitEdit *>(sender) ? FindField(sender) : nullptr;
    if (data && data->Kind == 1 && !Suspended(*data))
        data->SavedOnChange(sender);
}

// The click is forwarded through the SavedOnChange slot and is silenced by the suspend flag like a
// change.
void TEditFields::ButtonClick(QObject *sender)
{
    TEditFieldData *data = qobject_cast<TGlowButton *>(sender) ? FindField(sender) : nullptr;
    if (data && data->Kind == 3 && !Suspended(*data))
        data->SavedOnChange(sender);
}
