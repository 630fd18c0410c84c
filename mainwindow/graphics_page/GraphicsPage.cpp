// The Graphics page: building its groups and panels, the graphic list, and
// the item actions (add, remove, move, save and export, reload, refresh,
// name, index and the disabled flag).
#include "mainwindow/graphics_page/GraphicsPage.h"

#include "mainwindow/graphics_page/GraphicsPageHelpers.h"

#include "command_reference/popup/HTMLPopup.h"
#include "document/Project.h"
#include "graphics/import/dialog/GraphicFileForm.h"
#include "graphics/import/dialog/PictureWorkRunner.h"
#include "graphics/import/widgets/ImageSources.h"
#include "foundation/Characters.h"
#include "foundation/DialogFolders.h"
#include "foundation/FileNames.h"
#include "foundation/widgets/WindowHelpers.h"
#include "graphics/files/ExportNames.h"
#include "graphics/files/widgets/GraphicSaveDialog.h"
#include "graphics/files/widgets/MultipleExportForm.h"
#include "graphics/import/GraphicExport.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/import/Transparency.h"
#include "graphics/preview/PreviewFrame.h"
#include "device/session/SessionPreviewPanel.h"
#include "graphics/preview/SizeMenu.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/graphics_page/StartupPictureForm.h"
#include "mainwindow/ribbon/FieldConventions.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "ui/BatchInputGate.h"
#include "ui/MsgBox.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/Actions.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"

#include <QHBoxLayout>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace graphicspage;

// Parenting to the window lets Qt delete this object along with the window, so there is one
// instance per window. The object name set below is the key GraphicsPageActionsOf searches for.
TGraphicsPageActions::TGraphicsPageActions(TMForm &form) : QObject(&form), form_(form)
{
    // GraphicsPageActionsOf looks among the window's direct children for exactly this name. The
    // registration steps use that lookup to avoid building a second instance, so renaming the
    // object breaks every lookup.
    setObjectName(QStringLiteral("GraphicsPageActions"));
    // Decoding and scaling large pictures run on a worker while the window
    // keeps painting.
    InstallPictureWorkRunner();
}

// DestroyGraphicList sets listTornDown_. Only when that step never ran does the destructor release
// the two objects itself. The multi-select control goes first because it was built over the list's
// pointer.
TGraphicsPageActions::~TGraphicsPageActions()
{
    // The window's FormDestroy has torn the page down already; this object is
    // a child of the window and goes after the window's own members, so it
    // must not reach back into the window here.
    if (!listTornDown_) {
        multiSelect_.reset();
        list_.reset();
    }
}

// Returns null when no page was registered for this window. Only direct children are searched, so
// an object with the same name deeper in the widget tree is never matched.
TGraphicsPageActions *GraphicsPageActionsOf(const TMForm &form)
{
    return form.findChild<TGraphicsPageActions *>(QStringLiteral("GraphicsPageActions"), Qt::FindDirectChildrenOnly);
}

// Asks the window every time instead of keeping a pointer, so callers always get the table the
// window holds now.
TMyGraphics *TGraphicsPageActions::Graphics() const { return form_.Graphics(); }

// Prefers the window's import whenever it has one, even after a private import was made earlier.
// The private one is built only on the first call that finds the window without an import.
TGraphicImport &TGraphicsPageActions::Import()
{
    // The program's import (its options, temporary files and sources); a
    // page of its own only where the window has none.
    if (TGraphicImport *shared = form_.GraphicImport())
        return *shared;
    // Built lazily. It dereferences the window's graphics table and EEProm, so both must exist by
    // the first call that reaches this point.
    if (!import_)
        import_ = std::make_unique<TGraphicImport>(*form_.Graphics(), *form_.EEProm());
    return *import_;
}

TGraphicExport &TGraphicsPageActions::Exporter()
{
    // The exporter is made on first use and then kept for the life of this object, so its state
    // carries from one export to the next.
    if (!exporter_) {
        exporter_ = std::make_unique<TGraphicExport>(*form_.Graphics());
        // The exporter asks its questions that offer a "remember" check through the program's
        // message box. The text, flags, check caption and both button captions are passed through
        // unchanged.
        exporter_->AskRemember = [](const QString &text, unsigned flags, const QString &check, const QString &b1,
                                    const QString &b2) { return ShowMsgBoxRemember(text, flags, check, b1, b2); };
    }
    return *exporter_;
}

TGraphicSaveDialog &TGraphicsPageActions::SaveDialog()
{
    // The save dialog is built over Exporter(), which creates the exporter first if it does not
    // exist yet. Both are then kept for the life of this object.
    if (!saveDialog_)
        saveDialog_ = std::make_unique<TGraphicSaveDialog>(Exporter());
    return *saveDialog_;
}

// ------------------------------------------------------------ building

TRibbonToolBar *TGraphicsPageActions::MakeToolBar(const QString &name, const QString &caption)
{
    // Each group is added to Page. CreatePage therefore assigns Page before any Build* call that
    // reaches this helper.
    return AddRibbonGroup(Page, name, caption);
}

TGlowButton *TGraphicsPageActions::MakeButton(TRibbonToolBar *bar, const char *name, const QString &caption, bool check)
{
    return AddRibbonButton(bar, QString::fromLatin1(name), caption, check);
}

// Builds a window-parented action with an optional execute callback and an optional enable
// predicate. When no predicate is given, the caller can set OnUpdate itself, as RefreshGraphicA
// does.
TKitAction *TGraphicsPageActions::MakeAction(const char *name, const QString &caption, std::function<void()> execute,
                                             std::function<bool()> enabled)
{
    auto *a = new TKitAction(caption, &form_);
    a->setObjectName(QString::fromLatin1(name));
    if (execute)
        a->OnExecute = TNotifyEvent([execute = std::move(execute)](QObject *) { execute(); });
    if (enabled)
        a->OnUpdate = TNotifyEvent([a, enabled = std::move(enabled)](QObject *) {
            const bool on = enabled();
            if (a->isEnabled() != on)
                a->setEnabled(on);
        });
    form_.AddAction(a);
    return a;
}

TKitSpinEdit *TGraphicsPageActions::MakeSpin(const char *name, const QString &label, int minimum, int maximum)
{
    return MakeRibbonSpin(Page, QString::fromLatin1(name), label, minimum, maximum);
}

// Page is built first, then the groups in ribbon order, then the dock panels. Field registration
// and hooks come after, because they refer to controls the Build* calls have just made.
void TGraphicsPageActions::CreatePage()
{
    // Page must exist before any Build* call, because MakeToolBar and MakeSpin place every control
    // on it.
    Page = new TRibbonPage(QStringLiteral("Graphics"));
    Page->setObjectName(QStringLiteral("GraphicsAP"));
    BuildItemGroup();
    BuildPropertiesGroup();
    BuildColorGroup();
    BuildPreviewGroup();
    BuildStartupGroup();
    BuildPanels();

    // The registry wraps the handlers set above.
    if (TEditFields *fields = form_.GetEditFields())
        for (QObject *control : std::initializer_list<QObject *>{GraphicListIndexASE, RepetitionsAOSE,
                                                                  FrameNumberAOSE, XPosAOSE, YPosAOSE})
            fields->AddField(control, &suppress_, true);

    TRibbonPageHooks hooks;
    hooks.panels = {QStringLiteral("GraphicListLDP"), QStringLiteral("PreviewLDP")};
    hooks.addAction = AddGraphicsA;
    hooks.pageShortcuts.push_back({AnimateA, QKeySequence(Qt::CTRL | Qt::Key_I)});
    hooks.pageShortcuts.push_back({LoadGraphicFromClipBoardA, QKeySequence(Qt::CTRL | Qt::Key_V)});
    // Returns null while the name field is disabled, which happens when no graphic is shown. The
    // window then has no field to send its name shortcut to.
    hooks.nameField = [this]() -> QWidget * {
        return GraphNameAOE && GraphNameAOE->isEnabled() ? GraphNameAOE->LineEdit() : nullptr;
    };
    // Leaving the page ends any pending colour pick, so a later click in the preview is not taken
    // as a pick. It also marks the preview inactive until the enter hook switches it back on.
    hooks.leave = [this](int, bool) {
        EndTransparencyPick();
        SetPreviewActive(false);
    };
    hooks.enter = [this](bool) { SetPreviewActive(true); };
    form_.AddRibbonPage(RibbonPage::Graphics, Page, std::move(hooks));
    // The caption tells a monochrome target from a colour one, also when the
    // target changes while the page is not shown (the File view's Export
    // page tries controllers and puts the project's back).
    QPointer<TGraphicsPageActions> self = this;
    form_.AddTargetChangeHook([self] {
        if (self && self->PreviewFrame && self->PreviewFrame->IsInitialised())
            self->UpdatePreviewCaption();
    });

    // A graphic file named on the command line or handed over by the loader.
    form_.RegisterFileOpener(1, [this](const QString &path) { AddGraphics(false, amFile, {path}); });
}

// Every action in this group gets its enabled state from either onPage or hasGraphic, except
// Clipboard, Receive, Refresh and Select, which have their own rules below.
void TGraphicsPageActions::BuildItemGroup()
{
    TRibbonToolBar *item = MakeToolBar(QStringLiteral("GraphicItemsATB"), QStringLiteral("Item"));
    // The Add-type actions are enabled only while the Graphics page is current, so their shortcuts
    // do nothing on other pages.
    const auto onPage = [this] { return form_.GetRibbonPageIndex() == RibbonPage::Graphics; };
    const auto hasGraphic = [this] { return GraphicCount() > 0; };

    AddGraphicsA = MakeAction("AddGraphicsA", QStringLiteral("Add"), [this] { AddGraphics(false, amFileDialog); }, onPage);
    AddWithSelectionA = MakeAction("AddGraphicsWithSelectionA", QStringLiteral("From Graphics File with &Selection Rectangle"),
                                   [this] { AddGraphics(true, amFileDialog); }, onPage);
    // Enabled only on this page, and only while the clipboard holds image data. A missing
    // clipboard object counts as holding no image.
    LoadGraphicFromClipBoardA = MakeAction(
        "LoadGraphicFromClipBoardA", QStringLiteral("From &Clipboard"), [this] { AddGraphics(true, amClipboard); },
        [onPage] {
            const QMimeData *data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
            return onPage() && data && data->hasImage();
        });
    // This action does not depend on the page. It is enabled when a screenshot hook is set, or
    // when the image sources have both a dialog and a session to read the panel through.
    ReceiveGraphicsA = MakeAction("ReceiveGraphicsA", QStringLiteral("By &Reading Back from Vyla"),
                                  [this] { AddGraphics(false, amScreen); },
                                  [this] { return bool(ReceiveScreenshot) || CanReadPanelScreenshot(); });
    AddAGB = MakeButton(item, "AddAGB", QStringLiteral("Add"), false);
    AddAGB->SetAction(AddGraphicsA);
    AddAPM = new QMenu(AddAGB);
    AddAPM->setObjectName(QStringLiteral("AddAPM"));
    // The menu's first item is a plain QAction with no update handler. It opens the same file
    // dialog as AddGraphicsA but is not disabled off the page.
    QAction *fromFile = AddAPM->addAction(QStringLiteral("&From Graphics File"));
    connect(fromFile, &QAction::triggered, this, [this] { AddGraphics(false, amFileDialog); });
    AddAPM->addAction(AddWithSelectionA);
    AddAPM->addAction(LoadGraphicFromClipBoardA);
    AddAPM->addAction(ReceiveGraphicsA);
    AddAGB->SetDropDownMenu(AddAPM);

    RemoveGraphicA = MakeAction("RemoveGraphicA", QStringLiteral("Remove"), [this] { RemoveGraphics(); }, hasGraphic);
    RemoveAGB = MakeButton(item, "RemoveAGB", QStringLiteral("Remove"), false);
    RemoveAGB->SetAction(RemoveGraphicA);
    SaveGraphicAsA = MakeAction("SaveGraphicAsA", QStringLiteral("Save As"), [this] { SaveGraphicsAs(); }, hasGraphic);
    SaveAsAGB = MakeButton(item, "SaveAsAGB", QStringLiteral("Save As"), false);
    SaveAsAGB->SetAction(SaveGraphicAsA);
    ReloadGraphicA = MakeAction("ReloadGraphicA", QStringLiteral("Reload"), [this] { ReloadGraphics(false); }, hasGraphic);
    ReloadGraphicsWithSelection = MakeAction("ReloadGraphicsWithSelection",
                                             QStringLiteral("Reload Graphics\nWith Selection Frame"),
                                             [this] { ReloadGraphics(true); }, hasGraphic);
    ReloadAGB = MakeButton(item, "ReloadAGB", QStringLiteral("Reload"), false);
    ReloadAGB->SetAction(ReloadGraphicA);
    ReloadGraphicsAPM = new QMenu(ReloadAGB);
    ReloadGraphicsAPM->setObjectName(QStringLiteral("ReloadGraphicsAPM"));
    QAction *reloadItem = ReloadGraphicsAPM->addAction(QStringLiteral("&Reload Graphics"));
    connect(reloadItem, &QAction::triggered, this, [this] { ReloadGraphics(false); });
    ReloadGraphicsAPM->addAction(ReloadGraphicsWithSelection);
    ReloadAGB->SetDropDownMenu(ReloadGraphicsAPM);
    // No predicate is passed here, because the OnUpdate set just below replaces the simple enable
    // rule with one handler that does several jobs.
    RefreshGraphicA = MakeAction("RefreshGraphicA", QStringLiteral("Refresh"), [this] { RefreshGraphics(); }, nullptr);
    // Besides Refresh itself, this handler enables Colors from the current graphic's file info. It
    // also empties the preview once the list is empty, and enables the index field only while
    // graphics exist.
    RefreshGraphicA->OnUpdate = TNotifyEvent([this](QObject *) {
        const int count = GraphicCount();
        // refreshable_ is the cached result of CountRefreshableGraphics. For example, with three
        // graphics tagged and one of them backed by a source file, refreshable_ is 1 and Refresh
        // is enabled.
        const bool on = count > 0 && refreshable_ > 0 &&
                        ((multiSelect_ && multiSelect_->IsMultiSelect()) || HasSourceFile(CurrentIndex()));
        if (RefreshGraphicA->isEnabled() != on)
            RefreshGraphicA->setEnabled(on);
        const bool colors = ColorChoiceAllowed();
        if (ColorAGB && ColorAGB->isEnabled() != colors)
            ColorAGB->setEnabled(colors);
        if (PreviewFrame && count == 0 && !PreviewFrame->IsEmpty())
            ShowPreviewImage();
        if (GraphicListIndexASE && GraphicListIndexASE->isEnabled() != (count > 0))
            GraphicListIndexASE->setEnabled(count > 0);
    });
    UpdateAGB = MakeButton(item, "UpdateAGB", QStringLiteral("Refresh"), false);
    UpdateAGB->SetAction(RefreshGraphicA);

    // This action is built without MakeAction because TMultiSelectControl provides its execute
    // behaviour later, and BindMultiSelect wraps that.
    SelectGraphicsA = new TKitAction(QStringLiteral("Select"), &form_);
    SelectGraphicsA->setObjectName(QStringLiteral("SelectGraphicsA"));
    SelectGraphicsA->setCheckable(true);
    // This handler only covers the state before BindMultiSelect has run: without a control, Select
    // stays off and unchecked. After that it changes nothing, and the control drives the action.
    SelectGraphicsA->OnUpdate = TNotifyEvent([this](QObject *) {
        if (!multiSelect_) {
            SelectGraphicsA->setEnabled(false);
            SelectGraphicsA->setChecked(false);
        }
    });
    form_.AddAction(SelectGraphicsA);
    SelectGraphicsAGB = MakeButton(item, "SelectGraphicsAGB", QStringLiteral("Select"), true);
    SelectGraphicsAGB->SetAction(SelectGraphicsA);

    // The move menu must exist before the action below, because that action's execute lambda
    // dereferences it.
    moveMenu_ = std::make_unique<TMoveMenu>();
    MoveGraphicA = MakeAction("MoveGraphicA", QStringLiteral("Move"), [this] {
        EndTransparencyPick();
        // The page itself is passed as the move target. The menu therefore reads Count and
        // CurrentIndex and calls Move on this object.
        moveMenu_->Open(MoveAGB, this, ProjectOpen());
    }, [this] { return MoveEnabled(mkGraphic, GraphicCount(), ProjectOpen()); });
    MoveAGB = MakeButton(item, "MoveAGB", QStringLiteral("Move"), false);
    MoveAGB->SetAction(MoveGraphicA);
    // A negative result shows nothing. Any other result is taken as the index of the graphic to
    // show.
    moveMenu_->OnClosed = [this](int result) {
        if (result >= 0)
            ShowGraphic(result);
    };
}

void TGraphicsPageActions::BuildPropertiesGroup()
{
    TRibbonToolBar *props = MakeToolBar(QStringLiteral("GraphicPropertiesATB"), QStringLiteral("Properties"));
    GraphNameAOE = new TAdvOfficeEdit(Page);
    GraphNameAOE->setObjectName(QStringLiteral("GraphNameAOE"));
    // NameChanged cuts the name again at 31 units of its code-page form, because this field counts
    // Unicode characters and does not count the converted form.
    GraphNameAOE->SetMaxLength(31);
    props->AddControl(GraphNameAOE, false);
    GraphNameAOE->OnChange = TNotifyEvent([this](QObject *) { NameChanged(); });
    // Ctrl+N's client on this page (the action is the window's).
    if (TKitAction *name = form_.FindAction(QStringLiteral("NameGraphicA")))
        MakeActionClient(name, props, QStringLiteral("DummyNameAGB"));

    // No execute callback is given: the work runs from DisableAGB's clicked signal. Calls to
    // setChecked in ShowGraphic and ClearList therefore never change the graphic.
    DisableGraphicA = MakeAction("DisableGraphicA", QStringLiteral("Disable"), nullptr,
                                 [this] { return GraphicCount() > 0; });
    DisableGraphicA->setCheckable(true);
    DisableAGB = MakeButton(props, "DisableAGB", QStringLiteral("Disable"), true);
    DisableAGB->SetAction(DisableGraphicA);
    connect(DisableAGB, &QAbstractButton::clicked, this, [this] { DisableClick(); });

    // Both spins start at 0 to 32767. ShowGraphic narrows the Frame range to the current graphic's
    // last frame each time a graphic is shown.
    FrameNumberAOSE = MakeSpin("FrameNumberAOSE", QStringLiteral("Frame"), 0, 32767);
    RepetitionsAOSE = MakeSpin("RepetitionsAOSE", QStringLiteral("Repetitions"), 0, 32767);
    props->AddControl(FrameNumberAOSE, false);
    props->AddControl(RepetitionsAOSE, false);
    FrameNumberAOSE->OnChange = TNotifyEvent([this](QObject *) { FrameChanged(); });
    RepetitionsAOSE->OnChange = TNotifyEvent([this](QObject *) { RepetitionsChanged(); });
    FrameNumberAOSE->setToolTip(QStringLiteral("Select Frame"));
}

void TGraphicsPageActions::BuildColorGroup()
{
    TRibbonToolBar *color = MakeToolBar(QStringLiteral("GraphicColorATB"), QStringLiteral("Color"));
    ColorAGB = MakeButton(color, "ColorAGB", QStringLiteral("Colors"), false);
    ColorAPM = new QMenu(ColorAGB);
    ColorAPM->setObjectName(QStringLiteral("ColorAPM"));
    // The exclusive action group keeps exactly one colour mode checked in the menu.
    auto *colorGroup = new QActionGroup(ColorAPM);
    const std::pair<const char *, const char *> colorItems[] = {{"ColorMonoMI", "&Monochrome (Black + White)"},
                                                                {"Color8BitMI", "&8 Bit Color with Palette"},
                                                                {"Color16BitMI", "&16 Bit Color"}};
    // The tag follows the array position, so Monochrome is 0, 8 Bit is 1 and 16 Bit is 2. Each
    // item stores its tag as data and passes it to SelectColorTag.
    int tag = 0;
    for (const auto &[name, caption] : colorItems) {
        QAction *a = ColorAPM->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setData(tag);
        colorGroup->addAction(a);
        // The tag is captured by value, so each lambda keeps its own number after the loop goes
        // on.
        connect(a, &QAction::triggered, this, [this, tag] { SelectColorTag(tag); });
        ++tag;
    }
    connect(ColorAPM, &QMenu::aboutToShow, this, [this] { ColorMenuAboutToShow(); });
    ColorAGB->SetDropDownMenu(ColorAPM);
    // The button starts disabled. RefreshGraphicA's update handler enables it once the current
    // graphic's file info allows a colour choice.
    ColorAGB->setEnabled(false);

    DitherAGB = MakeButton(color, "DitherAGB", QStringLiteral("Dithering"), false);
    DitherAPM = new QMenu(DitherAGB);
    DitherAPM->setObjectName(QStringLiteral("DitherAPM"));
    auto *ditherGroup = new QActionGroup(DitherAPM);
    // Values 3 and 4 select the Sierra and the Jarvis, Judice and Ninke
    // kernels; the items are named after what they select.
    const std::pair<const char *, const char *> ditherItems[] = {
        {"DitherNearestColorMI", "&Nearest Color Matching (No Dithering)"},
        {"MenuItem2", "Dithering Method &1: Floyd Steinberg"},
        {"MenuItem3", "Dithering Method &2: Stucki"},
        {"DitheringMethod3JarvisJudiceNinke1", "Dithering Method &3: Sierra"},
        {"DitheringMethod4StevensonArche1", "Dithering Method &4: Jarvis, Judice + Ninke"}};
    tag = 0;
    for (const auto &[name, caption] : ditherItems) {
        QAction *a = DitherAPM->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setData(tag);
        ditherGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] { SelectDitherTag(tag); });
        // The separator goes right after tag 0, which sets "No Dithering" apart from the four
        // dithering methods below it.
        if (tag == 0)
            DitherAPM->addSeparator();
        ++tag;
    }
    connect(DitherAPM, &QMenu::aboutToShow, this, [this] { EndTransparencyPick(); });
    DitherAGB->SetDropDownMenu(DitherAPM);
    DitherAGB->setEnabled(false);

    // Enabled with at least one graphic, except while an animated graphic is playing with Animate
    // on.
    TransparencyA = MakeAction("TransparencyA", QStringLiteral("Transparency"), nullptr, [this] {
        return GraphicCount() > 0 && !(IsCurrentAnimated() && AnimateAGB && AnimateAGB->isChecked());
    });
    TransparencyAGB = MakeButton(color, "TransparencyAGB", QStringLiteral("Transparency"), false);
    TransparencyAPM = new QMenu(TransparencyAGB);
    TransparencyAPM->setObjectName(QStringLiteral("TransparencyAPM"));
    // Each menu entry is a named QAction whose triggered signal runs the given callback directly.
    const auto item = [this](const char *name, const QString &caption, std::function<void()> fn) {
        QAction *a = TransparencyAPM->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(fn));
    };
    // Does nothing without graphics. After removal, RefreshGraphicItem redraws the list thumbnail
    // and the preview so they show the change.
    const auto removeAll = [this] {
        if (GraphicCount() == 0)
            return;
        Graphics()->RemoveAllTransparency();
        RefreshGraphicItem();
    };
    // Applies to the table's current graphic and frame. The all flag is the only thing that
    // differs between the callers below.
    const auto setTransparent = [this](bool all) {
        if (GraphicCount() == 0)
            return;
        SetTransparency(*form_.EEProm(), Graphics()->CurrentGraphic, Graphics()->CurrentFrame, all, 0, 0);
        RefreshGraphicItem();
    };
    // pickKind_ records which pick was asked for. The button stays down and the preview stays in
    // pick mode until the pick ends, which is why most commands in this file call
    // EndTransparencyPick first.
    const auto pick = [this](int kind) {
        pickKind_ = kind;
        TransparencyAGB->SetCheckStyle(true);
        TransparencyAGB->SetDown(true);
        if (PreviewFrame)
            PreviewFrame->SetPickColorMode(true);
    };
    item("TransparencyGraphicRemoveMI", QStringLiteral("&Remove Transparency"), removeAll);
    item("TransparencyFrameRemoveMI", QStringLiteral("&Remove Current Frame's Transparency"), [this] {
        if (GraphicCount() == 0)
            return;
        Graphics()->RemoveFrameTransparency(Graphics()->CurrentFrame);
        RefreshGraphicItem();
    });
    item("TransparencyAllFrameRemoveMI", QStringLiteral("R&emove Transparency from All Frames"), removeAll);
    item("TransparencyPickGraphicMI", QStringLiteral("&Pick Transparency Color"), [pick] { pick(1); });
    item("TransparencyPickCurrentFrameMI", QStringLiteral("&Pick Transparency Color for Current Frame"),
         [pick] { pick(1); });
    item("TransparencyPickAllFramesMI", QStringLiteral("P&ick Transparency Color for All Frames"), [pick] { pick(2); });
    item("SetImageTransparentMI", QStringLiteral("&Set Graphic to Transparent"), [setTransparent] { setTransparent(false); });
    item("SetFrameTransparentMI", QStringLiteral("&Set Current Frame to Transparent"),
         [setTransparent] { setTransparent(false); });
    item("SetAllFramesTransparentMI", QStringLiteral("S&et All Frames to Transparent"),
         [setTransparent] { setTransparent(true); });
    // The menu's state is brought up to date just before it opens.
    connect(TransparencyAPM, &QMenu::aboutToShow, this, [this] { TransparencyMenuAboutToShow(); });
    TransparencyAGB->SetDropDownMenu(TransparencyAPM);
    // TransparencyA is not attached to the button, because the button carries a drop-down menu.
    // The button copies the action's enabled state on every changed signal, and MakeAction emits
    // that only on real changes.
    connect(TransparencyA, &QAction::changed, this, [this] { TransparencyAGB->setEnabled(TransparencyA->isEnabled()); });
}

void TGraphicsPageActions::BuildPreviewGroup()
{
    TRibbonToolBar *preview = MakeToolBar(QStringLiteral("PreviewATB"), QStringLiteral("Preview"));
    // Enabled only on this page and only for an animated current graphic. UpdateAnimateAction sets
    // the same state directly when a graphic is shown.
    AnimateA = MakeAction("AnimateA", QStringLiteral("Animate"), nullptr, [this] {
        return form_.GetRibbonPageIndex() == RibbonPage::Graphics && IsCurrentAnimated();
    });
    AnimateA->setCheckable(true);
    AnimateAGB = MakeButton(preview, "AnimateAGB", QStringLiteral("Animate"), true);
    AnimateAGB->SetAction(AnimateA);
    // QAction::triggered fires on user activation, not on setChecked. Code that checks Animate
    // itself, as SaveGraphicsAs does, calls AnimateClick explicitly.
    connect(AnimateA, &QAction::triggered, this, [this] { AnimateClick(); });

    // Center and Outline both start checked. Outline writes its setting, then redraws the preview,
    // animated only when Animate is both checked and enabled.
    CenterAGB = MakeButton(preview, "CenterAGB", QStringLiteral("Center"), true);
    CenterAGB->setChecked(true);
    connect(CenterAGB, &QAbstractButton::clicked, this, [this] { CenterClick(); });
    OutlineAGB = MakeButton(preview, "OutlineAGB", QStringLiteral("Outline"), true);
    OutlineAGB->setChecked(true);
    connect(OutlineAGB, &QAbstractButton::clicked, this, [this] {
        WriteFlag(QStringLiteral("Outline"), OutlineAGB->isChecked());
        ApplyPreview(AnimateAGB->isChecked() && AnimateAGB->isEnabled());
    });
    // Proof saves its setting and redraws. It is enabled only when the current frame has
    // transparency and no animation is playing.
    ProofGraphicA = MakeAction("ProofGraphicA", QStringLiteral("Proof"), [this] {
        WriteFlag(QStringLiteral("Proof"), ProofAGB->isChecked());
        ApplyPreview(AnimateAGB->isChecked() && AnimateAGB->isEnabled());
    }, [this] {
        return GraphicCount() > 0 && Graphics()->CurrentFrameHasTransparency() &&
               !(AnimateAGB->isChecked() && AnimateAGB->isEnabled());
    });
    ProofGraphicA->setCheckable(true);
    ProofAGB = MakeButton(preview, "ProofAGB", QStringLiteral("Proof"), true);
    ProofAGB->SetAction(ProofGraphicA);

    XPosAOSE = MakeSpin("XPosAOSE", QStringLiteral("X"), 0, 319);
    YPosAOSE = MakeSpin("YPosAOSE", QStringLiteral("Y"), 0, 239);
    preview->AddControl(XPosAOSE, false);
    // The Y field's caption is a glyph in two twins that follow the field's
    // state; a click on it, or on the zero-width focus button, moves the
    // focus into the field.
    auto *yField = new QWidget(Page);
    yField->setObjectName(QStringLiteral("YPosField"));
    auto *yRow = new QHBoxLayout(yField);
    yRow->setContentsMargins(0, 0, 0, 0);
    yRow->setSpacing(0);
    TGlowButton *yGlyph = new TGlowButton(QStringLiteral("Y"), yField);
    yGlyph->setObjectName(QStringLiteral("YPosAGB"));
    TGlowButton *yGreyGlyph = new TGlowButton(QStringLiteral("Y"), yField);
    yGreyGlyph->setObjectName(QStringLiteral("YPos_Dis_AGB"));
    yGreyGlyph->setEnabled(false);
    for (TGlowButton *b : {yGlyph, yGreyGlyph}) {
        // The glyphs never take focus themselves, so a click on them leaves the focus to
        // BindFocusButton, which moves it into the field.
        b->setFocusPolicy(Qt::NoFocus);
        yRow->addWidget(b);
    }
    // The spin's own label is cleared because the glyph pair stands in front of it as its caption.
    YPosAOSE->SetLabelCaption(QString());
    YPosAOSE->setParent(yField);
    yRow->addWidget(YPosAOSE, 1);
    preview->AddControl(yField, false);
    new TTwinGlyph(YPosAOSE, yGlyph, yGreyGlyph);
    BindFocusButton(yGlyph, YPosAOSE);
    MakeFocusButton(YPosAOSE, preview, QStringLiteral("DummyYPosAGB"));
    XPosAOSE->OnChange = TNotifyEvent([this](QObject *) { XPosChanged(); });
    YPosAOSE->OnChange = TNotifyEvent([this](QObject *) { YPosChanged(); });
}

// Startup is enabled for a graphic that is not disabled. The button's click runs
// StartupButtonClick, and its drop-down opens a popup holding the start-up form.
void TGraphicsPageActions::BuildStartupGroup()
{
    TRibbonToolBar *startup = MakeToolBar(QStringLiteral("StartupATB"), QStringLiteral("Startup"));
    StartupPictureA = MakeAction("StartupPictureA", QStringLiteral("Startup"), nullptr,
                                 [this] { return GraphicCount() > 0 && !Graphics()->IsGraphicDisabled(); });
    StartupPictureA->setCheckable(true);
    StartupGraphicAGB = MakeButton(startup, "StartupGraphicAGB", QStringLiteral("Startup"), true);
    StartupGraphicAGB->SetAction(StartupPictureA);
    connect(StartupGraphicAGB, &QAbstractButton::clicked, this, [this] { StartupButtonClick(); });
    startupForm_ = new TStartupPictureForm;
    startupPopup_ = std::make_unique<TFormPopup>();
    startupPopup_->setObjectName(QStringLiteral("StartupGraphicTPM"));
    startupPopup_->SetContent(startupForm_);
    // The form asks to close the popup and passes whether a choice was made. That value comes back
    // through the closed signal to StartupPopupClosed.
    startupForm_->OnCloseRequest = [this] { startupPopup_->ClosePopup(startupForm_->Chosen()); };
    startupPopup_->OnPopup = TNotifyEvent([this](QObject *) { StartupDropDown(); });
    connect(startupPopup_.get(), &TFormPopup::closed, this, [this](bool chosen) { StartupPopupClosed(chosen); });
    StartupGraphicAGB->SetDropDownPopup(startupPopup_.get());
    // Registering the pair with the window as a ribbon drop-down lets the window treat this popup
    // like its other ribbon drop-downs.
    form_.RegisterDropDown(StartupGraphicAGB, startupPopup_.get(), startupForm_, TMForm::ddRibbon);
    StartupGraphicLabel = new THtmlLabel(startup);
    StartupGraphicLabel->setObjectName(QStringLiteral("StartupGraphicLabel"));
    // It wraps at the width FitStartupLabel gives it and grows in height.
    StartupGraphicLabel->setAutoSize(THtmlLabel::TAutoSize::HeightOnly);
    // The whole height of the group, not one row of it.
    startup->AddControl(StartupGraphicLabel, true);
    // Run once the label is in the group, so the label gets its wrapping width from there.
    FitStartupLabel();
}

void TGraphicsPageActions::BuildPanels()
{
    listContent_ = new QWidget;
    // CreateGraphicList later casts this layout to QVBoxLayout to add the list below the index
    // field, so the layout must stay a QVBoxLayout.
    auto *listLayout = new QVBoxLayout(listContent_);
    listLayout->setContentsMargins(2, 2, 2, 2);
    GraphicListIndexASE = new TAdvOfficeSpinEdit(listContent_);
    GraphicListIndexASE->setObjectName(QStringLiteral("GraphicListIndexASE"));
    GraphicListIndexASE->SetLabelCaption(QStringLiteral("Index"));
    // Range 0 to 0 and disabled until graphics exist. RebuildList, AddGraphics and ShowGraphic
    // widen the range as the list grows.
    GraphicListIndexASE->SetRange(0, 0);
    GraphicListIndexASE->setEnabled(false);
    GraphicListIndexASE->OnChange = TNotifyEvent([this](QObject *) { IndexChanged(); });
    listLayout->addWidget(GraphicListIndexASE);

    // The graphics preview: the frame in its graphic mode, wired and
    // initialised when the window is first shown (LoadPreviewSettings).
    auto *previewContent = new QWidget;
    auto *previewLayout = new QVBoxLayout(previewContent);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    PreviewFramePlace = new QWidget(previewContent);
    PreviewFramePlace->setObjectName(QStringLiteral("PreviewFramePlace"));
    auto *placeLayout = new QVBoxLayout(PreviewFramePlace);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    PreviewFrame = new TPreviewFrame(PreviewFramePlace);
    PreviewFrame->SetMode(0);
    placeLayout->addWidget(PreviewFrame, 1);
    previewLayout->addWidget(PreviewFramePlace, 1);

    // Both panels are registered with the window, and each is shown only if the Graphics page is
    // current when the panels are made.
    for (const auto &[name, content] : {std::pair<QString, QWidget *>{QStringLiteral("GraphicListLDP"), listContent_},
                                        {QStringLiteral("PreviewLDP"), previewContent}}) {
        form_.AddDockPanel(name, content);
        form_.SetDockPanelVisible(name, form_.GetRibbonPageIndex() == RibbonPage::Graphics);
    }
}

// ------------------------------------------------------------ list

void TGraphicsPageActions::CreateGraphicList()
{
    // Runs on every show but builds only once. Clearing listTornDown_ marks the list live again
    // for DestroyGraphicList and the destructor.
    if (list_)
        return;
    listTornDown_ = false;
    list_ = std::make_unique<TCommonAdvPolyMenu>(listContent_, nullptr, 0);
    list_->List()->setObjectName(QStringLiteral("GraphicListAPM"));
    static_cast<QVBoxLayout *>(listContent_->layout())->addWidget(list_->List(), 1);
    // A list selection shows that graphic. ShowGraphic ignores the event when it comes from its
    // own SelectItem call, because showing_ is then set.
    list_->OnItemSelected = [this](TCommonAdvPolyMenu *, int index) { ShowGraphic(index); };
    list_->OnDeleteKey = [this](TCommonAdvPolyMenu *) { RemoveGraphics(); };
    // The list is never allowed to move the item itself. After confirmation, Move shifts both the
    // table and the list, so allowing the drag as well would move the item twice.
    list_->OnItemMoved = [this](TCommonAdvPolyMenu *, int from, int to, bool &allow) {
        allow = false;
        if (from == to || ConfirmMoveItem(QStringLiteral("graphic")) != IDYES)
            return;
        Move(from, to);
        allow = false;
    };
    // BindMultiSelect needs list_ and SelectGraphicsA, so it runs only after the list exists.
    BindMultiSelect();
    // Image files dropped on the list or the preview are added.
    TFileDropTarget::ImageFileTest = [](const QString &path) { return TGraphicImport::IsSupportedImageFile(path); };
    // Both the list widget and the preview frame accept dropped image files. Each target is named
    // after its control with "Drop" added.
    for (QWidget *control : {static_cast<QWidget *>(list_->List()), static_cast<QWidget *>(PreviewFrame)}) {
        auto *target = new TFileDropTarget(control, dt_images);
        target->setObjectName(control->objectName() + QStringLiteral("Drop"));
        target->OnDrop = [this](const QStringList &files) { AddGraphics(false, amDropped, files); };
        form_.AddDropTarget(target, false);
    }
    // The list's hints name the graphics.
    form_.RegisterItemListHints(list_.get(), [this](int index) { return Graphics()->GetGraphicName(index); });
    // The commands pop-up offers the graphics by name in its item fields.
    if (auto *popup = form_.findChild<THTMLPopup *>())
        popup->SetItemList(THTMLPopup::ik_Graphics, [this] {
            // The loop stops at whichever is smaller, the page's count or the EEProm's graphic
            // records, so no record outside the vector is read. Disabled graphics are offered but
            // marked as not enabled.
            std::vector<TItemEntry> entries;
            const TEEProm &p = *form_.EEProm();
            const int count = GraphicCount();
            for (int i = 0; i < count && size_t(i) < p.graphics.size(); ++i) {
                TItemEntry entry;
                entry.number = i;
                entry.name = Graphics()->GetGraphicName(i);
                entry.enabled = !p.graphics[size_t(i)].entry.disabled();
                entries.push_back(entry);
            }
            return entries;
        });
    // When the table changes frame, for example during animation, the Frame field follows. The
    // field is set under suppress_, so FrameChanged does not feed the value back.
    Graphics()->OnFrameChange = [this](TMyGraphics &graphics) {
        // suppress_ set means the change came from this page's own field updates, so it is
        // ignored.
        if (suppress_)
            return;
        TFlagScope guard(suppress_);
        FrameNumberAOSE->SetValue(graphics.CurrentFrame);
        ApplyPreview(true);
    };
    if (TProjectActions *actions = form_.ProjectActions()) {
        // Each previous handler is moved into the new lambda and called first. Pages that chain
        // the same way therefore run in the order they were bound, and this page's list work comes
        // last.
        auto clear = std::move(actions->ClearItemLists);
        actions->ClearItemLists = [this, clear] {
            if (clear)
                clear();
            ClearList();
        };
        auto rebuild = std::move(actions->RebuildItemLists);
        actions->RebuildItemLists = [this, rebuild] {
            if (rebuild)
                rebuild();
            RebuildList();
        };
        // Always succeeds. It reports the display size the graphics table holds.
        actions->GraphicsDisplaySize = [this](int &width, int &height) {
            width = Graphics()->DisplayWidth;
            height = Graphics()->DisplayHeight;
            return true;
        };
        // Sizes arriving from the project go through with true. The font preview's own size
        // changes use false, as the FormShow step below shows.
        actions->SetGraphicsDisplaySize = [this](int width, int height) { SetDisplaySize(width, height, true); };
    }
    // Fills the list at once from the project already open, if any.
    RebuildList();
}

void TGraphicsPageActions::DestroyGraphicList()
{
    // Runs once. It is also what stops the destructor from releasing the list a second time.
    if (listTornDown_)
        return;
    listTornDown_ = true;
    UnwirePreviewFrame();
    // The popup's item provider and the frame-change callback both capture this object, so they
    // are removed before the list they read goes away.
    if (list_)
        if (auto *popup = form_.findChild<THTMLPopup *>())
            popup->SetItemList(THTMLPopup::ik_Graphics, nullptr);
    if (form_.Graphics())
        form_.Graphics()->OnFrameChange = nullptr;
    // The multi-select control was built over list_.get(), so it is released first.
    multiSelect_.reset();
    list_.reset();
}

void TGraphicsPageActions::BindMultiSelect()
{
    // One recount routine serves tag changes, the end of a selection, the Select action and the
    // three menu items. Any of these can change how many graphics Refresh would handle.
    const auto recount = [this] { CountRefreshableGraphics(); };
    list_->OnTagsChanged = [recount](TCommonAdvPolyMenu *, int) { recount(); };
    multiSelect_ = std::make_unique<TMultiSelectControl>(RibbonPage::Graphics, list_.get(), SelectGraphicsA,
                                                         SelectGraphicsAGB);
    multiSelect_->CanSelect = [this] { return GraphicCount() > 0; };
    multiSelect_->OnSelectionEnded = recount;
    // Keeps the execute handler the action has once the control exists. The wrapper adds ending a
    // colour pick before it and a recount after it.
    const TNotifyEvent execute = SelectGraphicsA->OnExecute;
    SelectGraphicsA->OnExecute = TNotifyEvent([this, execute, recount](QObject *sender) {
        EndTransparencyPick();
        if (execute)
            execute(sender);
        recount();
    });
    for (QAction *item : {multiSelect_->SelectAllItem(), multiSelect_->ToggleItem(), multiSelect_->DeselectAllItem()})
        connect(item, &QAction::triggered, this, recount);
}

bool TGraphicsPageActions::ProjectOpen() const { return form_.Project() && form_.Project()->is_open; }

// Returns 0 without a list or without an open project, even when the table still holds graphics.
// Nearly every guard in this file relies on this.
int TGraphicsPageActions::GraphicCount() const { return list_ && ProjectOpen() ? list_->GetCount() : 0; }

// Returns -1 with no graphics; otherwise the table's current graphic.
int TGraphicsPageActions::CurrentIndex() const
{
    return GraphicCount() > 0 ? int(Graphics()->CurrentGraphic) : -1;
}

bool TGraphicsPageActions::HasSourceFile(int index) const
{
    const TEEProm &p = *form_.EEProm();
    // Checks the index against both the info vector and the EEProm's count. For example, index 3
    // with three graphics gives false.
    return index >= 0 && size_t(index) < p.graphic_file_infos.size() && index < p.GraphicCount &&
           p.graphic_file_infos[size_t(index)].has_source_file() != 0;
}

bool TGraphicsPageActions::IsCurrentAnimated() const
{
    return GraphicCount() > 0 && Graphics()->IsAnimated();
}

// Returns 0 when the window has no device.
int TGraphicsPageActions::TargetFamily() const { return form_.Device() ? form_.Device()->target_family : 0; }

bool TGraphicsPageActions::ColorChoiceAllowed() const
{
    const int index = CurrentIndex();
    const TEEProm &p = *form_.EEProm();
    // False with no current graphic. Otherwise the current graphic's file info decides.
    return index >= 0 && size_t(index) < p.graphic_file_infos.size() &&
           p.graphic_file_infos[size_t(index)].color_mode_selectable() != 0;
}

bool TGraphicsPageActions::DitherChoiceAllowed() const
{
    const int index = CurrentIndex();
    const TEEProm &p = *form_.EEProm();
    return index >= 0 && size_t(index) < p.graphic_file_infos.size() &&
           p.graphic_file_infos[size_t(index)].dither_selectable() != 0;
}

void TGraphicsPageActions::SetItemCaptionColor(int index, uint32_t bgr)
{
    // Invalid rows are ignored. The colour is converted from BGR order before it reaches the list.
    if (list_ && list_->IsValidIndex(index))
        list_->SetItemColor(index, FromBgr(bgr));
}

// Ends any pick, empties the list and the preview, then resets the fields under suppress_ so their
// handlers write nothing to a table that no longer holds the graphic.
void TGraphicsPageActions::ClearList()
{
    EndTransparencyPick();
    if (list_)
        list_->Clear(false);
    ShowPreviewImage();
    {
        // Nothing of the closed project's last graphic stays in the fields.
        TFlagScope guard(suppress_);
        GraphNameAOE->SetText(QString());
        GraphicListIndexASE->SetRange(0, 0);
        GraphicListIndexASE->SetValue(0);
        FrameNumberAOSE->SetRange(0, 0);
        FrameNumberAOSE->SetValue(0);
        RepetitionsAOSE->SetValue(0);
        DisableGraphicA->setChecked(false);
        // The position fields are zeroed only in Center mode. With Center off they keep their last
        // values.
        if (CenterAGB->isChecked()) {
            previewX_ = previewY_ = 0;
            XPosAOSE->SetValue(0);
            YPosAOSE->SetValue(0);
        }
    }
    ColorAGB->setEnabled(false);
    UpdateDitherEnabled();
    ShowStartupState();
    UpdateGraphicListCaption();
}

void TGraphicsPageActions::RebuildList()
{
    if (!list_)
        return;
    list_->Clear(false);
    // Returns 0 without an open project, which leaves the list empty.
    const int count = ProjectOpen() ? Graphics()->GetGraphicCount() : 0;
    // The list is told it is updating while the items are added, and told again when they are
    // done.
    list_->SetUpdating(true);
    for (int i = 0; i < count; ++i)
        AddGraphicListItem(i);
    list_->SetUpdating(false);
    {
        TFlagScope guard(suppress_);
        GraphicListIndexASE->SetRange(0, std::max(0, count - 1));
    }
    // The table's current graphic is clamped to the new range. For example, CurrentGraphic 7 with
    // five graphics shows graphic 4.
    if (count > 0)
        ShowGraphic(std::min<int>(Graphics()->CurrentGraphic, count - 1));
    else
        ShowPreviewImage();
    UpdateGraphicListCaption();
    UpdateStartupLabel();
}

void TGraphicsPageActions::AddGraphicListItem(int index)
{
    TMyGraphics &g = *Graphics();
    // Frame 0 is drawn into the table's Image and taken into a local at once, because the
    // selection calls below may redraw it.
    g.DrawGraphicPlain(uint16_t(index), 0, true);
    const QImage picture = g.Image;
    // The current graphic and frame are saved, so reading another graphic's info text leaves the
    // shown graphic where it was.
    const uint16_t current = g.CurrentGraphic, frame = g.CurrentFrame;
    g.SelectGraphic(uint16_t(index));
    const QString info = g.GetGraphicInfoText();
    g.SelectGraphic(current);
    g.SelectFrame(frame);
    const QString name = g.GetGraphicName(index);
    // AddItem returns the row used; the caption colour goes to that row. Disabled graphics are
    // grey, and otherwise the start-up graphic is red.
    const int at = list_->AddItem(&picture, name.isEmpty() ? QStringLiteral("(No Name)") : name, info, index);
    const graphic_qkt52xx_t &record = form_.EEProm()->graphics[size_t(index)];
    if (record.entry.disabled())
        SetItemCaptionColor(at, kGrey);
    else if (g.GetStartupPicture().index == index)
        SetItemCaptionColor(at, kRed);
}

// Redraws the current graphic's thumbnail and info text after an edit. It then restores the frame
// the user had, re-applies animation and redraws the preview.
void TGraphicsPageActions::RefreshGraphicItem()
{
    if (GraphicCount() == 0)
        return;
    TMyGraphics &g = *Graphics();
    const int index = g.CurrentGraphic;
    const uint16_t frame = g.CurrentFrame;
    g.DrawGraphicPlain(uint16_t(index), 0, true);
    const QImage picture = g.Image;
    list_->UpdateItemImage(index, &picture);
    g.SelectGraphic(uint16_t(index));
    list_->SetItemDescription(index, g.GetGraphicInfoText());
    g.SelectFrame(frame);
    g.SetAnimate(AnimateAGB->isChecked() && AnimateAGB->isEnabled());
    ApplyPreview(false);
    UpdateTransparencyPicture();
}

void TGraphicsPageActions::UpdateGraphicListCaption()
{
    QDockWidget *dock = form_.DockPanel(QStringLiteral("GraphicListLDP"));
    if (!dock)
        return;
    // Example captions: no graphics gives "Graphic Items", one gives "(1 Entry)", four gives "(4
    // Entries)".
    const int count = GraphicCount();
    if (count == 0)
        dock->setWindowTitle(QStringLiteral("Graphic Items"));
    else if (count == 1)
        dock->setWindowTitle(QStringLiteral("Graphic Items (%1 Entry)").arg(count));
    else
        dock->setWindowTitle(QStringLiteral("Graphic Items (%1 Entries)").arg(count));
}

// Without multi-select, the count is 1 only when the current graphic has a source file. With it,
// the count is the tagged graphics that have one; for example, five tagged with two backed by
// files gives 2.
int TGraphicsPageActions::CountRefreshableGraphics()
{
    int count = 0;
    if (GraphicCount() > 0) {
        if (!multiSelect_ || !multiSelect_->IsMultiSelect()) {
            count = HasSourceFile(CurrentIndex()) ? 1 : 0;
        } else {
            for (int i = 0; i < list_->GetCount(); ++i)
                if (list_->IsTagged(i) && HasSourceFile(i))
                    ++count;
        }
    }
    // Cached for RefreshGraphicA's update handler, which does not recount.
    refreshable_ = count;
    return count;
}

QString TGraphicsPageActions::DefaultGraphicExportName() const
{
    // Uses index 0 when no graphic is current.
    const int index = std::max(0, CurrentIndex());
    return DefaultExportName(ekGraphic, Graphics()->GetGraphicName(index), index);
}

void TGraphicsPageActions::ShowPreviewImage()
{
    if (!PreviewFrame)
        return;
    // With no graphics the preview is emptied and any disabled look is dropped, so the next
    // graphic starts from a plain frame.
    if (GraphicCount() == 0) {
        if (previewDisabled_) {
            previewDisabled_ = false;
            PreviewFrame->SetDisabled(false);
        }
        PreviewFrame->SetEmpty(true);
        return;
    }
    if (PreviewFrame->IsEmpty())
        PreviewFrame->SetEmpty(false);
    // The frame re-centres its view on every change of the look.
    const bool disabled = Graphics()->IsGraphicDisabled();
    if (disabled != previewDisabled_) {
        // previewDisabled_ holds the last state sent to the frame, so SetDisabled is called only
        // on a change.
        previewDisabled_ = disabled;
        PreviewFrame->SetDisabled(disabled);
    }
}

void TGraphicsPageActions::ShowGraphic(int index)
{
    // Ignored while the page updates its own controls, during its own re-entry from the list's
    // selection event, and with no graphics.
    if (suppress_ || showing_ || GraphicCount() == 0)
        return;
    TFlagScope showing(showing_);
    TMyGraphics &g = *Graphics();
    // Out-of-range indexes are pulled in. For example, with four graphics, 9 becomes 3 and -2
    // becomes 0.
    index = std::clamp(index, 0, GraphicCount() - 1);
    g.SelectGraphic(uint16_t(index));
    // Drawn by ApplyPreview below, in the preview's colours.
    g.SetColors(0xFFFFFF, 0x000000, 0x0000FF);
    // Proof is switched off every time another graphic is shown.
    g.SetProof(false);
    SelectColorTag(Import().GetColorMode());
    UpdateTransparencyPicture();
    // The Animate state is decided before the next line reads it, so switching from an animated
    // graphic to a still one stops the animation.
    UpdateAnimateAction();
    g.SetAnimate(AnimateAGB->isChecked() && AnimateAGB->isEnabled());
    ApplyPreview(g.Animate);
    {
        TFlagScope guard(suppress_);
        const int last = g.GetLastFrameIndex();
        FrameNumberAOSE->SetRange(0, last);
        // Every show starts the Frame field at frame 0, with its range up to the graphic's last
        // frame.
        FrameNumberAOSE->SetValue(0);
        RepetitionsAOSE->SetValue(g.GetRepetitions());
        const bool disabled = g.IsGraphicDisabled();
        DisableGraphicA->setChecked(disabled);
        ShowStartupState();
        FrameNumberAOSE->setToolTip(g.IsAnimated() ? QStringLiteral("Select Frame (0 ... %1)").arg(last)
                                                   : QStringLiteral("Select Frame"));
        GraphicListIndexASE->SetRange(0, std::max(0, GraphicCount() - 1));
        GraphicListIndexASE->SetValue(index);
        GraphNameAOE->SetText(g.GetGraphicName(index));
        const bool animatedFields = g.IsAnimated();
        RepetitionsAOSE->setEnabled(animatedFields);
        // While Animate is checked the frame field is disabled, because OnFrameChange then sets
        // the field from the running animation.
        FrameNumberAOSE->setEnabled(animatedFields && !AnimateAGB->isChecked());
        GraphNameAOE->setEnabled(true);
        // The list's selection event finds the showing flag set.
        if (list_->GetSelectedIndex() != index)
            list_->SelectItem(index, false);
    }
    // In single mode the count depends on the current graphic, which has just changed.
    CountRefreshableGraphics();
    ShowPreviewImage();
    if (g.Animate)
        g.RestartAnimation();
    else
        g.StopAnimation();
}

void TGraphicsPageActions::UpdateAnimateAction()
{
    // Sets the action and the button directly, so ShowGraphic can read the new state right away
    // without waiting for an update pass.
    const bool on = form_.GetRibbonPageIndex() == RibbonPage::Graphics && IsCurrentAnimated();
    AnimateA->setEnabled(on);
    AnimateAGB->setEnabled(on);
}

// ------------------------------------------------------------ adding

// The picture dialogs start in the File view's most recent graphics place;
// a page without the File view (made on its own) starts in the documents
// folder.
QString TGraphicsPageActions::RecentFolder() const
{
    const QString fallback = GetUserDocumentsFolder();
    const TFileFrame *frame = FileFrameOf(form_);
    // When the File view exists, its graphics folder is tried first and the documents folder
    // second; without it, the documents folder fills both places.
    return DialogStartFolder({frame ? frame->GetGraphicsFolder() : fallback, fallback});
}

void TGraphicsPageActions::SetRecentFolder(const QString &file)
{
    // Records the folder of the given file, not the file itself. Without a File view, nothing is
    // recorded.
    if (TFileFrame *frame = FileFrameOf(form_))
        frame->AddRecentGraphicsFolder(QFileInfo(file).absolutePath());
}

// Returns how many graphics were added. New graphics go to the end of the table and the list, and
// the last one added is shown.
int TGraphicsPageActions::AddGraphics(bool selection, int mode, const QStringList &files)
{
    if (TProjectActions *actions = form_.ProjectActions()) {
        // With project actions present, the user may be asked to create a project first. A refusal
        // adds nothing.
        if (!actions->AskAutoCreateProject(QStringLiteral("Adding a graphic item needs to create a new project first.")))
            return 0;
    } else if (!ProjectOpen()) {
        return 0;
    }
    // Nothing can be added before the first show has built the list.
    if (!list_)
        return 0;
    QStringList list;
    int family = TargetFamily();
    switch (mode) {
    case amFile:
        // amFile uses only the first given path. With no path it falls through to the file dialog
        // and becomes amFileDialog, so the chosen folder is remembered at the end.
        if (!files.isEmpty()) {
            list = files.mid(0, 1);
            break;
        }
        [[fallthrough]];
    case amFileDialog:
        list = ChooseFiles(RecentFolder(), QString(), true);
        if (mode == amFile)
            mode = amFileDialog;
        break;
    case amClipboard:
        if (ClipboardImageFile) {
            list = QStringList{ClipboardImageFile()};
        } else if (TImageSources *sources = form_.ImageSources()) {
            if (sources->LoadFromClipboard())
                list = sources->FileList;
        }
        // Clipboard pictures always go through the area dialog with selection on.
        selection = true;
        break;
    case amScreen:
        if (ReceiveScreenshot)
            list = QStringList{ReceiveScreenshot(family)};
        else
            list = QStringList{ReadPanelScreenshot(family)};
        break;
    case amDropped:
        list = files;
        break;
    default: return 0;
    }
    // Cancelled dialogs and failed reads give empty strings. Dropping them means such a result
    // adds nothing and returns 0.
    list.removeAll(QString());
    if (list.isEmpty())
        return 0;
    const int total = int(list.size());
    // Five files are added without asking; six or more ask first, and Cancel adds nothing.
    if (total > 5 &&
        ShowMsgBox(QStringLiteral("You are about to add %1 graphic items\fNote, that adding items can be aborted by "
                                  "pressing the Escape key.")
                       .arg(total),
                   MB_OKCANCEL | MB_ICONASTERISK, QStringLiteral("AddMultipleGraphics")) == IDCANCEL)
        return 0;
    TMainStatusBar *status = form_.StatusBar();
    const QString progress = QStringLiteral(" of %d files processed");
    // Progress is shown only for two or more files. Each pass updates it with the count done so
    // far.
    if (total >= 2 && status)
        status->ShowStatusProgress(progress, total, 0);
    EndTransparencyPick();
    int added = 0;
    {
        // suppress_ is held for the whole batch, so list and field events fired while adding write
        // nothing back until ShowGraphic runs at the end.
        TFlagScope guard(suppress_);
        TBatchCursor wait;
        TBatchInputGate gate(MarkEscapePressed);
        ClearEscapeMark();
        // The list lays its items out once at the end, not after each file;
        // the status bar shows the progress meanwhile.
        struct TListUpdate {
            TCommonAdvPolyMenu *list;
            // The destructor ends the list's update state on every way out of the block, breaks
            // included.
            ~TListUpdate() { list->SetUpdating(false); }
        } listUpdate{list_.get()};
        list_->SetUpdating(true);
        for (int i = 0; i < total; ++i) {
            const QString &file = list[i];
            TSelectionRect rect;
            bool scaleDown = false;
            // Screenshots skip the area dialog. In it, Cancel stops the batch and No skips just
            // this file.
            if (mode != amScreen) {
                const int answer = AskImageArea(file, selection, rect, scaleDown);
                if (answer == IDCANCEL)
                    break;
                if (answer == IDNO)
                    continue;
            }
            int colourMode = -1;
            // Index -1 asks for a new graphic; the code then reads the last graphic as the new
            // one. A failed load stops the batch at that file.
            if (!Import().LoadImage(-1, file, rect, colourMode, 0, scaleDown))
                break;
            const int index = Graphics()->GetGraphicCount() - 1;
            // The oldest controllers show black and white only.
            if (mode == amScreen && family <= 2 && HasSourceFile(index))
                Import().SetColorMode(0);
            AddGraphicListItem(index);
            ++added;
            if (total >= 2 && status)
                status->ShowStatusProgress(progress, total, i + 1);
            // Checked only between files, so the last file is never interrupted. Either the gate
            // or the Escape mark stops the batch.
            if (i + 1 < total && (gate.Pass() || EscapeMarked()))
                break;
        }
        ClearEscapeMark();
    }
    if (status)
        status->ClearStatusText();
    if (added > 0) {
        {
            TFlagScope guard(suppress_);
            GraphicListIndexASE->SetRange(0, GraphicCount() - 1);
        }
        ShowGraphic(GraphicCount() - 1);
        UpdateGraphicListCaption();
        // The folder is remembered only for files picked in the dialog, never for drops, clipboard
        // or screenshots.
        if (mode == amFileDialog)
            SetRecentFolder(list.first());
        form_.ShowFlashUse();
    }
    return added;
}

// ------------------------------------------------------------ removing

int TGraphicsPageActions::AskImageArea(const QString &file, bool forceSelection, TSelectionRect &selection,
                                       bool &scaleDown)
{
    // A set hook replaces the dialog entirely, and its answer is returned as is.
    if (OpenImageDialog)
        return OpenImageDialog(file, forceSelection, selection, scaleDown);
    TGraphicFileForm *dialog = TGraphicFileForm::Instance();
    if (!dialog)
        return IDOK; // no dialog in this window: the whole picture
    dialog->SourceKind = TImageSources::SOURCE_FILES;
    // Without forced selection the dialog may skip itself when the picture fits.
    dialog->SkipDialogWhenFits = !forceSelection;
    const int answer = dialog->OpenImage(file);
    if (answer == IDOK) {
        selection = dialog->GetSelectionRect();
        scaleDown = dialog->ScaleDown;
        // The import converts the picture the user saw, not a second read.
        const TGraphicFileReader &reader = dialog->Reader();
        // The preview is passed on only when the reader holds this very file and did not read it
        // just for display.
        if (reader.ImageFileName == file && !reader.ReadForDisplay)
            Import().OfferPicture(file, reader.PreviewImage);
    }
    return answer;
}

bool TGraphicsPageActions::CanReadPanelScreenshot() const
{
    TImageSources *sources = form_.ImageSources();
    // Requires both a dialog and a session on the image sources.
    return sources && sources->Dialog && sources->Session;
}

QString TGraphicsPageActions::ReadPanelScreenshot(int &family)
{
    TImageSources *sources = form_.ImageSources();
    TMyGraphics *graphics = Graphics();
    // Returns an empty path when any of the parts needed is missing or the read fails. AddGraphics
    // drops an empty path.
    if (!sources || !sources->Dialog || !graphics)
        return {};
    family = TargetFamily();
    if (!sources->ReceiveScreenshot(graphics->DisplayWidth, graphics->DisplayHeight))
        return {};
    return sources->FileList.value(0);
}

QStringList TGraphicsPageActions::ChooseFiles(const QString &folder, const QString &preselect, bool multiple)
{
    // The hook, the image sources and Qt's own dialog are tried in that order; the first one
    // present is used.
    if (ChooseImageFiles)
        return ChooseImageFiles(folder, preselect, multiple);
    if (TImageSources *sources = form_.ImageSources())
        return sources->SelectFiles(folder, preselect, !multiple) ? sources->FileList : QStringList();
    // A window without the program's picture sources (tests of the page alone).
    TMForm::BeginFileDialog();
    const QString filter = QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.gif *.vyi)");
    // A preselected file, such as a reload's source, is where the dialog opens; otherwise it opens
    // in the folder.
    const QString start = preselect.isEmpty() ? folder : preselect;
    QStringList list;
    if (multiple)
        list = QFileDialog::getOpenFileNames(&form_, QStringLiteral("Load Graphics"), start, filter, nullptr,
                                             QFileDialog::DontUseNativeDialog);
    else
        list = QStringList{QFileDialog::getOpenFileName(&form_, QStringLiteral("Load Graphics"), start, filter,
                                                        nullptr, QFileDialog::DontUseNativeDialog)};
    TMForm::EndFileDialog();
    // A cancelled single-file dialog gives one empty string, which this removes.
    list.removeAll(QString());
    return list;
}

// Animation is stopped before the graphic leaves the table.
bool TGraphicsPageActions::OwnRemoveGraphic(int index)
{
    // The import removes the graphic with its temporary source file and keeps
    // the start-up picture on its graphic.
    Graphics()->SetAnimate(false);
    return Import().RemoveGraphic(index);
}

void TGraphicsPageActions::AfterRemove(int removedIndex)
{
    (void)removedIndex;
    UpdateStartupLabel();
}

// With graphics tagged in multi-select mode, all tagged graphics are removed after one
// confirmation. Otherwise the current graphic is removed after its own confirmation.
void TGraphicsPageActions::RemoveGraphics()
{
    if (GraphicCount() == 0)
        return;
    EndTransparencyPick();
    const auto remove = [this](int index) {
        return RemoveGraphicFromTable ? RemoveGraphicFromTable(index) : OwnRemoveGraphic(index);
    };
    const int tagged = multiSelect_ && multiSelect_->IsMultiSelect() ? list_->GetTaggedCount() : 0;
    if (tagged > 0) {
        const int answer = ConfirmRemoveSelectedItems(QStringLiteral("graphic"), tagged);
        if (answer != IDYES)
            return;
        // The selected row is remembered so the graphic shown afterwards stays close to where the
        // user was.
        int position = list_->GetSelectedIndex();
        if (PreviewFrame)
            PreviewFrame->SetEmpty(true);
        {
            TFlagScope guard(suppress_);
            list_->SetUpdating(true);
            // The list's selection is moved to row 0 while rows are removed. Nothing is shown
            // meanwhile, because suppress_ is held.
            list_->SelectItem(0, false);
            // Walking backward means removing row i leaves every row still to be visited at the
            // same index.
            for (int i = list_->GetCount() - 1; i >= 0; --i) {
                if (!list_->IsTagged(i))
                    continue;
                // A graphic the table refuses to remove keeps its row and its tag.
                if (!remove(i))
                    continue;
                list_->RemoveItem(i);
                // For example, with position 5 and rows 4 and 2 removed, position ends at 3.
                if (position >= i)
                    --position;
            }
            list_->SetUpdating(false);
            list_->RenumberItems();
        }
        multiSelect_->EndOfSelection();
        // ShowGraphic clamps a position past the end, so only a negative value needs fixing here.
        if (GraphicCount() > 0)
            ShowGraphic(std::max(position, 0));
    } else {
        const int answer = ConfirmRemoveItem(QStringLiteral("graphic"));
        if (answer != IDYES)
            return;
        const int index = CurrentIndex();
        {
            TFlagScope guard(suppress_);
            if (!remove(index))
                return;
            list_->RemoveItem(index);
            list_->RenumberItems();
        }
        if (GraphicCount() > 0)
            ShowGraphic(std::max(0, index - 1));
    }
    // With nothing left, the name and the index range are cleared without firing their handlers.
    if (GraphicCount() == 0) {
        ShowPreviewImage();
        TFlagScope guard(suppress_);
        GraphNameAOE->SetText(QString());
        GraphicListIndexASE->SetRange(0, 0);
    }
    AfterRemove(-1);
    UpdateGraphicListCaption();
    form_.ShowFlashUse();
}

// ------------------------------------------------------------ moving

void TGraphicsPageActions::Move(int from, int to)
{
    // Ignored when fewer than two graphics exist, when either index is out of range, or when both
    // indexes are equal.
    if (GraphicCount() < 2 || from < 0 || to < 0 || from >= GraphicCount() || to >= GraphicCount() || from == to)
        return;
    TMyGraphics &g = *Graphics();
    // MoveGraphic moves the table's current graphic, so the source graphic is selected first.
    g.SelectGraphic(uint16_t(from));
    g.MoveGraphic(to);
    {
        TFlagScope guard(suppress_);
        list_->SelectItem(from, false);
        // Selecting and moving the list row under suppress_ keeps the list's events from showing
        // graphics mid-move.
        list_->MoveSelectedItem(to, true);
    }
    // Captions follow the start-up picture, which moved with its graphic.
    const int startup = g.GetStartupPicture().index;
    // Every caption is repainted, because rows between the two positions shifted. kBlack also
    // resets rows that were red at their old place.
    for (int i = 0; i < list_->GetCount(); ++i) {
        const bool disabled = form_.EEProm()->graphics[size_t(i)].entry.disabled();
        SetItemCaptionColor(i, disabled ? kGrey : i == startup ? kRed : kBlack);
    }
    ShowGraphic(to);
}

// ------------------------------------------------------------ saving

void TGraphicsPageActions::SaveGraphicsAs()
{
    if (GraphicCount() == 0)
        return;
    EndTransparencyPick();
    const int tagged = multiSelect_ && multiSelect_->IsMultiSelect() ? list_->GetTaggedCount() : 0;
    TMultipleExportChoice choice;
    // With tagged graphics, the export dialog asks for the mode first; cancelling it exports
    // nothing.
    if (tagged > 0 && !TMultipleExportForm::Execute(ekGraphic, tagged, choice))
        return;
    TMyGraphics &g = *Graphics();
    // Animation is stopped for the whole save and restored at the end only if Animate is still
    // enabled then.
    const bool animating = AnimateAGB->isChecked();
    AnimateAGB->setChecked(false);
    AnimateA->setChecked(false);
    g.SetAnimate(false);
    g.StopAnimation();
    TMainStatusBar *status = form_.StatusBar();
    // The same answer variable, starting at 0, is passed to every save call in the batch.
    int answer = 0;
    if (tagged > 0) {
        const QString progress = QStringLiteral(" of %d graphics processed");
        std::unique_ptr<TBatchCursor> wait;
        // Only an export into one folder gets the wait cursor and progress. Saving through one
        // dialog per graphic gets neither.
        if (choice.bulk) {
            wait = std::make_unique<TBatchCursor>();
            if (status)
                status->ShowStatusProgress(progress, tagged, 0);
        }
        QList<int> items;
        for (int i = 0; i < list_->GetCount(); ++i)
            if (list_->IsTagged(i))
                items << i;
        TBatchInputGate gate(MarkEscapePressed);
        ClearEscapeMark();
        for (int n = 0; n < items.size(); ++n) {
            const int index = items[n];
            // Each graphic is shown first, so the export name is built from that graphic.
            ShowGraphic(index);
            const bool more = n + 1 < items.size();
            const QString base = DefaultGraphicExportName();
            const int result = choice.bulk
                                   ? Exporter().ExportGraphics(base, index, 0, answer, more, choice.staticFormat,
                                                               choice.animatedFormat, choice.path)
                                   : SaveDialog().SaveGraphic(base, index, 0, answer, more, true);
            if (result == geCancelled)
                break;
            // Only a written graphic leaves the selection; a skipped one stays tagged.
            if (result == geWritten)
                list_->SetTag(index, false);
            // Progress and Escape are checked only between graphics of a folder export.
            if (choice.bulk && more) {
                if (status)
                    status->ShowStatusProgress(progress, tagged, n + 1);
                // Escape stops only the export into a folder.
                if (gate.Pass() || EscapeMarked())
                    break;
            }
        }
        ClearEscapeMark();
        if (status)
            status->ClearStatusText();
        multiSelect_->EndOfSelection();
    } else {
        SaveDialog().SaveGraphic(DefaultGraphicExportName(), CurrentIndex(), g.CurrentFrame, answer, false, false);
    }
    // setChecked does not trigger the action, so AnimateClick is called to start the animation
    // again.
    if (animating && AnimateA->isEnabled()) {
        AnimateA->setChecked(true);
        AnimateAGB->setChecked(true);
        AnimateClick();
    }
}

// ------------------------------------------------------------ reload and refresh

bool TGraphicsPageActions::ReloadGraphic(bool selection)
{
    // Returns false without a current graphic, and when the dialog, the area choice or the load
    // does not end in a new picture.
    const int index = CurrentIndex();
    if (index < 0)
        return false;
    // The open dialog starts at the graphic's source file, if it has one.
    const QString source = Import().GetSourceFileName(index);
    QString file;
    {
        const QStringList chosen = ChooseFiles(RecentFolder(), source, false);
        file = chosen.isEmpty() ? QString() : chosen.first();
    }
    if (file.isEmpty())
        return false;
    TSelectionRect rect;
    bool scaleDown = false;
    if (AskImageArea(file, selection, rect, scaleDown) != IDOK)
        return false;
    // Read before the load, because the load may change what the table reports as the start-up
    // picture.
    const bool wasStartup = Graphics()->GetStartupPicture().index == index;
    int32_t mode = -1;
    // Unlike AddGraphics, which passes -1, the current index here reloads into the existing
    // graphic.
    if (!Import().LoadImage(index, file, rect, mode, 0, scaleDown))
        return false;
    // The start-up setting goes only once the graphic really changed: a
    // cancelled or failed reload keeps it.
    if (wasStartup) {
        // With the button up, the click handler runs as if the user had switched Startup off.
        StartupGraphicAGB->SetDown(false);
        StartupButtonClick();
    }
    SetRecentFolder(file);
    RefreshGraphicItem();
    const QString name = Graphics()->GetGraphicName(index);
    // The caption is refreshed after the reload, with "(No Name)" for an empty name.
    list_->SetItemCaption(index, name.isEmpty() ? QStringLiteral("(No Name)") : name);
    return true;
}

void TGraphicsPageActions::ReloadGraphics(bool selection)
{
    if (GraphicCount() == 0)
        return;
    EndTransparencyPick();
    const bool animating = AnimateAGB->isChecked();
    AnimateAGB->setChecked(false);
    AnimateA->setChecked(false);
    Graphics()->SetAnimate(false);
    Graphics()->StopAnimation();
    // The tagged graphics are reloaded one by one. The batch stops at the first graphic not
    // reloaded, and only reloaded graphics are untagged.
    const int tagged = multiSelect_ && multiSelect_->IsMultiSelect() ? list_->GetTaggedCount() : 0;
    if (tagged > 0) {
        TBatchInputGate gate(MarkEscapePressed);
        ClearEscapeMark();
        for (int i = 0; i < list_->GetCount(); ++i) {
            if (!list_->IsTagged(i))
                continue;
            ShowGraphic(i);
            if (!ReloadGraphic(selection))
                break;
            list_->SetTag(i, false);
            if (gate.Pass() || EscapeMarked())
                break;
        }
        ClearEscapeMark();
        multiSelect_->EndOfSelection();
    } else {
        ReloadGraphic(selection);
    }
    // Only the checks are restored. ShowGraphic below reads them and starts the animation.
    if (animating && IsCurrentAnimated()) {
        AnimateA->setChecked(true);
        AnimateAGB->setChecked(true);
    }
    const int current = CurrentIndex();
    if (current >= 0)
        ShowGraphic(current);
    form_.ShowFlashUse();
}

void TGraphicsPageActions::RefreshGraphics()
{
    if (GraphicCount() == 0)
        return;
    const int tagged = multiSelect_ && multiSelect_->IsMultiSelect() ? list_->GetTaggedCount() : 0;
    if (tagged > 0) {
        QList<int> items;
        // Only tagged graphics with a source file are counted and refreshed.
        for (int i = 0; i < list_->GetCount(); ++i)
            if (list_->IsTagged(i) && HasSourceFile(i))
                items << i;
        const int j = int(items.size());
        const QString note = QStringLiteral("\fNote: Refreshing can be aborted by pressing the Esc key.");
        // Four tagged with three backed by files asks "Refresh 3 of 4 selected graphic items?".
        // One tagged with a file asks "Refresh 1 selected graphic item?". No is the default
        // answer.
        const QString text =
            tagged - j > 0
                ? QStringLiteral("Refresh %1 of %2 selected graphic item%3?").arg(j).arg(tagged).arg(tagged > 1 ? "s" : "")
                : QStringLiteral("Refresh %1 selected graphic item%2?").arg(j).arg(j > 1 ? "s" : "");
        if (ShowMsgBox(text + note, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        TMainStatusBar *status = form_.StatusBar();
        const QString progress = QStringLiteral(" of %d graphics refreshed");
        std::unique_ptr<TBatchCursor> wait;
        if (j > 1) {
            wait = std::make_unique<TBatchCursor>();
            if (status)
                status->ShowStatusProgress(progress, j, 0);
        }
        TBatchInputGate gate(MarkEscapePressed);
        ClearEscapeMark();
        for (int n = 0; n < j; ++n) {
            const int index = items[n];
            ShowGraphic(index);
            // ShowGraphic may return early without switching graphics. In that case, as when the
            // reload fails, the batch stops.
            if (CurrentIndex() != index || !Import().ReloadCurrentGraphic())
                break;
            RefreshGraphicItem();
            list_->SetTag(index, false);
            if (j > 1 && status)
                status->ShowStatusProgress(progress, j, n + 1);
            if (n + 1 < j && (gate.Pass() || EscapeMarked()))
                break;
        }
        ClearEscapeMark();
        multiSelect_->EndOfSelection();
        if (status)
            status->ClearStatusText();
    } else if (Import().ReloadCurrentGraphic()) {
        RefreshGraphicItem();
    }
    // Untagging changed the count Refresh's update handler reads.
    CountRefreshableGraphics();
    form_.ShowFlashUse();
}

// ------------------------------------------------------------ properties

void TGraphicsPageActions::DisableClick()
{
    // Ignored while the page updates its own controls and with no graphics.
    if (suppress_ || GraphicCount() == 0)
        return;
    EndTransparencyPick();
    // The button's state is the source of truth here; the action is set to match it.
    const bool disabled = DisableAGB->isChecked();
    DisableGraphicA->setChecked(disabled);
    Graphics()->SetGraphicDisabled(disabled);
    const int index = CurrentIndex();
    SetItemCaptionColor(index, disabled ? kGrey : kBlack);
    if (disabled) {
        // A disabled graphic takes no flash memory and cannot start the panel.
        startupForm_->SetChoice(TStartupPictureForm::scNone);
        // Switching off the start-up choice is applied right away, so a disabled graphic is never
        // the start-up picture.
        ApplyStartupChoice();
        SetItemCaptionColor(index, kGrey);
    }
    ShowPreviewImage();
    form_.ShowFlashUse();
}

void TGraphicsPageActions::NameChanged()
{
    if (suppress_ || GraphicCount() == 0)
        return;
    const int page = GetAnsiCodePage();
    // Only what survives the round trip through the ANSI code page, cut at 31 units, is stored.
    const QString text = CodePageToUnicode(UnicodeToCodePage(GraphNameAOE->Text(), page).left(31), page);
    const int index = CurrentIndex();
    Graphics()->SetGraphicName(index, text);
    {
        TFlagScope guard(suppress_);
        // The field is rewritten only when the stored text differs, with the cursor kept where it
        // was but within the new length. For example, a cursor at 40 in text cut to 31 lands at
        // 31.
        if (text != GraphNameAOE->Text()) {
            const int cursor = GraphNameAOE->LineEdit()->cursorPosition();
            GraphNameAOE->SetText(text);
            GraphNameAOE->LineEdit()->setCursorPosition(std::min<int>(cursor, int(text.size())));
        }
        list_->SetItemCaption(index, text.isEmpty() ? QStringLiteral("(No Name)") : text);
    }
    EndTransparencyPick();
}

void TGraphicsPageActions::IndexChanged()
{
    // An empty field means the user is still typing, so it is ignored. indexGuard_ blocks re-entry
    // from the write-back below.
    if (suppress_ || indexGuard_ || !list_ || GraphicListIndexASE->Text().trimmed().isEmpty())
        return;
    TFlagScope guard(indexGuard_);
    const int count = list_->GetCount();
    if (count == 0)
        return;
    int value = GraphicListIndexASE->Value();
    // Out-of-range values are pulled in. For example, 12 with ten graphics becomes 9 and is
    // written back to the field under suppress_.
    if (value >= count)
        value = count - 1;
    if (value < 0)
        value = 0;
    if (value != GraphicListIndexASE->Value()) {
        TFlagScope quiet(suppress_);
        GraphicListIndexASE->SetValue(value);
    }
    ShowGraphic(value);
}

// ------------------------------------------------------------ steps

namespace {
std::function<ISimulatorPreview *()> &SimulatorZoomTarget()
{
    // A function-local static holds the getter of the simulator's preview. It stays empty until
    // SetSimulatorZoomTarget fills it.
    static std::function<ISimulatorPreview *()> target;
    return target;
}

bool IsSimulatorPreview(const ISimulatorPreview *preview)
{
    // True only when the getter exists and returns this exact preview.
    return preview && SimulatorZoomTarget() && SimulatorZoomTarget()() == preview;
}

// The zoom keys and the Ctrl key's editing cursor, bound once the pages exist.
void BindZoomKeys(TMForm &form)
{
    THotKeys &keys = form.HotKeys();
    // The hot keys hold only a QPointer to the window, so a key arriving after the window is gone
    // finds no target.
    QPointer<TMForm> owner = &form;
    auto bind = [&keys, owner](int key, std::function<void(ISimulatorPreview &)> act) {
        keys.SetTarget(key, [owner, act] {
            ISimulatorPreview *target = owner ? ZoomKeyTarget(*owner) : nullptr;
            // Returns false when there is no preview to act on.
            if (!target)
                return false;
            act(*target);
            return true;
        });
    };
    // 0 sets 100 percent zoom; plus and minus step the zoom in and out.
    bind(Qt::Key_0, [](ISimulatorPreview &preview) { preview.ZoomTo(100); });
    bind(Qt::Key_Plus, [](ISimulatorPreview &preview) { preview.ZoomIn(); });
    bind(Qt::Key_Minus, [](ISimulatorPreview &preview) { preview.ZoomOut(); });
    // Ctrl+F fits only the simulator's display; elsewhere it stays the
    // focused control's.
    keys.SetTarget(Qt::Key_F, [owner] {
        ISimulatorPreview *target = owner ? ZoomKeyTarget(*owner) : nullptr;
        if (!IsSimulatorPreview(target))
            return false;
        target->SetFitMode(-1);
        return true;
    });
    // The Ctrl key's state reaches the font editor only while the Fonts page is current and the
    // editor frame exists.
    keys.OnControlKey = [owner](bool pressed) {
        if (!owner || owner->GetRibbonPageIndex() != RibbonPage::Fonts)
            return;
        if (TFontPageActions *fonts = FontPageActionsOf(*owner); fonts && fonts->FontEditFrame)
            fonts->FontEditFrame->UpdateEditCursor(pressed);
    };
}
} // namespace

// Replaces any getter set before.
void SetSimulatorZoomTarget(std::function<ISimulatorPreview *()> target) { SimulatorZoomTarget() = std::move(target); }

ISimulatorPreview *ZoomKeyTarget(const TMForm &form)
{
    // The Graphics page zooms its preview. The Fonts page zooms the character editor while focus
    // is inside its panel, and the font preview otherwise. Every other page zooms the simulator's
    // preview, if one is registered.
    switch (form.GetRibbonPageIndex()) {
    case RibbonPage::Graphics:
        if (TGraphicsPageActions *page = GraphicsPageActionsOf(form))
            return page->PreviewFrame.data();
        return nullptr;
    case RibbonPage::Fonts:
        if (TFontPageActions *fonts = FontPageActionsOf(form)) {
            QDockWidget *editPanel = form.DockPanel(QStringLiteral("FontEditLDP"));
            QWidget *focus = QApplication::focusWidget();
            if (editPanel && focus && editPanel->isAncestorOf(focus) && fonts->FontEditFrame)
                return fonts->FontEditFrame;
            return fonts->FontPreviewFrame;
        }
        return nullptr;
    default:
        return SimulatorZoomTarget() ? SimulatorZoomTarget()() : nullptr;
    }
}

void RegisterGraphicsPageSteps()
{
    // Builds the page once per window. The object is parented to the window, so no owner is needed
    // here.
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("edit fields"), [](TMForm &form) {
        if (!GraphicsPageActionsOf(form))
            (new TGraphicsPageActions(form))->CreatePage();
        return true;
    });
    // A separate, later step, so the label is filled after the page and its fields exist.
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("startup label"), [](TMForm &form) {
        if (TGraphicsPageActions *page = GraphicsPageActionsOf(form))
            page->UpdateStartupLabel();
        return true;
    });
    // Runs on every show; CreateGraphicList returns at once after the first.
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("graphic list menu"), [](TMForm &form) {
        if (TGraphicsPageActions *page = GraphicsPageActionsOf(form))
            page->CreateGraphicList();
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("preview frames"), [](TMForm &form) {
        TGraphicsPageActions *page = GraphicsPageActionsOf(form);
        // The steps below run only on the first show.
        if (!page || !form.IsFirstShow())
            return true;
        // Both previews show one display size.
        if (TFontPageActions *fonts = FontPageActionsOf(form)) {
            QPointer<TFontPageActions> target = fonts;
            page->PassDisplaySizeToFonts = [target](int width, int height) {
                if (target)
                    target->DisplaySizeChanged(width, height);
            };
            // A size chosen in the font preview reaches this page too.
            if (TPreviewFrame *fontFrame = fonts->FontPreviewFrame) {
                QPointer<TGraphicsPageActions> self = page;
                // The font preview's previous size handler is kept and called first. A QPointer
                // guards each direction in case one page goes before the other.
                auto previous = std::move(fontFrame->OnSizeChange);
                fontFrame->OnSizeChange = [self, previous](QObject *sender, int width, int height) {
                    if (previous)
                        previous(sender, width, height);
                    if (self)
                        self->SetDisplaySize(width, height, false);
                };
            }
        }
        // Loaded once the size link is in place, so sizes read from the settings can reach the
        // font preview as well.
        page->LoadPreviewSettings();
        BindZoomKeys(form);
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("CloseQuery"), QStringLiteral("preview images"), [](TMForm &form) {
        if (TGraphicsPageActions *page = GraphicsPageActionsOf(form))
            page->ReleasePreviewImages();
        return true;
    });
    // The list is torn down while the window's members still exist. The destructor, which runs
    // later, then leaves the list alone.
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("graphic list menu"), [](TMForm &form) {
        if (TGraphicsPageActions *page = GraphicsPageActionsOf(form))
            page->DestroyGraphicList();
        return true;
    });
}
