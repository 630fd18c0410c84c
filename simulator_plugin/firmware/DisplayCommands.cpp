// Handlers of the cursor, colour, pixel-area, viewport, screen, backlight,
// display-power and clock commands. Every check runs before anything
// changes, so a refused command leaves cursor, colours and pixels alone.
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>

namespace simfw {

namespace {
// Reads the low 16 bits of a slot as a signed value, so 0xFFFE gives -2.
int32_t Signed16(uint32_t slot) { return int16_t(uint16_t(slot)); }
} // namespace

// Runs one display-group handler on the arguments in argSlots. It returns 0 on success, an error
// number when the command is refused, or kOtherGroup for any handler this switch does not list.
// Coordinates are scaled to pixels before they are checked against the area.
uint16_t TFirmware::CallDisplayHandler(THandler handler)
{
    TDisplayModel &d = display;
    TDrawingAttributes &a = d.Attributes();
    const uint32_t *arg = argSlots;
    // The third letter of the row's pattern picks the variant for handlers shared by several rows,
    // such as the colour target or the scroll direction.
    const uint8_t third = table[currentRow].pattern[2];
    const uint64_t areaW = d.AreaWidth(), areaH = d.AreaHeight();

    switch (handler) {
    // ------------------------------------------------- cursor and scaling
    case THandler::CursorX: {
        const uint64_t x = d.ScaleX(arg[0]);
        // The scaled X must lie strictly inside the area, so a value equal to the width is
        // refused.
        if (x >= areaW)
            return 1002;
        a.cursorX = uint16_t(x);
        return 0;
    }
    case THandler::CursorY: {
        const uint64_t y = d.ScaleY(arg[0]);
        if (y >= areaH)
            return 1003;
        a.cursorY = uint16_t(y);
        return 0;
    }
    case THandler::CursorXY: {
        const uint64_t x = d.ScaleX(arg[0]), y = d.ScaleY(arg[1]);
        if (x >= areaW)
            return 1002;
        if (y >= areaH)
            return 1003;
        a.cursorX = uint16_t(x);
        a.cursorY = uint16_t(y);
        return 0;
    }
    case THandler::CursorMoveX:
    case THandler::CursorMoveY:
    case THandler::CursorMoveXY: {
        const bool moveX = handler != THandler::CursorMoveY;
        const bool moveY = handler != THandler::CursorMoveX;
        // Deltas are signed 16-bit values, scaled and added in 64 bits so a negative result can be
        // caught. For CursorMoveY the single delta is in slot 0.
        const int64_t x = a.cursorX + (moveX ? d.ScaleSignedX(Signed16(arg[0])) : 0);
        const int64_t y = a.cursorY + (moveY ? d.ScaleSignedY(Signed16(arg[moveX ? 1 : 0])) : 0);
        // Both checks run before either coordinate changes, so a refused move leaves the cursor
        // where it was.
        if (x < 0 || x >= int64_t(areaW))
            return 1002;
        if (y < 0 || y >= int64_t(areaH))
            return 1003;
        a.cursorX = uint16_t(x);
        a.cursorY = uint16_t(y);
        return 0;
    }
    case THandler::CursorRow:
        // Rows are 8 pixels high and are refused while scaling is active. Row 3 puts the cursor at
        // y 24.
        if (d.ScalingActive())
            return 1059;
        if (uint64_t(arg[0]) * 8 >= areaH)
            return 1005;
        a.cursorY = uint16_t(arg[0] * 8);
        return 0;
    case THandler::DisplayQueryCursor:
        // The cursor is converted back to command units and clamped to 0xFFFF so each value fits
        // one word.
        QueueTwoWords(uint16_t(std::min<uint64_t>(d.UnscaleX(a.cursorX), 0xFFFF)),
                      uint16_t(std::min<uint64_t>(d.UnscaleY(a.cursorY), 0xFFFF)));
        return 0;
    case THandler::DisplayQuerySize:
        // Answers the display's full size, not the current area's.
        QueueTwoWords(displayWidth, displayHeight);
        return 0;
    case THandler::CursorScaling:
        return d.SetScaling(third == 'C', arg[0], arg[1]);
    case THandler::CursorSave:
        return d.SaveCursor(arg[0]);
    case THandler::CursorRestore:
        return d.RestoreCursor(arg[0]);

    // ------------------------------------------------------------ colours
    case THandler::DisplayColour: {
        const uint16_t colour = ConvertColour(uint8_t(arg[0]), uint8_t(arg[1]), uint8_t(arg[2]));
        // Letters F, B and R set the foreground, background and border. Any other letter sets the
        // shadow colour.
        if (third == 'F')
            a.foreground = colour;
        else if (third == 'B')
            a.background = colour;
        else if (third == 'R')
            a.border = colour;
        else
            a.shadow = colour;
        return 0;
    }
    case THandler::DisplayBlend:
        a.blendWeight = uint8_t(arg[0]);
        return 0;
    case THandler::DisplayAdjustValue: {
        const int32_t value = Signed16(arg[0]);
        // The range is checked on the sign-extended value, so slot 0xFF01 (-255) passes and 0x0100
        // (256) fails.
        if (value < -255 || value > 255)
            return 1005;
        TEffectValues &e = d.Effects();
        (third == 'B' ? e.brightness : third == 'C' ? e.contrast : third == 'H' ? e.hue : e.saturation) = value;
        return 0;
    }
    case THandler::DisplayLineStyle:
        if (arg[0] == 0)
            return 1006;
        a.lineStyle = uint8_t(arg[0]);
        return 0;

    // --------------------------------------------------------- pixel areas
    case THandler::DisplayErase:
        // Every pixel change in this switch sits between BeginDraw and EndDraw.
        d.BeginDraw();
        d.ClearWindow();
        d.EndDraw();
        return 0;
    case THandler::DisplayEraseArea:
    case THandler::DisplayInvertArea:
    case THandler::DisplayAdjustArea: {
        const bool adjust = handler == THandler::DisplayAdjustArea;
        // Adjust carries its effect in slot 0, so its width and height sit one slot later.
        const uint64_t w = d.ScaleX(arg[adjust ? 1 : 0]), h = d.ScaleY(arg[adjust ? 2 : 1]);
        const bool erase = handler == THandler::DisplayEraseArea;
        // For an oversize width or height, erase answers 1002 or 1003, while invert and adjust
        // answer 1007 or 1008.
        if (w > areaW)
            return erase ? 1002 : 1007;
        if (h > areaH)
            return erase ? 1003 : 1008;
        // 0 reaches the area's edge.
        const uint32_t cw = uint32_t(w != 0 ? w : areaW - std::min<uint64_t>(a.cursorX, areaW));
        const uint32_t ch = uint32_t(h != 0 ? h : areaH - std::min<uint64_t>(a.cursorY, areaH));
        d.BeginDraw();
        if (erase)
            d.ClearArea(cw, ch);
        else
            d.AdjustArea(adjust ? uint8_t(arg[0]) : uint8_t(kEffectInvert), cw, ch);
        d.EndDraw();
        return 0;
    }
    case THandler::DisplayInvert:
    case THandler::DisplayAdjust:
        d.BeginDraw();
        d.AdjustRect(handler == THandler::DisplayInvert ? uint8_t(kEffectInvert) : uint8_t(arg[0]), 0, 0, areaW, areaH);
        d.EndDraw();
        return 0;
    case THandler::DisplayDot:
    case THandler::DisplayDotAt:
    case THandler::DisplayDotColour:
    case THandler::DisplayDotColourAt: {
        const bool at = handler == THandler::DisplayDotAt || handler == THandler::DisplayDotColourAt;
        // A dot without coordinates goes at the cursor. With coordinates, the colour arguments
        // start at slot 2.
        uint64_t x = a.cursorX, y = a.cursorY;
        if (at) {
            x = d.ScaleX(arg[0]);
            y = d.ScaleY(arg[1]);
        }
        if (x >= areaW)
            return 1002;
        if (y >= areaH)
            return 1003;
        const uint32_t *c = arg + (at ? 2 : 0);
        uint16_t colour;
        if (handler == THandler::DisplayDot || handler == THandler::DisplayDotAt) {
            if (c[0] > 1)
                return 1004;
            // Value 0 picks the foreground and 1 the background, and the two swap while inverse is
            // set.
            colour = (c[0] == 0) != a.inverse ? a.foreground : a.background;
        } else {
            colour = ConvertColour(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
        }
        // The dot's position becomes the new cursor.
        a.cursorX = uint16_t(x);
        a.cursorY = uint16_t(y);
        d.BeginDraw();
        d.PlotPixel(int32_t(x), int32_t(y), colour);
        d.EndDraw();
        return 0;
    }
    case THandler::DisplayScroll: {
        const bool vertical = third == 'U' || third == 'D';
        // Up and down scroll by a scaled Y count, left and right by a scaled X count. The amount
        // must be at least 1 and less than the area's extent on that axis.
        const uint64_t n = vertical ? d.ScaleY(arg[0]) : d.ScaleX(arg[0]);
        if (n == 0)
            return 1006;
        if (vertical ? n >= areaH : n >= areaW)
            return vertical ? 1008 : 1007;
        d.BeginDraw();
        // The direction codes are U 0, L 1, D 2, and 3 for any other letter.
        d.ScrollArea(third == 'U' ? 0 : third == 'L' ? 1 : third == 'D' ? 2 : 3, uint32_t(n));
        d.EndDraw();
        return 0;
    }

    // ---------------------------------------------------------- viewports
    case THandler::ViewportDefine:
        return d.DefineViewport(arg[0], arg[1], arg[2], arg[3]);
    case THandler::ViewportSelect:
        return d.SelectViewport(arg[0], TDisplayModel::kSelectCommand | TDisplayModel::kSelectSaveAttributes);
    case THandler::ViewportCopy: {
        d.BeginDraw();
        const uint16_t result = d.CopyViewport(arg[0], arg[1], arg[2], arg[3], arg[4]);
        d.EndDraw();
        return result;
    }

    // ------------------------------------------------------------ screens
    case THandler::ScreenDraw:
        return d.SelectDrawingScreen(arg[0]);
    case THandler::ScreenView:
        return d.SelectVisibleScreen(arg[0]);
    case THandler::ScreenSave:
    case THandler::ScreenCopy:
    case THandler::ScreenPaste:
    case THandler::ScreenInvert:
    case THandler::ScreenScroll:
    case THandler::ScreenCopyArea: {
        d.BeginDraw();
        uint16_t result;
        if (handler == THandler::ScreenSave)
            result = d.SaveScreen(arg[0]);
        else if (handler == THandler::ScreenCopy)
            result = d.CopyScreen(arg[0]);
        else if (handler == THandler::ScreenPaste)
            result = d.PasteScreen(arg[0]);
        else if (handler == THandler::ScreenInvert)
            result = d.InvertScreen(arg[0]);
        else if (handler == THandler::ScreenScroll)
            result = d.ScrollScreen(third == 'U' ? 0 : third == 'L' ? 1 : third == 'D' ? 2 : 3, arg[0], arg[1]);
        else
            result = d.CopyArea(arg[0], arg[1], arg[2], arg[3], arg[4]);
        d.EndDraw();
        return result;
    }
    case THandler::ScreenHeight:
        return d.ResizeScreenHeight(arg[0], arg[1]);
    case THandler::ScreenWidth:
        return d.ResizeScreenWidth(arg[0], arg[1]);
    case THandler::ScreenQueryDrawing:
    case THandler::ScreenQueryVisible:
        // ScreenStateAnswer fills 8 bytes of replyWork, and all 8 are queued as the answer.
        d.ScreenStateAnswer(handler == THandler::ScreenQueryVisible, replyWork.data());
        QueueBlock(replyWork.data(), 8);
        return 0;

    // ---------------------------------------------- backlight and power
    case THandler::BacklightMode:
        // Modes 0 to 3 pass through; SetMode treats 3 as a fade.
        if (arg[0] > 3)
            return 1005;
        backlight.SetMode(uint8_t(arg[0]));
        return 0;
    case THandler::BacklightBlink:
        // A zero period is refused because Tick reloads its down counter from this period, and 0
        // would stop blinking.
        if (arg[0] == 0)
            return 1006;
        backlight.SetBlinkPeriod(arg[0]);
        return 0;
    case THandler::BacklightLevel:
        // Levels 0 to 15 are the range that SetLevel's byte mapping covers.
        if (arg[0] > 15)
            return 1005;
        backlight.SetLevel(uint8_t(arg[0]));
        return 0;
    case THandler::BacklightByte:
        backlight.SetByte(uint8_t(arg[0]));
        return 0;
    case THandler::LcdGamma:
        backlight.SetGamma(uint8_t(arg[0]));
        return 0;
    case THandler::LcdContrast:
        backlight.SetContrast(uint8_t(arg[0]));
        return 0;
    case THandler::DisplayPower:
        if (arg[0] > 2)
            return 1001;
        // A power-on with the panel's wait answers when the wait is over.
        if (backlight.SetDisplayPower(uint8_t(arg[0])) && !macroRunning) {
            autoAck = false;
            powerAckHeld = true;
        }
        return 0;
    case THandler::QueryBacklightState:
        QueueByte(backlight.State());
        return 0;
    case THandler::QueryBacklightLevel:
        QueueByte(backlight.Level());
        return 0;
    case THandler::QueryBacklightByte:
        QueueByte(backlight.Value());
        return 0;
    case THandler::QueryGamma:
        QueueByte(backlight.Gamma());
        return 0;
    case THandler::QueryContrast:
        QueueByte(backlight.Contrast());
        return 0;

    // -------------------------------------------------------------- clock
    case THandler::ClockDate:
        // The clock's own result number is returned unchanged.
        return clock.SetDate(int(arg[0]), int(arg[1]), int(arg[2]), int(arg[3]));
    case THandler::ClockTime:
        return clock.SetTime(int(arg[0]), int(arg[1]), int(arg[2]));
    case THandler::QueryDate: {
        int year, month, day, weekday;
        clock.GetDate(year, month, day, weekday);
        // Each field is truncated to one byte before it is queued.
        replyWork[0] = uint8_t(year);
        replyWork[1] = uint8_t(month);
        replyWork[2] = uint8_t(day);
        replyWork[3] = uint8_t(weekday);
        QueueBlock(replyWork.data(), 4);
        return 0;
    }
    case THandler::QueryTime: {
        int hour, minute, second;
        clock.GetTime(hour, minute, second);
        replyWork[0] = uint8_t(hour);
        replyWork[1] = uint8_t(minute);
        replyWork[2] = uint8_t(second);
        QueueBlock(replyWork.data(), 3);
        return 0;
    }

    // ------------------------------------------------- pens, shapes, fills
    case THandler::PenThickness:
        return shapes.SetPenThickness(arg[0]);
    case THandler::PenCaps:
        return shapes.SetCapsStyle(arg[0]);
    case THandler::PenEnding:
        return shapes.SetEndingMode(arg[0]);
    case THandler::ShapeLine:
        return shapes.DrawLineTo(arg[0], arg[1]);
    case THandler::ShapeCircle:
        return shapes.DrawCircle(arg[0]);
    case THandler::ShapeCircleFilled:
        return shapes.DrawCircleShape(uint8_t(arg[0]), arg[1]);
    case THandler::ShapeBox:
        return shapes.DrawBox(uint8_t(arg[0]), arg[1], arg[2]);
    case THandler::ShapeEllipse:
        return shapes.DrawEllipse(uint8_t(arg[0]), arg[1], arg[2]);
    case THandler::ShapeShadowOffset:
        // Shadow offsets are read as signed bytes, so 0xFE gives -2.
        return shapes.SetShadowOffset(int8_t(uint8_t(arg[0])), int8_t(uint8_t(arg[1])));
    case THandler::ShapeCornerRadius:
        return shapes.SetCornerRadius(arg[0]);
    case THandler::FillColour:
        // Packs three byte slots into one value, so slots 0x12, 0x34 and 0x56 give 0x123456.
        shapes.SetFillColour(arg[0] << 16 | arg[1] << 8 | arg[2]);
        return 0;
    case THandler::FillGradient:
        return shapes.SetFillGradient(uint8_t(arg[0]), arg[1], arg[2] << 16 | arg[3] << 8 | arg[4],
                                      arg[5] << 16 | arg[6] << 8 | arg[7]);
    case THandler::FillDisplay:
        // Fills from the origin with a zero size, after moving the cursor there.
        a.cursorX = a.cursorY = 0;
        return shapes.FillArea(0, 0);
    case THandler::FillFromCursor:
        // Scaled values are clamped so they fit 32 bits.
        return shapes.FillArea(uint32_t(std::min<uint64_t>(d.ScaleX(arg[0]), 0xFFFFFFFF)),
                               uint32_t(std::min<uint64_t>(d.ScaleY(arg[1]), 0xFFFFFFFF)));
    default:
        // Any handler not listed here is left for another group.
        return kOtherGroup;
    }
}

} // namespace simfw
