// Small questions the rest of the program asks the project before it
// compiles, writes, reads back or shows it.
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"

#include "foundation/Characters.h"
#include "foundation/Digest.h"
#include "foundation/UserInteraction.h"

#include <atomic>
#include <cstring>

namespace {
constexpr size_t DescriptionOffset = 57;
constexpr size_t DescriptionSize = 32;
constexpr int DescriptionMaxBytes = int(DescriptionSize) - 1;
constexpr uint32_t DisplayCategory = 0x04;
constexpr uint16_t UnicodeCodePage = 65001;
constexpr size_t DigestOffset = 119;

// Process-wide and never reset, so that any run of 1000 comparisons lets
// the user interface breathe exactly once.
std::atomic<int32_t> comparisons{0};
} // namespace

QString TEEProm::GetDescription() const
{
    return CodePageToUnicode(vylabytes::GetText8(panel_info.data() + DescriptionOffset, DescriptionSize), 0);
}

QByteArray TEEProm::DescriptionBytes(const QString &text, int codePage)
{
    // Whole characters only: in a double-byte page a plain byte cut could
    // leave a lone lead byte at the end.
    QByteArray result;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = UnicodeToCodePage(text.mid(i, units), codePage);
        if (result.size() + bytes.size() > DescriptionMaxBytes)
            break;
        result += bytes;
        i += units;
    }
    return result;
}

void TEEProm::SetDescription(const QString &text)
{
    vylabytes::PutText8(panel_info.data() + DescriptionOffset, DescriptionSize, DescriptionBytes(text, 0));
}

uint32_t TEEProm::GetOrientation() const { return setup.orientation(); }

void TEEProm::SetOrientation(uint32_t orientation)
{
    if (orientation == setup.orientation())
        return;
    setup.set_orientation(orientation);
    setup_categories |= DisplayCategory;
}

uint32_t TEEProm::SelectFlashBase(uint32_t base, bool fromSimulator) const
{
    return fromSimulator ? Device().SimulatorFlashBase() : base;
}

uint32_t TEEProm::DeviceAddressToOffset(int model, std::array<uint8_t, 20> header, bool fromSimulator) const
{
    // Unsigned 32-bit arithmetic that wraps: a header below the model's base
    // gives a wrapped size, which the caller shows as it is.
    const uint32_t a = vylabytes::GetU32(header.data() + 12);
    if (GetFamily(model) == 2)
        return a - 0x20000u + 4;
    switch (model) {
    case 32: return a - 0xC0000000u + 4;
    case 35: return a - SelectFlashBase(0xC0000000u, fromSimulator) + 4;
    case 38:
    case 39: return a - SelectFlashBase(0x90000000u, fromSimulator) + 4;
    case 55: return a - SelectFlashBase(0x60100000u, fromSimulator) + 4;
    default: break;
    }
    // The oldest family keeps a paged pointer: bank, address high, low.
    const uint32_t packed = uint32_t(header[11]) | (uint32_t(header[12]) << 8) | (uint32_t(header[13]) << 16);
    return PagedToLinear(packed) + 4;
}

bool TEEProm::FontsUseUnicode() const
{
    for (const unifont_t &font : fonts)
        if (font.header.properties() & (FONT_NONCONTIGUOUS | FONT_UNICODE_FILTERS))
            return true;
    return false;
}

bool TEEProm::MessagesUseUnicode() const
{
    for (const message_qkt52xx_t &m : messages)
        if (m.code_page() == UnicodeCodePage)
            return true;
    return false;
}

bool TEEProm::UsesUnicode() const { return FontsUseUnicode() || MessagesUseUnicode(); }

bool TEEProm::ProjectHasJava() { return HasJavaApp(); }

bool TEEProm::RotaryEncoderEnabled() const
{
    return setup.encoder_enabled() == 85 && Device().project_model >= 35;
}

bool TEEProm::ImageMatchesDigest(const uint8_t *digest) const
{
    if (digest == nullptr || !ImagePresent)
        return false;
    if (std::memcmp(device_header.data(), "lpvy", 4) != 0)
        return false;
    return SameMD5(digest, device_header.data() + DigestOffset);
}

bool CharCodeLess(const unichar_data_t &a, const unichar_data_t &b) { return a.code < b.code; }

bool CharCodeLessWithPump(const unichar_data_t &a, const unichar_data_t &b)
{
    const int32_t count = int32_t(uint32_t(comparisons.fetch_add(1, std::memory_order_relaxed)) + 1u);
    if (count % 1000 == 0)
        KeepUserInterfaceAlive();
    return a.code < b.code;
}
