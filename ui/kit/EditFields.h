#pragma once
// The one registry that gives the program's numeric and text fields a
// common behaviour: an out-of-range or empty spin value never reaches the
// form's change handler; it is corrected on Enter, on leaving the field and
// on the spin buttons; and a form can silence its fields while it fills
// them. The registry puts its own handlers into the controls' events and
// forwards to the ones the form had assigned.
#include "ui/kit/KitEvent.h"

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <vector>

class TKitSpinEdit;

struct TEditFieldData {
    QObject *Control = nullptr;
    bool *SuspendFlag = nullptr;
    bool CommitOnLeave = false;
    int Kind = 0; // 1 edit, 2 spin edit, 3 glow button
    TNotifyEvent SavedOnEnter;
    TNotifyEvent SavedOnExit;
    TNotifyEvent SavedOnChange; // a glow button's OnClick
    TNotifyEvent SavedOnUpClick;
    TNotifyEvent SavedOnDownClick;
    TKeyPressEvent SavedOnKeyPress;
    int CommittedValue = 0;
    int LastValidValue = 0;
    bool HasValidValue = false;
    bool Changed = false;
    QMetaObject::Connection DestroyedConnection;
};

class TEditFields {
public:
    TEditFields();
    ~TEditFields();
    TEditFields(const TEditFields &) = delete;
    TEditFields &operator=(const TEditFields &) = delete;

    void AddField(QObject *control, bool *suspendFlag, bool commitOnLeave);
    TEditFieldData *FindField(QObject *control) const;

    // Test window: the tests look inside through these; the program does not call them.
    int FieldCount() const { return int(fields_.size()); }

    int GetSpinValue(TKitSpinEdit *spin) const;
    void SetSpinValue(TKitSpinEdit *spin, int value);
    int CheckSpinRange(TKitSpinEdit *spin) const;
    void CommitSpinValue(TKitSpinEdit *spin, TEditFieldData &data);
    void ClampSpinValue(TKitSpinEdit *spin);

private:
    static bool Suspended(const TEditFieldData &data) { return data.SuspendFlag && *data.SuspendFlag; }
    void Correct(TKitSpinEdit *spin, const TEditFieldData &data, int range);
    TEditFieldData *SpinRecord(QObject *sender) const;

    // The registry's own handlers.
    void SpinEnter(QObject *sender);
    void SpinExit(QObject *sender);
    void SpinChange(QObject *sender);
    void SpinUpClick(QObject *sender);
    void SpinDownClick(QObject *sender);
    void SpinKeyPress(QObject *sender, QChar &key);
    void EditEnter(QObject *sender);
    void EditExit(QObject *sender);
    void EditChange(QObject *sender);
    void ButtonClick(QObject *sender);

    std::vector<std::unique_ptr<TEditFieldData>> fields_;
    bool settingValue_ = false;
};
