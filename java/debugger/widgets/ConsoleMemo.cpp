/*
 * Adapts a QPlainTextEdit to the console memo interface. The edit is read-only for the user, and
 * program output is appended at the document's end. Selection and scroll state are read and
 * restored through the edit's cursor and vertical scroll bar. An event filter on the edit catches
 * key presses and hands them to the handlers set by SetKeyHandlers, so typed keys reach the
 * running program instead of the text.
 */
#include "java/debugger/widgets/ConsoleMemo.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

TPlainTextConsoleMemo::TPlainTextConsoleMemo(QPlainTextEdit *edit) : QObject(edit), edit_(edit)
{
    edit_->setReadOnly(true);
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit_->setUndoRedoEnabled(false);
    // The memo filters the edit's own events; without this, eventFilter never sees the edit's key
    // presses.
    edit_->installEventFilter(this);
}

void TPlainTextConsoleMemo::AppendText(const QString &text)
{
    // Inserted at the end without moving the user's caret or selection.
    QTextCursor end(edit_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

void TPlainTextConsoleMemo::ClearText() { edit_->clear(); }

int TPlainTextConsoleMemo::LineCount() const { return edit_->document()->blockCount(); }

int TPlainTextConsoleMemo::SelectionStart() const { return edit_->textCursor().selectionStart(); }

int TPlainTextConsoleMemo::SelectionLength() const
{
    const QTextCursor c = edit_->textCursor();
    // Positions are counted in characters, not lines: a selection from 5 to 12 gives 7, and no
    // selection gives 0.
    return c.selectionEnd() - c.selectionStart();
}

void TPlainTextConsoleMemo::SetSelection(int start, int length)
{
    QTextCursor c(edit_->document());
    c.setPosition(start);
    // KeepAnchor leaves the anchor at start, so the new cursor selects length characters from
    // there and replaces the edit's own cursor.
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
}

int TPlainTextConsoleMemo::ScrollPosition() const { return edit_->verticalScrollBar()->value(); }

void TPlainTextConsoleMemo::SetScrollPosition(int position) { edit_->verticalScrollBar()->setValue(position); }

void TPlainTextConsoleMemo::MoveCaretToEnd()
{
    QTextCursor c = edit_->textCursor();
    c.movePosition(QTextCursor::End);
    edit_->setTextCursor(c);
    edit_->ensureCursorVisible();
}

void TPlainTextConsoleMemo::Repaint() { edit_->viewport()->update(); }

void TPlainTextConsoleMemo::SetKeyHandlers(std::function<void(const QString &)> keyPress,
                                           std::function<void(int)> keyDown)
{
    keyPress_ = std::move(keyPress);
    keyDown_ = std::move(keyDown);
}

bool TPlainTextConsoleMemo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Copying and selecting stay the memo's; every other key is input.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))
            return false;
        if (keyDown_)
            keyDown_(key->key());
        // Keys held with Ctrl or Alt, and keys with no text such as arrows, reach only keyDown_.
        if (keyPress_ && !key->text().isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            keyPress_(key->text());
        // The key is consumed when either handler is set, so the edit does not act on it as well;
        // with no handlers it passes on to the edit.
        return keyDown_ || keyPress_;
    }
    return QObject::eventFilter(watched, event);
}
