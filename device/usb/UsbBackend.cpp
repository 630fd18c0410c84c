/*
 * Holds the process-wide pair of lower USB backends behind a mutex: SetUsbLowerBackends swaps in a
 * new pair and returns the old one, and GetUsbLowerBackends copies the pair under the lock.
 */
#include "device/usb/UsbBackend.h"

#include "device/usb/HidapiBackend.h"
#include "device/usb/LibusbBackend.h"

#include <mutex>

namespace {
std::mutex backendsMutex;
TUsbLowerBackends installed;
} // namespace

TUsbLowerBackends SetUsbLowerBackends(TUsbLowerBackends backends)
{
    std::lock_guard<std::mutex> lock(backendsMutex);
    std::swap(installed, backends);
    return backends;
}

TUsbLowerBackends GetUsbLowerBackends()
{
    TUsbLowerBackends b;
    {
        std::lock_guard<std::mutex> lock(backendsMutex);
        b = installed;
    }
    // Null members are filled only in the copy, so installed stays null and keeps meaning the
    // machine's backends, each made once on first use.
    if (!b.hid)
        b.hid = MachineHidBackend();
    if (!b.bulk)
        b.bulk = MachineBulkBackend();
    return b;
}

std::shared_ptr<IHidBackend> MachineHidBackend()
{
    static const std::shared_ptr<IHidBackend> backend = std::make_shared<THidapiBackend>();
    return backend;
}

std::shared_ptr<IBulkBackend> MachineBulkBackend()
{
    static const std::shared_ptr<IBulkBackend> backend = std::make_shared<TLibusbBackend>();
    return backend;
}
