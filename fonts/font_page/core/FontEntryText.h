#pragma once
// What a font's entry in the font list shows besides its picture: the
// caption, the three-line description, the caption colour that marks the
// controller's system and start-up font, and the caption of the list's
// dock panel.
#include "project/Records.h"

#include <QColor>
#include <QLocale>
#include <QString>
#include <cstdint>

struct setup_record_t;

// The two fonts the controller's setup names by index; 0xFFFF = none.
constexpr uint32_t NO_FONT_ROLE = 0xFFFF;
uint32_t GetSystemFontIndex(const setup_record_t &setup);
void SetSystemFontIndex(setup_record_t &setup, uint32_t index);
uint32_t GetStartupFontIndex(const setup_record_t &setup);
void SetStartupFontIndex(setup_record_t &setup, uint32_t index);

// "Font Items", "Font Items (1 Entry)", "Font Items (2 Entries)".
QString FontListCaption(int count);
// The name as the list shows it: "(No Name)" for an empty name when asked.
QString FontCaptionText(const QString &name, bool withNoName);
// Purple for a font that is both system and start-up font, red for the
// start-up font, blue for the system font, black otherwise.
QColor FontRoleColour(int index, const setup_record_t &setup);
// Three lines: source and code page, cell and depth, count and size.
// `charCount` is the number of characters the font holds (its list, not the
// header's count); `fontSize` its size in the project image (file form).
QString FontDescription(const unifont_t &font, int charCount, uint32_t fontSize, const QLocale &locale = QLocale());
