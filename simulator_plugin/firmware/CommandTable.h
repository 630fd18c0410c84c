#pragma once
// The command table of the controller language: one row per command with
// its letters, its argument pattern and its handler. Each model build takes
// the rows its firmware has; rows sharing first letters stay together.
#include <cstdint>
#include <vector>

namespace simfw {

// Argument codes of a pattern after the letters.
enum : uint8_t {
    kArgByte = 1,
    kArgWord = 2,
    kArgNumberOrText = 3,
    kArgNumberOrName = 4,
    kArgLong = 5,
    kArgText = 6,
    kSelector0 = 0x80,
    kSelector1 = 0x81,
};

enum class THandler : uint8_t {
    NotAvailable,
    ResetAll,
    ResetAllStartup,
    Reboot,
    Nop,
    QueryBootInfo,
    QueryPanelInfo,
    QueryAppHeader,
    QuerySecondSetup,
    QuerySetup,
    QueryImagePanelInfo,
    QueryBootHeader,
    QueryName,
    QueryDeviceInfo,
    QueryLastError,
    QueryLastErrorDetail,
    QueryFlags,
    QueryHardware,
    QueryBanner,
    QueryJava,
    QueryIdentification,
    QuerySimulator,
    QueryInputBuffer,
    QueryProjectInfo,
    QuerySerial,
    QueryImageHeader,
    QueryVersion,
    QueryTouchPresent,
    FixedContrast,
    ScreenOrientation,
    EepromSize,
    EepromErase,
    EepromRead,
    EepromWrite,
    ScreenCount,
    // Display model, screens, backlight and clock (DisplayCommands.cpp).
    FirstDisplayHandler,
    DisplayBlend,
    DisplayAdjustValue,
    DisplayColour,
    DisplayLineStyle,
    DisplayQuerySize,
    DisplayQueryCursor,
    CursorX,
    CursorY,
    CursorXY,
    CursorMoveX,
    CursorMoveY,
    CursorMoveXY,
    CursorRow,
    CursorScaling,
    DisplayErase,
    DisplayEraseArea,
    DisplayInvert,
    DisplayInvertArea,
    DisplayAdjust,
    DisplayAdjustArea,
    DisplayDot,
    DisplayDotAt,
    DisplayDotColour,
    DisplayDotColourAt,
    DisplayScroll,
    CursorSave,
    CursorRestore,
    ViewportDefine,
    ViewportSelect,
    ViewportCopy,
    ScreenDraw,
    ScreenView,
    ScreenSave,
    ScreenCopy,
    ScreenPaste,
    ScreenInvert,
    ScreenScroll,
    ScreenHeight,
    ScreenWidth,
    ScreenCopyArea,
    ScreenQueryDrawing,
    ScreenQueryVisible,
    BacklightMode,
    BacklightBlink,
    BacklightLevel,
    BacklightByte,
    LcdGamma,
    LcdContrast,
    DisplayPower,
    QueryBacklightState,
    QueryBacklightLevel,
    QueryBacklightByte,
    QueryGamma,
    QueryContrast,
    ClockDate,
    ClockTime,
    QueryDate,
    QueryTime,
    PenThickness,
    PenCaps,
    PenEnding,
    ShapeLine,
    ShapeCircle,
    ShapeCircleFilled,
    ShapeEllipse,
    ShapeShadowOffset,
    ShapeCornerRadius,
    FillColour,
    FillGradient,
    FillDisplay,
    FillFromCursor,
    ShapeBox,
    LastDisplayHandler,
    BaudRate,
    EnablePorts,
    QueryEnabledPorts,
    QueryCurrentPort,
    EncoderReporting,
    PortIo,
    TouchField,
    JavaArguments,
    PowerState,
    PowerResetMotherboard,
    PowerNotification,
    PowerSmartOff,
    PowerShutdown,
    PowerCancelShutdown,
    PowerHardShutdown,
    PowerWatchdog,
    PowerFeedWatchdog,
    MacroDelay,
    MacroEvents,
    MacroSpeed,
    MacroProtection,
    MacroCall,
    MacroJump,
    MacroProtected,
    ItemOffset,
    ItemSuffix,
    ItemPrefix,
};

// Which rows a build carries.
enum : uint8_t {
    kRowAll = 0,
    kRowJava = 1,        // the Java VM rows (OVA, OVS, the vertical-bar J rows)
    kRowQkt63Only = 2,   // ?TM, EPD, IE
};

struct TCommandRow {
    uint8_t pattern[12]; // letters, then argument codes, zero-terminated
    THandler handler;
};

struct TBuildRows {
    bool hasJavaRows;
    bool hasQkt63Rows;
};

std::vector<TCommandRow> BuildCommandTable(const TBuildRows &build);

} // namespace simfw
