#pragma once
// The main window's shortcut keys that act across its frames: Ctrl+J and
// Ctrl+F1 (Ctrl alone), and the zoom keys Ctrl+0, Ctrl+F, Ctrl+Plus and
// Ctrl+Minus (Ctrl without Alt or the Windows key; Shift does not matter).
// They act on the key's release, which is then swallowed; the press goes on
// to the focused control. A key without a registered target passes.
#include <Qt>

#include <functional>
#include <map>

class THotKeys {
public:
    // action returns whether it acted (then the release is swallowed).
    void SetTarget(int key, std::function<bool()> action);
    void ClearTarget(int key);

    // Returns true when the key event is to be swallowed.
    bool HandleHotKey(int key, Qt::KeyboardModifiers modifiers, bool pressed);

    // Runs on every press and release of Ctrl itself (the character
    // editor's cursor); never swallows.
    std::function<void(bool pressed)> OnControlKey;

private:
    std::map<int, std::function<bool()>> targets_;
};
