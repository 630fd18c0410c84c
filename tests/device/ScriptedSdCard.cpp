/*
 * Emulates the SD card with files_ (path to contents), folders_, and the state of one open file:
 * open_, writing_, openPath_, position_. Answer calls onRequest, then takes the lock, logs each
 * request as text and applies the refusal fault through Refused. It answers ACK, NACK, ACK-framed
 * data, another single byte for a bad write checksum, or nothing. Requests for a file assume an
 * earlier SO set the open path; SS, SXW and SXR work on it, and SC closes it. The test seeds and
 * inspects the same maps with PutFile, PutFolder, HasFile, File and Log under that lock.
 */
#include "tests/device/ScriptedSdCard.h"

namespace vylatest {

namespace {

constexpr char ACK = 0x06;
constexpr char NACK = 0x15;

QByteArray Be16(unsigned v)
{
    QByteArray b;
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
    return b;
}

// Four bytes, high first: 0x00010203 gives 00 01 02 03.
QByteArray Be32(uint32_t v)
{
    return Be16(v >> 16) + Be16(v & 0xFFFF);
}

// Sums the bytes modulo 256 and inverts the bits: bytes 01 02 sum to 3, giving 0xFC.
uint8_t Inverted(const QByteArray &bytes)
{
    uint8_t sum = 0;
    for (char c : bytes)
        sum = uint8_t(sum + uint8_t(c));
    return uint8_t(~sum);
}

// Returns the part before the last slash: "a/b/c" gives "a/b", while "top" gives an empty parent,
// which the callers accept without a folder.
QByteArray Parent(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

} // namespace

void ScriptedSdCard::PutFile(const QByteArray &path, const QByteArray &contents)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = contents;
}

void ScriptedSdCard::PutFolder(const QByteArray &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.insert(path);
}

void ScriptedSdCard::Remove(const QByteArray &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(path);
    folders_.erase(path);
}

bool ScriptedSdCard::HasFile(const QByteArray &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(path) != 0;
}

bool ScriptedSdCard::HasFolder(const QByteArray &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return folders_.count(path) != 0;
}

QByteArray ScriptedSdCard::File(const QByteArray &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    return it == files_.end() ? QByteArray() : it->second;
}

QList<QByteArray> ScriptedSdCard::Log() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void ScriptedSdCard::ClearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

// Only requests of the configured kind are counted, per kind in passed_, which is never reset.
// With refuseAfter 2 the first two pass and every later one is refused. Runs with mutex_ held.
bool ScriptedSdCard::Refused(const QByteArray &kind)
{
    if (refuse.isEmpty() || kind != refuse)
        return false;
    return passed_[kind]++ >= refuseAfter;
}

// onRequest runs before the lock is taken, so it may call Log or File without deadlocking. textAt
// reads text from an offset up to the first zero byte, or to the end when there is none.
QByteArray ScriptedSdCard::Answer(const QByteArray &body, bool &handled)
{
    handled = true;
    if (onRequest)
        onRequest(body);
    std::lock_guard<std::mutex> lock(mutex_);
    const QByteArray ack(1, ACK), nack(1, NACK);
    const auto *b = reinterpret_cast<const uint8_t *>(body.constData());
    const int size = int(body.size());
    auto withData = [](const QByteArray &data) { return QByteArray(1, ACK) + data + QByteArray(1, ACK); };
    auto textAt = [&](int at) {
        const QByteArray rest = body.mid(at);
        const qsizetype zero = rest.indexOf('\0');
        return zero < 0 ? rest : rest.left(zero);
    };

    // Replies with total then free space, each big-endian 16-bit.
    if (body == "S?") {
        log_.append("S?");
        return present ? withData(Be16(totalMiB) + Be16(freeMiB)) : nack;
    }
    if (body.startsWith("ID") && size == 6) {
        log_.append("ID " + body.mid(2).toHex());
        return clockSilent ? QByteArray() : ack;
    }
    if (body.startsWith("IT") && size == 5) {
        log_.append("IT " + body.mid(2).toHex());
        return ack;
    }
    // A folder answers size zero and one attribute byte, a file its size and a different attribute
    // byte, each followed by 18 zero bytes. The refusal check comes before the lookup, so it
    // counts folders and missing paths too.
    if (body.startsWith("SG")) {
        const QByteArray path = textAt(2);
        log_.append("SG " + path);
        if (Refused("SG"))
            return nack;
        if (folders_.count(path))
            return withData(Be32(0) + QByteArray(1, 0x10) + QByteArray(18, '\0'));
        auto it = files_.find(path);
        if (it == files_.end())
            return nack;
        return withData(Be32(uint32_t(it->second.size())) + QByteArray(1, 0x20) + QByteArray(18, '\0'));
    }
    // Existing paths and paths whose parent folder is missing are refused; top-level paths need no
    // parent.
    if (body.startsWith("SM")) {
        const QByteArray path = textAt(2);
        log_.append("SM " + path);
        if (Refused("SM") || folders_.count(path) || files_.count(path))
            return nack;
        const QByteArray parent = Parent(path);
        if (!parent.isEmpty() && !folders_.count(parent))
            return nack;
        folders_.insert(path);
        return ack;
    }
    // Byte 2 must be handle 1, byte 3 is the mode, and the path starts at 4. The refusal kind
    // includes the mode, so "SO R" and "SO W" are counted apart. Reading needs an existing file.
    // Writing creates the file or empties it, but refuses a folder path or a missing parent. Both
    // reset the position to 0.
    if (body.startsWith("SO") && size >= 5) {
        const char mode = char(b[3]);
        const QByteArray path = textAt(4);
        const QByteArray kind = QByteArray("SO ") + mode;
        log_.append(kind + " " + path);
        if (b[2] != 1 || Refused(kind))
            return nack;
        if (mode == 'R') {
            if (!files_.count(path))
                return nack;
            writing_ = false;
        } else if (mode == 'W') {
            const QByteArray parent = Parent(path);
            if (folders_.count(path) || (!parent.isEmpty() && !folders_.count(parent)))
                return nack;
            files_[path].clear();
            writing_ = true;
        } else {
            return nack;
        }
        open_ = true;
        openPath_ = path;
        position_ = 0;
        return ack;
    }
    if (body.startsWith("SC") && size == 3) {
        log_.append("SC");
        if (Refused("SC"))
            return nack;
        open_ = false;
        return ack;
    }
    // The offset is a big-endian 32-bit value. Seeking to the file's size is allowed; one past it
    // is refused.
    if (body.startsWith("SS") && size == 7) {
        const uint32_t to = (uint32_t(b[3]) << 24) | (uint32_t(b[4]) << 16) | (uint32_t(b[5]) << 8) | b[6];
        log_.append("SS " + QByteArray::number(to));
        if (!open_ || Refused("SS") || to > uint32_t(files_[openPath_].size()))
            return nack;
        position_ = to;
        return ack;
    }
    // Bytes 4-5 give the count, the data follows from byte 6, and a last byte checks the count
    // bytes and the data. A count of 2 needs 9 bytes. A wrong check byte answers 0x17 rather than
    // NACK. replace overwrites count bytes at the position and grows the file when it runs past
    // the end.
    if (body.startsWith("SXW") && size >= 7) {
        const int count = (b[4] << 8) | b[5];
        log_.append("SXW " + QByteArray::number(count));
        if (size != 6 + count + 1 || !open_ || !writing_ || Refused("SXW"))
            return nack;
        if (Inverted(body.mid(4, 2 + count)) != b[size - 1])
            return QByteArray(1, 0x17);
        QByteArray &file = files_[openPath_];
        file.replace(position_, count, body.mid(6, count));
        position_ += count;
        return ack;
    }
    // A read past the end is padded with zeros, so the reply always holds count bytes and the
    // position moves by the full count. The check byte covers the request's count bytes and the
    // data; readChecksumError adds one to make it wrong.
    if (body.startsWith("SXR") && size == 6) {
        const int count = (b[4] << 8) | b[5];
        log_.append("SXR " + QByteArray::number(count));
        if (!open_ || writing_ || Refused("SXR"))
            return nack;
        const QByteArray &file = files_[openPath_];
        QByteArray data = file.mid(position_, count);
        data.append(QByteArray(count - data.size(), '\0'));
        position_ += count;
        uint8_t sum = Inverted(body.mid(4, 2) + data);
        if (readChecksumError)
            sum = uint8_t(sum + 1);
        return withData(data + QByteArray(1, char(sum)));
    }
    if (body == "?E") {
        log_.append("?E");
        return withData(Be16(0));
    }
    handled = false;
    return QByteArray();
}

} // namespace vylatest
