#pragma once
// The panel parameter records a build knows: 92 bytes each, looked up by
// the panel type id the host passes. Only id, native size, touch kind,
// visible size and name are meaningful in the simulator; timing stays 0.
#include <cstdint>

namespace simfw {

struct TModelConstants;

constexpr uint32_t kPanelRecordSize = 92;
constexpr uint8_t kTestPanelId = 254;

struct TPanelSpec {
    uint8_t id;
    uint16_t width, height;   // native pixels
    bool capacitive;          // touch kind 3 (PCAP) instead of 1 (resistive)
    uint16_t visibleWidth;    // 0.1 mm
    uint16_t visibleHeight;
    const char *name;
};

struct TPanelTable {
    const TPanelSpec *rows;
    uint32_t count;
};

// Field offsets of a record.
namespace panel {
constexpr uint32_t Id = 0, Width = 8, Height = 14, TouchKind = 36, VisibleWidth = 72, VisibleHeight = 74, Name = 76;
} // namespace panel

// The record of id, or false when the build has none. The test panel is
// overridden from the controller EEPROM when its byte 100 holds 'U' (the
// EEPROM may be null).
bool LookUpPanel(const TModelConstants &model, uint8_t id, const uint8_t *eeprom, uint8_t record[kPanelRecordSize]);

// Pixels per centimetre of a logical width on a panel record (40 without
// one or without a visible width).
uint32_t PixelsPerCentimetre(uint32_t logicalWidth, const uint8_t *record);

extern const TPanelTable kPanelsQKM7550;
extern const TPanelTable kPanelsQKT6390;
extern const TPanelTable kPanelsQKT6380;
extern const TPanelTable kPanelsQKT6350;

} // namespace simfw
