#pragma once
// TCmdModeForm: the send-mode menu of the device-commands page: the codec's
// three white-space modes as exclusive radio items. Opened under the "Mode"
// button, it shows the frame's mode; the chosen one becomes the frame's text
// mode (which recompiles the entry only when the mode changed).
#include <QMenu>

class QAction;
class TEditFrame;

class TCmdModeForm : public QMenu {
    Q_OBJECT
public:
    explicit TCmdModeForm(QWidget *parent = nullptr);

    // 0 ignore white space, 2 send all, any other value smart white space.
    void SetMode(int mode);
    int GetMode();

    // Test window: the tests look inside through these; the program does not call them.
    QAction *ModeItem(int mode) const { return items_[mode < 0 || mode > 2 ? 1 : mode]; }

    // Opens under a point with the frame's mode; a choice reaches the frame
    // when the menu closes. Returns at once (the menu is not modal).
    void PopupFor(TEditFrame *frame, const QPoint &globalPos);
    // What the menu's closing does: the form's mode to the frame.
    void ApplyTo(TEditFrame *frame);

private:
    QAction *items_[3] = {nullptr, nullptr, nullptr};
    int mode_ = 1;
};
