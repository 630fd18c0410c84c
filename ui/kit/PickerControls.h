#pragma once
// A button that picks a colour from the screen, and the Java project tree
// with the cancelled in-place edit reported.
#include "ui/kit/KitEvent.h"

#include <QColor>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>

class TScreenColorPickerButton : public QPushButton {
    Q_OBJECT
public:
    explicit TScreenColorPickerButton(QWidget *parent = nullptr);
    ~TScreenColorPickerButton() override;

    // The colour at a screen point; replaceable (tests, other desktops).
    using TScreenColorSource = std::function<QColor(const QPoint &globalPos)>;
    static void SetScreenColorSource(TScreenColorSource source);
    static QColor ScreenColorAt(const QPoint &globalPos);
    // False where the desktop lets no program read the screen.
    static bool CanPickFromScreen();

    // Test window: the tests look inside through these; the program does not call them.
    bool IsPicking() const { return picking_; }

    QColor SelectedColor() const { return color_; }
    bool Cancelled() const { return cancelled_; }

    TKitEvent<QColor> OnSelColorChange;
    TKitEvent<int> OnScreenKeyDown;
    TNotifyEvent OnPickingDone;

    // Starts a pick (what a click does).
    void StartPick();

protected:
    // Called once when a pick ends, after its own events.
    virtual void PickEnded(bool cancelled);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EndPick(bool cancelled);
    bool picking_ = false;
    bool cancelled_ = false;
    QColor color_;
};

class TMyDeskPickerButton : public TScreenColorPickerButton {
    Q_OBJECT
public:
    explicit TMyDeskPickerButton(QWidget *parent = nullptr) : TScreenColorPickerButton(parent) {}
    TNotifyEvent AfterPickingDone;

protected:
    void PickEnded(bool cancelled) override
    {
        TScreenColorPickerButton::PickEnded(cancelled);
        AfterPickingDone(this);
    }
};

class TJavaProjectTreeview : public QTreeWidget {
    Q_OBJECT
public:
    explicit TJavaProjectTreeview(QWidget *parent = nullptr);
    // An in-place caption edit ended with Escape (never on commit).
    std::function<void(QObject *sender, QTreeWidgetItem *node)> OnCancelEdit;

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};
