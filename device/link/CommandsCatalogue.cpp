// The request catalogue: one builder per request the program sends.
#include "device/link/Commands.h"

#include "device/link/LinkHooks.h"
#include "device/link/RequestFrame.h"
#include "project/EEProm.h"
#include "protocol/screen_line/ScreenLineCodec.h"

#include <QDateTime>

namespace {

using Frame = TRequestFrame;

// Reads two bytes, high byte first: the bytes 0x12 and 0x34 give 0x1234.
uint16_t BigEndian16(const uint8_t *p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// Same for four bytes: 00 01 00 02 gives 65538. Each byte is widened to 32 bits before shifting,
// so the top byte never shifts into a signed int.
uint32_t BigEndian32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Counts the boot loader's acknowledgement as success as well, so these requests succeed whether
// the firmware or the boot loader answers them.
bool AckOrBlack(cmd_result_t r)
{
    return r == go_ack || r == go_bl_ack;
}

// Longest SD-card path of each frame: the controller's frame buffer holds
// 3 + 260 bytes. A longer path is refused, never cut (a cut path names
// another file on the card).
constexpr int kSdPathMax = 259;
// The open request also carries the handle, the mode and the terminating zero in the same 260
// bytes, so its path may be two bytes shorter than kSdPathMax.
constexpr int kSdOpenPathMax = 257;

// Waits ms on the link clock; true when stop ended the wait early. Short
// slices, so that a caller who gives up is answered at once.
bool WaitUnlessStopped(int64_t ms, const std::function<bool()> &stop)
{
    // With no stop test the whole wait runs in one piece and never ends early.
    if (!stop) {
        LinkWaitMs(ms);
        return false;
    }
    // The end is fixed once, so the slices add up to ms: a 120 ms wait runs as 50, 50 and 20 ms,
    // with stop asked before each slice.
    const int64_t end = LinkNowMs() + ms;
    while (!stop()) {
        const int64_t left = end - LinkNowMs();
        if (left <= 0)
            return false;
        LinkWaitMs(std::min<int64_t>(left, 50));
    }
    // Reached only when stop() answered true before the time ran out.
    return true;
}

} // namespace

bool TCommands::SendBareAck(const QByteArray &frame, int baseMs)
{
    // Only a plain acknowledgement counts here. A boot-loader acknowledgement is false, unlike in
    // AckOrBlack.
    return Send(frame, baseMs) == go_ack;
}

// ---- identification and status ------------------------------------------

QString TCommands::QueryText(const QByteArray &frame)
{
    uint8_t buffer[100] = {};
    uint16_t remaining = sizeof buffer;
    // remaining goes in as the buffer size and comes back as the part left unfilled, so count is
    // the number of reply bytes: 100 in and 88 out gives 12.
    const cmd_result_t r = Transfer(reinterpret_cast<const uint8_t *>(frame.constData()), int(frame.size()), 1000,
                                    buffer, remaining, true, false);
    const int count = int(sizeof buffer) - remaining;
    // A reply that is not acknowledged, or that holds two bytes or fewer, gives an empty text.
    if (!AckOrBlack(r) || count <= 2)
        return QString();
    // The text ends at the first zero byte or at the end of the reply, whichever comes first. Its
    // bytes are read as Latin-1.
    int n = 0;
    while (n < count && buffer[n] != 0)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char *>(buffer), n);
}

QString TCommands::GetControllerId() { return QueryText(Frame("?C").bytes()); }
QString TCommands::GetHardwareRelease() { return QueryText(Frame("?H").bytes()); }
QString TCommands::GetFirmwareVersion() { return QueryText(Frame("?V").bytes()); }

QString TCommands::GetSerialNumber()
{
    Frame f("?S");
    uint8_t buffer[24] = {};
    uint16_t expected = sizeof buffer;
    // The reply has a fixed length of 24 bytes. The number ends at the first zero, or after all 24
    // bytes when none is zero.
    if (!AckOrBlack(Transfer(f.data(), f.size(), 1000, buffer, expected)))
        return QString();
    int n = 0;
    while (n < int(sizeof buffer) && buffer[n] != 0)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char *>(buffer), n);
}

int TCommands::IdentifyController(int &model)
{
    // Stays 0 unless the controller's name is recognised.
    model = 0;
    const QString id = GetControllerId();
    const int family = TEEProm::GetFamilyFromName(id.toLatin1(), model);
    // Family 0 means the name was not recognised. The stored family and model then keep their
    // values, which start as 1 and 5.
    if (family != 0)
        SetController(family, model);
    return family;
}

int TCommands::QueryIC()
{
    Frame f("I?C");
    uint8_t b = 0;
    uint16_t expected = 1;
    // 255 means no acknowledged answer.
    if (Transfer(f.data(), f.size(), 200, &b, expected) != go_ack)
        return 255;
    // The reply is one higher than the result: a reply of 3 gives 2. A reply of 0 wraps to 255,
    // the same value as no answer.
    return uint8_t(b - 1);
}

bool TCommands::AskTwoWords(const char *letters, int timeoutMs, uint16_t &first, uint16_t &second)
{
    Frame f(letters);
    uint8_t b[4] = {};
    uint16_t expected = 4;
    // Both are zeroed before the request, so a failed exchange leaves 0 and 0.
    first = second = 0;
    if (Transfer(f.data(), f.size(), timeoutMs, b, expected) != go_ack)
        return false;
    // The first word is in bytes 0 and 1 and the second in bytes 2 and 3, each high byte first.
    first = BigEndian16(b);
    second = BigEndian16(b + 2);
    return true;
}

bool TCommands::GetDisplaySize(uint16_t &first, uint16_t &second)
{
    return AskTwoWords("C?D", 200, first, second);
}

int TCommands::GetMaxBlockSize()
{
    Frame f("?Q");
    uint8_t b[2] = {};
    uint16_t expected = 2;
    if (AckOrBlack(Transfer(f.data(), f.size(), 500, b, expected))) {
        // A block size of 0 would stall every transfer loop: no answer.
        const int size = BigEndian16(b);
        if (size > 0)
            return size;
    }
    // When the controller gives no usable size, the block is 1024 bytes over Ethernet and 128
    // bytes on every other port kind.
    return comm_.PortKind() == pk_ethernet ? 1024 : 128;
}

int TCommands::GetFlashWriteSize()
{
    Frame f("|?W");
    uint8_t b[2] = {};
    uint16_t expected = 2;
    if (AckOrBlack(Transfer(f.data(), f.size(), 500, b, expected))) {
        const int size = BigEndian16(b);
        if (size > 0)
            return size;
    }
    // Fallback order: a simulator target gets 512. Then a NOP is sent, so the fallback costs one
    // more exchange on the link. If the boot loader answers it, the size is 16. Otherwise model
    // numbers below 38 get 256 and the rest get 512.
    if (session_ && session_->IsSimulatorTarget())
        return 512;
    if (SendNop() == go_bl_ack)
        return 16;
    return model_.load() < 38 ? 256 : 512;
}

bool TCommands::QueryByte(const char *letters, uint8_t &value)
{
    Frame f(letters);
    uint16_t expected = 1;
    uint8_t b = 0;
    // value is set even when the request fails. It is then 0, unless Transfer stored a byte before
    // it failed.
    const bool ok = Transfer(f.data(), f.size(), 200, &b, expected) == go_ack;
    value = b;
    return ok;
}

bool TCommands::QueryTM(uint8_t &value) { return QueryByte("?TM", value); }

bool TCommands::QueryTMValue(int &value)
{
    uint8_t b = 0;
    const bool ok = QueryByte("?TM", b);
    // A failed query gives 1, not 0.
    value = ok ? int(b) : 1;
    return ok;
}

bool TCommands::QueryCI(uint8_t &value) { return QueryByte("C?I", value); }
bool TCommands::QueryCB(uint8_t &value) { return QueryByte("C?B", value); }
bool TCommands::QueryCN(uint8_t &value) { return QueryByte("C?N", value); }
bool TCommands::QueryCX(uint8_t &value) { return QueryByte("C?X", value); }
bool TCommands::QueryCM(uint8_t &value) { return QueryByte("C?M", value); }

int TCommands::QueryMV()
{
    Frame f("M?V");
    uint8_t b[8] = {};
    uint16_t expected = 8;
    if (Transfer(f.data(), f.size(), 2000, b, expected) != go_ack)
        return -1;
    // Eight bytes are read but only the first is returned. -1 means no acknowledged reply.
    return b[0];
}

bool TCommands::QueryE(uint16_t &value)
{
    Frame f("?E");
    uint8_t b[2] = {};
    uint16_t expected = 2;
    const bool ok = Transfer(f.data(), f.size(), 2000, b, expected) == go_ack;
    // Decoded whether or not the reply was acknowledged. After a failure it is 0, unless part of
    // the reply arrived.
    value = BigEndian16(b);
    return ok;
}

// ---- stored information blocks -------------------------------------------

bool TCommands::QueryBlock(const char *letters, int sizeFamily1, int sizeOthers, int baseMs, QByteArray &block)
{
    // Family 1 and the other families expect different block sizes. A size of 0 means the family
    // has no such block: the call returns false and sends nothing, as QueryLowerC does on family
    // 1.
    const int size = family_.load() == 1 ? sizeFamily1 : sizeOthers;
    if (size <= 0)
        return false;
    // The block is sized to the expected reply before the transfer. Callers always see exactly
    // size bytes, with zeros wherever nothing arrived.
    block = QByteArray(size, '\0');
    Frame f(letters);
    uint16_t expected = uint16_t(size);
    // Retries are left to TransferRetry; only its true or false reaches the caller.
    return TransferRetry(f.data(), f.size(), baseMs, reinterpret_cast<uint8_t *>(block.data()), expected);
}

// The size for family 1 comes first, then the size for the other families: this block is 17 bytes
// on family 1 and 20 elsewhere.
bool TCommands::QueryUpperU(QByteArray &block) { return QueryBlock("?U", 17, 20, 2000, block); }
bool TCommands::QueryLowerU(QByteArray &block) { return QueryBlock("?u", 110, 115, 2000, block); }
bool TCommands::QueryLowerI(QByteArray &block) { return QueryBlock("?i", 17, 20, 2000, block); }
bool TCommands::QueryUpperD(QByteArray &block) { return QueryBlock("?D", 119, 124, 2000, block); }
bool TCommands::QueryLowerB(QByteArray &block) { return QueryBlock("?b", 124, 132, 2000, block); }
bool TCommands::QueryLowerC(QByteArray &block) { return QueryBlock("?c", 0, 232, 2000, block); }
// The live setup is 382 bytes on family 1 and 374 elsewhere. The stored setup is 374 bytes on
// every family.
bool TCommands::ReadSetup(QByteArray &block) { return QueryBlock("?s", 382, 374, 5000, block); }
bool TCommands::ReadStoredSetup(QByteArray &block) { return QueryBlock("?ls", 374, 374, 5000, block); }

// ---- display, touch and EEPROM settings ----------------------------------

bool TCommands::SendCI(uint8_t value) { return SendBareAck(Frame("CI").u8(value).bytes(), 200); }
bool TCommands::SendCB(uint8_t value) { return SendBareAck(Frame("CB").u8(value).bytes(), 200); }
bool TCommands::SendCN(uint8_t value) { return SendBareAck(Frame("CN").u8(value).bytes(), 200); }
bool TCommands::SendCM(uint8_t value) { return SendBareAck(Frame("CM").u8(value).bytes(), 200); }
// EPD gets 2000 ms, ten times the 200 ms of the one-byte settings.
bool TCommands::SendEPD() { return SendBareAck(Frame("EPD").bytes(), 2000); }
bool TCommands::SendTV() { return SendBareAck(Frame("TV").bytes(), 700); }

bool TCommands::SendTSN(int value)
{
    // Clamped to 0..5 before sending: 9 is sent as 5 and -2 as 0.
    if (value > 5)
        value = 5;
    if (value < 0)
        value = 0;
    return SendBareAck(Frame("TSN").u8(unsigned(value)).bytes(), 200);
}

bool TCommands::ReadEepromByte(uint16_t address, uint8_t &value)
{
    // The two-byte address follows the letters. The reply is the single byte read.
    Frame f("ER");
    f.u16(address);
    uint8_t b = 0;
    uint16_t expected = 1;
    const bool ok = Transfer(f.data(), f.size(), 200, &b, expected) == go_ack;
    value = b;
    return ok;
}

bool TCommands::WriteEepromByte(uint16_t address, uint8_t value)
{
    // A write gets 2000 ms; a read gets 200 ms.
    return SendBareAck(Frame("EW").u16(address).u8(value).bytes(), 2000);
}

// ---- serial rate and clock ------------------------------------------------

bool TCommands::SetBaudRate(int rate)
{
    Frame f("IB");
    // Family 1 takes a two-byte divider worked out by TEEProm from the rate. The other families
    // take a zero byte followed by the rate as a 32-bit value.
    if (family_.load() == 1) {
        uint8_t high = 0, low = 0;
        TEEProm::DividerFromBaudRate(rate, high, low);
        f.u8(high).u8(low);
    } else {
        f.u8(0).u32(uint32_t(rate));
    }
    // The controller switches after its first reply byte; the port follows.
    pendingBaudRate_ = rate;
    return SendBareAck(f.bytes(), 200);
}

bool TCommands::SetDate(const QDate &date)
{
    Frame f("ID");
    // The year is sent as the low byte of year + 48: 2024 + 48 = 2072 = 0x818, sent as 0x18 = 24.
    // Month and day go as they are.
    f.u8(unsigned(date.year() + 48) & 0xFF).u8(unsigned(date.month())).u8(unsigned(date.day()));
    // Qt numbers Monday 1 through Sunday 7, so % 7 turns only Sunday into 0.
    f.u8(unsigned(date.dayOfWeek() % 7)); // 0 = Sunday
    return SendBareAck(f.bytes(), 200);
}

bool TCommands::SetTime(int hour, int minute, int second)
{
    return SendBareAck(Frame("IT").u8(unsigned(hour)).u8(unsigned(minute)).u8(unsigned(second)).bytes(), 200);
}

void TCommands::SetWallClock(std::function<QDateTime()> clock)
{
    // The lock guards against SetDateTime copying the clock on another thread at the same moment.
    std::lock_guard<std::mutex> lock(clockMutex_);
    wallClock_ = std::move(clock);
}

bool TCommands::SetDateTime()
{
    // The clock is copied under the lock and called outside it. A slow clock therefore never holds
    // the mutex, and a SetWallClock made meanwhile does not change the clock in use.
    std::function<QDateTime()> clock;
    {
        std::lock_guard<std::mutex> lock(clockMutex_);
        clock = wallClock_;
    }
    // Date and time come from one reading, even though they go out in two requests.
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    // The date goes first. When it is refused, the time is not sent.
    if (!SetDate(now.date()))
        return false;
    const QTime t = now.time();
    return SetTime(t.hour(), t.minute(), t.second());
}

// ---- flash memory ---------------------------------------------------------

bool TCommands::SetFlashPage(uint16_t page) { return AckOrBlack(SendDefault(Frame("|p").u16(page).bytes())); }
bool TCommands::SetFlashPageByte(uint8_t page) { return AckOrBlack(SendDefault(Frame("|P").u8(page).bytes())); }
bool TCommands::SetFlashSubPage(uint16_t subPage) { return AckOrBlack(SendDefault(Frame("|s").u16(subPage).bytes())); }

bool TCommands::ErasePage(uint16_t block, bool alternative, int timeoutMs)
{
    // alternative chooses the "|e" request over "|E". The block number follows in both cases.
    return AckOrBlack(Send(Frame(alternative ? "|e" : "|E").u16(block).bytes(), timeoutMs));
}

bool TCommands::EraseFlashPage(uint16_t page)
{
    // The page must be selected first. Block 0 of that page is then erased, with 10 s allowed.
    if (!SetFlashPage(page))
        return false;
    return AckOrBlack(Send(Frame("|E").u16(0).bytes(), 10000));
}

bool TCommands::EraseBlockInPage(uint16_t page, uint16_t block, bool alternative)
{
    // The erase is sent only after the page selection succeeds.
    return SetFlashPage(page) && ErasePage(block, alternative, 10000);
}

bool TCommands::EraseBlockInBytePage(uint8_t page, uint16_t block, bool alternative)
{
    return SetFlashPageByte(page) && ErasePage(block, alternative, 10000);
}

cmd_result_t TCommands::WriteFlashBlock(const uint8_t *data, int count, uint16_t offset)
{
    // Refuses a count that does not fit the 16-bit length field, or a null buffer with data to
    // send, before anything goes on the link.
    if (count < 0 || count > 0xFFFF || (count > 0 && !data))
        return go_unexpected;
    Frame f("|W");
    f.u16(offset).u16(uint16_t(count)).raw(data, count);
    // The checksum covers the offset, the count and the data.
    const uint8_t sum = BlockChecksum(f.data() + 3, size_t(f.size() - 3));
    f.u8(sum);
    // A block write gets 15 s.
    return Send(f.bytes(), 15000);
}

cmd_result_t TCommands::ReadFlashBlock(uint8_t *buffer, int count, uint16_t offset)
{
    // The reply length must fit the plain reply shape (bit 15 is the
    // length-prefix mark).
    if (count < 0 || count + 1 >= int(kLengthPrefixed) || (count > 0 && !buffer))
        return go_unexpected;
    // The reply is count data bytes followed by one check byte, hence count + 1.
    Frame f("|R");
    f.u16(offset).u16(uint16_t(count));
    std::vector<uint8_t> reply(size_t(count) + 1, 0);
    uint16_t expected = uint16_t(count + 1);
    cmd_result_t r = Transfer(f.data(), f.size(), 1000, reply.data(), expected);
    // The data bytes are copied before the check, whatever the result, so callers must check the
    // result before using the buffer.
    if (count > 0)
        std::copy(reply.begin(), reply.begin() + count, buffer);
    if (r == go_ack) {
        uint8_t sum = 0;
        // The sum starts from the request bytes from index 3 on, the same range WriteFlashBlock
        // checksums. The data bytes are then added, and the inverted total is compared with the
        // reply's last byte.
        for (int i = 3; i < f.size(); ++i)
            sum = uint8_t(sum + f.data()[i]);
        for (int i = 0; i < count; ++i)
            sum = uint8_t(sum + reply[size_t(i)]);
        if (uint8_t(~sum) != reply[size_t(count)])
            r = go_checksum_err;
    }
    // Transfer's own errors come back unchanged. go_checksum_err replaces only an acknowledged
    // reply whose check byte differs.
    return r;
}

bool TCommands::FinishFlashWrite() { return AckOrBlack(Send(Frame("|L").bytes(), 2000)); }
bool TCommands::EraseBlockIndices() { return AckOrBlack(Send(Frame("|K").bytes(), 2000)); }
// Verification gets 80 s, the longest time-out in this catalogue.
cmd_result_t TCommands::VerifyFlash() { return Send(Frame("|V").bytes(), 80000); }

// ---- boot loader ----------------------------------------------------------

bool TCommands::SwitchFlashArea(bool main)
{
    // 'M' selects the main area and 'B' the other one. Success is only the boot loader's
    // acknowledgement; a plain one is false.
    return Send(Frame("|T").u8(main ? 'M' : 'B').bytes(), 2000) == go_bl_ack;
}

// As with SwitchFlashArea, only the boot loader's acknowledgement counts.
bool TCommands::SetupBootLoader() { return Send(Frame("|C").bytes(), 5000) == go_bl_ack; }
bool TCommands::InitBootLoader() { return Send(Frame("|I").bytes(), 2000) == go_bl_ack; }

// ---- Java application -----------------------------------------------------

cmd_result_t TCommands::JavaStartJS() { return SendDefault(Frame("|JS").bytes()); }
cmd_result_t TCommands::JavaStartOVS() { return SendDefault(Frame("OVS").bytes()); }

cmd_result_t TCommands::GetJavaBinaryInfo(uint32_t offset, uint8_t *buffer101)
{
    Frame f("|Ji");
    f.u32(offset);
    uint16_t expected = 101;
    // The caller's buffer must hold 101 bytes. Transfer's result is returned as it is.
    return Transfer(f.data(), f.size(), 1000, buffer101, expected);
}

bool TCommands::CheckJavaBinary(uint32_t offset, cmd_result_t &result)
{
    Frame f("|Jv");
    f.u32(offset);
    uint8_t b = 0;
    uint16_t expected = 1;
    result = Transfer(f.data(), f.size(), 200, &b, expected);
    // True only for an acknowledged reply whose single byte is 1. result keeps the outcome of the
    // exchange, so callers can tell a failed request from a negative answer.
    return result == go_ack && b == 1;
}

// ---- screen transfer ------------------------------------------------------

bool TCommands::SendCP(uint8_t value) { return SendPrefixed(Frame("CP").u8(value).payload(), 4000); }
bool TCommands::SendCC(uint16_t value) { return SendPrefixed(Frame("CC").u16(value).payload(), 4000); }
bool TCommands::SendCK(uint16_t a, uint16_t b) { return SendPrefixed(Frame("CK").u16(a).u16(b).payload(), 4000); }

bool TCommands::SendDE(int colour)
{
    const int family = family_.load();
    // Families 3 and 4 first get the colour through ACB, low byte first: 0x123456 is sent as 0x56,
    // 0x34, 0x12, and SendDEDefault's -1 as three 0xFF bytes. If ACB fails, DE is not sent.
    if (family == 3 || family == 4) {
        const uint32_t c = uint32_t(colour);
        if (!SendPrefixed(Frame("ACB").u8(c & 0xFF).u8((c >> 8) & 0xFF).u8((c >> 16) & 0xFF).payload(), 250))
            return false;
    }
    return SendBareAck(Frame("DE").bytes(), 1500);
}

bool TCommands::SendDNW(const uint8_t *pixels, int count)
{
    if (count < 0 || count > 0xFFFF || (count > 0 && !pixels))
        return false;
    // count is in pixels of two bytes each: 10 pixels send the count 10 followed by 20 data bytes.
    return SendBareAck(Frame("DNW").u16(uint16_t(count)).raw(pixels, 2 * count).bytes(), 1000);
}

bool TCommands::SendDNw(const uint8_t *data, int length, bool hasPrevious, int count)
{
    if (length < 0 || length > 0xFFFF || count < 0 || count > 0xFFFF || (length > 0 && !data))
        return false;
    Frame f("DNw");
    // The flag byte is 0xFF when hasPrevious is set and 0x00 otherwise. Then come the pixel count,
    // the coded length and the coded bytes.
    f.u8(hasPrevious ? 0xFF : 0x00).u16(uint16_t(count)).u16(uint16_t(length)).raw(data, length);
    return SendBareAck(f.bytes(), 1000);
}

bool TCommands::SendDwN(const uint8_t *data, int length)
{
    if (length < 0 || length > 0xFFFF || (length > 0 && !data))
        return false;
    return SendBareAck(Frame("DwN").u16(uint16_t(length)).raw(data, length).bytes(), 1000);
}

bool TCommands::SendAI(uint8_t value) { return SendPrefixed(Frame("AI").u8(value).payload(), 250); }

bool TCommands::ReadDNR(uint8_t *buffer, int count)
{
    // The reply is two bytes a pixel and must stay below the prefix mark, so count may be at most
    // 16383.
    if (count < 0 || 2 * count >= int(kLengthPrefixed))
        return false;
    Frame f("DNR");
    f.u16(uint16_t(count));
    uint16_t expected = uint16_t(2 * count);
    return TransferRetry(f.data(), f.size(), 3000, buffer, expected);
}

int TCommands::ReadDNr(uint8_t *buffer, int count, bool hasPrevious)
{
    // The panel codes with the shared codec, whose worst case is a little
    // above two bytes a pixel; the buffer holds MaxCodedLineBytes(count).
    if (count < 0 || MaxCodedLineBytes(count) >= int(kLengthPrefixed))
        return -1;
    Frame f("DNr");
    f.u8(hasPrevious ? 0xFF : 0x00).u16(uint16_t(count));
    // Bit 15 asks for the length-prefixed reply, with the codec's worst case as the limit. After
    // the transfer, expected holds the length of the line that came, and that length is returned.
    uint16_t expected = uint16_t(MaxCodedLineBytes(count) | kLengthPrefixed);
    if (!TransferRetry(f.data(), f.size(), 3000, buffer, expected))
        return -1;
    return expected;
}

bool TCommands::ReadDQr(uint8_t *buffer, int count)
{
    if (count < 0 || count >= int(kLengthPrefixed))
        return false;
    Frame f("D?r");
    f.u16(uint16_t(count));
    uint16_t expected = uint16_t(count);
    // One reply byte per counted item, with no length prefix.
    return TransferRetry(f.data(), f.size(), 3000, buffer, expected);
}

bool TCommands::SendG(bool r) { return SendBareAck(Frame("g").u8(r ? 'r' : 's').bytes(), 200); }

bool TCommands::SendCVS(int value)
{
    // Values outside 0..7 are refused, not clamped as in SendTSN.
    if (value < 0 || value > 7)
        return false;
    return SendBareAck(Frame("CVS").u8(unsigned(value)).bytes(), 200);
}

bool TCommands::SendCEC(uint16_t a, uint16_t b) { return SendBareAck(Frame("CEC").u16(a).u16(b).bytes(), 200); }
bool TCommands::SendCER(uint16_t a, uint16_t b) { return SendBareAck(Frame("CER").u16(a).u16(b).bytes(), 200); }
// CER is sent only after CEC was acknowledged; both carry 1 and 1.
bool TCommands::SendCECAndCER() { return SendCEC(1, 1) && SendCER(1, 1); }
bool TCommands::SendMD(uint8_t value) { return SendBareAck(Frame("MD").u8(value).bytes(), 200); }
bool TCommands::SendTG(uint8_t value) { return SendBareAck(Frame("TG").u8(value).bytes(), 200); }

bool TCommands::SendIKEAndIKR(uint8_t a, uint8_t b)
{
    bool terminal = false;
    // The attention request must end in a plain acknowledgement. Any other result, a boot-loader
    // acknowledgement included, sends nothing.
    if (GetAttention(terminal, false) != go_ack)
        return false;
    // IKR is sent only after IKE was acknowledged.
    return SendBareAck(Frame("IKE").u8(a).bytes(), 200) && SendBareAck(Frame("IKR").u8(b).bytes(), 200);
}

// ---- SD card --------------------------------------------------------------

bool TCommands::GetSdCardSize(uint16_t &first, uint16_t &second)
{
    // The SD card query gets 10 s. Both words are 0 when it fails.
    return AskTwoWords("S?", 10000, first, second);
}

bool TCommands::SdGetFileInfo(const QByteArray &path, uint32_t &size, uint8_t &attributes)
{
    size = 0;
    attributes = 0;
    // A zero byte inside the path would end it early on the controller and name another file, so
    // it is refused like an over-long path.
    if (path.size() > kSdPathMax || path.contains('\0'))
        return false;
    Frame f("SG");
    // The path goes out followed by a terminating zero.
    f.raw(reinterpret_cast<const uint8_t *>(path.constData()), int(path.size())).u8(0);
    uint8_t b[23] = {};
    uint16_t expected = 23;
    if (Transfer(f.data(), f.size(), 500, b, expected) != go_ack)
        return false;
    // Only the first 5 of the 23 reply bytes are decoded: four bytes of size, high byte first,
    // then one attribute byte.
    size = BigEndian32(b);
    attributes = b[4];
    return true;
}

bool TCommands::SdMakeDir(const QByteArray &path)
{
    if (path.size() > kSdPathMax || path.contains('\0'))
        return false;
    Frame f("SM");
    f.raw(reinterpret_cast<const uint8_t *>(path.constData()), int(path.size()));
    // The path is padded with zeros to a fixed 260-byte field: a 10-byte path gets 250 zeros. With
    // at most 259 path bytes, at least one zero always follows.
    for (int i = int(path.size()); i < 260; ++i)
        f.u8(0);
    return SendBareAck(f.bytes(), 500);
}

bool TCommands::SdOpenFile(uint8_t handle, char mode, const QByteArray &path)
{
    if (path.size() > kSdOpenPathMax || path.contains('\0'))
        return false;
    Frame f("SO");
    // Sent in this order: handle, mode character, path, terminating zero.
    f.u8(handle).u8(uint8_t(mode)).raw(reinterpret_cast<const uint8_t *>(path.constData()), int(path.size())).u8(0);
    return SendBareAck(f.bytes(), 1000);
}

bool TCommands::SdCloseFile(uint8_t handle) { return SendBareAck(Frame("SC").u8(handle).bytes(), 800); }

bool TCommands::SdSeek(uint8_t handle, uint32_t position)
{
    return SendBareAck(Frame("SS").u8(handle).u32(position).bytes(), 200);
}

bool TCommands::SdWriteBlock(uint8_t handle, const uint8_t *data, int count)
{
    if (count < 0 || count > 0xFFFF || (count > 0 && !data))
        return false;
    Frame f("SXW");
    f.u8(handle).u16(uint16_t(count)).raw(data, count);
    // Over the count and the data, not the handle.
    f.u8(BlockChecksum(f.data() + 5, size_t(f.size() - 5)));
    return SendBareAck(f.bytes(), 15000);
}

bool TCommands::SdReadBlock(uint8_t handle, uint8_t *buffer, int count)
{
    if (count < 0 || count + 1 >= int(kLengthPrefixed) || (count > 0 && !buffer))
        return false;
    Frame f("SXR");
    f.u8(handle).u16(uint16_t(count));
    std::vector<uint8_t> reply(size_t(count) + 1, 0);
    uint16_t expected = uint16_t(count + 1);
    if (Transfer(f.data(), f.size(), 5000, reply.data(), expected) != go_ack)
        return false;
    // The reply's check byte covers the two length bytes sent and the data.
    const uint16_t length = uint16_t(count);
    // The sum starts from the two length bytes: a count of 300 is 0x012C, giving 0x01 + 0x2C = 45.
    // Each data byte is then added to it.
    uint8_t sum = uint8_t((length >> 8) + (length & 0xFF));
    for (int i = 0; i < count; ++i)
        sum = uint8_t(sum + reply[size_t(i)]);
    // Data is copied only after an acknowledged reply, even when the check byte then does not
    // match; the return value reports the check.
    if (count > 0)
        std::copy(reply.begin(), reply.begin() + count, buffer);
    return uint8_t(~sum) == reply[size_t(count)];
}

// ---- restart --------------------------------------------------------------

bool TCommands::EnterBootLoader()
{
    // When the boot loader answers the NOP, the controller is already in it and nothing more is
    // sent.
    cmd_result_t r = SendNop();
    if (r == go_bl_ack)
        return true;
    if (r != go_ack)
        return false;
    // Set before "|#" goes out, just as SetBaudRate sets its rate before sending.
    pendingBaudRate_ = 115200;
    if (Send(Frame("|#").bytes(), 4000) != go_ack)
        return false;

    // The USB serial number or the Ethernet index is taken before the port is closed, so the same
    // device can be found again after the restart.
    const int kind = comm_.PortKind();
    QString serial;
    int ethernetIndex = -1;
    if (kind == pk_usb) {
        if (auto d = comm_.CurrentUsbDevice())
            serial = d->serialNumber;
        comm_.Close();
    } else if (kind == pk_ethernet) {
        ethernetIndex = comm_.EthernetDeviceIndex();
        comm_.Close();
    }
    // Waits 2 s for USB or Ethernet. A serial port stays open and gets 3 s.
    LinkWaitMs(kind == pk_usb || kind == pk_ethernet ? 2000 : 3000);

    if (kind == pk_usb) {
        const int64_t end = LinkNowMs() + 6000;
        // For up to 6 s, each round lets events run, lists the USB devices and opens the one with
        // the remembered serial number. It then waits 100 ms if nothing opened.
        while (LinkNowMs() < end && !comm_.IsOpen()) {
            LinkDispatchEvents();
            const int n = comm_.EnumerateUsb();
            for (int j = 0; j < n; ++j) {
                auto d = comm_.GetUsbDevice(j);
                if (d && d->serialNumber == serial && comm_.OpenUsb(j, false)) {
                    JavaReopenConsole();
                    break;
                }
            }
            if (!comm_.IsOpen())
                LinkWaitMs(100);
        }
        // Called after the loop whether or not the device came back.
        if (session_)
            session_->OnPortOpened();
    } else if (kind == pk_ethernet) {
        const int64_t end = LinkNowMs() + 6000;
        while (LinkNowMs() < end && !comm_.IsOpen()) {
            bool asked = false;
            if (!comm_.OpenEthernet(ethernetIndex, asked))
                LinkWaitMs(100);
        }
        if (session_)
            session_->OnPortOpened();
    }

    if (!comm_.IsOpen())
        return false;
    LinkWaitMs(100);
    // Then up to 8 NOPs on a serial port and 3 on other kinds. Success is only the boot loader's
    // acknowledgement.
    const int attempts = kind == pk_serial ? 8 : 3;
    for (int i = 0; i < attempts; ++i)
        if (SendNop() == go_bl_ack)
            return true;
    return false;
}

QString TCommands::DeviceNameText(const QByteArray &field)
{
    // Only the first 24 bytes count, cut at the first zero: a field holding "AB", a zero and
    // anything after gives "AB".
    QByteArray name = field.left(24);
    const qsizetype zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    return QString::fromLatin1(name);
}

cmd_result_t TCommands::Reboot(int newBaudRate, QString serialText, bool checkAttention,
                               const std::function<bool()> &stop)
{
    // The watchdog stays off during the restart. Each exit that leaves the port open turns it on
    // again.
    if (session_)
        session_->EnableLinkWatchdog(false);
    pendingBaudRate_ = newBaudRate;
    rebooting_ = true;
    // Always false when no stop function was given.
    const auto stopped = [&] { return stop && stop(); };
    // Given up: the link stays as the controller left it. An open one is
    // watched again; a closed one is left alone, as after a restart that
    // never came back.
    const auto giveUp = [&] {
        rebooting_ = false;
        if (comm_.IsOpen()) {
            FlushInput();
            if (session_)
                session_->EnableLinkWatchdog(true);
        }
        return go_stop_send;
    };

    const int kind = comm_.PortKind();
    // The caller's text is kept apart because serialText may be filled in below, and the nested
    // Reboot must get what the caller passed.
    const QString callerSerial = serialText;
    const bool callerGaveSerial = !serialText.isEmpty();
    int d = -1;
    if (kind == pk_usb) {
        // When the caller gave no serial, the current USB device's serial number is used to find
        // it again.
        if (serialText.isEmpty()) {
            if (auto dev = comm_.CurrentUsbDevice())
                serialText = dev->serialNumber;
        }
        d = callerGaveSerial ? comm_.UsbDeviceIndex() : -1;
    } else if (kind == pk_ethernet) {
        // Ethernet starts from the current index; it is dropped below when the caller named a
        // device.
        d = comm_.EthernetDeviceIndex();
    }

    if (stopped())
        return giveUp();
    // Old input is dropped so that the restart request's own reply is read.
    FlushInput();
    // r is the value Reboot returns when it runs to the end.
    const cmd_result_t r = Send(Frame("#").bytes(), 2000);
    if (stopped())
        return giveUp();
    // Any other answer skips the reopening and goes straight to the final cleanup, which returns
    // r.
    if (r == go_ack || r == go_bl_ack) {
        if (kind == pk_usb || kind == pk_ethernet)
            comm_.Close();
        // Waits 1 s for USB or Ethernet and 2 s for serial, plus 3 s when the caller gave a
        // serial: a USB restart with a serial waits 4 s.
        if (WaitUnlessStopped((kind == pk_usb || kind == pk_ethernet ? 1000 : 2000) + (callerGaveSerial ? 3000 : 0),
                              stop))
            return giveUp();

        if (kind == pk_usb) {
            if (callerGaveSerial)
                d = -1;
            // For up to 4 s: while d is unknown, each round looks for the serial number among the
            // USB devices. Once it is found, the next round opens that device.
            const int64_t end = LinkNowMs() + 4000;
            while (LinkNowMs() < end && !comm_.IsOpen()) {
                if (stopped())
                    return giveUp();
                LinkDispatchEvents();
                if (d < 0) {
                    const int n = comm_.EnumerateUsb();
                    for (int j = 0; j < n; ++j) {
                        auto dev = comm_.GetUsbDevice(j);
                        if (dev && dev->serialNumber == serialText) {
                            d = j;
                            break;
                        }
                    }
                } else if (comm_.OpenUsb(d, false)) {
                    JavaReopenConsole();
                    break;
                }
                if (!comm_.IsOpen())
                    LinkWaitMs(100);
            }
            // One last open with the second argument true, if the device was found but is not open
            // yet and nobody gave up.
            if (d >= 0 && !comm_.IsOpen() && !stopped() && comm_.OpenUsb(d, true))
                JavaReopenConsole();
            if (session_)
                session_->OnPortOpened();
        } else if (kind == pk_ethernet) {
            // Ethernet waits another 3.5 s before it tries to reopen.
            if (WaitUnlessStopped(3500, stop))
                return giveUp();
            if (callerGaveSerial)
                d = -1;
            int failures = 0;
            const int64_t end = LinkNowMs() + 5000;
            while (LinkNowMs() < end && !comm_.IsOpen()) {
                if (stopped())
                    return giveUp();
                if (d < 0) {
                    const int n = comm_.EnumerateEthernet();
                    for (int j = 0; j < n; ++j) {
                        auto dev = comm_.GetEthernetDevice(j);
                        // A device matches when its name text equals serialText.
                        if (dev && DeviceNameText(dev->name) == serialText) {
                            d = j;
                            break;
                        }
                    }
                } else {
                    bool asked = false;
                    if (comm_.OpenEthernet(d, asked))
                        break;
                    // After two failed opens, the loop ends early if the device is no longer
                    // usable.
                    if (++failures >= 2 && !comm_.EthernetDeviceUsable(d))
                        break;
                }
                if (!comm_.IsOpen())
                    LinkWaitMs(100);
            }
            if (session_)
                session_->OnPortOpened();
        }
        if (stopped())
            return giveUp();

        // The port did not come back. The restart flag is cleared, and go_sys_err is returned with
        // the watchdog still off.
        if (!comm_.IsOpen()) {
            rebooting_ = false;
            FlushInput();
            return go_sys_err;
        }

        LinkWaitMs(100);
        // Up to 8 attention checks on a serial port and 3 elsewhere, ending early once stop
        // answers true.
        if (checkAttention) {
            const int attempts = kind == pk_serial ? 8 : 3;
            for (int i = 0; i < attempts && !stopped(); ++i) {
                bool terminal = false;
                const cmd_result_t a = GetAttention(terminal, true);
                // A plain acknowledgement starts the whole restart once more with the caller's
                // serial text. That call has checkAttention false, so the nesting never goes
                // deeper than one level.
                if (a == go_ack)
                    return Reboot(newBaudRate, callerSerial, false, stop);
                // The boot loader's acknowledgement ends the checks and falls through to the
                // cleanup.
                if (a == go_bl_ack)
                    break;
            }
        }
    }
    LinkWaitMs(100);
    FlushInput();
    rebooting_ = false;
    if (session_)
        session_->EnableLinkWatchdog(true);
    // Returns the answer to "#", go_ack or go_bl_ack when the restart went ahead.
    return r;
}
