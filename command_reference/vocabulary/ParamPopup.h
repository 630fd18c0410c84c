#pragma once
// What the command lookup needs of the commands pop-up: the "Available
// Commands" list (the list sink's rows, then ShowList) and the "Edit Command
// Parameter" editor. The pop-up form implements it; the lookup stays free of
// widgets and reaches it only through this interface.
#include "command_reference/vocabulary/ParamLookup.h"

#include <QString>

#include <functional>

// The pop-up's events; the lookup installs them before it opens a list or
// the editor.
struct TParamPopupEvents {
    // The pop-up has closed (not when it was closed to be reopened).
    std::function<void()> OnPopupClose;
    // A character reached the list (its own copy).
    std::function<void(char16_t key)> OnListKey;
    // The selected list row is reported; byKeyboard: after a navigation key.
    std::function<void(int row, bool byKeyboard)> OnRowSelected;
    // Help for the edited command, with its description.
    std::function<void(const QString &description)> OnCommandHelp;
    // OK in the parameter editor, before the pop-up closes.
    std::function<void()> OnParameterAccept;
    // The editor has written a byte-sequence cell as normalised notation.
    std::function<void()> OnStringCellWritten;
};

class IParamPopup : public ICommandListSink {
public:
    // Width of a mini-HTML text in pixels as the list lays it out.
    virtual int MeasureHtml(const QString &markup) = 0;
    virtual void ShowList(int x, int y, bool showBack, bool clearQueue) = 0;
    // rows and values: count entries in parameter order; the editor reads
    // and writes the value cells (an int32_t, or the byte vector).
    virtual bool ShowParameterEditor(int x, int y, const QString &commandLine, const QString &description, int count,
                                     const param_desc_t *const *rows, void *const *values) = 0;
    virtual void ClosePopup() = 0;
    virtual bool IsOpen() const = 0;
    virtual int GetSelectedRow() const = 0;
    virtual void ClearKeyQueue() = 0;
    // Help for the selected list row, or for the edited command.
    virtual void ShowCurrentItemHelp() = 0;
    virtual void SetRowMarker(const QString &marker, const QString &placeholder) = 0;
    virtual void SetFooterText(const QString &text) = 0;
    virtual void SetAutoNotify(bool on) = 0;
    virtual void SetCodePage(int codePage) = 0;
    // The editor opens for a command picked from the list (no bytes read):
    // option lists start on their first option.
    virtual void SetCommandIsNew(bool isNew) = 0;
    virtual void SetEvents(const TParamPopupEvents &events) = 0;
};
