/*
 * Builds a popup form with two clickable list items, one for enumerating devices and one for
 * attaching a name, plus a name edit below them. Each time the form is shown it refreshes from the
 * session's selected device, disabling the name controls when no valid device is selected. A click
 * on the name item, or Enter in the edit, stores the edit's text as that device's name through the
 * session. Every action closes the popup, if one was set with SetPopup, and clears the list
 * selection. Enumerate closes first and then hands off to the OnEnumerate callback.
 */
#include "device/link/widgets/DeviceMenuForm.h"

#include "device/session/DeviceComm.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

TDeviceMenuForm::TDeviceMenuForm(TDeviceComm &session, QWidget *parent) : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("DeviceMenuForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DevicesAPM = new TPolyList(this);
    DevicesAPM->setObjectName(QStringLiteral("DevicesAPM"));
    DevicesAPM->SetReorder(false);
    DevicesAPM->TransparentItems = true;
    layout->addWidget(DevicesAPM);

    EnumerateITI = DevicesAPM->AddItem<TImageTextItem>();
    EnumerateITI->Caption = QStringLiteral("Enumerate Devices");
    EnumerateITI->Height = ScaleToFormDpi(this, 24);
    EnumerateITI->CaptionMargin = ScaleToFormDpi(this, 8);
    EnumerateITI->OnItemClick = [this](QObject *, TPolyItem *) { EnumerateITIItemClick(); };
    Seperator_2_SI = DevicesAPM->AddItem<TSeparatorItem>();
    NameITI = DevicesAPM->AddItem<TImageTextItem>();
    NameITI->Height = ScaleToFormDpi(this, 64);
    NameITI->CaptionMargin = ScaleToFormDpi(this, 8);
    NameITI->OnItemClick = [this](QObject *, TPolyItem *) { NameITIItemClick(); };

    // The name edit sits below the item's two caption lines.
    NameAE = new TKitEdit(this);
    NameAE->setObjectName(QStringLiteral("NameAE"));
    // The filter on the inner line edit catches Return, Enter and Escape before the edit handles
    // them.
    NameAE->LineEdit()->installEventFilter(this);
    layout->addWidget(NameAE);

    const int listHeight = EnumerateITI->Height + NameITI->Height + Seperator_2_SI->Height + 3 * 2 + 1;
    // Fixed to the items' summed heights so the list fits them without scrolling.
    DevicesAPM->setFixedHeight(listHeight);
    setFixedWidth(ScaleToFormDpi(this, 260));
}

void TDeviceMenuForm::SetPopup(TFormPopup *popup) { popup_ = popup; }

void TDeviceMenuForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TDeviceMenuForm::FormShow()
{
    const int selected = session_.Selected();
    // A negative or out-of-range selection counts as no device.
    const bool valid = selected >= 0 && selected < int(session_.Devices().size());
    if (valid) {
        const TDeviceEntry &entry = session_.Devices()[size_t(selected)];
        // The identification text is shown as it is (plain text, no mark-up).
        NameITI->Caption = QStringLiteral("Attach Name to Serial Number\n%1").arg(entry.id);
        NameAE->SetText(session_.GetDeviceName(entry.id));
    } else {
        NameITI->Caption = QStringLiteral("Attach Name to Serial Number\n[No device found]");
        NameAE->SetText(QStringLiteral("(No Name)"));
    }
    NameITI->Enabled = valid;
    NameAE->setEnabled(valid);
    // The item fields were changed directly, so the list is repainted to show them.
    DevicesAPM->viewport()->update();
}

void TDeviceMenuForm::ClosePopup()
{
    // The popup may be unset or already closed.
    if (popup_ && popup_->IsOpen())
        popup_->ClosePopup(false);
    DevicesAPM->Unselect();
}

void TDeviceMenuForm::NameITIItemClick()
{
    // Also reached from the Enter key, so the disabled state is checked here.
    if (!NameITI->Enabled)
        return;
    session_.SetDeviceName(NameAE->Text());
    ClosePopup();
}

void TDeviceMenuForm::EnumerateITIItemClick()
{
    ClosePopup();
    if (OnEnumerate)
        OnEnumerate(this);
}

bool TDeviceMenuForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NameAE->LineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            NameITIItemClick();
            // Consumes the key so the edit does not also act on it.
            return true;
        }
        if (key == Qt::Key_Escape) {
            ClosePopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
