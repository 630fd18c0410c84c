#pragma once
// What the content of a page's dock panel offers the main window: its
// settings read again when the panel is shown, and its tool bars arranged
// for the room the panel gives it.
#include <QWidget>

class TDockPanelContent {
public:
    virtual ~TDockPanelContent() = default;
    // The owner wires a content before its first LoadSettings; until then
    // showing its panel reads nothing.
    virtual bool IsInitialised() const = 0;
    virtual void LoadSettings() = 0;
    // The panel's client width and height, less the room of its caption.
    virtual void ArrangeToolBars(int width, int height) = 0;
};

// The content a panel holds: the panel's widget or the first widget inside
// it that is one; null when there is none.
inline TDockPanelContent *FindDockPanelContent(QWidget *panel)
{
    if (!panel)
        return nullptr;
    if (auto *content = dynamic_cast<TDockPanelContent *>(panel))
        return content;
    for (QWidget *child : panel->findChildren<QWidget *>()) {
        if (auto *content = dynamic_cast<TDockPanelContent *>(child))
            return content;
    }
    return nullptr;
}
