// The check program the main program starts to learn whether this machine
// has the controllers' access rules. It answers through the shared settings
// store ("USB_Driver"/"PackageInstalled") and always ends at once.
#include "foundation/MyRegistry.h"
#include "usb_setup/UsbRules.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // "--root" only moves where this program looks; it grants nothing, so
    // the tests may point it at a folder of their own.
    QString root = QStringLiteral("/");
    const int at = args.indexOf(QStringLiteral("--root"));
    if (at >= 0 && at + 1 < args.size())
        root = args.at(at + 1);
    const int answer = FindUsbRules(root);
    try {
        TMyRegistry registry;
        registry.WriteInteger(QStringLiteral("PackageInstalled"), answer, QStringLiteral("USB_Driver"));
    } catch (const std::exception &) {
        return 1;
    }
    return 0;
}
