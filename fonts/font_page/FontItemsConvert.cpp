// The font page's conversion roads: the controller's limits, the source
// information block, adding a font by conversion, reconverting, updating a
// Unicode font's character set, the first and last character, and the
// refresh from the recorded source.
//
// A conversion can raise in the middle (a face that vanished, memory): the
// bracket is a scope, and the record is brought back to what it was (an
// appended record is taken out again) before the error goes on.
#include "fonts/font_page/FontItems.h"

#include "fonts/font_page/core/FontFileRules.h"
#include "fonts/font_page/core/FontSources.h"
#include "foundation/UserInteraction.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "ui/kit/ItemListMenu.h"

namespace {

// Ends the bracket on every way out unless told to keep it open.
class TBracket {
public:
    explicit TBracket(TFontItems &items) : items_(items) { items_.BeginProcessing(); }
    ~TBracket()
    {
        if (!keep_)
            items_.EndProcessing();
    }
    // The caller ends it (a refresh puts properties back first).
    void KeepOpen() { keep_ = true; }
    TBracket(const TBracket &) = delete;
    TBracket &operator=(const TBracket &) = delete;

private:
    TFontItems &items_;
    bool keep_ = false;
};

} // namespace

// ------------------------------------------------------------ limits

void TFontItems::SetSizeLimits()
{
    // The limits follow the device's target family; they are stored in the converter, and every
    // later cell check reads them back from there.
    const TCellLimits limits = CellLimitsForFamily(project_.Device().target_family);
    converter->MaxCharWidth = limits.width;
    converter->MaxCharHeight = limits.height;
}

// Whether anti-aliasing is available is asked of the project model, and the answer goes into each
// limit verdict below.
bool TFontItems::AntiAliasSupported() const { return TEEProm::SupportsFeature(project_.Device().project_model, 3); }

// The font's cell is measured from the record and compared with the limits last stored in the
// converter by SetSizeLimits, so those must already be set.
bool TFontItems::CheckFileFontLimits(const unifont_t &font, const QString &path)
{
    const int width = TFontConvert::GetWidthOf(font);
    const int height = TFontConvert::GetHeightOf(font);
    const TCellLimits limits{converter->MaxCharWidth, converter->MaxCharHeight};
    const TLimitVerdict verdict =
        CheckFileFontCell(width, height, TFontConvert::GetBitsPerPixelOf(font), limits, AntiAliasSupported());
    if (verdict == TLimitVerdict::Ok)
        return true;
    // The processing bracket is ended before the modal box, so the tool bars are usable again and
    // the busy state is off while the user reads the refusal.
    EndProcessing();
    ShowMsgBox(NamingFontFile(FileFontLimitText(verdict, width, height, project_.Device().target_family, limits), path),
               MB_ICONHAND);
    return false;
}

// One bit per pixel forces mode 0; the converter gets the controller's
// cell limits. Returns the mode the user asked for.
int32_t TFontItems::PrepareCellCheck(int32_t bitsPerPixel, int32_t &aaMode)
{
    // For example, bitsPerPixel 1 with aaMode 2 gives asked = mono and aaMode = mono, so no
    // fallback message follows; bitsPerPixel 4 with aaMode 2 leaves both at 2.
    const int32_t asked = bitsPerPixel <= 1 ? AA_MODE_MONO : aaMode;
    if (bitsPerPixel <= 1)
        aaMode = AA_MODE_MONO;
    SetSizeLimits();
    return asked;
}

// A cell over the limits refuses the font. A lowered anti-aliasing mode only informs the user, and
// the font is still accepted.
bool TFontItems::CheckConvertedCell(const QRect &cell, int32_t bitsPerPixel, int32_t asked, int32_t aaMode)
{
    const int width = cell.width(), height = cell.height();
    const TCellLimits limits{converter->MaxCharWidth, converter->MaxCharHeight};
    const TLimitVerdict verdict = CheckConversionCell(width, height, bitsPerPixel, limits, AntiAliasSupported());
    if (verdict != TLimitVerdict::Ok) {
        EndProcessing();
        ShowMsgBox(ConversionLimitText(verdict, width, height, project_.Device().target_family, limits),
                   MB_ICONHAND);
        return false;
    }
    // The conversion may lower aaMode through its reference argument; a difference from the asked
    // mode is what triggers the notice.
    if (aaMode != asked) {
        // The bracket is reopened only if it was open before the box, so the caller's bracket
        // stays balanced.
        const bool wasOpen = busy;
        EndProcessing();
        ShowMsgBox(AntiAliasFallbackText(), MB_ICONASTERISK);
        if (wasOpen)
            BeginProcessing();
    }
    return true;
}

bool TFontItems::ConvertWithinLimits(int index, const TFontSpec &font, uint32_t codePage, uint16_t first,
                                     uint16_t last, const TVCharFilterList &filters, int32_t bitsPerPixel,
                                     int32_t &aaMode, uint16_t &topOffset)
{
    // This runs before the conversion so that the converter already holds the cell limits and mono
    // is forced for one bit per pixel.
    const int32_t asked = PrepareCellCheck(bitsPerPixel, aaMode);
    // The cell is measured while the glyphs are drawn: the conversion
    // gives the same font as one into the cell measured beforehand.
    QRect cell;
    // A false result from the converter returns at once with no message; the record may then hold
    // a partly made font, which the caller puts back.
    if (!converter->ConvertWindowsFont(index, font, codePage, first, last, filters, topOffset, bitsPerPixel, nullptr,
                                       aaMode, &cell))
        return false;
    return CheckConvertedCell(cell, bitsPerPixel, asked, aaMode);
}

void TFontItems::SetFileFontInfo(int index, const QString &path)
{
    // A negative index is refused before the size_t cast, where it would wrap to a huge value;
    // indices past the end are refused by at().
    if (index < 0)
        throw std::out_of_range("TFontItems::SetFileFontInfo() - invalid vector<T> subscript");
    unifont_t &font = fonts->at(size_t(index));
    FillFileFontInfo(font.info, font.header, path);
}

void TFontItems::SetConvertedFontInfo(int index, const TFontSpec &font, uint32_t codePage, uint16_t topOffset,
                                      uint8_t aaMode)
{
    if (index < 0)
        throw std::out_of_range("TFontItems::SetConvertedFontInfo() - invalid vector<T> subscript");
    unifont_t &record = fonts->at(size_t(index));
    FillConvertedFontInfo(record.info, record.header, font, codePage, topOffset, aaMode);
}

// ------------------------------------------------------------ backup copies

void TFontItems::CopyToBackup(int index)
{
    // The backup set grows to match the font list, with default records in the new slots; index
    // must already be within the font list.
    if (backup_fonts.size() < fonts->size())
        backup_fonts.resize(fonts->size());
    backup_fonts[size_t(index)] = (*fonts)[size_t(index)];
}

void TFontItems::RestoreFromBackup(int index)
{
    // There is nothing to restore when the backup set has no entry for the index, for example when
    // it is shorter than the font list.
    if (index < 0 || size_t(index) >= fonts->size() || size_t(index) >= backup_fonts.size())
        return;
    RestoreRecord(index, backup_fonts[size_t(index)]);
}

void TFontItems::RestoreRecord(int index, const unifont_t &record)
{
    if (index < 0 || size_t(index) >= fonts->size())
        return;
    (*fonts)[size_t(index)] = record;
    // The views showed the half-made record; they follow the restored one.
    try {
        // The converter selects the restored record first, so the item, pages and character views
        // read it and not the half-made one.
        converter->SelectFont(index);
        RefreshItem(index);
        UpdatePages(true);
        SelectChar(curr_char);
    } catch (...) {
    }
}

// ------------------------------------------------------------ adding by conversion

void TFontItems::AddFontByConvert(const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                                  TVCharFilterList filters, int32_t bitsPerPixel, int32_t aaMode)
{
    // The recount's destructor runs on every way out, including a refusal or a throw; declared
    // before the bracket, it runs after the bracket has ended.
    KeepUserInterfaceAlive();
    struct TRecount {
        TFontItems &items;
        ~TRecount() { items.CountRefreshable(); }
    } recount{*this};
    TBracket bracket(*this);
    // The converter's current font is kept so that it can be selected again when a refused record
    // is removed.
    const int32_t selected = converter->GetCurrFontIndex();
    const int index = AddFontItem(unifont_t(), false);
    try {
        uint16_t topOffset = 0;
        // A font the controller cannot hold leaves again.
        if (!ConvertWithinLimits(index, font, codePage, first, last, filters, bitsPerPixel, aaMode, topOffset)) {
            RemoveFontItem(index);
            converter->SelectFont(selected);
            return;
        }
        SetConvertedFontInfo(index, font, codePage, topOffset, uint8_t(aaMode));
        AddAndSelectListEntry(index);
        CopyToBackup(index);
        project_.SetModified(true);
        EnsureDefaultFonts();
    } catch (...) {
        // The appended record is taken out, and the list selection is clamped into the shorter
        // list: selected 5 with 3 fonts left selects 2, and -1 selects 0. Setting `updating` keeps
        // the selection handlers from reacting.
        RemoveFontItem(index);
        if (GetCount() > 0 && list) {
            TFlag guard(updating);
            list->SelectItem(std::min(SelectedIndex() < 0 ? 0 : SelectedIndex(), GetCount() - 1), false);
        }
        throw;
    }
}

// ------------------------------------------------------------ reconversion

void TFontItems::ReloadByConvert(const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                                 TVCharFilterList filters, bool finish, int32_t bitsPerPixel, int32_t aaMode)
{
    ReconvertFont(font, codePage, first, last, filters, finish, bitsPerPixel, aaMode);
}

void TFontItems::ReconvertFont(const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                               TVCharFilterList filters, bool finish, int32_t bitsPerPixel, int32_t aaMode)
{
    KeepUserInterfaceAlive();
    const int index = SelectedIndex();
    if (GetCount() == 0 || !IsValidFont(index))
        return;
    TBracket bracket(*this);
    // A font the controller cannot hold gives the record back as it was,
    // edits made since the last conversion included.
    const unifont_t before = (*fonts)[size_t(index)];
    try {
        uint16_t topOffset = 0;
        if (!ConvertWithinLimits(index, font, codePage, first, last, filters, bitsPerPixel, aaMode, topOffset)) {
            RestoreRecord(index, before);
            return;
        }
        // The block first: the backup entry then keeps the source, so a
        // later failed conversion does not bring back a cleared block.
        SetConvertedFontInfo(index, font, codePage, topOffset, uint8_t(aaMode));
        CopyToBackup(index);
        // The font was just converted from its face, so its source counts as available.
        SetSourceAvailable(index, true);
        if (finish) {
            RefreshItem(index);
            FontChanged();
        }
    } catch (...) {
        RestoreFromBackup(index);
        CountRefreshable();
        throw;
    }
    // With finish false, the item refresh and FontChanged are skipped and the bracket stays open;
    // the caller (RefreshFont) puts properties back and ends it.
    if (!finish)
        bracket.KeepOpen();
    CountRefreshable();
    SetEditorLevels(index);
}

// ------------------------------------------------------------ Unicode update

void TFontItems::UpdateUnicodeCharSet(const TFontSpec &font, bool addAndDelete, uint32_t codePage, uint16_t first,
                                      uint16_t last, TVCharFilterList filters, bool quiet, int32_t bitsPerPixel,
                                      int32_t aaMode)
{
    const int index = SelectedIndex();
    if (!IsValidFont(index))
        return;
    uint16_t topOffset = 0;
    int32_t added = 0, deleted = 0;
    {
        TBracket bracket(*this);
        // A valid information block overrides the passed top offset and anti-aliasing mode, so an
        // update keeps the font's earlier settings.
        const font_file_info_t &info = (*fonts)[size_t(index)].info;
        if (info.valid()) {
            topOffset = info.top_offset();
            aaMode = info.aa_mode();
        }
        try {
            // Add-and-delete converts only the changed characters and counts them; otherwise the
            // whole font is converted again.
            const bool made = addAndDelete ? converter->ConvertFontChars(index, font, codePage, first, last, filters,
                                                                         added, deleted, topOffset, aaMode)
                                           : converter->ConvertWindowsFont(index, font, codePage, first, last, filters,
                                                                           topOffset, bitsPerPixel, nullptr, aaMode);
            // A false result changes neither the information block nor the backup; the bracket
            // simply ends.
            if (made) {
                SetConvertedFontInfo(index, font, codePage, topOffset, uint8_t(aaMode));
                CopyToBackup(index);
                UpdatePages(true);
                RefreshItem(index);
                FontChanged();
                CountRefreshable();
            }
        } catch (...) {
            RestoreFromBackup(index);
            CountRefreshable();
            throw;
        }
    }
    // The result box comes after the bracket's scope has closed, so the busy state is already off;
    // `quiet` suppresses it.
    if (addAndDelete && !quiet)
        ShowMsgBox(FontUpdateResultText(added, deleted), MB_ICONASTERISK, QStringLiteral("UpdateFontInformation"));
}

// ------------------------------------------------------------ first and last character

uint16_t TFontItems::GetCurrFirstChar() const
{
    uint16_t first = 0, last = 0;
    // 0xFFFF stands for "no range" when the current font has none.
    return GetCurrCharRange(first, last) ? first : 0xFFFF;
}

uint16_t TFontItems::GetCurrLastChar() const
{
    uint16_t first = 0, last = 0;
    return GetCurrCharRange(first, last) ? last : 0xFFFF;
}

void TFontItems::ChangeFirstChar(uint16_t code) { ChangeCharRun(code, true); }

void TFontItems::ChangeLastChar(uint16_t code) { ChangeCharRun(code, false); }

void TFontItems::ChangeCharRun(uint16_t code, bool firstChange)
{
    const int index = SelectedIndex();
    if (GetCount() == 0 || !IsValidFont(index))
        return;
    {
        TBracket bracket(*this);
        // When there is a face to convert from, the new run is converted; without one, only the
        // converter's first or last bound moves.
        const std::optional<TFontSpec> face = GetCurrFont();
        if (face) {
            const font_file_info_t &info = (*fonts)[size_t(index)].info;
            uint16_t topOffset = info.top_offset();
            int32_t mode = info.aa_mode();
            uint16_t first = 0, last = 0;
            GetCharRange(index, first, last);
            const uint32_t codePage = uint32_t(GetCurrCodePage());
            int32_t added = 0, deleted = 0;
            try {
                // For example, with a run of 0x20..0x7E, ChangeFirstChar(0x30) converts
                // 0x30..0x7E. An empty filter list is passed here, not the font's own filters.
                converter->ConvertFontChars(index, *face, codePage, firstChange ? code : first,
                                            firstChange ? last : code, {}, added, deleted, topOffset, mode);
                SetConvertedFontInfo(index, *face, codePage, topOffset, uint8_t(mode));
                CopyToBackup(index);
                UpdatePages(true);
                RefreshItem(index);
                FontChanged();
            } catch (...) {
                RestoreFromBackup(index);
                throw;
            }
        } else if (firstChange) {
            converter->SetFirstChar(index, code);
        } else {
            converter->SetLastChar(index, code);
        }
        // A current character left outside the new run moves to its new edge: with curr_char 0x21
        // and a new first of 0x30, 0x30 is selected.
        if (firstChange ? curr_char < code : curr_char > code) {
            SetCurrChar(code);
            SelectChar(code);
        }
    }
    // The pages and properties are updated after the bracket has ended.
    UpdatePages(true);
    FontPropertiesChanged();
}

// ------------------------------------------------------------ refresh

void TFontItems::RefreshFont()
{
    const int n = SelectedIndex();
    if (!IsValidFont(n))
        return;
    // Copied rather than referenced, because the reconversion below rewrites the record.
    const font_file_info_t info = (*fonts)[size_t(n)].info;
    if (!info.valid())
        return;
    // A non-zero source kind is reloaded from its file, found relative to the project's current
    // and last saved paths.
    if (info.source_kind() != 0) {
        QString projectFile, savedProject, found;
        if (GetProjectPaths)
            GetProjectPaths(projectFile, savedProject);
        // A source file that is gone: nothing happens, silently.
        if (!ResolveSourcePath(GetFontInfoPath(info), projectFile, savedProject, found))
            return;
        LoadFontFromFile(found);
        return;
    }
    TFontSpec face;
    face.Name = info.face_name();
    face.Size = info.point_size();
    face.Bold = info.bold() != 0;
    face.Italic = info.italic() != 0;
    int32_t bpp = info.bits_per_pixel();
    // A stored depth outside 1..4 falls back to 1.
    if (bpp < 1 || bpp > 4)
        bpp = 1;
    // These properties are saved before the reconversion and compared after it, so any the
    // conversion changed are put back.
    const bool fixed = IsCurrFixed(), system = IsCurrSystemFont(), symbol = IsCurrSymbol();
    const uint16_t horizontal = uint16_t(GetCurrHorzSpacing()), vertical = uint16_t(GetCurrVertSpacing());
    const uint16_t first = GetCurrFirstChar(), last = GetCurrLastChar();
    const TVCharFilterList filters = (*fonts)[size_t(n)].filters;
    const bool wasBusy = busy;
    try {
        // Always AA1: the refresh recreates with the program's own anti-aliasing.
        ReloadByConvert(face, info.code_page(), first, last, filters, false, bpp, AA_MODE_MONO);
        if (busy && !wasBusy) {
            if (IsCurrFixed() != fixed)
                converter->SetProportional(n, !fixed);
            if (GetCurrHorzSpacing() != horizontal)
                converter->SetHorzSpacing(n, horizontal);
            if (GetCurrVertSpacing() != vertical)
                converter->SetVertSpacing(n, vertical);
            if (IsCurrSymbol() != symbol)
                SetCurrSymbol(symbol);
            if (IsCurrSystemFont() != system)
                SetCurrSystemFont(system);
            RefreshItem(n);
            FontChanged();
        }
    } catch (...) {
        // A bracket left open by the reconversion is closed before the error goes on.
        if (busy && !wasBusy)
            EndProcessing();
        throw;
    }
    if (busy && !wasBusy)
        EndProcessing();
}
