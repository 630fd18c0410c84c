#pragma once
// The scripted controller's display: a colour frame buffer reached through
// the line requests (raw and coded with the shared codec), monochrome pages,
// the backlight, the animation switch and the keyboard scan, with faults on
// demand. All of it is guarded by one lock: requests arrive on the link's
// threads while the test reads on its own.
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vylatest {

class ScriptedDisplay {
public:
    ScriptedDisplay(int width, int height, bool colour);

    // Answers a request body (the frame after 0xAA); handled false when the
    // request is none of the display's.
    QByteArray Answer(const QByteArray &body, bool &handled);

    // ---- state
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::vector<uint16_t> Frame() const;
    void SetFrame(const std::vector<uint16_t> &pixels);
    // Monochrome: page p, column x -> byte (bit 0 the top row).
    std::vector<uint8_t> Pages() const;
    void SetPages(const std::vector<uint8_t> &bytes);
    uint8_t Backlight() const;
    void SetBacklight(uint8_t on);

    // What arrived, as values.
    QList<int> BacklightLog() const;   // every CB value
    QByteArray AnimationLog() const;   // 's' and 'r' of g
    QList<int> KeyboardLog() const;    // IKE value, IKR value, ...
    QList<int> ModeLog() const;        // the MD values

    // ---- faults
    int mvAnswer = 3;             // the M?V value
    bool backlightSilent = false; // C?B unanswered
    int nackAtLine = -1;          // DNW/DNw for this cursor row answer NACK
    int silentAtLine = -1;        // DNr/DNR for this row unanswered
    int overlongAtLine = -1;      // DNr reports MaxCodedLineBytes(n) + 1 bytes
    int shortAtLine = -1;         // DNr codes n - 1 pixels
    int longAtLine = -1;          // DNr codes n + 1 pixels
    bool refuseBaudRate = false;  // IB answers NACK
    // Called (on the link's thread) after a line request for row y was
    // answered.
    std::function<void(int y)> onLineWritten;

private:
    QByteArray AnswerLocked(const QByteArray &body, bool &handled, int &lineRow);
    uint16_t &At(int x, int y) { return frame_[size_t(y) * size_t(width_) + size_t(x)]; }
    bool WriteLine(const std::vector<uint16_t> &pixels, int count);

    mutable std::mutex mutex_;
    int width_;
    int height_;
    bool colour_;
    std::vector<uint16_t> frame_;
    std::vector<uint8_t> pages_;
    uint16_t colourValue_ = 0;
    int cursorX_ = 0;
    int cursorY_ = 0;
    int page_ = 0;
    int column_ = 0;
    uint8_t backlight_ = 1;
    QList<int> backlightLog_;
    QByteArray animationLog_;
    QList<int> keyboardLog_;
    QList<int> modeLog_;
};

} // namespace vylatest
