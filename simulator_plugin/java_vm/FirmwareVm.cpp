/*
 * Checks Java binaries in the Java window or in flash, copies a flash binary into the window, and
 * starts the VM on a binary in the window. The constructor binds this object to the firmware and
 * the destructor binds nullptr again, so the binding lasts exactly as long as the object. Each
 * check fills the shared `info` with heap and handle sizes, and VmStart hands the result of its
 * own window check to RunImage.
 */
#include "simulator_plugin/java_vm/FirmwareVm.h"

#include <cstring>

namespace simvm {

namespace Slot = jimage::BinarySlot;

TFirmwareVm::TFirmwareVm(simfw::TFirmware &fw) : firmware(fw) { firmware.BindJavaVm(this); }

TFirmwareVm::~TFirmwareVm() { firmware.BindJavaVm(nullptr); }

uint32_t TFirmwareVm::CheckWindowBinary(uint32_t address)
{
    return CheckJavaBinary(firmware.JavaWindow(), address, info);
}

uint32_t TFirmwareVm::CheckFlashBinary(uint32_t address)
{
    return CheckJavaBinaryAt([this](uint32_t a, uint32_t n) { return firmware.FlashBytes(a, n); }, address, info);
}

uint32_t TFirmwareVm::LoadJavaBinary(uint32_t address)
{
    // A zero header length means the flash holds no valid binary at this address, so header stays
    // null and the load gives 0.
    const uint32_t headerLength = CheckFlashBinary(address);
    uint8_t *window = firmware.JavaWindow();
    const uint8_t *header = headerLength ? firmware.FlashBytes(address, Slot::SlotSize) : nullptr;
    if (!header || !window)
        return 0;
    uint32_t size;
    std::memcpy(&size, header + Slot::ImageSize, 4);
    uint32_t imageAt;
    std::memcpy(&imageAt, header + Slot::ImageAddress, 4);
    const uint8_t *image = firmware.FlashBytes(imageAt, size + Slot::SignatureSize);
    if (!image)
        return 0;
    uint32_t load;
    std::memcpy(&load, header + Slot::LoadAddress, 4);
    // A load address before the window, or one where slot plus image would pass kJavaLoadEnd,
    // falls back to the window start; the 64-bit sum cannot wrap.
    if (load < kJavaWindow || uint64_t(load) + Slot::SlotSize + size > kJavaLoadEnd)
        load = kJavaWindow;
    uint8_t *to = window + (load - kJavaWindow);
    std::memcpy(to, header, Slot::SlotSize);
    // The copy is marked verified so a later window check skips its checksum, and the load address
    // actually used is written back into the copied slot.
    to[Slot::VerifiedMark] = Slot::Verified;
    std::memcpy(to + Slot::LoadAddress, &load, 4);
    // The image and its trailing signature go right behind the slot, which is where the window
    // check reads them (address + SlotSize).
    std::memcpy(to + Slot::SlotSize, image, size + Slot::SignatureSize);
    return load;
}

uint32_t TFirmwareVm::TouchQueueCount(bool clear)
{
    if (clear)
        firmware.Touch().JavaQueueClear();
    return uint32_t(firmware.Touch().JavaQueueCount());
}

void TFirmwareVm::KeyStates(uint8_t columns[16])
{
    const uint8_t *stable = firmware.Ports().StableKeys();
    // Columns past kKeyColumns are zero-filled, so all 16 bytes of the caller's array are always
    // set.
    for (int i = 0; i < 16; ++i)
        columns[i] = i < simfw::TPortIo::kKeyColumns ? stable[i] : 0;
}

bool TFirmwareVm::VmStart(uint32_t address, const std::vector<std::string> &args)
{
    // The window check also refreshes info, whose heap and handle sizes RunImage uses; an invalid
    // binary gives false without touching the VM.
    if (CheckWindowBinary(address) == 0)
        return false;
    uint8_t *window = firmware.JavaWindow();
    uint32_t size;
    std::memcpy(&size, window + (address - kJavaWindow) + Slot::ImageSize, 4);
    vm.ctx.args = args;
    // The image handed over starts behind the slot, and its address is passed as address +
    // SlotSize so image offsets map back to window addresses.
    return vm.RunImage(window + (address - kJavaWindow) + Slot::SlotSize, size, address + Slot::SlotSize, info);
}

} // namespace simvm
