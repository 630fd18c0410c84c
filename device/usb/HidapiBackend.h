#pragma once
// The machine's HID stack: hidapi over hidraw, with sysfs for what hidapi
// 0.13 does not tell (the interface's own string, bus and address, the
// report descriptor).
#include "device/usb/UsbBackend.h"
#include "device/usb/UsbSysfs.h"

class THidapiBackend : public IHidBackend {
public:
    explicit THidapiBackend(TUsbSysfs sysfs = TUsbSysfs());
    int Init() override;
    int Enumerate(std::vector<THidInterfaceInfo> &list) override;
    int Open(const QString &path, std::unique_ptr<IHidDevice> &device, THidReportInfo &reports) override;

private:
    TUsbSysfs sysfs_;
};
