/*
 * Simulates the device firmware in one thread while host threads feed it through mutex-guarded
 * rings, a touch queue and atomics, each followed by Wake. The constructor builds fixed records
 * and the rings, and it wires display, touch, text, shape, graphics and item lookups together
 * through callbacks. Run calls Startup once and then calls LoopOnce until RequestStop sets
 * stopRequest, parking in IdleWait whenever a pass reports no work. ResetDisplay takes panel
 * geometry from the panel record, the EEPROM or the image setup, then sizes frame buffers to stay
 * below the Java window. PowerTick drives the power key debounce, the watchdog and the reset and
 * shutdown pulse counters.
 */
#include "simulator_plugin/firmware/Firmware.h"

#include "simulator_plugin/display/BuiltinFont.h"

#include "simulator_plugin/display/PanelTable.h"
#include "simulator_plugin/firmware/BuiltinSetup.h"

#include <chrono>
#include <cstring>
#include <thread>

#ifndef VYLA_SIM_BUILD_DATE
// Fallback build date and time for builds that do not define them; both are copied into the device
// and boot-loader records.
#define VYLA_SIM_BUILD_DATE "Jan 01 2026"
#endif
#ifndef VYLA_SIM_BUILD_TIME
#define VYLA_SIM_BUILD_TIME "00:00:00"
#endif

namespace simfw {

namespace {
// SDRAM offset of the Java window; every frame buffer must end below it (see ResetDisplay and
// ComputeScreenBuffers).
constexpr uint32_t kSdramJavaWindow = 0x700000;
// EEPROM layout for panel geometry: the type is one byte at 4016, width is little-endian at
// 4017..4018 and height at 4019..4020. All of it lies inside the 4032 bytes that ResetEeprom
// refills.
constexpr uint32_t kEepromPanelType = 4016;
constexpr uint32_t kEepromWidth = 4017;
constexpr uint32_t kEepromHeight = 4019;

// Zero-fills the whole field and then copies at most size bytes, so a text of size bytes or more
// has no terminating zero. For example, "Vyla_Application" (16 bytes) in a 24-byte field leaves 8
// zero bytes after it.
void PutText(uint8_t *field, size_t size, const char *text)
{
    std::memset(field, 0, size);
    const size_t n = std::strlen(text);
    std::memcpy(field, text, n < size ? n : size);
}

// Low byte first; 640 is stored as 0x80, 0x02.
void PutLe16(uint8_t *at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// Inverse of PutLe16: the bytes 0x80, 0x02 read back as 0x0280, which is 640.
uint16_t GetLe16(const uint8_t *at) { return uint16_t(at[0] | (at[1] << 8)); }
} // namespace

// The command table rows depend on the model's Java and Qkt63 flags; the reply work buffer is
// sized from the model.
TFirmware::TFirmware(const TModelConstants &buildModel)
    : model(buildModel), builtinSetup1(kBuiltinSetup1), builtinSetup2(kBuiltinSetup2),
      table(BuildCommandTable(TBuildRows{buildModel.hasJavaRows, buildModel.hasQkt63Rows})),
      replyWork(buildModel.replyWorkSize)
{
    // The backlight is given the address of the atomic app pointer rather than its current value.
    backlight.SetHost(&appInterface);
    BuildFixedRecords();
    // Rings exist from the start so that the host can fill them before the
    // firmware thread first runs.
    ringPool.Reset();
    // All six rings are carved from the pool that was just reset, so they must be created in one
    // pass after Reset.
    commandRing.Create(ringPool, 0, kCommandRingSize);
    keyRing.Create(ringPool, 0, 16);
    debugReceive.Create(ringPool, 0, 128);
    debugSend.Create(ringPool, 0, 128);
    consoleReceive.Create(ringPool, 0, 128);
    consoleSend.Create(ringPool, 0, 256);
    // Also rebuilt in Startup.
    BuildCommandIndex();
    // A true level means the power key is released; PowerTick turns a stable false level into a
    // press.
    services.powerKeyLevel = [this] { return ports.PowerKeyReleased(); };
    // Touch events are taken once the display model can place them.
    touch.SetDisplay(&touchDisplay);
    services.touchInput = [this](char letter, int x, int y) { touch.HostEvent(letter, x, y); };
    display.removeTouchFields = [this](uint8_t viewport) { touch.RemoveViewportFields(viewport); };
    display.keyScan = [this] { ports.ServeKeyScan(); };
    display.stopScreenSlots = [this] { graphics.ClearAllSlots(); };
    display.stopViewportSlots = [this] { graphics.StopScreenSlots(display.CurrentViewport()); };
    // Terminal mode's ESC { G draws a stored graphic at the text cursor; the
    // information screen stops what plays on the screen it covers.
    text.drawGraphicAtCursorHook = [this](uint16_t reference) {
        // References 0xFFE1..0xFFFD are dropped before any lookup.
        if (reference >= 0xFFE1 && reference <= 0xFFFD)
            return;
        const uint16_t index = items.ResolveGraphic(reference, "");
        // NotFound and Named are not drawable indices, so nothing is drawn for them.
        if (index == TItemAddressing::NotFound || index == TItemAddressing::Named)
            return;
        graphics.DrawGraphicAtCursor(index, 0, true);
    };
    text.stopScreenSlotsHook = [this] { graphics.StopScreenSlots(0); };
    shapes.patternFill = [this](uint16_t graphic, int32_t x, int32_t y, int32_t w, int32_t h, bool zoomed,
                                const TShapeSpans *spans) {
        return graphics.PatternFill(graphic, x, y, w, h, zoomed, spans);
    };
    // The first callback maps an item kind to its directory entry. The font case returns the
    // member buffer fontEntry, which is passed to FontEntry, so each font lookup reuses the same
    // storage. Any unknown kind yields null.
    items.SetSource(
        [this](int kind, uint32_t n) -> const uint8_t * {
            switch (kind) {
            case TItemAddressing::Macros:
                return imageDirectory.ItemEntry(memory, TImageDirectory::Macros, n);
            case TItemAddressing::Messages:
                return imageDirectory.ItemEntry(memory, TImageDirectory::Messages, n);
            case TItemAddressing::Graphics:
                return imageDirectory.GraphicEntry(memory, n);
            case TItemAddressing::Fonts:
                return imageDirectory.FontEntry(memory, n, fontEntry) ? fontEntry : nullptr;
            default:
                return nullptr;
            }
        },
        [this](int kind) -> uint32_t {
            // Item kinds are ordered Macros, Fonts, Graphics, Messages; this table maps each one
            // to its directory id, and an out-of-range kind counts as 0 items.
            static const int kDirectory[TItemAddressing::KindCount] = {
                TImageDirectory::Macros, TImageDirectory::Fonts, TImageDirectory::Graphics, TImageDirectory::Messages};
            return kind >= 0 && kind < TItemAddressing::KindCount ? imageDirectory.Count(kDirectory[kind]) : 0;
        });
    // The firmware's own data (the built-in font) is a read-only window of
    // its own, so one reader serves it and the image.
    firmwareData.resize(kFirmwareDataSize);
    // The buffer is filled before it is mapped, and the mapping's last argument is false.
    BuildFirmwareData(firmwareData.data());
    memory.SetWindow(TAddressMap::FirmwareData, kFirmwareDataBase, kFirmwareDataSize, firmwareData.data(), false);
    services.showSystemMessage = [this](const char *message) { text.ShowErrorBox(message); };
}

TFirmware::~TFirmware() = default;

// A null table selects the built-in one again, so each table can be replaced separately.
void TFirmware::SetBuiltinSetup(const uint8_t *table1, const uint8_t *table2)
{
    builtinSetup1 = table1 ? table1 : kBuiltinSetup1;
    builtinSetup2 = table2 ? table2 : kBuiltinSetup2;
}

// May be null; ResetEeprom and ResetDisplay check for that before touching the bytes.
uint8_t *TFirmware::Eeprom() const
{
    return memory.Window(TAddressMap::Eeprom).memory;
}

// Only the panel record is taken under panelMutex, since SetPanelConfig and TouchType also reach
// it from host threads.
void TFirmware::BuildFixedRecords()
{
    const char *name = model.modelName;
    std::lock_guard<std::mutex> lock(panelMutex);
    // Layout shared with SetPanelConfig: flags are little-endian at 0..1, the type is at 12, width
    // at 13..14 and height at 15..16. The defaults are flags 0xFFFF, type 146 and 640 by 480.
    std::memset(panelInfo, 0xFF, sizeof(panelInfo));
    PutLe16(panelInfo + 0, 0xFFFF);
    panelInfo[2] = 0x02;
    panelInfo[3] = model.hardwareRevision;
    PutText(panelInfo + 4, 8, name);
    panelInfo[12] = 146;
    PutLe16(panelInfo + 13, 640);
    PutLe16(panelInfo + 15, 480);

    std::memset(deviceInfo, 0, sizeof(deviceInfo));
    // Both info records start with their own size.
    deviceInfo[0] = kDeviceInfoSize;
    deviceInfo[1] = 2;
    PutText(deviceInfo + 2, 8, model.versionText);
    PutText(deviceInfo + 10, 24, "Vyla_Application");
    PutText(deviceInfo + 34, 14, VYLA_SIM_BUILD_DATE);
    PutText(deviceInfo + 48, 9, VYLA_SIM_BUILD_TIME);
    PutText(deviceInfo + 57, 32, "Vyla Firmware");
    deviceInfo[89] = 0x10;
    deviceInfo[90] = 0x99;
    PutText(deviceInfo + 91, 8, name);
    static const uint8_t deviceTail[9] = {0x07, 0x40, 0x00, 0x00, 0x04, 0x20, 0x00, 0x58, 0x02};
    std::memcpy(deviceInfo + 115, deviceTail, sizeof(deviceTail));

    std::memset(bootInfo, 0, sizeof(bootInfo));
    bootInfo[0] = kBootInfoSize;
    bootInfo[1] = 1;
    PutText(bootInfo + 2, 8, "2.00");
    // The same string is reused for the long name at 57.
    std::string text = std::string("Vyla_Bootloader_") + name;
    PutText(bootInfo + 10, 24, text.c_str());
    PutText(bootInfo + 34, 14, VYLA_SIM_BUILD_DATE);
    PutText(bootInfo + 48, 9, VYLA_SIM_BUILD_TIME);
    text = std::string("Vyla Bootloader ") + name + "(Sim)";
    PutText(bootInfo + 57, 32, text.c_str());
    PutText(bootInfo + 89, 8, name);
    static const uint8_t bootTail[9] = {0x42, 0x00, 0x10, 0x39, 0x00, 0x00, 0x00, 0x00, 0x60};
    std::memcpy(bootInfo + 113, bootTail, sizeof(bootTail));
    // Addresses of the firmware's own records (124..131) mean nothing to the
    // host and stay 0.

    std::memset(bootHeader, 0, sizeof(bootHeader));
    // The two headers differ only in byte 6 (1 for the boot-loader, 2 for the application) and in
    // the application's 16-bit value at 8.
    std::memcpy(bootHeader, "lpvy", 4);
    bootHeader[4] = 20;
    bootHeader[5] = 1;
    bootHeader[6] = 1;
    std::memset(appHeader, 0, sizeof(appHeader));
    std::memcpy(appHeader, "lpvy", 4);
    appHeader[4] = 20;
    appHeader[5] = 1;
    appHeader[6] = 2;
    appHeader[8] = 0x00;
    appHeader[9] = 0x60; // 0x6000, little-endian
    std::memset(serialNumber, 0xFF, sizeof(serialNumber));

    // Every reply is framed by 0x06 bytes; snprintf truncates a long version text to the buffer.
    std::snprintf(banner, sizeof(banner), "\x06Vyla Firmware V%s (c) Talvener\x06", model.versionText);
    std::snprintf(identification, sizeof(identification), "\x06Vyla Firmware\x06");
    std::snprintf(versionReply, sizeof(versionReply), "\x06%s\x06", model.versionText);
}

// ---------------------------------------------------------------- host side

void TFirmware::SetPanelConfig(uint8_t type, uint16_t flags, uint16_t width, uint16_t height)
{
    // Called from host threads; a type of 0xFF here makes ResetDisplay and ResetEeprom fall back
    // to other sources.
    std::lock_guard<std::mutex> lock(panelMutex);
    PutLe16(panelInfo + 0, flags);
    panelInfo[12] = type;
    PutLe16(panelInfo + 13, width);
    PutLe16(panelInfo + 15, height);
}

uint8_t TFirmware::TouchType()
{
    {
        std::lock_guard<std::mutex> lock(panelMutex);
        // Byte 1 is the high byte of the flags, so this tests flag bit 8; the default 0xFFFF
        // counts as touch-capable.
        if ((panelInfo[1] & 1) == 0)
            return 0;
    }
    uint8_t record[kPanelRecordSize];
    // The lock is released first; a panel record whose touch kind is 3 reports type 2, and any
    // other panel reports 1.
    if (LookUpPanel(model, panelType, Eeprom(), record) && record[panel::TouchKind] == 3)
        return 2;
    return 1;
}

int TFirmware::ResetEeprom()
{
    uint8_t *eeprom = Eeprom();
    if (eeprom == nullptr)
        return 1;
    // All 4032 bytes return to 0xFF; only the first four bytes and the panel fields are then
    // rewritten.
    std::memset(eeprom, 0xFF, 4032);
    eeprom[0] = Setup8(setup::Contrast);
    eeprom[1] = Setup8(setup::BacklightIntensity);
    eeprom[2] = Setup8(setup::BacklightState);
    eeprom[3] = Setup8(setup::Gamma);
    uint8_t type;
    uint16_t width, height;
    {
        std::lock_guard<std::mutex> lock(panelMutex);
        type = panelInfo[12];
        width = GetLe16(panelInfo + 13);
        height = GetLe16(panelInfo + 15);
    }
    // With no panel record, the geometry ResetDisplay last derived is used instead.
    if (type == 0xFF) {
        type = panelType;
        width = panelWidth;
        height = panelHeight;
    }
    // A type of 255 or a zero size is not written, so that field stays at 0xFF.
    if (type != 255)
        eeprom[kEepromPanelType] = type;
    if (width != 0)
        PutLe16(eeprom + kEepromWidth, width);
    if (height != 0)
        PutLe16(eeprom + kEepromHeight, height);
    // Returns 1 whether or not anything was written.
    return 1;
}

// Blocks a host thread until every byte has entered the command ring, the deadline passes or an
// abort arrives. A negative timeout counts as 0, and the deadline is only checked after a first
// take, so a zero timeout still stores whatever fits. Example: 1000 bytes with 300 free stores
// 300, wakes the firmware, then waits until min(700, kRoomChunk) bytes are free.
bool TFirmware::ReceiveHostBytes(const uint8_t *data, uint32_t count, int timeoutMs)
{
    if (count == 0)
        return true;
    if (data == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    uint32_t remaining = count;
    std::unique_lock<std::mutex> lock(commandMutex);
    // An abort only ends a receive that is running.
    abortReceive.store(false);
    while (remaining > 0 && !abortReceive.load()) {
        const uint32_t room = commandRing.Free();
        const uint32_t take = room < remaining ? room : remaining;
        if (take > 0) {
            // Bytes for a disabled interface are taken and discarded.
            if (interfaceMask.load() & (1u << 3))
                commandRing.PutBlock(data + (count - remaining), take);
            remaining -= take;
        }
        if (remaining == 0)
            break;
        // The mutex is dropped around Wake so the firmware thread can drain the ring meanwhile.
        lock.unlock();
        Wake();
        lock.lock();
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // Wake up for a useful amount of room, not for every byte taken.
        const uint32_t wanted = remaining < kRoomChunk ? remaining : kRoomChunk;
        hostWaiting.fetch_add(1);
        roomCondition.wait_until(lock, deadline, [this, wanted] {
            return commandRing.Free() >= wanted || abortReceive.load();
        });
        hostWaiting.fetch_sub(1);
    }
    // Cleared on exit as well, so an abort that raced the end of this receive does not carry over.
    abortReceive.store(false);
    lock.unlock();
    Wake();
    return remaining == 0;
}

// The flag is set under commandMutex so the wait predicate cannot miss it between its check and
// the wait; the notify comes after release.
void TFirmware::AbortHostReceive()
{
    {
        std::lock_guard<std::mutex> lock(commandMutex);
        abortReceive.store(true);
    }
    roomCondition.notify_all();
}

// A null pointer is accepted when count is 0. While the VM runs the block is stored whole or not
// at all, and a full ring returns false.
bool TFirmware::DebugFromHost(const uint8_t *data, uint32_t count)
{
    if (data == nullptr && count > 0)
        return false;
    std::lock_guard<std::mutex> lock(debugMutex);
    if (javaRunning) {
        if (count > debugReceive.Free())
            return false;
        debugReceive.PutBlock(data, count);
        attention.fetch_add(1, std::memory_order_relaxed);
        Wake();
        return true;
    }
    // The debug protocol's answer for a VM that is not running.
    static const uint8_t notRunning[4] = {0x04, 0x00, 0xFF, 0x00};
    // Any queued outgoing debug bytes are discarded in favour of this fixed reply; SendDebugQueue
    // delivers it.
    debugSend.Clear();
    debugSend.PutBlock(notRunning, 4);
    Wake();
    return true;
}

bool TFirmware::ConsoleFromHost(const uint8_t *data, uint32_t count)
{
    if (data == nullptr && count > 0)
        return false;
    std::lock_guard<std::mutex> lock(consoleMutex);
    // Bytes are accepted and dropped when the VM is stopped or the console is closed; only a full
    // ring rejects them.
    if (!javaRunning || !consoleOpen)
        return true;
    if (count > consoleReceive.Free())
        return false;
    consoleReceive.PutBlock(data, count);
    // A console read waits on the wake signal.
    Wake();
    return true;
}

int TFirmware::TouchEvent(int kind, int x, int y)
{
    static const char letters[3] = {'K', 'M', 'k'};
    // Kind 0 is press, 1 is move and 2 is release; any other kind gives letter 0.
    const char letter = (kind >= 0 && kind <= 2) ? letters[kind] : 0;
    // Coordinates outside 0..65535 are refused with 0 before anything is queued.
    if (x < 0 || y < 0 || x > 0xFFFF || y > 0xFFFF)
        return 0;
    if (!services.touchInput)
        return 0;
    // Only a release clears the finger-down flag.
    hostFingerDown.store(letter != 'k');
    {
        std::lock_guard<std::mutex> lock(touchMutex);
        // Only the newest of consecutive moves matters; a full queue drops
        // the new event rather than an older press or release.
        if (letter == 'M' && !touchQueue.empty() && touchQueue.back().letter == 'M')
            touchQueue.back() = TTouch{letter, x, y};
        else if (touchQueue.size() < kTouchQueueSize)
            touchQueue.push_back(TTouch{letter, x, y});
    }
    Wake();
    return 1;
}

size_t TFirmware::PendingTouchEvents()
{
    std::lock_guard<std::mutex> lock(touchMutex);
    return touchQueue.size();
}

void TFirmware::ResyncClock() { clock.Resync(); }

// Any nonzero mode also switches IdleWait to 1 ms sleeps.
void TFirmware::SetPowerMode(uint8_t mode)
{
    powerMode.store(mode);
    if (mode != 0)
        Wake();
}

// ----------------------------------------------------------- thread control

void TFirmware::Tick()
{
    tickCounter.fetch_add(1);
    attention.fetch_add(1, std::memory_order_relaxed);
    Wake();
}

// The flag is set under wakeMutex so a notify that arrives before IdleWait waits is not lost; it
// stays set until IdleWait clears it.
void TFirmware::Wake()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        wakeSignalled = true;
    }
    wakeCondition.notify_one();
}

void TFirmware::RequestStop()
{
    stopRequest.store(true);
    attention.fetch_add(1, std::memory_order_relaxed);
    Wake();
    // Also releases a host thread blocked in ReceiveHostBytes.
    AbortHostReceive();
}

// Waits at most 100 ms for Wake. In a nonzero power mode it sleeps 1 ms and leaves the wake flag
// untouched.
void TFirmware::IdleWait()
{
    if (powerMode.load() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    std::unique_lock<std::mutex> lock(wakeMutex);
    wakeCondition.wait_for(lock, std::chrono::milliseconds(100), [this] { return wakeSignalled; });
    wakeSignalled = false;
}

// Channel 0 goes to command data, 1 to debug data and any other value to console data. Output is
// dropped after a stop request, when count is 0 or when no app is attached.
void TFirmware::DataToHost(int channel, const uint8_t *data, uint32_t count)
{
    if (stopRequest.load() || count == 0)
        return;
    TToAppInterface *app = appInterface.load();
    if (app == nullptr)
        return;
    const char *bytes = reinterpret_cast<const char *>(data);
    if (channel == 0)
        app->CommandDataToHost(bytes, count);
    else if (channel == 1)
        app->DebugDataToHost(bytes, count);
    else
        app->ConsoleDataToHost(bytes, count);
}

// ----------------------------------------------------------------- setup

uint8_t TFirmware::Setup8(uint32_t place) const
{
    // Setup table 1 is passed with builtinSetup1 as its table; a null result reads as 0.
    const uint8_t *value = imageDirectory.SetupBytes(memory, 1, place, 1, builtinSetup1);
    return value ? *value : 0;
}

uint16_t TFirmware::Setup16(uint32_t place) const
{
    // Two bytes in little-endian order, or 0 if no bytes are found.
    const uint8_t *value = imageDirectory.SetupBytes(memory, 1, place, 2, builtinSetup1);
    return value ? GetLe16(value) : 0;
}

// ---------------------------------------------------------- start-up, loop

int TFirmware::Run()
{
    // Startup must finish before the first pass, because it clears the rings and sets the
    // interface mask.
    Startup();
    // While there is work the loop runs on; yielding here would hand the
    // rest of the slice to unrelated processes on a busy machine.
    while (!stopRequest.load()) {
        if (!LoopOnce())
            IdleWait();
    }
    return 0;
}

void TFirmware::Startup()
{
    // Boot-loader, panel information and serial records are fixed data;
    // the image check and directories come with their own service.
    imageDirectory.Reset(model.flashBase);
    // imageValid is used below by ResetDisplay, by the controller-info screen and by
    // ShowStartupPicture.
    imageValid = imageDirectory.Check(memory);
    // A new image may hold other graphics and palettes at the same places.
    graphics.ClearAllSlots();
    graphics.ForgetPalette();
    scanType = 0;
    clock.InitialiseOnce();
    // A restart leaves no macro level behind.
    if (macroRunning || macroDepth != kMacroIdle) {
        savedInterface = 0;
        StopMacro();
    }
    macroSpeed = 0;
    macroByteDelay = 0;
    macroProtectionValue = 0;
    transparent = false;
    panelType = 255;
    panelWidth = panelHeight = 0;
    // A cold reset first (mode 0); the second ResetDisplay below uses mode 2, which also shows the
    // start-up picture.
    ResetDisplay(0, 255);
    ports.ApplyPortAssignment(false);
    ports.SendKeyboardConfiguration();
    InitPowerStates();

    {
        std::lock_guard<std::mutex> lock(commandMutex);
        commandRing.Clear();
        // 0x7E enables every interface bit except bits 0 and 7, including bit 3 that
        // ReceiveHostBytes tests.
        interfaceMask.store(0x7E);
    }
    keyRing.Clear();
    keyReportInProgress = false;
    {
        std::lock_guard<std::mutex> lock(debugMutex);
        debugReceive.Clear();
        debugSend.Clear();
    }
    ConsoleClose();
    currentInterface = 3;
    packetFill = 0;
    replyWritten = false;
    replyPointer = nullptr;
    replyLength = 0;
    ackBefore = ackAfter = false;
    macroProtection = 0;
    skipOnePass = false;
    resetSequence = 0;
    resetCounter = 0;
    interfaceEnableCounter = 0;
    interfaceChangePending = false;
    BuildCommandIndex();
    replyPending = true;
    introducerPending = false;
    lastError = 0;
    startupCountdown = 5;
    startupDone = false;
    // The start-up notification goes only to an interface other than the
    // host channel, which the simulator does not have.
    ResetDisplay(2, 255);
    ports.SendKeyboardMode();
    ports.InitialiseRelays(true);
    ResetItemState();
    // Escape state; terminal mode at start (without its 0x06) with the
    // setup's flow control; the information screen without a project.
    text.ResetEscapes();
    xonXoff = Setup8(setup::XonXoff) != 0;
    flowByte = 0;
    xoffSent = false;
    if (Setup8(setup::TerminalMode) != 0) {
        text.EnterTerminalMode();
        transparent = true;
        EnterTextStream(9);
    }
    if (!imageValid) {
        // A device erase leaves 0xFF; the host's cleared flash is zeros.
        const uint8_t *head = memory.Read(model.flashBase, 4);
        // Only four 0xFF bytes count as erased; any other content, including zeros, shows the
        // non-erased variant.
        const bool erased = head != nullptr && head[0] == 0xFF && head[1] == 0xFF && head[2] == 0xFF && head[3] == 0xFF;
        text.ShowControllerInfo(erased);
    }
    javaStartState = 0;
    PrepareJavaWindow();
    lastTickHandled = tickCounter.load();
    {
        std::lock_guard<std::mutex> lock(touchMutex);
        touchQueue.clear();
    }
}

void TFirmware::ProcessTick()
{
    // Called once per tick; the divisors in PowerTick treat a tick as 10 ms.
    PowerTick();
    // The acknowledge of a display power-on is held until the panel's wait
    // has passed.
    if (backlight.Tick() && powerAckHeld) {
        powerAckHeld = false;
        SendAck();
    }
    if (resetCounter > 0)
        --resetCounter;
    // Once this counter reaches zero, the interface mask is restored to 0x7E.
    if (interfaceEnableCounter > 0 && --interfaceEnableCounter == 0)
        interfaceMask.store(0x7E);
    MacroTick();
    ports.Tick();
    touch.TouchTick();
    RunStartupMacro();
    graphics.CountTick();
    graphics.AnimationTick();
}

// The result is CommandLoop's; false sends Run into IdleWait.
bool TFirmware::LoopOnce()
{
    FirmwareIdleWork();
    SendDebugQueue();
    return CommandLoop();
}

void TFirmware::SendDebugQueue()
{
    // Up to 64 bytes are copied out under debugMutex and sent after its release, so the host
    // callback never runs under the lock. 150 queued bytes go out as 64, 64 and 22.
    uint8_t chunk[64];
    for (;;) {
        uint32_t n;
        {
            std::lock_guard<std::mutex> lock(debugMutex);
            n = debugSend.Count() < 64 ? debugSend.Count() : 64;
            if (n == 0)
                return;
            debugSend.ReadBlock(chunk, n);
        }
        DataToHost(1, chunk, n);
    }
}

// -------------------------------------------------------- display geometry

void TFirmware::ResetDisplay(int mode, uint8_t newOrientation)
{
    // Mode 0 is a cold start, 1 a reset, 2 a reset that shows the start-up picture and 3 an
    // orientation change; mode 3 becomes 1 once the orientation is applied.
    TToAppInterface *app = appInterface.load();
    // Colours, scaling and the backlight's timers; at power-on also the
    // screens and the backlight's full brightness.
    if (mode == 0) {
        backlight.CancelPowerWait();
        powerAckHeld = false;
        backlight.ResetPowerOn();
        display.ResetScreens();
    }
    display.ResetColours(mode == 0);
    // The setup's blink period counts 20 ms units.
    backlight.ResetFlags(2u * Setup8(setup::BacklightBlink));
    if (mode == 0)
        backlight.ApplyDimming();
    const uint8_t setupOrientation = uint8_t(Setup8(setup::Orientation) % 4);
    // The new orientation adds to the setup orientation modulo 4; setup 3 with new 2 gives 1.
    if (mode == 3 && newOrientation != 255) {
        orientation = uint8_t((newOrientation + setupOrientation) % 4);
        mode = 1;
    } else {
        orientation = setupOrientation;
    }

    uint8_t recordType;
    uint16_t recordWidth, recordHeight;
    {
        std::lock_guard<std::mutex> lock(panelMutex);
        recordType = panelInfo[12];
        recordWidth = GetLe16(panelInfo + 13);
        recordHeight = GetLe16(panelInfo + 15);
    }
    if (recordType != 0xFF) {
        panelType = recordType;
        panelWidth = recordWidth;
        panelHeight = recordHeight;
    } else {
        panelType = 255;
        panelWidth = panelHeight = 0;
    }
    // Without a panel record, a warm reset reads geometry from the EEPROM when the image is
    // invalid and from the setup otherwise. A cold start keeps type 255 and size 0.
    if (mode != 0) {
        uint8_t *eeprom = Eeprom();
        if (recordType == 0xFF && eeprom != nullptr) {
            if (!imageValid) {
                panelType = eeprom[kEepromPanelType];
                panelWidth = GetLe16(eeprom + kEepromWidth);
                panelHeight = GetLe16(eeprom + kEepromHeight);
            } else {
                panelType = Setup8(setup::LcdType);
                panelWidth = Setup16(setup::Width);
                panelHeight = Setup16(setup::Height);
            }
        }
        // Modes 1 and 2 write back only the fields that differ.
        if ((mode == 1 || mode == 2) && eeprom != nullptr) {
            if (eeprom[kEepromPanelType] != panelType)
                eeprom[kEepromPanelType] = panelType;
            if (GetLe16(eeprom + kEepromWidth) != panelWidth)
                PutLe16(eeprom + kEepromWidth, panelWidth);
            if (GetLe16(eeprom + kEepromHeight) != panelHeight)
                PutLe16(eeprom + kEepromHeight, panelHeight);
        }
    }
    // A geometry whose one frame buffer would not fit below the Java window
    // is no panel at all.
    if (uint64_t(panelWidth) * panelHeight * 2 > kSdramJavaWindow) {
        // For example, 2048 by 2048 needs 8 MiB, which is more than the 0x700000 bytes below the
        // window.
        panelWidth = panelHeight = 0;
    }
    // Orientations 1 and 3 swap width and height.
    if (orientation == 1 || orientation == 3) {
        displayWidth = panelHeight;
        displayHeight = panelWidth;
    } else {
        displayWidth = panelWidth;
        displayHeight = panelHeight;
    }
    ComputeScreenBuffers();

    if (mode != 0) {
        // Panel driver, then contrast, gamma and backlight from the EEPROM
        // (out-of-range bytes fall back to the setup).
        backlight.InitialisePanelDriver();
        const uint8_t *eeprom = Eeprom();
        backlight.SetContrast(eeprom != nullptr ? eeprom[0] : Setup8(setup::Contrast));
        backlight.SetGamma(eeprom != nullptr ? eeprom[3] : Setup8(setup::Gamma));
        uint8_t level = eeprom != nullptr ? eeprom[1] : 0xFF;
        if (level > 15)
            level = Setup8(setup::BacklightIntensity);
        backlight.SetLevel(level > 15 ? 15 : level);
        uint8_t backlightMode = eeprom != nullptr ? eeprom[2] : 0xFF;
        if (backlightMode > 2)
            backlightMode = Setup8(setup::BacklightState);
        backlight.SetMode(backlightMode > 2 ? 2 : backlightMode);
    }

    // Attributes and viewports over the new geometry.
    display.ResetAttributes();
    text.ResetTextState();
    display.ResetViewports();

    // The app is told of the offset only on a cold start, and of the orientation on every reset.
    if (app != nullptr && !stopRequest.load()) {
        if (mode == 0) {
            app->SetDisplayOffset(0);
            app->RefreshDisplay();
        }
        app->SetOrientation(orientation);
        app->RefreshDisplay();
    }

    if (mode != 0) {
        display.EraseDisplay();
    } else {
        // A cold start scales from the panel's record when LookUpPanel knows the panel; a warm
        // reset erases instead.
        uint8_t record[kPanelRecordSize];
        const bool known = LookUpPanel(model, panelType, Eeprom(), record);
        display.ColdStartScale(known ? record : nullptr);
        touchScreens.ResetTouchMarkers();
    }
    // Mode 3 has already become 1 at this point, so only 0, 1 and 2 reach here.
    display.ResetDisplayState(mode == 0 ? 0 : (mode == 2 ? 2 : 1));
    graphics.EnableScheduler(true);
    if (mode == 2)
        ShowStartupPicture();
}

void TFirmware::ShowStartupPicture()
{
    // 0xFFFF means no picture; any nonzero result below abandons the picture silently.
    const uint16_t picture = Setup16(setup::StartupPicture);
    if (!imageValid || picture == 0xFFFF)
        return;
    TGraphicEntry entry;
    if (graphics.ReadGraphicEntry(picture, entry) != 0)
        return;
    TDrawingAttributes &a = display.Attributes();
    if (display.SetCursor(Setup16(setup::StartupPictureX), Setup16(setup::StartupPictureY)) != 0)
        return;
    // Mode bit 0: an animated picture plays its runs in slot 0.
    if ((Setup8(setup::StartupPictureMode) & 1) && entry.Animated() && graphics.LoadSlot(0, picture) == 0) {
        const uint32_t repetitions[1] = {Setup16(setup::StartupPictureRepeat)};
        graphics.SlotCommand('R', 0, repetitions, nullptr);
        graphics.SlotCommand('T', 0, repetitions, nullptr);
    } else {
        graphics.DrawGraphicAtCursor(picture, 0, false);
    }
    // The cursor returns to the origin once the picture is drawn or started.
    a.cursorX = a.cursorY = 0;
}

void TFirmware::ComputeScreenBuffers()
{
    // Two bytes per pixel; 640 by 480 needs 614400 bytes.
    screenSize = uint32_t(displayWidth) * displayHeight * 2;
    if (screenSize == 0) {
        screenCount = 0;
        return;
    }
    // Further buffers must stay clear of the Java window at 0x700000.
    uint64_t count = (uint64_t(kSimSdramSize) - 0x100000 - screenSize) / screenSize;
    // For 614400-byte screens, 0x700000 / 614400 is 11, minus 1 leaves 10. The cap of 8 below then
    // applies.
    const uint64_t belowJava = kSdramJavaWindow / screenSize - 1;
    if (count > belowJava)
        count = belowJava;
    if (count > 8)
        count = 8;
    screenCount = uint8_t(count);
}

void TFirmware::ResetSystem(bool showStartup, uint8_t newOrientation)
{
    InitPowerStates();
    // Orientation changes take mode 3; otherwise mode 2 shows the start-up picture and mode 1 does
    // not.
    ResetDisplay(newOrientation != 255 ? 3 : (showStartup ? 2 : 1), newOrientation);
    ports.ApplyPortAssignment(true);
    ports.SendKeyboardConfiguration();
    ports.SendKeyboardMode();
    ResetItemState();
    macroProtection = 0;
    ports.InitialiseRelays(false);
}

// ------------------------------------------------------------- power states

void TFirmware::InitPowerStates()
{
    // Output 18 carries the reset pulse and 19 the shutdown pulses; both are released here along
    // with 20.
    SetSpecialOutput(20, false);
    SetSpecialOutput(18, false);
    SetSpecialOutput(19, false);
    watchdogInterval = watchdogCounter = 0;
    resetPulseCounter = shutdownPulseCounter = hardShutdownPulseCounter = 0;
    hardShutdownDelay = powerOffCountdown = notifyRepeat = 0;
    powerOffPulse = false;
    keyDebounce = Setup8(setup::PowerKeyDebounce);
    powerOffNotification = Setup8(setup::NotifyOn) ? 1 : 0;
    // With no level callback the key counts as released.
    keyLastLevel = services.powerKeyLevel ? services.powerKeyLevel() : true;
    keyStable = 0;
    keyState = false;
    smartPowerOff = 0;
    powerKeyMessage = false;
    tenTickDivider = hundredTickDivider = 0;
    CancelShutdown();
}

void TFirmware::ShowSystemMessage(uint32_t place)
{
    // A 16-byte field without its zero ends at 16 bytes.
    char text[17] = {};
    if (const uint8_t *field = imageDirectory.SetupBytes(memory, 1, place, 16, builtinSetup1))
        std::memcpy(text, field, 16);
    text[16] = 0;
    if (text[0] != 0 && services.showSystemMessage)
        services.showSystemMessage(text);
}

void TFirmware::PowerTick()
{
    // Power key with debounce.
    const bool level = services.powerKeyLevel ? services.powerKeyLevel() : true;
    // A level must hold for keyDebounce ticks after each change before keyState follows it. With
    // keyDebounce 3 a press registers on the third equal tick; with 0 keyState never changes.
    if (level == keyLastLevel) {
        if (keyStable < keyDebounce) {
            ++keyStable;
            if (keyStable == keyDebounce) {
                keyState = !level;
                // With smart power-off, a press starts the seconds countdown. When it ends, a
                // reset pulse is sent; when that pulse ends, WaitAfterReset counts down to a hard
                // shutdown.
                if (!level && smartPowerOff) {
                    powerOffCountdown = Setup8(setup::PowerDownWait);
                    ShowSystemMessage(setup::TextPoweringDown);
                    notifyRepeat = Setup8(setup::NotifyInterval);
                }
                if (!level && powerOffNotification)
                    powerKeyMessage = true;
            }
        }
    } else {
        keyLastLevel = level;
        keyStable = 0;
    }
    // Watchdog.
    if (watchdogInterval != 0 && ++watchdogCounter >= watchdogInterval) {
        watchdogCounter = 0;
        ResetPulse(true);
    }
    // Reset pulse.
    if (resetPulseCounter > 0 && --resetPulseCounter == 0) {
        SetSpecialOutput(18, false);
        if (powerOffPulse) {
            powerOffPulse = false;
            hardShutdownDelay = Setup8(setup::WaitAfterReset);
        }
    }
    // Hard-shutdown delay.
    if (hardShutdownDelay > 0 && --hardShutdownDelay == 0)
        HardShutdown();
    // Shutdown pulse.
    if (shutdownPulseCounter > 0 && --shutdownPulseCounter == 0)
        SetSpecialOutput(19, false);
    // Hard-shutdown pulse in 100 ms units.
    if (++tenTickDivider >= 10) {
        tenTickDivider = 0;
        if (hardShutdownPulseCounter > 0 && --hardShutdownPulseCounter == 0)
            SetSpecialOutput(19, false);
    }
    // Power-off countdown in seconds.
    if (++hundredTickDivider >= 100) {
        hundredTickDivider = 0;
        if (powerOffCountdown > 0 && --powerOffCountdown == 0) {
            notifyRepeat = 0;
            ResetPulse(false);
            powerOffPulse = true;
        }
    }
    // Notification repeat.
    if (notifyRepeat > 0 && --notifyRepeat == 0) {
        if (powerOffNotification)
            powerKeyMessage = true;
        notifyRepeat = Setup8(setup::NotifyInterval);
    }
}

// Output 18 stays high for ResetPulse ticks, and PowerTick lowers it when resetPulseCounter
// reaches zero.
void TFirmware::ResetPulse(bool withMessage)
{
    watchdogInterval = 0;
    watchdogCounter = 0;
    resetPulseCounter = Setup8(setup::ResetPulse);
    SetSpecialOutput(18, true);
    if (withMessage)
        ShowSystemMessage(setup::TextWatchdogReset);
}

// Pending power-off and hard-shutdown timers are cancelled first, so only this pulse on output 19
// remains; it lasts PowerDownPulse ticks.
void TFirmware::Shutdown()
{
    watchdogInterval = 0;
    hardShutdownDelay = 0;
    powerOffCountdown = 0;
    shutdownPulseCounter = Setup8(setup::PowerDownPulse);
    ShowSystemMessage(setup::TextShuttingDown);
    SetSpecialOutput(19, true);
}

// The pulse on output 19 lasts LongPowerDownPulse units of 100 ms, counted by PowerTick's ten-tick
// divider.
void TFirmware::HardShutdown()
{
    watchdogInterval = 0;
    shutdownPulseCounter = 0;
    hardShutdownPulseCounter = Setup8(setup::LongPowerDownPulse);
    ShowSystemMessage(setup::TextHardShutdown);
    SetSpecialOutput(19, true);
}

// Stops every shutdown timer and releases output 19. A reset pulse that is already running is not
// affected.
void TFirmware::CancelShutdown()
{
    shutdownPulseCounter = 0;
    hardShutdownPulseCounter = 0;
    hardShutdownDelay = 0;
    powerOffCountdown = 0;
    notifyRepeat = 0;
    SetSpecialOutput(19, false);
}

} // namespace simfw
