// Handlers of the stored-graphic, animation-slot, pattern and scan-line
// commands. Graphic arguments are checked and resolved before anything
// changes.
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>

namespace simfw {

// Checks the graphic reference in argSlots[slot] and sets `index`. References 0xFFE1..0xFFFD give
// 1005, and a named reference is looked up by the text argument. An unresolved reference gives
// 1011, and otherwise the result of reading the graphic's entry is returned, so a damaged entry
// refuses the command before anything changes.
uint16_t TFirmware::GraphicArgument(uint32_t slot, uint16_t &index)
{
    const uint16_t reference = uint16_t(argSlots[slot]);
    if (reference >= 0xFFE1 && reference <= 0xFFFD)
        return 1005;
    const char *name = reinterpret_cast<const char *>(textBuffer);
    index = items.ResolveGraphic(reference, reference == TItemAddressing::Named ? name : "");
    if (index == TItemAddressing::NotFound || index == TItemAddressing::Named)
        return 1011;
    TGraphicEntry entry;
    return graphics.ReadGraphicEntry(index, entry);
}

// Runs the graphics handlers on the parsed argument slots. Any handler this switch does not list
// returns kOtherGroup.
uint16_t TFirmware::CallGraphicsHandler(THandler handler)
{
    TDisplayModel &d = display;
    const uint32_t *arg = argSlots;
    const uint8_t *pattern = table[currentRow].pattern;
    uint16_t index = 0;

    switch (handler) {
    case THandler::GraphicDraw: {
        if (uint16_t error = GraphicArgument(0, index))
            return error;
        return graphics.DrawGraphicAtCursor(index, 0, true);
    }
    case THandler::GraphicPart: {
        // The graphic reference follows the four part values, in slot 4.
        if (uint16_t error = GraphicArgument(4, index))
            return error;
        // Held in 64 bits so scaled values can be clamped to the int32 range instead of wrapping.
        uint64_t x = arg[0], y = arg[1], w = arg[2], h = arg[3];
        // Under scaling the values follow it, unless both ratios are the
        // graphics zoom: then they are source pixels already.
        if (d.ScalingActive() && !(d.XRatio() == d.Zoom() && d.YRatio() == d.Zoom())) {
            x = d.ScaleX(x);
            w = d.ScaleX(w);
            y = d.ScaleY(y);
            h = d.ScaleY(h);
        }
        const TGraphics::TPart part{int32_t(std::min<uint64_t>(x, 0x7FFFFFFF)), int32_t(std::min<uint64_t>(y, 0x7FFFFFFF)),
                                    int32_t(std::min<uint64_t>(w, 0x7FFFFFFF)), int32_t(std::min<uint64_t>(h, 0x7FFFFFFF))};
        return graphics.DrawGraphicAtCursor(index, 0, true, &part);
    }
    case THandler::GraphicQuery: {
        if (uint16_t error = GraphicArgument(0, index))
            return error;
        if (uint16_t error = graphics.GraphicInformation(index, replyWork.data()))
            return error;
        // The 41 bytes of graphic information go out as an ACK-framed block.
        QueueBlock(replyWork.data(), 41);
        return 0;
    }
    case THandler::GraphicZoom:
        // Zoom factors 1 through 16 are accepted; anything else gives 1005.
        if (arg[0] < 1 || arg[0] > 16)
            return 1005;
        d.Zoom() = uint8_t(arg[0]);
        return 0;
    case THandler::GraphicEffects:
        d.GraphicEffectFlags() = uint8_t(arg[0]);
        return 0;
    case THandler::GraphicAlign:
        return graphics.SetAlignmentBox(uint8_t(arg[0]), arg[1], arg[2]);
    case THandler::FillPattern: {
        // A refused graphic keeps the fill style as it was.
        if (uint16_t error = GraphicArgument(0, index))
            return error;
        d.Attributes().fillKind = 2;
        d.Attributes().fillGraphic = index;
        return 0;
    }
    case THandler::SlotLoad: {
        // Animation slots are 0 through 7; a higher slot number gives 1014.
        if (arg[0] > 7)
            return 1014;
        if (uint16_t error = GraphicArgument(1, index))
            return error;
        return graphics.LoadSlot(arg[0], index);
    }
    case THandler::SlotBackgroundGraphic: {
        if (arg[0] > 7)
            return 1014;
        // An unloaded slot gives 1015 before the graphic argument is checked.
        if (!graphics.Slot(int(arg[0])).loaded)
            return 1015;
        if (uint16_t error = GraphicArgument(3, index))
            return error;
        return graphics.SlotBackgroundGraphic(arg[0], arg[1], arg[2], index);
    }
    case THandler::SlotOperation: {
        // The operation letter comes from the pattern. After 'b', it is the third letter; 'F'
        // becomes 'f', 'S' becomes 'T', and any other letter is passed on unchanged.
        char op = char(pattern[1]);
        if (op == 'b')
            op = char(pattern[2]);
        else if (op == 'F')
            op = 'f';
        else if (op == 'S')
            op = 'T';
        return graphics.SlotCommand(op, arg[0], arg + 1, nullptr);
    }
    case THandler::SchedulerOn:
        graphics.EnableScheduler(true);
        return 0;
    case THandler::SchedulerOff:
        graphics.EnableScheduler(false);
        return 0;
    case THandler::ScanRead:
        return OpenScanRead(false, 0, arg[0]);
    case THandler::ScanReadCoded:
        return OpenScanRead(true, int8_t(uint8_t(arg[0])), arg[1]);
    case THandler::ScanWrite:
        // A third pattern letter 'A' selects mode 5 and any other selects mode 2. The coded write
        // below uses mode 4, with its first argument taken as a signed byte.
        return OpenScanWrite(pattern[2] == 'A' ? 5 : 2, 0, arg[0], 0);
    case THandler::ScanWriteCoded:
        return OpenScanWrite(4, int8_t(uint8_t(arg[0])), arg[1], arg[2]);
    default:
        return kOtherGroup;
    }
}

} // namespace simfw
