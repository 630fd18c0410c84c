/*
 * Reads a panel and controller catalogue in INI form once, in either constructor, into the Panels
 * and Controllers vectors, and then answers lookups by id and formats size and name text. Read
 * first fixes the catalogue folder and then reads the two section prefixes from "General". It then
 * collects section names either by prefix or by the numbered "PanelItem_n" / "ControllerItem_n"
 * scheme, and fills one entry per section through ReadEntry. Relative file names in the catalogue
 * are joined to the catalogue folder. FindPanel and FindController return pointers into the
 * vectors, which stay valid only while those vectors are not changed.
 */
#include "project/PanelsAndControllers.h"

#include "foundation/FileVersion.h"
#include "foundation/MyRegistry.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

// Starts null; nothing in this file sets it.
TPanelsAndControllers *PanelsAndControllers = nullptr;

namespace {

const QString General = QStringLiteral("General");

// Names in the catalogue may be written with either separator.
QString InFolder(const QString &folder, const QString &name)
{
    // An absent key stays empty rather than turning into the bare folder path, so callers can test
    // for "no file".
    if (name.isEmpty())
        return QString();
    QString relative = name;
    // No check is made for absolute names: whatever the catalogue holds is appended to the folder
    // after its backslashes become forward slashes.
    relative.replace(u'\\', u'/');
    return folder + relative;
}

void ReadEntry(const TMyRegistry &ini, const QString &section, const QString &folder,
               TPanelsAndControllersInfo &e)
{
    e.ID = ini.ReadInteger(QStringLiteral("ID"), 0, section);
    e.Visible = ini.ReadInteger(QStringLiteral("Visible"), 0, section) != 0;
    e.HTMLFile = InFolder(folder, ini.ReadString(QStringLiteral("HTMLFile"), QString(), section));
    e.Description = ini.ReadString(QStringLiteral("Description"), QString(), section);
    e.Name = ini.ReadString(QStringLiteral("Name"), QString(), section);
    e.Width = ini.ReadInteger(QStringLiteral("Width"), 0, section);
    e.Height = ini.ReadInteger(QStringLiteral("Height"), 0, section);
    e.Size = ini.ReadInteger(QStringLiteral("Size"), 0, section);
    // The default of -1, not 0, keeps "key absent" apart from an explicit 0.
    e.SimFeatures = ini.ReadInteger(QStringLiteral("SimFeatures"), -1, section);
    e.SimBgImage = InFolder(folder, ini.ReadString(QStringLiteral("SimBgImage"), QString(), section));
    e.Touch = ini.ReadInteger(QStringLiteral("Touch"), 0, section);
    e.IsCurrent = ini.ReadInteger(QStringLiteral("IsCurrent"), 0, section) != 0;
    e.URL = ini.ReadString(QStringLiteral("URL"), QString(), section);
    e.ImageName = InFolder(folder, ini.ReadString(QStringLiteral("ImageName"), QString(), section));
    e.SizeDescription = ini.ReadString(QStringLiteral("SizeDescription"), QString(), section);
    // With Size 0 the fallback is empty too, because SizeText returns nothing for 0.
    if (e.SizeDescription.isEmpty())
        e.SizeDescription = TPanelsAndControllers::SizeText(e.Size);
    e.ChipID = ini.ReadInteger(QStringLiteral("ChipID"), 0, section);
}

} // namespace

TPanelsAndControllers::TPanelsAndControllers() { Read(DefaultCatalogueFile()); }

TPanelsAndControllers::TPanelsAndControllers(const QString &catalogueFile) { Read(catalogueFile); }

QString TPanelsAndControllers::InfoFolder()
{
    return GetProgramFolder() + QStringLiteral("/Data/Projects/Info/");
}

QString TPanelsAndControllers::DefaultCatalogueFile()
{
    return InfoFolder() + QStringLiteral("PanelsAndControllers.vylp-cinfo");
}

void TPanelsAndControllers::Read(const QString &file)
{
    // The folder ends in '/', so InFolder can join names by plain concatenation.
    folder_ = QFileInfo(file).absolutePath() + QLatin1Char('/');
    TMyRegistry ini(QFileInfo(file).absoluteFilePath(), true);
    ini.SetOpenPerAccess(false); // read whole, once

    PanelPrefix = ini.ReadString(QStringLiteral("PanelSectionPrefix"), QString(), General);
    ControllerPrefix = ini.ReadString(QStringLiteral("ControllerSectionPrefix"), QString(), General);

    QStringList panelSections, controllerSections;
    // The enumeration needs both prefixes: with one alone there would be
    // nothing to number the other list by.
    if (!PanelPrefix.isEmpty() && !ControllerPrefix.isEmpty()) {
        // Indexing below relies on each returned count equalling the size of its filled list.
        PanelCount = ini.GetSections(PanelPrefix, panelSections);
        ControllerCount = ini.GetSections(ControllerPrefix, controllerSections);
    } else {
        // Counts are clamped to 0..MaxItemCount, so -3 gives 0 and 5000 gives 1000. A numbered
        // section missing from the file still yields an entry, with ID read as 0 rather than the
        // struct default 1000.
        PanelCount = std::clamp(ini.ReadInteger(QStringLiteral("PanelItemCount"), 0, General), 0, MaxItemCount);
        ControllerCount =
            std::clamp(ini.ReadInteger(QStringLiteral("ControllerItemCount"), 0, General), 0, MaxItemCount);
        for (int i = 1; i <= PanelCount; ++i)
            panelSections.append(QStringLiteral("PanelItem_%1").arg(i));
        for (int i = 1; i <= ControllerCount; ++i)
            controllerSections.append(QStringLiteral("ControllerItem_%1").arg(i));
    }

    HTMLFileMissing = InFolder(folder_, ini.ReadString(QStringLiteral("HTMLFileMissing"), QString(), General));
    ImageNameMissing = InFolder(folder_, ini.ReadString(QStringLiteral("ImageNameMissing"), QString(), General));

    // The vector is reset to default entries first; ReadEntry then overwrites every field of each
    // one.
    Panels.assign(size_t(PanelCount), TPanelsAndControllersInfo());
    for (int i = 0; i < PanelCount; ++i)
        ReadEntry(ini, panelSections[i], folder_, Panels[size_t(i)]);
    Controllers.assign(size_t(ControllerCount), TPanelsAndControllersInfo());
    for (int i = 0; i < ControllerCount; ++i)
        ReadEntry(ini, controllerSections[i], folder_, Controllers[size_t(i)]);
}

QString TPanelsAndControllers::SizeText(int size)
{
    if (size == 0)
        return QString();
    // This rounds half up to a tenth of a centimetre, in 64 bits. For size 43: 43*254+50 = 10972,
    // /100 = 109, giving "4.3 inch (10.9 cm)".
    const int64_t c = (int64_t(size) * 254 + 50) / 100;
    return QStringLiteral("%1.%2 inch (%3.%4 cm)")
        .arg(size / 10)
        .arg(size % 10)
        .arg(c / 10)
        .arg(c % 10);
}

const TPanelsAndControllersInfo *TPanelsAndControllers::FindPanel(int id) const
{
    // This is a linear scan, so with duplicate ids the first entry in file order wins.
    for (const auto &e : Panels)
        if (e.ID == id)
            return &e;
    return nullptr;
}

const TPanelsAndControllersInfo *TPanelsAndControllers::FindController(int id) const
{
    for (const auto &e : Controllers)
        if (e.ID == id)
            return &e;
    return nullptr;
}

bool TPanelsAndControllers::IsPanelId(const TPanelsAndControllersInfo *entry)
{
    // Only 1001..1999 count as panel ids; 1000 (the default) and null give false.
    return entry && entry->ID > 1000 && entry->ID < 2000;
}

QString TPanelsAndControllers::PanelNameForTouch(const QString &name, int touch)
{
    const QString marker = QStringLiteral("(T)");
    // Every "(T)" is handled. Touch kinds other than 0 and 1 leave the marker in place.
    if (!name.contains(marker))
        return name;
    QString result = name;
    if (touch == 1)
        result.replace(marker, QStringLiteral("T"));
    else if (touch == 0)
        result.remove(marker);
    return result;
}
