#pragma once
// The status-bar readout of the character under the mouse or the cursor,
// as plain text (the status panel renders mark-up: escape it there).
#include <QString>
#include <cstdint>

// code: a code-page byte, or a Unicode code point when codePage is 65001.
// Empty for code 0.
QString CharReadoutText(uint16_t code, int codePage, bool hex);
