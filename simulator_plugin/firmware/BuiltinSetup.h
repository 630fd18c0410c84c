/*
 * Declares the two built-in setup tables and names the offsets in table 1 at which the firmware
 * reads its setup values.
 */
#pragma once
#include <cstdint>

namespace simfw {

// Both tables have this size, and every offset below stays under it; the largest is Orientation at
// 313.
constexpr uint32_t kSetupTableSize = 374;
extern const uint8_t kBuiltinSetup1[kSetupTableSize];
extern const uint8_t kBuiltinSetup2[kSetupTableSize];

// Places of the setup values the firmware reads (offsets in table 1).
namespace setup {
constexpr uint32_t LcdType = 0, Width = 1, Height = 3, Contrast = 5, BacklightIntensity = 6;
constexpr uint32_t StartupPort = 7, StartupMessage = 8, BacklightBlink = 22, BacklightState = 23;
constexpr uint32_t Relay0 = 74, Relay1 = 75, TextPoweringDown = 81, TextWatchdogReset = 97;
constexpr uint32_t TextShuttingDown = 113, TextHardShutdown = 129, TextPowerKey = 145;
constexpr uint32_t PowerKeyDebounce = 161, PowerDownWait = 162, PowerDownPulse = 163;
constexpr uint32_t LongPowerDownPulse = 164, ResetPulse = 165, WaitAfterReset = 166;
constexpr uint32_t NotifyInterval = 167, NotifyOn = 168, KeyboardOn = 170, KeyReportsOn = 171;
constexpr uint32_t PinTable = 33, StartupHighMask = 65, StartupBlinkMask = 69, OutputBlink = 73;
constexpr uint32_t TouchEnabled = 78;
constexpr uint32_t StartupPicture = 9, StartupPictureMode = 11, StartupPictureRepeat = 12;
constexpr uint32_t StartupPictureX = 14, StartupPictureY = 16;
constexpr uint32_t KeyTable = 172, TerminalMode = 300, XonXoff = 307, Gamma = 312, Orientation = 313;
// StartupGraphic and StartupPicture both name offset 9, so the two names read the same bytes.
constexpr uint32_t StartupGraphic = 9, DefaultFont = 18, SystemFont = 20, SystemInverse = 80;
constexpr uint32_t EscapesOn = 301, TabWidth = 302, LineFeedAfterCr = 303, AutoWrap = 304, AutoScroll = 305;
} // namespace setup

} // namespace simfw
