/*
 * Each object holds a reference to one firmware and owns one Vm, built with this object as that
 * Vm's port. Most port calls forward one-to-one to a firmware call or to its Ports or Touch parts.
 * The binary checks and the start go through the firmware's Java window and flash bytes. info
 * carries the sizes found by the latest check into VmStart.
 */
#pragma once
// Binds the Java VM to a firmware: the firmware's Java commands reach the
// VM through the service, the VM reaches the firmware through its port.
#include "simulator_plugin/firmware/Firmware.h"
#include "simulator_plugin/java_vm/VmContext.h"

namespace simvm {

// The constructor gives the firmware this object's address, so the object is neither copied nor
// assigned.
class TFirmwareVm final : public simfw::TJavaVmService, public VmPort {
public:
    explicit TFirmwareVm(simfw::TFirmware &firmware);
    ~TFirmwareVm() override;
    TFirmwareVm(const TFirmwareVm &) = delete;
    TFirmwareVm &operator=(const TFirmwareVm &) = delete;

    // Test window: the tests look inside through these; the program does not call them.
    // The VM, whose context a test may adjust before a start.
    Vm &Machine() { return vm; }

    uint32_t CheckWindowBinary(uint32_t address) override;
    uint32_t CheckFlashBinary(uint32_t address) override;
    uint32_t LoadJavaBinary(uint32_t address) override;
    // Only the flag in the VM's context is set; nothing starts or stops here.
    void SetDebugRequested(bool requested) override { vm.ctx.debugRequested = requested; }
    bool VmStart(uint32_t address, const std::vector<std::string> &args) override;

    void ConsoleOut(const uint8_t *data, uint32_t count) override { firmware.JavaConsoleOut(data, count); }
    uint32_t DebugRead(uint8_t *data, uint32_t count) override { return firmware.JavaDebugRead(data, count); }
    void DebugWrite(const uint8_t *data, uint32_t count) override { firmware.JavaDebugWrite(data, count); }
    void IdleWork() override { firmware.JavaIdleWork(); }
    bool StopRequested() override { return firmware.StopRequested(); }
    // The timeout argument is ignored; the wait is whatever the firmware's JavaWait does.
    void WaitWake(int) override { firmware.JavaWait(); }
    // Run reads this counter at the start of each run to seed its attention state.
    const std::atomic<uint32_t> &Attention() override { return firmware.Attention(); }
    void SetJavaState(bool running) override { firmware.SetJavaState(running); }
    void ConsoleOpen() override { firmware.ConsoleOpen(); }
    void ConsoleClose() override { firmware.ConsoleClose(); }
    uint32_t TakeTicks() override { return firmware.JavaTakeTicks(); }
    uint32_t ConsoleAvailable() override { return firmware.JavaConsoleAvailable(); }
    int ConsoleReadByte() override { return firmware.JavaConsoleRead(); }
    uint32_t TouchQueueCount(bool clear) override;
    uint32_t KeyRingCount() override { return firmware.JavaKeyRingCount(); }
    void SetKeyListener(bool listening) override { firmware.SetJavaKeyListener(listening); }
    uint32_t KeyRingRead(uint8_t *data, uint32_t count) override { return firmware.JavaKeyRingRead(data, count); }
    void KeyRingClear() override { firmware.JavaKeyRingClear(); }
    uint16_t DigitalInputs() override { return firmware.Ports().InputsState(); }
    void KeyStates(uint8_t columns[16]) override;
    uint8_t TouchArea() override { return firmware.Touch().CurrentTouchField(); }
    int CommandRow(const std::string &letters, uint8_t selector) override
    {
        return firmware.JavaCommandRow(letters, selector);
    }
    uint16_t RunCommand(int row, const uint32_t *words, uint32_t count, const uint8_t *text, uint32_t length) override
    {
        return firmware.JavaRunCommand(row, words, count, text, length);
    }
    uint32_t CaptureReply(uint8_t *out, uint32_t room) override { return firmware.JavaCaptureReply(out, room); }
    uint16_t ScanTransfer(uint8_t *data, uint32_t room) override { return firmware.JavaScanTransfer(data, room); }
    void StreamBytes(const uint8_t *data, uint32_t count) override { firmware.JavaStreamBytes(data, count); }
    void OutputText(const uint8_t *text, uint32_t count, bool utf8) override
    {
        firmware.JavaOutputText(text, count, utf8);
    }
    void TouchPresent() override { firmware.JavaTouchPresent(); }
    void TouchSetupDefaults() override { firmware.Touch().CheckTouchSetup(true); }
    void ReadEventReply(int kind, uint32_t maximum) override { firmware.ReadEventReply(kind, maximum); }
    // This one call goes to the VM, not to the firmware, so the firmware can signal events to a
    // running program.
    void SignalEvent(uint32_t source) override { vm.SignalEvent(source); }

private:
    // The firmware must outlive this object, since the destructor calls BindJavaVm on it.
    simfw::TFirmware &firmware;
    // Declared after firmware, so the reference is already set when the Vm is built with *this as
    // its port.
    Vm vm{*this};
    // Holds the heap start, heap size, handle count and intern size of the last successful check.
    BinaryInfo info;
};

} // namespace simvm
