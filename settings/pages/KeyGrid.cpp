/*
 * Implements the key grid's cell editor and the delegate that creates it. The editor opens on a
 * code's text with the value part selected and pulls the caret out of the format prefix after key
 * and mouse events. It handles typing and deletion itself: in the Ascii format the value is free
 * text of up to KeyTypedTextMax characters, while the other formats overwrite fixed places and
 * blank them with the format's blank character. The delegate gives editors only to cells past the
 * fixed rows and columns and hands changed text to the grid's OnValidate on commit.
 */
#include "settings/pages/KeyGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

// ------------------------------------------------------------ cell editor

TKeyCellEdit::TKeyCellEdit(TKeyFormat format, QWidget *parent) : QLineEdit(parent), format_(format)
{
    setObjectName(QStringLiteral("KeyCellEdit"));
    setAlignment(Qt::AlignCenter);
}

void TKeyCellEdit::Open(uint8_t code)
{
    opened_ = KeyEditorText(format_, code);
    setText(opened_);
    const int value = PrefixLength();
    // The whole value after the prefix is selected, so the first typed character replaces it.
    setSelection(value, int(text().size()) - value);
}

void TKeyCellEdit::KeepCaretInValue()
{
    const int length = int(text().size());
    const bool hasSelection = hasSelectedText();
    const int start = hasSelection ? selectionStart() : cursorPosition();
    const int end = hasSelection ? selectionEnd() : start;
    // KeyCaretStart gives the allowed place for start; an unchanged place means there is nothing
    // to move.
    const int fixed = KeyCaretStart(format_, length, start);
    if (fixed == start)
        return;
    // A selection that still reaches past the new start keeps its end; otherwise the caret sits
    // alone at the start.
    if (hasSelection && end > fixed)
        setSelection(fixed, end - fixed);
    else
        setCursorPosition(fixed);
}

void TKeyCellEdit::TypeChar(QChar c)
{
    if (!KeyCharAccepted(format_, c)) {
        QApplication::beep();
        return;
    }
    const int prefix = PrefixLength();
    if (format_ == TKeyFormat::Ascii) {
        // Typed text is kept as typed (a character replaces the value the
        // editor opened with); what more than one character means is
        // checked when the cell is taken.
        QString value = text().mid(prefix);
        // The blank mark alone stands for no value, so it is dropped rather than kept beside the
        // typed character.
        if (value == QChar(KeyBlankMark))
            value.clear();
        const int at = hasSelectedText() ? selectionStart() : cursorPosition();
        // Both ends are clamped to the value, so a selection reaching into the prefix edits from
        // the value's first character.
        const int start = std::clamp(at - prefix, 0, int(value.size()));
        const int end = std::clamp((hasSelectedText() ? selectionEnd() : at) - prefix, start, int(value.size()));
        value.replace(start, end - start, c);
        // A value that would grow past KeyTypedTextMax characters leaves the text as it was.
        if (value.size() > KeyTypedTextMax) {
            QApplication::beep();
            return;
        }
        setText(KeyFormatPrefix(format_) + value);
        setCursorPosition(prefix + start + 1);
        return;
    }
    if (format_ == TKeyFormat::Hex)
        c = c.toUpper();
    QString t = text();
    int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    // In the fixed-place formats a character overwrites one place; a selection is blanked first
    // and its first place then takes the character.
    pos = std::max(pos, prefix);
    if (hasSelectedText()) {
        for (int i = std::max(selectionStart(), prefix); i < selectionEnd() && i < t.size(); ++i)
            t[i] = KeyFormatBlank(format_);
    }
    // With the caret at the end there is no place to overwrite, and the key changes nothing.
    if (pos >= t.size())
        return;
    t[pos] = c;
    setText(t);
    setCursorPosition(pos + 1);
}

void TKeyCellEdit::Backspace()
{
    const int prefix = PrefixLength();
    if (format_ == TKeyFormat::Ascii) {
        QString value = text().mid(prefix);
        const int pos = cursorPosition() - prefix;
        // In Ascii a selection or a one-character value becomes the blank mark rather than an
        // empty value; a longer value loses the character left of the caret.
        if (!hasSelectedText() && pos > 0 && value.size() > 1 && value != QChar(KeyBlankMark)) {
            value.remove(pos - 1, 1);
            setText(KeyFormatPrefix(format_) + value);
            setCursorPosition(prefix + pos - 1);
        } else if (hasSelectedText() || pos > 0) {
            setText(KeyFormatPrefix(format_) + QChar(KeyBlankMark));
            setCursorPosition(prefix);
        }
        return;
    }
    QString t = text();
    if (hasSelectedText()) {
        const int start = std::max(selectionStart(), prefix);
        for (int i = start; i < selectionEnd() && i < t.size(); ++i)
            t[i] = KeyFormatBlank(format_);
        setText(t);
        setCursorPosition(start);
        return;
    }
    const int pos = cursorPosition();
    // At the prefix's end nothing left of the caret belongs to the value.
    if (pos <= prefix)
        return;
    t[pos - 1] = KeyFormatBlank(format_);
    setText(t);
    setCursorPosition(pos - 1);
}

void TKeyCellEdit::keyPressEvent(QKeyEvent *event)
{
    KeepCaretInValue();
    const int key = event->key();
    // Keys that commit, cancel or move between cells are left to the line edit and the view
    // instead of being typed.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        Backspace();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Only printable characters without Ctrl or Alt are typed by hand, so Ctrl and Alt
    // combinations still reach the line edit.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TypeChar(typed.at(0));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    KeepCaretInValue();
}

void TKeyCellEdit::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    KeepCaretInValue();
}

void TKeyCellEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    KeepCaretInValue();
}

void TKeyCellEdit::mouseMoveEvent(QMouseEvent *event)
{
    QLineEdit::mouseMoveEvent(event);
    KeepCaretInValue();
}

// ------------------------------------------------------------ grid

namespace {

class TKeyGridDelegate : public TGridLookDelegate {
public:
    explicit TKeyGridDelegate(TKeyGrid *grid) : TGridLookDelegate(grid), grid_(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Fixed rows and columns hold labels and get no editor.
        if (index.row() < TKeyGrid::FixedRows || index.column() < TKeyGrid::FixedColumns)
            return nullptr;
        // Without a Format callback the editor falls back to Ascii.
        const TKeyFormat format = grid_->Format ? grid_->Format() : TKeyFormat::Ascii;
        return new TKeyCellEdit(format, parent);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = static_cast<TKeyCellEdit *>(editor);
        // CodeAt takes key coordinates, counted from the first non-fixed column and row.
        const uint8_t code = grid_->CodeAt ? grid_->CodeAt(index.column() - TKeyGrid::FixedColumns,
                                                           index.row() - TKeyGrid::FixedRows)
                                           : 0;
        edit->Open(code);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *edit = static_cast<TKeyCellEdit *>(editor);
        // Enter, Tab and leaving the cell close the editor as a commit; a
        // cell nobody changed keeps its code whatever its text reads as.
        if (!edit->IsEdited())
            return;
        if (grid_->OnValidate)
            grid_->OnValidate(index.column(), index.row(), edit->text());
    }

private:
    TKeyGrid *grid_;
};

} // namespace

TKeyGrid::TKeyGrid(QWidget *parent) : TSettingsGrid(parent)
{
    setObjectName(QStringLiteral("KeyMappingASG"));
    setItemDelegate(new TKeyGridDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
}

TKeyCellEdit *TKeyGrid::Editor() const
{
    // A closed editor lingers hidden until it is deleted; the open one is the
    // current cell's.
    return state() == QAbstractItemView::EditingState ? dynamic_cast<TKeyCellEdit *>(indexWidget(currentIndex()))
                                                      : nullptr;
}

void TKeyGrid::CommitEditing()
{
    if (TKeyCellEdit *editor = Editor()) {
        // commitData runs the delegate's setModelData, so the text is validated before the editor
        // closes.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

int TKeyGrid::LeftColumn() const
{
    // The fixed column stays; the first scrolled column follows it.
    return horizontalScrollBar()->value() + FixedColumns;
}

// The inverse of LeftColumn; any column at or left of the fixed one scrolls fully left.
void TKeyGrid::SetLeftColumn(int column) { horizontalScrollBar()->setValue(std::max(0, column - FixedColumns)); }

void TKeyGrid::focusOutEvent(QFocusEvent *event)
{
    // Leaving the grid closes an open editor, which validates its cell.
    TSettingsGrid::focusOutEvent(event);
}
