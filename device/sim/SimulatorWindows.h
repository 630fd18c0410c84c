#pragma once
// What the simulator host asks of its windows (the display window and its
// tool windows, built above this folder). Without windows the host runs
// headless. The host sets the callbacks when it adopts the windows.
#include <functional>

class TSimulator;

class ISimulatorWindows {
public:
    virtual ~ISimulatorWindows() = default;

    // The host the windows show (null when it goes away).
    virtual void SetSimulator(TSimulator *simulator) = 0;
    virtual void SelectPanel(int panelId, int touch) = 0;
    virtual void ShowWindows() = 0;
    // Closes without asking and without raising OnClosed.
    virtual void CloseSilently() = 0;
    virtual void ArrangeWindows(bool withTools) = 0;
    virtual bool IsVisible() const = 0;

    // The user closed the window.
    std::function<void()> OnClosed;
    // The user chose another panel or touch.
    std::function<void(int panelId, int touch)> OnPanelChange;
    // Touch on the display: kind 0 down, 1 move, 2 up, in display pixels.
    std::function<void(int kind, int x, int y)> OnTouch;
    std::function<void()> OnReboot;
    std::function<void()> OnErase;
};
