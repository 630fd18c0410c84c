/*
 * Registers three main-window steps that share one driver object kept in a function-local static.
 * FormCreate makes the driver and adds the UsbSetup link, AfterShow runs its update check, and
 * FormDestroy frees it.
 */
#include "mainwindow/MainUsbDriver.h"

#include "device/jobs/UsbDriver.h"
#include "mainwindow/MainForm.h"

#include <memory>

namespace {

std::unique_ptr<TUSBDriver> &Driver()
{
    static std::unique_ptr<TUSBDriver> driver;
    return driver;
}

} // namespace

void RegisterUsbDriverSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("TUSBDriver"), [](TMForm &form) {
        Driver() = std::make_unique<TUSBDriver>();
        // The open error of a USB port without access offers the setup.
        form.RegisterLinkTarget(QStringLiteral("UsbSetup"), [](int) {
            // Each use checks the driver, since it exists only between FormCreate and FormDestroy.
            if (Driver())
                Driver()->Install();
        });
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("AfterShow"), QStringLiteral("USB driver"), [](TMForm &) {
        if (Driver())
            Driver()->CheckAfterUpdate();
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("TUSBDriver"), [](TMForm &) {
        Driver().reset();
        return true;
    });
}
