#pragma once
// TDeviceMenuForm: the small drop-down below the Devices button. It runs the
// device enumeration again and gives the selected device a name of the
// user's choosing, which the device session stores with its serial number.
#include <QPointer>
#include <QWidget>

#include <functional>

class TDeviceComm;
class TFormPopup;
class TImageTextItem;
class TKitEdit;
class TPolyList;
class TSeparatorItem;

class TDeviceMenuForm : public QWidget {
public:
    explicit TDeviceMenuForm(TDeviceComm &session, QWidget *parent = nullptr);

    TPolyList *DevicesAPM = nullptr;
    TKitEdit *NameAE = nullptr;
    TImageTextItem *EnumerateITI = nullptr;
    TSeparatorItem *Seperator_2_SI = nullptr;
    TImageTextItem *NameITI = nullptr;

    // The main window's device enumeration.
    std::function<void(QObject *sender)> OnEnumerate;
    // The pop-up that hosts the form (closed by the items).
    void SetPopup(TFormPopup *popup);

    void FormShow();
    void NameITIItemClick();
    void EnumerateITIItemClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ClosePopup();

    TDeviceComm &session_;
    QPointer<TFormPopup> popup_;
};
