/*
 * Emulates the display half of the scripted controller. Answer matches a request body by its
 * leading letters and exact size, then updates the colour frame, the monochrome pages, the cursor,
 * page and column, the backlight and the logs. It replies with ACK, NACK, ACK-framed data, or an
 * empty array for no answer. All state sits behind mutex_: AnswerLocked holds it and reports the
 * row of a line request through lineRow. Answer calls onLineWritten only after the lock is gone,
 * so the callback can call Frame() without deadlocking the non-recursive std::mutex. Colour lines
 * go at the cursor set by CK; monochrome bytes go at the page and column set by CP and CC.
 */
#include "tests/device/ScriptedDisplay.h"

#include "protocol/screen_line/ScreenLineCodec.h"

#include <algorithm>

namespace vylatest {

namespace {

constexpr char ACK = 0x06;
constexpr char NACK = 0x15;

// Big-endian, high byte first: 0x1234 gives 0x12 then 0x34.
QByteArray Be16(unsigned v)
{
    QByteArray b;
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
    return b;
}

// Data replies sit between two ACK bytes: "ab" becomes ACK, 'a', 'b', ACK.
QByteArray WithData(const QByteArray &data)
{
    return QByteArray(1, ACK) + data + QByteArray(1, ACK);
}

} // namespace

// frame_ holds one 16-bit pixel per cell. pages_ holds one byte per column for each band of 8
// rows, rounded up: height 10 gives 2 pages, so width 4 needs 8 bytes.
ScriptedDisplay::ScriptedDisplay(int width, int height, bool colour)
    : width_(width), height_(height), colour_(colour), frame_(size_t(width) * size_t(height), 0),
      pages_(size_t((height + 7) / 8) * size_t(width), 0)
{
}

// Returns a copy taken under the lock, so the test can read while link threads write.
std::vector<uint16_t> ScriptedDisplay::Frame() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frame_;
}

// The resize keeps frame_ at width*height whatever the input length, padding with zeros or
// cutting. At() indexes on that size.
void ScriptedDisplay::SetFrame(const std::vector<uint16_t> &pixels)
{
    std::lock_guard<std::mutex> lock(mutex_);
    frame_ = pixels;
    frame_.resize(size_t(width_) * size_t(height_));
}

std::vector<uint8_t> ScriptedDisplay::Pages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_;
}

// pages_ keeps the size set by the constructor, whatever length bytes has.
void ScriptedDisplay::SetPages(const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t size = pages_.size();
    pages_ = bytes;
    pages_.resize(size);
}

uint8_t ScriptedDisplay::Backlight() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return backlight_;
}

void ScriptedDisplay::SetBacklight(uint8_t on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    backlight_ = on;
}

QList<int> ScriptedDisplay::BacklightLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return backlightLog_;
}

QByteArray ScriptedDisplay::AnimationLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return animationLog_;
}

QList<int> ScriptedDisplay::KeyboardLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return keyboardLog_;
}

QList<int> ScriptedDisplay::ModeLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return modeLog_;
}

// Runs with mutex_ already held by AnswerLocked. Rows outside the display, a count of zero or
// less, and lines past the right edge are refused: width 480, cursorX_ 470 and count 11 reach 481,
// so the result is false. pixels must hold at least count entries.
bool ScriptedDisplay::WriteLine(const std::vector<uint16_t> &pixels, int count)
{
    if (cursorY_ < 0 || cursorY_ >= height_ || count <= 0 || cursorX_ + count > width_)
        return false;
    for (int k = 0; k < count; ++k)
        At(cursorX_ + k, cursorY_) = pixels[size_t(k)];
    return true;
}

// lineRow stays -1 unless a line request set it. The callback runs after AnswerLocked has returned
// and released the lock.
QByteArray ScriptedDisplay::Answer(const QByteArray &body, bool &handled)
{
    int lineRow = -1;
    QByteArray reply = AnswerLocked(body, handled, lineRow);
    if (lineRow >= 0 && onLineWritten)
        onLineWritten(lineRow);
    return reply;
}

// handled is set true up front; only the fall-through at the end clears it. u16 reads a big-endian
// 16-bit value at an offset, or -1 when the two bytes are not both present.
QByteArray ScriptedDisplay::AnswerLocked(const QByteArray &body, bool &handled, int &lineRow)
{
    handled = true;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto *b = reinterpret_cast<const uint8_t *>(body.constData());
    const int size = int(body.size());
    auto u16 = [&](int at) { return at + 1 < size ? (b[at] << 8) | b[at + 1] : -1; };
    const QByteArray ack(1, ACK);

    if (body.startsWith("AI") && size == 3)
        return ack;
    // When refuseBaudRate is false, IB matches nothing further down and ends unhandled.
    if (body.startsWith("IB") && refuseBaudRate)
        return QByteArray(1, NACK);
    // Turns 24-bit RGB into 5-6-5 with rounding, clamping each part. For bytes FF 80 00: red
    // (255+4)/8=32 clamps to 31, green (128+2)/4=32, blue 0. That gives 31*2048+32*32 = 64512.
    if (body.startsWith("ACB") && size == 6) {
        const uint32_t rgb = (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 8) | b[5];
        const uint32_t r = std::min<uint32_t>(31, (((rgb >> 16) & 0xFF) + 4) / 8);
        const uint32_t g = std::min<uint32_t>(63, (((rgb >> 8) & 0xFF) + 2) / 4);
        const uint32_t bl = std::min<uint32_t>(31, ((rgb & 0xFF) + 4) / 8);
        colourValue_ = uint16_t(r * 2048 + g * 32 + bl);
        return ack;
    }
    // Colour displays clear to the last ACB colour and monochrome ones to 0; pages always clear to
    // zero.
    if (body == "DE") {
        std::fill(frame_.begin(), frame_.end(), colour_ ? colourValue_ : 0);
        std::fill(pages_.begin(), pages_.end(), 0);
        return ack;
    }
    // The cursor takes x from bytes 2-3 and y from bytes 4-5 without a range check; the line
    // requests check it.
    if (body.startsWith("CK") && size == 6) {
        cursorX_ = u16(2);
        cursorY_ = u16(4);
        return ack;
    }
    // A raw line holds n pixels, each low byte first, after a 5-byte header, and the size must
    // match exactly: n=3 needs 11 bytes. lineRow is set before WriteLine, so onLineWritten fires
    // even when WriteLine refuses the line and the reply is NACK.
    if (body.startsWith("DNW") && size >= 5) {
        const int n = u16(3);
        if (size != 5 + 2 * n || cursorY_ == nackAtLine)
            return QByteArray(1, NACK);
        std::vector<uint16_t> pixels(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            pixels[size_t(k)] = uint16_t(b[5 + 2 * k] | (b[6 + 2 * k] << 8));
        lineRow = cursorY_;
        return WriteLine(pixels, n) ? ack : QByteArray(1, NACK);
    }
    // Byte 3 asks for the row above as reference, bytes 4-5 give n, bytes 6-7 give the coded
    // length, and the coded bytes start at 8. Row 0 has no row above, so the decoder gets nullptr
    // even when byte 3 is set. Any Feed result other than ok answers NACK before anything is
    // drawn.
    if (body.startsWith("DNw") && size >= 8) {
        const bool reference = b[3] != 0;
        const int n = u16(4);
        const int length = u16(6);
        if (size != 8 + length || cursorY_ == nackAtLine || cursorY_ < 0 || cursorY_ >= height_ ||
            cursorX_ + n > width_)
            return QByteArray(1, NACK);
        std::vector<uint16_t> above;
        if (reference && cursorY_ > 0)
            above.assign(&At(cursorX_, cursorY_ - 1), &At(cursorX_, cursorY_ - 1) + n);
        std::vector<uint16_t> pixels(size_t(n), 0);
        TScreenLineDecoder decoder(n, pixels, above.empty() ? nullptr : above.data());
        for (int k = 0; k < length; ++k)
            if (decoder.Feed(b[8 + k]) != TScreenLineDecoder::Result::ok)
                return QByteArray(1, NACK);
        // What was decoded is drawn, as the firmware does.
        WriteLine(pixels, decoder.Pixels());
        lineRow = cursorY_;
        return ack;
    }
    // DNR carries n at byte 3. DNr carries the reference flag at byte 3 and n at byte 4.
    if ((body.startsWith("DNR") && size == 5) || (body.startsWith("DNr") && size == 6)) {
        const bool coded = body[2] == 'r';
        const int n = coded ? u16(4) : u16(3);
        // silentAtLine is tested before the range check, so even an out-of-range read can go
        // unanswered.
        if (cursorY_ == silentAtLine)
            return QByteArray();
        if (cursorY_ < 0 || cursorY_ >= height_ || cursorX_ + n > width_)
            return QByteArray(1, NACK);
        const uint16_t *row = &At(cursorX_, cursorY_);
        // Raw pixels go out low byte first, the same order DNW takes them in.
        if (!coded) {
            QByteArray data;
            for (int k = 0; k < n; ++k) {
                data.append(char(row[k] & 0xFF));
                data.append(char(row[k] >> 8));
            }
            return WithData(data);
        }
        const bool reference = b[3] != 0 && cursorY_ > 0;
        std::vector<uint16_t> line(row, row + n);
        std::vector<uint16_t> above;
        if (reference)
            above.assign(&At(cursorX_, cursorY_ - 1), &At(cursorX_, cursorY_ - 1) + n);
        // The fault rows make the coded line one pixel short or long. The long one ends with fixed
        // extra pixels (0x1234, and 0x4321 in the reference row), so the host sees a length it did
        // not ask for.
        int count = n;
        if (cursorY_ == shortAtLine)
            count = n - 1;
        if (cursorY_ == longAtLine) {
            count = n + 1;
            line.push_back(0x1234);
            if (reference)
                above.push_back(0x4321);
        }
        std::vector<uint8_t> codedBytes(size_t(MaxCodedLineBytes(count)) + 4);
        int length = EncodeScreenLine(codedBytes, line.data(), reference ? above.data() : nullptr, count);
        // overlongAtLine reports one byte more than MaxCodedLineBytes(n) allows, padding with
        // zeros; the codec's own output is thrown away.
        if (cursorY_ == overlongAtLine) {
            length = MaxCodedLineBytes(n) + 1;
            codedBytes.resize(size_t(length), 0);
        }
        // Reply: ACK, the coded length big-endian, the coded bytes, ACK.
        return WithData(Be16(unsigned(length)) +
                        QByteArray(reinterpret_cast<const char *>(codedBytes.data()), length));
    }
    // mvAnswer is sent as one byte followed by seven zero bytes.
    if (body == "M?V")
        return WithData(QByteArray(1, char(mvAnswer)) + QByteArray(7, '\0'));
    if (body.startsWith("MD") && size == 3) {
        modeLog_.append(b[2]);
        return ack;
    }
    // These are acknowledged and change nothing.
    if ((body.startsWith("CVS") && size == 4) || (body.startsWith("CEC") && size == 7) ||
        (body.startsWith("CER") && size == 7))
        return ack;
    if (body.startsWith("CP") && size == 3) {
        page_ = b[2];
        return ack;
    }
    if (body.startsWith("CC") && size == 4) {
        column_ = u16(2);
        return ack;
    }
    // Bytes are written from column_ on and column_ moves with them. Writing stops at the right
    // edge, dropping the rest, yet the reply is still ACK. A size mismatch or a page past the last
    // answers NACK: height 64 gives 8 pages, so page 8 is refused.
    if (body.startsWith("DwN") && size >= 5) {
        const int n = u16(3);
        if (size != 5 + n || page_ >= (height_ + 7) / 8)
            return QByteArray(1, NACK);
        for (int k = 0; k < n && column_ < width_; ++k, ++column_)
            pages_[size_t(page_) * size_t(width_) + size_t(column_)] = b[5 + k];
        return ack;
    }
    // Reads n bytes from page_ and column_, giving zero for any position off the display. Unlike
    // DwN, it leaves column_ where it was.
    if (body.startsWith("D?r") && size == 5) {
        const int n = u16(3);
        QByteArray data;
        for (int k = 0; k < n; ++k) {
            const int x = column_ + k;
            data.append(page_ < (height_ + 7) / 8 && x < width_
                            ? char(pages_[size_t(page_) * size_t(width_) + size_t(x)])
                            : '\0');
        }
        return WithData(data);
    }
    if (body == "C?B")
        return backlightSilent ? QByteArray() : WithData(QByteArray(1, char(backlight_)));
    if (body.startsWith("CB") && size == 3) {
        backlight_ = b[2];
        backlightLog_.append(b[2]);
        return ack;
    }
    if (body.startsWith("g") && size == 2) {
        animationLog_.append(char(b[1]));
        return ack;
    }
    // IKE and IKR both log byte 3, into the same list.
    if ((body.startsWith("IKE") || body.startsWith("IKR")) && size == 4) {
        keyboardLog_.append(b[3]);
        return ack;
    }
    // An empty reply means either "no answer" or "not ours"; only handled tells them apart.
    handled = false;
    return QByteArray();
}

} // namespace vylatest
