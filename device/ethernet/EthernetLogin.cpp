/*
 * Turns the controller's login greeting into the bytes the transport sends back, with no socket
 * involved. Start arms it with the method the controller announced in its state reply. Each Feed
 * call tops up an 18-byte buffer, completes at most one greeting or verdict, and returns the
 * unused bytes in rest so the caller can pass them on. Answer builds each method's reply and
 * WireAnswer frames it, doubling each frame-start byte. Answer temporaries and Step::send are
 * zeroed with explicit_bzero before they are released.
 */
#include "device/ethernet/EthernetLogin.h"

#include "device/ethernet/Ethernet.h"
#include "foundation/Digest.h"

#include <QString>

#include <cstring>
#include <string.h>
#include <zlib.h>

namespace {
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNack = 0x15;
constexpr uint8_t kFrameStart = 0xAA;
} // namespace

// Zeroes the bytes in place before clear, so the secret is overwritten in the array's own buffer
// and not only dropped. An empty array has nothing to zero.
void WipeBytes(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

TEthernetLogin::Step::~Step()
{
    WipeBytes(send);
}

uint32_t TEthernet::LoginDigestCrc32(const uint8_t challenge[16], const QByteArray &password)
{
    // crc32 with a null buffer returns its start value, so the CRC runs over the 16 challenge
    // bytes and then the password as one stream.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, challenge, 16);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(password.constData()), uInt(password.size()));
    return uint32_t(crc);
}

QByteArray TEthernet::LoginDigestMd5(const uint8_t challenge[16], const QByteArray &password)
{
    QByteArray input(reinterpret_cast<const char *>(challenge), 16);
    input += password;
    uint8_t digest[16];
    CalcMD5(input.constData(), input.size(), digest);
    // The joined input and the stack digest both hold password-derived bytes, so both are zeroed
    // before the function returns.
    WipeBytes(input);
    QByteArray result(reinterpret_cast<const char *>(digest), 16);
    explicit_bzero(digest, sizeof digest);
    return result;
}

QByteArray TEthernetLogin::Answer(int method, const uint8_t challenge[16], const QByteArray &password)
{
    switch (method) {
    // Method 1 sends the password itself with a terminating zero, so "abc" goes out as 4 bytes.
    case 1: {
        QByteArray answer = password;
        answer.append('\0');
        return answer;
    }
    case 2: {
        const uint32_t crc = TEthernet::LoginDigestCrc32(challenge, password);
        QByteArray answer(4, '\0');
        // The CRC goes out least significant byte first: 0x12345678 is sent as 78 56 34 12.
        for (int i = 0; i < 4; ++i)
            answer[i] = char(uint8_t(crc >> (8 * i)));
        return answer;
    }
    case 3: return TEthernet::LoginDigestMd5(challenge, password);
    // Any other method yields an empty answer.
    default: return QByteArray();
    }
}

QByteArray TEthernetLogin::WireAnswer(int method, const uint8_t challenge[16], const QByteArray &password)
{
    QByteArray answer = Answer(method, challenge, password);
    QByteArray wire;
    // In the worst case every answer byte is 0xAA and doubles, so the size is 3 header bytes plus
    // twice the answer.
    wire.reserve(3 + 2 * answer.size());
    wire.append(char(kFrameStart));
    wire.append('$');
    wire.append(char(method));
    // Only the answer is escaped, so a 0xAA in the header is sent once while an answer byte 0xAA
    // goes out as AA AA.
    for (char c : std::as_const(answer)) {
        if (uint8_t(c) == kFrameStart)
            wire.append(c);
        wire.append(c);
    }
    WipeBytes(answer);
    return wire;
}

QString TEthernetLogin::HexText(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes)
        text += QStringLiteral("%1 ").arg(uint8_t(c), 2, 16, QLatin1Char('0')).toUpper();
    return text.trimmed();
}

QString TEthernetLogin::MaskedAnswerText(const QByteArray &wire)
{
    // A 7-byte wire prints as "AA 24 02 ** ** ** **", so no answer byte reaches the log.
    QString text = HexText(wire.left(3));
    for (qsizetype i = 3; i < wire.size(); ++i)
        text += QStringLiteral(" **");
    return text;
}

void TEthernetLogin::Start(uint32_t announcedMethod)
{
    state_ = ls_greeting;
    announced_ = announcedMethod;
    filled_ = 0;
}

void TEthernetLogin::Reset()
{
    state_ = ls_none;
    filled_ = 0;
    // Unlike Start, Reset also zeroes the buffer, which may still hold a previous challenge.
    std::memset(buffer_, 0, sizeof buffer_);
}

TEthernetLogin::Step TEthernetLogin::Feed(const QByteArray &bytes, const QByteArray &password)
{
    Step step;
    // Outside the greeting and answer states nothing is consumed: all bytes come back in rest with
    // event None.
    if (state_ != ls_greeting && state_ != ls_answer) {
        step.rest = bytes;
        return step;
    }
    qsizetype used = 0;
    // Fills the buffer up to 18 bytes; bytes beyond that stay in `bytes`, and used marks how far
    // it got.
    auto take = [&] {
        while (used < bytes.size() && filled_ < kBufferSize)
            buffer_[filled_++] = uint8_t(bytes[used++]);
    };
    auto drop = [&](int n) {
        // Discards n bytes from the front and keeps the rest for the next pass.
        std::memmove(buffer_, buffer_ + n, size_t(filled_ - n));
        filled_ -= n;
    };
    auto finish = [&](int n) {
        // The bytes of the buffer after the step go back in front of the
        // bytes not taken yet.
        step.received = QByteArray(reinterpret_cast<const char *>(buffer_), n);
        step.rest = QByteArray(reinterpret_cast<const char *>(buffer_ + n), filled_ - n) + bytes.mid(used);
        filled_ = 0;
    };

    // Each pass tops the buffer up again after a drop. The loop returns once the buffer is empty
    // or a partial step must wait for the next Feed.
    for (;;) {
        take();
        if (filled_ == 0)
            return step;
        if (state_ == ls_greeting) {
            // A '#' greeting needs two bytes; '#' followed by ACK means no password is asked.
            if (buffer_[0] == '#') {
                if (filled_ < 2)
                    return step;
                if (buffer_[1] == kAck) {
                    finish(2);
                    state_ = ls_logged_in;
                    step.event = Event::LoggedIn;
                    return step;
                }
                drop(2); // another greeting: ignored
                continue;
            }
            if (buffer_[0] == '$') {
                if (filled_ < 2)
                    return step;
                const int method = buffer_[1];
                step.method = method;
                // Only the method this controller announced before the
                // connection: a greeting that asks for a weaker one is
                // not answered.
                if (method < 1 || method > 3 || uint32_t(method) != announced_) {
                    finish(filled_);
                    step.event = Event::UnexpectedMethod;
                    state_ = ls_none;
                    return step;
                }
                // A '$' greeting is complete only with '$', the method and all 16 challenge bytes,
                // 18 in all. A cut greeting stays buffered for the next Feed.
                if (filled_ < kBufferSize)
                    return step;
                // The challenge starts at buffer_[2], right after '$' and the method byte.
                step.send = WireAnswer(method, buffer_ + 2, password);
                finish(kBufferSize);
                state_ = ls_answer;
                step.event = Event::AnswerSent;
                return step;
            }
            // A byte that starts no greeting is skipped.
            drop(1);
            continue;
        }
        // The verdict.
        if (buffer_[0] == kNack) {
            // A NACK alone is the refusal; any bytes after it come back in rest.
            finish(1);
            state_ = ls_none;
            step.event = Event::Refused;
            return step;
        }
        if (buffer_[0] == kAck) {
            // Acceptance needs ACK '#' ACK. Three bytes starting with ACK in any other order are
            // dropped and the scan goes on.
            if (filled_ < 3)
                return step;
            if (buffer_[1] == '#' && buffer_[2] == kAck) {
                finish(3);
                state_ = ls_logged_in;
                step.event = Event::LoggedIn;
                return step;
            }
            drop(3);
            continue;
        }
        drop(1);
    }
}
