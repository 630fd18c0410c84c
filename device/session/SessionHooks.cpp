/*
 * Keeps the progress object and the box functions that the device session calls. The progress
 * pointer is atomic, so it can be swapped from any thread. The box functions sit behind a mutex.
 * Each query copies them under the lock and calls the copy after the lock is released. When
 * nothing is installed, the message box is the central one and no box counts as open or shown.
 */
#include "device/session/SessionHooks.h"

#include "foundation/UserInteraction.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<TTransferProgress *> transferProgress{nullptr};
std::mutex boxMutex;
TConnectionLostBox boxHooks;

TConnectionLostBox Hooks()
{
    std::lock_guard<std::mutex> lock(boxMutex);
    return boxHooks;
}
} // namespace

TTransferProgress *GetTransferProgress()
{
    return transferProgress.load();
}

TTransferProgress *SetTransferProgress(TTransferProgress *progress)
{
    // Returns the object that was installed before, or null if there was none.
    return transferProgress.exchange(progress);
}

void SetConnectionLostBox(const TConnectionLostBox &box)
{
    std::lock_guard<std::mutex> lock(boxMutex);
    boxHooks = box;
}

int ShowConnectionLostBox(const QString &text)
{
    const TConnectionLostBox h = Hooks();
    if (h.show)
        return h.show(text);
    return ShowMsgBox(text, MB_ICONHAND, QStringLiteral("HideUSBConnectionLost"));
}

void CloseConnectionLostBox()
{
    const TConnectionLostBox h = Hooks();
    if (h.close)
        h.close();
}

bool IsConnectionLostBoxShown()
{
    const TConnectionLostBox h = Hooks();
    return h.isShown ? h.isShown() : false;
}

bool IsAnyMsgBoxOpen()
{
    const TConnectionLostBox h = Hooks();
    return h.isMsgBoxOpen ? h.isMsgBoxOpen() : false;
}
