#include "foundation/UserInteraction.h"

#include <QDebug>
#include <atomic>

namespace {
std::atomic<IUserInteraction *> installed{nullptr};
}

IUserInteraction *GetUserInteraction() { return installed.load(); }

IUserInteraction *SetUserInteraction(IUserInteraction *ui) { return installed.exchange(ui); }

int ShowMsgBox(const QString &text, unsigned flags, const QString &key, const QString &checkCaption,
               const QString &button1, const QString &button2, const QString &button3)
{
    if (IUserInteraction *ui = installed.load())
        return ui->MsgBox(text, flags, key, checkCaption, button1, button2, button3);
    qWarning().noquote() << "message box without a user interface:" << text;
    return ID_NOTSHOWN;
}

void KeepUserInterfaceAlive()
{
    if (IUserInteraction *ui = installed.load())
        ui->KeepAlive();
}

bool FollowMsgBoxLink(const QString &link)
{
    if (IUserInteraction *ui = installed.load())
        return ui->FollowLink(link);
    return false;
}

void SetWaitCursor(bool on)
{
    if (IUserInteraction *ui = installed.load())
        ui->SetWaitCursor(on);
}
