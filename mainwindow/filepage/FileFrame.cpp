/*
 * Hosts the File view: a menu list on the left and five pages stacked in one panel on the right,
 * of which ShowPage keeps exactly one visible. Menu rows come from the kMenu table. Page rows
 * switch pages, action rows call handlers the main window registers through SetMenuHandler, and
 * UpdateMenuStates enables them from the project's open and modified state. The frame passes the
 * main window's device, EEPROM and project to the export and info pages, saves the device's target
 * when shown, and puts it back when asked. Init must run before the pages are used; Shutdown
 * stores the recent lists and frees the shared catalogues.
 */
#include "mainwindow/filepage/FileFrame.h"

#include "foundation/FileVersion.h"
#include "foundation/HelpCatalogue.h"
#include "mainwindow/filepage/HelpPage.h"
#include "mainwindow/filepage/InfoPage.h"
#include "mainwindow/filepage/ExportPage.h"

#include "document/Project.h"
#include "foundation/Dump.h"
#include "foundation/FileVersion.h"
#include "foundation/KnownFolders.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "mainwindow/filepage/DesktopIntegration.h"
#include "mainwindow/filepage/NewPage.h"
#include "mainwindow/filepage/ProjectBrowser.h"
#include "mainwindow/filepage/ProjectFileDialog.h"
#include "mainwindow/filepage/RecentPage.h"
#include "platform/DesktopLauncher.h"
#include "platform/vyi_registration/VyiRegistration.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "foundation/GuiThread.h"
#include "ui/kit/Actions.h"
#include "ui/kit/ButtonedItem.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

namespace {

// One menu row. The tag is either a page number or a TMenuEntry value, the caption marks its
// mnemonic after "&", and y is the row's top before DPI scaling.
struct TMenuRow {
    int tag;
    const char *caption;
    int y; // at 96 dpi
};
// The menu from top to bottom; the next row's position ends an entry.
const TMenuRow kMenu[] = {
    {TFileFrame::meSave, "&Save", 10},       {TFileFrame::meSaveAs, "Save &As", 40},
    {TFileFrame::meOpen, "&Open", 70},       {TFileFrame::meClose, "&Close", 100},
    {TFileFrame::PageInfo, "&Info", 130},    {TFileFrame::PageRecent, "&Recent", 165},
    {TFileFrame::PageNew, "&New", 200},      {TFileFrame::PageExport, "&Export", 235},
    {TFileFrame::PageHelp, "&Help", 270},    {TFileFrame::meOptions, "O&ptions", 305},
    {TFileFrame::meExit, "E&xit", 340},
};
// Bottom edge of the last row (Exit); PlaceMenu uses it as the "next row" position when sizing
// that row.
constexpr int kMenuEnd = 375;
constexpr int kMenuWidth = 150;

// The menu and the ribbon show the project's new state at once.
void RequestActionUpdate()
{
    // When no updater instance exists, nothing is refreshed.
    if (TActionUpdater *updater = TActionUpdater::Instance())
        updater->UpdateActionsNow();
}

// True for tags 0 to 4 (PageInfo to PageHelp). Action tags start at 101, so the two ranges cannot
// overlap.
bool IsPageTag(int tag) { return tag >= TFileFrame::PageInfo && tag <= TFileFrame::PageHelp; }

// Returns the upper-cased character after the first single "&" and skips "&&" pairs. For example,
// "Save &As" gives 'A' and "O&ptions" gives 'P'. A caption with no "&", or with "&" only as its
// last character, gives a null QChar.
QChar MnemonicOf(const QString &caption)
{
    // The loop stops one short of the end so that caption[i + 1] stays in range.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] == u'&') {
                // Steps over the second "&" of a literal "&&" so that it is not read as the start
                // of a mnemonic.
                ++i;
                continue;
            }
            return caption[i + 1].toUpper();
        }
    }
    return QChar();
}

} // namespace

TFileFrame::TFileFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileFrame"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // The catalogue is a program-wide global. The frame builds one only when none exists and
    // records that it owns it, so Shutdown or the destructor delete only a catalogue this frame
    // made.
    if (!PanelsAndControllers) {
        PanelsAndControllers = new TPanelsAndControllers();
        ownCatalogue_ = true;
    }
    RepairPinnedShortcuts();
    // Thumbnails of image files in the file manager, for whoever starts the program once.
    RegisterVyiPreviewAtStart(GetProgramFolder());
    if (IFilePageDesktop *desktop = FilePageDesktop())
        desktop->RegisterProjectFileType();

    menu_ = new TPolyList(this);
    menu_->setObjectName(QStringLiteral("FileAPB"));
    menu_->SetReorder(false);
    menu_->setFrameShape(QFrame::NoFrame);
    menu_->setFocusPolicy(Qt::StrongFocus);
    menu_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The event filter on the viewport lets eventFilter take the menu's wheel events.
    menu_->viewport()->installEventFilter(this);
    pagePanel_ = new QWidget(this);
    pagePanel_->setObjectName(QStringLiteral("FilePanel"));
    // All five pages are children of pagePanel_ and start hidden; ShowPage shows one of them at a
    // time.
    recent_ = new TRecentPage(pagePanel_);
    recent_->hide();
    newPage_ = new TNewPage(pagePanel_);
    newPage_->hide();
    helpPage_ = new THelpPage(pagePanel_);
    helpPage_->hide();
    infoPage_ = new TInfoPage(pagePanel_);
    infoPage_->hide();
    exportPage_ = new TExportPage(pagePanel_);
    exportPage_->hide();
    // The export page calls back into the frame for three things: putting the saved target back,
    // asking whether the New page allows auto-set, and learning the connected panel's model.
    exportPage_->OnRestoreTarget = [this] { RestoreTarget(); };
    exportPage_->IsLinkIdle = [this] { return newPage_->AutoSetEnabled(); };
    exportPage_->IdentifyModel = [this](int &model) {
        TNewProjectChoice::TIdentity identity;
        // Returns false and leaves model untouched when the New page has no IdentifyPanel callback
        // or that callback fails.
        if (!newPage_->IdentifyPanel || !newPage_->IdentifyPanel(identity))
            return false;
        model = identity.model;
        return true;
    };
    recent_->OnOpenProject = [this](const QString &path) {
        // Forwarded only when the main window has set a handler; otherwise the request is dropped.
        if (OnOpenProject)
            OnOpenProject(path);
    };
    recent_->OnOpenGraphicsFolder = [this](const QString &folder) {
        if (OnOpenGraphicsFolder)
            OnOpenGraphicsFolder(folder);
    };
    // Entering a recent list marks the frame active again, so IdleUpdate resumes.
    recent_->OnListEntered = [this] { active_ = true; };
    newPage_->OnOpenProjectFile = [this](const QString &path, const project_attributes_t &record) {
        // Reports failure when no handler is set.
        return OnOpenProjectFile ? OnOpenProjectFile(path, record) : false;
    };
    // These filters let eventFilter change the ribbon hint width on enter and leave, and take the
    // wheel over the New page's two lists.
    newPage_->List()->viewport()->installEventFilter(this);
    newPage_->List()->installEventFilter(this);
    newPage_->CreateList()->viewport()->installEventFilter(this);
    BuildMenu();
    // Tab moves from the menu through both recent lists and then to the New list.
    setTabOrder(menu_, recent_->ListControl(0));
    setTabOrder(recent_->ListControl(0), recent_->ListControl(1));
    setTabOrder(recent_->ListControl(1), newPage_->List());
}

TFileFrame::~TFileFrame()
{
    // Shutdown also deletes an owned catalogue and clears ownCatalogue_, so the block below acts
    // only when Init never ran.
    if (initialised_)
        Shutdown();
    if (ownCatalogue_) {
        delete PanelsAndControllers;
        PanelsAndControllers = nullptr;
    }
}

// --------------------------------------------------------------- lifetime

void TFileFrame::Init()
{
    // KnownFolders is created and enumerated only when missing; a list made elsewhere is reused.
    if (!KnownFolders) {
        KnownFolders = new TKnownFolders();
        KnownFolders->Enumerate();
    }
    recent_->Load();
    // The New page is built from the shared catalogue, which the constructor has made sure exists.
    newPage_->Build(PanelsAndControllers);
    newPage_->SetInitialised(true);
    newPage_->UpdateChoiceMarks();
    initialised_ = true;
}

void TFileFrame::Shutdown()
{
    // Repeated calls do nothing. The flag is cleared first, so the destructor does not shut down a
    // second time.
    if (!initialised_)
        return;
    initialised_ = false;
    recent_->Store();
    RepairPinnedShortcuts();
    // The known-folder list is deleted even when it was made outside Init, and the global is reset
    // to null.
    delete KnownFolders;
    KnownFolders = nullptr;
    newPage_->List()->Clear();
    if (IFilePageDesktop *desktop = FilePageDesktop())
        desktop->UnregisterJumpList();
    if (ownCatalogue_) {
        delete PanelsAndControllers;
        PanelsAndControllers = nullptr;
        ownCatalogue_ = false;
    }
}

void TFileFrame::SetTargetObjects(TDevice *device, TEEProm *eeprom, TProject *project)
{
    device_ = device;
    eeprom_ = eeprom;
    project_ = project;
    // These pointers are not owned by the frame; the export page receives the same three.
    exportPage_->SetTargetObjects(device, eeprom, project);
}

// ------------------------------------------------------------------- menu

void TFileFrame::BuildMenu()
{
    // BeginUpdate and EndUpdate batch all the additions into a single layout pass.
    menu_->BeginUpdate();
    menu_->SetSpacing(0, 0);
    for (size_t i = 0; i < std::size(kMenu); ++i) {
        auto *item = menu_->AddItem<TImageTextButtonItem>();
        item->Tag = kMenu[i].tag;
        item->Caption = QString::fromLatin1(kMenu[i].caption);
        item->ShowMnemonic = true;
        // Page rows are drawn bold and action rows plain.
        item->Bold = IsPageTag(item->Tag);
        item->CaptionMargin = 16;
        ApplyMenuEntry(item);
        const QChar key = MnemonicOf(item->Caption);
        if (!key.isNull()) {
            // Each mnemonic becomes an Alt shortcut limited to this frame and its children, so
            // Alt+S does nothing while focus is outside the File view.
            auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + key), this);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            const int tag = item->Tag;
            connect(shortcut, &QShortcut::activated, this, [this, tag] { ActivateMenuEntry(tag); });
            // Shortcuts are kept by tag so that ApplyMenuEntry can enable or disable each one
            // together with its row.
            shortcuts_[tag] = shortcut;
        }
    }
    menu_->EndUpdate();
    // Row heights depend on the form's DPI, so they are set once all rows exist.
    PlaceMenu();
    // Only left clicks on enabled entries activate anything; a click on a page row shows that
    // page.
    menu_->OnMouseDown = [this](QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
        if (button != Qt::LeftButton)
            return;
        TPolyItem *item = menu_->Item(menu_->ItemAt(pos));
        if (item && IsMenuEntryEnabled(item->Tag))
            ActivateMenuEntry(item->Tag);
    };
    menu_->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        // Enter on the selected row activates it. Setting key to 0 stops the list from handling
        // the key again.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && menu_->SelectedItem()) {
            key = 0;
            ActivateMenuEntry(menu_->SelectedItem()->Tag);
        }
    };
    // Moving the selection with the arrow keys shows the page under a page row. showingPage_
    // blocks this when ShowPage itself selects the row.
    connect(menu_, &TPolyList::selectionChanged, this, [this](int index) {
        TPolyItem *item = menu_->Item(index);
        if (item && IsPageTag(item->Tag) && !showingPage_)
            ShowPage(item->Tag);
    });
}

void TFileFrame::PlaceMenu()
{
    menu_->BeginUpdate();
    // The first row's scaled top becomes the list's top margin.
    menu_->TopMargin = ScaleToFormDpi(this, kMenu[0].y);
    for (size_t i = 0; i < std::size(kMenu); ++i) {
        // Each row's height is the difference between two scaled positions, so every row ends
        // exactly where the next row's scaled top begins. At 96 dpi the Info row spans 130 to 165
        // (35 pixels), and Exit spans 340 to kMenuEnd 375 (also 35).
        const int next = i + 1 < std::size(kMenu) ? kMenu[i + 1].y : kMenuEnd;
        menu_->Item(int(i))->Height = ScaleToFormDpi(this, next) - ScaleToFormDpi(this, kMenu[i].y);
    }
    menu_->EndUpdate();
}

int TFileFrame::MenuWidth() const { return ScaleToFormDpi(this, kMenuWidth); }

TImageTextButtonItem *TFileFrame::MenuItem(int tag) const
{
    // A linear search by tag. Returns null when no row has the tag or the row is not a
    // TImageTextButtonItem.
    for (int i = 0; i < menu_->Count(); ++i)
        if (menu_->Item(i)->Tag == tag)
            return dynamic_cast<TImageTextButtonItem *>(menu_->Item(i));
    return nullptr;
}

// An entry without a page or handler keeps its row but shows nothing, so
// that the others stay at their places.
void TFileFrame::ApplyMenuEntry(TImageTextButtonItem *item)
{
    const bool shown = IsMenuEntryShown(item->Tag);
    item->CaptionColor = shown ? QColor(Qt::black) : QColor(Qt::transparent);
    // A hidden entry can be neither selected nor enabled. Action rows are never selectable, so the
    // arrow keys stop only on page rows.
    item->Selectable = shown && IsPageTag(item->Tag);
    if (!shown)
        item->Enabled = false;
    // The Alt shortcut follows its row: it is active only while the row is both shown and enabled.
    if (auto it = shortcuts_.find(item->Tag); it != shortcuts_.end())
        it->second->setEnabled(shown && item->Enabled);
}

bool TFileFrame::IsMenuEntryShown(int tag) const
{
    // IsFilledPage covers every page tag, so every page row is shown.
    if (IsPageTag(tag))
        return IsFilledPage(tag);
    // Exit needs no handler because it closes the window itself.
    if (tag == meExit)
        return true;
    auto it = handlers_.find(tag);
    // An action entry is shown only when it has a registered, non-empty handler.
    return it != handlers_.end() && it->second;
}

bool TFileFrame::IsMenuEntryEnabled(int tag) const
{
    const TImageTextButtonItem *item = MenuItem(tag);
    // The row must exist, be shown and have its Enabled flag set, so a hidden row never activates.
    return item && IsMenuEntryShown(tag) && item->Enabled;
}

void TFileFrame::SetMenuHandler(TMenuEntry entry, std::function<void()> handler)
{
    handlers_[entry] = std::move(handler);
    if (TImageTextButtonItem *item = MenuItem(entry)) {
        // A shown entry is enabled in three cases: it is Open or Options, no project state has
        // been applied yet (menuState_ below 0), or it is already enabled. Otherwise it keeps its
        // current flag until UpdateMenuStates decides.
        item->Enabled = IsMenuEntryShown(entry) && (entry == meOpen || entry == meOptions || menuState_ < 0 ||
                                                    item->Enabled);
        ApplyMenuEntry(item);
    }
    menuState_ = -1; // the next idle pass applies the project's states
    menu_->viewport()->update();
}

void TFileFrame::ActivateMenuEntry(int tag)
{
    // Clicks, Enter and Alt shortcuts all arrive here, so this one check guards all three.
    if (!IsMenuEntryEnabled(tag))
        return;
    if (IsPageTag(tag)) {
        ShowPage(tag);
        return;
    }
    if (tag == meExit) {
        // Closes the top-level window only when the frame sits inside one; a frame that is its own
        // window stays open.
        if (QWidget *form = window(); form && form != this)
            form->close();
        return;
    }
    auto it = handlers_.find(tag);
    if (it != handlers_.end() && it->second)
        it->second();
}

void TFileFrame::UpdateMenuStates(bool projectOpen, bool modified)
{
    // Packs the two flags into bits: an open project sets 1 and a modified one adds 2. An open,
    // modified project gives 3; no project gives 0 or 2.
    const int state = (projectOpen ? 1 : 0) | (modified ? 2 : 0);
    // An unchanged state returns early, so menuStateChanges_ counts only real changes.
    if (state == menuState_)
        return;
    menuState_ = state;
    ++menuStateChanges_;
    auto set = [this](int tag, bool enabled) {
        if (TImageTextButtonItem *item = MenuItem(tag)) {
            item->Enabled = enabled && IsMenuEntryShown(tag);
            ApplyMenuEntry(item);
        }
    };
    set(meSave, projectOpen && modified);
    set(meSaveAs, projectOpen);
    set(meClose, projectOpen);
    set(meOpen, true);
    set(meOptions, true);
    set(PageExport, projectOpen);
    menu_->viewport()->update();
}

// ------------------------------------------------------------------ pages

bool TFileFrame::IsFilledPage(int page) { return page >= PageInfo && page <= PageHelp; }

QString TFileFrame::DocumentationFolderPath() const
{
    // An empty override falls back to the folder derived from the program folder.
    return documentationFolder_.isEmpty() ? DocumentationFolder(GetProgramFolder()) : documentationFolder_;
}

int TFileFrame::StartPage(bool projectOpen) const
{
    // IsFilledPage(PageInfo) always holds here, so an open project always starts on the Info page.
    if (projectOpen && IsFilledPage(PageInfo))
        return PageInfo;
    return HasRecentProjects() ? PageRecent : PageNew;
}

void TFileFrame::ShowPage(int page)
{
    // Tags outside the page range are ignored.
    if (!IsFilledPage(page))
        return;
    // Set during the switch so that the selectionChanged handler does not call ShowPage again when
    // the menu row is selected below.
    showingPage_ = true;
    for (QWidget *other : {static_cast<QWidget *>(recent_), static_cast<QWidget *>(newPage_),
                           static_cast<QWidget *>(helpPage_), static_cast<QWidget *>(infoPage_),
                           static_cast<QWidget *>(exportPage_)})
        other->hide();
    if (page == PageInfo) {
        // The Info page shows the target saved at PrepareShow, so any target change made on
        // another page is undone first.
        RestoreTarget();
        // DataChanged is signalled only when both objects are set and the project is open.
        if (project_ && eeprom_ && project_->is_open)
            eeprom_->DataChanged();
        infoPage_->UpdateProjectInfo(project_, eeprom_);
        infoPage_->UpdateProgramInfo(IsUpdatePageListed && IsUpdatePageListed());
        infoPage_->show();
        // ResizePage(0, 0) keeps the last width and the current height while laying out the newly
        // shown page.
        ResizePage(0, 0);
    } else if (page == PageRecent) {
        recent_->show();
        ResizePage(0, 0);
        recent_->ArrangeLists();
    } else if (page == PageNew) {
        newPage_->ResetNewPage();
        newPage_->show();
        ResizePage(0, 0);
    } else if (page == PageExport) {
        exportPage_->UpdateExportHeader();
        exportPage_->show();
        ResizePage(0, 0);
    } else if (page == PageHelp) {
        helpPage_->show();
        ResizePage(0, 0);
        // helpBuilt_ is set before Build runs, so a failed read is not retried on later visits.
        if (!helpBuilt_) {
            // Read when first wanted: a missing catalogue is reported on the page, not at every start.
            helpBuilt_ = true;
            const QString folder = DocumentationFolderPath();
            helpPage_->Build(folder + QStringLiteral("/Documentation.vylp-cinfo"), folder);
        }
    }
    for (int i = 0; i < menu_->Count(); ++i) {
        // Selects the matching row only when it is not already selected.
        if (menu_->Item(i)->Tag == page && menu_->SelectedIndex() != i) {
            menu_->SelectItem(i);
            break;
        }
    }
    currentPage_ = page;
    showingPage_ = false;
    // The menu takes the keys, so Tab walks on to the page's lists.
    if (isVisible())
        menu_->setFocus(Qt::OtherFocusReason);
}

void TFileFrame::ResizePage(int width, int height)
{
    // A width of 0 or less keeps the last width given, so ResizePage(0, 0) lays out again at the
    // previous size.
    if (width > 0)
        lastWidth_ = width;
    const int given = lastWidth_ > 0 ? lastWidth_ : this->width();
    // The page width stays between 600 and 1200 whatever the frame's width. With a 1000-pixel
    // frame and a 150-pixel menu it is 850.
    pageWidth_ = std::clamp(given - MenuWidth(), 600, 1200);
    // A height of 0 means the frame's own height, never less than 1.
    const int h = height > 0 ? height : std::max(1, this->height());
    menu_->setGeometry(0, 0, MenuWidth(), h);
    pagePanel_->setGeometry(MenuWidth(), 0, pageWidth_, h);
    recent_->setGeometry(0, 0, pageWidth_, h);
    newPage_->setGeometry(0, 0, pageWidth_, h);
    helpPage_->setGeometry(0, 0, pageWidth_, h);
    infoPage_->setGeometry(0, 0, pageWidth_, h);
    exportPage_->setGeometry(0, 0, pageWidth_, h);
    exportPage_->Relayout(pageWidth_, h);
    infoPage_->Relayout(pageWidth_, h);
    // The Help and Recent pages get 8 pixels less height than the other pages.
    helpPage_->Relayout(pageWidth_, h - 8);
    recent_->Relayout(pageWidth_, h - 8);
    const int spacer = recent_->SpacerWidth();
    const int room = pageWidth_ - spacer - 2;
    // Half each, but the gallery column takes what its texts need, up to two
    // thirds, and its titles at least up to three quarters (at large scales
    // halves cut them); descriptions end with "..." in a narrow window.
    const int half = room - room / 2;
    const TProjectBrowser &browser = *newPage_->Browser();
    // Two panels of one size differ only at their captions' ends, which the
    // choice list keeps when it cuts them.
    const int right = std::max(std::clamp(browser.WholeWidth(true), half, std::max(half, room * 2 / 3)),
                               std::min(browser.WholeWidth(false), room * 3 / 4));
    // Worked example with a room of 800: half is 400, two thirds is 533 and three quarters is 600.
    // A gallery width of 300 is raised to 400. If the titles need 550, the second term gives 550,
    // so right is 550 and left is 250.
    const int left = std::max(1, room - right);
    // The New page receives the left column's width, the right column's x (left plus spacer), the
    // remaining width, and the height less 8.
    newPage_->Relayout(left, left + spacer, pageWidth_ - left - spacer, h - 8);
}

void TFileFrame::PrepareShow()
{
    show();
    raise();
    // Records the device's family and model so that PrepareHide and RestoreTarget can undo target
    // changes made while the view is up.
    if (device_) {
        savedFamily_ = device_->target_family;
        savedModel_ = device_->project_model;
        targetSaved_ = true;
    }
    active_ = true;
}

void TFileFrame::KeepProjectTarget()
{
    // Updates only a target that PrepareShow has already saved; before that it does nothing.
    if (!device_ || !targetSaved_)
        return;
    savedFamily_ = device_->target_family;
    savedModel_ = device_->project_model;
}

void TFileFrame::RestoreTarget()
{
    // Sets the target only when the family or the model differs from the saved one.
    if (device_ && targetSaved_ &&
        (device_->target_family != savedFamily_ || device_->project_model != savedModel_))
        SetTargetKeepingModified(*device_, eeprom_, savedFamily_, savedModel_);
}

void TFileFrame::PrepareHide()
{
    // Unlike RestoreTarget, this sets the saved target even when nothing changed. It then forgets
    // the target, so RestoreTarget does nothing until the next PrepareShow.
    if (device_ && targetSaved_)
        SetTargetKeepingModified(*device_, eeprom_, savedFamily_, savedModel_);
    targetSaved_ = false;
    hide();
    active_ = false;
}

void TFileFrame::IdleUpdate()
{
    // Idle work runs only while the view is active, and only for the New and Export pages.
    if (!active_)
        return;
    if (currentPage_ == PageNew)
        newPage_->IdleUpdate();
    else if (currentPage_ == PageExport)
        exportPage_->IdleUpdate();
}

// ------------------------------------------------------- recent and dialogs

bool TFileFrame::HasRecentProjects() const { return recent_->HasRecentProjects(); }

int TFileFrame::RecentProjectCount() const { return recent_->RecentProjectCount(); }

void TFileFrame::AddRecentProject(const QString &path)
{
    recent_->AddRecentProject(path);
    if (IFilePageDesktop *desktop = FilePageDesktop())
        desktop->AddRecentDocument(path);
}

void TFileFrame::RemoveRecentProject(const QString &path) { recent_->RemoveRecentProject(path); }

void TFileFrame::AddRecentGraphicsFolder(const QString &folder) { recent_->AddRecentGraphicsFolder(folder); }

// The graphics folder is read from recent folder 1; the project dialogs below use recent folder 0.
QString TFileFrame::GetGraphicsFolder() const { return recent_->GetRecentFolder(1); }

QString TFileFrame::GetMostRecentProject() const { return recent_->GetMostRecentProject(); }

QString TFileFrame::OpenProjectDialog(const QString &startFolder)
{
    TProjectFileDialogRequest request;
    // An empty start folder means the dialog opens in recent folder 0.
    request.folder = startFolder.isEmpty() ? recent_->GetRecentFolder(0) : startFolder;
    const QString chosen = RunProjectFileDialog(window(), request);
    // A cancelled dialog returns an empty string and adds nothing to the recent list.
    if (!chosen.isEmpty())
        AddRecentProject(chosen);
    return chosen;
}

bool TFileFrame::SaveProjectAs(const QString &path)
{
    // Without a project there is nothing to save, so no dialog opens and the result is false.
    if (!project_)
        return false;
    TProjectFileDialogRequest request;
    request.save = true;
    // A given path fills in the dialog's folder and file name. Otherwise the dialog opens in
    // recent folder 0 with no name.
    if (!path.isEmpty()) {
        request.folder = QFileInfo(path).absolutePath();
        request.fileName = QFileInfo(path).fileName();
    } else {
        request.folder = recent_->GetRecentFolder(0);
    }
    // The loop repeats only when the user declines to replace an existing file; every other path
    // returns.
    for (;;) {
        const QString chosen = RunProjectFileDialog(window(), request);
        if (chosen.isEmpty())
            return false;
        // Choosing the project's own file saves in place with SaveCurrent instead of asking
        // whether to replace it.
        if (chosen == project_->file_name) {
            const bool saved = project_->SaveCurrent();
            if (saved)
                AddRecentProject(project_->file_name);
            // Runs whether or not the save worked, so the menu and ribbon show the outcome.
            RequestActionUpdate();
            return saved;
        }
        if (QFileInfo::exists(chosen)) {
            // The box offers Yes, No and Cancel, with No as the default. No reopens the dialog in
            // the chosen file's folder with an empty name. Yes goes on to save. Cancel or any
            // other answer returns false.
            const int answer = ShowMsgBox(
                QStringLiteral("Project file already exists\fDo you want to replace the existing file?"),
                MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
            if (answer == IDNO) {
                request.folder = QFileInfo(chosen).absolutePath();
                request.fileName.clear();
                continue;
            }
            if (answer != IDYES)
                return false;
        }
        const bool saved = project_->Save(chosen);
        if (saved)
            AddRecentProject(chosen);
        RequestActionUpdate();
        return saved;
    }
}

bool TFileFrame::CreateNewProject(bool autoSet) { return newPage_->CreateNewProject(autoSet); }

bool TFileFrame::CreateProjectFromSelection(const QString &path) { return newPage_->CreateProjectFromSelection(path); }

// ----------------------------------------------------------------- events

void TFileFrame::keyPressEvent(QKeyEvent *event)
{
    // Escape asks the main window to leave the view. The key is consumed even when no handler is
    // set.
    if (event->key() == Qt::Key_Escape) {
        if (OnLeave)
            OnLeave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFileFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Wide hints over the New list, as over the recent lists.
    if (watched == newPage_->List() && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        SetRibbonHintWidth(event->type() == QEvent::Enter ? -3 : -1);
    // Lists without a scroll bar keep the wheel from whatever lies behind them.
    if (event->type() == QEvent::Wheel) {
        // The wheel is consumed over the viewports of the menu and both New page lists. A list
        // scrolls only when its scroll bar is visible; one 120-unit notch upward passes -24 to
        // ScrollBy.
        for (TPolyList *list : {menu_, newPage_->List(), newPage_->CreateList()}) {
            if (watched != list->viewport())
                continue;
            auto *wheel = static_cast<QWheelEvent *>(event);
            wheel->accept();
            if (list->verticalScrollBar()->isVisible())
                list->ScrollBy(-wheel->angleDelta().y() / 5);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
