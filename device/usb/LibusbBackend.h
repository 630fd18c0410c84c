#pragma once
// The machine's bulk USB stack: libusb-1.0. Only the devices that carry a
// listed controller's HID interface are looked at; one claimed interface
// per open device, the HID interfaces keep their driver.
#include "device/usb/UsbBackend.h"

class TLibusbBackend : public IBulkBackend {
public:
    int Init() override;
    int Enumerate(const std::vector<std::pair<int, int>> &devices, std::vector<TBulkInterfaceInfo> &list) override;
    int ReadStringDescriptor(const TBulkInterfaceInfo &iface, int index, int language, uint8_t *buffer,
                             int size) override;
    int Open(const QString &path, std::unique_ptr<IBulkDevice> &device) override;
};

// errno for a libusb error code.
int ErrnoFromLibusb(int error);
