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

    static int BytesForBits(int64_t bits) { return int((bits + 7) / 8); }
    static graphics_file_info_t DefaultGraphicFileInfo();
    // One default record per graphic, for any number of graphics.
    void ResizeGraphicFileInfos(size_t count);
    static void ClearFont(unifont_t &font);
    static void ClearFontInfo(font_file_info_t *info);

    // The project description in the panel information block, in the ANSI
    // code page: at most 31 bytes, never ending on half a character.
    QString GetDescription() const;
    void SetDescription(const QString &text);
    static QByteArray DescriptionBytes(const QString &text, int codePage);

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

    // The buffer offset that a banked 3-byte pointer (the oldest family's
    // directory entries, first byte lowest) stands for; throws on a bank or
    // address outside the banked window.
    static uint32_t PagedPointerToOffset(uint32_t packed);

    // Test window: the tests look inside through these; the program does not call them.
    static int BytesPerRow(int64_t width) { return int((width + 7) / 8); }
    int32_t PointerToOffset(uint32_t address) const { return int32_t(AddressToOffset(address)); }
    uint32_t OffsetToAddress(uint32_t offset) const { return offset + flash_base; }

    static int BaudRateFromDivider(uint8_t high, uint8_t low);
    static void DividerFromBaudRate(int rate, uint8_t &high, uint8_t &low);

    static uint32_t GetImageBytes(uint16_t width, int bitsPerPixel, int64_t rows);
    static uint32_t GetImageBytes(const unichar_data_t &c, int bitsPerPixel, int64_t rows) { return GetImageBytes(c.width, bitsPerPixel, rows); }
    static uint32_t GetImageBytes(const frame_qkt52xx_t &f, int bitsPerPixel, int64_t rows) { return GetImageBytes(f.width(), bitsPerPixel, rows); }

    // ------------------------------------------------------ bitmap codec
    static byte_v_t RowsToPages(const byte_v_t &source, int32_t start, int width, int height);
    static graphic_qkt52xx_t EncodeGraphic(const graphic_qkt52xx_t &graphic);
    static graphic_qkt52xx_t DecodeGraphic(const graphic_qkt52xx_t &graphic);

    // ------------------------------------------------------ setup tables
    // Modes: 1 the oldest family's table; any other value (2, or a family
    // number 2 to 4) the newer families' table.
    using TargetTable = std::array<uint8_t, 382>;
    static constexpr size_t TargetTableSize = 374;
    static void SetupToTarget(TargetTable &table, const setup_record_t &setup, int mode);
    // `table` must hold at least the 374 bytes of a table.
    void SetupFromTarget(setup_record_t &setup, const uint8_t *table, size_t length, int mode);
    void SetupFromTarget(setup_record_t &setup, const TargetTable &table, int mode)
    {
        SetupFromTarget(setup, table.data(), table.size(), mode);
    }
    static void SecondSetupToTarget(TargetTable &table, const setup_record_t &setup);
    static void SecondSetupFromTarget(setup_record_t &setup, const uint8_t *table, size_t length);
    static int GetSetupIndex(int kind, int pin);
    static int GetPortKind(int code);

    // What a panel reports of its display when it does not allow changing
    // it. A width or height of 0 or 0xFFFF and a type of 255 are not fixed.
    struct TFixedDisplay {
        bool fixed = false;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t type = 255;
    };
    // Merges the panel's setup into this project's before the project is
    // written to the panel; false when the user refused.
    bool ConfirmSetupChange(const setup_record_t &panel, uint32_t categories, const TFixedDisplay &fixedValues,
                            bool quiet);

    // ------------------------------------------------------ item sizes
    // Forms of an image: 0 device, 1 project file, 2 image file.
    enum { FORM_DEVICE = 0, FORM_FILE = 1, FORM_IMAGE_FILE = 2 };
    int32_t CalcGraphSize(int32_t index, int form, bool countDisabled, int family) const;
    uint32_t GetGraphicsSize(bool fileForm) const;
    uint32_t GetFontSize(const unifont_t &font, bool fileForm) const;
    uint32_t GetFontsSize(bool fileForm) const;
    uint32_t GetMacroSize(int64_t index, bool fileForm) const;
    uint32_t GetMacrosSize(bool fileForm) const;
    uint32_t GetMessageSize(int64_t index, bool fileForm) const;
    uint32_t GetMessagesSize(bool fileForm) const;

    // ------------------------------------------------------ memory usage
    void UpdateMemoryUsage(bool sdGraphics, bool hideGraphicsSize);
    void DataChanged();
    uint32_t GetUsedFlashSize();
    uint32_t GetFlashSize() const;
    uint32_t GetHeaderSize(bool fileForm) const;
    uint32_t GetImageSize(bool fileForm, bool sdGraphics) const;
    static constexpr uint32_t MaxFlashSize = 133824512; // the largest model's flash

    // ------------------------------------------ features and capabilities
    void AnalyseFeatures();
    int CountUsedFeatures(uint32_t mask);
    bool UsesFeature(int feature);
    static int CountUnsupportedFeatures(int model, uint32_t mask);
    static bool SupportsFeature(int model, int feature);
    // True when the model has everything the project uses; otherwise the
    // report goes to `report` or, without one, to the message box.
    bool CheckControllerSupport(int model, bool checkSize, const QString &heading, QString *report);

    static bool SupportsSdCardGraphics(int model) { return SupportsFeature(model, 5); }
    static bool HasBlockIndexedFlash(int model) { return SupportsFeature(model, 6); }
    static bool SupportsEthernet(int model) { return SupportsFeature(model, 7); }
    static bool SupportsReadBackLock(int model) { return SupportsFeature(model, 8); }
    static bool SupportsUsbStartupPort(int model) { return SupportsFeature(model, 9); }
    static bool SupportsSpiStartupPort(int model) { return SupportsFeature(model, 10); }

    bool FontsUseUnicode() const;
    bool MessagesUseUnicode() const;
    bool UsesUnicode() const;
    static bool ProjectHasJava();
    bool RotaryEncoderEnabled() const;
    // False without a digest, without a built image, or when the kept
    // device header is not a current image's.
    bool ImageMatchesDigest(const uint8_t *digest) const;

    uint32_t GetOrientation() const;
    void SetOrientation(uint32_t orientation);
    uint32_t SelectFlashBase(uint32_t base, bool fromSimulator) const;
    // The size of the image stored on a panel, from the first 20 bytes of
    // its header.
    uint32_t DeviceAddressToOffset(int model, std::array<uint8_t, 20> header, bool fromSimulator) const;

    // ------------------------------------------------ font lookup
    static int GetCharIndex(const unifont_t &font, uint16_t code);
    static unichar_data_t *FindChar(unifont_t &font, uint16_t code);
    static const unichar_data_t *FindChar(const unifont_t &font, uint16_t code);
    static int FindCharIndex(const unifont_t &font, uint16_t code);
    static int GetNextCharIndex(const unifont_t &font, uint16_t code);
    static uint16_t GetNextCharCode(const unifont_t &font, uint16_t code);
    static void SortChars(unifont_t &font);
    static font_qkt52xx_t FlashFontToRowForm(const font_qkt52xx_t &font);
    static void FlashFontToUnifont(unifont_t &out, const font_qkt52xx_t &font);
    // Converts the fonts in order into `out` (emptied first) and returns -1,
    // or stops at the first font whose offsets do not cover its characters
    // and returns its index, `out` holding the fonts before it.
    static int ConvertFlashFonts(std::vector<unifont_t> &out, const std::vector<font_qkt52xx_t> &flashFonts);

private:
    uint32_t FontSize(const unifont_t &font, bool fileForm, bool unicodeHeader) const;
    uint32_t ItemSize(const std::vector<message_qkt52xx_t> &list, int64_t index, bool fileForm,
                      const char *origin) const;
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

// The two orderings of font characters by code. The second lets the user
// interface breathe every 1000th comparison, for long sorts on the GUI
// thread.
bool CharCodeLess(const unichar_data_t &a, const unichar_data_t &b);
bool CharCodeLessWithPump(const unichar_data_t &a, const unichar_data_t &b);
std::array<uint8_t, 3> LinearToPaged(uint32_t offset);

// The standard serial rates of the oldest family, in order.
extern const int StandardBaudRates[14];
