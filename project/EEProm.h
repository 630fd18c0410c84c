#pragma once
// The in-memory project: everything that goes into the flash image of one
// controller, kept in the image's own terms, plus the buffer that holds the
// compiled or read-back image.
#include "project/Records.h"
#include "project/SetupRecord.h"

#include <QString>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDevice;

struct TFlashBufferFree {
    void operator()(uint8_t *p) const { std::free(p); }
};
using TFlashBuffer = std::unique_ptr<uint8_t[], TFlashBufferFree>;

class TEEProm {
public:
    // `device` is the target-model object this project reads; `isProject`
    // marks the one container the program means by "the project" (a
    // temporary container for a read-back image passes false).
    explicit TEEProm(TDevice &device, bool isProject = false);
    ~TEEProm();
    TEEProm(const TEEProm &) = delete;
    TEEProm &operator=(const TEEProm &) = delete;

    using Event = std::function<void(TEEProm &)>;

    // ------------------------------------------------------------ members
    std::vector<font_t> old_fonts;
    std::vector<font_qkt52xx_t> flash_fonts;
    std::vector<unifont_t> fonts;
    std::vector<graphic_t> old_graphics;
    std::vector<graphics_file_info_t> graphic_file_infos; // one per graphic; Clear keeps it
    std::vector<graphic_qkt52xx_t> graphics;
    std::vector<message_qkt52xx_t> messages;
    std::vector<message_qkt52xx_t> macros;

    std::array<uint8_t, 183> old_device_header{};
    std::array<uint8_t, 199> device_header{};
    std::array<uint8_t, 223> old_file_header{};
    std::array<uint8_t, 231> file_header{};
    std::array<std::array<uint8_t, 382>, 2> target_setup{};
    setup_record_t setup;
    std::array<uint8_t, 110> old_panel_info{};
    std::array<uint8_t, 115> panel_info{};

    uint32_t setup_categories = 0;
    bool target_tcpip_valid = false;
    uint32_t compiled_size = 0;
    uint32_t buffer_size = 0; // as requested, before rounding; 0 without a buffer
    int32_t setup_count = 1;
    int32_t GraphicCount = 0;
    int32_t FontCount = 0;
    uint32_t MacroCount = 0;
    uint32_t MessageCount = 0;
    bool ImagePresent = false;
    bool modified = false;
    bool rebuild_needed = false;
    bool uses_colour = false;
    bool uses_big_fonts = false;
    bool uses_aa_fonts = false;

    // Memory-usage figures, kept by the memory accounting.
    uint32_t HeaderSize = 0;
    uint32_t GraphicsSize = 0;
    uint32_t GraphicsSizeShown = 0;
    uint32_t FontsSize = 0;
    uint32_t MessagesSize = 0;
    uint32_t MacrosSize = 0;
    uint32_t JavaSize = 0;
    uint32_t TotalSize = 0;
    uint32_t SdCardSize = 0;
    uint32_t UsedFlashSize = 0;

    // Events, delivered on the GUI thread.
    Event OnModifiedChange;
    Event OnChange;
    Event OnBeforeCompile;

    bool quiet_reports = false;
    QString report_detail;
    QString report_head;

    uint32_t flash_base = 0;
    uint32_t flash_size = 0x30000;

    TFlashBuffer flash_buffer;

    // ------------------------------------------------------------ container
    TDevice &Device() const { return device_; }
    bool IsProjectInstance() const { return is_project_; }

    void Clear();
    // Replaces the buffer by a zero-filled block of `size` bytes rounded up
    // to a multiple of 64. Raises "Out of memory" when that fails.
    void AllocateBuffer(uint32_t size);
    // Bytes actually held by `flash_buffer` (never less than buffer_size).
    uint64_t BufferCapacity() const { return buffer_capacity_; }
    static uint64_t RoundedBufferSize(uint32_t size) { return (uint64_t(size) + 63) & ~uint64_t(63); }

    void SetModified(bool flag);
    bool ReportInvalidData(const QString &detail);
    bool ReportConversionError(const QString &detail);

    // Raise the events (on the GUI thread).
    void FireModifiedChange();
    void FireChange();
    void FireBeforeCompile();

    static int BytesPerRow(int64_t width) { return int((width + 7) / 8); }
    static int BytesForBits(int64_t bits) { return int((bits + 7) / 8); }
    static graphics_file_info_t DefaultGraphicFileInfo();
    void ResizeGraphicFileInfos(uint16_t count);
    static void ClearFont(unifont_t &font);
    static void ClearFontInfo(font_file_info_t *info);

    // The project description in the panel information block.
    QByteArray GetDescription() const;
    void SetDescription(const QByteArray &text);

    // ------------------------------------------------ controller models
    static int GetFamily(int model);
    static QByteArray GetControllerName(int family, int model);
    QByteArray GetTargetName() const;
    static int GetFamilyFromName(const QByteArray &name, int &model);
    static uint32_t GetFamilyFlashSize(int model);
    void SetFlashLayout(int family, int model, bool useSimulatorBase);

    // Unchecked 32-bit conversions between image addresses and buffer
    // offsets (they wrap around below the base).
    uint32_t AddressToOffset(uint32_t address) const { return address - flash_base; }
    int32_t PointerToOffset(uint32_t address) const { return int32_t(AddressToOffset(address)); }
    uint32_t OffsetToAddress(uint32_t offset) const { return offset + flash_base; }
    static uint32_t PagedPointerToOffset(uint32_t packed);

    // The checked form for readers: the buffer offset of `length` bytes at
    // `pointer` (an image offset in the file form, a controller address in
    // the device form), or nothing when the range does not lie inside the
    // image in the buffer.
    std::optional<uint32_t> ImageRange(uint64_t pointer, uint64_t length, bool fileForm) const;

    static int BaudRateFromDivider(uint8_t high, uint8_t low);
    static void DividerFromBaudRate(int rate, uint8_t &high, uint8_t &low);

    static uint32_t GetImageBytes(uint16_t width, int bitsPerPixel, int64_t rows);
    static uint32_t GetImageBytes(const unichar_data_t &c, int bitsPerPixel, int64_t rows) { return GetImageBytes(c.width, bitsPerPixel, rows); }
    static uint32_t GetImageBytes(const frame_qkt52xx_t &f, int bitsPerPixel, int64_t rows) { return GetImageBytes(f.width(), bitsPerPixel, rows); }

    // ------------------------------------------------------ bitmap codec
    static byte_v_t RowsToPages(const byte_v_t &source, int32_t start, int width, int height);
    static graphic_qkt52xx_t EncodeGraphic(const graphic_qkt52xx_t &graphic);
    static graphic_qkt52xx_t DecodeGraphic(const graphic_qkt52xx_t &graphic);

private:
    bool Report(const QString &heading, const QString &detail);
    void Fire(Event TEEProm::*event);

    TDevice &device_;
    bool is_project_ = false;
    uint64_t buffer_capacity_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Family and model table lookups that need no container.
uint32_t GetFlashLayout(int family, int model, uint32_t &base);

// Paged pointers of the oldest family: bank in the low byte, then the
// address high byte, then its low byte.
inline uint32_t PackPagedPointer(uint8_t bank, uint16_t address)
{
    return uint32_t(bank) | (uint32_t(address >> 8) << 8) | (uint32_t(address & 0xFF) << 16);
}
uint32_t PagedToLinear(uint32_t packed);
std::array<uint8_t, 3> LinearToPaged(uint32_t offset);

// The standard serial rates of the oldest family, in order.
extern const int StandardBaudRates[14];

void SwapBytes16(uint16_t &value);
int RoundUpTo8(int bits);
