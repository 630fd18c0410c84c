// The macro engine and the item commands that name stored items. A macro is
// a stored command sequence; while one runs it is the command input
// (interface 7, whose replies are discarded) and the interface it was
// started from gets only key reports, error replies and the final 0x06.
#include "simulator_plugin/firmware/Firmware.h"

#include <cstring>

namespace simfw {

namespace {
constexpr uint8_t kMacroInterface = 7;
constexpr uint32_t kSetupStartupMacro = 308;
constexpr uint32_t kSetupKeepAddressing = 351;
} // namespace

uint16_t TFirmware::StartMacro(uint16_t number, bool jump)
{
    uint32_t address = 0;
    uint16_t length = 0;
    const bool found = imageDirectory.ItemText(memory, TImageDirectory::Macros, number, address, length);
    macroAbort = false;
    if (!macroRunning)
        macroDelay = macroByteDelay = 0;
    // A macro whose text is not wholly inside the flash is as good as none.
    if (!found || length == 0 || memory.Read(address, length) == nullptr) {
        StopMacro();
        return 1045;
    }
    if (macroDepth == kMacroIdle) {
        protectionDivider = 9;
        macroProtection = macroProtectionValue;
        protectedFlag = false;
        processEventsNext = false;
        eventsAllowed = true;
    }
    if (!jump) {
        if (macroDepth == kMacroIdle) {
            macroDepth = 0;
        } else if (macroDepth > 6) {
            StopMacro();
            return 1044;
        } else {
            macroStack[macroDepth] = TMacroLevel{macroRemaining, macroPointer};
            ++macroDepth;
        }
    } else if (macroDepth == kMacroIdle) {
        macroDepth = 0;
    }
    if (currentInterface != 0 && currentInterface != kMacroInterface) {
        savedInterface = currentInterface;
        if (ReplyQueued() || ackAfter)
            SendQueuedReplyNow();
    }
    currentInterface = kMacroInterface;
    macroRunning = true;
    macroPointer = address;
    macroRemaining = length;
    if (TToAppInterface *app = appInterface.load(); app != nullptr && !stopRequest.load())
        app->MacroStarted();
    return 0;
}

uint16_t TFirmware::StartProtectedMacro(uint16_t number)
{
    if (protectedLevel == kNoProtectedLevel)
        protectedLevel = macroDepth;
    const uint16_t result = StartMacro(number, false);
    if (result == 0) {
        protectedFlag = true;
        eventsAllowed = false;
        processEventsNext = false;
    }
    return result;
}

uint16_t TFirmware::StartTouchMacro(uint16_t number)
{
    if (protectedLevel == kNoProtectedLevel)
        protectedLevel = macroDepth;
    const uint16_t result = StartMacro(number, false);
    if (result == 0) {
        protectedFlag = false;
        eventsAllowed = false;
        processEventsNext = false;
        noFinalAck = true;
    }
    return result;
}

void TFirmware::StopMacro()
{
    macroDepth = kMacroIdle;
    macroPointer = 0;
    macroRemaining = 0;
    macroRunning = false;
    protectedFlag = false;
    macroAbort = false;
    eventsAllowed = true;
    noFinalAck = false;
    touchMacroStarted = false;
    processEventsNext = false;
    macroDelay = 0;
    protectionDivider = 9;
    protectedLevel = kNoProtectedLevel;
    if (macroProtection != 0) {
        macroProtection = 0;
        skipOnePass = true;
    }
    if (savedInterface != 0) {
        currentInterface = savedInterface;
        savedInterface = 0;
    }
    if (TToAppInterface *app = appInterface.load(); app != nullptr && !stopRequest.load())
        app->MacroStopped();
}

void TFirmware::ProcessPendingEvents()
{
    touch.ProcessPendingTouch();
    // Key reports held back while events were not allowed go out now rather
    // than at the next scan.
    ports.RetryHeldKeys();
}

void TFirmware::EndMacroLevels()
{
    // Ends the engine at the host's request: the command the macro was in
    // counts as answered, so the host's next command starts cleanly. A
    // scan-line write it started draws what it has received.
    if (scanType != 0)
        CloseScanTransfer();
    StopMacro();
    macroDelay = macroByteDelay = 0;
    streamMode = false;
    position = 0;
    replyPending = true;
    introducerPending = false;
}

bool TFirmware::NextMacroByte(uint8_t &byte)
{
    if (macroAbort) {
        EndMacroLevels();
        return false;
    }
    if (!macroRunning)
        return false;
    if (macroPointer == 0 || macroRemaining == 0) {
        const bool acknowledge = !noFinalAck;
        StopMacro();
        macroDelay = macroByteDelay = 0;
        if (acknowledge)
            SendAck();
        noFinalAck = false;
        ProcessPendingEvents();
        return false;
    }
    if (processEventsNext) {
        processEventsNext = false;
        eventsAllowed = true;
        ProcessPendingEvents();
        // A held report or a touch macro may have ended or replaced the macro.
        if (!macroRunning)
            return false;
    }
    if (macroDelay != 0 || macroByteDelay != 0)
        return false;
    const uint8_t *source = memory.Read(macroPointer, 1);
    if (source == nullptr) {
        // The text was checked at the start; flash that vanished since
        // ends the macro like a failing command.
        lastError = 1045;
        SendNack();
        return false;
    }
    byte = *source;
    ++macroPointer;
    --macroRemaining;
    if (macroRemaining == 0) {
        bool popped = false;
        if (macroDepth == 0) {
            macroDepth = kMacroIdle;
        } else if (macroDepth >= 1 && macroDepth <= 7) {
            --macroDepth;
            macroRemaining = macroStack[macroDepth].remaining;
            macroPointer = macroStack[macroDepth].pointer;
            popped = true;
        }
        if (!popped) {
            // The next call ends the macro and sends the final answer.
            const uint8_t saved = savedInterface;
            const bool suppressed = noFinalAck;
            StopMacro();
            macroRunning = true;
            currentInterface = kMacroInterface;
            savedInterface = saved;
            noFinalAck = suppressed;
        }
        if (protectedLevel != kNoProtectedLevel && protectedLevel == macroDepth) {
            protectedFlag = false;
            processEventsNext = true;
            protectedLevel = kNoProtectedLevel;
            if (macroDepth != kMacroIdle)
                noFinalAck = false;
        }
        if (touchMacroStarted) {
            touchMacroStarted = false;
            noFinalAck = false;
            processEventsNext = true;
        }
    }
    if (macroSpeed != 0 && macroRemaining != 0)
        macroByteDelay = macroSpeed;
    return true;
}

void TFirmware::MacroTick()
{
    if (!macroRunning)
        return;
    if (macroDelay != 0)
        --macroDelay;
    else if (macroByteDelay != 0)
        --macroByteDelay;
    if (macroProtection != 0) {
        if (protectionDivider == 0) {
            protectionDivider = 9;
            --macroProtection;
        } else {
            --protectionDivider;
        }
    }
}

void TFirmware::RunStartupMacro()
{
    if (startupDone || ReplyQueued())
        return;
    if (--startupCountdown > 0)
        return;
    const uint16_t number = Setup16(kSetupStartupMacro);
    if (number != 0xFFFF && StartMacro(number, false) == 0)
        noFinalAck = true;
    startupDone = true;
}

void TFirmware::ResetItemState()
{
    items.Reset(Setup8(kSetupKeepAddressing) == 0x55);
    uint8_t settings[4] = {};
    if (const uint8_t *bytes = imageDirectory.SetupBytes(memory, 2, 0, 4, builtinSetup2))
        std::memcpy(settings, bytes, 4);
    items.SetLookupSettings(settings);
    items.PreloadCaches();
}

uint16_t TFirmware::HandleMacroReference(int how)
{
    const char *name = reinterpret_cast<const char *>(textBuffer);
    const uint16_t reference = uint16_t(argSlots[0]);
    const uint16_t number = items.ResolveItem(TItemAddressing::Macros, reference,
                                              reference == TItemAddressing::Named ? name : "",
                                              items.UsesLookup(TItemAddressing::Macros), true);
    const uint16_t result = how == 2 ? StartProtectedMacro(number) : StartMacro(number, how == 1);
    if (result == 0) {
        // Answered by the macro's end (or its first failing command).
        autoAck = false;
        replyPending = true;
    }
    return result;
}

uint16_t TFirmware::HandleItemText(int kind, bool prefix)
{
    const char *text = reinterpret_cast<const char *>(textBuffer);
    return prefix ? items.SetPrefix(kind, text) : items.SetSuffix(kind, text);
}

} // namespace simfw
