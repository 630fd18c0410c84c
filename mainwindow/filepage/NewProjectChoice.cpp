/*
 * Holds the New page's choice as plain numbers, with no widgets. ReadStored loads the most recent
 * controller model and panel id from the "NewProject" registry section. Auto-Set results are
 * applied through ApplyAutoSet, and Mark then tags list entries as Auto-Set or recently used, with
 * Auto-Set taking precedence. PreparePanel and PrepareController fill the target part of Record
 * before a project is created. StorePanel and StoreController update the in-memory choice first
 * and then write it back, so a failed write still leaves the choice in effect for this session.
 */
#include "mainwindow/filepage/NewProjectChoice.h"

#include "foundation/Dump.h"
#include "foundation/MyRegistry.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"

namespace {
const QString kSection = QStringLiteral("NewProject");
const QString kController = QStringLiteral("MostRecentController");
const QString kPanel = QStringLiteral("MostRecentPanel");
} // namespace

// A null registry leaves the defaults. Out-of-range stored values fall back: a stored model of 70
// becomes 38, giving ChosenController 2038. With no stored panel, ChosenPanel is DefaultPanel but
// MostRecentPanel stays 0, so the default panel carries no "recent" mark.
void TNewProjectChoice::ReadStored(const TMyRegistry *registry)
{
    int model = DefaultControllerModel;
    int panel = 0;
    if (registry) {
        model = registry->ReadInteger(kController, DefaultControllerModel, kSection);
        panel = registry->ReadInteger(kPanel, 0, kSection);
    }
    if (model < 1 || model > 55)
        model = DefaultControllerModel;
    if (panel < 1001 || panel > 1999)
        panel = 0;
    ChosenController = 2000 + model;
    MostRecentPanel = panel;
    ChosenPanel = panel ? panel : int(DefaultPanel);
}

void TNewProjectChoice::ClearAutoSet()
{
    AutoSetPanel = AutoSetController = 0;
    AutoSetWidth = AutoSetHeight = AutoSetOrientation = 0;
}

int TNewProjectChoice::Mark(int tag) const
{
    // Tag 0 is excluded because every Auto-Set and recent field uses 0 for "none". Without the
    // check, the item with tag 0 would match an empty field. Auto-Set is tested first, so an item
    // that is both shows the Auto-Set mark.
    if (tag != 0 && (tag == AutoSetPanel || tag == AutoSetController))
        return MarkAutoSet;
    if (tag != 0 && (tag == ChosenController || tag == MostRecentPanel))
        return MarkRecent;
    return MarkNone;
}

QString TNewProjectChoice::MarkImage(int mark)
{
    switch (mark) {
    case MarkRecent:
        return QStringLiteral("RecentlyUsed");
    case MarkAutoSet:
        return QStringLiteral("AutoSet");
    default:
        return QStringLiteral("Blank");
    }
}

QString TNewProjectChoice::MarkHint(int mark, bool controller)
{
    const QString what = controller ? QStringLiteral("controller") : QStringLiteral("panel");
    switch (mark) {
    case MarkRecent:
        return QStringLiteral("This Vyla %1 has been used most recently").arg(what);
    case MarkAutoSet:
        return QStringLiteral("This Vyla %1 has been selected by using Auto-Set").arg(what);
    default:
        return QString();
    }
}

int TNewProjectChoice::AutoSetControllerId(int model)
{
    return TEEProm::GetFamily(model) == 1 ? 2001 : 2000 + model;
}

int TNewProjectChoice::OrientationFromSetup(int model, int setupByte)
{
    const int family = TEEProm::GetFamily(model);
    // Only families 3 and 4 carry an orientation. A setup byte outside 0..3 gives 0 as well.
    if (family != 3 && family != 4)
        return 0;
    return setupByte >= 0 && setupByte <= 3 ? setupByte : 0;
}

int TNewProjectChoice::ApplyAutoSet(const TIdentity &identity, const std::function<bool(int)> &hasItem)
{
    const int controllerId = AutoSetControllerId(identity.model);
    const int panelId = CataloguePanelId(identity.panelCode);
    // The panel item wins when both exist. AutoSetController is set in either case, and
    // AutoSetPanel only when the panel item matched. A missing hasItem, or no match at all,
    // returns 0 and leaves the previous Auto-Set untouched.
    int matched = 0;
    if (hasItem && hasItem(panelId))
        matched = panelId;
    else if (hasItem && hasItem(controllerId))
        matched = controllerId;
    if (!matched)
        return 0;
    AutoSetPanel = matched == panelId ? panelId : 0;
    AutoSetController = controllerId;
    AutoSetWidth = identity.width;
    AutoSetHeight = identity.height;
    AutoSetOrientation = OrientationFromSetup(identity.model, identity.setupByte);
    return matched;
}

bool TNewProjectChoice::PreparePanel(const TPanelsAndControllersInfo *entry)
{
    if (!entry)
        return false;
    Record.ModelId = entry->ChipID;
    // Only the panel that Auto-Set identified takes the reported size and orientation; any other
    // catalogue panel gets its catalogue size and orientation 0.
    if (entry->ID == AutoSetPanel) {
        Record.DisplayWidth = AutoSetWidth;
        Record.DisplayHeight = AutoSetHeight;
        Record.PanelSetting = AutoSetOrientation;
    } else {
        Record.DisplayWidth = entry->Width;
        Record.DisplayHeight = entry->Height;
        Record.PanelSetting = 0;
    }
    return true;
}

void TNewProjectChoice::PrepareController(int id)
{
    Record.ModelId = ControllerIdFromCatalogueId(id);
    Record.PanelSetting = 0;
    // The width and height are not touched unless this is the Auto-Set controller, so they keep
    // whatever the record held before.
    if (id == AutoSetController && AutoSetController != 0) {
        Record.DisplayWidth = AutoSetWidth;
        Record.DisplayHeight = AutoSetHeight;
        Record.PanelSetting = AutoSetOrientation;
    }
}

void TNewProjectChoice::StorePanel(TMyRegistry *registry, int panelId, int chipId)
{
    ChosenController = 2000 + chipId;
    ChosenPanel = MostRecentPanel = panelId;
    if (!registry)
        return;
    // A registry failure is logged and swallowed; the in-memory choice set above stays.
    try {
        registry->WriteInteger(kController, chipId, kSection);
        registry->WriteInteger(kPanel, panelId, kSection);
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("TFileFrame::CreateProjectFromSelection() - choice not stored: %1")
                     .arg(QString::fromUtf8(e.what())));
    }
}

void TNewProjectChoice::StoreController(TMyRegistry *registry, int model)
{
    MostRecentPanel = 0;
    ChosenController = 2000 + model;
    if (!registry)
        return;
    try {
        registry->WriteInteger(kController, model, kSection);
        // Deleting the panel key makes the next ReadStored give panel 0, so the stored choice is a
        // bare controller.
        registry->DeleteKey(kPanel, kSection);
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("TFileFrame::CreateProjectFromSelection() - choice not stored: %1")
                     .arg(QString::fromUtf8(e.what())));
    }
}
