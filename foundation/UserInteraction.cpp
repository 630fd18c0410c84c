/*
 * Forwards message boxes, keep-alive calls, link following, the wait cursor and modifier queries
 * to whichever IUserInteraction is installed, with a fallback for each when none is: a debug line
 * and ID_NOTSHOWN, nothing, false, nothing, and no modifiers. The installed pointer is atomic, so
 * installing and calling may happen on different threads; nothing here deletes an implementation.
 * StoredAnswer reads a remembered reply from the "Messages" settings section.
 */
#include "foundation/UserInteraction.h"

#include "foundation/KeepAliveSkip.h"
#include "foundation/MyRegistry.h"
#include "foundation/StoredAnswer.h"

#include <QDebug>
#include <atomic>

namespace {
std::atomic<IUserInteraction *> installed{nullptr};
// Calls the installed interface has no use for (plain loads and stores: a
// count lost between threads only moves its next call a little).
std::atomic<int> skippedKeepAlives{0};
}

IUserInteraction *GetUserInteraction() { return installed.load(); }

IUserInteraction *SetUserInteraction(IUserInteraction *ui)
{
    // Installing clears the keep-alive skip count, so a count set before does not swallow the new
    // implementation's first calls.
    skippedKeepAlives.store(0, std::memory_order_relaxed);
    return installed.exchange(ui);
}

void SkipKeepAliveCalls(int count) { skippedKeepAlives.store(count > 0 ? count : 0, std::memory_order_relaxed); }

int ShowMsgBox(const QString &text, unsigned flags, const QString &key, const QString &checkCaption,
               const QString &button1, const QString &button2, const QString &button3)
{
    if (IUserInteraction *ui = installed.load())
        return ui->MsgBox(text, flags, key, checkCaption, button1, button2, button3);
    qWarning().noquote() << "message box without a user interface:" << text;
    return ID_NOTSHOWN;
}

int StoredAnswer(const QString &key)
{
    TMyRegistry *registry = key.isEmpty() ? nullptr : GetMyRegistry();
    if (!registry)
        return 0;
    const int stored = registry->ReadInteger(key, 0, QStringLiteral("Messages"));
    // A stored 1 reads as Yes and a stored IDNO (7) as No; any other value, the default 0
    // included, means no remembered answer.
    return stored == 1 ? IDYES : stored == IDNO ? IDNO : 0;
}

void KeepUserInterfaceAlive()
{
    // While the count is positive each call uses one up instead of reaching the implementation:
    // after SkipKeepAliveCalls(2), the third call runs KeepAlive.
    const int skip = skippedKeepAlives.load(std::memory_order_relaxed);
    if (skip > 0) {
        skippedKeepAlives.store(skip - 1, std::memory_order_relaxed);
        return;
    }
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

Qt::KeyboardModifiers KeyboardModifiers()
{
    if (IUserInteraction *ui = installed.load())
        return ui->KeyboardModifiers();
    return Qt::NoModifier;
}
