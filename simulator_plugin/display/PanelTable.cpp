/*
 * Builds the 92-byte panel records from a fixed table for each controller. LookUpPanel searches
 * the model's table for the panel id, but only as far as the smaller of the table's row count and
 * the model's panelTableEntries. It builds the first matching row into a zeroed record. For the
 * test panel it may then overwrite fields with EEPROM bytes 101 to 150. PixelsPerCentimetre reads
 * the visible width back out of such a record.
 */
#include "simulator_plugin/display/PanelTable.h"

#include "simulator_plugin/firmware/ModelConstants.h"

#include <cstring>

namespace simfw {

namespace {
// Each build serves the catalogue panels whose controller it is, under the
// type id the host passes for them, plus the test panel.
const TPanelSpec kQKM7550Rows[] = {
    {143, 800, 480, false, 1542, 859, "QKP070-800480R"},
    {159, 1024, 600, true, 2227, 1253, "QKP101-1024600C"},
    {kTestPanelId, 320, 240, false, 701, 526, "QKP-TEST"},
};
const TPanelSpec kQKT6390Rows[] = {
    {153, 800, 480, true, 1542, 859, "QKP070-800480C"},
    {kTestPanelId, 320, 240, false, 701, 526, "QKP-TEST"},
};
const TPanelSpec kQKT6380Rows[] = {
    {142, 480, 272, false, 950, 539, "QKP043-480272R"},
    {kTestPanelId, 320, 240, false, 701, 526, "QKP-TEST"},
};
const TPanelSpec kQKT6350Rows[] = {
    {139, 320, 240, false, 701, 526, "QKP035-320240R"},
    {kTestPanelId, 320, 240, false, 701, 526, "QKP-TEST"},
};

// Writes the low 16 bits, low byte first.
void Put16(uint8_t *at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// Writes the value low byte first.
void Put32(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void BuildRecord(const TPanelSpec &spec, uint8_t *record)
{
    std::memset(record, 0, kPanelRecordSize);
    Put32(record + panel::Id, spec.id);
    Put16(record + panel::Width, spec.width);
    Put16(record + panel::Height, spec.height);
    Put32(record + panel::TouchKind, spec.capacitive ? 3 : 1);
    Put16(record + panel::VisibleWidth, spec.visibleWidth);
    Put16(record + panel::VisibleHeight, spec.visibleHeight);
    const size_t n = std::strlen(spec.name);
    // The name is cut to 15 bytes, so the zeroed 16-byte field always keeps a terminating zero.
    std::memcpy(record + panel::Name, spec.name, n < 15 ? n : 15);
}

// The test panel's fields taken from the EEPROM (low byte first).
void ApplyEepromOverride(const uint8_t *e, uint8_t *record)
{
    // The EEPROM bytes are copied into the record's fields in order. After the copy, bytes 20 and
    // 21 and words 28 and 32 are forced to fixed values, and the touch kind is set to 1. An
    // overridden test panel therefore always reports resistive touch.
    std::memcpy(record + 4, e + 101, 3);
    std::memcpy(record + panel::Width, e + 104, 2);
    std::memcpy(record + 10, e + 106, 3);
    std::memcpy(record + panel::Height, e + 109, 2);
    std::memcpy(record + 16, e + 111, 4);
    std::memcpy(record + 24, e + 115, 4);
    record[40] = e[119];
    std::memcpy(record + 44, e + 120, 4);
    std::memcpy(record + 48, e + 124, 4);
    std::memcpy(record + 52, e + 128, 3);
    std::memcpy(record + 56, e + 131, 16);
    std::memcpy(record + panel::VisibleWidth, e + 147, 2);
    std::memcpy(record + panel::VisibleHeight, e + 149, 2);
    record[20] = 0;
    record[21] = 1;
    Put32(record + 28, 0);
    Put32(record + 32, 0);
    Put32(record + panel::TouchKind, 1);
}
} // namespace

const TPanelTable kPanelsQKM7550 = {kQKM7550Rows, sizeof(kQKM7550Rows) / sizeof(kQKM7550Rows[0])};
const TPanelTable kPanelsQKT6390 = {kQKT6390Rows, sizeof(kQKT6390Rows) / sizeof(kQKT6390Rows[0])};
const TPanelTable kPanelsQKT6380 = {kQKT6380Rows, sizeof(kQKT6380Rows) / sizeof(kQKT6380Rows[0])};
const TPanelTable kPanelsQKT6350 = {kQKT6350Rows, sizeof(kQKT6350Rows) / sizeof(kQKT6350Rows[0])};

bool LookUpPanel(const TModelConstants &model, uint8_t id, const uint8_t *eeprom, uint8_t record[kPanelRecordSize])
{
    const TPanelTable *table = model.panels;
    if (table == nullptr)
        return false;
    // Rows beyond the model's panelTableEntries are never searched, even if the table has more.
    const uint32_t count = table->count < model.panelTableEntries ? table->count : model.panelTableEntries;
    for (uint32_t i = 0; i < count; ++i) {
        if (table->rows[i].id != id)
            continue;
        BuildRecord(table->rows[i], record);
        // The EEPROM is used only for the test panel id, and only when its byte 100 is 'U'.
        if (id == kTestPanelId && eeprom != nullptr && eeprom[100] == 'U')
            ApplyEepromOverride(eeprom, record);
        return true;
    }
    return false;
}

uint32_t PixelsPerCentimetre(uint32_t logicalWidth, const uint8_t *record)
{
    if (record == nullptr)
        return 40;
    const uint32_t visible = uint32_t(record[panel::VisibleWidth] | (record[panel::VisibleWidth + 1] << 8));
    if (visible == 0)
        return 40;
    // The visible width is in 0.1 mm units, so the first quotient is whole pixels per millimetre,
    // truncated. The rest of the expression multiplies by 10. Example: width 800 and visible 1542
    // give 8000 / 1542 = 5, then 5 * 100 / 10 = 50. The result is always a multiple of 10.
    return uint32_t((uint64_t(logicalWidth) * 10 / visible) * 100 / 10);
}

} // namespace simfw
