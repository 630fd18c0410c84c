/*
 * Turns a TPanelInformation into the label texts of the information page, and fits the dialog to
 * its monitor. BuildPanelInfoTexts looks the panel up in the catalogue by its type code and names
 * it by family and touch type. For the picture it falls back to the controller's picture, then to
 * the catalogue's ImageNameMissing. Project fields are cut from the project block at offsets that
 * depend on the family, decoded, and shown as n/a while no project is stored; the date and time go
 * through FormatProjectDate. A catalogue link is kept only when PanelLinkTarget accepts it.
 */
#include "settings/device_properties/PanelInformationText.h"

#include "foundation/FileNames.h"
#include "foundation/TextFunctions.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "project/ProjectGallery.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A number of two digits at a position of a text; -1 when not a number.
int TwoDigits(const QString &text, int at)
{
    bool ok = false;
    // Trimmed before parsing, so " 5" reads as 5; on "12.31.23", position 3 gives 31.
    const int value = text.mid(at, 2).trimmed().toInt(&ok, 10);
    return ok ? value : -1;
}

// The project block's fields: where each begins and where the next begins.
struct TProjectFields {
    int fileName, date, time, description, end;
};

TProjectFields ProjectFields(int family)
{
    // Family 1 gives the date 9 bytes and the other families give it 14, so the time and
    // description start later on those families.
    if (family == 1)
        return {10, 34, 43, 52, 110};
    return {10, 34, 48, 57, 115};
}

// The touch screen the name tells of. A controller that does not answer
// the touch type query (the QKM75xx build has no such command) still says
// in its panel information block whether its panel has touch: bit 0 of the
// flags' high byte, the very bit the query reports on the other builds. The
// catalogue then tells a projected-capacitive panel from a resistive one.
int NamedTouchType(const TPanelInformation &info, const TPanelsAndControllersInfo &panel)
{
    // An answered query, family 1, or a panel block under 2 bytes returns the touch type as it is;
    // otherwise a clear bit gives 0 (no touch) and the catalogue's Touch value 2 gives PCAP,
    // anything else resistive.
    if (info.touchType != 3 || info.family < 2 || info.panelInfoBlock.size() < 2)
        return info.touchType;
    if ((uint8_t(info.panelInfoBlock[1]) & 1) == 0)
        return 0;
    return panel.Touch == 2 ? 2 : 1;
}

QString Picture(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return QString();
    const QFileInfo file(name);
    // A relative name is appended to the folder as it stands, with no separator added.
    return file.isAbsolute() ? name : folder + name;
}

} // namespace

QString FormatProjectDate(const QString &date, const QString &time, const QLocale &locale)
{
    if (date.size() < 8 || time.size() < 8)
        return QStringLiteral("???");
    const int month = TwoDigits(date, 0), day = TwoDigits(date, 3), year = TwoDigits(date, 6);
    const int hour = TwoDigits(time, 0), minute = TwoDigits(time, 3), second = TwoDigits(time, 6);
    if (month < 0 || day < 0 || year < 0 || hour < 0 || minute < 0 || second < 0)
        return QStringLiteral("???");
    const QDate d(2000 + year, month, day);
    const QTime t(hour, minute, second);
    if (!d.isValid() || !t.isValid())
        return QStringLiteral("???");
    // The locale's short time, with the seconds the controller stored.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // A short format without seconds gets ":ss" after its last "mm": "h:mm AP" becomes "h:mm:ss
    // AP"; a format with no "mm" stays unchanged.
    if (!timeFormat.contains(QLatin1Char('s'))) {
        const int minutes = int(timeFormat.lastIndexOf(QLatin1String("mm")));
        if (minutes >= 0)
            timeFormat.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return locale.toString(d, QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(t, timeFormat);
}

QUrl PanelLinkTarget(const QString &url)
{
    const QUrl target(url.trimmed(), QUrl::StrictMode);
    // StrictMode parsing plus a required host rejects a text without a scheme (it parses as a
    // path) as well as other schemes such as ftp.
    if (!target.isValid() || target.host().isEmpty())
        return QUrl();
    const QString scheme = target.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? target : QUrl();
}

TPanelInfoTexts BuildPanelInfoTexts(const TPanelInformation &info, const TPanelsAndControllers *catalogue,
                                    const TEEProm *project, const QString &deviceName, bool simulator,
                                    const QLocale &locale)
{
    TPanelInfoTexts t;
    const bool colour = info.family >= 3;
    const TPanelsAndControllersInfo *panel = nullptr;
    // The catalogue is consulted only outside the boot loader, with a catalogue present and a type
    // code of 0 or more.
    if (!info.bootLoader && catalogue && info.panelTypeCode >= 0)
        panel = catalogue->FindPanel(CataloguePanelId(info.panelTypeCode));
    t.panelFound = panel != nullptr;
    if (panel) {
        if (colour) {
            // Either kind of touch screen names the touch variant.
            const int touch = NamedTouchType(info, *panel);
            // Both touch kinds select name variant 1; no touch (0) or an unanswered query (3)
            // selects 0 and adds no touch suffix.
            const int variant = touch == 1 || touch == 2 ? 1 : 0;
            t.panelName = QStringLiteral("Color Vyla panel ") +
                          TPanelsAndControllers::PanelNameForTouch(panel->Name, variant);
            if (touch == 2)
                t.panelName += QStringLiteral(" with PCAP touch screen");
            else if (touch == 1)
                t.panelName += QStringLiteral(" with resistive touch screen");
        } else {
            t.panelName = QStringLiteral("Monochrome Vyla panel ") + panel->Name;
        }
        t.panelName += QLatin1Char(' ');
        t.picture = Picture(catalogue->CatalogueFolder(), panel->ImageName);
        t.link = PanelLinkTarget(panel->URL);
    } else {
        t.panelName = colour ? QStringLiteral("Unknown Color Vyla panel ") : QStringLiteral("Unknown Monochrome Vyla panel ");
        if (info.bootLoader) {
            t.panelName += QStringLiteral(" Executing Bootloader ");
            t.bootLoaderMark = true;
        }
    }
    if (t.picture.isEmpty() && catalogue) {
        // Family 1 always looks up controller 1; the other families use the reported model.
        const int model = info.family == 1 ? 1 : info.model;
        if (const TPanelsAndControllersInfo *controller = catalogue->FindController(CatalogueControllerId(model)))
            t.picture = Picture(catalogue->CatalogueFolder(), controller->ImageName);
        if (t.picture.isEmpty())
            t.picture = catalogue->ImageNameMissing;
    }

    const QString controllerName =
        info.family == 1 ? QStringLiteral("QKT41xx")
                         : QString::fromLatin1(TEEProm::GetControllerName(info.family, info.model));
    t.nameAttached = QStringLiteral("Name attached: ") +
                     (deviceName.isEmpty() ? QStringLiteral("(No Name)") : deviceName) + QLatin1Char(' ');
    t.size = QStringLiteral("Display size: ") +
             (info.bootLoader || !panel ? QStringLiteral("Unknown") : panel->SizeDescription) + QLatin1Char(' ');
    t.resolution = info.bootLoader ? QStringLiteral("Resolution: Unknown ")
                                   : QStringLiteral("Resolution: %1 x %2 pixel ").arg(info.width).arg(info.height);
    t.controller = QStringLiteral("Vyla controller: ") + controllerName + QLatin1Char(' ');
    t.serialNumber = QStringLiteral("Serial number: ") + info.serialNumber + QLatin1Char(' ');

    const bool present = info.ProjectPresent();
    const QString na = QStringLiteral("n/a");
    const TProjectFields f = ProjectFields(info.family);
    const QByteArray &block = info.projectInformation;
    // Each field is read up to its first NUL and never past the start of the next field.
    auto text = [&](int from, int end) { return DecodeUnmarkedText(BlockText(block, from, end)); };
    t.description = QStringLiteral("Description: ") + (present ? text(f.description, f.end) : na) + QLatin1Char(' ');
    t.fileName = QStringLiteral("Original file name: ") + (present ? text(f.fileName, f.date) : na) + QLatin1Char(' ');
    t.dateTime = QStringLiteral("Project written on: ") +
                 (present ? FormatProjectDate(text(f.date, f.time), text(f.time, f.description), locale) : na) +
                 QLatin1Char(' ');
    QString size = na;
    // The size needs a stored project, a project model and at least 20 bytes of the "?U" reply,
    // whose first 20 bytes form the header.
    if (present && project && info.storedSize.size() >= 20) {
        std::array<uint8_t, 20> header{};
        std::copy_n(reinterpret_cast<const uint8_t *>(info.storedSize.constData()), 20, header.begin());
        const uint32_t bytes = project->DeviceAddressToOffset(info.model, header, simulator);
        const uint32_t flash = TEEProm::GetFamilyFlashSize(info.model);
        // A size beyond what the model can hold is not a size.
        if (flash == 0 || bytes <= flash)
            size = FormatByteSize(bytes, false, false, locale);
    }
    t.projectSize = QStringLiteral("Project size: ") + size + QLatin1Char(' ');
    static const char *const kAngles[] = {"0°", "90°", "180°", "270°"};
    const int orientation = info.DisplayOrientation();
    QString angle;
    // A value outside 0 to 3, including 0 from family 1 or 2 meaning 0°, maps through kAngles only
    // when in range; anything else leaves the angle empty.
    if (orientation >= 0 && orientation <= 3)
        angle = QString::fromUtf8(kAngles[orientation]);
    t.orientation = QStringLiteral("Display orientation: ") + (present ? angle : na) + QLatin1Char(' ');
    t.readProtect = QStringLiteral("Read back disabled: ") +
                    (present ? (info.readBackDisabled ? QStringLiteral("Yes") : QStringLiteral("No")) : na) +
                    QLatin1Char(' ');

    t.model = QStringLiteral("Model: ") + controllerName + QLatin1Char(' ');
    t.bootLoaderVersion = QStringLiteral("Bootloader version: ") + info.bootLoaderVersion + QLatin1Char(' ');
    t.hardwareRelease = QStringLiteral("Hardware release: ") + info.hardwareRelease + QLatin1Char(' ');
    t.firmwareVersion =
        QStringLiteral("Firmware version: ") + (info.bootLoader ? na : info.firmwareVersion) + QLatin1Char(' ');
    return t;
}

TDialogFit FitDialogToMonitor(int monitorHeight, int clientHeight, int designWidth, int scrollBarWidth)
{
    TDialogFit fit;
    // With a client height of 700, a monitor of 800 is below 840, so the dialog scrolls at a
    // height of 640 and gains a scroll bar's width; a monitor of 900 keeps 700.
    if (monitorHeight < 1.2 * clientHeight) {
        fit.scrolling = true;
        fit.clientWidth = designWidth + scrollBarWidth;
        fit.clientHeight = int(std::lround(0.8 * monitorHeight));
    } else {
        fit.clientWidth = designWidth;
        fit.clientHeight = clientHeight;
    }
    return fit;
}
