// The firmware's side of the Java VM: the Java commands, the pump's start
// state, the window prepared at start-up, and the narrow interface the VM
// runs through (channels, idle work, flags).
#include "simulator_plugin/firmware/Firmware.h"

#include "simulator_plugin/firmware/Utilities.h"

#include <cstring>

namespace simfw {

namespace {
constexpr uint16_t kNoBinary = 1400;
constexpr uint16_t kOutsideJavaArea = 1401;
constexpr uint32_t kSlotSize = 256;

bool InJavaArea(uint32_t address)
{
    return address >= TFirmware::kJavaWindowAddress && address <= TFirmware::kJavaAreaLast;
}
} // namespace

uint32_t TFirmware::JavaSlot(uint32_t n) const
{
    if (!imageValid || n >= imageDirectory.Count(TImageDirectory::JavaBinaries))
        return 0;
    const TImageDirectory::TEntry &e = imageDirectory.Entry(TImageDirectory::JavaBinaries);
    const uint32_t size = e.size ? e.size : kSlotSize;
    return e.pointer + n * size;
}

uint16_t TFirmware::HandleJava(THandler handler)
{
    // A long address of 0 means the current binary.
    const uint32_t address = argSlots[0] == 0 ? javaBinary : argSlots[0];
    switch (handler) {
    case THandler::JavaStart:
    case THandler::JavaStartDebug:
        if (javaVm == nullptr || !InJavaArea(javaBinary) || javaVm->CheckWindowBinary(javaBinary) == 0)
            return kNoBinary;
        // The pump starts the program six passes later (one inside a
        // macro). "|JS" starts it for the debugger, whose session then
        // owns the program: the command's own 0x06 is its only answer. OVS
        // is answered by the pump, at once and again after the start.
        javaStartCounter = macroRunning ? 1 : 6;
        javaDebugStart = handler == THandler::JavaStartDebug;
        javaStartState = javaDebugStart ? 2 : 1;
        if (!javaDebugStart)
            autoAck = false;
        return 0;
    case THandler::JavaValid:
        QueueByte(javaVm != nullptr && InJavaArea(address) && javaVm->CheckWindowBinary(address) != 0 ? 1 : 0);
        return 0;
    case THandler::JavaSlotValid: {
        const uint32_t slot = JavaSlot(argSlots[0]);
        QueueByte(javaVm != nullptr && slot != 0 && javaVm->CheckFlashBinary(slot) != 0 ? 1 : 0);
        return 0;
    }
    case THandler::JavaSelect:
        if (argSlots[0] == 0) {
            javaBinary = kJavaWindowAddress;
            return 0;
        }
        if (!InJavaArea(argSlots[0])) {
            javaBinary = kJavaWindowAddress;
            return kOutsideJavaArea;
        }
        javaBinary = argSlots[0];
        return 0;
    case THandler::JavaInfo:
    case THandler::JavaSlotInfo: {
        const bool fromSlot = handler == THandler::JavaSlotInfo;
        const uint32_t at = fromSlot ? JavaSlot(argSlots[0]) : address;
        if (javaVm == nullptr || at == 0 || (!fromSlot && !InJavaArea(at)))
            return kNoBinary;
        const uint32_t length = fromSlot ? javaVm->CheckFlashBinary(at) : javaVm->CheckWindowBinary(at);
        const uint8_t *header = length ? memory.Read(at, length) : nullptr;
        if (header == nullptr || length > replyWork.size())
            return kNoBinary;
        std::memcpy(replyWork.data(), header, length);
        QueueBlock(replyWork.data(), uint16_t(length));
        return 0;
    }
    case THandler::JavaLoadSlot: {
        const uint32_t slot = JavaSlot(argSlots[0]);
        const uint32_t loaded = javaVm != nullptr && slot != 0 ? javaVm->LoadJavaBinary(slot) : 0;
        if (loaded == 0)
            return kNoBinary;
        javaBinary = loaded;
        return 0;
    }
    default:
        return 1001;
    }
}

void TFirmware::JavaStartPass()
{
    if (javaStartState == 0)
        return;
    const bool acknowledges = javaStartState == 1;
    if (javaStartCounter == 6 && acknowledges)
        SendAck();
    if (javaStartCounter > 0)
        --javaStartCounter;
    if (javaStartCounter > 0)
        return;
    // The first answer leaves before the program takes the thread.
    for (int guard = 0; guard < 1024 && ReplyQueued(); ++guard) {
        MoveReplyBytes();
        ReplyFlush();
    }
    ReplyFlush();
    javaStartState = 0;
    std::vector<std::string> args;
    for (const char *word : javaArgumentWords)
        args.emplace_back(word);
    if (javaVm != nullptr) {
        javaVm->SetDebugRequested(javaDebugStart);
        javaVm->VmStart(javaBinary, args);
    }
    lastTickHandled = tickCounter.load();
    if (acknowledges)
        SendAck();
}

void TFirmware::PrepareJavaWindow()
{
    javaBinary = kJavaWindowAddress;
    if (uint8_t *window = JavaWindow())
        std::memset(window, 0, kJavaWindowSize);
    if (imageValid && javaVm != nullptr)
        if (const uint32_t slot = JavaSlot(0))
            if (const uint32_t loaded = javaVm->LoadJavaBinary(slot))
                javaBinary = loaded;
}

void TFirmware::FirmwareIdleWork()
{
    const uint32_t now = tickCounter.load();
    // Every tick is handled, even when the loop fell behind.
    while (lastTickHandled != now) {
        ++lastTickHandled;
        ProcessTick();
    }
    if (!MacroEnding()) {
        // Every event goes to the touch layer at once, oldest first: it
        // decides itself what a macro that holds events back keeps (a queued
        // event, the pending press) and what it drops (moves). Only the pass
        // that sends a macro's final answer leaves them where they are.
        std::vector<TTouch> events;
        {
            std::lock_guard<std::mutex> lock(touchMutex);
            events.swap(touchQueue);
        }
        if (services.touchInput)
            for (const TTouch &event : events)
                services.touchInput(event.letter, event.x, event.y);
        touch.ProcessTouchEvent(0, false);
    }
}

void TFirmware::JavaIdleWork()
{
    const uint32_t before = lastTickHandled;
    FirmwareIdleWork();
    javaTicks += lastTickHandled - before;
    // Without a Java listener nobody reads key reports: they must not pile up.
    if (!javaKeyListener)
        keyRing.Clear();
    SendDebugQueue();
}

uint32_t TFirmware::JavaKeyRingRead(uint8_t *data, uint32_t count)
{
    uint32_t n = 0;
    while (n < count && keyRing.Count() > 0)
        data[n++] = keyRing.Get();
    return n;
}

uint32_t TFirmware::JavaConsoleAvailable()
{
    std::lock_guard<std::mutex> lock(consoleMutex);
    return consoleOpen ? consoleReceive.Count() : 0;
}

int TFirmware::JavaConsoleRead()
{
    std::lock_guard<std::mutex> lock(consoleMutex);
    if (!consoleOpen || consoleReceive.Count() == 0)
        return -1;
    return consoleReceive.Get();
}

uint32_t TFirmware::JavaDebugRead(uint8_t *data, uint32_t count)
{
    std::lock_guard<std::mutex> lock(debugMutex);
    const uint32_t n = count < debugReceive.Count() ? count : debugReceive.Count();
    if (n)
        debugReceive.ReadBlock(data, n);
    return n;
}

void TFirmware::JavaDebugWrite(const uint8_t *data, uint32_t count)
{
    {
        std::lock_guard<std::mutex> lock(debugMutex);
        if (count > debugSend.Free())
            count = debugSend.Free();
        debugSend.PutBlock(data, count);
    }
    SendDebugQueue();
}

void TFirmware::SetJavaState(bool running)
{
    // The host side reads the flag under either channel's lock.
    std::scoped_lock lock(debugMutex, consoleMutex);
    javaRunning = running;
    javaKeyListener = false;
    javaTicks = 0;
    debugReceive.Clear();
}

void TFirmware::SetConsoleState(bool open)
{
    std::lock_guard<std::mutex> lock(consoleMutex);
    consoleOpen = open;
    consoleReceive.Clear();
    consoleSend.Clear();
}

bool TFirmware::JavaRunning()
{
    std::lock_guard<std::mutex> lock(debugMutex);
    return javaRunning;
}

// ------------------------------------------------------- command bridges

int TFirmware::JavaCommandRow(const std::string &letters, uint8_t selector) const
{
    for (size_t row = 0; row < table.size(); ++row) {
        const uint8_t *p = table[row].pattern;
        size_t i = 0;
        while (i < letters.size() && i < sizeof(table[row].pattern) && p[i] == uint8_t(letters[i]))
            ++i;
        if (i != letters.size() || i >= sizeof(table[row].pattern))
            continue;
        const uint8_t next = p[i];
        if (selector != 0 ? next == selector : (next == 0 || (next >= kArgByte && next <= kArgText)))
            return int(row);
    }
    return -1;
}

uint16_t TFirmware::JavaRunCommand(int row, const uint32_t *words, uint32_t count, const uint8_t *text, uint32_t textLength)
{
    if (row < 0 || size_t(row) >= table.size())
        return 1001;
    // Each slot holds what the parser would: a byte or a word argument
    // never more than its width.
    std::memset(argSlots, 0, sizeof(argSlots));
    uint32_t slot = 0;
    for (const uint8_t *p = table[row].pattern; p < table[row].pattern + sizeof(table[row].pattern) && *p; ++p) {
        if (*p < kArgByte || *p > kArgText || *p == kArgText)
            continue;
        if (slot < count && slot < 8) {
            const uint32_t v = words[slot];
            argSlots[slot] = *p == kArgByte ? (v & 0xFF) : *p == kArgLong ? v : (v & 0xFFFF);
        }
        ++slot;
    }
    const uint32_t n = textLength < 255 ? textLength : 255;
    if (text != nullptr && n > 0)
        std::memcpy(textBuffer, text, n);
    textBuffer[n] = 0;
    textCount = uint16_t(n);
    replyPointer = nullptr;
    replyLength = 0;
    ackBefore = ackAfter = false;
    const uint8_t interface = currentInterface;
    // No interface takes what the handler sends.
    currentInterface = 0;
    currentRow = uint32_t(row);
    autoAck = true;
    javaStream = 0;
    const uint16_t status = CallHandler(table[row].handler);
    // A stream the handler opened is the bridge's to feed; the parser stays
    // between commands.
    if (streamMode && status == 0)
        javaStream = streamNumber;
    currentInterface = interface;
    currentRow = 0;
    position = 0;
    streamMode = false;
    return status;
}

std::span<const uint8_t> TFirmware::JavaTakeReply()
{
    const uint8_t *from = replyPointer;
    uint32_t length = 0;
    if (from != nullptr)
        length = replyLength != 0 ? replyLength : uint32_t(std::strlen(reinterpret_cast<const char *>(from)));
    // The framing 0x06 of the static forms does not belong to the answer.
    if (length > 0 && !ackBefore && from[0] == 0x06) {
        ++from;
        --length;
    }
    if (length > 0 && !ackAfter && from[length - 1] == 0x06)
        --length;
    replyPointer = nullptr;
    replyLength = 0;
    ackBefore = ackAfter = false;
    replyPending = false;
    return {from, length};
}

uint32_t TFirmware::JavaCaptureReply(uint8_t *out, uint32_t room)
{
    const std::span<const uint8_t> reply = JavaTakeReply();
    const uint32_t n = reply.size() < room ? uint32_t(reply.size()) : room;
    if (n > 0)
        std::memcpy(out, reply.data(), n);
    if (n < room)
        out[n] = 0;
    return n;
}

void TFirmware::JavaStreamBytes(const uint8_t *data, uint32_t count)
{
    const int stream = std::exchange(javaStream, 0);
    if (stream == 7 || stream == 11) {
        // A text extent: the characters, then the end the host would send
        // (a 0 byte, or a 0 code of two bytes), unless a 0 ended it early.
        const uint8_t end[2] = {0, 0};
        const uint8_t interface = std::exchange(currentInterface, uint8_t(0));
        streamMode = true;
        streamNumber = stream;
        for (uint32_t i = 0; i < count && streamMode; ++i)
            TextStreamByte(data[i]);
        for (int i = 0; i < 2 && streamMode; ++i)
            TextStreamByte(end[i]);
        streamMode = false;
        currentInterface = interface;
    } else if (stream == 14) {
        uint8_t *eeprom = Eeprom();
        if (count > 0 && eeprom != nullptr && eepromWriteAddress < kEepromUserSize)
            eeprom[eepromWriteAddress] = data[0];
    }
}

void TFirmware::JavaOutputText(const uint8_t *data, uint32_t count, bool utf8) { text.OutputText(data, count, utf8); }

void TFirmware::JavaTouchPresent()
{
    std::lock_guard<std::mutex> lock(panelMutex);
    QueueByte(panelInfo[1] & 1);
}

void TFirmware::ReadEventReply(int kind, uint32_t maximum)
{
    if (kind == 0 || kind == 1) {
        keyRing.Clear();
        if (kind == 0 || touch.JavaQueueCount() == 0)
            touch.JavaReReport();
        else
            touch.JavaOldestEntry();
    }
    const uint32_t held = (kind >= 0 && kind <= 2) ? keyRing.Count() : 0;
    uint32_t n = 0;
    if (held <= replyWork.size())
        while (n < held && n < maximum)
            replyWork[n++] = keyRing.Get();
    if (kind == 0 || kind == 1)
        keyRing.Clear();
    // Length 0 would mean a zero-terminated text: an empty answer is none.
    replyPointer = n > 0 ? replyWork.data() : nullptr;
    replyLength = uint16_t(n);
    ackBefore = true;
    ackAfter = false;
    replyPending = true;
}

} // namespace simfw
