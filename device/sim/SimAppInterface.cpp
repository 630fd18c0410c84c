/*
 * Answers the firmware plug-in's callbacks. Data packets are appended to the TComm channel queues.
 * Inputs and key columns are filtered through the port and keyboard masks. Everything else is
 * stored in TSimState, and display offsets are checked against the SDRAM size and the frame size
 * kept in frameBytes_.
 */
#include "device/sim/SimAppInterface.h"

#include "device/link/Comm.h"
#include "foundation/Dump.h"

TSimAppInterface::TSimAppInterface(TSimState &state) : state_(state) {}

void TSimAppInterface::SetFrameBytes(uint64_t bytes)
{
    frameBytes_.store(bytes);
    // For example, with the offset 1000 bytes short of the SDRAM end and a new frame of 2000
    // bytes, the frame would run past the end, so the offset falls back to 0.
    if (uint64_t(state_.DisplayOffset()) + bytes > kSimSdramSize)
        state_.SetDisplayOffset(0);
}

bool TSimAppInterface::TakeDisplayOffset(uint32_t offset)
{
    // The refresh reads a whole frame from the offset: all of it must lie
    // inside the SDRAM.
    if (uint64_t(offset) + frameBytes_.load() > kSimSdramSize || offset >= kSimSdramSize)
        return false;
    state_.SetDisplayOffset(offset);
    return true;
}

void TSimAppInterface::ToChannel(int channel, const char *data, unsigned count)
{
    // Empty packets are dropped without a log line.
    if (count == 0)
        return;
    if (data == nullptr || count > kMaxPacket) {
        DebugLogWhenOn(QStringLiteral("TSimAppInterface::ToChannel() - dropped a packet of %1 bytes on channel %2")
                     .arg(count)
                     .arg(channel));
        return;
    }
    // Channel 0 goes to the primary queue and 1 to the debug queue; every other value goes to the
    // console queue.
    TComm *comm = channel == 0 ? TComm::Primary() : channel == 1 ? TComm::DebugChannel() : TComm::ConsoleChannel();
    if (comm == nullptr)
        return;
    comm->AppendBytes(reinterpret_cast<const uint8_t *>(data), count);
    // Only the console channel fires its receive callback; the other two only queue the bytes.
    if (channel == 2)
        comm->CallReceivedCallback();
}

void TSimAppInterface::CommandDataToHost(const char *data, unsigned count) { ToChannel(0, data, count); }
void TSimAppInterface::DebugDataToHost(const char *data, unsigned count) { ToChannel(1, data, count); }
void TSimAppInterface::ConsoleDataToHost(const char *data, unsigned count) { ToChannel(2, data, count); }

void TSimAppInterface::SetPortConfig(uint32_t digitalMask, uint32_t analogMask, uint32_t analogMax)
{
    state_.SetPortConfig(digitalMask, analogMask, analogMax);
}

// The firmware sees only the inputs and key columns its port assignment
// enabled; what the user switched on elsewhere reads as off.
bool TSimAppInterface::GetDigitalInput(int input)
{
    // Inputs 16 and up are the host's own lines (the power key), outside
    // the port assignment.
    if (input >= 0 && input < 16 && !((state_.DigitalInputMask() >> input) & 1))
        return false;
    return state_.DigitalInput(input);
}

uint16_t TSimAppInterface::GetAnalogInput(uint8_t channel)
{
    // Only channels 0..3 exist; a masked or out-of-range channel reads 0.
    return channel < 4 && ((state_.AnalogInputMask() >> channel) & 1) ? state_.AnalogInput(channel) : 0;
}

uint8_t TSimAppInterface::GetKeyColumn(int column)
{
    // The column mask is the one set by SetKeyboardConfig; columns outside it, or outside 0..15,
    // read as no rows pressed.
    return column >= 0 && column < 16 && ((state_.KeyboardColumns() >> column) & 1) ? state_.KeyColumn(column) : 0;
}
void TSimAppInterface::SetKeyboardConfig(uint32_t columnMask) { state_.SetKeyboardConfig(columnMask); }
void TSimAppInterface::SetKeyboardLayout(const uint8_t *layout128) { state_.SetKeyboardLayout(layout128); }
void TSimAppInterface::SetKeyboardState(bool scanning, bool reporting) { state_.SetKeyboardState(scanning, reporting); }
void TSimAppInterface::SetOutputs(uint32_t levels, uint32_t mask) { state_.SetOutputs(levels, mask); }
void TSimAppInterface::SetOutput(int output, bool level) { state_.SetOutput(output, level); }

void TSimAppInterface::SetOrientation(uint8_t orientation)
{
    state_.SetOrientation(orientation);
    // A new orientation needs a redraw even though the frame data has not changed.
    state_.RequestRefresh();
}

void TSimAppInterface::SetDisplayOffset(uint32_t offset)
{
    // On a rejected offset, the previous offset stays and no refresh is requested.
    if (!TakeDisplayOffset(offset)) {
        DebugLogWhenOn(QStringLiteral("TSimAppInterface::SetDisplayOffset() - ignored offset %1").arg(offset));
        return;
    }
    state_.RequestRefresh();
}

void TSimAppInterface::RefreshDisplay() { state_.RequestRefresh(); }
void TSimAppInterface::SetPwm(uint8_t channel, int frequency, uint16_t duty) { state_.SetPwm(channel, frequency, duty); }
void TSimAppInterface::SetPwmMode(uint8_t channel, bool running) { state_.SetPwmMode(channel, running); }
void TSimAppInterface::SetPwmLevel(uint8_t channel, bool high) { state_.SetPwmLevel(channel, high); }
void TSimAppInterface::SetBacklightDimming(int dimming) { state_.SetBacklightDimming(dimming); }
void TSimAppInterface::SetBacklightMode(uint8_t mode) { state_.SetBacklightMode(mode); }
void TSimAppInterface::SetBacklightIntensity(uint8_t level, uint8_t value) { state_.SetBacklightIntensity(level, value); }
void TSimAppInterface::SetDisplayPower(bool on) { state_.SetDisplayPower(on); }
void TSimAppInterface::MacroStarted() { state_.SetMacroRunning(true); }
void TSimAppInterface::MacroStopped() { state_.SetMacroRunning(false); }
