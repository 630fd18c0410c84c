/*
 * Lets the user start a new project by choosing a display panel or a controller, or by letting
 * Auto-Set identify the connected panel, and offers matching demos and samples in a browser beside
 * the list. The list holds an Auto-Set row, then a panel header with its entries, then a
 * controller header with its entries; only the open group's entries are visible at a time. Clicks
 * and keys record the chosen ID in choice_, and the description viewer under the list follows the
 * selection. Creating a project fills choice_.Record and hands it to OnOpenProjectFile, and the
 * choice is written to the settings only after that handler succeeds. Build must run before the
 * rest, and it runs only once.
 */
#include "mainwindow/filepage/NewPage.h"

#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/filepage/DescriptionViewer.h"
#include "mainwindow/filepage/FilePagePictures.h"
#include "mainwindow/filepage/ProjectBrowser.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "ui/kit/ButtonedItem.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QPalette>
#include <QShortcut>
#include <QToolTip>
#include <QSplitter>
#include <QTimer>

namespace {

// Caption colour used while a found entry flashes.
const QColor kFlashRed(0xE0, 0x00, 0x00);

// The catalogue page a panel or controller item shows.
class TCatalogueItemObject : public TItemObject {
public:
    // Wraps the catalogue page path so PageOf can find it from a list item.
    explicit TCatalogueItemObject(const QString &page) : entry(page) {}
    TPanelAndControllerObject entry;
};

// The hourglass for the time of a scope, back on every way out.
class TFrameWaitCursor {
public:
    // Held as a local, it puts the override cursor back when the scope ends, including the early
    // returns inside RunAutoSet's block.
    TFrameWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TFrameWaitCursor() { QApplication::restoreOverrideCursor(); }
    TFrameWaitCursor(const TFrameWaitCursor &) = delete;
    TFrameWaitCursor &operator=(const TFrameWaitCursor &) = delete;
};

bool IsCatalogueLevel(int level)
{
    // Tells catalogue entries apart from the Auto-Set row and the two headers by the level they
    // were built with.
    return level == TNewProjectChoice::PanelLevel || level == TNewProjectChoice::ControllerLevel;
}

} // namespace

TNewPage::TNewPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NewPanel"));
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("NewSplitter"));
    list_ = new TPolyList(splitter_);
    list_->setObjectName(QStringLiteral("NewProjectAVPL"));
    list_->SetReorder(false);
    list_->TransparentItems = true;
    list_->setFocusPolicy(Qt::StrongFocus);
    viewer_ = new TDescriptionViewer(splitter_);
    viewer_->setMinimumHeight(1);
    // The viewer is capped at 200 pixels and does not stretch, so extra height goes to the list.
    viewer_->setMaximumHeight(200);
    splitter_->addWidget(list_);
    splitter_->addWidget(viewer_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setSizes({400, 160});

    browser_ = new TProjectBrowser(this);
    createList_ = browser_->List();
    browser_->OnCreateNew = [this] { CreateNewProject(false); };
    browser_->OnOpenEntry = [this](const TProjectObject &entry, bool suits) { return OpenGalleryEntry(entry, suits); };

    autoSetAction_ = new QAction(QStringLiteral("Auto-Set "), this);
    autoSetAction_->setObjectName(QStringLiteral("AutoSetAction"));
    autoSetAction_->setEnabled(false);
    connect(autoSetAction_, &QAction::triggered, this, [this] { RunAutoSet(); });
    // The buttons' mnemonics.
    auto *autoKey = new QShortcut(QKeySequence(QStringLiteral("Alt+U")), this);
    autoKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(autoKey, &QShortcut::activated, this, [this] {
        if (autoSetAction_->isEnabled())
            autoSetAction_->trigger();
    });
    auto *createKey = new QShortcut(QKeySequence(QStringLiteral("Alt+W")), this);
    createKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(createKey, &QShortcut::activated, this, [this] { CreateNewProject(false); });
    const std::pair<const char *, std::function<void()>> browserKeys[] = {
        {"Alt+D", [this] { browser_->ShowBrowser(TProjectBrowser::ViewDemos, false); }},
        {"Alt+S", [this] { browser_->ShowBrowser(TProjectBrowser::ViewSamples, false); }},
        {"Alt+O", [this] { browser_->OpenSelectedProject(); }},
    };
    for (const auto &[sequence, run] : browserKeys) {
        auto *key = new QShortcut(QKeySequence(QString::fromLatin1(sequence)), this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, run);
    }
    // Watched for tooltip events only; see eventFilter.
    list_->viewport()->installEventFilter(this);

    flashTimer_ = new QTimer(this);
    flashTimer_->setInterval(100);
    // Ticks every 100 ms. FlashCaption starts at step 0 in red; the caption stays red for steps 0
    // and 1, then alternates, black on even and red on odd steps up to 11. Step 12 ends it in
    // black after about 1.2 seconds. If the item is gone, the timer stops at once.
    connect(flashTimer_, &QTimer::timeout, this, [this] {
        TImageTextButtonItem *item = ItemByTag(flashTag_);
        ++flashStep_;
        if (item)
            item->CaptionColor = flashStep_ % 2 == 1 && flashStep_ < 12 ? kFlashRed : QColor(Qt::black);
        list_->viewport()->update();
        if (flashStep_ >= 12 || !item) {
            flashTimer_->stop();
            if (item)
                item->CaptionColor = Qt::black;
        }
    });

    // Only left clicks act: a header opens its group, the Auto-Set row runs only when enabled, and
    // anything else is taken as a choice by NewItemClick.
    list_->OnMouseDown = [this](QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
        if (button != Qt::LeftButton)
            return;
        const int index = list_->ItemAt(pos);
        TPolyItem *item = list_->Item(index);
        if (!item)
            return;
        if (item->Tag == PanelHeaderTag || item->Tag == ControllerHeaderTag) {
            OpenGroup(item->Tag);
        } else if (item->Tag == AutoSetTag) {
            if (autoSetAction_->isEnabled())
                autoSetAction_->trigger();
        } else {
            NewItemClick(item);
        }
    };
    // Return and Enter are always consumed by setting key to 0, even with nothing selected. On an
    // entry they create a project from the current selection.
    list_->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        TPolyItem *item = list_->SelectedItem();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        key = 0;
        if (item && (item->Tag == PanelHeaderTag || item->Tag == ControllerHeaderTag))
            OpenGroup(item->Tag);
        else if (item && item->Tag == AutoSetTag)
            autoSetAction_->trigger();
        else if (item)
            CreateNewProject(false);
    };
    connect(list_, &TPolyList::selectionChanged, this, [this](int index) {
        ShowDescription(list_->Item(index));
        // The browser is told the new hardware so it can show which demos and samples suit it.
        browser_->SetSelection(GallerySelection());
    });
    list_->OnItemDeSelect = [this](QObject *, bool &allow) {
        // Refuses exactly one deselect after RunAutoSet has set the flag, then lets later ones
        // through.
        if (refuseNextDeselect_) {
            refuseNextDeselect_ = false;
            allow = false;
        }
    };
    setTabOrder(list_, viewer_);
    setTabOrder(viewer_, browser_->List());
}

TNewPage::~TNewPage()
{
    // The flash timer is stopped before the items are cleared, because its tick looks items up by
    // tag.
    flashTimer_->stop();
    list_->Clear();
}

// Returns the first item carrying the tag, or null when none does or that item is not a buttoned
// item.
TImageTextButtonItem *TNewPage::ItemByTag(int tag) const
{
    for (int i = 0; i < list_->Count(); ++i)
        if (list_->Item(i)->Tag == tag)
            return dynamic_cast<TImageTextButtonItem *>(list_->Item(i));
    return nullptr;
}

TImageTextButtonItem *TNewPage::AutoSetItem() const { return ItemByTag(AutoSetTag); }

void TNewPage::SetPicture(TImageTextButtonItem *item, const QString &name)
{
    // Null items are ignored, so callers can pass ItemByTag results unchecked.
    if (!item)
        return;
    item->Picture = FilePagePicture(name, item->PictureSize, devicePixelRatioF());
    item->PictureName = name;
    list_->viewport()->update();
}

// ------------------------------------------------------------------- build

void TNewPage::Build(const TPanelsAndControllers *catalogue)
{
    // A second call does nothing, so the catalogue cannot be swapped afterwards.
    if (built_)
        return;
    built_ = true;
    catalogue_ = catalogue;
    list_->BeginUpdate();
    auto *autoItem = list_->AddItem<TImageTextButtonItem>();
    autoItem->Tag = AutoSetTag;
    autoItem->Level = 0;
    autoItem->Height = 40;
    autoItem->Caption = QStringLiteral("Automatically detect connected Vyla panel");
    autoItem->ButtonVisible = true;
    autoItem->ButtonCaption = QStringLiteral("A&uto-Set ");
    autoItem->ButtonWidth = 70;
    // The Auto-Set row cannot be selected and its button starts disabled; IdleUpdate enables it
    // when the device link is idle.
    autoItem->Selectable = false;
    autoItem->ButtonEnabled = false;

    // Without a catalogue, or with either list empty, the user is told to reinstall and the list
    // keeps only the Auto-Set row and the two headers.
    const bool usable = catalogue && !catalogue->Panels.empty() && !catalogue->Controllers.empty();
    if (!usable) {
        ShowMsgBox(QStringLiteral("Installation issues encountered\fFound no or invalid information for panels "
                                  "and controllers.<br><br><b>Please re-install your software!</b>"),
                   MB_ICONHAND);
    }
    auto addHeader = [this](int tag, const QString &caption) {
        auto *header = list_->AddItem<TImageTextButtonItem>();
        header->Tag = tag;
        header->Level = 0;
        header->Height = 30;
        header->Bold = true;
        header->Selectable = false;
        header->Caption = caption;
    };
    auto addEntries = [this](const std::vector<TPanelsAndControllersInfo> &entries, int level) {
        // Two panels of one size ("800x480 pixels") are told apart by name.
        QHash<QString, int> uses;
        for (const TPanelsAndControllersInfo &entry : entries)
            if (entry.Visible)
                ++uses[entry.Description];
        for (const TPanelsAndControllersInfo &entry : entries) {
            if (!entry.Visible)
                continue;
            auto *item = list_->AddItem<TImageTextButtonItem>();
            item->Tag = entry.ID;
            item->Level = level;
            item->Height = 30;
            item->CaptionMargin = 24;
            QString caption = entry.Description;
            if (uses.value(entry.Description) > 1 && !entry.Name.isEmpty()) {
                caption += QStringLiteral(" (%1)").arg(entry.Name);
                // Cut, both would read "800x480 pi..." alike: the name stays.
                item->CaptionElide = Qt::ElideMiddle;
            }
            // Doubling each ampersand keeps it from being read as a mnemonic marker.
            item->Caption = caption.replace(u'&', QStringLiteral("&&"));
            // Entries start hidden; the OpenGroup call in ResetNewPage shows the panel group.
            item->Visible = false;
            // Only entries that name a page carry an item object; for the rest PageOf returns
            // empty and the viewer falls back to the missing page.
            if (!entry.HTMLFile.isEmpty())
                item->SetItemObject(std::make_unique<TCatalogueItemObject>(entry.HTMLFile));
        }
    };
    addHeader(PanelHeaderTag, QStringLiteral("Select via Vyla panel"));
    if (usable)
        addEntries(catalogue->Panels, TNewProjectChoice::PanelLevel);
    addHeader(ControllerHeaderTag, QStringLiteral("Select via Vyla controller"));
    if (usable)
        addEntries(catalogue->Controllers, TNewProjectChoice::ControllerLevel);
    list_->EndUpdate();
    missingPage_ = catalogue ? catalogue->HTMLFileMissing : QString();
    viewer_->SetStandInPicture(catalogue ? catalogue->ImageNameMissing : QString());
    browser_->SetCatalogue(catalogue);
    browser_->SetDefaultPage(missingPage_);
    // Demos and samples are read only when there is a catalogue to take the folder from.
    if (catalogue)
        browser_->SetEntries(ReadProjectGallery(catalogue->CatalogueFolder()));
    choice_.ReadStored(GetMyRegistry());
    ResetNewPage();
}

void TNewPage::ResetNewPage()
{
    choice_.ReadStored(GetMyRegistry());
    // Clearing openGroup_ keeps OpenGroup's early return from skipping the panel group when it was
    // already open.
    openGroup_ = 0;
    OpenGroup(PanelHeaderTag);
    SetPicture(AutoSetItem(), QStringLiteral("Blank"));
    SetPicture(ItemByTag(PanelHeaderTag), QStringLiteral("Checked"));
    SetPicture(ItemByTag(ControllerHeaderTag), QStringLiteral("Blank"));
    // Selects the stored panel; if the stored ID is not in the list, SelectTag finds nothing and
    // nothing is selected.
    SelectTag(choice_.ChosenPanel);
    browser_->Reset();
    choice_.ClearAutoSet();
    UpdateChoiceMarks();
    browser_->SetSelection(GallerySelection());
}

// --------------------------------------------------------------- choosing

bool TNewPage::SelectTag(int tag)
{
    for (int i = 0; i < list_->Count(); ++i) {
        TPolyItem *item = list_->Item(i);
        auto *buttoned = dynamic_cast<TImageTextButtonItem *>(item);
        // Only catalogue entries match, so a header or the Auto-Set row with the same tag is never
        // selected here. An entry of the closed group is hidden and returns false without being
        // selected.
        if (item->Tag == tag && buttoned && IsCatalogueLevel(buttoned->Level)) {
            if (!item->Visible)
                return false;
            list_->SelectItem(i);
            list_->ScrollToItem(i);
            return true;
        }
    }
    return false;
}

void TNewPage::OpenGroup(int header)
{
    // Only a panel group that is already open is skipped; asking for the controller group always
    // redoes the visibility, pictures and selection.
    if (header == PanelHeaderTag && openGroup_ == PanelHeaderTag)
        return;
    const int openLevel = header == PanelHeaderTag ? TNewProjectChoice::PanelLevel : TNewProjectChoice::ControllerLevel;
    openGroup_ = header;
    list_->BeginUpdate();
    for (int i = 0; i < list_->Count(); ++i) {
        auto *item = dynamic_cast<TImageTextButtonItem *>(list_->Item(i));
        if (item && IsCatalogueLevel(item->Level))
            item->Visible = item->Level == openLevel;
    }
    list_->EndUpdate();
    SetPicture(ItemByTag(header), QStringLiteral("Checked"));
    SetPicture(ItemByTag(header == PanelHeaderTag ? ControllerHeaderTag : PanelHeaderTag), QStringLiteral("Blank"));
    // Each group reselects its own remembered choice, so switching groups restores the earlier
    // pick in that group.
    SelectTag(header == PanelHeaderTag ? choice_.ChosenPanel : choice_.ChosenController);
    SetPicture(AutoSetItem(), QStringLiteral("Blank"));
    list_->viewport()->update();
}

// Records the pick in choice_ only; it reaches the settings when a project is actually created
// from it.
void TNewPage::NewItemClick(TPolyItem *item)
{
    auto *buttoned = dynamic_cast<TImageTextButtonItem *>(item);
    if (!buttoned || !IsCatalogueLevel(buttoned->Level))
        return;
    if (buttoned->Level == TNewProjectChoice::PanelLevel) {
        SetPicture(ItemByTag(PanelHeaderTag), QStringLiteral("Checked"));
        choice_.ChosenPanel = item->Tag;
    } else {
        SetPicture(ItemByTag(ControllerHeaderTag), QStringLiteral("Checked"));
        choice_.ChosenController = item->Tag;
    }
    SetPicture(AutoSetItem(), QStringLiteral("Blank"));
}

void TNewPage::UpdateChoiceMarks()
{
    // Does nothing until initialised_ is set.
    if (!initialised_)
        return;
    // The Auto-Set results are saved and put back around the reread from the settings, so the
    // marks show both the stored choices and the last identified hardware.
    const int autoPanel = choice_.AutoSetPanel;
    const int autoController = choice_.AutoSetController;
    choice_.ReadStored(GetMyRegistry());
    choice_.AutoSetPanel = autoPanel;
    choice_.AutoSetController = autoController;
    for (int i = 0; i < list_->Count(); ++i) {
        auto *item = dynamic_cast<TImageTextButtonItem *>(list_->Item(i));
        if (!item || !IsCatalogueLevel(item->Level))
            continue;
        // Each entry gets a 16-pixel mark picture and a hint chosen by its mark; the hint text
        // differs for controller entries.
        const int mark = choice_.Mark(item->Tag);
        item->Picture = FilePagePicture(TNewProjectChoice::MarkImage(mark), 16, devicePixelRatioF());
        item->PictureSize = 16;
        item->PictureName = TNewProjectChoice::MarkImage(mark);
        item->Hint = TNewProjectChoice::MarkHint(mark, item->Level == TNewProjectChoice::ControllerLevel);
    }
    list_->viewport()->update();
}

QString TNewPage::PageOf(const TPolyItem *item) const
{
    auto *object = item ? dynamic_cast<TCatalogueItemObject *>(item->ItemObject()) : nullptr;
    return object ? object->entry.PagePath : QString();
}

void TNewPage::ShowDescription(const TPolyItem *item)
{
    if (!item)
        return;
    viewer_->SetDrawnPicture(CatalogueEntryPicture(catalogue_, item->Tag));
    // Shows the entry's own page, with missingPage_ passed along as the fallback.
    viewer_->ShowPage(PageOf(item), missingPage_);
}

// ---------------------------------------------------------------- Auto-Set

void TNewPage::ConnectDeviceSession(std::function<TDeviceComm *()> session)
{
    // The session getter is called on every use, so these always reach the current session; no
    // getter or no session means not idle, and identification fails.
    IsLinkIdle = [session] {
        TDeviceComm *comm = session ? session() : nullptr;
        return comm && comm->IsIdle();
    };
    IdentifyPanel = [session](TNewProjectChoice::TIdentity &id) {
        TDeviceComm *comm = session ? session() : nullptr;
        if (!comm)
            return false;
        // The setup byte is byte 313 of the setup table: the orientation of
        // families 3 and 4 (the session reads it for those only).
        int displayWidth = 0, displayHeight = 0;
        return comm->ReadPanelSettings(id.model, id.panelCode, id.width, id.height, id.setupByte, displayWidth,
                                       displayHeight);
    };
}

// False until ConnectDeviceSession has set IsLinkIdle.
bool TNewPage::AutoSetEnabled() const { return IsLinkIdle && IsLinkIdle(); }

void TNewPage::IdleUpdate()
{
    const bool enabled = AutoSetEnabled();
    // lastIdle_ holds the last state as an int, so the action, button and caption colour change
    // only when the link's idleness flips.
    if (int(enabled) == lastIdle_)
        return; // states change only when the link's does
    lastIdle_ = int(enabled);
    autoSetAction_->setEnabled(enabled);
    if (TImageTextButtonItem *item = AutoSetItem()) {
        item->ButtonEnabled = enabled;
        item->ButtonCaptionColor = palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        list_->viewport()->update();
    }
}

bool TNewPage::RunAutoSet()
{
    if (!AutoSetEnabled() || !IdentifyPanel)
        return false;
    // Earlier Auto-Set results are dropped first, so a failed attempt leaves no stale panel
    // behind.
    choice_.AutoSetPanel = 0;
    choice_.AutoSetWidth = choice_.AutoSetHeight = choice_.AutoSetOrientation = 0;
    TNewProjectChoice::TIdentity identity;
    int matched = 0;
    {
        TFrameWaitCursor wait;
        if (!IdentifyPanel(identity))
            return false;
        // The first match runs on a copy, so a miss leaves choice_ unchanged; a hit is only
        // accepted if ItemByTag finds that ID in the list.
        TNewProjectChoice probe = choice_;
        matched = probe.ApplyAutoSet(identity, [this](int id) { return ItemByTag(id) != nullptr; });
        if (!matched)
            return false;
        choice_.ClearAutoSet();
        UpdateChoiceMarks();
        // A matched ID of 2000 or more opens the controller group, anything lower the panel group.
        // The match is applied to choice_ only after the group has reselected its stored choice.
        OpenGroup(matched >= 2000 ? ControllerHeaderTag : PanelHeaderTag);
        choice_.ApplyAutoSet(identity, [this](int id) { return ItemByTag(id) != nullptr; });
    }
    UpdateChoiceMarks();
    // Selects the found entry over the group's stored choice, then flashes it and marks the
    // Auto-Set row as the source of the choice.
    SelectTag(matched);
    FlashCaption(ItemByTag(matched));
    SetPicture(AutoSetItem(), QStringLiteral("Checked"));
    SetPicture(ItemByTag(PanelHeaderTag), QStringLiteral("Blank"));
    SetPicture(ItemByTag(ControllerHeaderTag), QStringLiteral("Blank"));
    // A choice below the visible rows keeps its selection through the next deselect.
    const int index = list_->SelectedIndex();
    // When the selected row's top lies below the visible area, the next deselect is refused once
    // so the selection survives.
    if (index >= 0 && list_->ItemRect(index).top() > list_->viewport()->height())
        refuseNextDeselect_ = true;
    return true;
}

void TNewPage::FlashCaption(TPolyItem *item)
{
    if (!item)
        return;
    flashTag_ = item->Tag;
    flashStep_ = 0;
    item->CaptionColor = kFlashRed;
    flashTimer_->start();
}

bool TNewPage::IsFlashing() const { return flashTimer_->isActive(); }

// ---------------------------------------------------------------- creating

bool TNewPage::CreateNewProject(bool autoSet)
{
    if (autoSet) {
        // If the link is busy, the attempt stops here with a message, so no project is made from
        // an older Auto-Set result.
        if (!AutoSetEnabled()) {
            ShowMsgBox(QStringLiteral("Unable to auto-set Vyla panel\fA data transfer to or from the Vyla panel is "
                                      "currently active.\nPlease try again later or cancel data transfer first"),
                       MB_ICONHAND);
            // An earlier result must not make a project for an old panel.
            return false;
        }
        if (!RunAutoSet() || !choice_.HasAutoSet())
            return false;
        // Lets the flash be seen; the user cannot act meanwhile.
        QEventLoop wait;
        // Waits 300 ms so the flash can be seen, with user input held back.
        QTimer::singleShot(300, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    ClearProjectAttributes(choice_.Record);
    // The record is cleared and marked with project type 1; CreateProjectFromSelection then fills
    // in the hardware from the selected entry, and the empty path means no existing file.
    choice_.Record.ProjectType = 1;
    return CreateProjectFromSelection(QString());
}

bool TNewPage::CreateProjectFromSelection(const QString &path)
{
    auto *item = dynamic_cast<TImageTextButtonItem *>(list_->SelectedItem());
    // Needs a selected catalogue entry, a catalogue and an open handler; a header or the Auto-Set
    // row gives false.
    if (!item || !catalogue_ || !OnOpenProjectFile)
        return false;
    if (item->Level == TNewProjectChoice::PanelLevel) {
        const TPanelsAndControllersInfo *entry = catalogue_->FindPanel(item->Tag);
        if (!entry || !choice_.PreparePanel(entry))
            return false;
        if (!OnOpenProjectFile(path, choice_.Record))
            return false;
        // The panel ID and its chip ID are stored only after the handler has succeeded; a failed
        // or cancelled open leaves the settings unchanged.
        choice_.StorePanel(GetMyRegistry(), entry->ID, entry->ChipID);
        UpdateChoiceMarks();
        return true;
    }
    if (item->Level == TNewProjectChoice::ControllerLevel) {
        choice_.PrepareController(item->Tag);
        // The model is read before the handler runs, so the stored value is the one prepared here.
        const int model = choice_.Record.ModelId;
        if (!OnOpenProjectFile(path, choice_.Record))
            return false;
        choice_.StoreController(GetMyRegistry(), model);
        UpdateChoiceMarks();
        return true;
    }
    return false;
}

// ------------------------------------------------------ demos and samples

TGallerySelection TNewPage::GallerySelection() const
{
    // Empty when nothing is selected or there is no catalogue. A panel entry fills its ID, model
    // and size; a controller entry gives only the model derived from its catalogue ID.
    TGallerySelection selection;
    auto *item = dynamic_cast<TImageTextButtonItem *>(list_->SelectedItem());
    if (!item || !catalogue_)
        return selection;
    if (item->Level == TNewProjectChoice::PanelLevel) {
        if (const TPanelsAndControllersInfo *entry = catalogue_->FindPanel(item->Tag)) {
            selection.PanelId = entry->ID;
            selection.ModelId = entry->ChipID;
            selection.Width = entry->Width;
            selection.Height = entry->Height;
        }
    } else if (item->Level == TNewProjectChoice::ControllerLevel) {
        selection.ModelId = ControllerIdFromCatalogueId(item->Tag);
    }
    return selection;
}

bool TNewPage::OpenGalleryEntry(const TProjectObject &entry, bool suits)
{
    // The project file named by the info file must exist as a file before anything else happens.
    if (entry.ProjectFileName.isEmpty() || !QFileInfo(entry.ProjectFileName).isFile()) {
        ShowMsgBox(QStringLiteral("Cannot open project file\fProject file referred by info file does not exist."),
                   MB_ICONHAND);
        return false;
    }
    if (!OnOpenProjectFile)
        return false;
    const QString kind =
        entry.Attributes.ProjectType == PROJECT_KIND_DEMO ? QStringLiteral("demo") : QStringLiteral("sample");
    // For hardware the entry does not suit, the user must confirm; No is the default, and anything
    // but Yes cancels.
    if (!suits) {
        QString text = QStringLiteral("Questionable %1 file selection\f").arg(kind);
        auto *item = dynamic_cast<TImageTextButtonItem *>(list_->SelectedItem());
        if (item && item->Level == TNewProjectChoice::PanelLevel && catalogue_) {
            const TPanelsAndControllersInfo *panel = catalogue_->FindPanel(item->Tag);
            text += QStringLiteral("The selected %1 file is not intended to be used with a %2 Vyla panel.")
                        .arg(kind, panel ? panel->Name : QString());
        } else if (item && item->Level == TNewProjectChoice::ControllerLevel) {
            const int model = ControllerIdFromCatalogueId(item->Tag);
            text += QStringLiteral("The selected %1 file is not intended to be used with a %2 Vyla controller.")
                        .arg(kind, QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(model), model)));
        }
        text += QStringLiteral("\n\nThe project possibly does not work properly with the selected hardware.\nVyla "
                               "controller and/or resolution may be adjusted automatically.\n\nDo you want to open this "
                               "project anyway?");
        if (ShowMsgBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    // The entry's eight attribute fields; the hardware part follows from the choice.
    const project_attributes_t &a = entry.Attributes;
    // Only the entry's project type, panel and chip range and display size range are copied; the
    // rest of the record comes from the selected hardware in CreateProjectFromSelection.
    ClearProjectAttributes(choice_.Record);
    choice_.Record.ProjectType = a.ProjectType;
    choice_.Record.PanelId = a.PanelId;
    choice_.Record.MinChipId = a.MinChipId;
    choice_.Record.MaxChipId = a.MaxChipId;
    choice_.Record.MinDisplayWidth = a.MinDisplayWidth;
    choice_.Record.MaxDisplayWidth = a.MaxDisplayWidth;
    choice_.Record.MinDisplayHeight = a.MinDisplayHeight;
    choice_.Record.MaxDisplayHeight = a.MaxDisplayHeight;
    return CreateProjectFromSelection(entry.ProjectFileName);
}

// ------------------------------------------------------------------ layout

void TNewPage::Relayout(int leftWidth, int rightX, int rightWidth, int height)
{
    // Sizes are kept at least 1 pixel, so a collapsed area never gets a zero or negative geometry.
    splitter_->setGeometry(0, 0, std::max(1, leftWidth), std::max(1, height));
    browser_->setGeometry(rightX, 0, std::max(1, rightWidth), std::max(1, height));
}

bool TNewPage::eventFilter(QObject *watched, QEvent *event)
{
    // Every tooltip event over the list is consumed. An item with a hint shows it HTML-escaped
    // inside a pre-wrapping paragraph so its line breaks stay; otherwise any open tooltip is
    // hidden.
    if (watched == list_->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        auto *item = dynamic_cast<TImageTextButtonItem *>(list_->Item(list_->ItemAt(help->pos())));
        if (item && !item->Hint.isEmpty())
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>%1</p>").arg(item->Hint.toHtmlEscaped()),
                               list_->viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
