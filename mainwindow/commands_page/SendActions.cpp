/*
 * Makes the three send actions on the form, or reuses actions that already exist, and ties them to
 * the current command editor and the device session. Running an action and updating its state both
 * go through CanSendCommands and CanSendCommandAtCaret, and these find the editor through
 * CurrentCommandEditor. The state update runs from each action's OnUpdate, from an idle hook of
 * the action updater that is removed when the form is destroyed, and once at creation. It is also
 * handed to the command and macro editors together with the two menu actions.
 */
#include "mainwindow/commands_page/SendActions.h"

#include "command_editor/frame/CommandEditors.h"
#include "device/session/DeviceComm.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "ui/kit/Actions.h"

#include <QPointer>

namespace {

TKitAction *FindOrMake(TMForm &form, const QString &name, const QString &caption)
{
    // An action that already has this name is used as it is, with its caption, so the one made
    // earlier by the Device page is kept.
    if (TKitAction *a = form.FindAction(name))
        return a;
    auto *a = new TKitAction(caption, &form);
    a->setObjectName(name);
    form.AddAction(a);
    return a;
}

void Send(TMForm &form, bool atCaret)
{
    // The keys reach the actions whatever their last update found.
    if (!(atCaret ? CanSendCommandAtCaret(form) : CanSendCommands(form)))
        return;
    TEditFrame *frame = CurrentCommandEditor(form);
    TDeviceComm *session = form.DeviceComm();
    // The editor passes the bytes to this sender. The session pointer is taken now, not when the
    // bytes are sent.
    const auto sender = [session](const QByteArray &bytes) { return session->SendCommands(bytes, true); };
    if (atCaret)
        frame->SendCommandAtCaret(sender);
    else
        frame->SendCommandText(sender);
}

} // namespace

TEditFrame *CurrentCommandEditor(const TMForm &form)
{
    TCommandEditors *editors = form.CommandEditors();
    if (!editors)
        return nullptr;
    // Without a Device page there is no page to choose by, so the command editor is used whatever
    // is shown.
    if (!form.HasRibbonPage(RibbonPage::Device))
        return editors->Frame(em_commands);
    switch (form.GetRibbonPageIndex()) {
    case RibbonPage::Macros: return editors->Frame(em_macros);
    case RibbonPage::Messages: return editors->Frame(em_messages);
    case RibbonPage::Device: return editors->Frame(em_commands);
    default: return nullptr;
    }
}

bool CanSendCommands(const TMForm &form)
{
    TDevicePage *device = form.DevicePageObject();
    if (!form.DeviceComm() || (device && !device->CanCommunicate()))
        return false;
    const int page = form.GetRibbonPageIndex();
    // With pages present, only the Device and Macros pages can send. The Messages page has an
    // editor in CurrentCommandEditor but is refused here.
    if (form.HasRibbonPage(RibbonPage::Device) && page != RibbonPage::Device && page != RibbonPage::Macros)
        return false;
    TEditFrame *frame = CurrentCommandEditor(form);
    return frame && !frame->IsBusy();
}

bool CanSendCommandAtCaret(const TMForm &form)
{
    if (!CanSendCommands(form))
        return false;
    TEditFrame *frame = CurrentCommandEditor(form);
    // frame is not null here, because CanSendCommands already returns false when no editor is
    // found.
    return frame->CanSendCommandAtCaret();
}

void CreateSendActions(TMForm &form)
{
    TKitAction *send = FindOrMake(form, QStringLiteral("SendCommandA"), QObject::tr("Send"));
    // An action that already has keys keeps them. Only an action with no shortcuts gets
    // Ctrl+Return and Ctrl+keypad Enter.
    if (send->shortcuts().isEmpty())
        send->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    TKitAction *sendAll = FindOrMake(form, QStringLiteral("SendCommandMenuA"), QObject::tr("&Send Complete Command Text"));
    // Ctrl+Enter is the Send button's: a second action with it would make
    // the key ambiguous, so this one has only its own.
    sendAll->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    TKitAction *sendOne =
        FindOrMake(form, QStringLiteral("SendSingleCmdMenuA"), QObject::tr("Send &Command at Caret Position"));
    sendOne->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)});
    TMForm *owner = &form;
    send->OnExecute = [owner](QObject *) { Send(*owner, false); };
    sendAll->OnExecute = [owner](QObject *) { Send(*owner, false); };
    sendOne->OnExecute = [owner](QObject *) { Send(*owner, true); };
    // The states follow every pass of the program's action update, also
    // while no button of these actions is on screen (their keys and menu
    // entries work on the Macros page, where the Send button is not).
    const auto update = [frame = QPointer<TMForm>(owner), send = QPointer<TKitAction>(send),
                         sendAll = QPointer<TKitAction>(sendAll), sendOne = QPointer<TKitAction>(sendOne)] {
        // These are guarded pointers because the idle hook can outlive the form or one of the
        // actions; in that case the update does nothing.
        if (!frame || !send || !sendAll || !sendOne)
            return;
        const bool all = CanSendCommands(*frame);
        send->setEnabled(all);
        sendAll->setEnabled(all);
        // The caret action needs both rules. CanSendCommandAtCaret repeats CanSendCommands, and
        // the && skips that second check when sending is off.
        sendOne->setEnabled(all && CanSendCommandAtCaret(*frame));
    };
    for (TKitAction *a : {send, sendAll, sendOne})
        a->OnUpdate = [update](QObject *) { update(); };
    if (TActionUpdater *updater = TActionUpdater::Instance()) {
        // The hook's id is kept so the hook can be removed when the form is destroyed. The updater
        // is looked up again at that point, because it may already be gone.
        const int hook = updater->AddIdleHook(update);
        QObject::connect(owner, &QObject::destroyed, updater, [hook] {
            if (TActionUpdater *u = TActionUpdater::Instance())
                u->RemoveIdleHook(hook);
        });
    }
    update();
    // The editors that send offer the actions in their menus.
    if (TCommandEditors *editors = form.CommandEditors()) {
        // Only the command and macro editors receive the menu actions and the update; the message
        // editor does not.
        for (int kind : {em_commands, em_macros}) {
            if (TEditFrame *frame = editors->Frame(kind))
                frame->SetSendActions({sendAll, sendOne}, update);
        }
    }
}
