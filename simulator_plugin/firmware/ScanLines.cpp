// Scan-line transfer: one row of pixels between the host and the display,
// raw or in the screen-line code. Every count the host sends is checked
// against the display and against each buffer the transfer uses before a
// byte moves; rows are read and written in display coordinates.
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>
#include <cstring>

namespace simfw {

namespace {
[[maybe_unused]] constexpr uint8_t kScanRawRead = 1, kScanRawWrite = 2, kScanCodedRead = 3, kScanCodedWrite = 4,
                  kScanRawWriteAdvance = 5;
} // namespace

uint16_t TFirmware::OpenScanRead(bool coded, int8_t offset, uint32_t n)
{
    TDisplayModel &d = display;
    if (d.ScalingActive())
        return 1059;
    const uint32_t x = d.CursorX(), y = d.CursorY();
    if (uint64_t(x) + n > d.AreaWidth())
        return 1002;
    // A raw read goes out of the work buffer as it is (two bytes a
    // pixel); a coded one is coded from a row of the line buffer's size.
    const uint32_t rawLimit = uint32_t(replyWork.size() > 6 ? (replyWork.size() - 6) / 2 : 0);
    if (coded ? n > model.lineBufferPixels : n > rawLimit)
        return 1040;
    if (!coded) {
        if (n == 0) {
            QueueStatic(reinterpret_cast<const uint8_t *>("\x06\x06"));
            autoAck = false;
            replyPending = true;
            return 0;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t *p = d.PixelAddress(int32_t(x + i), int32_t(y));
            const uint16_t v = p ? *p : 0;
            replyWork[2 * i] = uint8_t(v);
            replyWork[2 * i + 1] = uint8_t(v >> 8);
        }
        QueueBlock(replyWork.data(), uint16_t(2 * n));
        return 0;
    }
    // The row is coded from its own copy: the code of a busy row is longer
    // than the row and must never overwrite pixels not yet coded.
    scanSource.resize(size_t(n) * 2);
    uint16_t *row = scanSource.data();
    uint16_t *reference = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t *p = d.PixelAddress(int32_t(x + i), int32_t(y));
        row[i] = p ? *p : 0;
    }
    const int64_t refY = int64_t(y) + offset;
    if (offset != 0 && refY >= 0 && refY < d.AreaHeight()) {
        reference = row + n;
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t *p = d.PixelAddress(int32_t(x + i), int32_t(refY));
            reference[i] = p ? *p : 0;
        }
    }
    int length = 0;
    if (n > 0) {
        length = EncodeScreenLine(std::span<uint8_t>(replyWork.data() + 2, replyWork.size() - 2), row, reference,
                                  int(n));
        if (length <= 0)
            return 1040; // cannot happen with the buffer sized for the worst case
    }
    replyWork[0] = uint8_t(length >> 8);
    replyWork[1] = uint8_t(length);
    QueueBlock(replyWork.data(), uint16_t(length + 2));
    return 0;
}

uint16_t TFirmware::OpenScanWrite(uint8_t type, int8_t offset, uint32_t n, uint32_t length)
{
    TDisplayModel &d = display;
    if (d.ScalingActive())
        return 1059;
    const uint32_t x = d.CursorX(), y = d.CursorY();
    if (n == 0 || uint64_t(x) + n > d.AreaWidth())
        return 1002;
    if (n > model.lineBufferPixels || (type == kScanCodedWrite && size_t(n) * 2 > model.referenceRowSize))
        return 1040;
    if (type == kScanCodedWrite && length == 0)
        return 0; // nothing to come, nothing to draw
    lineBuffer.assign(n, 0);
    scanType = type;
    scanPixels = n;
    scanStartX = uint16_t(x);
    scanReceived = 0;
    scanHalf = false;
    scanDecoder.reset();
    if (type == kScanCodedWrite) {
        scanExpected = length;
        const uint16_t *reference = nullptr;
        const int64_t refY = int64_t(y) + offset;
        if (offset != 0 && refY >= 0 && refY < d.AreaHeight()) {
            referenceRow.assign(n, 0);
            for (uint32_t i = 0; i < n; ++i) {
                const uint16_t *p = d.PixelAddress(int32_t(x + i), int32_t(refY));
                referenceRow[i] = p ? *p : 0;
            }
            reference = referenceRow.data();
        }
        scanDecoder = std::make_unique<TScreenLineDecoder>(int(n), std::span<uint16_t>(lineBuffer), reference);
    } else {
        scanExpected = 2 * n;
    }
    streamMode = true;
    streamNumber = 12;
    autoAck = false;
    return 0;
}

bool TFirmware::FeedScanByte(uint8_t byte, uint16_t &error)
{
    if (scanExpected == 0)
        return false;
    --scanExpected;
    if (scanType == kScanCodedWrite) {
        const TScreenLineDecoder::Result result = scanDecoder->Feed(byte);
        if (result == TScreenLineDecoder::Result::malformed) {
            error = 1005;
            return false;
        }
        if (result == TScreenLineDecoder::Result::too_many_pixels) {
            error = 1002;
            return false;
        }
        scanReceived = uint32_t(scanDecoder->Pixels());
    } else if (scanHalf) {
        if (scanReceived < lineBuffer.size())
            lineBuffer[scanReceived] = uint16_t(scanLow | (byte << 8));
        ++scanReceived;
        scanHalf = false;
    } else {
        scanLow = byte;
        scanHalf = true;
    }
    return scanExpected > 0;
}

void TFirmware::ReceiveScanBytes(uint8_t first)
{
    if (scanType == 0) {
        streamMode = false;
        return;
    }
    uint16_t error = 0;
    bool more = FeedScanByte(first, error);
    // From an interface the bytes waiting in the ring are taken at once: at
    // most what is still expected and half the work buffer, a doubled 0xAA
    // counted once, and never past a single 0xAA (a new command).
    while (more && error == 0 && !macroRunning) {
        const uint32_t want = std::min<uint32_t>(scanExpected, uint32_t(replyWork.size() / 2));
        uint32_t taken = 0;
        bool notify = false;
        {
            std::lock_guard<std::mutex> lock(commandMutex);
            const uint32_t look = std::min<uint32_t>(commandRing.Count(), 2 * want);
            if (look == 0)
                break;
            bulkBytes.resize(look);
            commandRing.PeekBlock(bulkBytes.data(), look);
            uint32_t used = 0;
            while (used < look && taken < want) {
                const uint8_t b = bulkBytes[used];
                if (b == 0xAA) {
                    if (used + 1 >= look || bulkBytes[used + 1] != 0xAA)
                        break;
                    ++used;
                }
                bulkBytes[taken++] = b;
                ++used;
            }
            commandRing.Skip(used);
            notify = hostWaiting.load() > 0 && (commandRing.Free() >= kRoomChunk || commandRing.Count() == 0);
            if (used == 0)
                taken = 0;
        }
        if (notify)
            roomCondition.notify_all();
        if (taken == 0)
            break;
        for (uint32_t i = 0; i < taken && more && error == 0; ++i)
            more = FeedScanByte(bulkBytes[i], error);
    }
    if (error != 0) {
        CloseScanTransfer();
        lastError = error;
        SendNack();
    } else if (!more) {
        CloseScanTransfer();
        SendAck();
    }
}

void TFirmware::CloseScanTransfer()
{
    const uint8_t type = scanType;
    scanType = 0;
    if (streamNumber == 12)
        streamMode = false;
    if (type != kScanRawWrite && type != kScanRawWriteAdvance && type != kScanCodedWrite)
        return;
    TDisplayModel &d = display;
    // Exactly the pixels that arrived, never what the buffer held before.
    const uint32_t count = std::min<uint32_t>(scanReceived, uint32_t(lineBuffer.size()));
    const int32_t y = d.CursorY();
    d.BeginDraw();
    d.WriteRow(scanStartX, y, lineBuffer.data(), count);
    d.EndDraw();
    d.Attributes().cursorX = scanStartX;
    if (type == kScanRawWriteAdvance && y + 1 < d.AreaHeight())
        d.Attributes().cursorY = uint16_t(y + 1);
    scanDecoder.reset();
}

uint16_t TFirmware::JavaScanTransfer(uint8_t *data, uint32_t room)
{
    if (scanType == kScanRawWrite || scanType == kScanRawWriteAdvance || scanType == kScanCodedWrite) {
        uint16_t error = 0;
        if (scanExpected > room) {
            error = 1402;
        } else {
            bool more = scanExpected > 0;
            for (uint32_t i = 0; more && error == 0; ++i)
                more = FeedScanByte(data[i], error);
        }
        CloseScanTransfer();
        return error;
    }
    // A read left the row in the reply, framed for the host.
    scanType = 0;
    const std::span<const uint8_t> reply = JavaTakeReply();
    if (reply.size() > room)
        return 1402;
    if (!reply.empty())
        std::memcpy(data, reply.data(), reply.size());
    return 0;
}

} // namespace simfw
