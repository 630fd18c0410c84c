/*
 * Builds the new-project gallery entries from a catalogue file or from single information files,
 * converts ids between controller reports and the catalogue, and filters entries against a user's
 * selection. ReadProjectGallery creates one TProjectObject per catalogue section, and each entry
 * reads the file again through ReadInfo. The result is then sorted stably by Order.
 * GalleryEntryMatches compares an entry's attribute ranges with a TGallerySelection, and a zero or
 * negative selection field skips its test.
 */
#include "project/ProjectGallery.h"

#include "foundation/MyRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

void ClearProjectAttributes(project_attributes_t &attributes) { attributes = project_attributes_t(); }

TProjectObject::TProjectObject(const QString &infoFile, int projectType, int category, int order,
                               const QString &section)
{
    // The parameter order differs between this constructor (type, category, order) and ReadInfo
    // (order, category, type).
    ReadInfo(infoFile, section, order, category, projectType);
}

void TProjectObject::Clear()
{
    Caption.clear();
    HTMLDescriptionFileName.clear();
    ProjectFileName.clear();
    Order = 0;
    Category = 0;
    // The list item is not owned, so it is only forgotten here, never freed.
    ListItem = nullptr;
    ClearProjectAttributes(Attributes);
}

namespace {

// The information files lie in the information folder, so their folder is it.
QString InInfoFolder(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return QString();
    QString relative = name;
    relative.replace(u'\\', u'/');
    return folder + relative;
}

} // namespace

void TProjectObject::ReadInfo(const QString &infoFile, const QString &section, int order, int category,
                              int projectType)
{
    // Clearing first means a missing file leaves an empty entry, not values from an earlier read.
    Clear();
    const QFileInfo info(infoFile);
    if (!info.isFile())
        return;
    TMyRegistry ini(info.absoluteFilePath(), true);
    ini.SetOpenPerAccess(false);
    // When a section is given, both the general and the attribute keys are read from that one
    // section.
    const QString general = section.isEmpty() ? QStringLiteral("General") : section;
    const QString attrs = section.isEmpty() ? QStringLiteral("Attributes") : section;

    Category = ini.ReadInteger(QStringLiteral("Category"), 0, general);
    Order = ini.ReadInteger(QStringLiteral("Order"), 0, general);
    Caption = ini.ReadString(QStringLiteral("Caption"), QString(), general);
    HTMLDescriptionFileName = ini.ReadString(QStringLiteral("HTMLDescriptionFileName"), QString(), general);
    ProjectFileName = ini.ReadString(QStringLiteral("ProjectFileName"), QString(), general);
    auto &a = Attributes;
    a.ProjectType = ini.ReadInteger(QStringLiteral("ProjectType"), 0, attrs);
    // The default 1000 means "no particular panel", which GalleryEntryMatches lets match any
    // selection.
    a.PanelId = ini.ReadInteger(QStringLiteral("PanelId"), 1000, attrs);
    a.MinChipId = ini.ReadInteger(QStringLiteral("MinChipId"), 0, attrs);
    a.MaxChipId = ini.ReadInteger(QStringLiteral("MaxChipId"), 0, attrs);
    a.MinDisplayWidth = ini.ReadInteger(QStringLiteral("MinDisplayWidth"), 0, attrs);
    a.MaxDisplayWidth = ini.ReadInteger(QStringLiteral("MaxDisplayWidth"), 0, attrs);
    a.MinDisplayHeight = ini.ReadInteger(QStringLiteral("MinDisplayHeight"), 0, attrs);
    a.MaxDisplayHeight = ini.ReadInteger(QStringLiteral("MaxDisplayHeight"), 0, attrs);

    // Only positive overrides replace the file's values; 0 keeps what the file says.
    if (order > 0)
        Order = order;
    if (category > 0)
        Category = category;
    if (projectType > 0)
        a.ProjectType = projectType;

    // Relative names are resolved against the folder of the file that was read.
    const QString folder = info.absolutePath() + QLatin1Char('/');
    ProjectFileName = InInfoFolder(folder, ProjectFileName);
    HTMLDescriptionFileName = InInfoFolder(folder, HTMLDescriptionFileName);
}

int ControllerIdFromCatalogueId(int id)
{
    // Maps 2001..2055 to 1..55; 2000, 2056 and anything else give 0.
    if (id > 2000 && id - 2000 <= 55)
        return id - 2000;
    return 0;
}

int CataloguePanelId(int typeCode)
{
    switch (typeCode) {
    case 7:
        return 1006;
    case 130:
        return 1142;
    case 137:
        return 1139;
    case 151:
        return 1153;
    case 166:
        return 1159;
    case 255:
        return 1000;
    default:
        // Unlisted codes just gain 1000, so 5 gives 1005.
        return typeCode + 1000;
    }
}

// There is no range check here; ControllerIdFromCatalogueId reverses this only for model ids
// 1..55.
int CatalogueControllerId(int modelId) { return modelId + 2000; }

bool GalleryEntryMatches(const project_attributes_t &a, const TGallerySelection &s)
{
    // A maximum of 0 means no upper bound. With width 480 and range 320..0 the entry passes, but
    // with range 320..400 it fails. A controller selection with width -1 skips this test.
    if (s.Width > 0 && (s.Width < a.MinDisplayWidth || (a.MaxDisplayWidth > 0 && s.Width > a.MaxDisplayWidth)))
        return false;
    if (s.Height > 0 &&
        (s.Height < a.MinDisplayHeight || (a.MaxDisplayHeight > 0 && s.Height > a.MaxDisplayHeight)))
        return false;
    // The panel test applies only when both sides name a specific panel above 1000.
    if (a.PanelId > 1000 && s.PanelId > 1000 && a.PanelId != s.PanelId)
        return false;
    // Model 0 skips the chip range test, as does a maximum chip id of 0 for the upper bound.
    if (s.ModelId != 0 && (s.ModelId < a.MinChipId || (a.MaxChipId > 0 && s.ModelId > a.MaxChipId)))
        return false;
    return true;
}

int SectionOrder(const QString &section, const QString &prefix)
{
    // Digits are gathered in 64 bits and capped at INT_MAX at each step, so overflow cannot occur.
    // With prefix "Demo", "Demo12a" gives 12. The first prefix.size() characters are skipped
    // without comparing them with the prefix.
    int64_t value = 0;
    for (qsizetype i = prefix.size(); i < section.size(); ++i) {
        const char16_t c = section[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = std::min<int64_t>(value * 10 + (c - u'0'), INT_MAX);
    }
    return int(value);
}

std::vector<std::unique_ptr<TProjectObject>> ReadProjectGallery(const QString &infoFolder)
{
    std::vector<std::unique_ptr<TProjectObject>> entries;
    QString folder = infoFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString catalogue = folder + QStringLiteral("DemosAndSamples.vylp-cinfo");
    if (QFileInfo(catalogue).isFile()) {
        TMyRegistry ini(catalogue, true);
        ini.SetOpenPerAccess(false);
        const QString general = QStringLiteral("General");
        struct Kind {
            QString prefix;
            int category;
            int type;
        };
        // A prefix key missing from "General" falls back to "0".
        const Kind kinds[] = {
            {ini.ReadString(QStringLiteral("DemoSectionPrefix"), QStringLiteral("0"), general),
             GALLERY_CATEGORY_DEMO, PROJECT_KIND_DEMO},
            {ini.ReadString(QStringLiteral("SampleSectionPrefix"), QStringLiteral("0"), general),
             GALLERY_CATEGORY_SAMPLE, PROJECT_KIND_SAMPLE},
        };
        for (const Kind &kind : kinds) {
            QStringList sections;
            // The returned count is ignored; only the filled list is used.
            ini.GetSections(kind.prefix, sections);
            for (const QString &section : sections)
                entries.push_back(std::make_unique<TProjectObject>(catalogue, kind.type, kind.category,
                                                                   SectionOrder(section, kind.prefix), section));
        }
    }
    // The single-file scan runs only when the catalogue is absent or yielded no sections.
    if (entries.empty()) {
        // Name order here means that files with equal Order stay in name order through the stable
        // sort.
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*.vylp-pinfo")}, QDir::Files, QDir::Name);
        for (const QString &name : files)
            entries.push_back(std::make_unique<TProjectObject>(folder + name, 0, 0, 0));
    }
    // A stable sort keeps catalogue or name order among entries with the same Order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a->Order < b->Order; });
    return entries;
}
