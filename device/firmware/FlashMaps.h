#pragma once
// The address side of the transfer jobs: which flash block map a connected
// controller uses, how many bytes one request carries, and how a job address
// becomes a page, an offset in it and the block-start marks. Plain functions
// of the job's inputs, so the rules can be checked without a device.
#include <cstdint>

enum flash_job_t : int {
    fj_none = 0,
    fj_app_firmware = 1,
    fj_boot_firmware = 2,
    fj_project = 3,
    fj_java_binary = 4,
    fj_read_project = 5,
    fj_sd_graphics = 6,
    fj_read_sd_graphics = 7,
};

// One entry of a flash block map; a map ends with start 0xFFFFFFFF.
struct flash_block_t {
    uint32_t start;
    uint32_t block;
    uint16_t sub_address;
    uint8_t area;  // 0 main area, 1 boot-loader area
    uint8_t erase; // 1: erased before it is written
};

enum class TBlockMap { None, A, B, C, D, E, F, G, H };

// The stored entries of a map (null for None and for H, whose entries are
// generated: see BlockMapEntry).
const flash_block_t *BlockMapTable(TBlockMap map);
// Entry n of a map; false past its end marker (H has none).
bool BlockMapEntry(TBlockMap map, uint32_t n, flash_block_t &entry);

// The hardware release text of ?H ("%d.%d") packed as a release byte
// (version_t::ToRelease); empty or unreadable counts as 1.0.
uint8_t PackHardwareRelease(const char *text);

// The map of a connected controller for a job, None when it has none.
TBlockMap ChooseBlockMap(int family, int model, int kind, uint8_t hardwareRelease);

// Whether a firmware image of `size` bytes for `start` fits the connected
// controller: its firmware map has a block starting there, and the image
// stays inside the 32-bit address space.
bool FirmwareTargetFits(int family, int model, uint8_t hardwareRelease, uint32_t start, uint32_t size);

// Whether the job can address this controller at all: a formula of its own
// (family 1, models 38, 39 and 55, the Java binary's pages) or a map.
bool CanAddressFlash(int family, int model, int kind, TBlockMap map);

// Bytes per request. A flash write size of 0 (or none) counts as no
// answer: the request layer's default applies before this is called.
uint32_t ChooseBlockSize(int kind, uint32_t flashWriteSize, bool serialLink, bool ignoreCts, bool smallBlocks);

struct TMappedAddress {
    uint32_t page = 0;
    uint32_t offset = 0;   // offset in page
    uint32_t sub_page = 0; // model 39: bit 16 of the address
    uint8_t flags = 0;     // bit 0: block (page) start; bit 1: sub-page start
    uint32_t block_start = 0;
};

// False when the controller has neither formula nor map entry for the address.
bool MapFlashAddress(uint32_t address, int family, int model, int kind, TBlockMap map, TMappedAddress &out);

// Progress of a transfer: percent rounded, bytes shown in steps of 1024
// except at 0 and at the total.
int ProgressPercent(uint64_t done, uint64_t total);
uint64_t ProgressBytesShown(uint64_t done, uint64_t total);
