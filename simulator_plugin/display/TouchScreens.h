#pragma once
// The built-in screens of the touch layer: the touch test screen (the
// resistive verification or the PCAP configuration test) on which every
// finger leaves a coloured marker, and the two target screens of the
// calibration. They use the look of the information screen and draw on the
// display buffer's full-screen viewport, on the firmware thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace simfw {

class TFirmware;

// The centred message of the test screen.
std::string TouchTestMessage(bool touchMounted, bool calibrated, bool pcap, uint32_t fingers);
// The title, then for PCAP the threshold, gain, offset (EEPROM bytes 5..7)
// and finger lines.
std::vector<std::string> TouchTestLines(bool pcap, const uint8_t *eeprom, uint32_t fingers);

class TTouchScreens {
public:
    static constexpr int kFingers = 5;
    static constexpr uint16_t kNoPosition = 0xFFFF;
    static constexpr uint32_t kEraseColour = 0xB7FEFF;

    explicit TTouchScreens(TFirmware &firmware);

    // At a cold start: the marker scale from the panel's pixels per
    // centimetre, the first-touch and multi-finger flags cleared.
    void ResetTouchMarkers();
    void ShowTouchTest(bool calibrated, uint32_t fingers);
    // One touch event on the test screen ('k': the finger was lifted).
    void ShowFingerMarker(uint32_t event, uint8_t finger, uint16_t x, uint16_t y);
    void DrawFingerMarker(uint8_t finger, uint16_t x, uint16_t y, bool erase);
    void DrawCross(int32_t x, int32_t y);
    void ShowTouchCursor1();
    void ShowTouchCursor2();

    // Test window: the tests look inside through these; the program does not call them.
    uint8_t MarkerScale() const { return scale; }
    uint16_t FingerX(int finger) const { return finger >= 0 && finger < kFingers ? fingerX[finger] : kNoPosition; }

    static uint32_t FingerColour(int finger);

private:
    bool HostTouchFlag() const;
    void DrawLine(int32_t x, int32_t y, const std::string &text);
    // The display buffer made drawing and visible screen, its full-screen
    // viewport current.
    void SelectDisplayViewport();
    // Calibration cross positions.
    int32_t CrossX() const;
    int32_t CrossY() const;

    TFirmware &fw;
    uint8_t scale = 40;
    bool firstTouch = false;
    bool multiFinger = false;
    uint16_t fingerX[kFingers];
    uint16_t fingerY[kFingers];
};

} // namespace simfw
