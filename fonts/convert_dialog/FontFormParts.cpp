// Font and range selection, the Character Set and preview panels, the
// status bar and the filter grid's keys.
#include "fonts/convert_dialog/FontForm.h"

#include "fonts/convert_dialog/CharClassLexer.h"
#include "fonts/convert_dialog/FilterEditingUi.h"
#include "fonts/convert_dialog/FilterTableView.h"
#include "fonts/convert_model/FilterGridModel.h"
#include "fonts/convert_model/FilterPictures.h"
#include "foundation/Characters.h"
#include "foundation/DialogFolders.h"
#include "foundation/FileNames.h"
#include "foundation/widgets/WindowHelpers.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/MessageBeep.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/OfficeStatusBar.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QWheelEvent>
#include <algorithm>

namespace {

// The hourglass while a long refill runs.
class THourglass {
public:
    // The wait cursor is pushed on construction and restored on destruction, so an early return
    // inside the scope still restores it.
    THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { QApplication::restoreOverrideCursor(); }
};

// The point size is clamped to at least 1, so a size of 0 or less previews at 1 pt. The smooth
// flag chooses between the antialiased and non-antialiased style strategy. Underline and strikeout
// are not applied.
QFont PreviewFont(const TFontSpec &spec, bool smooth, int pointSize)
{
    QFont f(spec.Name);
    f.setPointSize(std::max(1, pointSize));
    f.setBold(spec.Bold);
    f.setItalic(spec.Italic);
    f.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
    return f;
}

} // namespace

// ---------------------------------------------------------------- font

void TFontForm::SetFont(const TFontSpec &font, bool smooth)
{
    // Handlers that return early on updating_ ignore the widget changes below, so filling the
    // selectors does not write half-set values back into the model.
    updating_ = true;
    // A name found in the list selects that entry; any other name is shown as free text.
    const int index = FontNameAOFS->IndexOfText(font.Name);
    if (index >= 0)
        FontNameAOFS->SetItemIndex(index);
    else
        FontNameAOFS->SetText(font.Name);
    FillSizeList(font.Name);
    FontSizeAOFSS->setEditText(QString::number(font.Size));
    BoldAGB->SetDown(font.Bold);
    ItalicAGB->SetDown(font.Italic);
    updating_ = false;
    // updating_ is already cleared here, so this call takes full effect. Smooth maps to 3 bits per
    // pixel and plain to 1, the same mapping AntiAliasAGBClick uses.
    SetBitsPerPixel(smooth ? 3 : 1);
    model_->Font.Name = font.Name;
    model_->Font.Size = font.Size;
    model_->Font.Bold = font.Bold;
    model_->Font.Italic = font.Italic;
    // A font set here never keeps underline or strikeout.
    model_->Font.Underline = model_->Font.StrikeOut = false;
    RelayoutPreview();
}

void TFontForm::SyncFontSelectors()
{
    // The name index is changed only when it differs, and the size entry is selected only when
    // listed. The edit text is always written, so a size missing from the list still shows.
    updating_ = true;
    const int index = FontNameAOFS->IndexOfText(model_->Font.Name);
    if (index >= 0 && index != FontNameAOFS->ItemIndex())
        FontNameAOFS->SetItemIndex(index);
    else if (index < 0)
        FontNameAOFS->SetText(model_->Font.Name);
    const QString size = QString::number(model_->Font.Size);
    const int sizeIndex = FontSizeAOFSS->findText(size);
    if (sizeIndex >= 0)
        FontSizeAOFSS->setCurrentIndex(sizeIndex);
    FontSizeAOFSS->setEditText(size);
    updating_ = false;
}

void TFontForm::FillSizeList(const QString &name)
{
    // The previous updating_ is restored rather than cleared, so a caller already inside an
    // updating_ block (SetFont) stays guarded after the refill.
    const bool wasUpdating = updating_;
    updating_ = true;
    // The typed size is saved before clear() and put back afterwards, so refilling the list does
    // not lose it.
    const QString text = FontSizeAOFSS->currentText();
    FontSizeAOFSS->clear();
    for (int size : FaceSizes(name))
        FontSizeAOFSS->addItem(QString::number(size));
    FontSizeAOFSS->setEditText(text);
    updating_ = wasUpdating;
}

void TFontForm::RelayoutPreview()
{
    // The sample memo previews the model size, and is antialiased only above 1 bit per pixel.
    const bool smooth = model_->Bpp > 1;
    const QFont preview = PreviewFont(model_->Font, smooth, model_->Font.Size);
    sampleLexer_->SetMemoFont(preview);
    // The Character Set memo mirrors name and style at its own size.
    charsetLexer_->SetMemoFont(PreviewFont(model_->Font, true, 14));
    sampleLexer_->Restyle();
    SampleTextSM->ensureCursorVisible();
}

void TFontForm::ApplyBold()
{
    model_->Font.Bold = BoldAGB->Down();
    RelayoutPreview();
}

void TFontForm::ApplyItalic()
{
    model_->Font.Italic = ItalicAGB->Down();
    RelayoutPreview();
}

void TFontForm::ApplyPreviewQuality() { RelayoutPreview(); }

// The click handlers write the button state into the model, and then the Character Set panel is
// rebuilt for the new style.
void TFontForm::BoldAGBClick()
{
    ApplyBold();
    UpdateCharsetPanel();
}

void TFontForm::ItalicAGBClick()
{
    ApplyItalic();
    UpdateCharsetPanel();
}

void TFontForm::AntiAliasAGBClick() { SetBitsPerPixel(AntiAliasAGB->Down() ? 3 : 1); }

void TFontForm::FontNameAOFSChange()
{
    // This runs only while the list is dropped down. start() restarts a running timer, so
    // scrolling through names fires it only after an 800 ms pause.
    if (FontNameAOFS->IsDroppedDown())
        FontNameChangeTimer.start(800);
}

void TFontForm::FontNameAOFSSelect(bool withSender)
{
    if (updating_)
        return;
    FontNameChangeTimer.stop();
    const int rememberedSize = model_->Font.Size;
    QString name = FontNameAOFS->Text();
    // While the list is open, the highlighted item's UserRole data indexes Items and overrides the
    // edit text. An index outside 0..Count()-1 is ignored.
    if (FontNameAOFS->IsDroppedDown() && FontNameAOFS->DropDownList() && FontNameAOFS->DropDownList()->currentItem()) {
        const int index = FontNameAOFS->DropDownList()->currentItem()->data(Qt::UserRole).toInt();
        if (index >= 0 && index < FontNameAOFS->Count())
            name = FontNameAOFS->Items().at(index);
    }
    bool due = false;
    // An empty name, or the name already in the model, changes nothing here.
    if (!name.isEmpty() && name != model_->Font.Name) {
        model_->Font.Name = name;
        RelayoutPreview();
        due = true;
    }
    // The remembered size is kept if the new face lists it, and otherwise the first listed size is
    // used. For example, a remembered 11 with sizes 8, 10 and 12 becomes 8. When the list is
    // empty, 11 stays.
    if (withSender) {
        FillSizeList(name);
        int size = rememberedSize;
        if (FontSizeAOFSS->findText(QString::number(size)) < 0 && FontSizeAOFSS->count() > 0) {
            size = FontSizeAOFSS->itemText(0).toInt();
            due = true;
        }
        model_->Font.Size = size;
        updating_ = true;
        // With an empty list, findText gives -1 and no entry is selected; the edit text below
        // still shows the size.
        FontSizeAOFSS->setCurrentIndex(FontSizeAOFSS->findText(QString::number(size)));
        FontSizeAOFSS->setEditText(QString::number(size));
        updating_ = false;
        RelayoutPreview();
    }
    if (due)
        UpdateCharsetPanel();
    // Both memos repaint even when no name or size changed.
    CharsetSM->update();
    SampleTextSM->update();
}

void TFontForm::FontSizeAOFSSSelect()
{
    if (updating_)
        return;
    bool ok = false;
    const int size = FontSizeAOFSS->currentText().toInt(&ok);
    // Non-numeric text, or a size outside FontSizeMin..FontSizeMax, is ignored and leaves the
    // model as it was.
    if (!ok || size < FontSizeMin || size > FontSizeMax)
        return;
    model_->Font.Size = size;
    RelayoutPreview();
    UpdateCharsetPanel();
}

void TFontForm::FontSizeAOFSSChange()
{
    if (updating_)
        return;
    QLineEdit *edit = FontSizeAOFSS->lineEdit();
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    // Only values above FontSizeMax are corrected while typing. A value still below FontSizeMin is
    // left alone so more digits can follow; CommitFontSize resets it later. The caret stays where
    // it was, capped at the new text length.
    if (ok && value > FontSizeMax) {
        const int caret = edit->cursorPosition();
        updating_ = true;
        edit->setText(QString::number(FontSizeMax));
        edit->setCursorPosition(std::min(caret, int(edit->text().size())));
        updating_ = false;
    }
}

void TFontForm::ApplySizeText()
{
    // Validates the size the same way as FontSizeAOFSSSelect, but does not rebuild the Character
    // Set panel; CommitFontSize does that.
    bool ok = false;
    const int size = FontSizeAOFSS->currentText().toInt(&ok);
    if (!ok || size < FontSizeMin || size > FontSizeMax)
        return;
    model_->Font.Size = size;
    RelayoutPreview();
}

void TFontForm::CommitFontSize()
{
    const int before = model_->Font.Size;
    ApplySizeText();
    // A text that is no size (letters, nothing, a number beyond the sizes)
    // was not taken: the field shows again the size the dialog converts at.
    const QString shown = QString::number(model_->Font.Size);
    if (FontSizeAOFSS->currentText() != shown) {
        const bool was = updating_;
        updating_ = true;
        FontSizeAOFSS->setEditText(shown);
        updating_ = was;
    }
    // The panel is rebuilt only on a real change, so pressing Enter on an unchanged size costs
    // nothing.
    if (model_->Font.Size != before)
        UpdateCharsetPanel();
}

// ---------------------------------------------------------------- range

int TFontForm::SpinCode(TKitSpinEdit *spin) const
{
    return spin->Value();
}

void TFontForm::ShowCodeInSpin(TKitSpinEdit *spin, uint16_t code)
{
    const bool was = updating_;
    updating_ = true;
    // In hex mode the spin edit both parses and shows hex, with a prefix.
    spin->SetSpinType(model_->HexBase ? sptHex : sptNormal);
    spin->SetHexPrefix(model_->HexBase);
    spin->SetValue(code);
    updating_ = was;
}

void TFontForm::SetCharEdit(TKitEdit *edit, uint16_t code)
{
    const bool was = updating_;
    updating_ = true;
    // In code-page mode, byte codes are mapped through the current code page. Codes above 0xFF,
    // and every code in Unicode mode, are used directly as a UTF-16 unit.
    char16_t c = code <= 0xFF && !model_->UnicodeMode ? CodePageCharToUnicode(uint8_t(code), model_->CodePage)
                                                      : char16_t(code);
    if (code > 0xFF)
        c = char16_t(code);
    // Zero and non-printable characters leave the box empty. The text is set only when it differs,
    // which limits change notifications.
    const QString text = c != 0 && IsPrintableChar(QChar(c)) ? QString(QChar(c)) : QString();
    if (edit->Text() != text)
        edit->SetText(text);
    updating_ = was;
}

void TFontForm::ShowCodes()
{
    const bool was = updating_;
    updating_ = true;
    // The start spin's maximum becomes max(End, Start), and the end spin's minimum becomes
    // StartChar, so neither spin can cross the other. For example, Start 32 and End 255 give a
    // start range of [min(old min, 32), 255] and an end range of [32, max(old max, 255)].
    FontStartAOSE->SetRange(std::min<int>(FontStartAOSE->MinValue(), model_->StartChar),
                            std::max<int>(model_->EndChar, model_->StartChar));
    FontEndAOSE->SetRange(model_->StartChar, std::max<int>(FontEndAOSE->MaxValue(), model_->EndChar));
    ShowCodeInSpin(FontStartAOSE, model_->StartChar);
    ShowCodeInSpin(FontEndAOSE, model_->EndChar);
    SetCharEdit(FontStartAOE, model_->StartChar);
    SetCharEdit(FontEndAOE, model_->EndChar);
    updating_ = was;
}

void TFontForm::SetStartChar(uint16_t code)
{
    // Returns early only when both the spin and the model already hold the code.
    if (FontStartAOSE->Value() == code && model_->StartChar == code)
        return;
    updating_ = true;
    // The range is widened first so that SetValue inside ShowCodes is not clamped by the old
    // limits.
    FontStartAOSE->SetRange(std::min<int>(FontStartAOSE->MinValue(), code), std::max<int>(FontStartAOSE->MaxValue(), code));
    updating_ = false;
    model_->StartChar = code;
    // The end is pushed up so the range stays ordered. For example, with End 100, setting Start to
    // 150 makes End 150.
    if (model_->EndChar < code)
        model_->EndChar = code;
    ShowCodes();
    UpdateCharsetPanel();
}

void TFontForm::SetEndChar(uint16_t code)
{
    if (FontEndAOSE->Value() == code && model_->EndChar == code)
        return;
    updating_ = true;
    FontEndAOSE->SetRange(std::min<int>(FontEndAOSE->MinValue(), code), std::max<int>(FontEndAOSE->MaxValue(), code));
    updating_ = false;
    model_->EndChar = code;
    // Mirrors SetStartChar: a new end below the start pulls the start down to it.
    if (model_->StartChar > code)
        model_->StartChar = code;
    ShowCodes();
    UpdateCharsetPanel();
}

void TFontForm::FontStartAOSEChange()
{
    if (updating_)
        return;
    const int v = SpinCode(FontStartAOSE);
    // A value below 1 or above EndChar leaves the model unchanged. An accepted value becomes the
    // end spin's minimum.
    if (v < 1 || v > model_->EndChar)
        return;
    model_->StartChar = uint16_t(v);
    updating_ = true;
    FontEndAOSE->SetMinValue(model_->StartChar);
    SetCharEdit(FontStartAOE, model_->StartChar);
    updating_ = false;
    UpdateCharsetPanel();
}

void TFontForm::FontEndAOSEChange()
{
    if (updating_)
        return;
    const int v = SpinCode(FontEndAOSE);
    // Accepts StartChar..0xFFFF. The new end becomes the start spin's maximum.
    if (v < model_->StartChar || v > 0xFFFF)
        return;
    model_->EndChar = uint16_t(v);
    updating_ = true;
    FontStartAOSE->SetMaxValue(model_->EndChar);
    SetCharEdit(FontEndAOE, model_->EndChar);
    updating_ = false;
    UpdateCharsetPanel();
}

void TFontForm::CharEditChanged(bool first)
{
    // Each box has its own guard, so the SetText calls below do not re-enter for the same box.
    bool &guard = first ? startGuard_ : endGuard_;
    TKitEdit *edit = first ? FontStartAOE : FontEndAOE;
    if (guard || updating_)
        return;
    guard = true;
    const QString text = edit->Text();
    // An emptied box (the user deleting) changes nothing; FontStartAOEExit and FontEndAOEExit
    // refill it when focus leaves.
    if (text.isEmpty()) {
        guard = false;
        return;
    }
    updating_ = true;
    // The first character is looked up as a one-byte code in the current page; a result of 0 means
    // it has none.
    int c = model_->CodePageByte(text.at(0).unicode());
    if (c != 0) {
        // The byte is clamped against the other end. For example, start byte 0x80 with End 0x7A
        // becomes 0x7A, and the box shows the character for 0x7A.
        c = first ? std::min<int>(c, model_->EndChar) : std::max<int>(c, model_->StartChar);
        const QString shown(QChar(CodePageCharToUnicode(uint8_t(c), model_->CodePage)));
        if (edit->Text() != shown)
            edit->SetText(shown);
        if (first && c != model_->StartChar) {
            model_->StartChar = uint16_t(c);
            ShowCodeInSpin(FontStartAOSE, model_->StartChar);
            FontEndAOSE->SetMinValue(c);
        } else if (!first && c != model_->EndChar) {
            model_->EndChar = uint16_t(c);
            ShowCodeInSpin(FontEndAOSE, model_->EndChar);
            FontStartAOSE->SetMaxValue(c);
        }
        // The character is selected so the next keystroke replaces it.
        edit->LineEdit()->setSelection(0, 1);
        updating_ = false;
        UpdateCharsetPanel();
        guard = false;
        return;
    }
    // No one-byte code in the page: the box empties, the codes stay.
    edit->SetText(QString());
    MessageBeep();
    guard = false;
    updating_ = false;
}

void TFontForm::FontStartAOEChange() { CharEditChanged(true); }
void TFontForm::FontEndAOEChange() { CharEditChanged(false); }

void TFontForm::FontStartAOEExit()
{
    if (FontStartAOE->Text().isEmpty())
        SetCharEdit(FontStartAOE, model_->StartChar);
}

void TFontForm::FontEndAOEExit()
{
    if (FontEndAOE->Text().isEmpty())
        SetCharEdit(FontEndAOE, model_->EndChar);
}

void TFontForm::FontCodePageAOSChange()
{
    if (updating_)
        return;
    // A non-positive selection means no usable page and is ignored.
    const int page = GetSelectedCodePage(FontCodePageAOS);
    if (page <= 0)
        return;
    model_->CodePage = page;
    UpdateCharsetPanel();
    // The codes stay the same; ShowCodes redraws the character boxes as the new page maps them.
    ShowCodes();
}

// ---------------------------------------------------------------- panels

void TFontForm::UpdateCharsetPanel()
{
    // When the glyph table changes, the grid row of the glyph filter is repainted across all its
    // columns.
    if (model_->UpdateGlyphTable()) {
        const int row = model_->RowOfFilter(model_->GlyphFilter.get());
        if (row >= 0)
            emit gridModel_->dataChanged(gridModel_->index(row, 0), gridModel_->index(row, FILTER_COL_COUNT - 1));
    }
    ++charsetFills_;
    QString text;
    // In Unicode mode the text is built with a measuring callback at the preview's 14 pt style.
    // The width limit is the viewport minus a scrollbar width, at least 50 px, and the memo's own
    // wrapping is off. In code-page mode no measure is given and the memo wraps.
    if (model_->UnicodeMode) {
        THourglass wait;
        const QFontMetricsF metrics(PreviewFont(model_->Font, true, 14));
        const int scrollBar = CharsetSM->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const double limit = std::max(50, CharsetSM->viewport()->width() - scrollBar);
        CharsetSM->SetWordWrap(false);
        text = model_->BuildCharsetText([&metrics](const QString &s) { return metrics.horizontalAdvance(s); }, limit);
    } else {
        CharsetSM->SetWordWrap(true);
        text = model_->BuildCharsetText({}, 0);
    }
    CharsetSM->SetText(text);
    RestyleMemos();
    UpdateSizeEstimate();
    RefreshStatus(-1);
}

void TFontForm::RestyleMemos()
{
    // Restyling waits until the model reports Ready.
    if (!model_->Ready)
        return;
    charsetLexer_->Restyle();
    sampleLexer_->Restyle();
}

void TFontForm::UpdateSizeEstimate()
{
    // Panel 0 shows the character count and panel 2 the size estimate.
    WriteStatus(0, model_->CharCountText());
    WriteStatus(2, model_->SizeEstimateText());
}

void TFontForm::FiltersChanged() { model_->FiltersChanged(); }

QString TFontForm::StatusText(int panel) const
{
    // Only panels 0 to 3 exist; any other index gives an empty string.
    return panel >= 0 && panel < 4 ? panelTexts_[panel] : QString();
}

void TFontForm::WriteStatus(int panel, const QString &text)
{
    // Unchanged text returns at once. The index is not checked here, so callers must pass 0 to 3.
    if (panelTexts_[panel] == text)
        return;
    panelTexts_[panel] = text;
    // Only panels 0 to 2 are status-bar panels; panel 3 is only stored. The width is the larger of
    // the scaled designed width and the text advance plus 10 scaled px.
    if (panel < 3 && StatusBar && StatusBar->OfficePanel(panel)) {
        TOfficeStatusPanel *shown = StatusBar->OfficePanel(panel);
        shown->SetPanelText(text);
        // Whole, with the panel's margins: a wider font than the designed
        // widths were made for, or a longer count, widens it.
        const int needed = shown->fontMetrics().horizontalAdvance(text) + ScaleToFormDpi(this, 10);
        shown->SetPanelWidth(std::max(ScaleToFormDpi(this, StatusPanelWidths[panel]), needed));
    }
    if (StatusBar)
        StatusBar->update();
}

void TFontForm::WriteStatus3Html(const QString &html)
{
    // Panel 3 is drawn either as HTML or as image plus text. The update is skipped only when the
    // style and content are both unchanged. HTML mode sets the image to -1.
    if (panel3Style_ == TStatusPanel3Style::Html && panelTexts_[3] == html)
        return;
    panel3Style_ = TStatusPanel3Style::Html;
    panel3Image_ = -1;
    panelTexts_[3] = html;
    StatusBar->update();
}

void TFontForm::WriteStatus3Image(int image, const QString &text)
{
    if (panel3Style_ == TStatusPanel3Style::ImageText && panelTexts_[3] == text && panel3Image_ == image)
        return;
    panel3Style_ = TStatusPanel3Style::ImageText;
    panel3Image_ = image;
    panelTexts_[3] = text;
    StatusBar->update();
}

void TFontForm::ShowCharStatus(uint16_t code) { WriteStatus3Html(model_->CharStatusHtml(code)); }

void TFontForm::ShowFilterStatus(const TCharFilterObject *filter)
{
    int image = -1;
    const QString text = model_->FilterStatusText(filter, image);
    // A filter with no status text falls back to the character status for code 0.
    if (text.isEmpty()) {
        ShowCharStatus(0);
        return;
    }
    WriteStatus3Image(image, text);
}

void TFontForm::ShowMemoCaretStatus(TSyntaxMemo *memo)
{
    if (!memo) {
        ShowCharStatus(0);
        return;
    }
    // The last argument tells CharAtCaret whether the memo is the Character Set memo.
    ShowCharStatus(TFontFormModel::CharAtCaret(memo->Text(), memo->CaretPos(), memo == CharsetSM));
}

void TFontForm::RefreshCaretStatus()
{
    // Unlike RefreshStatus, this changes panel 3 only when a memo has focus, and otherwise leaves
    // it as it is.
    if (CharsetSM->hasFocus())
        ShowMemoCaretStatus(CharsetSM);
    else if (SampleTextSM->hasFocus())
        ShowMemoCaretStatus(SampleTextSM);
}

void TFontForm::RefreshStatus(int row)
{
    // Priority order: the Character Set memo, then the sample memo, then the grid, then code 0. A
    // row of -1 means the model's current row.
    if (CharsetSM->hasFocus())
        ShowMemoCaretStatus(CharsetSM);
    else if (SampleTextSM->hasFocus())
        ShowMemoCaretStatus(SampleTextSM);
    else if (GridHasFocusOrEditing())
        ShowFilterStatus(model_->FilterAtRow(row < 0 ? model_->CurrentRow : row));
    else
        ShowCharStatus(0);
}

// ---------------------------------------------------------------- grid

bool TFontForm::GridHasFocusOrEditing() const
{
    if (!FilterASG)
        return false;
    if (FilterASG->hasFocus() || FilterASG->IsEditing())
        return true;
    // Focus on a child of the grid, such as an open cell editor, also counts as grid focus.
    QWidget *focus = QApplication::focusWidget();
    return focus && FilterASG->isAncestorOf(focus);
}

void TFontForm::FilterRowSelected(int row)
{
    if (filterEditing_)
        filterEditing_->RowSelected(row);
    RefreshStatus(row);
}

void TFontForm::HideCellEditor()
{
    if (FilterASG)
        FilterASG->CommitAndCloseEditor();
}

bool TFontForm::UpdateRowSelectMode(int row)
{
    // Rows whose name cell cannot be edited use whole-row selection and return true. Rows with no
    // filter, or with an editable name, use cell selection and return false.
    const TCharFilterObject *f = model_->FilterAtRow(row);
    if (!f || model_->CanEditFilterCell(row, FILTER_COL_NAME)) {
        FilterASG->setSelectionBehavior(QAbstractItemView::SelectItems);
        return false;
    }
    FilterASG->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row is selected only when the grid has focus and the row is current.
    if (FilterASG->hasFocus() && row == model_->CurrentRow)
        FilterASG->selectRow(row);
    return true;
}

void TFontForm::EditCurrentCell()
{
    const QModelIndex index = FilterASG->currentIndex();
    if (index.isValid() && model_->CanEditFilterCell(index.row(), index.column()))
        FilterASG->edit(index);
}

bool TFontForm::GoToFilterRow(int row)
{
    HideCellEditor();
    const bool whole = UpdateRowSelectMode(row);
    // The current column is kept only for cell rows. Whole rows, or a column before
    // FILTER_COL_NAME, fall back to the name column.
    int column = FilterASG->currentIndex().isValid() ? FilterASG->currentIndex().column() : FILTER_COL_NAME;
    if (whole || column < FILTER_COL_NAME)
        column = FILTER_COL_NAME;
    model_->CurrentRow = row;
    FilterASG->setCurrentIndex(gridModel_->index(row, column));
    if (whole)
        FilterASG->selectRow(row);
    else
        EditCurrentCell();
    return whole;
}

bool TFontForm::AddScriptFilter(TCharFilterObject *filter)
{
    HideCellEditor();
    // Focus is read after the editor closes and is passed to the model with the filter. On success
    // the grid moves to the row the model made current.
    const bool focused = GridHasFocusOrEditing();
    const bool added = model_->AddScriptFilter(filter, focused);
    if (added)
        GoToFilterRow(model_->CurrentRow);
    return added;
}

void TFontForm::DeleteFilterRow(int row)
{
    HideCellEditor();
    // FiltersChanged runs only when the model reports a deletion; DeleteAllFilterRows always runs
    // it.
    if (model_->DeleteFilterRow(row))
        FiltersChanged();
}

void TFontForm::DeleteAllFilterRows()
{
    HideCellEditor();
    model_->DeleteAllFilterRows();
    FiltersChanged();
}

bool TFontForm::FilterKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const int first = 0;
    const int last = model_->RowCount() - 1;
    // Returns true when the key is consumed. An empty grid consumes nothing.
    if (last < 0)
        return false;
    // A stale CurrentRow is clamped into 0..last before any move.
    int current = std::clamp(model_->CurrentRow, first, last);
    const bool whole = UpdateRowSelectMode(current);
    const int lastColumn = FILTER_COL_TO;
    const int column = FilterASG->currentIndex().isValid() ? FilterASG->currentIndex().column() : FILTER_COL_NAME;
    const bool ctrl = modifiers & Qt::ControlModifier;
    auto goCell = [this](int row, int col) {
        HideCellEditor();
        UpdateRowSelectMode(row);
        model_->CurrentRow = row;
        FilterASG->setCurrentIndex(gridModel_->index(row, col));
        EditCurrentCell();
    };
    // The row's cell mode after a move: whole rows by row, cell rows by cell.
    auto cellRow = [this](int row) { return !UpdateRowSelectMode(row); };

    switch (key) {
    // On whole rows, Tab moves row by row. On cell rows, Tab steps right up to FILTER_COL_TO, then
    // goes to the next row's name cell (or the whole next row). From the last row it wraps to the
    // first.
    case Qt::Key_Tab:
        if (whole) {
            if (current < last)
                GoToFilterRow(current + 1);
            else
                GoToFilterRow(first);
        } else if (column < lastColumn) {
            goCell(current, column + 1);
        } else if (current < last) {
            if (cellRow(current + 1))
                goCell(current + 1, FILTER_COL_NAME);
            else
                GoToFilterRow(current + 1);
        } else {
            GoToFilterRow(first);
        }
        return true;
    case Qt::Key_Backtab:
        // Mirrors Tab: stepping back into a cell row lands on its last column, and from the first
        // row it wraps to the last.
        if (whole) {
            if (current > first) {
                if (cellRow(current - 1))
                    goCell(current - 1, lastColumn);
                else
                    GoToFilterRow(current - 1);
            } else {
                GoToFilterRow(last);
            }
        } else if (column > FILTER_COL_NAME) {
            goCell(current, column - 1);
        } else if (current > first) {
            if (cellRow(current - 1))
                goCell(current - 1, lastColumn);
            else
                GoToFilterRow(current - 1);
        } else {
            GoToFilterRow(last);
        }
        return true;
    case Qt::Key_PageUp: {
        // The page height is the viewport height divided by the first row's height, at least 1,
        // and a page move covers that count minus one. For example, a 200 px viewport with 20 px
        // rows gives 10, so PageUp from row 15 goes to row 6.
        const int visible = std::max(1, FilterASG->viewport()->height() / std::max(1, FilterASG->rowHeight(0)));
        if (current > first)
            GoToFilterRow(std::max(first, current + 1 - visible));
        return true;
    }
    case Qt::Key_PageDown: {
        const int visible = std::max(1, FilterASG->viewport()->height() / std::max(1, FilterASG->rowHeight(0)));
        if (current < last)
            GoToFilterRow(std::min(last, current + visible - 1));
        return true;
    }
    case Qt::Key_Home:
        // Plain Home and End are left to the grid; only Ctrl+Home and Ctrl+End jump to the first
        // and last rows.
        if (!ctrl)
            return false;
        if (current > first)
            GoToFilterRow(first);
        return true;
    case Qt::Key_End:
        if (!ctrl)
            return false;
        if (current < last)
            GoToFilterRow(last);
        return true;
    case Qt::Key_Up:
        if (current > first)
            GoToFilterRow(current - 1);
        return true;
    // At the first or last row, Up and Down are still consumed, so the selection stays put.
    case Qt::Key_Down:
        if (current < last)
            GoToFilterRow(current + 1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right move between rows only on whole rows; in cell rows they reach the grid.
        if (!whole)
            return false;
        if (key == Qt::Key_Left && current > first)
            GoToFilterRow(current - 1);
        else if (key == Qt::Key_Right && current < last)
            GoToFilterRow(current + 1);
        return true;
    default:
        return false;
    }
}

void TFontForm::GridHook(void *context, QWidget *, QEvent *event, bool &handled)
{
    // The context is the form that registered the hook.
    auto *form = static_cast<TFontForm *>(context);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key press is marked handled only when FilterKeyDown consumes it, so other keys reach
        // the grid.
        if (form->FilterKeyDown(key->key(), key->modifiers()))
            handled = true;
    } else if (event->type() == QEvent::ShortcutOverride) {
        // Tab and Shift+Tab stay in the grid rather than moving the focus.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            event->accept();
    } else if (event->type() == QEvent::FocusIn) {
        form->ShowFilterStatus(form->model_->FilterAtRow(form->model_->CurrentRow));
    } else if (event->type() == QEvent::FocusOut) {
        // Focus moving into a cell editor keeps the filter status shown; only leaving the grid
        // entirely resets it.
        if (!form->GridHasFocusOrEditing())
            form->ShowCharStatus(0);
    }
}

void TFontForm::MemoWheelHook(void *context, QWidget *control, QEvent *event, bool &handled)
{
    if (event->type() != QEvent::Wheel)
        return;
    auto *form = static_cast<TFontForm *>(context);
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Any control other than the Character Set viewport is taken as the sample memo.
    TSyntaxMemo *memo = control == form->CharsetSM->viewport() ? form->CharsetSM : form->SampleTextSM;
    const QPoint global = wheel->globalPosition().toPoint();
    // A wheel event whose pointer lies outside the memo's rectangle is swallowed.
    if (!QRect(memo->mapToGlobal(QPoint(0, 0)), memo->size()).contains(global)) {
        handled = true;
        return;
    }
    if (!memo->hasFocus()) {
        // An unfocused memo scrolls three lines per notch.
        const int lines = wheel->angleDelta().y() > 0 ? -3 : 3;
        memo->SendScintilla(QsciScintillaBase::SCI_LINESCROLL, 0, long(lines));
        handled = true;
    }
}

bool TFontForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == AntiAliasAGB) {
        // The button's hint is long: a wide hint window while over it.
        if (event->type() == QEvent::Enter) {
            HideRibbonHint();
            // -1 on leaving returns the hint window to its usual width.
            SetRibbonHintWidth(800);
        } else if (event->type() == QEvent::Leave) {
            SetRibbonHintWidth(-1);
        }
    }
    if (event->type() == QEvent::Resize && watched == CharsetSM->viewport() && model_->UnicodeMode) {
        // Ten resizes refill once, 300 ms after the last.
        CharsetResizeTimer.start();
    }
    if ((watched == FontSizeAOFSS || watched == FontSizeAOFSS->lineEdit())) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter commits the size and returns true, so the key stops here and goes no further.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CommitFontSize();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the size box also commits the typed text. The wheel redirect is turned on
            // only while the dialog is visible.
            if (isVisible())
                SetMouseWheelRedirect(true);
            CommitFontSize();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- preview

void TFontForm::PreviewSetText(const QString &text)
{
    // The old item ranges are cleared before new text, so they are not applied to text they no
    // longer match.
    SampleTextSM->ClearUserRanges();
    SampleTextSM->SetText(text);
    sampleLexer_->Restyle();
}

void TFontForm::SetDefaultSampleText()
{
    previewItems_.clear();
    PreviewSetText(QString::fromLatin1(DefaultSampleText));
    ApplyPreviewGutter();
}

void TFontForm::LoadSampleText()
{
    const QString path = SampleTextFilePath();
    previewItems_.clear();
    // A missing file is treated as a failed read, and any failure falls back to the default sample
    // text. Source 0 is the editable sample.
    const TSampleTextRead read = QFileInfo::exists(path) ? ReadSampleTextFile(path) : TSampleTextRead{QString(), "missing"};
    if (read.Ok())
        PreviewSetText(read.Text);
    else
        PreviewSetText(QString::fromLatin1(DefaultSampleText));
    SetPreviewSource(0, QString());
}

void TFontForm::SaveSampleText()
{
    // Only the editable sample (source 0) is saved, so read-only loaded texts never overwrite the
    // sample file.
    if (previewSource_ != 0)
        return;
    // Best effort: a failed write keeps the old file and goes unreported.
    QString text = SampleTextSM->Text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    WriteSampleTextFile(SampleTextFilePath(), text);
}

void TFontForm::SetPreviewSource(int kind, const QString &name)
{
    // Source 0 is the editable sample, 1 macro strings, 2 messages and 3 a text file. Every source
    // other than 0 is read-only and shows Refresh in place of Default.
    QString title = QStringLiteral("Font Preview");
    if (kind == 1)
        title += QStringLiteral(" - Macro Strings (Read Only)");
    else if (kind == 2)
        title += QStringLiteral(" - Messages (Read Only)");
    else if (kind == 3)
        title += QStringLiteral(" - Text File '%1' (Read Only)").arg(name);
    PreviewTitleLabel->setText(title);
    SampleTextSM->setReadOnly(kind != 0);
    DefaultPreviewAGB->setVisible(kind == 0);
    RefreshPreviewAGB->setVisible(kind != 0);
    previewSource_ = kind;
    ApplyPreviewGutter();
    RefreshCaretStatus();
}

void TFontForm::ApplyPreviewGutter()
{
    const int width = ScaleToFormDpi(this, 45);
    // Sources 1 and 2 label each item's first line with "#" and its item index. Source 3 shows
    // line numbers at 45 scaled px. Source 0 has no gutter.
    if (previewSource_ == 1 || previewSource_ == 2) {
        SampleTextSM->setMarginType(0, QsciScintilla::TextMargin);
        SampleTextSM->setMarginWidth(0, width);
        SampleTextSM->clearMarginText();
        for (const TPreviewItem &item : previewItems_)
            SampleTextSM->setMarginText(item.FirstLine, QStringLiteral("#%1").arg(item.ItemIndex), 0);
    } else if (previewSource_ == 3) {
        SampleTextSM->clearMarginText();
        SampleTextSM->setMarginType(0, QsciScintilla::NumberMargin);
        SampleTextSM->SetGutter(width, true);
    } else {
        SampleTextSM->clearMarginText();
        SampleTextSM->setMarginType(0, QsciScintilla::NumberMargin);
        SampleTextSM->SetGutter(0, false);
    }
}

QString TFontForm::PreviewGutterText(int line) const
{
    // Item numbers exist only for the macro and message sources.
    if (previewSource_ != 1 && previewSource_ != 2)
        return QString();
    return PreviewLineNumber(previewItems_, line);
}

void TFontForm::ShowPreviewHint(bool silent)
{
    // The hint is shown at most once per form, only in Unicode mode, and never for silent loads
    // such as Refresh.
    if (!model_->UnicodeMode || silent || previewHintShown_)
        return;
    ShowMsgBox(QStringLiteral("Loading font preview does not add filters\fLoading strings into the preview is only "
                              "meant for visual confirmation.\nTo include the containing characters, please add the "
                              "according character filter."),
               MB_ICONASTERISK, QStringLiteral("PreviewTextHint"));
    previewHintShown_ = true;
}

void TFontForm::LoadPreviewFile(const QString &givenPath, bool silent)
{
    QString path = givenPath;
    // An empty path opens a file dialog; cancelling it leaves the pane unchanged.
    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Load Font Preview"), DialogStartFolder(),
                                            QStringLiteral("Text files (*.txt);;All files (*)"));
        if (path.isEmpty())
            return;
    }
    if (!QFileInfo::exists(path)) {
        ShowMsgBox(QStringLiteral("Unable to load text file\fFile '") + EscapeHtml(path) +
                       QStringLiteral("' does not exist."),
                   MB_ICONHAND);
        return;
    }
    // Read completely before the pane changes.
    const TSampleTextRead read = ReadSampleTextFile(path);
    if (!read.Ok()) {
        ShowMsgBox(QStringLiteral("Unable to load text file\fFile name: '") + EscapeHtml(path) +
                       QStringLiteral("'\n\nError: ") + EscapeHtml(read.Error),
                   MB_ICONHAND);
        return;
    }
    // The editable sample is saved before it is replaced; for loaded sources this does nothing.
    // The path is remembered so RefreshPreview can read it again.
    SaveSampleText();
    previewItems_.clear();
    PreviewSetText(read.Text);
    lastPreviewFile_ = path;
    SetPreviewSource(3, QFileInfo(path).fileName());
    ShowPreviewHint(silent);
}

void TFontForm::LoadPreviewItems(int kind, bool silent)
{
    const TTextEnumerator *texts = nullptr;
    QString failure;
    int source = 0;
    // Kind 2 loads messages as source 2, and kind 8 loads macro strings as source 1. Any other
    // kind does nothing.
    if (kind == 2) {
        texts = &model_->MessageTexts;
        source = 2;
        failure = QStringLiteral("Unable to load Vyla text messages\fEither no Vyla text messages are defined or all "
                                 "Vyla text messages are empty.");
    } else if (kind == 8) {
        texts = &model_->MacroTexts;
        source = 1;
        failure = QStringLiteral("Unable to load Vyla macro strings\fEither no Vyla macros are defined or all Vyla "
                                 "macros do not contain text strings.");
    }
    // A missing or empty enumerator returns without a message; only a failed build reports one.
    if (!texts || !*texts)
        return;
    QString text;
    std::vector<TPreviewItem> items;
    {
        THourglass wait;
        if (!BuildPreviewItems(*texts, text, items)) {
            // The pane keeps what it showed.
            ShowMsgBox(failure, MB_ICONHAND);
            return;
        }
    }
    THourglass wait;
    SaveSampleText();
    SampleTextSM->BeginUpdate();
    PreviewSetText(text);
    previewItems_ = std::move(items);
    // The pane's text has CR LF: every line before an item adds one unit.
    for (size_t i = 0; i < previewItems_.size(); ++i) {
        const TPreviewItem &item = previewItems_[i];
        const int lastLine = i + 1 < previewItems_.size() ? previewItems_[i + 1].FirstLine : int(text.count('\n'));
        TUserRange range;
        range.start = item.Start + item.FirstLine;
        range.end = item.End + lastLine;
        range.tag = item.ItemIndex;
        SampleTextSM->AddUserRange(range);
    }
    SampleTextSM->EndUpdate();
    SetPreviewSource(source, QString());
    ShowPreviewHint(silent);
}

void TFontForm::RefreshPreview()
{
    HideCellEditor();
    // Each source reloads silently through its own path (source 1 through kind 8, source 2 through
    // kind 2, source 3 from the last file). Source 0 is left alone.
    if (previewSource_ == 1)
        LoadPreviewItems(8, true);
    else if (previewSource_ == 2)
        LoadPreviewItems(2, true);
    else if (previewSource_ == 3)
        LoadPreviewFile(lastPreviewFile_, true);
}

void TFontForm::FillSampleFileFilterMenu()
{
    HideCellEditor();
    // The menu is rebuilt on each call, with one entry per text-file filter.
    sampleFileMenu_->clear();
    for (int row = 0; row < model_->RowCount(); ++row) {
        const TCharFilterObject *f = model_->FilterAtRow(row);
        if (!f || f->Kind() != FILTER_KIND_TEXT_FILE)
            continue;
        QAction *a = sampleFileMenu_->addAction(QPixmap::fromImage(FilterPicture(PICTURE_TEXT_FILE)), f->Name());
        a->setData(f->Id());
        const int id = f->Id();
        // The action captures the filter's id, not a pointer, and searches the rows again when
        // triggered. A filter deleted in the meantime makes the entry do nothing.
        connect(a, &QAction::triggered, this, [this, id] {
            for (int r = 0; r < model_->RowCount(); ++r) {
                const TCharFilterObject *filter = model_->FilterAtRow(r);
                if (filter && filter->Kind() == FILTER_KIND_TEXT_FILE && filter->Id() == id) {
                    LoadPreviewFile(StoredPathToNative(filter->Path()), false);
                    return;
                }
            }
        });
    }
    sampleFileMenu_->setEnabled(!sampleFileMenu_->isEmpty());
    sampleFileMenu_->menuAction()->setEnabled(!sampleFileMenu_->isEmpty());
    // The entry is enabled only when it has items, and shown only in Unicode mode.
    sampleFileMenu_->menuAction()->setVisible(model_->UnicodeMode);
}
