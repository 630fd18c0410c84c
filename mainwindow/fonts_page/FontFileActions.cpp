// The Fonts page's roads by which fonts enter, leave and are renewed: Add
// (by conversion or from font files), Save As, Reload, Refresh with its
// drop-down, the Unicode character filters button, font file drops and the
// font files handed in from outside.
#include "mainwindow/fonts_page/FontPageActions.h"

#include "graphics/preview/PreviewFrame.h"
#include "fonts/convert_model/FontConvertDialog.h"
#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/FontRefreshForm.h"
#include "fonts/font_page/core/FontFileRules.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/dialogs/FileIO.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "document/Project.h"
#include "foundation/UserInteraction.h"
#include "ui/BatchInputGate.h"
#include "ui/MsgBox.h"
#include "ui/kit/Actions.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/Ribbon.h"

#include <QMenu>

namespace {

// A function-local static shared by every TFontPageActions. RegisterConvertDialog fills it, and an
// empty factory means conversion is not available.
TFontPageActions::TConvertDialogFactory &ConvertDialogFactory()
{
    static TFontPageActions::TConvertDialogFactory factory;
    return factory;
}

const QString kAutoCreate = QStringLiteral("Adding a font item needs to create a new project first.");

// The status bar's progress and the hourglass of a batch, undone on every way out.
class TBatchDisplay {
public:
    // With on false it does nothing at all, so batches with and without progress use the same
    // code.
    TBatchDisplay(TMForm &form, bool on) : form_(form), on_(on)
    {
        if (on_)
            SetWaitCursor(true);
    }
    // Resets the cursor and clears the status text however the batch ends, including break and
    // exceptions.
    ~TBatchDisplay()
    {
        if (!on_)
            return;
        SetWaitCursor(false);
        if (form_.StatusBar())
            form_.StatusBar()->ClearStatusText();
    }
    void Progress(const QString &format, int total, int done)
    {
        if (on_ && form_.StatusBar())
            form_.StatusBar()->ShowStatusProgress(format, total, done);
    }
    // Not copyable, so the cursor is reset exactly once.
    TBatchDisplay(const TBatchDisplay &) = delete;
    TBatchDisplay &operator=(const TBatchDisplay &) = delete;

private:
    TMForm &form_;
    bool on_;
};

} // namespace

// Replaces the shared factory. A dialog already created through ConvertDialog is kept.
void TFontPageActions::RegisterConvertDialog(TConvertDialogFactory factory)
{
    ConvertDialogFactory() = std::move(factory);
}

// Created on first use and reused after that; null while no factory is registered.
IFontConvertDialog *TFontPageActions::ConvertDialog()
{
    if (!dialog_ && ConvertDialogFactory())
        dialog_ = ConvertDialogFactory()(form_);
    return dialog_;
}

// ------------------------------------------------------------ building

namespace {

// An action of the main window's list: its name, what it does and when it
// is enabled.
TKitAction *MakeFormAction(TMForm &form, const QString &name, const QString &caption, std::function<void()> execute,
                           std::function<bool()> enabled)
{
    // The action is owned by the form and added to its list. OnUpdate sets the enabled state from
    // the predicate each time it runs.
    auto *a = new TKitAction(caption, &form);
    a->setObjectName(name);
    a->OnExecute = TNotifyEvent([execute = std::move(execute)](QObject *) { execute(); });
    a->OnUpdate = TNotifyEvent([a, enabled = std::move(enabled)](QObject *) { a->setEnabled(enabled()); });
    form.AddAction(a);
    return a;
}

// A button with a menu: split and bound to the action when there is one,
// else a click opens the menu.
void BindMenuButton(TGlowButton *button, TKitAction *action, QMenu *menu)
{
    // With an action the button is split: the main part runs the action and the arrow opens the
    // menu. Without one, the whole button opens the menu.
    if (action)
        button->SetAction(action);
    else
        button->OnClick = TNotifyEvent([button](QObject *) { button->ShowDropDown(); });
    button->SetDropDownMenu(menu);
    button->SetDropDownSplit(action != nullptr);
}

} // namespace

void TFontPageActions::CreateFileControls(TRibbonToolBar *item)
{
    // Read once: whether a factory is registered now decides whether the conversion actions and
    // menu items are created at all. Registering one later adds none of them.
    const bool convertible = bool(ConvertDialogFactory());
    // With no font items at all, this condition counts as free.
    const auto enabledWhenFree = [this] { return !(items_ && items_->IsBusy()); };

    // Add: by conversion (when the dialog exists) or from font files.
    AddFontAPM = new QMenu(&form_);
    AddFontAPM->setObjectName(QStringLiteral("AddFontAPM"));
    if (convertible) {
        // Enabled only on the Fonts page and while the items are not busy.
        AddFontByConvertA = MakeFormAction(
            form_, QStringLiteral("AddFontByConvertA"), QStringLiteral("Add"), [this] { AddFontByConvertAExecute(); },
            [this, enabledWhenFree] { return form_.GetRibbonPageIndex() == RibbonPage::Fonts && enabledWhenFree(); });
        FontConvertMI = AddFontAPM->addAction(QStringLiteral("&By Converting an Installed Font"));
        FontConvertMI->setObjectName(QStringLiteral("FontConvertMI"));
        connect(FontConvertMI, &QAction::triggered, this, [this] { AddFontByConvertAExecute(); });
    }
    FontLoadMI = AddFontAPM->addAction(QStringLiteral("By &Opening a Font File"));
    FontLoadMI->setObjectName(QStringLiteral("FontLoadMI"));
    // Loading from files exists in every case; nullopt passes no list of files.
    connect(FontLoadMI, &QAction::triggered, this, [this] { AddFontFilesToProject(std::nullopt); });
    AddFontAGB = MakeButton(item, "AddFontAGB", QStringLiteral("Add"), false);
    // BindMenuButton splits the Add button only when it gets an action.
    BindMenuButton(AddFontAGB, AddFontByConvertA, AddFontAPM);

    // Save As.
    SaveFontAsA = MakeFormAction(
        form_, QStringLiteral("SaveFontAsA"), QStringLiteral("Save As"), [this] { SaveFontAsAExecute(); },
        [this, enabledWhenFree] { return ProjectOpen() && HasFonts() && enabledWhenFree(); });
    SaveFontAsAGB = MakeButton(item, "SaveFontAsAGB", QStringLiteral("Save As"), false);
    SaveFontAsAGB->SetAction(SaveFontAsA);

    // Reload: by conversion (with the dialog) or from a font file.
    ReloadFontAPM = new QMenu(&form_);
    ReloadFontAPM->setObjectName(QStringLiteral("ReloadFontAPM"));
    if (convertible) {
        // Unlike the other actions, its enabled test is only that the items are free.
        ReloadFontA = MakeFormAction(form_, QStringLiteral("ReloadFont"), QStringLiteral("Reload"),
                                     [this] { ReloadFontByConvert(); }, enabledWhenFree);
        MenuItem9 = ReloadFontAPM->addAction(QStringLiteral("&By Converting an Installed Font"));
        MenuItem9->setObjectName(QStringLiteral("MenuItem9"));
        connect(MenuItem9, &QAction::triggered, this, [this] { ReloadFontByConvert(); });
    }
    MenuItem10 = ReloadFontAPM->addAction(QStringLiteral("By &Opening a Font File"));
    MenuItem10->setObjectName(QStringLiteral("MenuItem10"));
    // Checks the busy state itself, since a menu item has no update handler.
    connect(MenuItem10, &QAction::triggered, this, [this] {
        if (items_ && !items_->IsBusy()) {
            items_->ReloadByLoad();
            UpdateFontFields();
        }
    });
    ReloadFontAGB = MakeButton(item, "ReloadFontAGB", QStringLiteral("Reload"), false);
    BindMenuButton(ReloadFontAGB, ReloadFontA, ReloadFontAPM);

    // Refresh with its drop-down.
    RefreshFontA = MakeFormAction(
        form_, QStringLiteral("RefreshFontA"), QStringLiteral("Refresh"),
        [this] {
            // A click while the refresh drop-down is open does nothing, so the drop-down's own
            // choice decides.
            if (!(FontRefreshTPM && FontRefreshTPM->IsOpen()))
                RefreshFonts(false);
        },
        [this, enabledWhenFree] {
            return ProjectOpen() && HasFonts() && items_ && items_->RefreshableCount() > 0 && enabledWhenFree();
        });
    RefreshFontAGB = MakeButton(item, "RefreshFontAGB", QStringLiteral("Refresh"), false);
    RefreshFontAGB->SetAction(RefreshFontA);
}

// Built once, and only after the Refresh button exists; later calls return at once.
void TFontPageActions::CreateRefreshForm()
{
    if (FontRefreshForm || !RefreshFontAGB)
        return;
    FontRefreshForm = new TFontRefreshForm;
    FontRefreshTPM = new TFormPopup(this);
    FontRefreshTPM->setObjectName(QStringLiteral("FontRefreshTPM"));
    FontRefreshForm->SetPopup(FontRefreshTPM);
    RefreshFontAGB->SetDropDownPopup(FontRefreshTPM);
    // Split while closed. OnPopup turns split off while the form shows, and closing turns it back
    // on.
    RefreshFontAGB->SetDropDownSplit(true);
    FontRefreshTPM->OnPopup = [this](QObject *) {
        // Offered only when the items report a variable count above zero.
        FontRefreshForm->EnableUnicodeUpdate(items_ && items_->VariableCount() > 0);
        FontRefreshForm->FormShow();
        RefreshFontAGB->SetDropDownSplit(false);
    };
    connect(FontRefreshTPM, &TFormPopup::closed, this, [this](bool) {
        RefreshFontAGB->SetDropDownSplit(true);
        RefreshDropDownClosed();
    });
    form_.RegisterDropDown(RefreshFontAGB, FontRefreshTPM, FontRefreshForm, TMForm::ddFontRefresh);
}

void TFontPageActions::RefreshDropDownClosed()
{
    // Choice is read and reset to -1 at once, so a later close without a choice does nothing. 0
    // refreshes, 1 updates, and any other value is ignored.
    const int choice = FontRefreshForm ? FontRefreshForm->Choice : -1;
    if (FontRefreshForm)
        FontRefreshForm->Choice = -1;
    if (choice == 0 || choice == 1)
        RefreshFonts(choice == 1);
}

void TFontPageActions::BindFileRoads()
{
    // The font file dialogs and the drop filter: the program's TFileIO.
    items_->AskFontFiles = [](bool multi) {
        // Without the program's TFileIO no dialog is shown and no files come back.
        TFileIO *io = FileIO();
        if (!io)
            return QStringList();
        // MultiSelect is set only for this dialog and reset afterwards, because the TFileIO is
        // shared.
        io->MultiSelect = multi;
        const QString first = io->OpenDialog(fio_font);
        io->MultiSelect = false;
        if (first.isEmpty())
            return QStringList();
        // A single pick can leave SelectedFiles empty, in which case the first path alone is
        // returned.
        return io->SelectedFiles.isEmpty() ? QStringList{first} : io->SelectedFiles;
    };
    items_->AskSaveFontFile = [](const QString &name, int &filterIndex) {
        TFileIO *io = FileIO();
        if (!io)
            return QString();
        // The page asks its own replace question.
        io->NoOverwritePrompt = true;
        QString path;
        // The catch only restores NoOverwritePrompt and rethrows, so an exception does not leave
        // the shared TFileIO without its prompt.
        try {
            path = io->RunSaveDialog(fio_font, name, filterIndex);
        } catch (...) {
            io->NoOverwritePrompt = false;
            throw;
        }
        io->NoOverwritePrompt = false;
        return path;
    };
    items_->AcceptFontFiles = [](const QStringList &files) {
        // The drop test needs no dialog: without the program's instance a
        // passing one serves.
        std::unique_ptr<TFileIO> own;
        TFileIO *io = FileIO();
        if (!io) {
            own = std::make_unique<TFileIO>();
            io = own.get();
        }
        io->MultiSelect = true;
        const QString first = io->AcceptDroppedFiles(fio_font, files);
        io->MultiSelect = false;
        // An empty or "0" result gives no files. Otherwise the full selected list is returned, not
        // just the first entry.
        return first.isEmpty() || first == QLatin1String("0") ? QStringList() : io->SelectedFiles;
    };

    // Drops on the font list and on the font page.
    for (const auto &[control, name] : {std::pair<QWidget *, const char *>{list_ ? list_->List() : nullptr, "FontListJDF"},
                                        std::pair<QWidget *, const char *>{FontPreviewFrame, "FontJDF"}}) {
        // A missing list or preview frame simply gets no drop target.
        if (!control)
            continue;
        auto *target = new TFileDropTarget(control, dt_fonts);
        target->setObjectName(QString::fromLatin1(name));
        // Drops go through AddFontFilesToProject, with its busy and project checks.
        target->OnDrop = [this](const QStringList &files) { AddFontFilesToProject(files); };
        form_.AddDropTarget(target, false);
    }
    // Font files named on the command line or handed over by the loader.
    form_.RegisterFileOpener(2, [this](const QString &path) { AddFontFilesToProject(QStringList{path}); });
    // The Unicode button is wired only when conversion exists.
    if (ConvertDialogFactory() && UnicodePropertiesAGB)
        connect(UnicodePropertiesAGB, &QAbstractButton::clicked, this, [this] { UnicodePropertiesAGBClick(); });
    // Comes last because it needs the Refresh button built above.
    CreateRefreshForm();
}

void TFontPageActions::FontProcessing(bool on)
{
    // While a font operation runs nothing may start another one, and the
    // window may not close: that would free the font page under it.
    if (on == fontBusy_)
        return;
    // Calls that repeat the current state return early, so BeginBusy and EndBusy stay paired and
    // the saved enabled state is never overwritten with the disabled one.
    fontBusy_ = on;
    if (on) {
        controlsWereEnabled_ = form_.ControlsEnabled();
        form_.BeginBusy();
        form_.SetControlsEnabled(false);
    } else {
        form_.EndBusy();
        // Restores the enabled state from before, rather than simply enabling.
        form_.SetControlsEnabled(controlsWereEnabled_);
    }
}

// ------------------------------------------------------------ adding

void TFontPageActions::AddFontFilesToProject(const std::optional<QStringList> &files)
{
    // Busy items, or a declined project creation, end the road without a message.
    if (!items_ || items_->IsBusy())
        return;
    // The Fonts page is shown before the project question.
    form_.SetActiveRibbonPage(RibbonPage::Fonts);
    TProjectActions *project = form_.ProjectActions();
    if (!project || !project->AskAutoCreateProject(kAutoCreate))
        return;
    // Runs only once a project exists, whether it was already open or created just now.
    items_->AddFontFiles(files);
    if (form_.StatusBar())
        form_.StatusBar()->ClearStatusText();
    UpdateFontFields();
}

void TFontPageActions::AddFontByConvertAExecute()
{
    IFontConvertDialog *dialog = ConvertDialog();
    if (!dialog || !items_ || items_->IsBusy())
        return;
    form_.SetActiveRibbonPage(RibbonPage::Fonts);
    TProjectActions *project = form_.ProjectActions();
    if (!project || !project->AskAutoCreateProject(kAutoCreate))
        return;
    // Settings are unlocked here; RunUnicodeUpdate locks them instead.
    dialog->Init();
    dialog->LockFontSettings(false);
    // A cancelled dialog adds nothing.
    if (!dialog->Execute())
        return;
    items_->AddFontByConvert(dialog->GetFont(), dialog->GetCodePage(), dialog->GetStartChar(), dialog->GetEndChar(),
                             dialog->GetCharFilters(), dialog->GetBitsPerPixel(), dialog->GetAntiAliasMode());
    UpdateFontFields();
}

void TFontPageActions::ReloadFontByConvert()
{
    IFontConvertDialog *dialog = ConvertDialog();
    // Needs a valid current font. The dialog starts from that font's settings when it has a font
    // spec.
    if (!dialog || !items_ || items_->IsBusy() || !HasFonts() || !items_->IsValidFont(items_->GetItemIndex()))
        return;
    dialog->Init();
    dialog->LockFontSettings(false);
    if (const std::optional<TFontSpec> font = items_->GetCurrFont()) {
        dialog->SetFont(*font);
        dialog->SetBitsPerPixel(items_->GetCurrBitsPerPixel());
        dialog->SetAntiAliasMode(items_->GetCurrAntiAliasMode());
        dialog->SetStartChar(items_->GetCurrFirstChar());
        dialog->SetEndChar(items_->GetCurrLastChar());
    }
    // A Unicode font presets code page 65001; any other font presets its own stored code page.
    dialog->SetCodePage(uint32_t(items_->IsCurrUnicodeFont() ? 65001 : items_->GetCurrCodePage()));
    if (!dialog->Execute())
        return;
    items_->ReloadByConvert(dialog->GetFont(), dialog->GetCodePage(), dialog->GetStartChar(), dialog->GetEndChar(),
                            dialog->GetCharFilters(), true, dialog->GetBitsPerPixel(), dialog->GetAntiAliasMode());
    UpdateFontFields();
}

// ------------------------------------------------------------ Unicode update

bool TFontPageActions::UpdateUnicodeFont(bool showDialog, bool addAndDelete, bool singleFont)
{
    // The fields are updated even when the update did not happen.
    const bool done = RunUnicodeUpdate(showDialog, addAndDelete, singleFont);
    UpdateFontFields();
    return done;
}

bool TFontPageActions::RunUnicodeUpdate(bool showDialog, bool addAndDelete, bool singleFont)
{
    IFontConvertDialog *dialog = ConvertDialog();
    if (!dialog || !items_ || !items_->IsValidFont(items_->GetItemIndex()))
        return false;
    dialog->Init();
    dialog->SetCharFilters(items_->GetCurrCharFilters());
    dialog->SetCodePage(uint32_t(items_->GetCurrCodePage()));
    const std::optional<TFontSpec> font = items_->GetCurrFont();
    // A valid font item without a font spec counts as an internal error and throws.
    if (!font)
        throw std::runtime_error("Fonts->GetCurrFont() - font is NULL");
    dialog->SetFont(*font);
    dialog->LockFontSettings(true);
    dialog->SetBitsPerPixel(items_->GetCurrBitsPerPixel());
    dialog->SetAntiAliasMode(items_->GetCurrAntiAliasMode());
    // With the dialog, the user can cancel; without it, the filters are read again without asking.
    if (showDialog) {
        if (!dialog->Execute())
            return false;
    } else if (!dialog->RefreshFilters(true)) {
        // A filter's source could not be read again: the font is not
        // updated from stale ranges (the dialog said why).
        return false;
    }
    items_->UpdateUnicodeCharSet(dialog->GetFont(), addAndDelete, dialog->GetCodePage(), dialog->GetStartChar(),
                                 dialog->GetEndChar(), dialog->GetCharFilters(), !singleFont,
                                 dialog->GetBitsPerPixel(), dialog->GetAntiAliasMode());
    return true;
}

void TFontPageActions::UnicodePropertiesAGBClick()
{
    // The button shows the dialog, with add and delete on, for the single current font.
    if (items_ && !items_->IsBusy())
        UpdateUnicodeFont(true, true, true);
}

// ------------------------------------------------------------ batches

QList<int> TFontPageActions::TaggedFonts() const
{
    // Empty when the list is not in tag mode, so callers fall back to the current item.
    QList<int> tagged;
    if (!list_ || !list_->TagMode)
        return tagged;
    for (int i = 0; i < list_->GetCount(); ++i)
        if (list_->IsTagged(i))
            tagged << i;
    return tagged;
}

void TFontPageActions::SaveFontAsAExecute()
{
    if (!items_ || items_->IsBusy() || !HasFonts())
        return;
    // With no tags, only the current item is exported to a file.
    const QList<int> tagged = TaggedFonts();
    if (tagged.isEmpty()) {
        const int index = items_->GetItemIndex();
        if (index < 0)
            return;
        int remembered = 0;
        items_->ExportFontToFile(items_->DefaultExportName(index), index, &remembered, false, false);
        return;
    }
    bool toFolder = false;
    QString folder;
    // With no MultipleExport handler the batch goes to files one at a time, since toFolder stays
    // false.
    if (MultipleExport && !MultipleExport(1, int(tagged.size()), toFolder, folder))
        return;
    // EndOfSelection runs on every way out of the loop, including break and exceptions.
    struct TEndRule {
        TMultiSelectControl *control;
        ~TEndRule()
        {
            if (control)
                control->EndOfSelection();
        }
    } endRule{multiSelect_.get()};
    // Progress and the hourglass are shown only for a folder export.
    TBatchDisplay display(form_, toFolder);
    // With 5 tagged fonts, progress starts at 0, then shows 1 to 4 after each font except the
    // last.
    display.Progress(QStringLiteral(" of %d fonts processed"), int(tagged.size()), 0);
    int remembered = 0;
    bool escape = false;
    for (int k = 0; k < tagged.size(); ++k) {
        const int index = tagged[k];
        const bool more = k + 1 < tagged.size();
        items_->SelectFontItem(list_.get(), index);
        // Folder exports let events through between fonts, and a true result from the gate ends
        // the batch.
        if (toFolder && TBatchInputGate::ProcessEventsGated(escape))
            break;
        const QString name = items_->DefaultExportName(index);
        const int result = toFolder ? items_->ExportFontsToFolder(name, index, &remembered, more, folder)
                                    : items_->ExportFontToFile(name, index, &remembered, more, true);
        // IDYES untags the font and IDCANCEL stops the batch; any other result leaves the tag in
        // place.
        if (result == IDYES)
            list_->SetTag(index, false);
        if (result == IDCANCEL)
            break;
        if (more)
            display.Progress(QStringLiteral(" of %d fonts processed"), int(tagged.size()), k + 1);
    }
}

void TFontPageActions::RefreshFonts(bool update)
{
    if (!items_ || items_->IsBusy() || !HasFonts())
        return;
    // Counted first, so the counts read below are current.
    items_->CountRefreshable();
    const int variable = items_->VariableCount();
    const int refreshable = items_->RefreshableCount();
    const QList<int> tagged = TaggedFonts();
    // A Unicode font built from filters goes the update road.
    const auto isUnicodeWithFilters = [this](int index) { return items_->HasCharFilters(unsigned(index)); };
    // For a single font: a Unicode font with filters goes the update road, with a question first
    // when its filters are variable. Other fonts are refreshed only when this is not an update.
    if (tagged.isEmpty()) {
        const int index = items_->GetItemIndex();
        if (!items_->HasFontInfo(index))
            return;
        if (isUnicodeWithFilters(index)) {
            if (items_->HasVariableFilters(unsigned(index))) {
                const int answer = ShowMsgBox(VariableFilterUpdateText(), MB_OKCANCEL | MB_ICONASTERISK | MB_DEFBUTTON2,
                                              QStringLiteral("VariableFilterUpdate"));
                // Goes on when the answer is OK or when the box was not shown.
                if (answer != IDOK && answer != ID_NOTSHOWN)
                    return;
            }
            UpdateUnicodeFont(false, update, true);
        } else if (!update) {
            items_->RefreshFont();
            UpdateFontFields();
        }
        return;
    }
    // handled comes from the items' counts, not from how many fonts are tagged; it sizes both the
    // question and the progress.
    const int handled = update ? variable : refreshable;
    if (ShowMsgBox(RefreshBatchQuestion(update, handled, int(tagged.size()), variable),
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    struct TEndRule {
        TMultiSelectControl *control;
        ~TEndRule()
        {
            if (control)
                control->EndOfSelection();
        }
    } endRule{multiSelect_.get()};
    // Progress is shown only when at least 2 fonts are handled.
    TBatchDisplay display(form_, handled >= 2);
    const QString format = update ? QStringLiteral(" of %d fonts updated") : QStringLiteral(" of %d fonts refreshed");
    display.Progress(format, handled, 0);
    int done = 0;
    bool escape = false;
    for (int k = 0; k < tagged.size(); ++k) {
        // Events pass between fonts, but not before the first one.
        if (k > 0 && TBatchInputGate::ProcessEventsGated(escape))
            break;
        const int index = tagged[k];
        if (!items_->HasFontInfo(index))
            continue;
        const bool unicode = isUnicodeWithFilters(index);
        // An update skips fonts without filters. A refresh takes both kinds: fonts with filters
        // are updated and the rest refreshed.
        if (update && !unicode)
            continue;
        items_->SelectFontItem(list_.get(), index);
        if (unicode) {
            // A failed update keeps its tag and is not counted.
            if (!RunUnicodeUpdate(false, update, false))
                continue;
        } else {
            items_->RefreshFont();
        }
        // Untagged only after it succeeds, so whatever is still tagged after a break is exactly
        // what is left to do.
        list_->SetTag(index, false);
        display.Progress(format, handled, ++done);
    }
    UpdateFontFields();
}
