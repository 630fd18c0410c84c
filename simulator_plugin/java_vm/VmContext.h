#pragma once
// The controller's Java VM: one linked image at a time, run on the firmware
// thread. The image is outside input running inside the workbench process,
// so it is verified once into a private copy before anything runs, and the
// heap is a private region addressed with the controller's own addresses:
// nothing a program does reaches memory outside the two.
#include "protocol/java_image/JavaImage.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace simvm {

constexpr uint32_t kSdramBase = 0xA0000000u;
constexpr uint32_t kJavaWindow = kSdramBase + 0x700000u;
constexpr uint32_t kJavaWindowEnd = kSdramBase + 0x800000u;
// The last address a binary's header may start at.
constexpr uint32_t kJavaAreaEnd = kSdramBase + 0x77FDFCu;
// Where a binary loaded at its own address ends at the latest (slot and image).
constexpr uint32_t kJavaLoadEnd = kSdramBase + 0x77FEFCu;
constexpr uint32_t kMaxImageSize = jimage::MaxImageSize;
constexpr uint32_t kRefTag = 0x40000000u;
// The end code of a return from main.
constexpr uint16_t kNormalEnd = jimage::EndCode(jimage::Error::Ended);

class Vm;

// A native: parameter words in, one result word out, a status whose low
// byte counts (0 success, 1-11 a run-time exception, 12 not provided).
using NativeFunction = uint16_t (*)(Vm &vm, int32_t *param, int32_t *retval);

constexpr int kNativeRows = jimage::NativeRows;
// Row n of the built-in table; rows this build lacks answer 12.
NativeFunction NativeTable(uint32_t row);

// What the VM needs of the firmware it runs in. All calls come from the
// firmware thread that runs the VM.
class VmPort {
public:
    virtual ~VmPort() = default;
    // Console channel bytes to the host (at most 64 per call are passed).
    virtual void ConsoleOut(const uint8_t *data, uint32_t count) = 0;
    // Debug channel: bytes from the host, and bytes to it.
    virtual uint32_t DebugRead(uint8_t *data, uint32_t count) = 0;
    virtual void DebugWrite(const uint8_t *data, uint32_t count) = 0;
    // The firmware's per-tick work while a program runs.
    virtual void IdleWork() = 0;
    virtual bool StopRequested() = 0;
    // Waits for the firmware's wake signal (a tick, host bytes, a stop).
    virtual void WaitWake(int ms) = 0;
    // Changes whenever the interpreter must look up from its loop: a tick,
    // a stop request, debug bytes arrived.
    virtual const std::atomic<uint32_t> &Attention() = 0;
    // The flag the firmware's host side reads: a program runs (its debug
    // channel starts empty either way).
    virtual void SetJavaState(bool running) = 0;
    // The console channel open to the program or closed, its buffers
    // emptied either way.
    virtual void ConsoleOpen() {}
    virtual void ConsoleClose() {}
    // Firmware ticks handled by the idle work since the last call.
    virtual uint32_t TakeTicks() { return 0; }
    // Console input from the host: bytes waiting, the next byte (-1: none).
    virtual uint32_t ConsoleAvailable() { return 0; }
    virtual int ConsoleReadByte() { return -1; }
    // The firmware's input queues behind the event sources: the Java touch
    // queue (emptied when `clear`) and the key event ring.
    virtual uint32_t TouchQueueCount(bool clear) { (void)clear; return 0; }
    virtual uint32_t KeyRingCount() { return 0; }
    // Whether key reports are kept for a Java listener or discarded.
    virtual void SetKeyListener(bool listening) { (void)listening; }
    // Takes up to `count` bytes of the key event ring; empties it.
    virtual uint32_t KeyRingRead(uint8_t *data, uint32_t count) { (void)data; (void)count; return 0; }
    virtual void KeyRingClear() {}
    // Input states: the 16 digital inputs, the 16 stable key columns, the
    // touch field last defined or touched (255: none).
    virtual uint16_t DigitalInputs() { return 0; }
    virtual void KeyStates(uint8_t columns[16]) { std::fill(columns, columns + 16, uint8_t(0)); }
    virtual uint8_t TouchArea() { return 255; }
    // False once the host stopped taking console output.
    virtual bool ConsoleIsActive() { return true; }
    // Command bridges: the firmware's command row by letters and selector
    // (-1: this build lacks it), a run of its handler with these argument
    // slots and text (the command's status), and the reply it left, framed
    // as the host would not see it, into `out` (the count; the queue is
    // empty afterwards).
    virtual int CommandRow(const std::string & /*letters*/, uint8_t /*selector*/) { return -1; }
    virtual uint16_t RunCommand(int /*row*/, const uint32_t * /*words*/, uint32_t /*count*/, const uint8_t * /*text*/,
                                uint32_t /*length*/)
    {
        return 1001;
    }
    virtual uint32_t CaptureReply(uint8_t * /*out*/, uint32_t /*room*/) { return 0; }
    // The data and special bridges: the scan-line transfer the command just
    // run opened, moved between `data` (`room` bytes) and the display (its
    // status, 1402 when the room is too small); bytes for the stream the
    // command opened; display text; the touch-presence byte reply; the touch
    // set-up's defaults; the touch layer's answers as the pending reply
    // (kind 0 the last event, 1 the oldest Java queue entry).
    virtual uint16_t ScanTransfer(uint8_t * /*data*/, uint32_t /*room*/) { return 1001; }
    virtual void StreamBytes(const uint8_t * /*data*/, uint32_t /*count*/) {}
    virtual void OutputText(const uint8_t * /*text*/, uint32_t /*count*/, bool /*utf8*/) {}
    virtual void TouchPresent() {}
    virtual void TouchSetupDefaults() {}
    virtual void ReadEventReply(int /*kind*/, uint32_t /*maximum*/) {}
};

// The record through which the firmware and the VM meet. Each start sets
// its run values afresh; report, getProperty, stepHook, the host natives
// and the arguments stay as the binder (or a test) set them.
struct VmContext {
    uint16_t tickMs = 10;
    uint16_t handleCount = jimage::BinarySlot::DefaultHandleCount;
    uint16_t internSize = jimage::BinarySlot::DefaultInternSize;
    uint16_t threadCount = 8;
    uint32_t imageBase = 0;
    uint32_t heapStart = 0, heapEnd = 0;
    uint16_t timerCount = 4;
    uint16_t eventCount = 9;
    uint16_t eventCounters[9] = {};
    bool eventEnabled[9] = {};
    // Natives numbered below 0xF000.
    const NativeFunction *hostNatives = nullptr;
    uint32_t hostNativeCount = 0;
    std::function<void(uint16_t code, const char *text)> report;
    std::function<void()> stepHook;
    std::function<const char *(const char *name)> getProperty;
    std::vector<std::string> args;
    bool debugRequested = false;
    uint32_t traceBuffer = 0;
};

// The binary header fields the VM keeps from the last check.
struct BinaryInfo {
    uint32_t heapStart = 0, heapSize = 0;
    uint16_t handleCount = jimage::BinarySlot::DefaultHandleCount, internSize = jimage::BinarySlot::DefaultInternSize;
};

// Checks of a binary lying in the Java window: `window` is the host memory
// of kJavaWindow..kJavaWindowEnd. Returns the header length, 0 = invalid;
// also fills `info` with the corrected heap region and table sizes and
// writes them back into the header.
uint32_t CheckJavaBinary(uint8_t *window, uint32_t address, BinaryInfo &info);
// The same for a header and image read from elsewhere (flash): `read`
// returns host memory for (address, length) or null. No sum is computed.
uint32_t CheckJavaBinaryAt(const std::function<const uint8_t *(uint32_t, uint32_t)> &read, uint32_t address,
                           BinaryInfo &info);

// A rounded-up prime of at least 3 (3011 below 3).
uint16_t InternTableSize(uint16_t requested);

// Text conversion, single precision.
int FormatFloat(float value, char *buffer, int capacity);
int ParseFloat(const char *text, float &value);
float TruncateFloat(float value);
float FloatRint(float x);
double FloatAsin(float x);
double FloatAcos(float x);

class Vm {
public:
    explicit Vm(VmPort &port);
    ~Vm();
    Vm(const Vm &) = delete;
    Vm &operator=(const Vm &) = delete;

    VmContext ctx;

    // Runs the linked image (from its 0xCAFEBABE on) lying at `imageAddress`
    // with the heap region of `info`. Returns false when there is no linked
    // image (no magic); true when the program ran, whatever its end.
    bool RunImage(const uint8_t *image, uint32_t size, uint32_t imageAddress, const BinaryInfo &info);

    // The last run's end: its code (kNormalEnd after a return from main,
    // a status for a refusal, else the exception end code).
    uint16_t LastEnd() const;
    uint32_t Collections() const;

    // Accessors natives use (reference words as Java passes them).
    uint32_t StringLength(int32_t ref);
    const uint8_t *StringChars(int32_t ref);
    uint32_t ArrayLength(int32_t ref);
    uint8_t *ArrayData(int32_t ref);
    VmPort &Port() { return port_; }
    // Console text in pieces of at most 64 bytes.
    void ConsoleWrite(const uint8_t *data, uint32_t count);
    void ConsoleWriteByte(uint8_t byte) { ConsoleWrite(&byte, 1); }
    // Raises event source `index` (the firmware's touch and key input).
    void SignalEvent(uint32_t index);
    // The stack-trace buffer: capture it now; its frame count and words.
    uint16_t CaptureTrace();
    uint32_t TraceCount();
    uint32_t TraceWord(uint32_t index);

    struct Core;
    // The VM's private state, for the natives of this library.
    Core &Inside() { return *core_; }

private:
    VmPort &port_;
    std::unique_ptr<Core> core_;
};

} // namespace simvm
