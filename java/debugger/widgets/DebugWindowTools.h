#pragma once
// Small tools the debugger's windows share: the screen scale their designed
// sizes are multiplied by, the strict integer conversion of their number
// boxes, and the stored window positions of the "JavaDebugger" settings.
#include <QString>

class QWidget;

namespace jdbgwin {

// The settings section of the debugger windows' positions.
inline constexpr const char *kSettingsSection = "JavaDebugger";

// Logical DPI of the widget's screen over 96 (1.0 without a screen).
double ScreenScale(const QWidget *widget);
int Scaled(const QWidget *widget, int value);

// The whole text (blanks around it allowed) as a decimal integer, or a
// "0x"/"$" hexadecimal one; otherwise false and the message
// "\"%s\" is not a valid integer value.".
bool StrToIntStrict(const QString &text, int &value, QString &message);

// A stored position "l;t;w;h" (plus extra fields), or "-1;0;0;0" for a
// maximized window. Exactly `fields` integer fields are required;
// anything else gives false and leaves the outputs alone.
struct TStoredPos {
    bool maximized = false;
    int left = 0, top = 0, width = 0, height = 0;
    int extra = 0; // the fifth field, when there is one
};
bool ParseStoredPos(const QString &text, int fields, TStoredPos &pos);
// The text to store for a window (and an extra field when withExtra).
QString FormatStoredPos(const QWidget *window, bool withExtra = false, int extra = 0);

QString ReadSetting(const QString &key);
void WriteSetting(const QString &key, const QString &value);

// Applies a stored position to a window that is not shown yet.
void ApplyStoredPos(QWidget *window, const TStoredPos &pos);

} // namespace jdbgwin
