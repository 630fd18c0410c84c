/*
 * Builds the Fonts ribbon page of the main form and connects it to a TFontItems controller. The
 * page has three groups (Item, Properties and Defaults) and three dock panels: the font list with
 * its index field, the font preview and the character editor. Registered form steps set the order
 * of work. The page is built at form creation, the list and controller on show, the frame settings
 * on the first show, and on destroy the list goes before the controller. items_ stays null until
 * CreateFontList, so every action and field handler checks it first. The guard flags
 * (fieldsUpdating_, startGuard_, endGuard_, nameGuard_) let UpdateFontFields and the handlers
 * write into the fields without the change handlers sending those values back to the font.
 */
#include "mainwindow/fonts_page/FontPageActions.h"

#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/core/CharReadout.h"
#include "foundation/Characters.h"
#include "graphics/files/widgets/MultipleExportForm.h"
#include "foundation/MyRegistry.h"
#include "graphics/preview/PreviewFrame.h"
#include "device/session/SessionPreviewPanel.h"
#include "graphics/preview/SizeMenu.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/ribbon/FieldConventions.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "document/Project.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/Actions.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/HintNotes.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"
#include "foundation/FlagScope.h"

#include <QApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <tuple>
#include <QVBoxLayout>

namespace {

// Registry section and key of the Hex toggle. The Hex button writes 1 or 0 here, and
// LoadNumberBase reads it back with 1, hex, as the default.
const QString kSection = QStringLiteral("FontRibbon");
const QString kHexKey = QStringLiteral("FontHexNumberBase");

} // namespace

// Made in the constructor, so the character editor's control pointers exist before BuildPanels
// fills them. CreateFontList then passes them by reference to TFontItems.
struct TFontPageActions::TEditorControls {
    TCharEditorControls controls;
};

// The form is the QObject parent, so the form owns and deletes this object.
TFontPageActions::TFontPageActions(TMForm &form)
    : QObject(&form), form_(form), editor_(std::make_unique<TEditorControls>())
{
    // FontPageActionsOf looks this object up by exactly this name. If the name changes, the lookup
    // fails and the FormCreate step would build a second page.
    setObjectName(QStringLiteral("FontPageActions"));
    // Save As with tagged fonts: the bulk export question shared with the
    // graphics.
    MultipleExport = [](int kind, int count, bool &toFolder, QString &folder) {
        // A cancelled form returns false and leaves toFolder and folder as they were. Otherwise
        // the bulk choice and its path are passed back.
        TMultipleExportChoice choice;
        if (!TMultipleExportForm::Execute(kind, count, choice))
            return false;
        toFolder = choice.bulk;
        folder = choice.path;
        return true;
    };
}

// The preview frame is given a null panel first, so it no longer points at the panel held in
// previewPanel_ once the members are destroyed. The list then goes before the controller, the same
// order as the FormDestroy steps. Repeating those resets after the steps have run does nothing.
TFontPageActions::~TFontPageActions()
{
    if (panelFrame_)
        panelFrame_->SetPanel(nullptr);
    DestroyFontList();
    DestroyFontItems();
}

// Only the form's direct children are searched. The result is null before the FormCreate step has
// built the page.
TFontPageActions *FontPageActionsOf(const TMForm &form)
{
    return form.findChild<TFontPageActions *>(QStringLiteral("FontPageActions"), Qt::FindDirectChildrenOnly);
}

// ------------------------------------------------------------ building

TRibbonToolBar *TFontPageActions::MakeToolBar(const QString &name, const QString &caption)
{
    // New ribbon groups always go on this page, so Page must exist before this is called.
    return AddRibbonGroup(Page, name, caption);
}

TGlowButton *TFontPageActions::MakeButton(TRibbonToolBar *bar, const char *name, const QString &caption, bool check)
{
    return AddRibbonButton(bar, QString::fromLatin1(name), caption, check);
}

TKitSpinEdit *TFontPageActions::MakeSpin(const char *name, const QString &label, int minimum, int maximum)
{
    return MakeRibbonSpin(Page, QString::fromLatin1(name), label, minimum, maximum);
}

// The edit is parented to the page but not placed; the caller adds it to a group.
TKitEdit *TFontPageActions::MakeEdit(const char *name, int maxLength)
{
    auto *edit = new TAdvOfficeEdit(Page);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetMaxLength(maxLength);
    return edit;
}

// Creates the page, then the panels, then the field handlers. WireFields needs every field made
// here to exist already. The hooks then hand the page to the form.
void TFontPageActions::CreatePage()
{
    Page = new TRibbonPage(QStringLiteral("Fonts"));
    Page->setObjectName(QStringLiteral("FontsAP"));

    // ---- Item
    TRibbonToolBar *item = MakeToolBar(QStringLiteral("FontItemATB"), QStringLiteral("Item"));
    CreateFileControls(item);
    DeleteFontA = new TKitAction(QStringLiteral("Remove"), &form_);
    DeleteFontA->setObjectName(QStringLiteral("DeleteFontA"));
    // The deletion changes the current font, so the fields are refreshed afterwards from the new
    // current one.
    DeleteFontA->OnExecute = TNotifyEvent([this](QObject *) {
        if (items_) {
            items_->DeleteFont();
            UpdateFontFields();
        }
    });
    // Enabled only with an open project holding at least one font.
    DeleteFontA->OnUpdate = TNotifyEvent([this](QObject *) { DeleteFontA->setEnabled(ProjectOpen() && HasFonts()); });
    form_.AddAction(DeleteFontA);
    RemoveFontAGB = MakeButton(item, "RemoveFontAGB", QStringLiteral("Remove"), false);
    RemoveFontAGB->SetAction(DeleteFontA);

    // The move menu must exist before the Move action can run, because its handler opens it.
    moveMenu_ = std::make_unique<TMoveMenu>();
    MoveFontA = new TKitAction(QStringLiteral("Move"), &form_);
    MoveFontA->setObjectName(QStringLiteral("MoveFontA"));
    MoveFontA->OnExecute = TNotifyEvent([this](QObject *) { moveMenu_->Open(MoveFontAGB, this, ProjectOpen()); });
    // Before the list exists, Count() gives 0.
    MoveFontA->OnUpdate = TNotifyEvent([this](QObject *) { MoveFontA->setEnabled(MoveEnabled(mkFont, Count(), ProjectOpen())); });
    form_.AddAction(MoveFontA);
    MoveFontAGB = MakeButton(item, "MoveFontAGB", QStringLiteral("Move"), false);
    MoveFontAGB->SetAction(MoveFontA);

    SelectFontsA = new TKitAction(QStringLiteral("Select"), &form_);
    SelectFontsA->setObjectName(QStringLiteral("SelectFontsA"));
    SelectFontsA->setCheckable(true);
    // The font list's multi-select control takes the action over once the
    // list exists (first show); until then there is nothing to select.
    SelectFontsA->OnUpdate = TNotifyEvent([this](QObject *) {
        // Once multiSelect_ exists this handler leaves the action alone, and the multi-select
        // control drives its state.
        if (!multiSelect_) {
            SelectFontsA->setEnabled(false);
            SelectFontsA->setChecked(false);
        }
    });
    form_.AddAction(SelectFontsA);
    SelectFontsAGB = MakeButton(item, "SelectFontsAGB", QStringLiteral("Select"), true);
    SelectFontsAGB->SetAction(SelectFontsA);

    // ---- Properties
    TRibbonToolBar *props = MakeToolBar(QStringLiteral("FontPropertiesATB"), QStringLiteral("Properties"));
    // The 31-character limit matches the 31 bytes NameChanged keeps.
    FontNameAOE = MakeEdit("FontNameAOE", 31);
    props->AddControl(FontNameAOE, false);
    // These ranges are only a starting point: UpdateFontFields resets the first and last spin
    // ranges for each font.
    FontStartAOSE = MakeSpin("FontStartAOSE", QStringLiteral("First"), 1, 255);
    // Each character field holds one character, the counterpart of the code spin beside it.
    FontStartAOE = MakeEdit("FontStartAOE", 1);
    FontEndAOSE = MakeSpin("FontEndAOSE", QStringLiteral("Last"), 1, 255);
    FontEndAOE = MakeEdit("FontEndAOE", 1);
    // The casts give the initializer list one element type, because the spins and edits are of
    // different classes.
    for (QWidget *w : {static_cast<QWidget *>(FontStartAOSE), static_cast<QWidget *>(FontStartAOE),
                       static_cast<QWidget *>(FontEndAOSE), static_cast<QWidget *>(FontEndAOE)})
        props->AddControl(w, false);
    // Their hints carry the greyed note of a Unicode font (UpdateFontFields).
    SetHintNote(FontStartAOSE, QStringLiteral("The code of the font's first character."));
    SetHintNote(FontStartAOE, QStringLiteral("The font's first character."));
    SetHintNote(FontEndAOSE, QStringLiteral("The code of the font's last character."));
    SetHintNote(FontEndAOE, QStringLiteral("The font's last character."));
    // Width and height run from 4 to 255 and the spacings from 0 to 15. UpdateFontFields falls
    // back to these minimums when there is no font.
    FontWidthAOSE = MakeSpin("FontWidthAOSE", QStringLiteral("Width"), 4, 255);
    FontHeightAOSE = MakeSpin("FontHeightAOSE", QStringLiteral("Height"), 4, 255);
    FontXSpacingAOSE = MakeSpin("FontXSpacingAOSE", QStringLiteral("X Spacing"), 0, 15);
    FontYSpacingAOSE = MakeSpin("FontYSpacingAOSE", QStringLiteral("Y Spacing"), 0, 15);
    for (QWidget *w : {FontWidthAOSE, FontHeightAOSE, FontXSpacingAOSE, FontYSpacingAOSE})
        props->AddControl(w, false);
    // Each field's zero-width focus button (its key tip lands there).
    const std::pair<const char *, QWidget *> focusButtons[] = {
        {"DummyFontStartAGB", FontStartAOSE},       {"DummyFontEndAGB", FontEndAOSE},
        {"DummyFontWidthAGB", FontWidthAOSE},       {"DummyFontHeightAGB", FontHeightAOSE},
        {"DummyFontXSpacingAGB", FontXSpacingAOSE}, {"DummyFontYSpacingAGB", FontYSpacingAOSE},
    };
    // Each field gets a focus button in the Properties group, named from the table above.
    for (const auto &[name, field] : focusButtons)
        MakeFocusButton(field, props, QString::fromLatin1(name));
    // Its checked state comes from the registry in LoadNumberBase on the first show.
    FontHexNumberBaseAGB = MakeButton(props, "FontHexNumberBaseAGB", QStringLiteral("Hex"), true);
    FontFixedAGB = MakeButton(props, "FontFixedAGB", QStringLiteral("Fixed"), true);
    FontFixedAGB->setToolTip(QStringLiteral("Set as fixed pitch font with all characters having the same width."));
    FontSymbolAGB = MakeButton(props, "FontSymbolAGB", QStringLiteral("Symbol"), true);
    FontSymbolAGB->setToolTip(QStringLiteral("Set as symbol font having no space between characters and lines."));
    UnicodePropertiesAGB = MakeButton(props, "UnicodePropertiesAGB", QStringLiteral("Unicode Character Filters"), false);
    // Stays hidden until UpdateFontFields finds that the current font is a Unicode font.
    UnicodePropertiesAGB->hide();

    // ---- Defaults
    TRibbonToolBar *defaults = MakeToolBar(QStringLiteral("FontDefaultsATB"), QStringLiteral("Defaults"));
    // UpdateFontFields greys this button while the current font holds the role, so a click can
    // only switch the role on.
    FontStartupAGB = MakeButton(defaults, "FontStartupAGB", QStringLiteral("Startup"), true);
    FontStartupAGB->setToolTip(
        QStringLiteral("Note that there has to be one startup font. To deactivate it again, another font must be set."));
    FontSystemAGB = MakeButton(defaults, "FontSystemAGB", QStringLiteral("System"), true);
    FontSystemAGB->setToolTip(
        QStringLiteral("Note that there has to be one system font. To deactivate it again, another font must be set."));

    // BuildPanels creates the frames and the character controls. WireFields only attaches handlers
    // to the ribbon fields made above.
    BuildPanels();
    WireFields();

    // The panels named here are the three dock panels BuildPanels registers.
    TRibbonPageHooks hooks;
    hooks.panels = {QStringLiteral("FontListLDP"), QStringLiteral("FontPreviewLDP"), QStringLiteral("FontEditLDP")};
    // The frames' page-bound actions (the editor's cut and paste) work
    // while the page is shown.
    hooks.enter = [this](bool) { SetFramesActive(true); };
    hooks.leave = [this](int, bool) { SetFramesActive(false); };
    // AddFontByConvertA is expected to have been set by CreateFileControls above.
    hooks.addAction = AddFontByConvertA;
    // Gives the name edit only while it is enabled, that is with an open project holding a font;
    // otherwise it gives null.
    hooks.nameField = [this]() -> QWidget * {
        return FontNameAOE && FontNameAOE->isEnabled() ? FontNameAOE->LineEdit() : nullptr;
    };
    form_.AddRibbonPage(RibbonPage::Fonts, Page, std::move(hooks));
}

// Builds the contents of the three dock panels and registers each with the form. A panel is
// visible only when the Fonts page is the current ribbon page.
void TFontPageActions::BuildPanels()
{
    // Font list: the index field above the list.
    listContent_ = new QWidget;
    auto *listLayout = new QVBoxLayout(listContent_);
    listLayout->setContentsMargins(2, 2, 2, 2);
    // The index field sits above the list; the list itself is added to listContent_ later by
    // CreateFontList.
    FontListIndexASE = new TAdvOfficeSpinEdit(listContent_);
    FontListIndexASE->setObjectName(QStringLiteral("FontListIndexASE"));
    FontListIndexASE->SetLabelCaption(QStringLiteral("Index"));
    listLayout->addWidget(FontListIndexASE);

    // Font preview: the shared preview frame in its font-preview mode.
    FontPreviewFrame = new TPreviewFrame;
    FontPreviewFrame->setObjectName(QStringLiteral("FontPreviewFrame"));
    FontPreviewFrame->SetMode(1);
    // Reading the settings (the panel shown) gives the frame back the colour
    // caption; the target's family decides it, now and whenever it changes.
    FontPreviewFrame->OnSettingsLoaded = [this](QObject *) { ShowTargetColours(); };
    // The form keeps the hook after this object may be gone. The QPointer turns the call into a
    // no-op once the object is deleted.
    QPointer<TFontPageActions> self = this;
    form_.AddTargetChangeHook([self] {
        if (self)
            self->ShowTargetColours();
    });
    QWidget *previewContent = FontPreviewFrame;

    // Character editor: the frame in its character-editing mode, with the
    // page's code fields on the frame's character tool bar and its editing
    // buttons wired to the controller.
    FontEditFrame = new TPreviewFrame;
    FontEditFrame->setObjectName(QStringLiteral("FontEditFrame"));
    FontEditFrame->SetMode(2);
    QWidget *editContent = FontEditFrame;
    // These are the controls CreateFontList passes to TFontItems; they are made here and placed on
    // the frame's tool bar.
    TCharEditorControls &c = editor_->controls;
    c.CurrCharAOE = new TAdvOfficeEdit;
    c.CurrCharAOE->setObjectName(QStringLiteral("CurrCharAOE"));
    c.CurrCharAOE->SetMaxLength(1);
    c.CurrCharAOSE = new TAdvOfficeSpinEdit;
    c.CurrCharAOSE->setObjectName(QStringLiteral("CurrCharAOSE"));
    // The code spin covers the full 16-bit range, enough for Unicode fonts.
    c.CurrCharAOSE->SetRange(0, 0xFFFF);
    c.CharWidthAOSE = new TAdvOfficeSpinEdit;
    c.CharWidthAOSE->setObjectName(QStringLiteral("CharWidthAOSE"));
    c.CharWidthAOSE->SetLabelCaption(QStringLiteral("Width"));
    FontEditFrame->ReplaceCharFields({c.CurrCharAOE, c.CurrCharAOSE, c.CharWidthAOSE});
    // The frame's buttons under the page's names.
    const auto tool = [this](const char *frameName, const char *name, const QString &text,
                             const QString &tip) -> QToolButton * {
        for (QToolBar *bar : {FontEditFrame->FontCharEditATB(), FontEditFrame->FontCharMoveATB()}) {
            for (QAction *action : bar->actions()) {
                if (action->objectName() != QLatin1String(frameName))
                    continue;
                action->setText(text);
                action->setToolTip(tip);
                auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
                if (button)
                    button->setObjectName(QLatin1String(name));
                return button;
            }
        }
        return nullptr;
    };
    c.EraseCurrCharAGB = tool("EraseCharAGB", "EraseCurrCharAGB", QStringLiteral("Erase"), QStringLiteral("Erase the character"));
    c.RestoreCurrCharAGB = tool("RestoreCharAGB", "RestoreCurrCharAGB", QStringLiteral("Restore"),
                                QStringLiteral("Restore the character"));
    c.LoadCurrCharAGB = tool("LoadCharAGB", "LoadCurrCharAGB", QStringLiteral("Load"),
                             QStringLiteral("Load the character from a bitmap file"));
    c.SaveCurrCharAGB = tool("SaveCharAGB", "SaveCurrCharAGB", QStringLiteral("Save"),
                             QStringLiteral("Save the character as a bitmap file"));
    c.CharAllAGB = tool("CharAllAGB", "CharAllAGB", QStringLiteral("All"), QStringLiteral("Shift, centre and fit all characters"));
    // Only the All button's action is made checkable, and only when both the button and its
    // default action were found.
    if (auto *all = qobject_cast<QToolButton *>(c.CharAllAGB); all && all->defaultAction())
        all->defaultAction()->setCheckable(true);
    c.ShiftUpCurrCharAGB = tool("ShiftUpAGB", "ShiftUpCurrCharAGB", QStringLiteral("\u2191"), QStringLiteral("Shift up"));
    c.ShiftDownCurrCharAGB = tool("ShiftDownAGB", "ShiftDownCurrCharAGB", QStringLiteral("\u2193"), QStringLiteral("Shift down"));
    c.ShiftLeftCurrCharAGB = tool("ShiftLeftAGB", "ShiftLeftCurrCharAGB", QStringLiteral("\u2190"), QStringLiteral("Shift left"));
    c.ShiftRightCurrCharAGB = tool("ShiftRightAGB", "ShiftRightCurrCharAGB", QStringLiteral("\u2192"),
                                   QStringLiteral("Shift right"));
    c.CenterCurrCharAGB = tool("CenterAGB", "CenterCurrCharAGB", QStringLiteral("Center"), QStringLiteral("Centre the ink"));
    c.AutoWidthCurrCharAGB = tool("AutoWidthAGB", "AutoWidthCurrCharAGB", QStringLiteral("Auto Width"),
                                  QStringLiteral("Width of the ink"));
    // Paste, cut and copy run the frame's own character actions (Ctrl+V,
    // Ctrl+X, Ctrl+C), which raise the controller's handlers.
    for (const auto &[frameName, name, text, run] :
         {std::tuple<const char *, const char *, QString, QAction *>{"PasteCharAGB", "PasteCurrCharAGB",
                                                                     QStringLiteral("Paste"), FontEditFrame->PasteCurrCharAction()},
          {"CutCharAGB", "CutCurrCharAGB", QStringLiteral("Cut"), FontEditFrame->CutCurrCharAction()},
          {"CopyCharAGB", "CopyCurrCharAGB", QStringLiteral("Copy"), FontEditFrame->CopyAction()}}) {
        // A button that is not found gets no connection, and its character action is then only
        // reached by its shortcut.
        QToolButton *button = tool(frameName, name, text, text + QStringLiteral(" the character"));
        if (button && button->defaultAction())
            connect(button->defaultAction(), &QAction::triggered, run, [this, action = run] {
                FontEditFrame->UpdateActions();
                action->trigger();
            });
    }
    // The bitmap drop target of the editor: the first bitmap file of a drop.
    auto *bitmapDrop = new TFileDropTarget(FontEditFrame, dt_charImage);
    bitmapDrop->setObjectName(QStringLiteral("BitmapJDF"));
    // A drop before the controller exists is ignored.
    bitmapDrop->OnDrop = [this](const QStringList &files) {
        if (items_)
            items_->BitmapDrop(files);
    };
    form_.AddDropTarget(bitmapDrop, false);

    // Every panel is registered now, but it is shown only if the Fonts page is already current;
    // the page hooks show and hide them later.
    for (const auto &[name, content] : {std::pair<QString, QWidget *>{QStringLiteral("FontListLDP"), listContent_},
                                        {QStringLiteral("FontPreviewLDP"), previewContent},
                                        {QStringLiteral("FontEditLDP"), editContent}}) {
        form_.AddDockPanel(name, content);
        form_.SetDockPanelVisible(name, form_.GetRibbonPageIndex() == RibbonPage::Fonts);
    }
}

void TFontPageActions::WireFields()
{
    // A value goes to the font as it is typed when it lies within the
    // field's limits; one outside them waits for the field to be left, which
    // brings it to the nearer limit (and so applies that).
    const auto spin = [this](TKitSpinEdit *field, std::function<void(int)> apply) {
        // Skipped while values are being written back, without a controller or fonts, or while the
        // text is blank. A value outside the limits is not applied yet: typing 300 into Width (4
        // to 255) changes nothing until the field is left.
        field->OnChange = TNotifyEvent([this, field, apply = std::move(apply)](QObject *) {
            if (fieldsUpdating_ || !items_ || !HasFonts() || field->Text().trimmed().isEmpty())
                return;
            if (field->Value() != field->BoundedValue())
                return;
            apply(field->Value());
        });
        // A blank field is left blank on exit, so no value is applied from it.
        field->OnExit = TNotifyEvent([field](QObject *) {
            if (!field->Text().trimmed().isEmpty())
                field->ClampToLimits();
        });
    };
    spin(FontWidthAOSE, [this](int v) { items_->SetCurrWidth(v); });
    spin(FontHeightAOSE, [this](int v) { items_->SetCurrHeight(v); });
    spin(FontXSpacingAOSE, [this](int v) { items_->SetCurrHorzSpacing(v); });
    spin(FontYSpacingAOSE, [this](int v) { items_->SetCurrVertSpacing(v); });
    // The first and last code spins go through StartCharChanged and EndCharChanged, which check
    // the new code against the current range.
    FontStartAOSE->OnChange = TNotifyEvent([this](QObject *) { StartCharChanged(); });
    FontEndAOSE->OnChange = TNotifyEvent([this](QObject *) { EndCharChanged(); });
    FontStartAOE->OnChange = TNotifyEvent([this](QObject *) { StartEditChanged(); });
    FontEndAOE->OnChange = TNotifyEvent([this](QObject *) { EndEditChanged(); });
    // StartEditChanged and EndEditChanged ignore empty text, so a character field cleared by the
    // user would stay blank. Leaving it refills it with the character of its spin's code. The
    // guard keeps that refill from being taken as typing.
    const auto restoreOnExit = [this](TKitEdit *edit, TKitSpinEdit *spinField) {
        edit->OnExit = TNotifyEvent([this, edit, spinField](QObject *) {
            if (!edit->Text().isEmpty() || !items_)
                return;
            TFlagScope guard(fieldsUpdating_);
            TFontItems::SetCharEditText(edit, uint16_t(TFontItems::GetCodeSpinEdit(spinField)),
                                        items_->GetCurrCodePage());
        });
    };
    restoreOnExit(FontStartAOE, FontStartAOSE);
    restoreOnExit(FontEndAOE, FontEndAOSE);
    FontNameAOE->OnChange = TNotifyEvent([this](QObject *) { NameChanged(); });

    // Connects to clicked, which QAbstractButton emits for user clicks but not for setChecked.
    // UpdateFontFields can therefore set these buttons without running the handlers.
    const auto toggled = [](TGlowButton *button, std::function<void(bool)> fn) {
        QObject::connect(button, &QAbstractButton::clicked, button, [button, fn = std::move(fn)] { fn(button->isChecked()); });
    };
    // The choice is stored first, then applied to the controller and the code spins.
    toggled(FontHexNumberBaseAGB, [this](bool down) {
        if (TMyRegistry *registry = GetMyRegistry())
            registry->WriteInteger(kHexKey, down ? 1 : 0, kSection);
        SetNumberBase(down);
    });
    toggled(FontFixedAGB, [this](bool down) {
        if (items_ && !fieldsUpdating_)
            items_->SetCurrFixed(down);
    });
    // The fields are refreshed afterwards because the spacing fields are enabled only for
    // non-symbol fonts.
    toggled(FontSymbolAGB, [this](bool down) {
        if (items_ && !fieldsUpdating_)
            items_->SetCurrSymbol(down);
        UpdateFontFields();
    });
    // Only switching the role on is applied. The refresh then sets the button's check back from
    // the controller, which undoes any click that changed nothing.
    toggled(FontStartupAGB, [this](bool down) {
        if (items_ && !fieldsUpdating_ && down)
            items_->SetCurrStartupFont(true);
        UpdateFontFields();
    });
    toggled(FontSystemAGB, [this](bool down) {
        if (items_ && !fieldsUpdating_ && down)
            items_->SetCurrSystemFont(true);
        UpdateFontFields();
    });

    // The registry wraps the handlers set above.
    if (TEditFields *fields = form_.GetEditFields())
        for (QObject *control : std::initializer_list<QObject *>{
                 FontStartAOSE, FontEndAOSE, FontWidthAOSE, FontHeightAOSE, FontXSpacingAOSE, FontYSpacingAOSE})
            fields->AddField(control, &fieldsUpdating_, true);
}

// ------------------------------------------------------------ list and controller

void TFontPageActions::CreateFontList()
{
    // Runs on every show step, but builds the list and controller only once.
    if (list_)
        return;
    list_ = std::make_unique<TCommonAdvPolyMenu>(listContent_, nullptr, 3);
    list_->List()->setObjectName(QStringLiteral("FontListAPM"));
    // The lambda is called at once; it only looks up the list's dock panel.
    auto *dock = [this](const char *name) { return form_.DockPanel(QString::fromLatin1(name)); }("FontListLDP");
    // The form's EEProm and Draw are dereferenced here, so they must exist by the show step that
    // calls this.
    items_ = std::make_unique<TFontItems>(form_.DockPanel(QStringLiteral("FontEditLDP")),
                                          form_.DockPanel(QStringLiteral("FontPreviewLDP")), dock, FontEditFrame,
                                          FontPreviewFrame, list_.get(), FontListIndexASE, *form_.EEProm(),
                                          *form_.Draw(), editor_->controls, form_.GetEditFields());
    // Any change of the current item, or any removal, rewrites the ribbon fields from the new
    // current font.
    items_->OnItemChange = [this](int) { UpdateFontFields(); };
    items_->OnHoverChar = [this](uint16_t code) { ShowCharReadout(code); };
    items_->OnItemsRemoved = [this] { UpdateFontFields(); };
    BindMultiSelect();
    // The hint text comes from the controller by list index; once the controller is gone it is
    // empty.
    form_.RegisterItemListHints(list_.get(), [this](int index) { return items_ ? items_->GetItemText(index) : QString(); });
    items_->OnProgress = [this](const QString &format, int total, int done) {
        form_.StatusBar()->ShowStatusProgress(format, total, done);
    };
    // While processing runs, the list and index field are disabled. Afterwards the index field
    // comes back only if there are fonts.
    items_->OnProcessing = [this](bool on) {
        if (list_)
            list_->List()->setEnabled(!on);
        FontListIndexASE->setEnabled(!on && HasFonts());
        FontProcessing(on);
    };
    BindFileRoads();
    // Without a project both strings are left as they were.
    items_->GetProjectPaths = [this](QString &fileName, QString &savedPath) {
        if (TProject *project = form_.Project()) {
            fileName = project->file_name;
            savedPath = project->saved_path;
        }
    };
    // The preview size is the display size both previews share.
    FontPreviewFrame->OnSizeChange = [this](QObject *, int, int) {
        if (items_)
            items_->RefreshCharEditor();
    };
    // The project's clean-up before a close, new or load, and its refresh
    // after a load.
    if (TProjectActions *actions = form_.ProjectActions()) {
        // The handler already installed is moved out and called first, so several pages can chain
        // onto the same hook. The font list is cleared after it.
        auto clear = std::move(actions->ClearItemLists);
        actions->ClearItemLists = [this, clear] {
            if (clear)
                clear();
            if (items_) {
                items_->Clear();
                UpdateFontFields();
            }
        };
        auto rebuild = std::move(actions->RebuildItemLists);
        // After any earlier handler, the font list is cleared and reloaded from the project.
        actions->RebuildItemLists = [this, rebuild] {
            if (rebuild)
                rebuild();
            if (items_) {
                items_->Clear();
                items_->Reload();
                UpdateFontFields();
            }
        };
    }
    // The list starts empty and is filled only if a project is already open when the list is made.
    items_->Clear();
    if (form_.Project() && form_.Project()->is_open)
        items_->Reload();
}

// Needs both list_ and items_, which CreateFontList has created by the time it calls this.
void TFontPageActions::BindMultiSelect()
{
    // What Refresh can act on follows the tags: recount on every change,
    // whether it came from a click in the list, the Select button or its menu.
    const auto recount = [this] {
        if (items_)
            items_->CountRefreshable();
    };
    list_->OnTagsChanged = [recount](TCommonAdvPolyMenu *, int) { recount(); };
    // From here on SelectFontsA's update handler stops forcing it off, and the control drives the
    // action.
    multiSelect_ = std::make_unique<TMultiSelectControl>(1, list_.get(), SelectFontsA, SelectFontsAGB);
    multiSelect_->CanSelect = [this] { return HasFonts(); };
    multiSelect_->OnSelectionEnded = recount;
    // Wraps whatever execute handler the control installed, so it must come after the control is
    // made. The recount runs after that handler.
    const TNotifyEvent execute = SelectFontsA->OnExecute;
    SelectFontsA->OnExecute = TNotifyEvent([execute, recount](QObject *sender) {
        if (execute)
            execute(sender);
        recount();
    });
    // The Select menu's entries also change tags, so each triggers a recount.
    for (QAction *item : {multiSelect_->SelectAllItem(), multiSelect_->ToggleItem(), multiSelect_->DeselectAllItem()})
        connect(item, &QAction::triggered, this, recount);
    // Removing several tagged fonts runs through the batch visitor.
    items_->VisitTagged = [this](const TFontItems::TTaggedVisit &visit) {
        return multiSelect_ ? multiSelect_->VisitTagged(visit) : 0;
    };
}

// The visitor is cleared first because it uses the control. The controller then forgets the list
// before list_ is reset, so it is not left pointing at a destroyed list.
void TFontPageActions::DestroyFontList()
{
    // The control holds the list; it goes first.
    if (items_)
        items_->VisitTagged = nullptr;
    multiSelect_.reset();
    if (items_)
        items_->ForgetList();
    list_.reset();
}

// Called after DestroyFontList, both from its FormDestroy step and from the destructor.
void TFontPageActions::DestroyFontItems() { items_.reset(); }

void TFontPageActions::LoadFrameSettings()
{
    // The program makes the shared size menu before the window is shown; a
    // window shown without one keeps a menu of its own for the font preview.
    // (The frame finds it as the program's instance, which reads null once
    // it is gone.)
    if (!TSizeMenuF::Instance())
        ownSizeMenu_ = std::make_unique<TSizeMenuF>();
    // "FontPreview" and "FontEditPreview": colours, and the start zoom on
    // the first call.
    if (!previewPanel_ && form_.DeviceComm()) {
        // The session's preview panel is fetched once, and only when the form has device
        // communication. panelFrame_ records which frame holds it, so the destructor can detach
        // it.
        previewPanel_ = PreviewPanelOfSession(*form_.DeviceComm());
        FontPreviewFrame->SetPanel(previewPanel_.get());
        panelFrame_ = FontPreviewFrame;
    }
    FontPreviewFrame->LoadSettings();
    FontEditFrame->LoadSettings();
    // The frames start active only if the Fonts page is already the current page.
    SetFramesActive(form_.GetRibbonPageIndex() == RibbonPage::Fonts);
    // The shared size may have been set before this frame read it.
    if (items_)
        items_->RefreshCharEditor();
}

// The colour display is on when the device's target family is 3 or more. Without a device it is
// off.
void TFontPageActions::ShowTargetColours()
{
    // Before the first reading of its settings the frame has nothing to show.
    if (FontPreviewFrame && FontPreviewFrame->IsInitialised())
        FontPreviewFrame->SetColorDisplay(form_.Device() && form_.Device()->target_family >= 3);
}

// Both previews share one preview size.
void TFontPageActions::DisplaySizeChanged(int width, int height)
{
    if (!FontPreviewFrame)
        return;
    if (FontPreviewFrame->GetPreviewWidth() != width || FontPreviewFrame->GetPreviewHeight() != height) {
        // The frame's size-change handler refreshes the character editor, so nothing more is
        // needed on this path.
        FontPreviewFrame->SetPreviewSize(width, height); // raises the size change
        return;
    }
    // The graphics preview set the size both previews share: only the
    // frame that set it heard of it, so this one renews its caption and its
    // picture here (the pages of a font, or the empty display).
    FontPreviewFrame->UpdateCaption();
    FontPreviewFrame->RenderPreview();
    if (items_)
        items_->RefreshCharEditor();
}

void TFontPageActions::SetFramesActive(bool on)
{
    // Frames that do not exist yet are skipped.
    for (TPreviewFrame *frame : {FontPreviewFrame, FontEditFrame})
        if (frame)
            frame->SetActive(on);
}

void TFontPageActions::LoadNumberBase()
{
    TMyRegistry *registry = GetMyRegistry();
    // Without a registry, or with no stored value, this reads as hex. setChecked below does not
    // raise clicked, so the value is not written back.
    const bool hex = (registry ? registry->ReadInteger(kHexKey, 1, kSection) : 1) != 0;
    FontHexNumberBaseAGB->setChecked(hex);
    SetNumberBase(hex);
}

// Gives 0 and -1 while there is no controller.
int TFontPageActions::Count() const { return items_ ? items_->GetCount() : 0; }

int TFontPageActions::CurrentIndex() const { return items_ ? items_->GetItemIndex() : -1; }

void TFontPageActions::Move(int from, int to)
{
    // The fields are refreshed even without a controller, which resets them to their empty state.
    if (items_)
        items_->MoveFont(from, to);
    UpdateFontFields();
}

bool TFontPageActions::HasFonts() const { return items_ && items_->GetCount() > 0; }

bool TFontPageActions::ProjectOpen() const { return form_.Project() && form_.Project()->is_open; }

// ------------------------------------------------------------ fields

void TFontPageActions::SetNumberBase(bool hex)
{
    // After the controller takes the new base, the first and last spins are rewritten in that base
    // under the guard, so their change handlers do not apply the value. With no current range both
    // show 1.
    if (items_)
        items_->SetHexNumberBase(hex);
    TFlagScope guard(fieldsUpdating_);
    uint16_t first = 1, last = 1;
    if (!items_ || !items_->GetCurrCharRange(first, last))
        first = last = 1;
    // Mode 1 writes the code in hex and 0 in decimal.
    const int mode = hex ? 1 : 0;
    if (items_) {
        items_->SetCodeSpinEdit(FontStartAOSE, first, mode);
        items_->SetCodeSpinEdit(FontEndAOSE, last, mode);
    }
}

void TFontPageActions::UpdateFontFields()
{
    // Every write below runs under the guard, so no field handler applies these values back to the
    // font.
    TFlagScope guard(fieldsUpdating_);
    const bool on = ProjectOpen() && HasFonts();
    QList<QWidget *> fields{FontNameAOE,   FontStartAOSE,  FontStartAOE,     FontEndAOSE,      FontEndAOE,
                            FontWidthAOSE, FontHeightAOSE, FontXSpacingAOSE, FontYSpacingAOSE, FontFixedAGB,
                            FontSymbolAGB};
    for (QWidget *w : fields)
        w->setEnabled(on);
    // Only read when on is true, which guarantees a controller.
    const bool unicode = on && items_->IsCurrUnicodeFont();
    UnicodePropertiesAGB->setVisible(unicode);
    UnicodePropertiesAGB->setEnabled(unicode && items_->HasCharFilters(unsigned(items_->GetItemIndex())));
    // A Unicode font holds the characters its filters select, not a run of
    // codes to move: its first and last code are shown, not edited.
    for (QWidget *w : {static_cast<QWidget *>(FontStartAOSE), static_cast<QWidget *>(FontStartAOE),
                       static_cast<QWidget *>(FontEndAOSE), static_cast<QWidget *>(FontEndAOE)}) {
        w->setEnabled(on && !unicode);
        SetGreyedNote(w, unicode ? QStringLiteral("The characters of a Unicode font follow its character filters: "
                                                  "change them with Unicode Character Filters.")
                                 : QStringLiteral("Waits for a font in the project."));
    }
    // With no open project or no font, every field returns to a neutral state. The spins go to 1,
    // width and height to their minimum 4, and the spacings to 0.
    if (!on) {
        for (TGlowButton *b : {FontFixedAGB, FontSymbolAGB, FontStartupAGB, FontSystemAGB})
            b->setChecked(false);
        FontStartupAGB->setEnabled(false);
        FontSystemAGB->setEnabled(false);
        for (TGlowButton *b : {FontStartupAGB, FontSystemAGB})
            SetGreyedNote(b, QStringLiteral("Waits for a font in the project."));
        FontNameAOE->SetText(QString());
        for (TKitSpinEdit *s : {FontStartAOSE, FontEndAOSE}) {
            s->SetRange(1, 255);
            s->SetValue(1);
        }
        FontStartAOE->SetText(QStringLiteral(" "));
        FontEndAOE->SetText(QStringLiteral(" "));
        FontWidthAOSE->SetValue(4);
        FontHeightAOSE->SetValue(4);
        FontXSpacingAOSE->SetValue(0);
        FontYSpacingAOSE->SetValue(0);
        return;
    }
    uint16_t first = 1, last = 1;
    items_->GetCurrCharRange(first, last);
    // A Unicode font's characters are shown through code page 65001 (UTF-8); any other font uses
    // its own code page.
    const int codePage = items_->IsCurrUnicodeFont() ? 65001 : items_->GetCurrCodePage();
    FontNameAOE->SetText(items_->GetCurrItemText());
    // Each spin's range ends at the other end of the font's range. For a font from 32 to 127,
    // First runs 1 to 127 and Last 32 to 255, so the first code cannot pass the last one.
    FontStartAOSE->SetRange(1, std::max<int>(1, last));
    FontEndAOSE->SetRange(std::max<int>(1, first), unicode ? 0xFFFF : 255);
    items_->SetCodeSpinEdit(FontStartAOSE, first, -1);
    items_->SetCodeSpinEdit(FontEndAOSE, last, -1);
    TFontItems::SetCharEditText(FontStartAOE, first, codePage);
    TFontItems::SetCharEditText(FontEndAOE, last, codePage);
    FontWidthAOSE->SetValue(items_->GetCurrWidth());
    FontHeightAOSE->SetValue(items_->GetCurrHeight());
    FontXSpacingAOSE->SetValue(items_->GetCurrHorzSpacing());
    FontYSpacingAOSE->SetValue(items_->GetCurrVertSpacing());
    FontSymbolAGB->setChecked(items_->IsCurrSymbol());
    FontFixedAGB->setChecked(items_->IsCurrFixed());
    FontStartupAGB->setChecked(items_->IsCurrStartupFont());
    // Greyed while this font holds the role; the role moves by setting it on another font.
    FontStartupAGB->setEnabled(!items_->IsCurrStartupFont());
    FontSystemAGB->setChecked(items_->IsCurrSystemFont());
    FontSystemAGB->setEnabled(!items_->IsCurrSystemFont());
    // Greyed while the font holds the role: another font takes it over.
    SetGreyedNote(FontStartupAGB, QStringLiteral("This font is the startup font: set another font as the startup "
                                                 "font to change it."));
    SetGreyedNote(FontSystemAGB, QStringLiteral("This font is the system font: set another font as the system font "
                                                "to change it."));
    // Symbol fonts have no spacing between characters and lines, so their spacing fields are
    // disabled.
    FontXSpacingAOSE->setEnabled(!items_->IsCurrSymbol());
    FontYSpacingAOSE->setEnabled(!items_->IsCurrSymbol());
}

void TFontPageActions::ShowCharReadout(uint16_t code)
{
    // Status panel 2 carries the readout. Without a status bar, panel or controller nothing is
    // shown.
    TMainStatusPanel *panel = form_.StatusBar() ? form_.StatusBar()->Panel(2) : nullptr;
    if (!panel || !items_)
        return;
    // A code of 0 clears the readout and its picture.
    if (code == 0) {
        panel->SetPanelText(QString());
        panel->SetPictureIndex(-1);
        panel->update();
        return;
    }
    const int codePage = items_->IsCurrUnicodeFont() ? 65001 : items_->GetCurrCodePage();
    // The panel renders mark-up: a '<' or '&' character is escaped.
    panel->SetPanelText(EscapeHtml(CharReadoutText(code, codePage, items_->HexCodes())));
    panel->SetPictureIndex(8);
    panel->update();
}

void TFontPageActions::ApplyFirstChar(int code)
{
    // Ignored for Unicode fonts, without a current range, or when nothing would change. For a font
    // from 32 to 127, a code of 40 is applied, while 0, 130 and 32 are ignored.
    uint16_t first = 0, last = 0;
    if (!items_ || items_->IsCurrUnicodeFont() || !items_->GetCurrCharRange(first, last) || code < 1 || code > last ||
        code == first)
        return;
    items_->ChangeFirstChar(uint16_t(code));
}

void TFontPageActions::ApplyLastChar(int code)
{
    // Ignored for Unicode fonts, without a current range, or for a code below the first, above
    // 0xFFFF or equal to the current last.
    uint16_t first = 0, last = 0;
    if (!items_ || items_->IsCurrUnicodeFont() || !items_->GetCurrCharRange(first, last) || code < first ||
        code > 0xFFFF || code == last)
        return;
    items_->ChangeLastChar(uint16_t(code));
}

void TFontPageActions::StartCharChanged()
{
    // Ignored while fields are written back, without fonts, or while the spin is blank. The
    // refresh afterwards rewrites the other spin's range from the new range.
    if (fieldsUpdating_ || !HasFonts() || FontStartAOSE->Text().trimmed().isEmpty())
        return;
    ApplyFirstChar(TFontItems::GetCodeSpinEdit(FontStartAOSE));
    UpdateFontFields();
}

void TFontPageActions::EndCharChanged()
{
    if (fieldsUpdating_ || !HasFonts() || FontEndAOSE->Text().trimmed().isEmpty())
        return;
    ApplyLastChar(TFontItems::GetCodeSpinEdit(FontEndAOSE));
    UpdateFontFields();
}

namespace {

// The one byte of the font's code page for a typed character, 0 when the
// character has no exact single-byte form there.
int TypedCode(const QString &text, int codePage)
{
    if (text.isEmpty())
        return 0;
    // Only the first UTF-16 unit counts. A character that does not map back to itself from its
    // byte gives 0, so a typed character never becomes a different one. For example, 'A' in a page
    // that maps it to 0x41 and back gives 65.
    const char16_t typed = text.at(0).unicode();
    if (codePage == 65001)
        return typed;
    const uint8_t byte = UnicodeToCodePageChar(typed, codePage);
    return byte != 0 && CodePageCharToUnicode(byte, codePage) == typed ? byte : 0;
}

} // namespace

void TFontPageActions::StartEditChanged()
{
    // startGuard_ stops a second run while SetText or the refresh below change this field's text
    // again.
    if (startGuard_ || fieldsUpdating_ || !HasFonts() || FontStartAOE->Text().isEmpty())
        return;
    TFlagScope guard(startGuard_);
    const int codePage = items_->IsCurrUnicodeFont() ? 65001 : items_->GetCurrCodePage();
    int code = TypedCode(FontStartAOE->Text(), codePage);
    // An unusable character clears the field and beeps; the restoreOnExit handler refills the
    // field when it is left.
    if (code == 0) {
        FontStartAOE->SetText(QString());
        QApplication::beep();
        return;
    }
    uint16_t first = 0, last = 0;
    items_->GetCurrCharRange(first, last);
    // For a font from 32 to 127, a typed character with code 200 becomes 127, and the first
    // character moves to 127.
    code = std::min<int>(code, last);
    ApplyFirstChar(code);
    UpdateFontFields();
    // Selecting the text lets the next typed character replace this one.
    FontStartAOE->SelectAll();
}

void TFontPageActions::EndEditChanged()
{
    // endGuard_ stops a second run while SetText or the refresh below change this field's text
    // again.
    if (endGuard_ || fieldsUpdating_ || !HasFonts() || FontEndAOE->Text().isEmpty())
        return;
    TFlagScope guard(endGuard_);
    const int codePage = items_->IsCurrUnicodeFont() ? 65001 : items_->GetCurrCodePage();
    int code = TypedCode(FontEndAOE->Text(), codePage);
    if (code == 0) {
        FontEndAOE->SetText(QString());
        QApplication::beep();
        return;
    }
    uint16_t first = 0, last = 0;
    items_->GetCurrCharRange(first, last);
    // The code is raised to the current first code. For a font from 32 to 127, a character with
    // code 20 becomes 32, and the last character moves to 32.
    code = std::max<int>(code, first);
    ApplyLastChar(code);
    UpdateFontFields();
    FontEndAOE->SelectAll();
}

void TFontPageActions::NameChanged()
{
    // nameGuard_ is needed because the SetText below raises OnChange again.
    if (fieldsUpdating_ || nameGuard_ || !HasFonts())
        return;
    TFlagScope guard(nameGuard_);
    // Names are stored in the program's single-byte page, 31 bytes at most.
    const int page = GetAnsiCodePage();
    // The name is converted to the page, cut to 31 bytes, and converted back. Characters the page
    // cannot hold come back changed, and that result is what is stored.
    const QString text = CodePageToUnicode(UnicodeToCodePage(FontNameAOE->Text(), page).left(31), page);
    // The field is rewritten only when the round trip changed the text. The cursor is kept, but
    // not past the new end.
    if (text != FontNameAOE->Text()) {
        const int cursor = FontNameAOE->LineEdit()->cursorPosition();
        FontNameAOE->SetText(text);
        FontNameAOE->LineEdit()->setCursorPosition(std::min<int>(cursor, int(text.size())));
    }
    items_->SetCurrFontName(text);
}

// ------------------------------------------------------------ steps

void RegisterFontPageSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("edit fields"), [](TMForm &form) {
        if (!FontPageActionsOf(form))
            (new TFontPageActions(form))->CreatePage();
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("font list menu"), [](TMForm &form) {
        if (TFontPageActions *page = FontPageActionsOf(form))
            page->CreateFontList();
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("font fields"), [](TMForm &form) {
        if (TFontPageActions *page = FontPageActionsOf(form))
            page->UpdateFontFields();
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("preview frames"), [](TMForm &form) {
        // Settings and number base are read only on the first show, so later shows keep what the
        // user has changed.
        if (TFontPageActions *page = FontPageActionsOf(form); page && form.IsFirstShow()) {
            page->LoadFrameSettings();
            page->LoadNumberBase();
        }
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("font list menu"), [](TMForm &form) {
        // This must come before the font items step, because DestroyFontList still uses items_.
        if (TFontPageActions *page = FontPageActionsOf(form))
            page->DestroyFontList();
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("font items"), [](TMForm &form) {
        if (TFontPageActions *page = FontPageActionsOf(form))
            page->DestroyFontItems();
        return true;
    });
}
