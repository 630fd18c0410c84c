/*
 * Keeps the callbacks that higher parts of the program register for the device link, all in
 * file-scope storage behind one mutex. Each setter replaces its callback under the lock. Each
 * query copies the callback out under the lock and calls it only after releasing the lock, so a
 * callback may itself call a setter without deadlocking on the non-recursive mutex. While nothing
 * is set, the queries fall back to fixed answers, and log lines go to DebugLog.
 */
#include "device/link/LinkHooks.h"

#include "foundation/Dump.h"

#include <mutex>

namespace {
// One lock guards all three callback slots below.
std::mutex hookMutex;
TJavaLinkHooks javaHooks;
std::function<bool()> propertiesBusy;
std::function<void(const QString &)> logSink;
} // namespace

void SetJavaLinkHooks(const TJavaLinkHooks &hooks)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    // Replaces the whole set, so an empty member in `hooks` clears that hook.
    javaHooks = hooks;
}

TJavaLinkHooks JavaLinkHooks()
{
    std::lock_guard<std::mutex> lock(hookMutex);
    return javaHooks;
}

bool JavaStopVMForDeviceAccess()
{
    std::function<bool()> fn;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        fn = javaHooks.stopVMForDeviceAccess;
    }
    // An unset hook means no Java program holds the panel, so access is allowed.
    return fn ? fn() : true;
}

void JavaReopenConsole()
{
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        fn = javaHooks.reopenConsole;
    }
    if (fn)
        fn();
}

void JavaStopDebugger()
{
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        fn = javaHooks.stopDebugger;
    }
    if (fn)
        fn();
}

bool JavaIsDebugging()
{
    std::function<bool()> fn;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        fn = javaHooks.isDebugging;
    }
    return fn ? fn() : false;
}

void SetPanelPropertiesBusyTest(std::function<bool()> test)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    propertiesBusy = std::move(test);
}

bool PanelPropertiesBusy()
{
    std::function<bool()> fn;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        fn = propertiesBusy;
    }
    return fn ? fn() : false;
}

void SetLinkLogSink(std::function<void(const QString &)> sink)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    logSink = std::move(sink);
}

void LinkLog(const QString &line)
{
    std::function<void(const QString &)> sink;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        sink = logSink;
    }
    if (sink)
        sink(line);
    else
        DebugLog(line);
}
