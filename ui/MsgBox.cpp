/*
 * The message-box entry points create a TMBWarnForm owned by the main window, run it modally, then
 * free it. Each public function first checks for the GUI thread and otherwise runs itself again
 * through RunOnGuiThread, passing the result back through a captured reference. Open boxes sit in
 * a static list of QPointer, so a box deleted elsewhere shows up as null: MakeBox adds each box to
 * the list, and CloseMsgBox removes it and deletes it. A non-empty key whose "Messages" registry
 * value is nonzero suppresses a box with ID_NOTSHOWN. The hook is told before a box opens and
 * receives link clicks afterwards.
 */
#include "ui/MsgBox.h"

#include "foundation/MyRegistry.h"
#include "foundation/ProgramOptions.h"
#include "foundation/GuiThread.h"
#include "ui/MBWarnForm.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/MsgBoxHook.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <algorithm>

namespace {

// Caption for boxes that pass GetMsgBoxTitle(). It is a function-local static, so it is built on
// first use.
QString &Title()
{
    static QString title = QStringLiteral("Panelsmith");
    return title;
}

// The QPointer entries turn null when their box is destroyed, so readers skip or prune nulls
// instead of touching freed boxes.
std::vector<QPointer<TMBWarnForm>> &OpenBoxes()
{
    static std::vector<QPointer<TMBWarnForm>> boxes;
    return boxes;
}

// The one connection-lost box on screen, or null. ShowUsbConnectionLostBox sets it before Execute
// and clears it afterwards.
QPointer<TMBWarnForm> &UsbBox()
{
    static QPointer<TMBWarnForm> box;
    return box;
}

// Without a registry this returns 0, so no key reads as silenced.
int ReadMessagesKey(const QString &key)
{
    TMyRegistry *registry = GetMyRegistry();
    return registry ? registry->ReadInteger(key, 0, QStringLiteral("Messages")) : 0;
}

// The box joins the open list before it runs, so IsMsgBoxOpen and BringMsgBoxesToFront see it
// while it is modal. Every caller must hand it to CloseMsgBox afterwards to unlist and free it.
TMBWarnForm *MakeBox(const QString &text, const QString &caption, unsigned flags, const QString &key,
                     const QString &checkCaption, const QString &b1, const QString &b2, const QString &b3)
{
    auto *box = new TMBWarnForm(MainForm(), caption, text, flags, key, checkCaption);
    RegisterOpenMsgBox(box);
    box->SetButtonCaption(1, b1);
    box->SetButtonCaption(2, b2);
    box->SetButtonCaption(3, b3);
    return box;
}

// The shared hidden-details part, which starts at "\v", appended to the remove confirmations.
const QString kRenumberDetails = QStringLiteral(
    "\vAfter removing, macro commands addressing renumbered items by index will access different items as "
    "intended. Commands adressing items by name will not be affected.");

} // namespace

QWidget *MainForm() { return GetMainForm(); }

QString GetMsgBoxTitle() { return Title(); }

void SetMsgBoxTitle(const QString &title) { Title() = title; }

int ShowMsgBoxTitled(const QString &text, const QString &caption, unsigned flags, const QString &keyIn,
                     const QString &checkCaption, const QString &button1, const QString &button2,
                     const QString &button3)
{
    // result starts as ID_NOTSHOWN, so that value comes back if the handed-over call never sets
    // it.
    if (!IsGuiThread()) {
        // Widgets live on the GUI thread only: a call from elsewhere is handed over.
        int result = ID_NOTSHOWN;
        RunOnGuiThread([&] {
            result = ShowMsgBoxTitled(text, caption, flags, keyIn, checkCaption, button1, button2, button3);
        });
        return result;
    }
    // Without a registry the key is dropped, so the silence check below is skipped and the form
    // gets an empty key.
    const QString key = GetMyRegistry() ? keyIn : QString();
    // A nonzero stored value means the message was silenced earlier. Nothing is shown and the hook
    // is not called.
    if (!key.isEmpty() && ReadMessagesKey(key) != 0)
        return ID_NOTSHOWN;
    if (TMsgBoxHook *hook = TMsgBoxHook::Instance())
        hook->BeforeShow();
    TMBWarnForm *box = MakeBox(text, caption, flags, key, checkCaption, button1, button2, button3);
    const int result = box->Execute();
    // Only a link click reaches the hook. The link is read here, while the box still exists,
    // because CloseMsgBox deletes it.
    if (result == IDLINK)
        if (TMsgBoxHook *hook = TMsgBoxHook::Instance())
            hook->HandleLink(box->ClickedLink());
    CloseMsgBox(box);
    return result;
}

int ShowMsgBoxRemember(const QString &text, unsigned flags, const QString &checkCaption, const QString &button1,
                       const QString &button2, const QString &button3)
{
    return ShowMsgBoxRememberTitled(text, GetMsgBoxTitle(), flags, checkCaption, button1, button2, button3);
}

int ShowMsgBoxRememberTitled(const QString &text, const QString &caption, unsigned flags,
                             const QString &checkCaption, const QString &button1, const QString &button2,
                             const QString &button3)
{
    if (!IsGuiThread()) {
        int result = ID_NOTSHOWN;
        RunOnGuiThread([&] {
            result = ShowMsgBoxRememberTitled(text, caption, flags, checkCaption, button1, button2, button3);
        });
        return result;
    }
    // All remember-questions share this key. Resetting it to 0 first means a nonzero value read
    // after the box closes belongs to this question, not an earlier one.
    const QString key = QStringLiteral("RememberChoice");
    if (TMyRegistry *registry = GetMyRegistry()) {
        // A failed write is only logged, and the box is still shown.
        try {
            registry->WriteInteger(key, 0, QStringLiteral("Messages"));
        } catch (const std::exception &e) {
            qWarning("%s", e.what());
        }
    }
    if (TMsgBoxHook *hook = TMsgBoxHook::Instance())
        hook->BeforeShow();
    TMBWarnForm *box = MakeBox(text, caption, flags, key, checkCaption, button1, button2, button3);
    int result = box->Execute();
    CloseMsgBox(box);
    // Example: the user ticks the box and answers Yes, so IDYES becomes IDREMEMBER_YES. Other
    // results, such as Cancel, pass through unchanged. Without a registry the value reads 0 and
    // nothing is mapped.
    if (ReadMessagesKey(key) != 0) {
        if (result == IDYES)
            result = IDREMEMBER_YES;
        else if (result == IDNO)
            result = IDREMEMBER_NO;
    }
    return result;
}

int ShowUsbConnectionLostBox(const QString &text)
{
    if (!IsGuiThread()) {
        int result = ID_NOTSHOWN;
        RunOnGuiThread([&] { result = ShowUsbConnectionLostBox(text); });
        return result;
    }
    // One box at a time: a second call while one is shown returns ID_NOTSHOWN immediately.
    if (UsbBox())
        return ID_NOTSHOWN;
    // A nonzero "HideUSBConnectionLost" program option switches this box off.
    if (TMyRegistry *registry = GetMyRegistry())
        if (ReadProgramOptionInt(*registry, QStringLiteral("HideUSBConnectionLost")) != 0)
            return ID_NOTSHOWN;
    // No key and no check caption are passed, so this box cannot silence itself.
    TMBWarnForm *box = MakeBox(text, GetMsgBoxTitle(), MB_ICONHAND | MB_OK, QString(), QString(), QString(),
                               QString(), QString());
    UsbBox() = box;
    const int result = box->Execute();
    // UsbBox is cleared before the box is freed, so IsUsbConnectionLostBoxShown reports false once
    // Execute has returned.
    UsbBox() = nullptr;
    CloseMsgBox(box);
    return result;
}

bool IsUsbConnectionLostBoxShown()
{
    bool shown = false;
    // This always goes through RunOnGuiThread, where UsbBox is written, even when called on the
    // GUI thread.
    RunOnGuiThread([&] { shown = !UsbBox().isNull(); });
    return shown;
}

void CloseUsbConnectionLostBox()
{
    if (!IsGuiThread()) {
        RunOnGuiThread([] { CloseUsbConnectionLostBox(); });
        return;
    }
    // done(IDCANCEL) ends the modal run, so the waiting ShowUsbConnectionLostBox call gets
    // IDCANCEL and cleans up itself.
    if (UsbBox())
        UsbBox()->done(IDCANCEL);
}

bool IsMsgBoxOpen()
{
    if (!IsGuiThread()) {
        bool open = false;
        RunOnGuiThread([&] { open = IsMsgBoxOpen(); });
        return open;
    }
    auto &boxes = OpenBoxes();
    // Null entries are pruned here so the list does not keep growing with boxes deleted elsewhere.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const auto &b) { return b.isNull(); }), boxes.end());
    return !boxes.empty();
}

// Unlike the functions above, this one does no thread hand-over.
void BringMsgBoxesToFront()
{
    for (const auto &box : OpenBoxes())
        if (box) {
            box->raise();
            box->activateWindow();
        }
}

void RegisterOpenMsgBox(TMBWarnForm *box) { OpenBoxes().emplace_back(box); }

void CloseMsgBox(TMBWarnForm *&box)
{
    auto &boxes = OpenBoxes();
    // Entries are matched by pointer. A box missing from the list is still deleted, and deleting
    // null does nothing.
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto &b) { return b.data() == box; });
    if (it != boxes.end())
        boxes.erase(it);
    delete box;
    box = nullptr;
}

// Only live boxes are returned, in registration order. The pointers stay valid until their box
// goes through CloseMsgBox.
std::vector<TMBWarnForm *> OpenMsgBoxes()
{
    std::vector<TMBWarnForm *> result;
    for (const auto &box : OpenBoxes())
        if (box)
            result.push_back(box.data());
    return result;
}

int ConfirmMoveItem(const QString &kind)
{
    const QString text =
        QStringLiteral("Moving ") + kind + QStringLiteral(" item\fYou are about to move a ") + kind +
        QStringLiteral(" item causing items' indices to be renumbered.\n") +
        QStringLiteral("Be aware that this can lead to unwanted effects when addressing the item by index.\n\n"
                       "<FONT color=\"#D20000\">Checking the box below will disable this warning for all graphic, "
                       "font, macro and message items.<FONT color=\"#0\">\n\nMove the item anyway?\vAfter moving, "
                       "macro commands addressing renumbered items by index will access different items as "
                       "intended. Commands adressing items by name will not be affected.");
    const int result = ShowMsgBox(text, 0x134, QStringLiteral("MoveItemQuery"),
                                  QStringLiteral("Move any item without asking"));
    // A silenced confirmation counts as Yes: once the user ticked "without asking", the move goes
    // ahead.
    return result == ID_NOTSHOWN ? IDYES : result;
}

int ConfirmRemoveItem(const QString &kind)
{
    const QString text =
        QStringLiteral("Remove current ") + kind + QStringLiteral(" item?\fYou are about to remove the current ") +
        kind + QStringLiteral(" item causing following items' indices to be renumbered.\n\n") +
        QStringLiteral("Be aware that this can lead to unwanted effects when addressing an item by index.\n\n"
                       "<FONT color=\"#D20000\">Checking the box below will disable this warning for all graphic, "
                       "font, macro and message items.<FONT color=\"#0\">\n\nRemove the item anyway?") +
        kRenumberDetails;
    const int result = ShowMsgBox(text, 0x124, QStringLiteral("ItemRemoveQuery"),
                                  QStringLiteral("Remove any item without asking"));
    // As with moving, a suppressed box means the removal proceeds.
    return result == ID_NOTSHOWN ? IDYES : result;
}

int ConfirmRemoveSelectedItems(const QString &kind, int count)
{
    // Example: count 1 gives "Remove 1 selected X item?" and "an item"; count 3 gives "items" and
    // "multiple items".
    const bool many = count > 1;
    const QString text = QStringLiteral("Remove ") + QString::number(count) + QStringLiteral(" selected ") + kind +
                         QStringLiteral(" item") + (many ? QStringLiteral("s") : QString()) +
                         QStringLiteral("?\fYou are about to remove ") +
                         (many ? QStringLiteral("multiple items") : QStringLiteral("an item")) +
                         QStringLiteral(" causing items' indices to be renumbered.\n\nBe aware that this can lead to "
                                        "unwanted effects when addressing an item by index.\n\nRemove selected item") +
                         (many ? QStringLiteral("s") : QString()) + QStringLiteral(" anyway?") + kRenumberDetails;
    // No key is passed, so this question cannot be silenced and is asked every time.
    return ShowMsgBox(text, 0x124);
}
