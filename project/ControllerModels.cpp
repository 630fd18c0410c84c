// The controller model table and the conversions built on it.
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/LinkState.h"

#include "foundation/Error.h"

namespace {

// One known controller model: its model number, its family number and its name; FindModel scans
// the rows in order and gives null for an unknown number.
struct ModelRow {
    int id;
    int family;
    const char *name;
};

const ModelRow Models[] = {
    {1, 1, "QKT4110"},  {5, 1, "QKT4130"},  {8, 1, "QKT4150"},  {10, 2, "QKT5260"}, {32, 3, "QKT6320"},
    {35, 3, "QKT6350"}, {38, 3, "QKT6380"}, {39, 3, "QKT6390"}, {55, 4, "QKM7550"},
};

const ModelRow *FindModel(int id)
{
    for (const ModelRow &row : Models)
        if (row.id == id)
            return &row;
    return nullptr;
}

struct FamilyPrefix {
    const char *prefix;
    int family;
};

// The first five characters of a name choose the family; the family is returned even when no row
// of that family matches, and the model then stays 0.
const FamilyPrefix Prefixes[] = {{"QKT41", 1}, {"QKT52", 2}, {"QKT63", 3}, {"QKM75", 4}};

} // namespace

// BaudRateFromDivider snaps a computed rate to the first of these within about 3% of it.
const int StandardBaudRates[14] = {150, 300, 600, 1200, 1800, 2400, 4800, 7200, 9600, 14400, 19200, 38400, 57600, 115200};

int TEEProm::GetFamily(int model)
{
    const ModelRow *row = FindModel(model);
    return row ? row->family : 0;
}

// Model 0 stands for the whole family and gives its generic name; family 4 has none, so it gives
// an empty name.
QByteArray TEEProm::GetControllerName(int family, int model)
{
    if (model == 0) {
        switch (family) {
        case 1: return QByteArrayLiteral("QKT41xx");
        case 2: return QByteArrayLiteral("QKT52xx");
        case 3: return QByteArrayLiteral("QKT63xx");
        default: return QByteArray();
        }
    }
    const ModelRow *row = FindModel(model);
    return row ? QByteArray(row->name) : QByteArray();
}

QByteArray TEEProm::GetTargetName() const
{
    return GetControllerName(device_.target_family, device_.project_model);
}

// For example, "QKT6350X" gives family 3 and model 35, while "QKT6385" gives family 3 and model 0.
int TEEProm::GetFamilyFromName(const QByteArray &name, int &model)
{
    model = 0;
    if (name.isEmpty())
        return 0;
    for (const FamilyPrefix &p : Prefixes) {
        if (!name.startsWith(p.prefix))
            continue;
        for (const ModelRow &row : Models)
            if (row.family == p.family && name.startsWith(row.name)) {
                model = row.id;
                break;
            }
        return p.family;
    }
    return 0;
}

// Returns the flash size, puts the base address into base, and gives size 0 with base 0 for an
// unknown family or model; model 0 in family 3 takes the layout of model 38.
uint32_t GetFlashLayout(int family, int model, uint32_t &base)
{
    base = 0;
    switch (family) {
    case 1:
        return 0x30000;
    case 2:
        base = 0x20000;
        return 0x5d000;
    case 3:
        if (model == 32 || model == 35) {
            base = 0xc0000000u;
            return 0x200000;
        }
        if (model == 38 || model == 0) {
            base = 0x90000000u;
            return 0x1ff4000;
        }
        if (model == 39) {
            base = 0x90000000u;
            return 0x7fa0000;
        }
        return 0;
    case 4:
        if (model == 55) {
            base = 0x60100000u;
            return 0x1f00000;
        }
        return 0;
    default:
        return 0;
    }
}

uint32_t TEEProm::GetFamilyFlashSize(int model)
{
    uint32_t base = 0;
    return GetFlashLayout(GetFamily(model), model, base);
}

// A simulator base replaces only the base, and only when it is nonzero; the size stays that of the
// real layout.
void TEEProm::SetFlashLayout(int family, int model, bool useSimulatorBase)
{
    uint32_t base = 0;
    flash_size = GetFlashLayout(family, model, base);
    flash_base = base;
    if (useSimulatorBase) {
        uint32_t simBase = device_.SimulatorFlashBase();
        if (simBase != 0)
            flash_base = simBase;
    }
}

// Byte 0 of packed is the bank, byte 1 the high and byte 2 the low address byte; for example, bank
// 4 at 0x8123 gives 0x123 + 0x20000 - 0x18000 = 0x8123.
uint32_t PagedToLinear(uint32_t packed)
{
    uint32_t bank = packed & 0xFF;
    if (bank == 0 || bank == 255)
        bank = 2;
    if (bank < 2 || bank > 9)
        throw EVylaError(QStringLiteral("Found invalid memory type in paged address!"));
    uint32_t address = (((packed >> 8) & 0xFF) << 8) | ((packed >> 16) & 0xFF);
    if (address < 0x8000)
        throw EVylaError(QStringLiteral("Found invalid address part (< 0x8000) in paged address!"));
    return (address & 0x7fff) + bank * 0x8000 - (bank <= 2 ? 0x10000 : 0x18000);
}

uint32_t TEEProm::PagedPointerToOffset(uint32_t packed)
{
    return PagedToLinear(packed);
}

// The reverse for banks 3 to 9 only, so offsets up to 0x37FFF; 0x8123 gives {4, 0x81, 0x23}.
std::array<uint8_t, 3> LinearToPaged(uint32_t offset)
{
    if ((offset >> 15) > 6)
        throw EVylaError(QStringLiteral("Linear address is too high!"));
    uint32_t bank = (offset >> 15) + 3;
    uint32_t address = (offset & 0x7fff) | 0x8000;
    return {uint8_t(bank), uint8_t(address >> 8), uint8_t(address & 0xFF)};
}

// The reload counts 36 MHz ticks and the rate is a 32nd of the overflow rate; reload 0xFF8B (117
// ticks) gives 9615, which snaps to 9600.
int TEEProm::BaudRateFromDivider(uint8_t high, uint8_t low)
{
    uint32_t reload = uint32_t(high) * 256 + low;
    uint32_t clock = 36000000u / (0x10000u - reload);
    int rate = int(clock / 32);
    int tolerance = rate / 33;
    for (int r : StandardBaudRates)
        if (rate - tolerance < r && r < rate + tolerance)
            return r;
    return rate;
}

void TEEProm::DividerFromBaudRate(int rate, uint8_t &high, uint8_t &low)
{
    if (rate < 150)
        rate = 150;
    if (rate >= 115200)
        rate = 115200;
    // Rounds 1125000 / rate to the nearest tick count, the inverse of BaudRateFromDivider; 9600
    // gives (1171 + 5) / 10 = 117.
    int count = (45000000 / (rate * 4) + 5) / 10;
    uint32_t reload = 0x10000u - uint32_t(count);
    high = uint8_t(reload >> 8);
    low = uint8_t(reload & 0xFF);
}

uint32_t TEEProm::GetImageBytes(uint16_t width, int bitsPerPixel, int64_t rows)
{
    // Each row is rounded up to whole bytes: width 100 at 1 bit per pixel gives 13 bytes per row.
    int64_t perRow = (int64_t(width) * bitsPerPixel + 7) / 8;
    return uint32_t(rows * perRow);
}
