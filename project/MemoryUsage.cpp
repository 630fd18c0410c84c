// The memory-usage figures of the project: what each section takes in the
// target's flash, what goes to the panel's SD card instead, and the sizes
// the image compiler allocates its buffer from.
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/FigureCheck.h"
#include "project/JavaAppProvider.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t ControllerNameOffset = 91;
constexpr size_t ControllerNameSize = 8;
constexpr uint64_t GraphicEntrySize = 55;
} // namespace

void TEEProm::UpdateMemoryUsage(bool sdGraphics, bool hideGraphicsSize)
{
    const char *origin = "TEEProm::UpdateMemoryUsage()";
    TDevice &device = Device();
    // Without a chosen target the figures describe the connected controller,
    // else the default one. Compile and interpret jobs settle the target on
    // the GUI thread before they start (DataChanged); should this still run
    // on a worker, the device delivers its change event on the GUI thread.
    if (device.target_family == 0) {
        if (device.connected_family != 0) {
            device.SetFamily(device.connected_family);
            device.SetProjectModel(device.connected_model);
        } else if (device.default_family != 0) {
            device.SetFamily(device.default_family);
            device.SetProjectModel(device.default_model);
        }
    }
    const int family = device.target_family;
    const int model = device.project_model;

    // Each figure is stored as soon as it is known: a failing step leaves
    // the earlier figures new and the later ones as they were.
    HeaderSize = ImagePresent ? GetHeaderSize(false) : 0;
    GraphicsSize = GetGraphicsSize(false);
    GraphicsSizeShown = hideGraphicsSize ? 0 : GraphicsSize;
    FontCount = int32_t(std::min<size_t>(fonts.size(), size_t(INT32_MAX)));
    FontsSize = GetFontsSize(false);
    MacroCount = uint32_t(std::min<size_t>(macros.size(), UINT32_MAX));
    MacrosSize = GetMacrosSize(false);
    MessageCount = uint32_t(std::min<size_t>(messages.size(), UINT32_MAX));
    MessagesSize = GetMessagesSize(false);
    JavaSize = GetJavaBinariesSize();

    // The compiler writes the name anew for every image it builds.
    const QByteArray name = GetControllerName(family, 0).left(int(ControllerNameSize) - 1);
    std::memcpy(panel_info.data() + ControllerNameOffset, name.constData(), size_t(name.size()));
    panel_info[ControllerNameOffset + size_t(name.size())] = 0;

    SetFlashLayout(family, model, false);

    const uint64_t common = uint64_t(HeaderSize) + FontsSize + MessagesSize + MacrosSize + JavaSize;
    if (sdGraphics && SupportsSdCardGraphics(model)) {
        // The graphics table stays in flash; the graphics go to the card.
        const uint64_t used = common + GraphicEntrySize * uint64_t(std::max(GraphicCount, 0));
        const uint32_t usedFlash = FitU32(used, origin, "the used flash size");
        const uint32_t total = FitU32(used + GraphicsSize, origin, "the total size");
        UsedFlashSize = usedFlash;
        SdCardSize = GraphicsSize;
        TotalSize = total;
    } else {
        const uint32_t total = FitU32(common + GraphicsSize, origin, "the total size");
        UsedFlashSize = total;
        TotalSize = total;
        SdCardSize = 0;
    }
}

void TEEProm::DataChanged()
{
    UpdateMemoryUsage(setup.sd_card_graphics() != 0 && SupportsSdCardGraphics(Device().project_model), false);
    FireChange();
}

uint32_t TEEProm::GetUsedFlashSize()
{
    UpdateMemoryUsage(setup.sd_card_graphics() != 0 && SupportsSdCardGraphics(Device().project_model), false);
    return UsedFlashSize;
}

uint32_t TEEProm::GetFlashSize() const
{
    return std::min(flash_size, MaxFlashSize);
}

uint32_t TEEProm::GetHeaderSize(bool fileForm) const
{
    // The oldest family's device header is fixed whatever the table count.
    if (!fileForm && Device().target_family == 1)
        return 569;
    const int64_t tables = setup_count;
    const int64_t size = tables * int64_t(TargetTableSize) + (fileForm ? 235 : 203);
    return FitU32(uint64_t(std::max<int64_t>(size, 0)), "TEEProm::GetHeaderSize()", "the header size");
}

uint32_t TEEProm::GetImageSize(bool fileForm, bool sdGraphics) const
{
    uint64_t size = GetHeaderSize(fileForm);
    if (!sdGraphics)
        size += GetGraphicsSize(fileForm);
    size += GetFontsSize(fileForm);
    size += GetMacrosSize(fileForm);
    size += GetMessagesSize(fileForm);
    size += GetJavaBinariesSize();
    return FitU32(size, "TEEProm::GetImageSize()", "the image size");
}
