// The command loop: one byte in, the pending reply out in packets of at most
// 64 bytes on the host channel, and the reset sequence of "#".
#include "simulator_plugin/firmware/Firmware.h"

#include <cstring>

namespace simfw {

// A zero-terminated reply: replyLength 0 makes MoveReplyBytes send up to the terminator. No ACK
// frame is added, and callers set replyPending themselves.
void TFirmware::QueueStatic(const uint8_t *text)
{
    replyPointer = text;
    replyLength = 0;
    ackBefore = ackAfter = false;
}

// A counted block that may contain zero bytes. It is framed by an ACK written before it by
// MoveReplyBytes and an ACK after it written by CommandLoop or SendQueuedReplyNow.
void TFirmware::QueueBlock(const uint8_t *data, uint16_t length)
{
    replyPointer = data;
    replyLength = length;
    ackBefore = ackAfter = true;
    autoAck = false;
    replyPending = true;
}

// The frame ACK, value, ACK is stored as a counted reply, so a value of 0 is still sent.
void TFirmware::QueueByte(uint8_t value)
{
    smallReply[0] = 0x06;
    smallReply[1] = value;
    smallReply[2] = 0x06;
    replyPointer = smallReply;
    replyLength = 3;
    ackBefore = ackAfter = false;
    autoAck = false;
    replyPending = true;
}

// The word goes out high byte first, so 0x1234 is sent as 06 12 34 06.
void TFirmware::QueueWord(uint16_t value)
{
    smallReply[0] = 0x06;
    smallReply[1] = uint8_t(value >> 8);
    smallReply[2] = uint8_t(value);
    smallReply[3] = 0x06;
    replyPointer = smallReply;
    replyLength = 4;
    ackBefore = ackAfter = false;
    autoAck = false;
    replyPending = true;
}

void TFirmware::QueueTwoWords(uint16_t first, uint16_t second)
{
    smallReply[0] = 0x06;
    smallReply[1] = uint8_t(first >> 8);
    smallReply[2] = uint8_t(first);
    smallReply[3] = uint8_t(second >> 8);
    smallReply[4] = uint8_t(second);
    smallReply[5] = 0x06;
    replyPointer = smallReply;
    replyLength = 6;
    ackBefore = ackAfter = false;
    autoAck = false;
    replyPending = true;
}

// Null or empty text queues nothing, yet the command still counts as answered and gets no
// automatic ACK.
void TFirmware::QueueText(const char *text)
{
    autoAck = false;
    replyPending = true;
    if (text == nullptr || text[0] == 0)
        return;
    QueueStatic(reinterpret_cast<const uint8_t *>(text));
}

// Bytes one pass may write. Interface 3 has what is left of the current packet, interfaces 1 and 2
// have none, so CommandLoop treats them as busy, and interfaces 4 and 5 take one byte per pass.
uint32_t TFirmware::ReplyFree() const
{
    switch (currentInterface) {
    case 3:
        return 64 - packetFill;
    case 1:
    case 2:
        return 0;
    case 4:
    case 5:
        return 1;
    default:
        return 256;
    }
}

// Only interface 3 stores bytes; for the others a write only marks the reply as written. A write
// that does not fit in the packet buffer stores nothing.
void TFirmware::ReplyWrite(const uint8_t *data, uint32_t n)
{
    if (n == 0)
        return;
    if (currentInterface != 3) {
        replyWritten = true;
        return;
    }
    if (packetFill + n <= sizeof(packet)) {
        std::memcpy(packet + packetFill, data, n);
        packetFill += n;
        if (packetFill + n >= sizeof(packet))
            ReplyFlush();
        else
            replyWritten = true;
    } else {
        replyWritten = true;
    }
}

// Sends the collected packet to the host on channel 0 and empties it. replyWritten is cleared even
// when nothing is sent.
void TFirmware::ReplyFlush()
{
    replyWritten = false;
    if (currentInterface != 3 || packetFill == 0)
        return;
    // The host takes each packet synchronously, so one buffer is enough.
    const uint32_t n = packetFill;
    packetFill = 0;
    DataToHost(0, packet, n);
}

// One step of the queued reply. The leading ACK comes first, then as many counted bytes as
// ReplyFree allows, or a single byte of a zero-terminated reply. For "\x06", the pointer moves to
// the terminator after one byte, so the reply ends, replyPointer is cleared and the packet is
// flushed.
void TFirmware::MoveReplyBytes()
{
    if (ackBefore) {
        static const uint8_t ack = 0x06;
        ackBefore = false;
        ReplyWrite(&ack, 1);
    }
    const uint32_t room = ReplyFree();
    bool done = false;
    if (room > 0) {
        if (replyLength > 0) {
            const uint32_t n = room < replyLength ? room : replyLength;
            ReplyWrite(replyPointer, n);
            replyPointer += n;
            replyLength = uint16_t(replyLength - n);
            done = replyLength == 0;
        } else {
            ReplyWrite(replyPointer, 1);
            ++replyPointer;
            done = *replyPointer == 0;
        }
    }
    if (done) {
        replyPointer = nullptr;
        ReplyFlush();
    }
}

void TFirmware::SendQueuedReplyNow()
{
    // Only the host channel takes a whole reply at once.
    if (currentInterface != 3)
        return;
    // The guard bounds the drain at 0x20000 steps.
    for (int guard = 0; ReplyQueued() && guard < 0x20000; ++guard)
        MoveReplyBytes();
    // The trailing ACK of a block goes out only after its last byte.
    if (ackAfter && !ReplyQueued()) {
        static const uint8_t ack = 0x06;
        ackAfter = false;
        ReplyWrite(&ack, 1);
    }
    ReplyFlush();
}

// Sends at most one key report byte and returns whether there was anything to do. Before start-up,
// reports are discarded and true is returned; an empty ring returns false.
bool TFirmware::SendKeyEventByte()
{
    if (!startupDone) {
        // Reports made before the start-up step are never sent.
        keyRing.Clear();
        keyReportInProgress = false;
        return true;
    }
    if (keyRing.Count() == 0) {
        keyReportInProgress = false;
        return false;
    }
    // While a macro runs, reports go to the interface it was started from.
    const uint8_t current = currentInterface;
    // currentInterface is switched only for this byte and restored below, so ReplyFree and
    // ReplyWrite act on the macro's interface.
    if (macroRunning && savedInterface != 0)
        currentInterface = savedInterface;
    if (ReplyFree() > 0) {
        const uint8_t byte = keyRing.Get();
        ReplyWrite(&byte, 1);
        keyReportInProgress = keyRing.Count() > 0;
        if (!keyReportInProgress)
            ReplyFlush();
    }
    currentInterface = current;
    return true;
}

// One pass of the firmware: at most one host byte, one macro byte, one output step, one step of
// the reset sequence and one Java start step. The return value tells whether anything was done.
bool TFirmware::CommandLoop()
{
    bool worked = false;
    // An answered command takes no further bytes as stream data.
    if (replyPending && !transparent)
        streamMode = false;
    CheckFlowControl();

    // Host input.
    if (macroProtection == 0 && !backlight.PowerWaiting()) {
        if (skipOnePass) {
            skipOnePass = false;
        } else if (!ReplyQueued() && !ackAfter && !keyReportInProgress) {
            bool have = false;
            bool notify = false;
            uint8_t byte = 0;
            {
                std::lock_guard<std::mutex> lock(commandMutex);
                if (commandRing.Count() > 0) {
                    byte = commandRing.Get();
                    have = true;
                    // Writers waiting for room are woken once kRoomChunk bytes are free or the
                    // ring is empty. The notify is made after the lock is released.
                    notify = hostWaiting.load() > 0 && (commandRing.Free() >= kRoomChunk || commandRing.Count() == 0);
                }
            }
            if (have) {
                if (notify)
                    roomCondition.notify_all();
                worked = true;
                if (macroRunning) {
                    // While a macro runs only the host's 0xAA counts: it ends
                    // the macro and starts the host's next command.
                    if (byte == 0xAA) {
                        macroAbort = true;
                        // Called with macroAbort set before the 0xAA is parsed, so the macro is
                        // ended first; the byte it yields is not used.
                        uint8_t unused = 0;
                        NextMacroByte(unused);
                        ParseCommandByte(byte);
                    }
                } else if (startupDone) {
                    // Bytes before the start-up step are dropped.
                    ParseCommandByte(byte);
                }
            }
        }
    }

    // Macro input (held like the host's during a display power-on).
    if (!ReplyQueued() && !ackAfter && !backlight.PowerWaiting()) {
        uint8_t byte = 0;
        if (NextMacroByte(byte)) {
            ParseCommandByte(byte);
            worked = true;
        } else if (ReplyQueued()) {
            worked = true; // the macro's end was answered
        }
    }

    // Output.
    const bool keyEventsDue = keyRing.Count() > 0 && (replyPending || macroRunning);
    // Only one output step happens per pass, in this order of priority. No room counts as work, so
    // the caller keeps polling.
    if (ReplyFree() == 0) {
        worked = true;
    } else if (keyReportInProgress) {
        worked = SendKeyEventByte();
    } else if (ReplyQueued()) {
        MoveReplyBytes();
        worked = true;
    } else if (ackAfter) {
        static const uint8_t ack = 0x06;
        ackAfter = false;
        ReplyWrite(&ack, 1);
        ReplyFlush();
        worked = true;
    } else if (keyEventsDue) {
        worked = SendKeyEventByte();
    } else if (powerKeyMessage && replyPending) {
        powerKeyMessage = false;
        // In transparent mode, the 16 bytes at offset 145 of builtinSetup1 are sent as text from a
        // static buffer. Otherwise "*" is sent, followed by an ACK.
        if (transparent) {
            static char text[17];
            std::memcpy(text, builtinSetup1 + 145, 16);
            text[16] = 0;
            QueueText(text);
        } else {
            QueueStatic(reinterpret_cast<const uint8_t *>("*\x06"));
        }
        worked = true;
    } else if (transparent && xonXoff && flowByte != 0) {
        ReplyWrite(&flowByte, 1);
        flowByte = 0;
        ReplyFlush();
        worked = true;
    } else if (interfaceChangePending && packetFill == 0) {
        // The simulator's interfaces have no baud rate to change.
        interfaceChangePending = false;
    }
    // A partly filled packet is sent once nothing more is being added to it.
    if (!ReplyQueued() && !keyReportInProgress && (replyWritten || packetFill > 0))
        ReplyFlush();

    // The reset sequence of "#".
    if (resetSequence != 0 && !ReplyQueued()) {
        // Stage 1 starts a wait for resetCounter to fall from 5 to 0, stage 2 a second wait from
        // 18. Stage 3 powers the display off, requests the restart and stop, and wakes the loop.
        switch (resetSequence) {
        case 1:
            // SendNack stops the macro; the sequence stays at stage 1 and is retried on a later
            // pass.
            if (macroRunning) {
                // A reset from inside a macro ends the macro first.
                SendNack();
                worked = true;
                break;
            }
            resetCounter = 5;
            resetSequence = 2;
            worked = true;
            break;
        case 2:
            if (resetCounter == 0) {
                resetCounter = 18;
                resetSequence = 3;
                worked = true;
            }
            break;
        case 3:
            if (resetCounter == 0) {
                worked = true;
                resetSequence = 0;
                // The display is switched off only when an app interface is attached and no stop
                // has been requested yet.
                if (TToAppInterface *app = appInterface.load(); app != nullptr && !stopRequest.load())
                    app->SetDisplayPower(false);
                restartRequest.store(true);
                // The restarted firmware drops what comes before its
                // start-up step; the host waits from now on.
                startupDone.store(false);
                stopRequest.store(true);
                Wake();
            }
            break;
        }
    }

    // The Java start of OVS: one step per pass.
    if (javaStartState != 0) {
        JavaStartPass();
        worked = true;
    }
    return worked;
}

} // namespace simfw
