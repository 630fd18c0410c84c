/*
 * Adapts a QPlainTextEdit to the IConsoleMemo interface that TConsole drives. Output is appended
 * through a separate document cursor, while selection, scroll position and caret are read and set
 * on the edit's own cursor and scroll bar. Key presses reaching the edit are caught by an event
 * filter installed in the constructor and handed to the two callbacks stored by SetKeyHandlers.
 * The memo is a child QObject of the edit, so it is deleted with the edit and edit_ stays valid
 * for the memo's whole life. Until handlers are set, the filter lets keys through to the read-only
 * edit.
 */
#pragma once
// A device-console memo over a plain text edit, for driving TConsole in the
// tests and benchmarks: read-only for the user, whose typed keys go to the
// running program instead of into the text (as the Java page's console does).
#include "java/debugger/Console.h"

#include <QKeyEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <functional>

class TPlainTextConsoleMemo : public QObject, public IConsoleMemo {
public:
    explicit TPlainTextConsoleMemo(QPlainTextEdit *edit);

    void AppendText(const QString &text) override;
    void ClearText() override;
    int LineCount() const override;
    int SelectionStart() const override;
    int SelectionLength() const override;
    void SetSelection(int start, int length) override;
    int ScrollPosition() const override;
    void SetScrollPosition(int position) override;
    void MoveCaretToEnd() override;
    void Repaint() override;
    void SetKeyHandlers(std::function<void(const QString &text)> keyPress,
                        std::function<void(int key)> keyDown) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *edit_;
    std::function<void(const QString &)> keyPress_;
    std::function<void(int)> keyDown_;
};


// The edit is made the QObject parent. Read-only mode with mouse and keyboard selection lets the
// user select and copy text but never type into it. Undo is turned off so that appended output
// does not pile up in the undo history.
inline TPlainTextConsoleMemo::TPlainTextConsoleMemo(QPlainTextEdit *edit) : QObject(edit), edit_(edit)
{
    edit_->setReadOnly(true);
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit_->setUndoRedoEnabled(false);
    edit_->installEventFilter(this);
}

inline void TPlainTextConsoleMemo::AppendText(const QString &text)
{
    // Inserted at the end without moving the user's caret or selection.
    QTextCursor end(edit_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

inline void TPlainTextConsoleMemo::ClearText() { edit_->clear(); }

// A QTextDocument always holds at least one block, so an empty memo still reports one line.
inline int TPlainTextConsoleMemo::LineCount() const { return edit_->document()->blockCount(); }

inline int TPlainTextConsoleMemo::SelectionStart() const { return edit_->textCursor().selectionStart(); }

// Taking the difference of the two ends gives a length that is never negative, whichever way the
// user dragged the selection.
inline int TPlainTextConsoleMemo::SelectionLength() const
{
    const QTextCursor c = edit_->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

// The anchor is placed at start and the position at start + length. A negative length therefore
// selects backwards. For example, start 10 and length -4 reads back as SelectionStart 6 and
// SelectionLength 4.
inline void TPlainTextConsoleMemo::SetSelection(int start, int length)
{
    QTextCursor c(edit_->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
}

inline int TPlainTextConsoleMemo::ScrollPosition() const { return edit_->verticalScrollBar()->value(); }

inline void TPlainTextConsoleMemo::SetScrollPosition(int position) { edit_->verticalScrollBar()->setValue(position); }

// Unlike AppendText, this moves the edit's own cursor, so any selection the user made is dropped.
// ensureCursorVisible then scrolls the view so that the end is in sight.
inline void TPlainTextConsoleMemo::MoveCaretToEnd()
{
    QTextCursor c = edit_->textCursor();
    c.movePosition(QTextCursor::End);
    edit_->setTextCursor(c);
    edit_->ensureCursorVisible();
}

// This only schedules a repaint of the viewport; the painting happens later, when the event loop
// runs.
inline void TPlainTextConsoleMemo::Repaint() { edit_->viewport()->update(); }

// Either handler may be empty. eventFilter checks each one before calling it and uses their
// presence to decide whether to consume the key.
inline void TPlainTextConsoleMemo::SetKeyHandlers(std::function<void(const QString &)> keyPress,
                                                  std::function<void(int)> keyDown)
{
    keyPress_ = std::move(keyPress);
    keyDown_ = std::move(keyDown);
}

// Only key presses on the edit itself are taken. keyDown_ receives every key code, while keyPress_
// receives only produced text typed without Ctrl or Alt. For example, Shift+A calls
// keyDown_(Qt::Key_A) and then keyPress_("A"), whereas Ctrl+X calls keyDown_ alone. The key counts
// as consumed whenever either handler is set, even if only one of them was called.
inline bool TPlainTextConsoleMemo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Copying and selecting stay the memo's; every other key is input.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))
            return false;
        if (keyDown_)
            keyDown_(key->key());
        if (keyPress_ && !key->text().isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            keyPress_(key->text());
        return keyDown_ || keyPress_;
    }
    // All other events take the base path, which filters nothing.
    return QObject::eventFilter(watched, event);
}
