/*
 * Loads one firmware plug-in per controller chip as a shared library, together with three private
 * shared memories (flash, SDRAM, EEPROM). Their names are handed to the plug-in and unlinked once
 * both sides have them mapped. While it lives, a TSimulator is the current simulator, the channel
 * host and the link state. It forwards channel data and touches to the plug-in, and receives the
 * firmware's callbacks through a TSimAppInterface that writes into its TSimState. The panel choice
 * is read from the registry on construction and written back in Unload. Most methods do nothing,
 * or return false, while no plug-in is loaded.
 */
#include "device/sim/Simulator.h"

#include "device/link/Comm.h"
#include "foundation/Dump.h"
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"
#include "project/LinkState.h"

#include <QDir>

#include <atomic>
#include <cstring>
#include <mutex>
#include <dlfcn.h>
#include <unistd.h>

namespace {
// Set in the constructor; the destructor clears it only if it still points at that object.
std::atomic<TSimulator *> currentSimulator{nullptr};
// Part of every memory name, so each load in this process gets names of its own.
std::atomic<int> loadCounter{0};
// Guards staleListener; callers copy the listener out and call it after releasing the lock.
std::mutex staleListenerLock;
std::function<void()> staleListener;
// Windows registered through SetProgramWindows; each new simulator attaches them in its
// constructor.
ISimulatorWindows *programWindows = nullptr;

const QString kSection = QStringLiteral("Simulator");
} // namespace

// The program-wide answer to "is the target the simulator, and where does
// its firmware see the flash".
class TSimulatorLinkState final : public ILinkState {
public:
    explicit TSimulatorLinkState(TSimulator &simulator) : simulator_(simulator) {}
    bool IsSimulatorTarget() const override
    {
        const TComm *primary = TComm::Primary();
        // True only while the primary channel is open, flagged as the simulator, and a plug-in is
        // loaded.
        return primary != nullptr && primary->IsOpen() && TComm::PrimaryIsSimulator() && simulator_.IsLoaded();
    }
    uint32_t SimulatorFlashBase() const override { return simulator_.IsLoaded() ? simulator_.PluginFlashBase() : 0; }

private:
    TSimulator &simulator_;
};

TSimulator::TSimulator(const QString &pluginFolder, const ISimPanelCatalogue *catalogue)
    : pluginFolder_(pluginFolder), catalogue_(catalogue)
{
    TMyRegistry registry;
    // Missing registry values fall back to panel id 1143 and touch 1.
    const int panelId = registry.ReadInteger(QStringLiteral("Panel"), 1143, kSection);
    const int touch = registry.ReadInteger(QStringLiteral("Touch"), 1, kSection);
    // Load throws EVylaError on failure, and then none of the registrations below take place.
    Load(panelId, touch);
    currentSimulator.store(this);
    SetSimulatorChannelHost(this);
    linkState_ = std::make_unique<TSimulatorLinkState>(*this);
    SetLinkState(linkState_.get());
    if (programWindows != nullptr)
        SetWindows(programWindows);
}

TSimulator::~TSimulator()
{
    // Windows are detached first, so their callbacks no longer reach this object.
    SetWindows(nullptr);
    // Global hooks are cleared only while they still point at this object, so a newer simulator's
    // registrations survive.
    if (GetLinkState() == linkState_.get())
        SetLinkState(nullptr);
    if (GetSimulatorChannelHost() == this)
        SetSimulatorChannelHost(nullptr);
    TSimulator *self = this;
    // The compare leaves a newer simulator in place.
    currentSimulator.compare_exchange_strong(self, nullptr);
    Unload();
}

TSimulator *TSimulator::Current() { return currentSimulator.load(); }

// For process 4321, this gives "/vyla-sim-4321-".
std::string TSimulator::MemoryNamePrefix() { return "/vyla-sim-" + std::to_string(int(getpid())) + "-"; }

// Reads the counter without changing it; Load uses this number unless another load comes first.
int TSimulator::NextLoadNumber() { return loadCounter.load() + 1; }

QString TSimulator::PluginFileName(int chipId)
{
    // Any other chip id gives an empty name, which Load rejects.
    switch (chipId) {
    case 35:
        return QStringLiteral("QKT6350.so");
    case 38:
        return QStringLiteral("QKT6380.so");
    case 39:
        return QStringLiteral("QKT6390.so");
    case 55:
        return QStringLiteral("QKM7550.so");
    default:
        return QString();
    }
}

bool TSimulator::IsLoaded() const { return loaded_ && plugin_ != nullptr; }

void TSimulator::ReleaseAll()
{
    // A module whose firmware thread still runs is never unloaded: its code
    // would vanish under the thread.
    if (module_ != nullptr) {
        if (plugin_ != nullptr && plugin_->IsRunning())
            DebugLogWhenOn(QStringLiteral("TSimulator::Unload() - the firmware has not ended; the plug-in stays loaded"));
        else
            dlclose(module_);
    }
    // The handle is forgotten even when the module stays loaded, and the memories are released
    // either way.
    module_ = nullptr;
    plugin_ = nullptr;
    flash_.Release();
    sdram_.Release();
    eeprom_.Release();
    app_.reset();
    loaded_ = false;
    pluginFlashBase_ = 0;
}

void TSimulator::Load(int panelId, int touch)
{
    const QString folder = QDir(pluginFolder_).absolutePath();
    // A load replaces whatever was loaded before.
    if (module_ != nullptr || loaded_) {
        StopFirmware();
        ReleaseAll();
    }
    // Cleared up front, so a throw below leaves nothing marked as loaded.
    loaded_ = false;
    module_ = nullptr;
    plugin_ = nullptr;
    pluginFlashBase_ = 0;
    running_ = false;

    if (catalogue_ == nullptr)
        throw EVylaError(QStringLiteral("Internal error: No panels and controllers found!"));
    const std::optional<TSimPanelEntry> entry = catalogue_->FindPanel(panelId);
    if (!entry)
        throw EVylaError(QStringLiteral("Internal error: Panel Info not found!"));
    entry_ = *entry;
    // From here on the panel choice is recorded, so Unload writes it to the registry even if a
    // later step throws.
    haveEntry_ = true;
    panelId_ = panelId;
    touch_ = touch;
    const QString fileName = PluginFileName(entry_.chipId);
    if (fileName.isEmpty())
        throw EVylaError(QStringLiteral("Internal error: Found unknown controller!"));

    // Private names: this process's id and a load number, created
    // exclusively, so no other user can open or squat them.
    const int number = ++loadCounter;
    const std::string prefix = MemoryNamePrefix() + std::to_string(number) + "-";
    // The first failure stops the chain; ReleaseAll frees whichever memories were already created.
    if (!flash_.Create(prefix + "flash", kSimFlashSize) || !sdram_.Create(prefix + "sdram", kSimSdramSize)
        || !eeprom_.Create(prefix + "eeprom", kSimEepromSize)) {
        ReleaseAll();
        throw EVylaError(QStringLiteral("Internal error: Failed to create shared memory!"));
    }

    // Only the absolute path under the program folder: never a search path.
    const QString path = folder + QLatin1Char('/') + fileName;
    // RTLD_NOW resolves every symbol here, so a library with a missing symbol fails now rather
    // than at a later call; RTLD_LOCAL keeps its symbols out of the global scope.
    module_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const char *reason = dlerror();
        DebugLogWhenOn(QStringLiteral("TSimulator::Load() - %1").arg(QString::fromLocal8Bit(reason ? reason : "")));
        ReleaseAll();
        throw EVylaError(QStringLiteral("Internal error: Failed to load simulation DLL ") + path);
    }
    auto getInstance = reinterpret_cast<TGetClassInstanceFn>(dlsym(module_, "GetClassInstance"));
    TSimMemoryNames names{};
    // snprintf cuts a name that is too long for the field and always ends it with a terminating
    // zero.
    std::snprintf(names.flash, sizeof(names.flash), "%s", flash_.Name().c_str());
    std::snprintf(names.sdram, sizeof(names.sdram), "%s", sdram_.Name().c_str());
    std::snprintf(names.eeprom, sizeof(names.eeprom), "%s", eeprom_.Name().c_str());
    plugin_ = getInstance != nullptr ? getInstance(&names) : nullptr;
    if (plugin_ == nullptr || !plugin_->IsMapped()) {
        ReleaseAll();
        throw EVylaError(QStringLiteral("Internal error: Failed to create DLL Interface!"));
    }
    // Mapped on both sides: nothing else may open the memories now.
    flash_.Unlink();
    sdram_.Unlink();
    eeprom_.Unlink();

    app_ = std::make_unique<TSimAppInterface>(state_);
    // The plug-in gets the callback object before the panel is configured.
    plugin_->SetAppInterface(app_.get());
    pluginFlashBase_ = plugin_->GetFlashMemory();
    loaded_ = true;
    // A fresh load resets the EEPROM and clears the flash, so the firmware starts from empty
    // memories.
    ConfigurePanel(true);
    // The member hook runs first, then the process-wide listener.
    if (OnTargetContentStale)
        OnTargetContentStale();
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(staleListenerLock);
        listener = staleListener;
    }
    if (listener)
        listener();
}

void TSimulator::SetContentStaleListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(staleListenerLock);
    staleListener = std::move(listener);
}

void TSimulator::ConfigurePanel(bool reset)
{
    if (!IsLoaded() || !haveEntry_)
        return;
    // Ids from 1001 to 1999 are offset by 24 and cut to a byte: 1143 gives 1167, stored as 143;
    // every other id gives 0.
    const uint8_t type = (panelId_ > 1000 && panelId_ < 2000) ? uint8_t(panelId_ + 24) : 0;
    // The flags are the complement of the features, and a panel without touch adds 0x100 first:
    // features 0x0003 give 0xFFFC with touch and 0xFEFC without.
    const uint16_t flags = uint16_t(~(uint32_t(entry_.simFeatures) | (touch_ ? 0u : 0x100u)) & 0xFFFF);
    // A geometry the firmware could not hold is passed as no panel.
    const bool sane = entry_.width >= 0 && entry_.width <= 0xFFFF && entry_.height >= 0 && entry_.height <= 0xFFFF;
    const uint16_t width = sane ? uint16_t(entry_.width) : 0;
    const uint16_t height = sane ? uint16_t(entry_.height) : 0;
    // Two bytes per pixel: a 480 by 272 panel gives 261120 bytes; an insane geometry gives 0.
    app_->SetFrameBytes(uint64_t(width) * height * 2);
    plugin_->SetPanelConfig(type, flags, width, height);
    if (reset) {
        plugin_->ResetEeprom();
        ClearFlash();
    }
}

void TSimulator::ClearFlash() { flash_.Clear(); }

bool TSimulator::StartFirmware()
{
    if (!IsLoaded())
        return false;
    // The state is reset before start, so the windows show power-on values from the first change.
    state_.Reset();
    return plugin_->Start();
}

bool TSimulator::StopFirmware()
{
    if (!IsLoaded())
        return false;
    plugin_->Stop();
    return true;
}

void TSimulator::ResyncClock()
{
    if (IsLoaded())
        plugin_->ResyncClock();
}

void TSimulator::SetPowerState(uint8_t state)
{
    if (IsLoaded() && plugin_->IsRunning())
        plugin_->SetPowerMode(state);
}

bool TSimulator::SendToChannel(int channel, const uint8_t *data, int n, int timeoutMs)
{
    // Negative counts, and null data with a nonzero count, are rejected; channels other than 0..2
    // return false.
    if (!IsLoaded() || n < 0 || (data == nullptr && n > 0))
        return false;
    const char *bytes = reinterpret_cast<const char *>(data);
    switch (channel) {
    case 0:
        return plugin_->SendCommandData(bytes, n, timeoutMs);
    case 1:
        return plugin_->SendDebugData(bytes, n, timeoutMs);
    case 2:
        return plugin_->SendConsoleData(bytes, n, timeoutMs);
    default:
        return false;
    }
}

// The channel is ignored: every abort cancels the command-data receive.
void TSimulator::AbortChannel(int) { AbortReceive(); }

bool TSimulator::FirmwareStarting() const { return IsLoaded() && plugin_->IsStarting(); }

void TSimulator::AbortReceive()
{
    if (IsLoaded())
        plugin_->AbortCommandData();
}

bool TSimulator::WriteSdram(uint64_t offset, const uint8_t *data, uint64_t count)
{
    // Offset is checked first, so size minus offset cannot wrap; count is compared to the room
    // left, so offset plus count cannot overflow. An offset equal to the size passes with count 0
    // and fails with count 1.
    if (!IsLoaded() || (data == nullptr && count > 0) || offset > kSimSdramSize || count > kSimSdramSize - offset)
        return false;
    std::memcpy(sdram_.View() + offset, data, count);
    return true;
}

bool TSimulator::WriteFlash(const uint8_t *data, uint64_t count)
{
    if (!IsLoaded())
        return false;
    // The firmware is stopped before the bounds check, so a rejected write still stops it.
    plugin_->Stop();
    if ((data == nullptr && count > 0) || count > kSimFlashSize)
        return false;
    // Writes from the start of the flash; bytes past count are left as they were.
    std::memcpy(flash_.View(), data, count);
    return true;
}

bool TSimulator::ReadFlash(uint64_t offset, uint8_t *destination, uint64_t count)
{
    if (!IsLoaded() || (destination == nullptr && count > 0) || offset > kSimFlashSize
        || count > kSimFlashSize - offset)
        return false;
    std::memcpy(destination, flash_.View() + offset, count);
    return true;
}

void TSimulator::SetActive(bool on)
{
    if (!IsLoaded())
        return;
    if (on && !running_) {
        // Hidden or missing windows mean a fresh start: the display offset goes back to 0, and the
        // windows are shown with the current panel.
        if (windows_ == nullptr || !windows_->IsVisible()) {
            app_->TakeDisplayOffset(0);
            if (windows_ != nullptr) {
                windows_->SelectPanel(panelId_, touch_);
                windows_->ShowWindows();
            }
        }
        running_ = true;
    } else if (!on && running_) {
        // Deactivation stops the firmware before the windows are closed.
        StopFirmware();
        running_ = false;
        if (windows_ != nullptr && windows_->IsVisible())
            windows_->CloseSilently();
    }
}

void TSimulator::SetProgramWindows(ISimulatorWindows *windows) { programWindows = windows; }

void TSimulator::SetWindows(ISimulatorWindows *windows)
{
    if (windows_ == windows)
        return;
    // The old windows' callbacks are cleared, so they cannot reach this object after the switch.
    if (windows_ != nullptr) {
        windows_->OnClosed = nullptr;
        windows_->OnPanelChange = nullptr;
        windows_->OnTouch = nullptr;
        windows_->OnReboot = nullptr;
        windows_->OnErase = nullptr;
        windows_->SetSimulator(nullptr);
    }
    windows_ = windows;
    if (windows_ == nullptr)
        return;
    // The callbacks capture this; they are cleared again when the windows are replaced, including
    // by the destructor.
    windows_->OnTouch = [this](int kind, int x, int y) { SendTouch(kind, x, y); };
    windows_->OnReboot = [this] { Reboot(); };
    windows_->OnErase = [this] { EraseFlashAndReboot(); };
    windows_->OnPanelChange = [this](int panelId, int touch) { ChangePanel(panelId, touch); };
    windows_->OnClosed = [this] { WindowClosed(); };
    windows_->SetSimulator(this);
}

void TSimulator::WindowClosed()
{
    // Closing the windows deactivates the simulator and stops the firmware before the OnClosed
    // hook runs.
    SetActive(false);
    if (OnClosed)
        OnClosed();
}

void TSimulator::ArrangeWindows(bool withTools)
{
    if (windows_ != nullptr)
        windows_->ArrangeWindows(withTools);
}

void TSimulator::NotifyContentStale()
{
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(staleListenerLock);
        listener = staleListener;
    }
    if (listener)
        listener();
}

const uint8_t *TSimulator::SdramFrame(uint64_t offset, uint64_t bytes) const
{
    const uint8_t *view = sdram_.View();
    // Uses the same wrap-free bounds test as WriteSdram, and returns null when nothing is loaded.
    if (!IsLoaded() || view == nullptr || offset > kSimSdramSize || bytes > kSimSdramSize - offset)
        return nullptr;
    return view + offset;
}

void TSimulator::ChangePanel(int panelId, int touch)
{
    // The same panel and touch change nothing, and the firmware is not restarted.
    if (panelId == panelId_ && touch == touch_)
        return;
    if (catalogue_ == nullptr)
        return;
    const std::optional<TSimPanelEntry> entry = catalogue_->FindPanel(panelId);
    if (!entry)
        return;
    // Same chip: the plug-in stays and only the panel is reconfigured, so the EEPROM is kept.
    // Another chip needs a full unload and load.
    if (IsLoaded() && entry->chipId == entry_.chipId) {
        StopFirmware();
        ClearFlash();
        ResyncClock();
        entry_ = *entry;
        panelId_ = panelId;
        // A catalogue touch of 3 lets the requested touch decide, as 0 or 1; any other catalogue
        // value overrides the request.
        touch_ = entry->touch == 3 ? (touch != 0 ? 1 : 0) : entry->touch;
        ConfigurePanel(false);
    } else {
        Unload();
        Load(panelId, touch);
        // After the reload running_ is false, so activation shows the windows if they are hidden.
        SetActive(true);
    }
    if (app_)
        app_->TakeDisplayOffset(0);
    if (windows_ != nullptr)
        windows_->SelectPanel(panelId_, touch_);
    // The firmware restarts on both paths.
    StartFirmware();
}

void TSimulator::Reboot()
{
    StopFirmware();
    StartFirmware();
}

void TSimulator::EraseFlashAndReboot()
{
    StopFirmware();
    ClearFlash();
    StartFirmware();
}

int TSimulator::SendTouch(int kind, int x, int y)
{
    // Returns 0 while no plug-in is loaded.
    return IsLoaded() ? plugin_->TouchEvent(kind, x, y) : 0;
}

void TSimulator::Unload()
{
    StopFirmware();
    // Registry errors are logged and swallowed, so unloading always goes on to release the
    // plug-in.
    if (haveEntry_) {
        try {
            TMyRegistry registry;
            registry.WriteInteger(QStringLiteral("Panel"), panelId_, kSection);
            registry.WriteInteger(QStringLiteral("Touch"), touch_, kSection);
        } catch (const EVylaError &error) {
            DebugLogWhenOn(error.Text());
        }
    }
    if (module_ != nullptr && plugin_ != nullptr)
        plugin_->Stop();
    ReleaseAll();
    running_ = false;
}
