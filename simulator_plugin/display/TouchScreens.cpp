/*
 * Draws the touch layer's built-in screens: the touch test screen and the two calibration target
 * screens. ShowTouchTest paints the gradient background, the centred message and the title lines,
 * then clears every stored finger position and arms firstTouch. Each later ShowFingerMarker call
 * wipes the screen on the first touch, erases the finger's old marker, repairs neighbours the
 * erase cut into, and draws the new one. The marker scale set by ResetTouchMarkers sizes the
 * circle, its pen thickness, the cross arms and the digit offset. ShowTouchCursor1 and
 * ShowTouchCursor2 place a cross near the top-left and bottom-right corners, each with a message
 * box beside it.
 */
#include "simulator_plugin/display/TouchScreens.h"

#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/firmware/Firmware.h"
#include "simulator_plugin/firmware/Utilities.h"

#include <algorithm>
#include <mutex>

namespace simfw {

namespace {
// One marker colour per finger index.
constexpr uint32_t kMarkerColours[TTouchScreens::kFingers] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF};
} // namespace

// The checks run in order, so an unmounted panel wins over a missing calibration. Example: 1 gives
// "...with 1 finger", 5 gives "...with up to 5 fingers".
std::string TouchTestMessage(bool touchMounted, bool calibrated, bool pcap, uint32_t fingers)
{
    if (!touchMounted)
        return "Touch panel not mounted!";
    if (!calibrated)
        return "Touch panel not calibrated!";
    if (!pcap)
        return "Touch at any position";
    const bool several = fingers >= 2;
    return std::string("Touch at any position with ") + (several ? "up to " : "") + DecimalText(fingers) + " finger"
           + (several ? "s" : "");
}

// A null EEPROM pointer reports 0 for threshold, gain and offset.
std::vector<std::string> TouchTestLines(bool pcap, const uint8_t *eeprom, uint32_t fingers)
{
    if (!pcap)
        return {"Resistive Touch Screen Verification"};
    const uint32_t threshold = eeprom != nullptr ? eeprom[5] : 0;
    const uint32_t gain = eeprom != nullptr ? eeprom[6] : 0;
    const uint32_t offset = eeprom != nullptr ? eeprom[7] : 0;
    return {"PCAP Touch Screen Configuration Test", "Threshold: " + DecimalText(threshold), "Gain: " + DecimalText(gain),
            "Offset: " + DecimalText(offset), "Fingers: " + DecimalText(fingers)};
}

TTouchScreens::TTouchScreens(TFirmware &firmware) : fw(firmware)
{
    std::fill(std::begin(fingerX), std::end(fingerX), kNoPosition);
    std::fill(std::begin(fingerY), std::end(fingerY), kNoPosition);
}

uint32_t TTouchScreens::FingerColour(int finger)
{
    // An index out of range gets the first finger's colour instead of reading past the table.
    return finger >= 0 && finger < kFingers ? kMarkerColours[finger] : kMarkerColours[0];
}

bool TTouchScreens::HostTouchFlag() const
{
    // panelInfo is read under panelMutex, the lock guarding it.
    std::lock_guard<std::mutex> lock(fw.panelMutex);
    return (fw.panelInfo[1] & 0x01) != 0;
}

void TTouchScreens::ResetTouchMarkers()
{
    // A scale of 0 would give the pen no thickness, one above 255 would
    // wrap: the marker stays between a millimetre and a few centimetres.
    scale = uint8_t(std::clamp<uint32_t>(fw.Display().PixelsPerCm(), 10, 255));
    firstTouch = false;
    multiFinger = false;
}

void TTouchScreens::SelectDisplayViewport()
{
    TDisplayModel &d = fw.Display();
    d.SelectDrawingScreen(TDisplayModel::kScreenLetter);
    d.SelectVisibleScreen(TDisplayModel::kScreenLetter);
    d.SelectViewport(0, TDisplayModel::kSelectInternal);
}

void TTouchScreens::DrawLine(int32_t x, int32_t y, const std::string &text)
{
    TDisplayModel &d = fw.Display();
    // Lines that start beyond the area are skipped whole.
    if (x >= d.AreaWidth() || y >= d.AreaHeight())
        return;
    d.Attributes().cursorX = uint16_t(x);
    d.Attributes().cursorY = uint16_t(y);
    d.Attributes().text.overflow = false;
    for (char c : text)
        fw.Text().OutputCharacter(uint8_t(c));
}

// Selects the display buffer's full viewport and stops the screen slots hook. It paints the
// gradient, shows the centred message, then draws the bold underlined title and the plain lines
// beneath it.
void TTouchScreens::ShowTouchTest(bool calibrated, uint32_t fingers)
{
    TDisplayModel &d = fw.Display();
    TText &text = fw.Text();
    const bool pcap = fw.Touch().Capacitive();
    d.BeginDraw();
    SelectDisplayViewport();
    if (text.stopScreenSlotsHook)
        text.stopScreenSlotsHook();
    TDrawingAttributes &a = d.Attributes();
    a.cursorX = a.cursorY = 0;
    // The background of the built-in screens: black at the top and the
    // bottom, cyan in the middle.
    fw.Shapes().SetFillGradient(3, 0, 0x000000, 0x00FFFF);
    fw.Shapes().FillArea(0, 0);
    text.ShowBuiltInMessage(TouchTestMessage(HostTouchFlag(), calibrated, pcap, fingers).c_str(), false);

    a.foreground = ConvertColour(0xFFFFFFu);
    TTextState &s = a.text;
    s.underline = true;
    s.bold = true;
    const std::vector<std::string> lines = TouchTestLines(pcap, fw.Eeprom(), fingers);
    // lines[0] always exists, since both forms of TouchTestLines start with a title.
    DrawLine(10, 10, lines[0]);
    s.underline = false;
    s.bold = false;
    for (size_t i = 1; i < lines.size(); ++i)
        DrawLine(10, int32_t(50 + 24 * (i - 1)), lines[i]);
    a.cursorX = a.cursorY = 0;

    // Forgets every marker and arms firstTouch, so the first event wipes this screen before
    // drawing.
    std::fill(std::begin(fingerX), std::end(fingerX), kNoPosition);
    std::fill(std::begin(fingerY), std::end(fingerY), kNoPosition);
    firstTouch = true;
    multiFinger = fingers >= 2;
    d.EndDraw();
}

void TTouchScreens::ShowFingerMarker(uint32_t event, uint8_t finger, uint16_t x, uint16_t y)
{
    // Finger indexes of kFingers or more are ignored.
    if (finger >= kFingers)
        return;
    TDisplayModel &d = fw.Display();
    d.BeginDraw();
    if (firstTouch) {
        // The first touch wipes the whole screen to the erase colour, the same colour used to
        // erase markers.
        d.Attributes().background = ConvertColour(kEraseColour);
        d.ClearWindow();
        firstTouch = false;
    }
    if (fingerX[finger] != kNoPosition) {
        const int32_t ox = fingerX[finger], oy = fingerY[finger];
        DrawFingerMarker(finger, uint16_t(ox), uint16_t(oy), true);
        // Erasing may have cut into a neighbour's marker.
        const int32_t reach = 2 * int32_t(scale);
        for (uint8_t other = 0; other < kFingers; ++other) {
            if (other == finger || fingerX[other] == kNoPosition)
                continue;
            if (std::abs(int32_t(fingerX[other]) - ox) <= reach && std::abs(int32_t(fingerY[other]) - oy) <= reach)
                DrawFingerMarker(other, fingerX[other], fingerY[other], false);
        }
    }
    // A lift only forgets the position; any other event draws the marker and stores the new
    // position.
    if (event == 'k') {
        fingerX[finger] = fingerY[finger] = kNoPosition;
    } else {
        DrawFingerMarker(finger, x, y, false);
        fingerX[finger] = x;
        fingerY[finger] = y;
    }
    d.EndDraw();
}

void TTouchScreens::DrawFingerMarker(uint8_t finger, uint16_t x, uint16_t y, bool erase)
{
    TDisplayModel &d = fw.Display();
    TDrawingAttributes &a = d.Attributes();
    const uint16_t colour = ConvertColour(erase ? kEraseColour : FingerColour(finger));
    d.BeginDraw();
    a.border = a.foreground = colour;
    a.cursorX = x;
    a.cursorY = y;
    // Example: scale 40 gives pen thickness 4, unless kMaxPenThickness is lower.
    a.penThickness = uint8_t(std::min<uint32_t>(scale / 10, kMaxPenThickness));
    fw.Shapes().DrawCircleShapePixels(0, scale);
    DrawCross(x, y);
    if (multiFinger) {
        // The finger digit goes up and left of the centre by scale + 5; offsets below 5 snap to 0.
        const int32_t dx = int32_t(x) - scale - 5, dy = int32_t(y) - scale - 5;
        a.text.bold = true;
        a.text.overflow = false;
        a.cursorX = uint16_t(dx < 5 ? 0 : dx);
        a.cursorY = uint16_t(dy < 5 ? 0 : dy);
        fw.Text().OutputCharacter(uint32_t('0' + finger));
        a.text.bold = false;
    }
    a.cursorX = x;
    a.cursorY = y;
    d.EndDraw();
}

// Arms are scale/10 pixels, clipped to the area. Example: scale 40 with the cross at (5, 5) spans
// x 1 to 9.
void TTouchScreens::DrawCross(int32_t x, int32_t y)
{
    TDisplayModel &d = fw.Display();
    TDrawingAttributes &a = d.Attributes();
    a.penThickness = 1;
    const int32_t arm = scale / 10;
    const int32_t right = std::min<int32_t>(x + arm, int32_t(d.AreaWidth()) - 1);
    const int32_t bottom = std::min<int32_t>(y + arm, int32_t(d.AreaHeight()) - 1);
    d.BeginDraw();
    fw.Shapes().DrawPenLine(std::max(0, x - arm), y, right, y, 255, a.foreground);
    fw.Shapes().DrawPenLine(x, std::max(0, y - arm), x, bottom, 255, a.foreground);
    d.EndDraw();
}

// The cross sits a twentieth of the area in from the edge, e.g. 16 pixels on a 320-wide area.
int32_t TTouchScreens::CrossX() const { return fw.Display().AreaWidth() / 20; }
int32_t TTouchScreens::CrossY() const { return fw.Display().AreaHeight() / 20; }

void TTouchScreens::ShowTouchCursor1()
{
    TDisplayModel &d = fw.Display();
    TText &text = fw.Text();
    d.BeginDraw();
    SelectDisplayViewport();
    text.SetBuiltInScreenDefaults();
    d.ClearWindow();
    const int32_t cx = CrossX(), cy = CrossY();
    DrawCross(cx, cy);
    // The message box's top-left corner lands at twice the cross offset, because messagePosition 2
    // anchors the box there.
    d.Attributes().cursorX = uint16_t(2 * cx);
    d.Attributes().cursorY = uint16_t(2 * cy);
    text.messagePosition = 2;
    text.ShowMessageBox("Touch cursor");
    d.EndDraw();
}

void TTouchScreens::ShowTouchCursor2()
{
    TDisplayModel &d = fw.Display();
    TText &text = fw.Text();
    d.BeginDraw();
    text.SetBuiltInScreenDefaults();
    d.ClearWindow();
    const int32_t w = d.AreaWidth(), h = d.AreaHeight();
    const int32_t cx = CrossX(), cy = CrossY();
    // Mirrors the first cross into the bottom-right. Example on 320x240: cross at (303, 227), box
    // bottom-right corner at (288, 216) through messagePosition 3.
    DrawCross(w - cx - 1, h - cy - 1);
    d.Attributes().cursorX = uint16_t(std::max(0, w - 2 * cx));
    d.Attributes().cursorY = uint16_t(std::max(0, h - 2 * cy));
    text.messagePosition = 3;
    text.ShowMessageBox("Touch cursor");
    d.EndDraw();
}

} // namespace simfw
