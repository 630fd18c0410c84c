#pragma once
// The controller firmware of the simulator: start-up, main loop, command
// parser and reply pump, EEPROM, system, query and power commands. It runs
// on the plug-in's firmware thread; the plug-in's tick thread only counts
// ticks and wakes it, and the host's threads only fill the receive rings.
// Unit tests drive it directly with manual ticks and an injected clock.
#include "platform/sim_interface/SimulatorInterface.h"
#include "simulator_plugin/display/DisplayModel.h"
#include "simulator_plugin/display/Graphics.h"
#include "simulator_plugin/display/Shapes.h"
#include "simulator_plugin/display/Text.h"
#include "simulator_plugin/display/TouchScreens.h"
#include "simulator_plugin/firmware/AddressMap.h"
#include "simulator_plugin/firmware/Backlight.h"
#include "simulator_plugin/firmware/ByteRing.h"
#include "simulator_plugin/firmware/CommandTable.h"
#include "simulator_plugin/firmware/FlashImage.h"
#include "simulator_plugin/firmware/FirmwareClock.h"
#include "simulator_plugin/firmware/ItemAddressing.h"
#include "simulator_plugin/firmware/ModelConstants.h"
#include "simulator_plugin/firmware/PortIo.h"
#include "simulator_plugin/touch/DisplayTouchLink.h"
#include "simulator_plugin/touch/TouchInput.h"
#include "protocol/screen_line/ScreenLineCodec.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace simfw {

// Services that later parts of the firmware bind at their place in the
// start-up and main-loop sequences. An absent service does nothing and
// reports nothing done.
struct TFirmwareServices {
    std::function<void(const char *text)> showSystemMessage;
    // Touch input: takes (letter, x, y) events on the firmware thread.
    std::function<void(char letter, int x, int y)> touchInput;
    // The power key (special input 16): true = released (high).
    std::function<bool()> powerKeyLevel;
};

// The Java VM as the firmware's commands reach it; the plug-in binds one
// when its model has the VM. Addresses are the controller's own.
class TJavaVmService {
public:
    virtual ~TJavaVmService() = default;
    // Header length of a valid binary whose header lies in the Java window
    // at `address` (the first check sums and marks it); 0 when there is none.
    virtual uint32_t CheckWindowBinary(uint32_t address) = 0;
    // The same for a header in flash; nothing is summed.
    virtual uint32_t CheckFlashBinary(uint32_t address) = 0;
    // Copies the flash binary whose header is at `address` into the Java
    // window; its window address, or 0.
    virtual uint32_t LoadJavaBinary(uint32_t address) = 0;
    // Whether the next start serves the debugger on the debug channel.
    virtual void SetDebugRequested(bool requested) = 0;
    // Runs the window binary at `address` to its end; false when it holds
    // no linked image.
    virtual bool VmStart(uint32_t address, const std::vector<std::string> &args) = 0;
    // Raises an event source of the running program (1 touch, 2 keys) so a
    // thread waiting for events wakes at once.
    virtual void SignalEvent(uint32_t source) { (void)source; }
};

class TFirmware {
    friend class TPortIo;
    friend class TTouchInput;
    friend class TDisplayTouchLink;
    friend class TText;
    friend class TTouchScreens;

public:
    explicit TFirmware(const TModelConstants &model);
    ~TFirmware();
    TFirmware(const TFirmware &) = delete;
    TFirmware &operator=(const TFirmware &) = delete;

    const TModelConstants &Model() const { return model; }
    TAddressMap &Memory() { return memory; }
    const TImageDirectory &Image() const { return imageDirectory; }
    TFirmwareClock &Clock() { return clock; }
    TDisplayModel &Display() { return display; }
    TShapes &Shapes() { return shapes; }
    TGraphics &Graphics() { return graphics; }
    TText &Text() { return text; }

    // The host's callback object; every callback goes to the one last set.
    void SetApp(TToAppInterface *app) { appInterface.store(app); }
    TToAppInterface *App() const { return appInterface.load(); }
    // The host's callback object unless a stop is pending.
    TToAppInterface *LiveApp() const { return stopRequest.load() ? nullptr : appInterface.load(); }

    // --- host side (any thread) ---
    void SetPanelConfig(uint8_t panelType, uint16_t flags, uint16_t width, uint16_t height);
    int ResetEeprom();
    bool ReceiveHostBytes(const uint8_t *data, uint32_t count, int timeoutMs);
    void AbortHostReceive();
    bool DebugFromHost(const uint8_t *data, uint32_t count);
    bool ConsoleFromHost(const uint8_t *data, uint32_t count);
    int TouchEvent(int kind, int x, int y);
    void ResyncClock();
    void SetPowerMode(uint8_t mode);

    // --- thread control ---
    // The 10 ms tick: counts and wakes, nothing else.
    void Tick();
    uint32_t TickCount() const { return tickCounter.load(); }
    void RequestStop();
    void ClearStop() { stopRequest.store(false); }
    bool StopRequested() const { return stopRequest.load(); }
    bool RestartRequested() const { return restartRequest.load(); }
    void ClearRestart() { restartRequest.store(false); }
    void Wake();
    // Until the start-up step has passed, host bytes are dropped.
    bool StartupDone() const { return startupDone.load(); }
    // A new start comes: its start-up step has not passed yet.
    void ForgetStartup() { startupDone.store(false); }

    // --- firmware thread ---
    // The whole firmware main function: start-up, then the main loop until
    // the stop request.
    int Run();
    void Startup();
    // One pass of the main loop without the idle wait; true when it worked.
    bool LoopOnce();
    void ParseCommandByte(uint8_t byte);

    // State for tests and the host layer.
    uint16_t LastError() const { return lastError; }
    uint8_t Orientation() const { return orientation; }
    uint16_t DisplayWidth() const { return displayWidth; }
    uint16_t DisplayHeight() const { return displayHeight; }
    uint8_t ScreenBufferCount() const { return screenCount; }
    bool HostFingerDown() const { return hostFingerDown.load(); }
    const std::vector<TCommandRow> &Table() const { return table; }
    uint8_t *Eeprom() const;

    // The macro engine: a running macro is the command input, one byte per
    // pass, as if the host had sent it.
    uint16_t StartMacro(uint16_t number, bool jump);
    uint16_t StartProtectedMacro(uint16_t number);
    // A field's macro: held events as a protected macro, but not protected,
    // and without the final answer.
    uint16_t StartTouchMacro(uint16_t number);
    bool NextMacroByte(uint8_t &byte);
    void StopMacro();
    void RunStartupMacro();
    bool MacroRunning() const { return macroRunning; }
    // The last level has run out and the next pass sends the final answer:
    // events wait for that pass, or a report would end the macro unanswered.
    bool MacroEnding() const { return macroRunning && (macroPointer == 0 || macroRemaining == 0); }
    TItemAddressing &Items() { return items; }
    TPortIo &Ports() { return ports; }
    TTouchInput &Touch() { return touch; }
    TTouchScreens &TouchScreens() { return touchScreens; }

    // --- the Java VM's side (firmware thread) ---
    void BindJavaVm(TJavaVmService *vm) { javaVm = vm; }
    static constexpr uint32_t kJavaWindowAddress = kSimSdramBase + 0x700000u;
    static constexpr uint32_t kJavaWindowSize = 0x100000u;
    static constexpr uint32_t kJavaAreaLast = kSimSdramBase + 0x77FDFCu; // the last header start
    // Host memory of the Java window, or null without SDRAM.
    uint8_t *JavaWindow() { return memory.Translate(kJavaWindowAddress, kJavaWindowSize, TAccess::Write); }
    const uint8_t *FlashBytes(uint32_t address, uint32_t length) const { return memory.Read(address, length); }
    void JavaConsoleOut(const uint8_t *data, uint32_t count) { DataToHost(2, data, count); }
    uint32_t JavaDebugRead(uint8_t *data, uint32_t count);
    void JavaDebugWrite(const uint8_t *data, uint32_t count);
    // The per-tick work of the main loop's head, also run while a program runs.
    void FirmwareIdleWork();
    // The idle work while a program runs.
    void JavaIdleWork();
    // Ticks the idle work handled since the last call, for the VM's tick.
    uint32_t JavaTakeTicks() { return std::exchange(javaTicks, 0u); }
    // Key reports are kept while a Java thread listens for them.
    void SetJavaKeyListener(bool listening) { javaKeyListener = listening; }
    uint32_t JavaKeyRingCount() { return keyRing.Count(); }
    uint32_t JavaKeyRingRead(uint8_t *data, uint32_t count);
    void JavaKeyRingClear() { keyRing.Clear(); }
    uint32_t JavaConsoleAvailable();
    int JavaConsoleRead();
    // Java's command bridges: the table row of a command by its letters (a
    // selector byte, when not 0, follows them), -1 when this build lacks it.
    int JavaCommandRow(const std::string &letters, uint8_t selector) const;
    // Runs a row's handler as if the parser had stored these arguments
    // (each masked to its argument's width) and text; nothing reaches any
    // interface. The reply it queued waits for JavaCaptureReply.
    uint16_t JavaRunCommand(int row, const uint32_t *words, uint32_t count, const uint8_t *text, uint32_t textLength);
    // The pending reply into `out` (at most `room` bytes, zero-terminated
    // when there is room); the queue is empty afterwards. Answers the count.
    uint32_t JavaCaptureReply(uint8_t *out, uint32_t room);
    // The pending reply without its framing 0x06; the queue is then empty.
    std::span<const uint8_t> JavaTakeReply();
    // The scan-line transfer the command just run opened (a write) or
    // prepared (a read), moved between the display and `data` of `room`
    // bytes: 1402 when the room is too small, and nothing moves; else 0 or
    // the transfer's error. The transfer is closed either way.
    uint16_t JavaScanTransfer(uint8_t *data, uint32_t room);
    // Feeds the byte stream the command just run opened (a text extent, an
    // EEPROM write) as if the bytes came from the host, and ends it.
    void JavaStreamBytes(const uint8_t *data, uint32_t count);
    // Display text at the cursor or into the aligned text box.
    void JavaOutputText(const uint8_t *text, uint32_t count, bool utf8);
    // The touch-presence answer as the pending byte reply.
    void JavaTouchPresent();
    // The kind of touch screen the panel has, as the host's panel properties
    // read it: 0 none (no touch in the host's panel flags), 2 projected
    // capacitive (the panel record's touch kind 3), else 1 resistive.
    uint8_t TouchType();
    // The Java side's touch answers: the key reports waiting are discarded,
    // the touch layer writes its last event (kind 0) or the oldest entry of
    // the Java touch queue (kind 1; the last event when the queue is empty)
    // into the key ring, kind 2 takes the ring as it is, another kind
    // answers nothing. Up to `maximum` bytes of the ring become the pending
    // reply, acknowledged before and not after.
    void ReadEventReply(int kind, uint32_t maximum);
    // Raises a Java event source while a program runs.
    void SignalJavaEvent(uint32_t source)
    {
        if (javaVm != nullptr && javaRunning)
            javaVm->SignalEvent(source);
    }
    void JavaWait() { IdleWait(); }
    // Changes on every tick, stop request and debug byte arrival.
    const std::atomic<uint32_t> &Attention() const { return attention; }
    void SetJavaState(bool running);
    // The Java console channel: open to the program or closed, its
    // buffers emptied either way.
    void ConsoleOpen() { SetConsoleState(true); }
    void ConsoleClose() { SetConsoleState(false); }
    // The current binary's address and the image's Java slot n (0: none).

    // Test window: the tests look inside through these; the program does not call them.
    TFirmwareServices &Services() { return services; }
    // Touch events the host has queued and the firmware thread not yet taken.
    size_t PendingTouchEvents();
    bool JavaRunning();
    // Setup tables used while there is no valid image (tests inject theirs).
    void SetBuiltinSetup(const uint8_t *table1, const uint8_t *table2);
    TBacklight &Backlight() { return backlight; }
    bool SpecialOutput(int n) const { return n >= 0 && n < 32 && specialOutputs[n]; }
    // 255: idle; 0: one level and nothing saved; n: n saved levels.
    uint8_t MacroDepth() const { return macroDepth; }
    bool EventsAllowed() const { return eventsAllowed; }
    uint8_t MacroProtectionTimer() const { return macroProtection; }
    uint32_t CurrentJavaBinary() const { return javaBinary; }

    uint32_t JavaSlot(uint32_t n) const;

    // The reply path, visible to tests of packets.
    void ReplyWrite(const uint8_t *data, uint32_t n);
    void ReplyFlush();
    uint32_t ReplyFree() const;

    static constexpr uint32_t kCommandRingSize = 1024;
    static constexpr uint32_t kEepromUserSize = 4016;
    static constexpr uint32_t kPanelInfoSize = 232;
    static constexpr uint32_t kDeviceInfoSize = 124;
    static constexpr uint32_t kBootInfoSize = 132;

private:
    // Start-up and resets.
    void BuildFixedRecords();
    void ResetDisplay(int mode, uint8_t newOrientation);
    void ResetSystem(bool showStartup, uint8_t newOrientation);
    void ComputeScreenBuffers();
    // The setup's start-up picture: drawn once, or played in slot 0.
    void ShowStartupPicture();
    void ProcessTick();

    // Power states.
    void InitPowerStates();
    void PowerTick();
    void ResetPulse(bool withMessage);
    void Shutdown();
    void HardShutdown();
    void CancelShutdown();
    void ShowSystemMessage(uint32_t setupPlace);
    void SetSpecialOutput(int n, bool on)
    {
        specialOutputs[n] = on;
        ports.SetOutputLevel(n, on);
    }

    // Setup values.
    uint8_t Setup8(uint32_t place) const;
    uint16_t Setup16(uint32_t place) const;

    // Parser.
    void BuildCommandIndex();
    void CompleteCommand();
    void ReceiveArgumentStream(uint8_t byte);
    // Runs a command's handler in the group whose switch has its case; 1001
    // for a handler none has.
    uint16_t CallHandler(THandler handler);
    // The groups: each answers kOtherGroup for a handler it has no case for.
    static constexpr uint16_t kOtherGroup = 0xFFFF;
    uint16_t CallCoreHandler(THandler handler);
    uint16_t CallDisplayHandler(THandler handler);
    uint16_t CallGraphicsHandler(THandler handler);
    // The graphic argument of the current command: 1005 for the reserved
    // numbers, 1011 when the image has no such graphic.
    uint16_t GraphicArgument(uint32_t slot, uint16_t &index);

    // Scan-line transfer (ScanLines.cpp).
    uint16_t OpenScanRead(bool coded, int8_t offset, uint32_t n);
    uint16_t OpenScanWrite(uint8_t type, int8_t offset, uint32_t n, uint32_t length);
    void ReceiveScanBytes(uint8_t first);
    bool FeedScanByte(uint8_t byte, uint16_t &error);
    // Draws what a write received and ends the transfer.
    void CloseScanTransfer();
    uint16_t CallTextHandler(THandler handler);
    void EnterTextStream(int number);
    void TextStreamByte(uint8_t byte);
    void CheckFlowControl();
    void SendAck();
    void SendNack();

    // Reply queue.
    void QueueStatic(const uint8_t *text);
    void QueueBlock(const uint8_t *data, uint16_t length);
    void QueueByte(uint8_t value);
    void QueueWord(uint16_t value);
    void QueueTwoWords(uint16_t first, uint16_t second);
    void QueueText(const char *text);
    bool ReplyQueued() const { return replyPointer != nullptr; }
    bool CommandLoop();
    void SendDebugQueue();
    void MacroTick();
    void EndMacroLevels();
    void ResetItemState();
    void ProcessPendingEvents();
    uint16_t HandleMacroReference(int how);

    // Handlers.
    uint16_t HandleQueryBlockFromFlash(uint32_t offset, uint32_t length);
    uint16_t HandleQuerySetup(bool second);
    uint16_t HandleItemText(int kind, bool prefix);

    // Host data wrappers: dropped while a stop is requested.
    void DataToHost(int channel, const uint8_t *data, uint32_t count);
    void IdleWait();

    const TModelConstants &model;
    TFirmwareServices services;
    TAddressMap memory;
    TFirmwareClock clock;
    std::atomic<TToAppInterface *> appInterface{nullptr};
    const uint8_t *builtinSetup1;
    const uint8_t *builtinSetup2;

    // Thread control.
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> restartRequest{false};
    std::atomic<uint32_t> tickCounter{0};
    std::atomic<uint32_t> attention{0};
    std::atomic<uint8_t> powerMode{0};
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    bool wakeSignalled = false;
    uint32_t lastTickHandled = 0;
    uint32_t javaTicks = 0;
    bool javaKeyListener = false;
    // The byte stream a command run by a Java bridge left open (0: none).
    int javaStream = 0;

    // Channel 0: command input ring, guarded by commandMutex; the host waits
    // on roomCondition for the firmware to take bytes.
    mutable std::mutex commandMutex;
    std::condition_variable roomCondition;
    std::atomic<bool> abortReceive{false};
    std::atomic<int> hostWaiting{0};
    static constexpr uint32_t kRoomChunk = 256;
    std::atomic<uint8_t> interfaceMask{0x7E};
    TRingPool ringPool;
    TByteRing commandRing;
    TByteRing keyRing;
    std::mutex debugMutex;
    TByteRing debugReceive;
    TByteRing debugSend;
    std::mutex consoleMutex;
    TByteRing consoleReceive;
    TByteRing consoleSend;
    bool consoleOpen = false;
    bool javaRunning = false;

    // Touch events queued by the host for the firmware thread.
    std::mutex touchMutex;
    struct TTouch {
        char letter;
        int x, y;
    };
    std::vector<TTouch> touchQueue;
    static constexpr size_t kTouchQueueSize = 64;
    // The host's finger state as its last event left it.
    std::atomic<bool> hostFingerDown{false};

    // Panel information record (host writes it through SetPanelConfig).
    mutable std::mutex panelMutex;
    uint8_t panelInfo[kPanelInfoSize];
    uint8_t deviceInfo[kDeviceInfoSize];
    uint8_t bootInfo[kBootInfoSize];
    uint8_t bootHeader[20];
    uint8_t appHeader[20];
    uint8_t serialNumber[24];
    char banner[64];
    char identification[32];
    char versionReply[16];

    // Display geometry and start-up.
    bool imageValid = false;
    // The stored project's directory, taken over by start-up's image check.
    TImageDirectory imageDirectory;
    // Read by the host's thread too: it waits for the start-up step
    // before it sends anything.
    std::atomic<bool> startupDone{false};
    int startupCountdown = 5;
    uint8_t panelType = 255;
    uint16_t panelWidth = 0, panelHeight = 0; // unrotated
    uint16_t displayWidth = 0, displayHeight = 0;
    uint8_t orientation = 0;
    uint8_t screenCount = 0;
    uint32_t screenSize = 0;

    // Parser.
    std::vector<TCommandRow> table;
    struct TIndex {
        uint16_t first = 0;
        uint16_t count = 0;
    } letterIndex[0x80];
    uint32_t currentRow = 0;
    uint32_t position = 0;
    uint32_t candidates = 0;
    uint8_t matchedLetter = 0;
    uint32_t argSlots[8] = {};
    uint32_t slotIndex = 0;
    uint32_t slotBytes = 0;
    uint32_t slotNeeded = 0;
    uint8_t textBuffer[256] = {};
    uint32_t textCount = 0;
    bool introducerPending = false;
    bool replyPending = true;
    bool autoAck = false;
    bool streamMode = false;
    int streamNumber = 0;
    bool transparent = false;
    uint16_t lastError = 0;
    uint16_t eepromWriteAddress = 0;
    std::vector<uint8_t> javaArguments;
    std::vector<char *> javaArgumentWords;
    TJavaVmService *javaVm = nullptr;
    uint32_t javaBinary = kJavaWindowAddress;
    // The pump's Java start, counted down in passes: 1 answers at once and
    // after the start (OVS), 2 leaves the answer to the command itself (|JS).
    uint8_t javaStartState = 0;
    uint8_t javaStartCounter = 0;
    bool javaDebugStart = false;
    uint16_t HandleJava(THandler handler);
    void PrepareJavaWindow();
    void JavaStartPass();
    // The console's state for the program: open or closed (buffers emptied).
    void SetConsoleState(bool open);

    // Reply queue and packets.
    const uint8_t *replyPointer = nullptr;
    uint16_t replyLength = 0;
    bool ackBefore = false;
    bool ackAfter = false;
    uint8_t smallReply[8] = {};
    std::vector<uint8_t> replyWork;
    uint8_t packet[64] = {};
    uint32_t packetFill = 0;
    bool replyWritten = false;
    uint8_t currentInterface = 3;
    bool interfaceChangePending = false;
    uint8_t macroProtection = 0;
    bool skipOnePass = false;
    int resetSequence = 0;
    uint32_t resetCounter = 0;
    uint32_t interfaceEnableCounter = 0;

    // Power states.
    uint32_t watchdogInterval = 0, watchdogCounter = 0;
    uint32_t resetPulseCounter = 0, shutdownPulseCounter = 0, hardShutdownPulseCounter = 0;
    uint32_t hardShutdownDelay = 0, powerOffCountdown = 0, notifyRepeat = 0;
    bool powerOffPulse = false;
    bool keyLastLevel = true, keyState = false;
    uint32_t keyStable = 0, keyDebounce = 0;
    uint8_t smartPowerOff = 0, powerOffNotification = 0;
    bool powerKeyMessage = false;
    uint32_t tenTickDivider = 0, hundredTickDivider = 0;
    bool specialOutputs[32] = {};

    // Macro engine.
    struct TMacroLevel {
        uint16_t remaining = 0;
        uint32_t pointer = 0;
    };
    static constexpr uint8_t kMacroIdle = 255;
    static constexpr uint8_t kNoProtectedLevel = 254;
    bool macroRunning = false;
    uint32_t macroPointer = 0; // 0: none
    uint16_t macroRemaining = 0;
    TMacroLevel macroStack[7];
    uint8_t macroDepth = kMacroIdle;
    uint8_t savedInterface = 0; // 0: none saved
    uint16_t macroDelay = 0;
    uint16_t macroByteDelay = 0;
    uint16_t macroSpeed = 0;
    uint8_t macroProtectionValue = 0;
    uint8_t protectionDivider = 9;
    bool macroAbort = false;
    bool eventsAllowed = true;
    bool noFinalAck = false;
    uint8_t protectedLevel = kNoProtectedLevel;
    bool protectedFlag = false;
    bool processEventsNext = false;
    bool touchMacroStarted = false;

    TItemAddressing items;
    TDisplayModel display{*this};
    TShapes shapes{display};
    TGraphics graphics{*this};

    // Scan-line transfer: 0 none, 1 DNR, 2 DNW, 3 DNr, 4 DNw, 5 DNA.
    uint8_t scanType = 0;
    uint32_t scanPixels = 0;      // n
    uint16_t scanStartX = 0;
    uint32_t scanExpected = 0;    // bytes still to come
    uint32_t scanReceived = 0;    // pixels complete in the line buffer
    bool scanHalf = false;
    uint8_t scanLow = 0;
    std::vector<uint16_t> lineBuffer;
    std::vector<uint16_t> referenceRow;
    std::vector<uint16_t> scanSource; // a coded read's own copy of the row
    std::vector<uint8_t> bulkBytes;
    std::unique_ptr<TScreenLineDecoder> scanDecoder;
    std::vector<uint8_t> firmwareData;
    TText text{*this};
    // Terminal mode's flow control: XON/XOFF on, the byte to send, XOFF sent.
    bool xonXoff = false;
    uint8_t flowByte = 0;
    bool xoffSent = false;
    uint8_t streamHighByte = 0;
    bool streamHighPending = false;
    TBacklight backlight;
    bool powerAckHeld = false;
    uint8_t fontEntry[60] = {};

    // Pins, keys, outputs, PWM and relays.
    TPortIo ports{*this};
    TTouchInput touch{*this};
    TTouchScreens touchScreens{*this};
    TDisplayTouchLink touchDisplay{*this};
    // While a key report is only partly sent nothing else is sent.
    bool keyReportInProgress = false;
    bool SendKeyEventByte();
    void MoveReplyBytes();
    // A macro that starts while a reply still waits for the host (the final
    // answer of the macro before it) would send it to the macro interface,
    // which discards it: the reply goes out first.
    void SendQueuedReplyNow();
};

} // namespace simfw
