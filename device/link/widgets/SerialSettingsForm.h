#pragma once
// The serial options menu: a pop-up with a header, the device session's four
// serial options as check items, and an item that closes it. Showing it
// takes the options from the session without writing them back; each change
// the user makes goes to the session's setter of that option.
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;
class TDeviceComm;

class TSerialSettingsForm : public QWidget {
public:
    explicit TSerialSettingsForm(TDeviceComm &session, QWidget *parent = nullptr);

    QLabel *HeaderTI = nullptr;
    QCheckBox *AutoClose_CI = nullptr;
    QCheckBox *UseSmallBlocks_CI = nullptr;
    QCheckBox *Limit115k_CI = nullptr;
    QCheckBox *IgnoreCTS_CI = nullptr;
    QToolButton *CloseMenuITI = nullptr;

    // Sets the items from the session's options.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCheckBox *AddCheckItem(const char *name, const QString &caption, const QString &hint);
    void AutoClose_CIItemCheckChanged(bool on);
    void UseSmallBlocks_CIItemCheckChanged(bool on);
    void Limit115k_CIItemCheckChanged(bool on);
    void IgnoreCTS_CIItemCheckChanged(bool on);

    TDeviceComm &session_;
    bool updating_ = false;
};
