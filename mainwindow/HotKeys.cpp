/*
 * Maps key codes to actions that run on a Ctrl-key release; SetTarget replaces any earlier action
 * for the same key, and an empty action counts as no target.
 */
#include "mainwindow/HotKeys.h"

void THotKeys::SetTarget(int key, std::function<bool()> action) { targets_[key] = std::move(action); }

void THotKeys::ClearTarget(int key) { targets_.erase(key); }

bool THotKeys::HandleHotKey(int key, Qt::KeyboardModifiers modifiers, bool pressed)
{
    if (key == Qt::Key_Control) {
        if (OnControlKey)
            OnControlKey(pressed);
        return false;
    }
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool ctrlOnly = !(modifiers & Qt::ShiftModifier);
    const bool zoomKey = key == Qt::Key_0 || key == Qt::Key_F || key == Qt::Key_Plus || key == Qt::Key_Minus;
    const bool ctrlOnlyKey = key == Qt::Key_J || key == Qt::Key_F1;
    if (!zoomKey && !(ctrlOnlyKey && ctrlOnly))
        return false;
    auto it = targets_.find(key);
    if (it == targets_.end() || !it->second)
        return false;
    // A registered key's press passes on; only the release runs the action, and its result decides
    // whether the release is swallowed.
    if (pressed)
        return false;
    return it->second();
}
