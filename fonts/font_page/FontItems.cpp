// The font page controller: construction, the list and its index field,
// selection, clearing and reloading, list entries, reordering and
// deleting, source checks and the current-font queries.
#include "fonts/font_page/FontItems.h"

#include "graphics/preview/PreviewFrame.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "fonts/font_page/core/FontReorder.h"
#include "fonts/font_page/core/FontSources.h"
#include "foundation/Characters.h"
#include "graphics/draw/Draw.h"
#include "platform/CodePages.h"
#include "project/EEProm.h"
#include "ui/MsgBox.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/SpinEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QTimer>
#include <QUndoStack>

namespace {

// The hourglass while fonts are moved or removed, undone on every path.
class THourglassScope {
public:
    THourglassScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglassScope() { QApplication::restoreOverrideCursor(); }
    THourglassScope(const THourglassScope &) = delete;
    THourglassScope &operator=(const THourglassScope &) = delete;
};

// Puts the list into its updating mode for the scope's lifetime. The destructor ends it, so early
// returns and exceptions inside a batch still end it, and a null list is accepted.
class TListBatch {
public:
    explicit TListBatch(TCommonAdvPolyMenu *list) : list_(list)
    {
        if (list_)
            list_->SetUpdating(true);
    }
    ~TListBatch()
    {
        if (list_)
            list_->SetUpdating(false);
    }
    TListBatch(const TListBatch &) = delete;
    TListBatch &operator=(const TListBatch &) = delete;

private:
    TCommonAdvPolyMenu *list_;
};

} // namespace

// fonts points at the project's font vector, so the list, the converter's project and this object
// work on the same records. The converter is created before Wire and the undo wiring so that they
// find it in place.
TFontItems::TFontItems(QDockWidget *editPanel, QDockWidget *previewPanel, QDockWidget *listPanel,
                       TPreviewFrame *editFrame, TPreviewFrame *previewFrame, TCommonAdvPolyMenu *list,
                       TKitSpinEdit *indexEdit, TEEProm &project, TDraw &draw, const TCharEditorControls &controls,
                       TEditFields *fields)
    : edit_frame(editFrame), preview_frame(previewFrame), list(list), index_edit(indexEdit), list_panel(listPanel),
      edit_panel(editPanel), preview_panel(previewPanel), project_(project), draw_(draw), controls_(controls),
      fields_(fields), fonts(&project.fonts)
{
    converter = std::make_unique<TFontConvert>(project, backup_fonts, draw);
    // The timers have no parent; the destructor deletes them itself.
    preview_refresh_timer = new QTimer();
    preview_refresh_timer->setSingleShot(true);
    QObject::connect(preview_refresh_timer, &QTimer::timeout, [this] { PreviewRefreshTimer(); });
    processing_timer = new QTimer();
    processing_timer->setSingleShot(true);
    QObject::connect(processing_timer, &QTimer::timeout, [this] { ProcessingTimer(); });
    Wire();
    WireUndo();
    ResetDrawState();
}

// Every callback that Wire set is cleared, so the list, the index field and the frames stop
// calling into this object once it is gone.
TFontItems::~TFontItems()
{
    delete preview_refresh_timer;
    delete processing_timer;
    if (list) {
        list->OnItemSelected = nullptr;
        list->OnItemMoved = nullptr;
        list->OnDeleteKey = nullptr;
    }
    if (index_edit)
        index_edit->OnChange = nullptr;
    // A frame that no longer exists comes back as null and is skipped.
    for (TPreviewFrame *frame : {edit_frame.data(), preview_frame.data()})
        if (frame) {
            frame->OnDisplayMouseDown = nullptr;
            frame->OnDisplayMouseMove = nullptr;
            frame->OnDisplayMouseMoveButtons = nullptr;
            frame->OnPageChange = nullptr;
            frame->OnCopy = frame->OnCutChar = frame->OnPasteChar = nullptr;
            frame->OnForegroundColorChange = frame->OnBackgroundColorChange = nullptr;
            // The page image is ours and goes with us.
            if (frame->SourceImage() == &preview_image)
                frame->SetSourceImage(nullptr);
        }
}

void TFontItems::Wire()
{
    if (list) {
        list->OnItemSelected = [this](TCommonAdvPolyMenu *l, int index) { SelectFontItem(l, index); };
        list->OnItemMoved = [this](TCommonAdvPolyMenu *l, int from, int to, bool &allow) {
            ReorderFonts(l, from, &allow, to);
        };
        list->OnDeleteKey = [this](TCommonAdvPolyMenu *l) { DeleteFonts(l); };
    }
    if (index_edit) {
        index_edit->OnChange = TNotifyEvent([this](QObject *sender) { IndexSpinEditChange(sender); });
        if (fields_)
            fields_->AddField(index_edit, &updating, true);
    }
    if (preview_frame) {
        // The frame shows the page image itself; a press outside the page
        // is not reported, a move outside it comes as (-1, -1).
        preview_frame->SetSourceImage(&preview_image);
        preview_frame->OnDisplayMouseDown = [this](Qt::MouseButton button, int x, int y, Qt::KeyboardModifiers) {
            PreviewClick(button, x, y);
        };
        preview_frame->OnDisplayMouseMove = [this](Qt::KeyboardModifiers, int x, int y) { PreviewMouseMove(x, y); };
        // page_guard is set while Clear resets the page, so that reset does not run PageChange.
        preview_frame->OnPageChange = [this](QObject *, int page) {
            if (!page_guard)
                PageChange(page);
        };
        preview_frame->OnForegroundColorChange = [this](QObject *) { PreviewColorsChanged(); };
        preview_frame->OnBackgroundColorChange = [this](QObject *) { PreviewColorsChanged(); };
    }
    if (edit_frame) {
        edit_frame->OnDisplayMouseDown = [this](Qt::MouseButton button, int x, int y, Qt::KeyboardModifiers) {
            EditMouseDown(button, x, y);
        };
        // The buttons and Ctrl as the event carried them.
        edit_frame->OnDisplayMouseMoveButtons = [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, int x,
                                                       int y) { EditMouseMove(buttons, mods, x, y); };
        edit_frame->OnCopy = [this](QObject *) { CopyCharToClipboard(); };
        edit_frame->OnCutChar = [this](QObject *) { CutChar(); };
        edit_frame->OnPasteChar = [this](QObject *) { PasteChar(); };
        edit_frame->OnForegroundColorChange = [this](QObject *) { EditorColorsChanged(); };
        edit_frame->OnBackgroundColorChange = [this](QObject *) { EditorColorsChanged(); };
    }
    const TCharEditorControls &c = controls_;
    if (c.CurrCharAOE) {
        c.CurrCharAOE->OnChange = TNotifyEvent([this](QObject *s) { CharEditChange(s); });
        c.CurrCharAOE->OnExit = TNotifyEvent([this](QObject *s) { CharEditExit(s); });
    }
    if (c.CurrCharAOSE) {
        c.CurrCharAOSE->OnChange = TNotifyEvent([this](QObject *s) { CharSpinChange(s); });
        c.CurrCharAOSE->OnDownClick = TNotifyEvent([this](QObject *s) { CharSpinDownClick(s); });
        if (fields_)
            fields_->AddField(c.CurrCharAOSE, &editing, true);
    }
    if (c.CharWidthAOSE) {
        c.CharWidthAOSE->OnChange = TNotifyEvent([this](QObject *s) { CharWidthChange(s); });
        if (fields_)
            fields_->AddField(c.CharWidthAOSE, &editing, true);
    }
    // Only existing buttons are connected. The button is the context object, so the connection
    // goes away with the button.
    const auto click = [](QAbstractButton *button, std::function<void()> fn) {
        if (button)
            QObject::connect(button, &QAbstractButton::clicked, button, [fn = std::move(fn)] { fn(); });
    };
    click(c.EraseCurrCharAGB, [this] { EraseCurrChar(); });
    click(c.RestoreCurrCharAGB, [this] { RestoreCurrChar(); });
    click(c.LoadCurrCharAGB, [this] { LoadCharBitmap(); });
    click(c.SaveCurrCharAGB, [this] { SaveCharBitmap(); });
    click(c.ShiftUpCurrCharAGB, [this] { ShiftUpCurrChar(); });
    click(c.ShiftDownCurrCharAGB, [this] { ShiftDownCurrChar(); });
    click(c.ShiftLeftCurrCharAGB, [this] { ShiftLeftCurrChar(); });
    click(c.ShiftRightCurrCharAGB, [this] { ShiftRightCurrChar(); });
    click(c.CenterCurrCharAGB, [this] { CenterCurrChar(); });
    click(c.AutoWidthCurrCharAGB, [this] { AutoWidthCurrChar(); });
}

// ------------------------------------------------------------ selection

int TFontItems::GetCount() const { return list ? list->GetCount() : 0; }

// Without a list nothing is selected, so the result is -1.
int TFontItems::GetItemIndex() const { return list ? list->GetSelectedIndex() : -1; }

int TFontItems::SelectedIndex() const { return GetItemIndex(); }

void TFontItems::SetItemIndex(int index)
{
    if (!list)
        return;
    // With updating set, the selection callback only updates the index field and does not load the
    // font again.
    TFlag guard(updating);
    list->SelectItem(index, false);
}

const unifont_t *TFontItems::CurrFontRecord() const
{
    const int n = SelectedIndex();
    // Null when nothing is selected or the index lies past the font records.
    return n >= 0 && size_t(n) < fonts->size() ? &(*fonts)[size_t(n)] : nullptr;
}

// The index field always follows the list. The font is shown only when the selection came from the
// user, and under updating, so selections made while it is shown do not come back here. The
// refresh counts are then taken for the new selection.
void TFontItems::SelectFontItem(TCommonAdvPolyMenu *, int index)
{
    if (index_edit) {
        TFlag guard(updating);
        index_edit->SetValue(index);
    }
    if (updating)
        return;
    {
        TFlag guard(updating);
        ShowFont(index);
    }
    CountRefreshable();
}

// Before anything is drawn, the current character is moved into the font's range: 0 first becomes
// 65, then a range 0x100..0x1FF moves it to 0x100, while a range 0x20..0x7E keeps 65.
void TFontItems::ShowFont(int index)
{
    ClearUndo();
    if (curr_char == 0)
        SetCurrChar(65);
    uint16_t first = 0, last = 0;
    // When the range cannot be read, the font is not shown and only the undo history has been
    // cleared.
    if (!GetCharRange(index, first, last))
        return;
    if (curr_char < first)
        SetCurrChar(first);
    else if (curr_char > last)
        SetCurrChar(last);
    char_rects.clear();
    {
        TFlag guard(editing);
        // The list is set to this font without going through SelectFontItem again.
        if (list && list->GetSelectedIndex() != index) {
            TFlag select(updating);
            list->SelectItem(index, false);
        }
        // The converter switches fonts with editing set, the flag the character fields were
        // registered with.
        converter->SelectFont(index);
    }
    UpdateEditorControls();
    UpdatePages(true);
    SetEditorLevels(index);
    SetEditorChar(curr_char);
    FitPreviewImage();
    SelectChar(curr_char);
    if (OnItemChange)
        OnItemChange(index);
}

// Programmatic changes and blank text are ignored. With no fonts the field is forced to 0.
// Otherwise the typed value is kept within 0 and the lower of the last font index and the field's
// maximum: with 5 fonts, 9 becomes 4. The text compare also rewrites forms like "07" as "7".
void TFontItems::IndexSpinEditChange(QObject *)
{
    if (index_guard || updating || !index_edit)
        return;
    TFlag guard(index_guard);
    if (index_edit->Text().trimmed().isEmpty())
        return;
    if (GetCount() == 0) {
        index_edit->SetValue(0);
        return;
    }
    const int typed = index_edit->Value();
    const int value = std::clamp(typed, 0, std::max(0, std::min(index_edit->MaxValue(), GetCount() - 1)));
    if (value != typed || index_edit->Text() != QString::number(value))
        index_edit->SetValue(value);
    TFlag busyList(updating);
    ShowFont(value);
}

QString TFontItems::GetItemText(int index) const { return GetFontText(index, false); }

QString TFontItems::GetCurrItemText() const { return GetItemText(SelectedIndex()); }

void TFontItems::SetFontName(int index, const QString &name)
{
    // Out-of-range or invalid indices change nothing and do not mark the project modified.
    if (index < 0 || index >= GetCount() || !IsValidFont(index))
        return;
    converter->SetFontName(index, name);
    RefreshItem(index);
    SetModified();
}

void TFontItems::SetCurrFontName(const QString &name) { SetFontName(SelectedIndex(), name); }

bool TFontItems::IsValidFont(int index) const { return converter->IsValidFont(index); }

// Negative indices are rejected before the converter is asked.
bool TFontItems::IsUnicodeFont(int index) const { return index >= 0 && IsValidFont(index) && converter->IsUnicode(index); }

bool TFontItems::IsCurrUnicodeFont() const { return IsUnicodeFont(SelectedIndex()); }

bool TFontItems::HasCharFilters(unsigned index) const
{
    // Indices above INT32_MAX are refused so the int casts below are exact. Character filters also
    // need valid font info, an available source file and an installed face.
    if (index > unsigned(INT32_MAX) || !IsUnicodeFont(int(index)))
        return false;
    const unifont_t &f = (*fonts)[index];
    return f.info.valid() && IsSourceAvailable(int(index)) && IsFaceNameInstalled(f.info.face_name());
}

bool TFontItems::HasVariableFilters(unsigned index) const
{
    // The filters are read only after HasCharFilters has accepted the index.
    return HasCharFilters(index) && HasVariableFilter((*fonts)[index].filters);
}

bool TFontItems::IsSourceAvailable(int index) const
{
    // A font not yet checked counts as available; CheckFontSource decides.
    return index >= 0 && (size_t(index) >= source_available.size() || source_available[size_t(index)]);
}

// Indices outside the records are ignored. The flags grow with true, so fonts that were never
// checked stay available.
void TFontItems::SetSourceAvailable(int index, bool available)
{
    if (index < 0 || size_t(index) >= fonts->size())
        return;
    if (source_available.size() < fonts->size())
        source_available.resize(fonts->size(), true);
    source_available[size_t(index)] = available;
}

// Without GetProjectPaths the check gets empty paths. The result is stored, so later availability
// queries use it.
bool TFontItems::CheckFontSource(int index)
{
    if (!IsValidFont(index))
        return false;
    unifont_t &f = (*fonts)[size_t(index)];
    if (!f.info.valid())
        return false;
    QString fileName, savedPath;
    if (GetProjectPaths)
        GetProjectPaths(fileName, savedPath);
    const TSourceCheck check = CheckSource(f.info, fileName, savedPath);
    if (check.pathCorrected) {
        // The font file moved with the project: the corrected place is
        // written on purpose, in both records of the font.
        f.info.set_source_path(check.storedPath);
        if (size_t(index) < backup_fonts.size())
            backup_fonts[size_t(index)].info.set_source_path(check.storedPath);
    }
    SetSourceAvailable(index, check.available);
    return check.available;
}

void TFontItems::CheckAllFontSources()
{
    // Every entry counted by the list is checked, in list order.
    for (int i = 0; i < GetCount(); ++i)
        CheckFontSource(i);
}

// Empties the list and shows its empty text, disables the character controls, empties both frames
// and returns the page bar to one page.
void TFontItems::Clear()
{
    ClearUndo();
    if (list) {
        TFlag guard(updating);
        list->Clear(false);
        list->ShowEmptyText();
    }
    UpdateCaption();
    UpdateIndexSpinEdit();
    EnableCurrCharEdit(false);
    EnableCharWidthEdit(false);
    EnableCharButtons(false);
    for (TPreviewFrame *frame : {edit_frame.data(), preview_frame.data()})
        if (frame)
            frame->SetEmpty(true);
    if (preview_frame) {
        TFlag guard(page_guard);
        preview_frame->SetPage(0);
        preview_frame->SetLastPage(0);
    }
    if (OnItemChange)
        OnItemChange(0);
}

// One entry is added per font record within one list batch. The system and startup font entries
// are refreshed again to get their role colour and caption. backup_fonts becomes a copy of the
// records, and every source counts as available until checked.
void TFontItems::FillList()
{
    {
        TFlag guard(updating);
        TListBatch batch(list);
        for (int i = 0; i < int(fonts->size()); ++i)
            AddListEntry(i);
        RefreshItem(int(GetSystemFontIndex(project_.setup)));
        RefreshItem(int(GetStartupFontIndex(project_.setup)));
        UpdateCaption();
        UpdateIndexSpinEdit();
        backup_fonts = *fonts;
        source_available.assign(fonts->size(), true);
    }
    CountRefreshable();
}

// Sources are checked only after the first font is shown. Because the check can change
// availability, the refresh counts are taken again.
void TFontItems::Reload()
{
    FillList();
    if (GetCount() == 0)
        return;
    ShowFont(0);
    CheckAllFontSources();
    CountRefreshable();
    if (OnItemChange)
        OnItemChange(0);
}

void TFontItems::RefreshItem(int index)
{
    // Invalid or out-of-range indices are skipped.
    if (!list || index < 0 || index >= GetCount() || !IsValidFont(index))
        return;
    list->SetItemColor(index, FontRoleColour(index, project_.setup));
    list->SetItemCaption(index, GetFontText(index, true));
    list->SetItemDescription(index, GetFontDescription(index));
    // Each refresh tells the project its data changed and updates the editor controls.
    project_.DataChanged();
    UpdateEditorControls();
}

void TFontItems::RefreshCharEditor()
{
    const int n = SelectedIndex();
    if (n < 0 || !IsValidFont(n))
        return;
    FitPreviewImage();
    UpdatePages(true);
    ShowPageOfChar(curr_char);
    SelectChar(curr_char);
}

void TFontItems::UpdateCaption()
{
    if (list_panel)
        list_panel->setWindowTitle(FontListCaption(GetCount()));
}

void TFontItems::UpdateIndexSpinEdit()
{
    if (!index_edit)
        return;
    TFlag guard(updating);
    const int n = GetCount();
    // The range is 0..n-1, and only 0 when the list is empty, which also disables the field. The
    // value always goes back to 0.
    index_edit->SetRange(0, std::max(0, n - 1));
    index_edit->SetValue(0);
    index_edit->setEnabled(n > 0);
}

void TFontItems::SetModified() { project_.SetModified(true); }

bool TFontItems::GetCharRange(int index, uint16_t &first, uint16_t &last) const
{
    return converter->GetCharRange(index, first, last);
}

bool TFontItems::GetCurrCharRange(uint16_t &first, uint16_t &last) const
{
    // With no fonts both outputs are 0 and the result is false.
    first = last = 0;
    if (GetCount() == 0)
        return false;
    return GetCharRange(SelectedIndex(), first, last);
}

void TFontItems::SetCurrChar(uint16_t code)
{
    curr_char = code;
    // The converter keeps its own copy of the current code, so both are set together.
    converter->CurrCharCode = code;
}

uint16_t TFontItems::ToUnicodeChar(uint16_t code) const
{
    if (IsCurrUnicodeFont())
        return code;
    // In a non-Unicode font a code is mapped through the current code page. Codes above 0xFF give
    // 0.
    return code <= 0xFF ? CodePageCharToUnicode(uint8_t(code), GetCurrCodePage()) : 0;
}

uint16_t TFontItems::GetCharWidth(int index, uint16_t code) const { return converter->GetCharWidth(index, code); }


// An empty name counts as not installed without asking IsFaceInstalled.
bool TFontItems::IsFaceNameInstalled(const QString &name) { return !name.isEmpty() && IsFaceInstalled(name); }

// ------------------------------------------------------------ list entries

void TFontItems::AddListEntry(int index)
{
    if (!list || !IsValidFont(index))
        return;
    // The converter is switched to this font to build its picture and stays on it afterwards.
    converter->SelectFont(index);
    const std::optional<QImage> picture = MakeItemPicture(index);
    const int added = list->AddItem(picture ? &*picture : nullptr, GetFontText(index, true), GetFontDescription(index), index);
    // The role colour is set only when AddItem returned a valid entry index.
    if (added >= 0)
        list->SetItemColor(added, FontRoleColour(index, project_.setup));
}

void TFontItems::UpdateItemPicture(int index)
{
    if (!list || index < 0 || index >= GetCount())
        return;
    const std::optional<QImage> picture = MakeItemPicture(index);
    // When no picture can be made, the entry keeps its old one.
    if (picture)
        list->UpdateItemImage(index, &*picture);
}

std::optional<QImage> TFontItems::MakeItemPicture(int index)
{
    if (!IsValidFont(index))
        return std::nullopt;
    return ::MakeItemPicture(draw_, (*fonts)[size_t(index)], converter->GetCharString(index));
}

QString TFontItems::GetFontText(int index, bool withNoName) const
{
    if (!IsValidFont(index))
        return QString();
    return FontCaptionText(converter->GetFontName(index), withNoName);
}

QString TFontItems::GetFontDescription(int index) const
{
    if (!IsValidFont(index))
        return QString();
    const unifont_t &f = (*fonts)[size_t(index)];
    return FontDescription(f, converter->GetCharCount(index), project_.GetFontSize(f, true));
}

// ------------------------------------------------------------ reordering and deleting

void TFontItems::ReorderFonts(TCommonAdvPolyMenu *, int from, bool *accept, int to)
{
    if (to == from)
        return;
    // A refused confirmation tells the list not to take the move.
    if (ConfirmMoveItem(QStringLiteral("font")) != IDYES) {
        if (accept)
            *accept = false;
        return;
    }
    THourglassScope hourglass;
    // The backup records and the flags are first brought to the length of the records, so the move
    // and the flag reorder below line up.
    if (backup_fonts.size() != fonts->size())
        backup_fonts.resize(fonts->size());
    if (source_available.size() < fonts->size())
        source_available.resize(fonts->size(), true);
    // The flags are reordered on a copy, so a failed move leaves source_available unchanged.
    std::vector<bool> available = source_available;
    if (!MoveFontRecord(*fonts, backup_fonts, project_.setup, from, to)) {
        if (accept)
            *accept = false;
        return;
    }
    {
        // The flag moves with its font: [a,b,c,d,e] moving 1 to 3 becomes [a,c,d,e] and then
        // [a,c,d,b,e]. A target past the end appends the flag.
        const bool moved = available[size_t(from)];
        available.erase(available.begin() + from);
        available.insert(size_t(to) < available.size() ? available.begin() + to : available.end(), moved);
        source_available = available;
    }
    {
        TFlag guard(updating);
        TListBatch batch(list);
        if (list) {
            // Renumbering and selecting happen under updating, so the font is shown only by the
            // SelectFontItem call further down.
            list->RenumberItems();
            list->SelectItem(std::min(to, GetCount() - 1), false);
        }
    }
    // Colours follow the roles' new indices.
    for (int i = 0; i < GetCount(); ++i)
        if (list)
            list->SetItemColor(i, FontRoleColour(i, project_.setup));
    SetModified();
    if (OnItemChange)
        OnItemChange(0);
    // The target is limited to the last font in case the list shrank.
    SelectFontItem(list, std::min(to, GetCount() - 1));
    CountRefreshable();
}

void TFontItems::DeleteFonts(TCommonAdvPolyMenu *)
{
    if (!list)
        return;
    // n is the selection to return to once the fonts are removed.
    int n = list->GetSelectedIndex();
    std::unique_ptr<THourglassScope> hourglass;
    if (list->TagMode && list->GetTaggedCount() > 0) {
        if (ConfirmRemoveSelectedItems(QStringLiteral("font"), list->GetTaggedCount()) != IDYES)
            return;
        TListBatch batch(list);
        TFlag guard(updating);
        hourglass = std::make_unique<THourglassScope>();
        list->SelectItem(0, false);
        // Entries are removed front to back, so the selection moves down
        // by one for every removed entry at or above it.
        const TTaggedVisit removeOne = [this, &n](int j) {
            const int before = GetCount();
            RemoveFontItem(j);
            if (GetCount() < before && n >= j)
                --n;
            return true;
        };
        if (VisitTagged) {
            VisitTagged(removeOne);
        } else {
            // After a removal the next entry slides into j, so j advances only when nothing was
            // removed. A tagged entry that could not be removed loses its tag so the loop moves
            // past it.
            for (int j = 0; j < list->GetCount();) {
                const bool tagged = list->IsTagged(j);
                const int before = list->GetCount();
                if (tagged)
                    removeOne(j);
                if (list->GetCount() == before) {
                    if (tagged)
                        list->SetTag(j, false);
                    ++j;
                }
            }
            list->TagMode = false;
        }
    } else {
        if (n < 0)
            return;
        const int answer = ConfirmRemoveItem(QStringLiteral("font"));
        // The delete also goes ahead when the confirmation was not shown (ID_NOTSHOWN).
        if (answer != IDYES && answer != ID_NOTSHOWN)
            return;
        TFlag guard(updating);
        hourglass = std::make_unique<THourglassScope>();
        RemoveFontItem(n);
        // After a single delete the font before it is selected, and -1 becomes 0 just below.
        --n;
    }
    n = std::max(n, 0);
    {
        TFlag guard(updating);
        list->SelectItem(n, false);
        UpdateCaption();
    }
    if (OnItemChange)
        OnItemChange(0);
    // The wait cursor ends before the remaining font is shown.
    hourglass.reset();
    if (GetCount() > 0) {
        for (int i = 0; i < GetCount(); ++i)
            list->SetItemColor(i, FontRoleColour(i, project_.setup));
        SelectFontItem(list, n);
        // Default roles are checked after the new selection, because a lost role goes to the
        // current font.
        EnsureDefaultFonts();
    } else {
        // With no fonts left, Clear resets the whole page.
        Clear();
    }
    // UpdateIndexSpinEdit sets the field to 0, so the selection is written back afterwards.
    UpdateIndexSpinEdit();
    if (index_edit && GetCount() > 0) {
        TFlag guard(updating);
        index_edit->SetValue(n);
    }
    SetModified();
    if (OnItemsRemoved)
        OnItemsRemoved();
    CountRefreshable();
}

void TFontItems::RemoveFontItem(int index)
{
    // Nothing else changes when the record cannot be removed.
    if (!RemoveFontRecord(*fonts, backup_fonts, project_.setup, index))
        return;
    if (size_t(index) < source_available.size())
        source_available.erase(source_available.begin() + index);
    // The flag and the list entry are removed only where they exist.
    if (list && index < list->GetCount()) {
        TFlag guard(updating);
        list->RemoveItem(index);
    }
}

void TFontItems::EnsureDefaultFonts()
{
    bool changed = false;
    // Each role left without a font goes to the current font, and OnItemChange fires once for
    // both.
    if (GetStartupFontIndex(project_.setup) == NO_FONT_ROLE) {
        SetCurrStartupFont(true);
        changed = true;
    }
    if (GetSystemFontIndex(project_.setup) == NO_FONT_ROLE) {
        SetCurrSystemFont(true);
        changed = true;
    }
    if (changed && OnItemChange)
        OnItemChange(0);
}

// ------------------------------------------------------------ queries

bool TFontItems::HasFontInfo(int index) const
{
    // Font info counts only for a valid font whose info is valid and whose source is available.
    return IsValidFont(index) && (*fonts)[size_t(index)].info.valid() && IsSourceAvailable(index);
}

TVCharFilterList TFontItems::GetCurrCharFilters() const
{
    const int n = SelectedIndex();
    // These queries throw instead of returning a default, so callers must check that a font is
    // selected first.
    if (!IsValidFont(n))
        throw std::out_of_range("TFontItems::GetCurrCharFilters() - no font selected");
    return (*fonts)[size_t(n)].filters;
}

std::optional<TFontSpec> TFontItems::GetCurrFont() const
{
    const int n = SelectedIndex();
    if (!IsValidFont(n))
        throw std::out_of_range("TFontItems::GetCurrFont() - no font selected");
    return FontSpecFromInfo((*fonts)[size_t(n)].info, IsSourceAvailable(n));
}

int TFontItems::GetCurrBitsPerPixel() const
{
    const int n = SelectedIndex();
    if (!IsValidFont(n))
        throw std::out_of_range("TFontItems::GetCurrBitsPerPixel() - no font selected");
    return InfoBitsPerPixel((*fonts)[size_t(n)].info);
}

int TFontItems::GetCurrAntiAliasMode() const
{
    const int n = SelectedIndex();
    if (!IsValidFont(n))
        throw std::out_of_range("TFontItems::GetCurrAntiAliasMode() - no font selected");
    return InfoAntiAliasMode((*fonts)[size_t(n)].info);
}

int TFontItems::GetBitsPerPixel(int index) const { return converter->GetBitsPerPixel(index); }

void TFontItems::CountRefreshable()
{
    refreshable_count = variable_count = 0;
    if (!list || GetCount() == 0)
        return;
    std::vector<int> indices;
    // In tag mode the tagged entries are counted, otherwise only the selected one.
    if (list->TagMode && list->GetTaggedCount() > 0) {
        for (int i = 0; i < GetCount(); ++i)
            if (list->IsTagged(i))
                indices.push_back(i);
    } else if (SelectedIndex() >= 0) {
        indices.push_back(SelectedIndex());
    }
    // Each font is counted as refreshable when it has font info, and separately when it has
    // variable filters.
    const TRefreshCounts counts = ::CountRefreshable(
        indices, [this](int i) { return HasFontInfo(i); }, [this](int i) { return HasVariableFilters(unsigned(i)); });
    refreshable_count = counts.refreshable;
    variable_count = counts.variable;
}

void TFontItems::SetCodeSpinEdit(TKitSpinEdit *spin, uint16_t code, int mode) const
{
    if (!spin)
        return;
    // A positive mode forces hex, 0 forces decimal, and a negative mode follows hex_codes.
    const bool hex = mode > 0 || (mode < 0 && hex_codes);
    const TSpinType type = hex ? sptHex : sptNormal;
    // The spin type is changed only when it differs from the current one.
    if (spin->SpinType() != type)
        spin->SetSpinType(type);
    spin->SetValue(code);
}

int TFontItems::GetCodeSpinEdit(TKitSpinEdit *spin) { return spin ? spin->Value() : 0; }

void TFontItems::SetCharEditText(TKitEdit *edit, uint16_t code, int codePage)
{
    if (!edit)
        return;
    char16_t unit = 0;
    // For code page 65001 the code is used as the UTF-16 unit directly. Other pages convert only
    // 0..0xFF, and a unit of 0 leaves the field empty.
    if (codePage == 65001)
        unit = char16_t(code);
    else if (code <= 0xFF)
        unit = CodePageCharToUnicode(uint8_t(code), codePage);
    edit->SetText(unit ? QString(QChar(unit)) : QString());
}
