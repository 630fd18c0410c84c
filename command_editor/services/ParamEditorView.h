#pragma once
// What the commands pop-up and the parameter editor need of the command
// editor they work for: where the caret is, where a text position is on the
// screen, the keyboard focus and the caret indicator shown while the pop-up
// has the focus. The command editor frame implements it over its entry
// editor.
#include <QPoint>

class IParamEditorView {
public:
    virtual ~IParamEditorView() = default;
    // The caret as a character offset of the editor's text.
    virtual int CaretPosition() const = 0;
    // The screen point below the character at a text position.
    virtual QPoint TextPosToScreen(int position) const = 0;
    virtual void FocusEditor() = 0;
    // Shows or hides a stand-in caret while the editor has no focus.
    virtual void SetCaretIndicator(bool on) = 0;
};
