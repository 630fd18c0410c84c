// Handlers of the text commands, the text streams (DT, DU, C?T, C?U and
// terminal mode) and terminal mode's flow control.
#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>

namespace simfw {

// Runs one text command. The arguments are read from argSlots and a name from textBuffer. It
// returns 0, an error number, or kOtherGroup for any handler this switch does not handle.
uint16_t TFirmware::CallTextHandler(THandler handler)
{
    TDrawingAttributes &a = display.Attributes();
    TTextState &s = a.text;
    const uint32_t *arg = argSlots;
    const char *name = reinterpret_cast<const char *>(textBuffer);
    // Each on/off command accepts only 0 or 1. A larger argument gives 1004 and leaves the target
    // unchanged.
    auto flag = [&](bool &target) -> uint16_t {
        if (arg[0] > 1)
            return 1004;
        target = arg[0] != 0;
        return 0;
    };
    switch (handler) {
    case THandler::TextBold:
        return flag(s.bold);
    case THandler::TextInverse:
        return flag(a.inverse);
    case THandler::TextTransparent:
        return flag(s.transparent);
    case THandler::TextUnderline:
        return flag(s.underline);
    case THandler::TextNoSpacing:
        return flag(s.noSpacing);
    case THandler::TextLineFeedAfterCr:
        return flag(s.lineFeedAfterCr);
    case THandler::TextSpacing:
        return text.SetCharacterSpacing(arg[0], arg[1]);
    case THandler::TextUnderlineOffset:
        // Only the low byte counts, read as signed: an argument of 255 becomes -1, and 0x1FE
        // becomes -2.
        s.underlineOffset = int8_t(uint8_t(arg[0]));
        return 0;
    case THandler::TextTabWidth:
        // The tab width must be 1 to 16; anything else gives 1005, not the 1004 of the on/off
        // commands.
        if (arg[0] < 1 || arg[0] > 16)
            return 1005;
        s.tabWidth = uint8_t(arg[0]);
        return 0;
    case THandler::TextWrapScroll:
        // Both values are checked before either is stored, so one bad value changes neither
        // setting.
        if (arg[0] > 1 || arg[1] > 1)
            return 1004;
        s.wrap = arg[0] != 0;
        s.scroll = arg[1] != 0;
        return 0;
    case THandler::TextZoom:
        return text.SetZoom(arg[0]);
    case THandler::TextOrientation:
        return text.SetTextOrientation(arg[0]);
    case THandler::TextWrite:
        // Only the stream is opened here. The characters come later through TextStreamByte, and
        // the ack waits for the ending NUL.
        EnterTextStream(9);
        return 0;
    case THandler::TextWriteUnicode:
        EnterTextStream(10);
        return 0;
    case THandler::FontSelect: {
        const uint16_t reference = uint16_t(arg[0]);
        // The name is passed only when the reference is Named; every other reference resolves with
        // an empty name.
        const uint16_t position = items.ResolveItem(TItemAddressing::Fonts, reference,
                                                    reference == TItemAddressing::Named ? name : "",
                                                    items.UsesLookup(TItemAddressing::Fonts), true);
        // An unknown font is 1009 whatever font is current.
        if (position == TItemAddressing::NotFound)
            return 1009;
        return text.SelectFont(position);
    }
    case THandler::MessageWrite:
    case THandler::MessageExtent: {
        const uint16_t reference = uint16_t(arg[0]);
        const uint16_t position = items.ResolveItem(TItemAddressing::Messages, reference,
                                                    reference == TItemAddressing::Named ? name : "",
                                                    items.UsesLookup(TItemAddressing::Messages), true);
        if (position == TItemAddressing::NotFound)
            return 1010;
        if (handler == THandler::MessageWrite)
            return text.OutputMessage(position, 0);
        return text.MeasureMessage(position);
    }
    case THandler::TextBox:
        // Width and height are scaled to display units and clamped to 32 bits before the box is
        // set.
        return text.SetTextBox(arg[0], uint32_t(std::min<uint64_t>(display.ScaleX(arg[1]), 0xFFFFFFFF)),
                               uint32_t(std::min<uint64_t>(display.ScaleY(arg[2]), 0xFFFFFFFF)));
    case THandler::TextExtent:
        // Measuring is begun before the stream opens, so every byte of stream 7 or 11 is laid out,
        // not drawn.
        text.BeginMeasure();
        EnterTextStream(7);
        return 0;
    case THandler::TextExtentUnicode:
        text.BeginMeasure();
        text.SetUnicode(true);
        EnterTextStream(11);
        return 0;
    case THandler::TextEscapes:
        return text.SetEscapes(arg[0]);
    case THandler::TerminalEnter:
        text.EnterTerminalMode();
        transparent = true;
        flowByte = 0;
        xoffSent = false;
        // The ack is sent here because EnterTextStream turns the automatic ack off. With
        // transparent set, a NUL byte is drawn as a character instead of ending the stream.
        SendAck();
        EnterTextStream(9);
        return 0;
    case THandler::TerminalFlowControl:
        if (arg[0] > 1)
            return 1004;
        xonXoff = arg[0] != 0;
        // Any XON or XOFF still waiting in flowByte is dropped when flow control is switched.
        flowByte = 0;
        return 0;
    default:
        return kOtherGroup;
    }
}

// The stream number decides how TextStreamByte reads bytes. It is 7 for UTF-8 measuring, 9 for
// byte text, 10 for two-byte codes and 11 for two-byte measuring. A half code or partial UTF-8
// sequence left from an earlier stream is discarded.
void TFirmware::EnterTextStream(int number)
{
    autoAck = false;
    streamMode = true;
    streamNumber = number;
    streamHighPending = false;
    text.ResetUtf8();
}

void TFirmware::TextStreamByte(uint8_t byte)
{
    uint32_t code = byte;
    // Two-byte streams send the high byte first: 0x00 then 0x41 gives 0x0041.
    if (streamNumber == 10 || streamNumber == 11) {
        if (!streamHighPending) {
            streamHighByte = byte;
            streamHighPending = true;
            return;
        }
        streamHighPending = false;
        code = uint32_t(streamHighByte) << 8 | byte;
    } else if (streamNumber == 7) {
        // A partial UTF-8 sequence returns until its last byte completes the code; stream 9 uses
        // each byte as it is.
        if (!text.DecodeUtf8Byte(byte, code))
            return;
    }
    const bool measure = streamNumber == 7 || streamNumber == 11;
    // Code 0 always ends a measuring stream; a drawing stream ends on it only outside terminal
    // mode's transparent state.
    if (code == 0 && (measure || !transparent)) {
        streamMode = false;
        if (measure) {
            text.EndMeasure(true);
            return;
        }
        // An active text box is drawn only now: a final 0 is laid out and then the whole box is
        // output.
        if (text.TextBoxActive()) {
            text.BeginOutput();
            text.LayOutCharacter(0);
            text.DrawTextBox();
            text.EndOutput();
        }
        SendAck();
        return;
    }
    if (measure)
        text.LayOutCharacter(code);
    else
        text.StreamCharacter(code);
}

void TFirmware::CheckFlowControl()
{
    // The queued byte is placed in flowByte here, not sent. The ring count is read under
    // commandMutex, the lock every ring access takes.
    if (!transparent || !xonXoff)
        return;
    uint32_t count;
    {
        std::lock_guard<std::mutex> lock(commandMutex);
        count = commandRing.Count();
    }
    // XOFF (0x13) is queued above half the ring, and XON (0x11) below a quarter. The gap between
    // them keeps the two from alternating on every byte.
    if (!xoffSent && count > kCommandRingSize / 2) {
        flowByte = 0x13;
        xoffSent = true;
    } else if (xoffSent && count < kCommandRingSize / 4 && (currentInterface == 1 || currentInterface == 2)) {
        flowByte = 0x11;
        xoffSent = false;
    }
}

} // namespace simfw
