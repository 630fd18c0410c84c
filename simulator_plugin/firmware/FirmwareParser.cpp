// The command parser: letters against the command table, typed big-endian
// arguments, then the row's handler.
#include "simulator_plugin/firmware/Firmware.h"

#include <cstring>

namespace simfw {

namespace {
// Pattern bytes from kArgByte through kArgText mark argument places; any other byte in a pattern
// is a literal to be matched.
bool IsArgumentCode(uint8_t code) { return code >= kArgByte && code <= kArgText; }

// The number of big-endian bytes an argument place takes. Text and any other code give 0, since
// text ends at its own zero byte.
uint32_t BytesFor(uint8_t code)
{
    switch (code) {
    case kArgByte:
        return 1;
    case kArgWord:
    case kArgNumberOrText:
    case kArgNumberOrName:
        return 2;
    case kArgLong:
        return 4;
    default:
        return 0;
    }
}
} // namespace

// Resets the parser and groups table rows by their first letter. The parser walks `count` rows
// from `first`, so the rows that share a first letter must be adjacent in the table. Rows whose
// first byte lies outside 0x20..0x7F, a zero row among them, get no index entry.
void TFirmware::BuildCommandIndex()
{
    streamMode = false;
    position = 0;
    for (TIndex &entry : letterIndex)
        entry = TIndex();
    for (uint32_t row = 0; row < table.size(); ++row) {
        const uint8_t letter = table[row].pattern[0];
        if (letter < 0x20 || letter > 0x7F)
            continue;
        TIndex &entry = letterIndex[letter];
        if (entry.count == 0)
            entry.first = uint16_t(row);
        ++entry.count;
    }
}

// Sets replyPending, so ParseCommandByte ignores further bytes until the next introducer.
void TFirmware::SendAck()
{
    QueueStatic(reinterpret_cast<const uint8_t *>("\x06"));
    replyPending = true;
}

void TFirmware::SendNack()
{
    // The error goes to the interface that started a running macro, and
    // nothing of the macro runs after it.
    if (macroRunning || macroDepth != kMacroIdle)
        StopMacro();
    // A zero-terminated single NAK byte, sent byte by byte by MoveReplyBytes.
    QueueStatic(reinterpret_cast<const uint8_t *>("\x15"));
    replyPending = true;
}

// Feeds one received byte through the introducer handling, the pattern match of the current row
// and argument collection. When the pattern ends, or a number argument ends it early, the command
// completes.
void TFirmware::ParseCommandByte(uint8_t b)
{
    bool literalIntroducer = false;
    // Outside transparent mode, 0xAA introduces a command. A doubled 0xAA is a literal 0xAA, and
    // any other byte after one 0xAA is the first letter of a new command.
    if (!transparent) {
        if (b == 0xAA && !introducerPending) {
            introducerPending = true;
            return;
        }
        if (b == 0xAA && introducerPending) {
            introducerPending = false;
            literalIntroducer = true;
        } else if (introducerPending) {
            // A new command starts; an unanswered one is abandoned first,
            // and a scan-line write draws what it has received.
            if (scanType != 0)
                CloseScanTransfer();
            streamMode = false;
            position = 0;
            // The abandoned command was never answered, so it is refused with error 1001 before
            // the new one starts.
            if (!replyPending) {
                // An unfinished text extent ends without its answer.
                text.EndMeasure(false);
                lastError = 1001;
                SendNack();
                // A one-letter command completes with this very byte and
                // would queue its answer over the refusal.
                SendQueuedReplyNow();
            }
            // Cleared so that the byte after the introducer is parsed below as a first letter.
            replyPending = false;
            introducerPending = false;
            // A new command closes what the touch set-up shows.
            if (touch.SetupStateHolds())
                touch.TouchReset(false);
        }
    }
    // Once a command is answered, bytes are dropped until the next introducer. A doubled 0xAA at
    // that point only resets the parser and is not parsed.
    if (replyPending && !transparent) {
        if (literalIntroducer) {
            streamMode = false;
            replyPending = false;
            position = 0;
        }
        return;
    }
    if (streamMode) {
        ReceiveArgumentStream(b);
        return;
    }

    enum { Unknown, Advance, Complete, More } outcome = Unknown;
    // A first letter with no indexed rows falls through as Unknown and is refused. A known letter
    // clears the state that the previous command's arguments left.
    if (position == 0) {
        if (b >= 0x20 && b <= 0x7F && letterIndex[b].count != 0) {
            currentRow = letterIndex[b].first;
            candidates = letterIndex[b].count;
            slotIndex = 0;
            slotBytes = 0;
            textCount = 0;
            textBuffer[0] = 0;
            std::memset(argSlots, 0, sizeof(argSlots));
            outcome = Advance;
        }
    } else {
        const uint8_t code = table[currentRow].pattern[position];
        if (!IsArgumentCode(code)) {
            // Walks the remaining rows of this first letter until one has b as its second letter.
            // candidates reaching 0 leaves the outcome Unknown.
            if (position == 1) {
                while (candidates > 0 && table[currentRow].pattern[0] != 0 && table[currentRow].pattern[1] != b) {
                    --candidates;
                    if (candidates == 0)
                        break;
                    ++currentRow;
                }
                if (candidates > 0 && table[currentRow].pattern[1] == b) {
                    matchedLetter = b;
                    outcome = Advance;
                }
            } else {
                // Pattern bytes store control characters with bit 7 set, so a received 0x0D is
                // matched against 0x8D. The walk stays on rows whose previous pattern byte equals
                // the matched second letter and stops at the table's end.
                const uint8_t match = b < 0x20 ? uint8_t(b | 0x80) : b;
                while (currentRow + 1 < table.size() && table[currentRow].pattern[position] != match
                       && table[currentRow].pattern[position - 1] == matchedLetter
                       && table[currentRow].pattern[0] != 0)
                    ++currentRow;
                if (table[currentRow].pattern[position] == match
                    && table[currentRow].pattern[position - 1] == matchedLetter)
                    outcome = Advance;
            }
        } else if (code == kArgText) {
            // Text is kept up to 255 bytes plus a terminator. It ends at a zero byte or at the
            // 255th byte, which is overwritten with 0.
            textBuffer[textCount++] = b;
            if (b == 0 || textCount >= 255) {
                textBuffer[textCount < 256 ? textCount : 255] = 0;
                textBuffer[255] = 0;
                outcome = Advance;
            } else {
                outcome = More;
            }
        } else {
            // Numbers build up big-endian: bytes 0x12 then 0x34 of a word give 0x1234. Only eight
            // slots are stored; a later argument is still consumed but counts as 0.
            if (slotIndex < 8)
                argSlots[slotIndex] = (argSlots[slotIndex] << 8) | b;
            ++slotBytes;
            if (slotBytes < slotNeeded) {
                outcome = More;
            } else {
                const uint32_t value = slotIndex < 8 ? argSlots[slotIndex] : 0;
                ++slotIndex;
                // For these codes, a value other than the listed markers ends the command at once
                // and skips the rest of the pattern. 0xFFFE, or 0xFFFF for NumberOrText, goes on
                // to the following argument.
                if (code == kArgNumberOrText)
                    outcome = (value == 0xFFFF || value == 0xFFFE) ? Advance : Complete;
                else if (code == kArgNumberOrName)
                    outcome = value == 0xFFFE ? Advance : Complete;
                else
                    outcome = Advance;
            }
        }
    }

    switch (outcome) {
    case Unknown:
        lastError = 1001;
        position = 0;
        SendNack();
        return;
    case More:
        return;
    // Steps to the next pattern byte and sets how many bytes its argument needs. A zero pattern
    // byte ends the pattern and completes the command.
    case Advance: {
        ++position;
        slotBytes = 0;
        const uint8_t next = table[currentRow].pattern[position];
        slotNeeded = BytesFor(next);
        if (next != 0)
            return;
        break;
    }
    case Complete:
        break;
    }
    CompleteCommand();
}

// autoAck is set before the handler runs, and a handler that queues its own reply clears it. A
// nonzero result becomes lastError and is answered with NAK; otherwise an ACK follows unless the
// handler replied itself.
void TFirmware::CompleteCommand()
{
    autoAck = true;
    const uint16_t result = CallHandler(table[currentRow].handler);
    lastError = result;
    if (result != 0) {
        SendNack();
    } else if (autoAck) {
        SendAck();
    }
    currentRow = 0;
    position = 0;
}

// Routes bytes that follow a command's fixed arguments to the consumer selected by streamNumber.
// An unlisted stream number just ends stream mode without a reply.
void TFirmware::ReceiveArgumentStream(uint8_t byte)
{
    switch (streamNumber) {
    case 7:
    case 9:
    case 10:
    case 11:
        TextStreamByte(byte);
        return;
    case 14: {
        streamMode = false;
        uint8_t *eeprom = Eeprom();
        // Takes exactly one byte. Without EEPROM, or with an address at or beyond kEepromUserSize,
        // the byte is dropped and 0x10 is sent instead of an ACK.
        if (eeprom != nullptr && eepromWriteAddress < kEepromUserSize) {
            eeprom[eepromWriteAddress] = byte;
            SendAck();
        } else {
            QueueStatic(reinterpret_cast<const uint8_t *>("\x10"));
            replyPending = true;
        }
        return;
    }
    case 12:
        ReceiveScanBytes(byte);
        return;
    case 21: {
        // Gathers at most 1024 bytes until a zero byte. When the limit is reached, the last stored
        // byte is overwritten with the terminator.
        if (javaArguments.size() < 1024)
            javaArguments.push_back(byte);
        if (byte != 0 && javaArguments.size() < 1024)
            return;
        javaArguments.back() = 0;
        javaArgumentWords.clear();
        bool inWord = false;
        // Splits in place: each space or tab becomes 0, and the first byte of each word is
        // recorded. The recorded pointers point into javaArguments, so they hold only while that
        // vector is unchanged.
        for (uint8_t &c : javaArguments) {
            if (c == ' ' || c == '\t') {
                c = 0;
                inWord = false;
            } else if (c != 0 && !inWord) {
                javaArgumentWords.push_back(reinterpret_cast<char *>(&c));
                inWord = true;
            }
        }
        streamMode = false;
        SendAck();
        return;
    }
    default:
        streamMode = false;
        return;
    }
}

} // namespace simfw
