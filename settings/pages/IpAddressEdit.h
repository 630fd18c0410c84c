#pragma once
// An IP address edit of the fixed form " 999 . 999 . 999 . 999 ": digits
// overwrite their places, a typed "." becomes a blank, a key-up tidies the
// octets (the caret stays on its digit), and leaving the edit shows the
// address as it will be stored (octets above 255 as 255).
#include <QLineEdit>

#include <functional>

class TIpAddressEdit : public QLineEdit {
public:
    explicit TIpAddressEdit(QWidget *parent = nullptr);
    void SetAddress(uint32_t address);
    // Parses and shows the clamped octets (leaving the edit).
    void CheckIpAddress();
    // Called when the edit gets the focus, a key or a mouse event.
    std::function<void(TIpAddressEdit *)> OnActive;
    // Called when the user changed the text.
    std::function<void()> OnEdited;
    // The reformatting a key-up queues, run at once.
    void ReformatNow();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void PlaceCaret();
    bool reformatQueued_ = false;
    // The place of the digit typed last (-1: none since the edit was
    // entered or a "." was typed): a "." ends that octet.
    int lastDigit_ = -1;
};
