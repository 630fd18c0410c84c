/*
 * Fills a list with the control-sequence hint rows and, when a row is clicked, inserts its text
 * into the edit frame of the current page; the colour row asks for a colour through a picker
 * instead. A visible flag for each of three pages is read from the program options at construction
 * and written back on every change, with page 0 always forced off. ShowForPage applies the flag
 * when the page changes, and the toolbar's option button toggles it. The hiding_ flag marks the
 * shows and hides this code does itself, so the event filter treats only a close made by the user
 * as a choice. Such a close clears the flag and points a note at the page's toolbar saying how to
 * reopen the panel.
 */
#include "command_editor/hints/CmdHints.h"

#include "command_editor/frame/EditFrame.h"
#include "foundation/MyRegistry.h"
#include "foundation/ProgramOptions.h"
#include "ui/Popup.h"
#include "ui/dialogs/ColorLiterals.h"
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/ItemObjects.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/RichHint.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>

#include <algorithm>

namespace {

// Each row holds the picture, caption, two description lines, the text to insert and a kind. Kind
// 1 is used only by the colour row, which has an empty insert string and inserts a picked colour
// instead. RowColor and ItemClick both go by the row's index, so the order of the rows matters.
const TCmdHintRow kRows[TCmdHints::RowCount] = {
    {"\\i", "<CID>", "Command Introducer", "Ejects hex AA", "\\i", 0},
    {"\\0", "Null Byte", "e.g. string terminating", "Ejects hex 0", "\\0", 0},
    {"\\...", "Decimal Byte", "Replace ... with digits", "Range: 0 ... 255", "\\{dec_value}", 0},
    {"\\d..", "Decimal Byte", "Inserts decimal value", "(Alternative to \\...)", "\\d{dec_value}", 0},
    {"\\D..", "Decimal Word", "Inserts decimal value", "Range: 0 ... 65.535", "\\D{dec_value}", 0},
    {"\\L..", "Decimal Long", "Inserts decimal value", "Range: 4 bytes", "\\L{dec_value}", 0},
    {"\\x..", "Hex Byte", "Inserts hex value", "Range: 0 ... FF", "\\x{hex_value}", 0},
    {"\\X..", "Hex Word", "Inserts hex value", "Range: 0 ... FFFF", "\\X{hex_value}", 0},
    {"\\#..", "Color Value", "Inserts hex RGB value", "Range: 0 ... FFFFFF", "", 1},
    {"\\f..", "File Path", "Starts file string", "Ejects hex FFFF", "\\f{file_path}\\0", 0},
    {"\\m..", "Item Name", "Starts name string", "Ejects hex FFFE", "\\m{item_name}\\0", 0},
    {"{...}", "Comment", "Inserts comment", "Not included in binary", "< [comment] >", 0},
    {"\\e..", "<ESC>", "Escape sequence", "Ejects hex 1B", "\\e{esc_seq}", 0},
    {"\\r", "<CR>", "Inserts carriage return", "Ejects hex D", "\\r", 0},
    {"\\n", "<LF>", "Inserts new line", "Ejects hex A", "\\n", 0},
    {"\\s", "<SPACE>", "Inserts space", "Ejects hex 20", "\\s", 0},
    {"\\t", "<TAB>", "Inserts tab character", "Ejects hex 9", "\\t", 0},
    {"\\b", "<BS>", "Backspace character", "Ejects hex 8", "\\b", 0},
};

// Colours the picture by row index: row 0 is red, rows 1 to 10 are blue, row 11 (the comment row)
// is purple and the rest are green. For example, row 13 (\r) is green.
QColor RowColor(int index)
{
    if (index == 0)
        return QColor(255, 0, 0);
    if (index <= 10)
        return QColor(0, 0, 255);
    if (index == 11)
        return QColor(128, 0, 128);
    return QColor(0, 255, 0);
}

QString PageKey(int page) { return QStringLiteral("CmdHintWindow_%1").arg(page); }

// Uses the program-wide picker when one exists; otherwise a form is built for this call only and
// freed on return. It returns true only when PickColor reports 1.
bool PickWithProgramPicker(TColor &color)
{
    std::unique_ptr<TColorPickerForm> own;
    TColorPickerForm *form = TColorPickerForm::Instance();
    if (form == nullptr) {
        own = std::make_unique<TColorPickerForm>(nullptr);
        form = own.get();
    }
    // No colour chosen beforehand, not on the custom page.
    color = clNone;
    return form->PickColor(color, false) == 1;
}

} // namespace

TCmdHints::TCmdHints(QDockWidget *panel, TCommonAdvPolyMenu *list) : panel_(panel), list_(list)
{
    PickColor = PickWithProgramPicker;
    TMyRegistry registry;
    // A missing or zero option leaves the page hidden.
    for (int page = 0; page < 3; ++page)
        visible_[size_t(page)] = ReadProgramOptionInt(registry, PageKey(page)) != 0;
    // No command editor page: never shown, whatever the setting says.
    visible_[0] = false;
    if (panel_)
        panel_->installEventFilter(this);
    if (list_) {
        // The rows are added in table order, so each item's index equals the row index that
        // ItemClick looks up.
        list_->OnImageItemClick = [this](QObject *, TPolyItem *item) {
            if (item)
                ItemClick(item->Index());
        };
        for (int i = 0; i < RowCount; ++i) {
            const TCmdHintRow &r = kRows[i];
            list_->AddImageTextItem(QString::fromUtf8(r.picture), RowColor(i), QString::fromUtf8(r.caption),
                                    QString::fromUtf8(r.line1) + QLatin1Char('\n') + QString::fromUtf8(r.line2),
                                    QString::fromUtf8(r.insert), r.kind);
        }
    }
}

TCmdHints::~TCmdHints()
{
    if (panel_)
        panel_->removeEventFilter(this);
    // A toolbar that has been destroyed reads as null through QPointer and is skipped; every other
    // toolbar drops the callback that captures this object.
    for (const QPointer<QWidget> &toolbar : toolbars_)
        if (auto *bar = qobject_cast<TRibbonToolBar *>(toolbar.data()))
            bar->SetOptionClick(nullptr);
    if (list_)
        list_->OnImageItemClick = nullptr;
}

void TCmdHints::DetachList()
{
    if (list_)
        list_->OnImageItemClick = nullptr;
    // From here on, neither the destructor nor a later click touches the list.
    list_ = nullptr;
}

void TCmdHints::SetToolBar(int page, QWidget *toolbar)
{
    if (page < 0 || page > 2)
        return;
    QPointer<QWidget> &slot = toolbars_[size_t(page)];
    // A different old toolbar loses its callback so it can no longer call into this object;
    // passing the same toolbar again simply sets the callback anew.
    if (auto *old = qobject_cast<TRibbonToolBar *>(slot.data()); old && old != toolbar)
        old->SetOptionClick(nullptr);
    slot = toolbar;
    // A ribbon group's option button switches the panel for the page.
    if (auto *bar = qobject_cast<TRibbonToolBar *>(toolbar))
        bar->SetOptionClick([this] { OptionClick(); }, QStringLiteral("Show or hide the Control Sequences window."));
}

void TCmdHints::SetEditFrame(int page, TEditFrame *frame)
{
    if (page >= 0 && page <= 2)
        frames_[size_t(page)] = frame;
}

void TCmdHints::StorePage(int page) const
{
    WriteProgramOptionInt(PageKey(page), visible_[size_t(page)] ? 1 : 0);
}

void TCmdHints::SetPageVisible(int page, bool visible)
{
    if (page < 0 || page > 2)
        return;
    visible_[size_t(page)] = visible;
    // A hide takes effect at once, while a show waits for the next ShowForPage.
    if (!visible)
        HidePanel();
    StorePage(page);
}

bool TCmdHints::IsPageVisible(int page) const { return page >= 0 && page <= 2 && visible_[size_t(page)]; }

void TCmdHints::ShowForPage(int page)
{
    if (page < 0 || page > 2 || !panel_)
        return;
    currentPage_ = page;
    // hiding_ covers shows as well, so any Close event the dock sends during the switch is not
    // taken as the user's choice.
    hiding_ = true;
    if (visible_[size_t(page)] && !panel_->isVisible())
        panel_->show();
    else if (!visible_[size_t(page)] && panel_->isVisible())
        panel_->hide();
    hiding_ = false;
}

void TCmdHints::HidePanel()
{
    if (!panel_ || !panel_->isVisible())
        return;
    hiding_ = true;
    panel_->hide();
    // Pending events, including the Close caused by the hide, are handled while hiding_ is still
    // set, so the event filter ignores them.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    hiding_ = false;
}

void TCmdHints::OptionClick()
{
    if (!panel_)
        return;
    bool &flag = visible_[size_t(currentPage_)];
    if (panel_->isVisible()) {
        flag = false;
        HidePanel();
    } else {
        flag = true;
        hiding_ = true;
        panel_->show();
        hiding_ = false;
    }
    StorePage(currentPage_);
}

bool TCmdHints::eventFilter(QObject *watched, QEvent *event)
{
    // Only the panel's own close button counts as the user's choice; the
    // dock layouts hide it on every page change.
    if (watched == panel_ && event->type() == QEvent::Close && !hiding_ && !PageChanging)
        PanelHidden();
    // Returning false lets the panel go on closing normally.
    return false;
}

TPopup *TCmdHints::ReOpenNote() const
{
    if (TPopup *program = TPopup::Instance())
        return program;
    return ownNote_.get();
}

void TCmdHints::PanelHidden()
{
    // The same guards as the event filter apply when this is called directly.
    if (hiding_ || PageChanging)
        return;
    visible_[size_t(currentPage_)] = false;
    StorePage(currentPage_);
    QWidget *toolbar = toolbars_[size_t(currentPage_)];
    if (!toolbar)
        return;
    // Uses the program's shared popup when there is one; otherwise a note is made once and kept in
    // ownNote_, which ReOpenNote also returns.
    TPopup *note = TPopup::Instance();
    if (note == nullptr) {
        if (!ownNote_)
            ownNote_ = std::make_unique<TPopup>(nullptr);
        note = ownNote_.get();
    }
    note->SetTitle(QStringLiteral("Information"));
    note->Timeout = 20000;
    note->PointArrow = 5;
    CancelOfficeHint();
    // The note points just inside the toolbar's bottom-right corner. For a toolbar at (100, 50)
    // that is 300 by 40 pixels, the point is (396, 88).
    const QPoint corner = toolbar->mapToGlobal(QPoint(0, 0));
    note->ShowAt(corner.x() + toolbar->width() - 4, corner.y() + toolbar->height() - 2,
                 QStringLiteral("Click here to open the Control<br>Sequences hint window again."),
                 QStringLiteral("CmdHintReOpen"));
    CancelOfficeHint();
}

void TCmdHints::ItemClick(int row)
{
    if (row < 0 || row >= RowCount)
        return;
    const TCmdHintRow &r = kRows[row];
    QString text;
    // Nothing is inserted if the text is empty (a cancelled pick, or no picker) or if the page has
    // no frame.
    if (r.kind == 1) {
        TColor color = clNone;
        if (PickColor && PickColor(color))
            text = FormatColorLiteral(color);
    } else {
        text = QString::fromUtf8(r.insert);
    }
    TEditFrame *frame = frames_[size_t(currentPage_)];
    if (!text.isEmpty() && frame)
        frame->InsertHintText(text);
}
