// The font page controller: the preview pages, the character editor, the
// font properties and the processing bracket.
#include "fonts/font_page/FontItems.h"

#include "graphics/preview/PreviewFrame.h"
#include "fonts/font_page/core/CharEditing.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "foundation/Characters.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "project/EEProm.h"
#include "ui/Cursors.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/SpinEdit.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

namespace {

// A heading of our own and a reason from a library: the box renders
// mark-up, so the reason is escaped.
void ShowFileError(const QString &text)
{
    // Drives the font page's preview, its character editor and the font property setters. The
    // preview is split into pages of character ranges sized to the frame. RenderPreviewPage draws
    // one page, stores the character rectangles used for hit-testing, hovering and selection, and
    // sets the page controls. Character edits run through RecordCharEdit, with the converter
    // pointed at the selected font. CharEdited then marks the project modified, redraws the editor
    // cell at once and restarts a 150 ms preview timer. Property setters end in FontChanged, which
    // drops undo history and cached pages. BeginProcessing and EndProcessing set and clear busy,
    // which the mouse handlers check, and they switch the toolbars off and on.
    const qsizetype cut = text.indexOf(QLatin1Char('\f'));
    ShowMsgBox(cut < 0 ? EscapeHtml(text) : text.left(cut + 1) + EscapeHtml(text.mid(cut + 1)), MB_ICONHAND);
}

} // namespace

// ------------------------------------------------------------ preview

void TFontItems::UpdatePages(bool force)
{
    // Cached pages are kept unless forced. FontChanged clears them, and CharWidthChange forces a
    // recompute.
    if (!pages.empty() && !force)
        return;
    const int n = SelectedIndex();
    // No page before the frame knows its size.
    if (!preview_frame || !IsValidFont(n) || preview_frame->GetPreviewWidth() < 3 || preview_frame->GetPreviewHeight() < 3) {
        pages.clear();
        return;
    }
    // One pixel is left on each side: the ranges are computed for width minus 2 by height minus 2.
    // The earlier test against 3 keeps that area at least 1 by 1.
    pages = converter->GetCharRanges(n, preview_frame->GetPreviewWidth() - 2, preview_frame->GetPreviewHeight() - 2);
}

bool TFontItems::FindPage(uint16_t code, uint16_t &first, uint16_t &last)
{
    // preview_page resets to 0 on every call, so a failed lookup leaves the first page current.
    preview_page = 0;
    uint16_t fontFirst = 0, fontLast = 0;
    if (!GetCurrCharRange(fontFirst, fontLast))
        return false;
    // Pages are computed on demand once the cache has been cleared.
    if (pages.empty())
        UpdatePages(false);
    if (code < fontFirst || code > fontLast)
        return false;
    const int index = FindPageIndex(pages, code);
    // A negative index means no page holds the code, for example when pages stayed empty because
    // the frame is too small.
    if (index < 0)
        return false;
    first = pages[size_t(index)].from;
    last = pages[size_t(index)].to;
    preview_page = index;
    return true;
}

void TFontItems::ShowPageOfChar(uint16_t code)
{
    // Code 0 and an invalid selection both blank the preview.
    if (!IsValidFont(SelectedIndex()) || code == 0) {
        if (preview_frame)
            preview_frame->SetEmpty(true);
        return;
    }
    uint16_t first = 0, last = 0;
    if (FindPage(code, first, last)) {
        page_first_code = first;
        // page_last_code is zeroed here and replaced by the last code RenderPreviewPage reports as
        // drawn.
        page_last_code = 0;
        RenderPreviewPage();
    }
}

void TFontItems::FitPreviewImage()
{
    if (!preview_frame)
        return;
    // Both sides are at least 1, so the image is never empty; it is reallocated only when the size
    // changes.
    const QSize size(std::max(1, preview_frame->GetPreviewWidth()), std::max(1, preview_frame->GetPreviewHeight()));
    if (preview_image.size() != size)
        preview_image = QImage(size, QImage::Format_RGB32);
}

void TFontItems::RenderPreviewPage()
{
    if (GetCount() == 0 || !preview_frame) {
        if (preview_frame)
            preview_frame->SetEmpty(true);
        return;
    }
    const unifont_t *font = CurrFontRecord();
    // page_first_code 0 means no page has been chosen yet, so nothing is drawn.
    if (!font || page_first_code == 0)
        return;
    FitPreviewImage();
    // The markers are placed without drawing; the one render comes below.
    preview_frame->InitSelectionRect(0, 0, 0, 0, false);
    preview_frame->InitOutlineRect(0, 0, 0, 0, false);
    const TPreviewPage page = ::RenderPreviewPage(draw_, *font, preview_image, page_first_code, page_last_code,
                                                  curr_char, preview_frame->BackgroundColor(),
                                                  preview_frame->ForegroundColor());
    // char_rects is replaced by this page's rectangles, so FindCharRect and CharRectAt only see
    // the current page.
    char_rects = page.rects;
    page_last_code = page.lastDrawn;
    if (page.selected >= 0) {
        const TCharRect &r = char_rects[size_t(page.selected)];
        preview_frame->InitSelectionRect(r.left, r.top, r.right, r.bottom, true);
    }
    // hover_code is reset so the next mouse move draws the outline again, even over the same
    // character.
    hover_code = 0;
    preview_frame->SetSourceImage(&preview_image);
    if (preview_frame->IsEmpty())
        preview_frame->SetEmpty(false); // renders
    else
        preview_frame->RenderPreview();
    // A page is partial when it does not span the font's whole range from first_char to last_char.
    // Only then are page numbers shown; otherwise the page and last page are both 0.
    const bool partial = page_first_code != font->header.first_char() || page_last_code != font->header.last_char();
    {
        TFlag guard(page_guard);
        if (partial && !pages.empty()) {
            preview_frame->SetLastPage(int(pages.size()) - 1);
            preview_frame->SetPage(preview_page);
        } else {
            preview_frame->SetPage(0);
            preview_frame->SetLastPage(0);
        }
    }
    UpdateItemPicture(SelectedIndex());
}

std::optional<TCharRect> TFontItems::FindCharRect(uint16_t code) const { return ::FindCharRect(char_rects, code); }

std::optional<TCharRect> TFontItems::CharRectAt(int x, int y) const { return ::CharRectAt(char_rects, x, y); }

// If the character's rectangle is on the current page it is selected directly. Otherwise the page
// holding it is rendered and the lookup is tried again; if it still fails, nothing is selected.
void TFontItems::SelectChar(uint16_t code)
{
    const int n = SelectedIndex();
    if (!IsValidFont(n))
        return;
    converter->SelectFont(n);
    converter->SnapToExistingChar(code, snap_back);
    if (const auto rect = FindCharRect(code)) {
        SelectCharRect(*rect);
        return;
    }
    ShowPageOfChar(code);
    if (const auto rect = FindCharRect(code))
        SelectCharRect(*rect);
}

void TFontItems::SelectCharRect(const TCharRect &rect)
{
    if (preview_frame) {
        preview_frame->SetSelectionRect(rect.left, rect.top, rect.right, rect.bottom);
        preview_frame->SetShowSelection(true);
    }
    SetCurrChar(rect.code);
    SetEditorChar(rect.code);
    ShowEditChar(rect.code);
    if (preview_frame) {
        preview_frame->ScrollToSelection();
        // When the mouse already rests on the newly selected character, its hand cursor goes back
        // to default, because the current character never shows the hand.
        if (hover_code == rect.code)
            SetControlCursor(preview_frame->PaintBox(), crDefault);
    }
}

void TFontItems::PageChange(int page)
{
    // The current page and out-of-range numbers are ignored.
    if (page == preview_page || page < 0 || size_t(page) >= pages.size())
        return;
    preview_page = page;
    page_first_code = pages[size_t(page)].from;
    page_last_code = pages[size_t(page)].to;
    RenderPreviewPage();
    // A curr_char outside the new page moves to the page's first code, so the selection always
    // lands on the page shown.
    if (curr_char < page_first_code || curr_char > page_last_code)
        SetCurrChar(page_first_code);
    SelectChar(curr_char);
}

void TFontItems::PreviewMouseMove(int x, int y)
{
    if (busy || !preview_frame)
        return;
    const auto rect = CharRectAt(x, y);
    // Leaving every character hides the outline. OnHoverChar gets 0 only once, because hover_code
    // is then 0.
    if (!rect) {
        preview_frame->SetShowOutline(false);
        if (OnHoverChar && hover_code != 0)
            OnHoverChar(0);
        hover_code = 0;
        SetControlCursor(preview_frame->PaintBox(), crDefault);
        return;
    }
    // Moving within the same character does nothing.
    if (rect->code == hover_code)
        return;
    preview_frame->SetOutlineRect(rect->left, rect->top, rect->right, rect->bottom);
    preview_frame->SetShowOutline(true);
    if (OnHoverChar)
        OnHoverChar(rect->code);
    hover_code = rect->code;
    // The hand cursor marks characters that a click would select; the current character keeps the
    // default cursor.
    SetControlCursor(preview_frame->PaintBox(), rect->code == curr_char ? crDefault : crHandPoint);
}

void TFontItems::PreviewClick(Qt::MouseButton, int x, int y)
{
    if (busy)
        return;
    if (const auto rect = CharRectAt(x, y)) {
        SelectCharRect(*rect);
        if (preview_frame)
            SetControlCursor(preview_frame->PaintBox(), crDefault);
    }
}

void TFontItems::PreviewRefreshTimer()
{
    // The timer stops itself before redrawing, so each start gives one redraw.
    preview_refresh_timer->stop();
    RenderPreviewPage();
}

void TFontItems::PreviewColorsChanged()
{
    if (CurrFontRecord() && page_first_code != 0)
        RenderPreviewPage();
}

void TFontItems::EditorColorsChanged()
{
    if (CurrFontRecord())
        ShowEditChar(curr_char);
}

// ------------------------------------------------------------ editor

void TFontItems::SetEditorChar(uint16_t code)
{
    // snap_back, set by a click on the spin's down button, lasts only until the next editor update
    // here.
    snap_back = false;
    const TCharEditorControls &c = controls_;
    // editing is set while the controls are filled, so their change handlers, which return when
    // editing is set, do nothing.
    TFlag guard(editing);
    const int n = SelectedIndex();
    if (c.CurrCharAOSE)
        SetCodeSpinEdit(c.CurrCharAOSE, code, -1);
    if (c.CurrCharAOE && IsValidFont(n))
        SetCharEditText(c.CurrCharAOE, code, IsUnicodeFont(n) ? 65001 : GetCurrCodePage());
    if (edit_frame && IsValidFont(n)) {
        // The frame's caption and its own character text follow.
        edit_frame->unicode_chars = IsUnicodeFont(n);
        edit_frame->code_page = int(GetCurrCodePage());
        edit_frame->SetCurrentChar(code);
    }
}

void TFontItems::SetEditorLevels(int index)
{
    // The number of levels is 2 to the power of the bits per pixel: 1 bpp gives 2 and 4 bpp gives
    // 16.
    if (edit_frame && IsValidFont(index))
        edit_frame->SetAlphaColors(1 << GetBitsPerPixel(index));
}

QImage TFontItems::CurrCharImage() const
{
    const unifont_t *font = CurrFontRecord();
    if (!font)
        return QImage();
    // Drawn literally: 10 and 13 with ink keep it here, in the clipboard
    // and in bitmap files.
    return DrawCharImage(draw_, *font, curr_char, 0xFFFFFF, 0x000000);
}

void TFontItems::ShowEditChar(uint16_t code)
{
    const unifont_t *font = CurrFontRecord();
    if (!font)
        return;
    if (controls_.CharWidthAOSE) {
        TFlag guard(editing);
        controls_.CharWidthAOSE->SetValue(FontCharWidth(*font, code));
    }
    if (!edit_frame)
        return;
    const QImage image = DrawCharImage(draw_, *font, code, edit_frame->BackgroundColor(), edit_frame->ForegroundColor());
    if (image.isNull())
        return;
    edit_frame->OwnImage() = image;
    edit_frame->SetSourceImage(nullptr);
    // One cell: the character's width by the font's height (a new size renders).
    const bool resized = image.width() != edit_frame->GetPreviewWidth() || image.height() != edit_frame->GetPreviewHeight();
    edit_frame->SetCharSize(image.width(), image.height());
    if (edit_frame->IsEmpty())
        edit_frame->SetEmpty(false); // renders
    else if (!resized)
        edit_frame->RenderPreview();
}

void TFontItems::ResetDrawState()
{
    ++stroke_serial; // the next painted pixel starts a stroke of its own
    draw_x = draw_y = -1;
    draw_left = draw_right = false;
}

void TFontItems::EditMouseDown(Qt::MouseButton button, int x, int y)
{
    if (busy)
        return;
    // Negative coordinates, which lie outside the cell, end any stroke.
    if (x < 0 || y < 0) {
        ResetDrawState();
        return;
    }
    if (button == Qt::LeftButton || button == Qt::RightButton) {
        // Each press starts a new stroke serial, which is passed to RecordCharEdit with every
        // pixel of this stroke.
        ++stroke_serial;
        draw_x = x;
        draw_y = y;
        draw_left = button == Qt::LeftButton;
        draw_right = !draw_left;
        // Left paints with the left alpha step and right with the right one; without an edit frame
        // the level is 0.
        const int level = edit_frame ? (draw_left ? edit_frame->LeftAlphaStep() : edit_frame->RightAlphaStep()) : 0;
        SetEditPixel(x, y, level);
    } else {
        ResetDrawState();
    }
}

void TFontItems::EditMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, int x, int y)
{
    if (busy)
        return;
    // Repeated events at the same pixel are ignored.
    if (x == draw_x && y == draw_y)
        return;
    const bool left = buttons & Qt::LeftButton, right = buttons & Qt::RightButton;
    // A held Control key, no button down, or a point outside the cell ends the stroke.
    if (x < 0 || y < 0 || (!left && !right) || (mods & Qt::ControlModifier)) {
        ResetDrawState();
        return;
    }
    // Without an edit frame, left paints level 1 and right level 0.
    const int leftLevel = edit_frame ? edit_frame->LeftAlphaStep() : 1;
    const int rightLevel = edit_frame ? edit_frame->RightAlphaStep() : 0;
    // When the same button was down at the previous point, a line joins it to the new point so
    // fast moves leave no gaps; otherwise a single pixel starts the run. Left takes precedence
    // when both buttons are down.
    if (left) {
        if (draw_left)
            DrawLine(draw_x, draw_y, x, y, leftLevel);
        else
            SetEditPixel(x, y, leftLevel);
    } else {
        if (draw_right)
            DrawLine(draw_x, draw_y, x, y, rightLevel);
        else
            SetEditPixel(x, y, rightLevel);
    }
    draw_x = x;
    draw_y = y;
    draw_left = left;
    draw_right = right;
}

void TFontItems::DrawLine(int x0, int y0, int x1, int y1, int level)
{
    bool changed = false;
    const unifont_t *font = CurrFontRecord();
    if (!font)
        return;
    converter->SelectFont(SelectedIndex());
    converter->CurrCharCode = curr_char;
    // The whole line is one recorded edit. The call comes before the || so SetCharPixel runs for
    // every point, and changed is true if any pixel changed.
    RecordCharEdit(QStringLiteral("Paint"), false, stroke_serial, [&] {
        for (const QPoint &p : LinePoints(QPoint(x0, y0), QPoint(x1, y1)))
            changed = converter->SetCharPixel(p.x(), p.y(), uint8_t(level)) || changed;
    });
    // Pixels that did not change leave the project unmodified.
    if (changed)
        CharEdited(true);
}

void TFontItems::SetEditPixel(int x, int y, int level)
{
    if (!CurrFontRecord())
        return;
    converter->SelectFont(SelectedIndex());
    converter->CurrCharCode = curr_char;
    bool changed = false;
    RecordCharEdit(QStringLiteral("Paint"), false, stroke_serial,
                   [&] { changed = converter->SetCharPixel(x, y, uint8_t(level)); });
    if (changed)
        CharEdited(true);
}

void TFontItems::CharEdited(bool modified)
{
    if (modified)
        SetModified();
    RefreshEditorDelayed();
}

void TFontItems::RefreshEditorDelayed()
{
    // The editor cell redraws at once. The preview redraw waits until 150 ms pass with no further
    // edit, because each call restarts the timer.
    ShowEditChar(curr_char);
    preview_refresh_timer->stop();
    preview_refresh_timer->start(150);
}

bool TFontItems::AllCharsDown() const { return controls_.CharAllAGB && controls_.CharAllAGB->isChecked(); }

void TFontItems::ShiftOrTransform(const QString &text, bool canAll,
                                  const std::function<void(uint16_t code, bool all)> &operation)
{
    if (!CurrFontRecord())
        return;
    converter->SelectFont(SelectedIndex());
    const bool all = AllCharsDown();
    // The all flag reaches RecordCharEdit only when canAll is true, but the operation always
    // receives it; Erase ignores it.
    RecordCharEdit(text, canAll && all, -1, [&] { operation(curr_char, all); });
    CharEdited(true);
}

void TFontItems::EraseCurrChar()
{
    ShiftOrTransform(QStringLiteral("Erase"), false, [this](uint16_t code, bool) { converter->EraseChar(code); });
}

void TFontItems::ShiftUpCurrChar()
{
    ShiftOrTransform(QStringLiteral("Shift Up"), true,
                     [this](uint16_t code, bool all) { converter->ShiftCharUp(code, all, 1); });
}

void TFontItems::ShiftDownCurrChar()
{
    ShiftOrTransform(QStringLiteral("Shift Down"), true,
                     [this](uint16_t code, bool all) { converter->ShiftCharDown(code, all, 1); });
}

void TFontItems::ShiftLeftCurrChar()
{
    ShiftOrTransform(QStringLiteral("Shift Left"), true,
                     [this](uint16_t code, bool all) { converter->ShiftCharLeft(code, all, 1); });
}

void TFontItems::ShiftRightCurrChar()
{
    ShiftOrTransform(QStringLiteral("Shift Right"), true,
                     [this](uint16_t code, bool all) { converter->ShiftCharRight(code, all, 1); });
}

void TFontItems::CenterCurrChar()
{
    ShiftOrTransform(QStringLiteral("Center"), true, [this](uint16_t code, bool all) { converter->CenterChar(code, all); });
}

void TFontItems::AutoWidthCurrChar()
{
    ShiftOrTransform(QStringLiteral("Auto Width"), true,
                     [this](uint16_t code, bool all) { converter->AutoWidth(code, all); });
}

void TFontItems::RestoreCurrChar()
{
    if (!CurrFontRecord())
        return;
    converter->SelectFont(SelectedIndex());
    QString message;
    // On failure the converter's message is shown and the undo history is kept.
    if (!converter->RestoreChar(curr_char, message)) {
        ShowMsgBox(message, MB_ICONHAND);
        return;
    }
    // Restore goes back to the backup set: the history before it ends here.
    ClearUndo();
    CharEdited(true);
    RefreshItem(SelectedIndex());
}

void TFontItems::CharWidthChange(QObject *sender)
{
    auto *spin = qobject_cast<TKitSpinEdit *>(sender);
    const unifont_t *font = CurrFontRecord();
    if (!spin || !font || editing)
        return;
    const int width = spin->Value();
    // The width must differ from the current one and lie between 1 and the font width; for
    // example, a font width of 8 accepts 1 to 8.
    if (width == FontCharWidth(*font, curr_char) || width > font->header.width() || width < 1)
        return;
    RecordCharEdit(QStringLiteral("Width"), false, -1,
                   [&] { converter->SetCharWidth(SelectedIndex(), curr_char, width); });
    // The page cache is otherwise kept, so the recompute is forced after the width change.
    UpdatePages(true);
    RefreshItem(SelectedIndex());
    CharEdited(true);
}

void TFontItems::CharSpinChange(QObject *sender)
{
    auto *spin = qobject_cast<TKitSpinEdit *>(sender);
    if (!spin || editing || spin->Text().trimmed().isEmpty())
        return;
    const int code = GetCodeSpinEdit(spin);
    // Negative results, codes above 0xFFFF and the current code are ignored.
    if (code < 0 || code > 0xFFFF || code == curr_char)
        return;
    SetCurrChar(uint16_t(code));
    SelectChar(curr_char);
}

// This only sets snap_back, which SelectChar passes to SnapToExistingChar on the spin's next
// change.
void TFontItems::CharSpinDownClick(QObject *) { snap_back = true; }

void TFontItems::CharEditChange(QObject *sender)
{
    auto *edit = qobject_cast<TKitEdit *>(sender);
    if (!edit || editing || char_edit_guard || edit->Text().isEmpty())
        return;
    uint16_t first = 0, last = 0;
    if (!GetCurrCharRange(first, last))
        return;
    // char_edit_guard stops re-entry while the selection below changes the same edit.
    TFlag guard(char_edit_guard);
    const char16_t typed = edit->Text().at(0).unicode();
    uint16_t code = typed;
    // For a non-Unicode font, the typed character is mapped through the code page. The result is
    // clamped to the font's range, so typing a code above last selects last.
    if (!IsCurrUnicodeFont())
        code = UnicodeToCodePageChar(typed, GetCurrCodePage());
    code = std::clamp(code, first, last);
    if (code != curr_char) {
        SetCurrChar(code);
        SelectChar(curr_char);
    }
    // The text is selected after the current event finishes, through a posted call; QPointer skips
    // that call if the edit no longer exists.
    QPointer<TKitEdit> box(edit);
    PostMainThreadCall([box] {
        if (box && box->LineEdit())
            box->LineEdit()->setSelection(0, 1);
    });
}

void TFontItems::CharEditExit(QObject *sender)
{
    auto *edit = qobject_cast<TKitEdit *>(sender);
    if (!edit || !edit->Text().isEmpty())
        return;
    // An edit left empty is refilled with the current character, and 65 becomes current when
    // curr_char is 0.
    if (curr_char == 0)
        SetCurrChar(65);
    TFlag guard(editing);
    // A code with no Unicode unit leaves the edit empty.
    const uint16_t unit = ToUnicodeChar(curr_char);
    edit->SetText(unit ? QString(QChar(unit)) : QString());
}

void TFontItems::CopyCharToClipboard()
{
    const QImage image = CurrCharImage();
    if (!image.isNull())
        QGuiApplication::clipboard()->setImage(image);
}

void TFontItems::CutChar()
{
    if (!CurrFontRecord())
        return;
    CopyCharToClipboard();
    EraseCurrChar();
}

void TFontItems::PasteChar()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // Images larger than MAX_CHAR_BITMAP_SIDE on either side are ignored.
    if (image.isNull() || image.width() > MAX_CHAR_BITMAP_SIDE || image.height() > MAX_CHAR_BITMAP_SIDE)
        return;
    CharFromImage(image);
}

bool TFontItems::SaveCharToFile(const QString &fileName)
{
    const QImage image = CurrCharImage();
    if (image.isNull() || fileName.isEmpty())
        return false;
    QString error;
    if (!WriteCharBitmapFile(fileName, image, error)) {
        ShowFileError(error);
        return false;
    }
    return true;
}

void TFontItems::SaveCharBitmap()
{
    if (!CurrFontRecord() || !AskSaveBitmapFile)
        return;
    SaveCharToFile(AskSaveBitmapFile());
}

void TFontItems::LoadCharBitmap()
{
    if (!CurrFontRecord() || !AskLoadBitmapFile)
        return;
    LoadCharFromFile(AskLoadBitmapFile());
}

bool TFontItems::LoadCharFromFile(const QString &fileName)
{
    if (fileName.isEmpty() || !CurrFontRecord())
        return false;
    QImage image;
    QString error;
    if (!ReadCharBitmapFile(fileName, image, error)) {
        ShowFileError(error);
        return false;
    }
    CharFromImage(image);
    return true;
}

void TFontItems::CharFromImage(const QImage &picture)
{
    const unifont_t *font = CurrFontRecord();
    // Only codes that the font holds are pasted.
    if (!font || !FontHasCode(*font, curr_char))
        return;
    const int width = FontCharWidth(*font, curr_char);
    const int bpp = font->header.BitsPerPixel();
    // The picture is fitted to the character's cell, at the font's bits per pixel, before it is
    // drawn.
    QImage cell = PrepareCharImage(picture, bpp, width, font->header.height());
    {
        // The surface points at the local picture only inside the bracket.
        TDrawStateScope scope(draw_);
        draw_.Image = &cell;
        draw_.ClipRight = uint16_t(cell.width());
        draw_.ClipBottom = uint16_t(cell.height());
        draw_.SetBitsPerPixel(bpp);
        draw_.SetBackgroundColor(0xFFFFFF);
        draw_.SetForegroundColor(0x000000);
        draw_.SetFrameColor(0x000000);
        converter->SelectFont(SelectedIndex());
        RecordCharEdit(QStringLiteral("Paste"), false, -1, [&] { converter->CharFromBitmap(curr_char, width); });
    }
    CharEdited(true);
}

bool TFontItems::IsCharBitmapFile(const QString &fileName)
{
    return QFileInfo(fileName).suffix().compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0;
}

bool TFontItems::BitmapDragOver(const QStringList &files) const
{
    if (busy || !CurrFontRecord())
        return false;
    // A drag is accepted when at least one file has a bmp suffix, in any letter case.
    return std::any_of(files.begin(), files.end(), [](const QString &f) { return IsCharBitmapFile(f); });
}

bool TFontItems::BitmapDrop(const QStringList &files)
{
    if (!BitmapDragOver(files))
        return false;
    // Only the first bitmap among the dropped files is loaded.
    for (const QString &f : files)
        if (IsCharBitmapFile(f))
            return LoadCharFromFile(f);
    return false;
}

void TFontItems::UpdateEditorControls()
{
    uint16_t first = 0, last = 0;
    if (!GetCurrCharRange(first, last))
        return;
    const unifont_t *font = CurrFontRecord();
    TFlag guard(editing);
    if (controls_.CurrCharAOSE)
        controls_.CurrCharAOSE->SetRange(first, last);
    EnableCharButtons(true);
    // The code edits are enabled only when the range holds more than one code.
    EnableCurrCharEdit(first < last);
    if (controls_.CharWidthAOSE && font)
        controls_.CharWidthAOSE->SetRange(1, std::max(1, int(font->header.width())));
    // Width editing and auto width need a proportional font.
    const bool proportional = font && (font->header.properties() & FONT_PROPORTIONAL);
    EnableCharWidthEdit(proportional);
    if (controls_.AutoWidthCurrCharAGB)
        controls_.AutoWidthCurrCharAGB->setEnabled(proportional);
}

void TFontItems::EnableCurrCharEdit(bool on)
{
    // c stays -1 with no items. Otherwise curr_char is moved into the font's range, and 65 is
    // taken first when it is 0.
    int c = -1;
    if (GetCount() > 0) {
        if (curr_char == 0)
            SetCurrChar(65);
        uint16_t first = 0, last = 0;
        if (GetCurrCharRange(first, last))
            SetCurrChar(std::clamp(curr_char, first, last));
        c = curr_char;
    }
    if (controls_.CurrCharAOSE)
        controls_.CurrCharAOSE->setEnabled(on);
    if (controls_.CurrCharAOE)
        controls_.CurrCharAOE->setEnabled(on);
    // Enabled controls keep their values. Disabled ones show the clamped character, or 1 and empty
    // text when there are no items.
    if (on)
        return;
    TFlag guard(editing);
    if (controls_.CurrCharAOSE) {
        controls_.CurrCharAOSE->SetMinValue(1);
        SetCodeSpinEdit(controls_.CurrCharAOSE, uint16_t(std::max(c, 1)), -1);
    }
    if (controls_.CurrCharAOE) {
        if (c <= 0)
            controls_.CurrCharAOE->SetText(QString());
        else
            SetCharEditText(controls_.CurrCharAOE, uint16_t(c), IsCurrUnicodeFont() ? 65001 : GetCurrCodePage());
    }
    if (controls_.CharWidthAOSE) {
        const unifont_t *font = CurrFontRecord();
        controls_.CharWidthAOSE->SetValue(c > 0 && font ? FontCharWidth(*font, uint16_t(c)) : 1);
    }
}

void TFontItems::EnableCharWidthEdit(bool on)
{
    if (controls_.CharWidthAOSE)
        controls_.CharWidthAOSE->setEnabled(on);
}

void TFontItems::EnableCharButtons(bool on)
{
    const TCharEditorControls &c = controls_;
    for (QAbstractButton *b :
         {c.EraseCurrCharAGB, c.RestoreCurrCharAGB, c.LoadCurrCharAGB, c.SaveCurrCharAGB, c.CharAllAGB,
          c.ShiftUpCurrCharAGB, c.ShiftDownCurrCharAGB, c.ShiftLeftCurrCharAGB, c.ShiftRightCurrCharAGB,
          c.CenterCurrCharAGB, c.AutoWidthCurrCharAGB})
        if (b)
            b->setEnabled(on);
}

// ------------------------------------------------------------ properties

int TFontItems::GetCurrWidth() const { return CurrFontRecord() ? converter->GetWidth(SelectedIndex()) : -1; }

int TFontItems::GetCurrHeight() const { return CurrFontRecord() ? converter->GetHeight(SelectedIndex()) : -1; }

int TFontItems::GetCurrHorzSpacing() const
{
    return CurrFontRecord() ? converter->GetHorzSpacing(SelectedIndex()) : -1;
}

int TFontItems::GetCurrVertSpacing() const
{
    return CurrFontRecord() ? converter->GetVertSpacing(SelectedIndex()) : -1;
}

int TFontItems::GetCurrCodePage() const { return CurrFontRecord() ? converter->GetCodePage(SelectedIndex()) : 0; }

bool TFontItems::IsCurrSymbol() const
{
    bool symbol = true;
    int32_t h = 0, v = 0;
    // Returns true when there is no font or the spacing cannot be read.
    if (!CurrFontRecord() || !converter->GetSpacing(SelectedIndex(), symbol, h, v))
        return true;
    return symbol;
}

bool TFontItems::IsCurrFixed() const { return CurrFontRecord() && !converter->IsProportional(SelectedIndex()); }

bool TFontItems::IsCurrSystemFont() const
{
    return CurrFontRecord() && GetSystemFontIndex(project_.setup) == uint32_t(SelectedIndex());
}

bool TFontItems::IsCurrStartupFont() const
{
    return CurrFontRecord() && GetStartupFontIndex(project_.setup) == uint32_t(SelectedIndex());
}

void TFontItems::SetCurrWidth(int width)
{
    if (!CurrFontRecord())
        return;
    {
        // Width, height and fixed changes run inside the processing bracket; the spacing and
        // symbol changes below do not.
        TProcessingScope bracket(*this);
        converter->SetWidth(SelectedIndex(), width);
    }
    FontPropertiesChanged();
}

void TFontItems::SetCurrHeight(int height)
{
    if (!CurrFontRecord())
        return;
    {
        TProcessingScope bracket(*this);
        converter->SetHeight(SelectedIndex(), height);
    }
    FontPropertiesChanged();
}

void TFontItems::SetCurrFixed(bool fixed)
{
    if (!CurrFontRecord())
        return;
    {
        TProcessingScope bracket(*this);
        converter->SetProportional(SelectedIndex(), !fixed);
    }
    FontPropertiesChanged();
}

void TFontItems::SetCurrHorzSpacing(int spacing)
{
    if (!CurrFontRecord())
        return;
    converter->SetHorzSpacing(SelectedIndex(), spacing);
    FontChanged();
}

void TFontItems::SetCurrVertSpacing(int spacing)
{
    if (!CurrFontRecord())
        return;
    converter->SetVertSpacing(SelectedIndex(), spacing);
    FontChanged();
}

void TFontItems::SetCurrSymbol(bool symbol)
{
    if (!CurrFontRecord())
        return;
    converter->SetSymbol(SelectedIndex(), symbol);
    FontChanged();
    RefreshItem(SelectedIndex());
}

void TFontItems::SetCurrSystemFont(bool on)
{
    // The old index is read before the change so its list entry can be refreshed; an index above
    // INT32_MAX is not refreshed. Passing false does nothing.
    const uint32_t old = GetSystemFontIndex(project_.setup);
    if (!CurrFontRecord() || !on)
        return;
    SetSystemFontIndex(project_.setup, uint32_t(SelectedIndex()));
    if (old <= uint32_t(INT32_MAX))
        RefreshItem(int(old));
    RefreshItem(SelectedIndex());
    SetModified();
}

void TFontItems::SetCurrStartupFont(bool on)
{
    const uint32_t old = GetStartupFontIndex(project_.setup);
    if (!CurrFontRecord() || !on)
        return;
    SetStartupFontIndex(project_.setup, uint32_t(SelectedIndex()));
    if (old <= uint32_t(INT32_MAX))
        RefreshItem(int(old));
    RefreshItem(SelectedIndex());
    SetModified();
}

void TFontItems::SetHexNumberBase(bool hex)
{
    hex_codes = hex;
    if (edit_frame)
        edit_frame->SetHexCharCode(hex);
    if (controls_.CurrCharAOSE && CurrFontRecord()) {
        TFlag guard(editing);
        SetCodeSpinEdit(controls_.CurrCharAOSE, curr_char, -1);
    }
}

void TFontItems::DeleteFont()
{
    DeleteFonts(nullptr);
    project_.DataChanged();
}

void TFontItems::MoveFont(int from, int to)
{
    if (!list)
        return;
    // The selection is read before the move, so the entry can be put back if ReorderFonts reports
    // failure.
    const int selected = list->GetSelectedIndex();
    bool ok = true;
    bool moved = false;
    {
        TFlag guard(updating);
        moved = list->MoveSelectedItem(to, false);
    }
    // If the list did not move, ok stays true and the list is only renumbered.
    if (moved)
        ReorderFonts(list, from, &ok, to);
    TFlag guard(updating);
    if (ok) {
        list->RenumberItems();
    } else if (moved) {
        // The entry goes back to where it was, whatever the list selects now.
        list->List()->MoveItem(to, selected);
        list->SelectItem(selected, false);
        list->RenumberItems();
    }
}

void TFontItems::FontChanged()
{
    // A font-wide change drops the undo history and the cached rectangles and pages. SelectChar
    // then recomputes the pages and renders the page holding curr_char.
    ClearUndo();
    char_rects.clear();
    pages.clear();
    SelectChar(curr_char);
    project_.DataChanged();
    if (OnItemChange)
        OnItemChange(SelectedIndex());
    SetModified();
}

void TFontItems::FontPropertiesChanged()
{
    // Control ranges are refreshed before FontChanged renders with the new properties.
    UpdateEditorControls();
    FontChanged();
    RefreshItem(SelectedIndex());
}

void TFontItems::BeginProcessing()
{
    // busy makes the mouse and drag handlers ignore input until EndProcessing.
    busy = true;
    for (QWidget *bar : {controls_.EditorToolBar, controls_.PreviewToolBar})
        if (bar)
            bar->setEnabled(false);
    SetFrameToolBarsEnabled(false);
    if (OnProcessing)
        OnProcessing(true);
    processing_timer->stop();
    // The busy indicator appears only if processing lasts 300 ms: ProcessingTimer shows it, and
    // EndProcessing stops the timer first.
    processing_timer->start(300);
}

void TFontItems::EndProcessing()
{
    processing_timer->stop();
    if (IUserInteraction *ui = GetUserInteraction())
        ui->HideBusy();
    if (OnProcessing)
        OnProcessing(false);
    for (QWidget *bar : {controls_.EditorToolBar, controls_.PreviewToolBar})
        if (bar)
            bar->setEnabled(true);
    SetFrameToolBarsEnabled(true);
    // busy is cleared last, after the controls are enabled again.
    busy = false;
}

void TFontItems::SetFrameToolBarsEnabled(bool on)
{
    // Each frame that exists has its toolbars and vertical menu switched together.
    for (TPreviewFrame *frame : {edit_frame.data(), preview_frame.data()})
        if (frame) {
            frame->SetToolBarsEnabled(on);
            frame->VertMenu()->setEnabled(on);
        }
}

void TFontItems::ProcessingTimer()
{
    processing_timer->stop();
    if (IUserInteraction *ui = GetUserInteraction())
        ui->ShowBusy(QStringLiteral("Processing font data..."));
}
