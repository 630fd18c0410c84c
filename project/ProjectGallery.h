#pragma once
// Entries of the new-project gallery (demo and sample projects), the page
// holders of catalogue items, the id conversions between what a controller
// reports and the catalogue, and the rule that says which entries suit a
// chosen panel or controller.
#include <QString>
#include <climits>
#include <memory>
#include <vector>

struct project_attributes_t {
    int ProjectType = 0;
    int PanelId = 1000;
    int MinChipId = 0;
    int MaxChipId = 0;
    int MinDisplayWidth = 0;
    int MaxDisplayWidth = 0;
    int MinDisplayHeight = 0;
    int MaxDisplayHeight = 0;
    // A new-project request; the gallery reader never fills these.
    int ModelId = 0;
    int DisplayWidth = 0;
    int DisplayHeight = 0;
    int PanelSetting = 0;
};

void ClearProjectAttributes(project_attributes_t &attributes);

class TProjectObject {
public:
    TProjectObject() = default;
    // Reads the entry from an information file, or from one section of a
    // catalogue file when `section` is not empty. Overrides above 0 win.
    TProjectObject(const QString &infoFile, int projectType, int category, int order,
                   const QString &section = QString());
    virtual ~TProjectObject() = default;

    QString Caption;
    QString HTMLDescriptionFileName; // absolute
    QString ProjectFileName;         // absolute
    int Order = 0;
    int Category = 0;
    void *ListItem = nullptr; // the file page's item; not owned
    project_attributes_t Attributes;

    void Clear();
    void ReadInfo(const QString &infoFile, const QString &section, int order, int category, int projectType);
};

class TPanelAndControllerObject {
public:
    explicit TPanelAndControllerObject(const QString &pagePath = QString()) : PagePath(pagePath) {}
    virtual ~TPanelAndControllerObject() = default;
    QString PagePath;
    void Clear() { PagePath.clear(); }
};

// Catalogue id 2000 + model id back to the model id; 0 outside 2001..2055.
int ControllerIdFromCatalogueId(int id);
// The catalogue id of a panel type code that a controller reports.
int CataloguePanelId(int typeCode);
int CatalogueControllerId(int modelId);

// What the user chose: a panel (size and model from its catalogue entry) or
// a controller (model only; width and height -1, panel id 1000).
struct TGallerySelection {
    int PanelId = 1000;
    int ModelId = 0;
    int Width = -1;
    int Height = -1;
};
bool GalleryEntryMatches(const project_attributes_t &attributes, const TGallerySelection &selection);

// The gallery of an information folder: the demo and sample sections of
// "DemosAndSamples.vylp-cinfo", or, when that yields none, every
// "*.vylp-pinfo" file of the folder. Sorted by Order (stable).
std::vector<std::unique_ptr<TProjectObject>> ReadProjectGallery(const QString &infoFolder);
// The number behind the prefix in a section name, up to the first
// non-digit; 0 when none; saturates at INT_MAX.
int SectionOrder(const QString &section, const QString &prefix);

enum : int {
    GALLERY_CATEGORY_DEMO = 20010,
    GALLERY_CATEGORY_SAMPLE = 20020,
    PROJECT_KIND_NEW = 1,
    PROJECT_KIND_FILE = 2,
    PROJECT_KIND_SAMPLE = 3,
    PROJECT_KIND_DEMO = 4,
};
