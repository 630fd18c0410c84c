/*
 * Builds and drives the Macros and Messages ribbon pages from two TPage slots, kind 0 for macros
 * and kind 1 for messages. It also adds Save, Load and Mode buttons to the Device page's Commands
 * group. CreatePages makes actions, buttons, fields, dock panels and drop targets, and each
 * action's OnUpdate enables its controls from whether a project is open or the list has items. The
 * item lists come later, at first show, from CreateList, which links selection to ItemSelected and
 * chains the project hooks once. RegisterMsgPageSteps fixes the order: FormCreate, then FormShow,
 * then FormDestroy.
 */
#include "mainwindow/items_page/MsgPageActions.h"

#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "command_editor/hints/CmdModeForm.h"
#include "command_reference/lists/MsgItems.h"
#include "command_reference/popup/HTMLPopup.h"
#include "device/session/DeviceComm.h"
#include "document/Project.h"
#include "fonts/convert_dialog/FontForm.h"
#include "foundation/Characters.h"
#include "mainwindow/CodePageRules.h"
#include "mainwindow/Documentation.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/dialogs/FileIO.h"
#include "mainwindow/ribbon/FieldConventions.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/ribbon/RibbonPictures.h"
#include "project/EEProm.h"
#include "ui/icons/ButtonIcons.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"
#include "foundation/FlagScope.h"

#include <QDockWidget>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Runs a function when the mouse enters a widget.
class TEnterHook : public QObject {
public:
    // Parented to the widget, the hook goes with it; the filter returns false, so the enter event
    // still reaches the widget.
    TEnterHook(QWidget *widget, std::function<void()> fn) : QObject(widget), fn_(std::move(fn))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Enter)
            fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};

// Kind 1 maps to the Messages page and every other kind to Macros, matching the slot order of
// pages_.
int PageIdOf(int kind) { return kind == 1 ? RibbonPage::Messages : RibbonPage::Macros; }

} // namespace

// ------------------------------------------------------------ move target

int TMsgPageActions::TPage::Count() const { return items ? items->GetCount() : 0; }

// Without a list there is no selection, reported as -1.
int TMsgPageActions::TPage::CurrentIndex() const { return items ? items->GetSelectedIndex() : -1; }

void TMsgPageActions::TPage::Move(int from, int to)
{
    if (items)
        items->MoveItem(from, to);
}

// ------------------------------------------------------------ life

TMsgPageActions::TMsgPageActions(TMForm &form) : QObject(&form), form_(form)
{
    // MsgPageActionsOf finds this object by this name among the form's direct children.
    setObjectName(QStringLiteral("MsgPageActions"));
    // The slot index is the kind, so pages_[0] is macros and pages_[1] messages.
    for (int kind = 0; kind < 2; ++kind) {
        pages_[kind].owner = this;
        pages_[kind].kind = kind;
    }
}

// For each kind the list goes first; DestroyItems then finds the items already reset by
// DestroyList.
TMsgPageActions::~TMsgPageActions()
{
    for (int kind = 0; kind < 2; ++kind) {
        DestroyList(kind);
        DestroyItems(kind);
    }
}

TMsgPageActions *MsgPageActionsOf(const TMForm &form)
{
    // Returns null before the FormCreate step has made the object, which that step uses to create
    // it only once.
    return form.findChild<TMsgPageActions *>(QStringLiteral("MsgPageActions"), Qt::FindDirectChildrenOnly);
}

TEditFrame *TMsgPageActions::Frame(int kind) const
{
    TCommandEditors *editors = form_.CommandEditors();
    // Kind 1 takes the messages editor and any other kind the macros editor; null while the form
    // has no editors.
    return editors ? editors->Frame(kind == 1 ? em_messages : em_macros) : nullptr;
}

bool TMsgPageActions::ProjectOpen() const { return form_.Project() && form_.Project()->is_open; }

bool TMsgPageActions::HasItems(const TPage &p) const { return p.items && p.items->GetCount() > 0; }

// ------------------------------------------------------------ building

TRibbonToolBar *TMsgPageActions::MakeToolBar(TRibbonPage *page, const QString &name, const QString &caption)
{
    return AddRibbonGroup(page, name, caption);
}

TGlowButton *TMsgPageActions::MakeButton(TRibbonToolBar *bar, const QString &name, const QString &caption, bool check)
{
    return AddRibbonButton(bar, name, caption, check);
}

TKitAction *TMsgPageActions::MakeAction(const QString &name, const QString &caption)
{
    // The action is parented to the form and registered with it, so it lives as long as the form.
    auto *a = new TKitAction(caption, &form_);
    a->setObjectName(name);
    form_.AddAction(a);
    return a;
}

void TMsgPageActions::CreatePages()
{
    for (TPage &p : pages_)
        BuildPage(p);
    BuildDeviceCommands();
}

void TMsgPageActions::BuildPage(TPage &p)
{
    // Names are built from one and many, giving for example AddMacroA, MacrosAP or
    // SelectMessagesA.
    const bool macros = p.kind == 0;
    const QString one = macros ? QStringLiteral("Macro") : QStringLiteral("Message");
    const QString many = macros ? QStringLiteral("Macros") : QStringLiteral("Messages");
    p.Page = new TRibbonPage(many);
    p.Page->setObjectName(many + QStringLiteral("AP"));

    // ---- Item
    TRibbonToolBar *item = MakeToolBar(p.Page, one + QStringLiteral("ItemATB"), QStringLiteral("Item"));
    p.AddA = MakeAction(QStringLiteral("Add%1A").arg(one), QStringLiteral("Add"));
    // Without an open project the user is asked to create one; the item is added only if a project
    // is open afterwards.
    p.AddA->OnExecute = [this, &p](QObject *) {
        const QString reason = p.kind == 0
                                   ? QStringLiteral("Adding a macro item needs to create a new project first.")
                                   : QStringLiteral("Adding a message item needs to create a new project first.");
        TProjectActions *actions = form_.ProjectActions();
        if (!ProjectOpen() && !(actions && actions->AskAutoCreateProject(reason)))
            return;
        if (p.items && ProjectOpen())
            p.items->AddItem();
    };
    // Add depends on the page being current, not on items, so it works on an empty list.
    p.AddA->OnUpdate = [this, &p](QObject *) { p.AddA->setEnabled(form_.GetRibbonPageIndex() == PageIdOf(p.kind)); };
    p.AddAGB = MakeButton(item, QStringLiteral("Add%1AGB").arg(one), QStringLiteral("Add"), false);
    p.AddAGB->SetAction(p.AddA);

    p.DeleteA = MakeAction(QStringLiteral("Delete%1A").arg(one), QStringLiteral("Remove"));
    p.DeleteA->OnExecute = [&p](QObject *) {
        if (p.items)
            p.items->DeleteSelected();
    };
    p.DeleteA->OnUpdate = [this, &p](QObject *) { p.DeleteA->setEnabled(HasItems(p)); };
    p.RemoveAGB = MakeButton(item, QStringLiteral("Remove%1AGB").arg(one), QStringLiteral("Remove"), false);
    p.RemoveAGB->SetAction(p.DeleteA);

    p.moveMenu = std::make_unique<TMoveMenu>();
    p.MoveA = MakeAction(QStringLiteral("Move%1A").arg(one), QStringLiteral("Move"));
    // The move menu is placed at the button and moves items through the slot's Count, CurrentIndex
    // and Move.
    p.MoveA->OnExecute = [this, &p](QObject *) { p.moveMenu->Open(p.MoveAGB, &p, ProjectOpen()); };
    p.MoveA->OnUpdate = [&p](QObject *) { p.MoveA->setEnabled(MoveEnabled(p.MoveKind(), p.Count(), true)); };
    p.MoveAGB = MakeButton(item, QStringLiteral("Move%1AGB").arg(one), QStringLiteral("Move"), false);
    p.MoveAGB->SetAction(p.MoveA);

    p.SelectA = MakeAction(QStringLiteral("Select%1A").arg(many), QStringLiteral("Select"));
    p.SelectA->setCheckable(true);
    // This only switches Select off while no multi-select control exists; CreateList hands SelectA
    // and its button to that control.
    p.SelectA->OnUpdate = [&p](QObject *) {
        if (!p.multiSelect) {
            p.SelectA->setEnabled(false);
            p.SelectA->setChecked(false);
        }
    };
    p.SelectAGB = MakeButton(item, QStringLiteral("Select%1AGB").arg(many), QStringLiteral("Select"), true);
    p.SelectAGB->SetAction(p.SelectA);

    // ---- Properties
    TRibbonToolBar *props = MakeToolBar(p.Page, one + QStringLiteral("PropertiesATB"), QStringLiteral("Properties"));
    // Folded, the group shows a picture of its own: it holds fields, no buttons.
    props->SetCompactIcon(VylaIcon(QStringLiteral("properties")));
    p.NameAOE = new TAdvOfficeEdit(p.Page);
    p.NameAOE->setObjectName(one + QStringLiteral("NameAOE"));
    // Names are limited to 31 characters.
    p.NameAOE->SetMaxLength(31);
    p.NameAOE->SetLabelCaption(QStringLiteral("Name"));
    p.NameAOE->LineEdit()->setEnabled(true);
    props->AddControl(p.NameAOE, false);
    p.NameAOE->OnChange = TNotifyEvent([this, &p](QObject *) { NameChanged(p); });
    // A double quote would end the name in the block header.
    p.NameAOE->OnKeyPress = TKeyPressEvent([this, &p](QObject *, QChar &key) {
        // Setting the key to a null character drops it; Enter (character 13) is dropped too and
        // moves the focus into the editor's entry.
        if (key == QLatin1Char('"'))
            key = QChar();
        else if (key == QChar(13)) {
            key = QChar();
            if (TEditFrame *frame = Frame(p.kind))
                frame->FocusEntry();
        }
    });
    p.CodePageAOS = new TOfficeSelector(p.Page);
    p.CodePageAOS->setObjectName(one + QStringLiteral("CodePageAOS"));
    props->AddControl(p.CodePageAOS, false);
    if (TCodePageSelectorRules *rules = form_.CodePageRules()) {
        rules->AddSelector(p.CodePageAOS,
                           macros ? TCodePageSelectorRules::csMacro : TCodePageSelectorRules::csMessage,
                           [&p](int page) {
                               // fieldsUpdating is set while ItemSelected fills the fields, so
                               // showing an item's code page is not written back to it.
                               if (p.items && !p.fieldsUpdating)
                                   p.items->SetSelectedCodePage(page);
                           });
    }
    if (!macros) {
        // Only the Messages page has a Unicode button, and the code page rules are told about it.
        p.UnicodeAGB = MakeButton(props, QStringLiteral("MessageUnicodeAGB"), QStringLiteral("Unicode"), true);
        if (TCodePageSelectorRules *rules = form_.CodePageRules())
            rules->SetUnicodeButton(p.UnicodeAGB);
    }
    // The code page's focus button; the name action's zero-width client
    // (below) keeps the action's update, which decides the fields' state,
    // running.
    MakeFocusButton(p.CodePageAOS, props, QStringLiteral("Dummy%1CodePageAGB").arg(one));
    p.NameA = MakeAction(one + QStringLiteral("NameA"), QString());
    MakeActionClient(p.NameA, props, QStringLiteral("Dummy%1NameAGB").arg(one));
    // Name, Unicode and code page are enabled together from whether the list has items; the code
    // page stays disabled while Unicode is checked, and Unicode is unchecked when the list is
    // empty.
    p.NameA->OnUpdate = [this, &p](QObject *) {
        const bool on = HasItems(p);
        p.NameA->setEnabled(on);
        p.NameAOE->setEnabled(on);
        if (p.UnicodeAGB) {
            p.UnicodeAGB->setEnabled(on);
            if (!on)
                p.UnicodeAGB->setChecked(false);
        }
        p.CodePageAOS->setEnabled(on && !(p.UnicodeAGB && p.UnicodeAGB->isChecked()));
    };

    // ---- Startup (macros)
    if (macros) {
        TRibbonToolBar *startup = MakeToolBar(p.Page, QStringLiteral("MacroStartupATB"), QStringLiteral("Startup"));
        p.StartupA = MakeAction(QStringLiteral("SetStartupMacroA"), QStringLiteral("Startup"));
        p.StartupA->setCheckable(true);
        p.StartupAGB = MakeButton(startup, QStringLiteral("StartupMacroAGB"), QStringLiteral("Startup"), true);
        // Unchecking clears the startup macro with -1; checking makes the selected item the
        // startup macro unless it already is. fieldsUpdating keeps this out while ItemSelected
        // fills the fields.
        QObject::connect(p.StartupAGB, &QAbstractButton::clicked, p.StartupAGB, [&p](bool down) {
            if (!p.items || p.fieldsUpdating)
                return;
            if (!down)
                p.items->SetStartupMacro(-1);
            else if (p.items->GetSelectedIndex() != p.items->GetStartupMacro())
                p.items->SetStartupMacro(p.items->GetSelectedIndex());
        });
        p.StartupA->OnUpdate = [this, &p](QObject *) {
            // Without items the button is unchecked as well as disabled, so it never shows a
            // startup macro for an empty list.
            const bool on = HasItems(p);
            p.StartupA->setEnabled(on);
            p.StartupAGB->setEnabled(on);
            if (!on)
                p.StartupAGB->setChecked(false);
        };
    }

    // ---- Files
    TRibbonToolBar *files = MakeToolBar(p.Page, one + QStringLiteral("FilesATB"), QStringLiteral("Files"));
    // With needsItems, Save and Export are enabled only when the list has items; Load and Import
    // need only an open project.
    const auto fileAction = [&](TKitAction *&action, TGlowButton *&button, const QString &name, const QString &button_,
                                const QString &caption, std::function<void()> run, bool needsItems) {
        action = MakeAction(name, caption);
        action->OnExecute = [run = std::move(run)](QObject *) { run(); };
        // The pointer is copied because the update lambda outlives this helper's reference
        // parameter.
        TKitAction *a = action;
        action->OnUpdate = [this, &p, a, needsItems](QObject *) {
            a->setEnabled(needsItems ? HasItems(p) : ProjectOpen());
        };
        button = MakeButton(files, button_, caption, false);
        button->SetAction(action);
    };
    fileAction(p.SaveA, p.SaveAGB, QStringLiteral("Save%1A").arg(many), one + QStringLiteral("SaveAGB"),
               QStringLiteral("Save"), [&p] { if (p.items) p.items->SaveAsText(); }, true);
    fileAction(p.LoadA, p.LoadAGB, QStringLiteral("Load%1A").arg(many), one + QStringLiteral("LoadAGB"),
               QStringLiteral("Load"), [&p] { if (p.items) p.items->LoadFromFile(); }, false);
    fileAction(p.ExportA, p.ExportAGB, QStringLiteral("Export%1A").arg(one), one + QStringLiteral("ExportAGB"),
               QStringLiteral("Export"), [&p] { if (p.items) p.items->ExportSelected(); }, true);
    fileAction(p.ImportA, p.ImportAGB, QStringLiteral("Import%1A").arg(one), one + QStringLiteral("ImportAGB"),
               QStringLiteral("Import"), [&p] { if (p.items) p.items->ImportTextFile(); }, false);

    // ---- Call Macro
    if (macros) {
        TRibbonToolBar *device = MakeToolBar(p.Page, QStringLiteral("MacroDeviceATB"), QStringLiteral("Device"));
        p.CallMacroA = MakeAction(QStringLiteral("CallMacroA"), QStringLiteral("Call Macro"));
        // Shift+Return calls the macro from the keyboard.
        p.CallMacroA->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
        p.CallMacroA->OnExecute = [this](QObject *) { CallMacroExecute(); };
        p.CallMacroA->OnUpdate = [this, &p](QObject *) { p.CallMacroA->setEnabled(CanCallMacro()); };
        p.CallMacroAGB = MakeButton(device, QStringLiteral("CallMacroAGB"), QStringLiteral("Call Macro"), false);
        p.CallMacroAGB->SetAction(p.CallMacroA);
        // The hint names the selected index, so it is refreshed whenever the mouse enters and is
        // set only when it changed.
        new TEnterHook(p.CallMacroAGB, [this, &p] {
            const QString hint = CallMacroHint();
            if (p.CallMacroAGB->toolTip() != hint)
                p.CallMacroAGB->setToolTip(hint);
        });

        // The command reference, as on the Device page; the group also
        // carries the "Control Sequences" panel's option button.
        TRibbonToolBar *docs =
            MakeToolBar(p.Page, QStringLiteral("MacroDocumentationATB"), QStringLiteral("Documentation"));
        // The Documentation button is added only when the form already has its OpenDocumentationA
        // action.
        if (TKitAction *open = form_.FindAction(QStringLiteral("OpenDocumentationA"))) {
            auto *b = new TGlowButton(docs);
            b->setObjectName(QStringLiteral("MacroOpenDocumentationAGB"));
            b->SetAction(open);
            b->setFocusPolicy(Qt::StrongFocus);
            SetRibbonPicture(b);
            b->SetLayoutStyle(glLarge);
            docs->AddControl(b, true);
            SetUpDocumentationButton(b, form_);
        }
    }

    BuildPanels(p);

    TRibbonPageHooks hooks;
    // These names must match the dock panels that BuildPanels registers, for example MacroListLDP
    // and MacroLDP.
    hooks.panels = {one + QStringLiteral("ListLDP"), one + QStringLiteral("LDP")};
    hooks.addAction = p.AddA;
    // The name field is offered only while it is enabled, that is, while the list has items.
    hooks.nameField = [&p]() -> QWidget * { return p.NameAOE && p.NameAOE->isEnabled() ? p.NameAOE->LineEdit() : nullptr; };
    // The panels' focus hand-over rests while the window rearranges them:
    // it goes off with the page and comes back once the page is shown.
    hooks.leave = [&p](int, bool) {
        if (p.items)
            p.items->SetActive(false);
    };
    hooks.enter = [this, &p](bool) {
        if (p.items)
            p.items->SetActive(true);
        if (TEditFrame *frame = Frame(p.kind))
            frame->FocusEntry();
    };
    form_.AddRibbonPage(PageIdOf(p.kind), p.Page, std::move(hooks));
}

void TMsgPageActions::BuildPanels(TPage &p)
{
    const QString one = p.kind == 0 ? QStringLiteral("Macro") : QStringLiteral("Message");
    p.listContent = new QWidget;
    auto *layout = new QVBoxLayout(p.listContent);
    layout->setContentsMargins(2, 2, 2, 2);
    // The index spin field is handed to TMsgItems in CreateList.
    p.IndexASE = new TAdvOfficeSpinEdit(p.listContent);
    p.IndexASE->setObjectName(one + QStringLiteral("ListIndexASE"));
    p.IndexASE->SetLabelCaption(QStringLiteral("Index"));
    p.IndexASE->setToolTip(p.kind == 0 ? QStringLiteral("Select index of macro to be shown.")
                                       : QStringLiteral("Select index of message to be shown."));
    layout->addWidget(p.IndexASE);
    form_.AddDockPanel(one + QStringLiteral("ListLDP"), p.listContent);
    // Each panel starts visible only when its own page is the current ribbon page.
    form_.SetDockPanelVisible(one + QStringLiteral("ListLDP"), form_.GetRibbonPageIndex() == PageIdOf(p.kind));

    TEditFrame *frame = Frame(p.kind);
    // Without an editor frame the page gets neither the editor panel nor either drop target.
    if (!frame)
        return;
    frame->show();
    QDockWidget *dock = form_.AddDockPanel(one + QStringLiteral("LDP"), frame);
    // The frame is activated or deactivated only when its state differs from the panel's
    // visibility, so repeated signals do nothing.
    QObject::connect(dock, &QDockWidget::visibilityChanged, frame, [frame](bool visible) {
        if (visible && !frame->IsPageActive())
            frame->Activate();
        else if (!visible && frame->IsPageActive())
            frame->Deactivate();
    });
    QObject::connect(dock, &QDockWidget::dockLocationChanged, frame, [frame] { frame->AfterDock(); });
    form_.SetDockPanelVisible(one + QStringLiteral("LDP"), form_.GetRibbonPageIndex() == PageIdOf(p.kind));

    // Files dropped on the list import one item; on the editor they load
    // the whole list.
    auto *listDrop = new TFileDropTarget(p.listContent, p.kind == 0 ? 6 : 8);
    listDrop->setObjectName(one + QStringLiteral("ListJDF"));
    listDrop->OnDrop = [&p](const QStringList &files) {
        if (p.items)
            p.items->ImportTextFile(files);
    };
    form_.AddDropTarget(listDrop, true);
    auto *editorDrop = new TFileDropTarget(frame->EntryAM(), p.kind == 0 ? 7 : 9);
    editorDrop->setObjectName(one + QStringLiteral("JDF"));
    editorDrop->OnDrop = [&p](const QStringList &files) {
        // The editor loads only a drop of exactly one file; several files are ignored.
        if (p.items && files.size() == 1)
            p.items->LoadFromFile(files.first());
    };
    form_.AddDropTarget(editorDrop, true);
}

void TMsgPageActions::BuildDeviceCommands()
{
    TRibbonPage *page = form_.RibbonPage(RibbonPage::Device);
    TEditFrame *frame = form_.CommandEditors() ? form_.CommandEditors()->Frame(em_commands) : nullptr;
    // The commands group needs both the Device page and the commands editor; without either, no
    // buttons are made.
    if (!page || !frame)
        return;
    // The Device page may have made the group for its Send button.
    TRibbonToolBar *bar = page->findChild<TRibbonToolBar *>(QStringLiteral("CommandsATB"));
    if (!bar)
        bar = MakeToolBar(page, QStringLiteral("CommandsATB"), QStringLiteral("Commands"));
    SaveCommandA = MakeAction(QStringLiteral("SaveCommandA"), QStringLiteral("Save"));
    SaveCommandA->OnExecute = [frame](QObject *) { frame->SaveEntryToFile(); };
    // Save is enabled only while the command entry holds text.
    SaveCommandA->OnUpdate = [this, frame](QObject *) { SaveCommandA->setEnabled(!frame->EntryEmpty()); };
    SaveCmdAGB = MakeButton(bar, QStringLiteral("SaveCmdAGB"), QStringLiteral("Save"), false);
    SaveCmdAGB->SetAction(SaveCommandA);
    LoadCmdAGB = MakeButton(bar, QStringLiteral("LoadCmdAGB"), QStringLiteral("Load"), false);
    QObject::connect(LoadCmdAGB, &QAbstractButton::clicked, frame, [frame] { frame->LoadCommandFile(); });
    CmdEditOptionsAGB = MakeButton(bar, QStringLiteral("CmdEditOptionsAGB"), QStringLiteral("Mode"), false);
    cmdMode_ = std::make_unique<TCmdModeForm>(&form_);
    QObject::connect(CmdEditOptionsAGB, &QAbstractButton::clicked, frame, [this, frame] {
        // The ribbon is held as for its own drop-downs and the button shows pressed; aboutToHide
        // undoes both, so each opening pairs with one close.
        form_.DropDownOpened(true);
        CmdEditOptionsAGB->SetCheckStyle(true);
        CmdEditOptionsAGB->setChecked(true);
        cmdMode_->PopupFor(frame, CmdEditOptionsAGB->mapToGlobal(QPoint(0, CmdEditOptionsAGB->height())));
    });
    QObject::connect(cmdMode_.get(), &QMenu::aboutToHide, frame, [this] {
        form_.DropDownClosed();
        CmdEditOptionsAGB->setChecked(false);
        CmdEditOptionsAGB->SetCheckStyle(false);
    });
}

// ------------------------------------------------------------ list and items

void TMsgPageActions::CreateList(int kind)
{
    // Any kind other than 1 selects the macros slot.
    TPage &p = pages_[kind == 1 ? 1 : 0];
    TEditFrame *frame = Frame(p.kind);
    // A second call for a slot that already has a list does nothing, as does a call without an
    // editor frame.
    if (p.list || !frame)
        return;
    const QString one = p.kind == 0 ? QStringLiteral("Macro") : QStringLiteral("Message");
    p.list = std::make_unique<TCommonAdvPolyMenu>(p.listContent, nullptr, p.kind == 0 ? 1 : 2);
    p.list->List()->setObjectName(one + QStringLiteral("ListAPM"));
    p.items = std::make_unique<TMsgItems>(p.kind, form_.DockPanel(one + QStringLiteral("LDP")),
                                          form_.DockPanel(one + QStringLiteral("ListLDP")), frame, p.list.get(),
                                          p.IndexASE, *form_.EEProm(), form_.GetEditFields());
    p.items->IsProjectOpen = [this] { return ProjectOpen(); };
    p.items->AcceptDroppedFile = [](int fileKind, const QStringList &files) {
        TFileIO *io = FileIO();
        int position = 0;
        // Without the file I/O object the first dropped file is taken as it is, or an empty string
        // for an empty list.
        return io ? io->AcceptDroppedFilesEx(fileKind, files, position) : files.value(0);
    };
    // Both a new selection and a changed list refill the ribbon fields.
    p.items->OnItemSelected = [this, kind = p.kind](int) { ItemSelected(kind); };
    p.items->OnItemsChanged = [this, kind = p.kind](TMsgItems *) { ItemSelected(kind); };
    p.multiSelect = std::make_unique<TMultiSelectControl>(PageIdOf(p.kind), p.list.get(), p.SelectA, p.SelectAGB);
    p.multiSelect->CanSelect = [this, &p] { return HasItems(p); };

    // The commands pop-up offers the list's items by name.
    if (!popup_)
        popup_ = form_.findChild<THTMLPopup *>();
    if (THTMLPopup *popup = popup_.data()) {
        TMsgItems *items = p.items.get();
        const int popupKind = p.kind == 0 ? THTMLPopup::ik_Macros : THTMLPopup::ik_Messages;
        popup->SetItemMenu(popupKind, p.list.get());
        // The name source holds a raw pointer to the items, which DestroyList detaches before the
        // items are destroyed.
        popup->SetItemNameSource(popupKind, [items](int n) { return items->GetItemName(n); });
    }
    // The list's hints name the items.
    form_.RegisterItemListHints(p.list.get(), [items = p.items.get()](int n) { return items->GetItemName(n); });
    // Runs on every CreateList call; the flag inside lets only the first one chain the hooks.
    BindProjectHooks();
    // The window may have come up on this page before the list existed.
    p.items->SetActive(form_.GetRibbonPageIndex() == PageIdOf(p.kind));
    // Clearing first leaves an empty list when no project is open, and a freshly built and checked
    // list when one is.
    p.items->ClearAll();
    if (ProjectOpen())
        p.items->RebuildAndCheck();
}

void TMsgPageActions::BindProjectHooks()
{
    if (projectHooksBound_)
        return;
    projectHooksBound_ = true;
    // Every compile first takes the editors' texts and bytes.
    if (TProject *project = form_.Project()) {
        // Each hook is replaced by one that calls the handler it replaced first, then acts on both
        // pages; chaining twice would run the item work twice per event.
        auto before = std::move(project->OnBeforeCompile);
        project->OnBeforeCompile = [this, before](TProject &sender) {
            if (before)
                before(sender);
            // StoreAllItems hands the editors' texts to the project before it compiles.
            for (TPage &p : pages_)
                if (p.items)
                    p.items->StoreAllItems();
        };
    }
    if (TProjectActions *actions = form_.ProjectActions()) {
        auto clear = std::move(actions->ClearItemLists);
        actions->ClearItemLists = [this, clear] {
            if (clear)
                clear();
            for (TPage &p : pages_)
                if (p.items)
                    p.items->ClearAll();
        };
        // A saved project whose macros have errors is reported as on
        // opening it again.
        auto saved = std::move(actions->ProjectSaved);
        actions->ProjectSaved = [this, saved] {
            if (saved)
                saved();
            for (TPage &p : pages_)
                if (p.items)
                    p.items->ShowSyntaxReport();
        };
        auto rebuild = std::move(actions->RebuildItemLists);
        actions->RebuildItemLists = [this, rebuild] {
            if (rebuild)
                rebuild();
            for (TPage &p : pages_) {
                if (!p.items)
                    continue;
                // A rebuild clears each list before filling it again from the project.
                p.items->ClearAll();
                p.items->RebuildAndCheck();
            }
        };
    }
}

void TMsgPageActions::DestroyList(int kind)
{
    TPage &p = pages_[kind == 1 ? 1 : 0];
    // The multi-select control goes first, since it works on the list and the Select action.
    p.multiSelect.reset();
    if (popup_) {
        const int popupKind = p.kind == 0 ? THTMLPopup::ik_Macros : THTMLPopup::ik_Messages;
        // The pop-up drops its menu and name source before the items they point into are
        // destroyed.
        popup_->SetItemMenu(popupKind, nullptr);
        popup_->SetItemNameSource(popupKind, nullptr);
    }
    // The items hold the list: they go with it.
    p.items.reset();
    p.list.reset();
}

void TMsgPageActions::DestroyItems(int kind) { pages_[kind == 1 ? 1 : 0].items.reset(); }

// ------------------------------------------------------------ fields

void TMsgPageActions::ItemSelected(int kind)
{
    TPage &p = pages_[kind == 1 ? 1 : 0];
    if (!p.items)
        return;
    // Both guards stay set while the fields are filled, so NameChanged and the code page selector
    // ignore these changes.
    TFlagScope guard(p.fieldsUpdating);
    TFlagScope name(p.nameGuard);
    const int s = p.items->GetSelectedIndex();
    p.NameAOE->SetText(p.items->GetSelectedName());
    const int page = p.items->GetSelectedCodePage();
    TCodePageSelectorRules *rules = form_.CodePageRules();
    if (p.kind == 0) {
        p.StartupAGB->setChecked(s >= 0 && s == p.items->GetStartupMacro());
        if (rules && page > 0)
            rules->ShowPage(TCodePageSelectorRules::csMacro, page);
    } else {
        // 65001 is the UTF-8 code page: such a message checks Unicode, and the selector shows the
        // ANSI page, disabled.
        const bool unicode = page == 65001;
        p.UnicodeAGB->setChecked(unicode);
        // A page of 0 or below leaves the selector as it was.
        if (rules && page > 0)
            rules->ShowPage(TCodePageSelectorRules::csMessage, unicode ? GetAnsiCodePage() : page);
        p.CodePageAOS->setEnabled(HasItems(p) && !unicode);
    }
}

void TMsgPageActions::NameChanged(TPage &p)
{
    if (p.nameGuard || p.fieldsUpdating || !p.items || !HasItems(p))
        return;
    TFlagScope guard(p.nameGuard);
    // Names are stored in the single-byte ANSI page.
    const int page = GetAnsiCodePage();
    // The round trip through the ANSI page turns characters that page lacks into what it stores;
    // the field is rewritten only when that changed the text.
    const QString text = CodePageToUnicode(UnicodeToCodePage(p.NameAOE->Text(), page), page);
    if (text != p.NameAOE->Text()) {
        const int cursor = p.NameAOE->LineEdit()->cursorPosition();
        p.NameAOE->SetText(text);
        // The cursor keeps its place, clamped to the new length when the text got shorter.
        p.NameAOE->LineEdit()->setCursorPosition(std::min<int>(cursor, int(text.size())));
    }
    p.items->RenameSelected(text);
}

// ------------------------------------------------------------ Call Macro

QString TMsgPageActions::CallMacroHint() const
{
    const TPage &p = pages_[0];
    const int s = p.items ? p.items->GetSelectedIndex() : -1;
    if (!HasItems(p) || s < 0)
        return QStringLiteral("Call current macro by sending \\iOE\\D... to the Vyla panel.");
    // The number in the hint is the selected index: with item 4 selected, it shows 4 in both
    // places.
    return QStringLiteral("Call current macro #%1 by sending \\iOE\\D%1 to the Vyla panel.").arg(s);
}

bool TMsgPageActions::CanCallMacro() const
{
    // Call Macro works only on the Macros page, with items and a device connection.
    if (form_.GetRibbonPageIndex() != RibbonPage::Macros || !HasItems(pages_[0]) || !form_.DeviceComm())
        return false;
    // The Device page decides whether sending is possible when it exists; otherwise an idle
    // connection is enough.
    if (TDevicePage *device = form_.DevicePageObject())
        return device->CanSend();
    return form_.DeviceComm()->IsIdle();
}

void TMsgPageActions::CallMacroExecute()
{
    TPage &p = pages_[0];
    if (!p.items || !form_.DeviceComm())
        return;
    const int s = p.items->GetSelectedIndex();
    if (s < 0)
        return;
    // The active editor's response area is cleared and shown before the call, so the device's
    // answer appears on its own.
    if (TEditFrame *frame = form_.CommandEditors() ? form_.CommandEditors()->Active() : nullptr) {
        frame->ClearResponse();
        frame->SetResponseVisible(true);
    }
    form_.DeviceComm()->CallMacro(s);
}

// ------------------------------------------------------------ steps

void RegisterMsgPageSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("item-list slots"), [](TMForm &form) {
        // The object is created only once per form, and its pages are built right away.
        if (!MsgPageActionsOf(form))
            (new TMsgPageActions(form))->CreatePages();
        return true;
    });
    // The font conversion dialog takes the characters of the project's
    // messages and macro strings from the two lists.
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("font dialog texts"), [](TMForm &form) {
        TMsgPageActions *pages = MsgPageActionsOf(form);
        TFontForm *dialog = GetFontForm();
        // The sources are set on the first show only.
        if (!pages || !dialog || !form.IsFirstShow())
            return true;
        const auto texts = [pages](int kind) -> TTextEnumerator {
            // The enumerator looks up the items at each call, so it does not hold on to a list
            // that may be created or destroyed later.
            return [pages, kind](bool restart, int &index) {
                TMsgItems *items = pages->Items(kind);
                return items ? items->GetNextItemText(restart, index) : QString();
            };
        };
        // Message texts come first, macro texts second, in the order SetTextSources takes them.
        dialog->SetTextSources(texts(1), texts(0));
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("macro list menu"), [](TMForm &form) {
        if (TMsgPageActions *pages = MsgPageActionsOf(form); pages && form.IsFirstShow())
            pages->CreateList(0);
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("message list menu"), [](TMForm &form) {
        if (TMsgPageActions *pages = MsgPageActionsOf(form); pages && form.IsFirstShow())
            pages->CreateList(1);
        return true;
    });
    for (int kind = 0; kind < 2; ++kind) {
        const QString word = kind == 0 ? QStringLiteral("macro") : QStringLiteral("message");
        // Each kind registers its list teardown before its item teardown.
        TMForm::RegisterStep(QStringLiteral("FormDestroy"), word + QStringLiteral(" list menu"), [kind](TMForm &form) {
            if (TMsgPageActions *pages = MsgPageActionsOf(form))
                pages->DestroyList(kind);
            return true;
        });
        TMForm::RegisterStep(QStringLiteral("FormDestroy"), word + QStringLiteral(" items"), [kind](TMForm &form) {
            if (TMsgPageActions *pages = MsgPageActionsOf(form))
                pages->DestroyItems(kind);
            return true;
        });
    }
}
