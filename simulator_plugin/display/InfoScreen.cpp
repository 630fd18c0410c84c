// The controller information screen of a simulator without a project.
#include "simulator_plugin/display/Text.h"

#include "simulator_plugin/display/Colour.h"
#include "simulator_plugin/display/PanelTable.h"
#include "simulator_plugin/firmware/Firmware.h"
#include "simulator_plugin/firmware/Utilities.h"

#include <cstring>

namespace simfw {

// Builds the title from the panel name. The first 'x' in the name becomes 'T' when touchKind is 1
// and is removed for any other kind, so "AxB" gives "ATB" or "AB". Only the first 'x' changes, and
// a null name counts as empty.
std::string InfoScreenTitle(const char *prefix, const char *panelName, int touchKind)
{
    std::string name(panelName != nullptr ? panelName : "");
    const size_t x = name.find('x');
    if (x != std::string::npos) {
        if (touchKind == 1)
            name[x] = 'T';
        else
            name.erase(x, 1);
    }
    return std::string(prefix) + name;
}

void TText::DrawInfoLine(int32_t x, int32_t y, const std::string &text)
{
    TDisplayModel &d = Display();
    // A line whose place lies outside the area is left out.
    if (x < 0 || y < 0 || x >= d.AreaWidth() || y >= d.AreaHeight())
        return;
    d.Attributes().cursorX = uint16_t(x);
    d.Attributes().cursorY = uint16_t(y);
    State().overflow = false;
    // A line outputs at most its first 100 characters.
    const size_t n = std::min<size_t>(text.size(), 100);
    for (size_t i = 0; i < n; ++i)
        OutputCharacter(uint8_t(text[i]));
}

void TText::ShowControllerInfo(bool erased)
{
    TDisplayModel &d = Display();
    uint8_t record[kPanelRecordSize];
    // When the build has no record for the panel type, nothing is drawn. BeginDraw has not been
    // called yet, so nothing needs to be closed.
    if (!LookUpPanel(firmware.Model(), firmware.panelType, firmware.Eeprom(), record))
        return;
    // The same kind `?TM` answers the host with.
    const int touchKind = firmware.TouchType();
    // The 16 name bytes are copied into a buffer with a seventeenth zero byte, so the name is
    // terminated even if all 16 bytes are used.
    char name[17] = {};
    std::memcpy(name, record + panel::Name, 16);

    d.BeginDraw();
    d.SelectDrawingScreen(TDisplayModel::kScreenLetter);
    d.SelectVisibleScreen(TDisplayModel::kScreenLetter);
    d.SelectViewport(0, TDisplayModel::kSelectInternal);
    if (stopScreenSlotsHook)
        stopScreenSlotsHook();
    // The screen's look is its own: what the host set stays, apart from the
    // built-in font, which is current afterwards.
    TDrawingAttributes &a = d.Attributes();
    // These are copies of the attributes and of the three message settings. They are written back
    // after the message, so the screen's own defaults do not outlast it.
    const TDrawingAttributes keep = a;
    const uint8_t keepText = messageTextFlags, keepShape = messageShapeFlags, keepPosition = messagePosition;
    SetBuiltInScreenDefaults();
    a.cursorX = a.cursorY = 0;
    // The background: black at the top and bottom, cyan in the middle.
    TShapes &shapes = firmware.Shapes();
    shapes.SetFillGradient(3, 0, 0x000000, 0x00FFFF);
    shapes.FillArea(0, 0);
    a.foreground = ConvertColour(0xFFFFFFu);
    TTextState &s = State();
    s.underline = true;
    s.bold = true;
    // Areas up to 240 pixels wide use the shorter labels.
    const bool narrow = d.AreaWidth() < 241;
    DrawInfoLine(10, 10, InfoScreenTitle(narrow ? "Vyla " : "Vyla Panel ", name, touchKind));
    s.underline = false;
    s.bold = false;
    DrawInfoLine(10, 50, std::string("Controller: ") + firmware.Model().modelName);
    DrawInfoLine(10, 74, std::string(narrow ? "Resolution: " : "LCD Resolution: ") + DecimalText(d.AreaWidth())
                             + "x" + DecimalText(d.AreaHeight()));
    static const char *const touchNames[] = {"none", "resistive", "PCAP"};
    // touchNames has entries only for touch kinds 0, 1 and 2.
    DrawInfoLine(10, 98, std::string(narrow ? "Touch: " : "Touchscreen: ") + touchNames[touchKind]);
    // y holds the last line drawn. The screen count line appears only when there are screens, and
    // it moves the two size lines down by 24.
    int32_t y = 98;
    if (d.ScreenCount() > 0) {
        y = 122;
        DrawInfoLine(10, y, "Number of Screens: " + DecimalText(d.ScreenCount()));
    }
    DrawInfoLine(10, y + 24, std::string("Flash Size: ") + (firmware.Model().flashSizeText ? firmware.Model().flashSizeText : "0") + std::string(" MByte"));
    DrawInfoLine(10, y + 48, "EEPROM Size: 4016 Byte");

    const char *message = erased ? "Flash erased!" : "Flash is empty!";
    // The message goes below the info lines. If the cursor plus 1.5 font heights is still above
    // half the area height, the built-in message is used. Otherwise a message box is placed one
    // font height below the cursor, limited to the last row. Example: font height 16, cursor 170
    // and area height 272 give 194, which is not below 136, so the box starts at y 186.
    if (int64_t(FontHeight()) * 3 / 2 + a.cursorY < d.AreaHeight() / 2) {
        ShowBuiltInMessage(message, false);
    } else {
        SetBuiltInScreenDefaults();
        const int64_t below = int64_t(a.cursorY) + FontHeight();
        a.cursorX = 0;
        a.cursorY = uint16_t(std::min<int64_t>(below, std::max<int64_t>(d.AreaHeight() - 1, 0)));
        messagePosition = 6;
        ShowMessageBox(message);
    }
    a = keep;
    messageTextFlags = keepText;
    messageShapeFlags = keepShape;
    messagePosition = keepPosition;
    // Afterwards the built-in font is current and the cursor is at the origin, whatever the saved
    // attributes held.
    SelectBuiltInFont();
    a.cursorX = a.cursorY = 0;
    d.EndDraw();
}

} // namespace simfw
