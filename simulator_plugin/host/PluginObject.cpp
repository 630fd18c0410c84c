#include "simulator_plugin/host/PluginObject.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace simfw {

namespace {
constexpr size_t kFirmwareStack = 8 * 1024 * 1024;
// How long Stop waits for the firmware thread to end before it leaves it
// running (it is never killed).
constexpr auto kStopLimit = std::chrono::seconds(3);
} // namespace

TPluginObject::TPluginObject(const TModelConstants &model, const TSimMemoryNames *names) : firmware(model)
{
    if (model.javaVmPresent)
        javaVm = std::make_unique<simvm::TFirmwareVm>(firmware);
    if (names == nullptr)
        return;
    if (!MapMemory(names->flash, kSimFlashSize, false, mappings[0])
        || !MapMemory(names->sdram, kSimSdramSize, true, mappings[1])
        || !MapMemory(names->eeprom, kSimEepromSize, true, mappings[2])) {
        ReleaseMappings();
        return;
    }
    TAddressMap &memory = firmware.Memory();
    // The flash window is the model's flash, inside the shared memory.
    memory.SetWindow(TAddressMap::Flash, model.flashBase, std::min<uint32_t>(model.flashSize, kSimFlashSize),
                     static_cast<uint8_t *>(mappings[0].view), false);
    memory.SetWindow(TAddressMap::Sdram, kSimSdramBase, kSimSdramSize, static_cast<uint8_t *>(mappings[1].view),
                     true);
    memory.SetWindow(TAddressMap::Eeprom, kSimEepromBase, kSimEepromSize,
                     static_cast<uint8_t *>(mappings[2].view), true);
    mapped = true;
    firmware.SetPowerMode(0);
}

TPluginObject::~TPluginObject()
{
    firmware.SetPowerMode(1);
    Stop();
    firmware.Memory().Clear();
    javaVm.reset();
    ReleaseMappings();
}

bool TPluginObject::MapMemory(const char *name, size_t size, bool writable, TMapping &mapping)
{
    // The name must be terminated inside its field and look like a shm name.
    bool terminated = false;
    for (size_t i = 0; i < sizeof(TSimMemoryNames::flash); ++i)
        if (name[i] == 0) {
            terminated = true;
            break;
        }
    if (!terminated || name[0] != '/')
        return false;
    const int fd = shm_open(name, writable ? O_RDWR : O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || uint64_t(info.st_size) < size) {
        close(fd);
        return false;
    }
    void *view = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED)
        return false;
    mapping.view = view;
    mapping.size = size;
    return true;
}

void TPluginObject::ReleaseMappings()
{
    for (TMapping &mapping : mappings) {
        if (mapping.view != nullptr)
            munmap(mapping.view, mapping.size);
        mapping = TMapping();
    }
    mapped = false;
}

uint32_t TPluginObject::GetFlashMemory()
{
    return mapped ? firmware.Memory().Window(TAddressMap::Flash).base : 0;
}

uint32_t TPluginObject::GetSdramMemory()
{
    return mapped ? firmware.Memory().Window(TAddressMap::Sdram).base : 0;
}

uint32_t TPluginObject::GetEepromMemory()
{
    return mapped ? firmware.Memory().Window(TAddressMap::Eeprom).base : 0;
}

void TPluginObject::SetPanelConfig(uint8_t panelType, uint16_t flags, uint16_t width, uint16_t height)
{
    firmware.SetPanelConfig(panelType, flags, width, height);
}

int TPluginObject::ResetEeprom()
{
    return firmware.ResetEeprom();
}

void *TPluginObject::FirmwareThread(void *context)
{
    auto *self = static_cast<TPluginObject *>(context);
    // Lower the firmware below the host's threads without starving it.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    for (;;) {
        self->running.store(true);
        self->firmware.Run();
        self->running.store(false);
        if (!self->firmware.RestartRequested())
            break;
        // A firmware reset: run the main function again from the start with
        // the shared memories untouched.
        self->firmware.ClearRestart();
        self->firmware.ClearStop();
    }
    {
        // Under the lock, so that Stop cannot miss the end between its
        // check and its wait.
        std::lock_guard<std::mutex> lock(self->endMutex);
        self->threadActive.store(false);
        self->endCondition.notify_all();
    }
    return nullptr;
}

void *TPluginObject::TickThread(void *context)
{
    auto *self = static_cast<TPluginObject *>(context);
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::unique_lock<std::mutex> lock(self->tickMutex);
    while (self->ticking.load()) {
        next.tv_nsec += 10 * 1000 * 1000;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        // The steady clock is CLOCK_MONOTONIC; StopTicks ends the wait at
        // once instead of after the rest of the tick.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline(std::chrono::duration_cast<Clock::duration>(
            std::chrono::seconds(next.tv_sec) + std::chrono::nanoseconds(next.tv_nsec)));
        self->tickCondition.wait_until(lock, deadline, [self] { return !self->ticking.load(); });
        if (!self->ticking.load())
            break;
        // After a long stall the deadlines restart from now instead of
        // firing a burst of catch-up ticks.
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > next.tv_sec + 1)
            next = now;
        lock.unlock();
        self->firmware.Tick();
        lock.lock();
    }
    return nullptr;
}

bool TPluginObject::Start()
{
    if (!mapped)
        return false;
    if (haveFirmwareThread) {
        // A firmware that never ended keeps its thread; no second one.
        if (!ThreadEnded())
            return false;
        pthread_join(firmwareThread, nullptr);
        haveFirmwareThread = false;
    }
    firmware.ClearStop();
    firmware.ClearRestart();
    // The start-up step of the last run has passed; this run's has not.
    firmware.ForgetStartup();
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, kFirmwareStack);
    threadActive.store(true);
    running.store(true);
    if (pthread_create(&firmwareThread, &attributes, &TPluginObject::FirmwareThread, this) != 0) {
        pthread_attr_destroy(&attributes);
        threadActive.store(false);
        running.store(false);
        return false;
    }
    pthread_attr_destroy(&attributes);
    haveFirmwareThread = true;
    ticking.store(true);
    if (pthread_create(&tickThread, nullptr, &TPluginObject::TickThread, this) == 0)
        haveTickThread = true;
    else
        ticking.store(false); // the firmware runs without ticks; its idle wait still ends
    return true;
}

void TPluginObject::StopTicks()
{
    {
        std::lock_guard<std::mutex> lock(tickMutex);
        ticking.store(false);
    }
    tickCondition.notify_all();
    if (haveTickThread) {
        pthread_join(tickThread, nullptr);
        haveTickThread = false;
    }
}

void TPluginObject::Stop()
{
    if (haveFirmwareThread) {
        firmware.RequestStop();
        {
            std::unique_lock<std::mutex> lock(endMutex);
            endCondition.wait_for(lock, kStopLimit, [this] { return ThreadEnded(); });
        }
        if (ThreadEnded()) {
            pthread_join(firmwareThread, nullptr);
            haveFirmwareThread = false;
        }
    }
    StopTicks();
    // A firmware that has not ended keeps its stop request.
    if (!haveFirmwareThread)
        firmware.ClearStop();
}

bool TPluginObject::SendCommandData(const char *data, int length, int timeoutMs)
{
    if (length < 0 || (data == nullptr && length > 0))
        return false;
    return firmware.ReceiveHostBytes(reinterpret_cast<const uint8_t *>(data), uint32_t(length), timeoutMs);
}

bool TPluginObject::SendDebugData(const char *data, int length, int)
{
    if (length < 0 || (data == nullptr && length > 0))
        return false;
    return firmware.DebugFromHost(reinterpret_cast<const uint8_t *>(data), uint32_t(length));
}

bool TPluginObject::SendConsoleData(const char *data, int length, int)
{
    if (length < 0 || (data == nullptr && length > 0))
        return false;
    return firmware.ConsoleFromHost(reinterpret_cast<const uint8_t *>(data), uint32_t(length));
}

} // namespace simfw
