/*
 * Keeps the address edit in its fixed form while the user types. Each key press writes or blanks
 * single places and moves a one-character selection to the next digit place. A key-up queues one
 * tidy-up through ReformatIpText for the next event-loop pass. Focus-in and a mouse release move
 * the caret onto a digit place the same deferred way, and leaving the edit parses and reformats
 * the whole address.
 */
#include "settings/pages/IpAddressEdit.h"

#include "settings/core/SettingsFrameRules.h"
#include "settings/core/SetupFields.h"

#include <QKeyEvent>
#include <QTimer>

namespace {

// The places that hold digits: the three after each group's leading blank.
bool IsValuePlace(int pos) { return pos >= 0 && pos < IpTextLength && pos % 6 >= 1 && pos % 6 <= 3; }

} // namespace

TIpAddressEdit::TIpAddressEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(IpTextLength);
    SetAddress(0);
}

void TIpAddressEdit::SetAddress(uint32_t address) { setText(FormatIpAddress(address)); }

void TIpAddressEdit::CheckIpAddress()
{
    bool ok = false;
    // The parse flag is not looked at: whatever the parse yields is formatted back, and only a
    // text that differs counts as an edit.
    const QString formatted = FormatIpAddress(ParseIpAddress(text(), ok));
    if (formatted != text()) {
        setText(formatted);
        if (OnEdited)
            OnEdited();
    }
}

void TIpAddressEdit::ReformatNow()
{
    reformatQueued_ = false;
    TIpReformat result;
    // Nothing changes when the reformat finds nothing to do; otherwise the caret's place is
    // selected as a one-character overwrite mark.
    if (!ReformatIpText(text(), cursorPosition(), result))
        return;
    setText(result.text);
    setSelection(result.caret, 1);
}

void TIpAddressEdit::PlaceCaret()
{
    const int pos = IpCaretPlace(text(), hasSelectedText() ? selectionStart() : cursorPosition());
    setSelection(pos, 1);
}

void TIpAddressEdit::keyPressEvent(QKeyEvent *event)
{
    if (OnActive)
        OnActive(this);
    QString typed = event->text();
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        // A digit place becomes blank; the form stays.
        int pos = hasSelectedText() ? selectionStart() : cursorPosition() - (key == Qt::Key_Backspace ? 1 : 0);
        // The position walks left over blanks and dots to the nearest digit place; e.g. Backspace
        // with the caret at 7 starts at 6, a separator, and lands on 3, the last digit of the
        // first octet.
        while (pos > 0 && !IsValuePlace(pos))
            --pos;
        if (IsValuePlace(pos)) {
            QString t = text();
            t[pos] = QLatin1Char(' ');
            setText(t);
            setCursorPosition(pos);
            if (OnEdited)
                OnEdited();
        }
        event->accept();
        return;
    }
    if (!typed.isEmpty() && typed.at(0) == QLatin1Char('.')) {
        // The octet typed last (else the one at the caret) ends here: its
        // remaining places become blank and the next octet follows.
        int pos = hasSelectedText() ? selectionStart() : cursorPosition();
        int from = pos;
        if (lastDigit_ >= 0) {
            pos = lastDigit_;
            from = lastDigit_ + 1;
        }
        const int group = pos / 6;
        QString t = text().leftJustified(IpTextLength, QLatin1Char(' '));
        bool changed = false;
        // Example: after a digit typed at place 1, pos is 1 and from is 2, so places 2 and 3 of
        // group 0 are blanked and the selection moves to place 7.
        for (int p = from; IsValuePlace(p) && p / 6 == group; ++p) {
            changed = changed || t[p] != QLatin1Char(' ');
            t[p] = QLatin1Char(' ');
        }
        if (changed) {
            setText(t);
            if (OnEdited)
                OnEdited();
        }
        lastDigit_ = -1;
        setSelection(std::min((group + 1) * 6 + 1, IpTextLength - 2), 1);
        event->accept();
        return;
    }
    if (!typed.isEmpty() && typed.at(0).isDigit()) {
        const QChar c = typed.at(0);
        int pos = hasSelectedText() ? selectionStart() : cursorPosition();
        while (pos < IpTextLength && !IsValuePlace(pos))
            ++pos;
        if (pos < IpTextLength) {
            QString t = text().leftJustified(IpTextLength, QLatin1Char(' '));
            t[pos] = c;
            setText(t);
            lastDigit_ = pos;
            int next = pos + 1;
            // The selection skips separators to the next digit place, so digits typed one after
            // another run on across octets.
            while (next < IpTextLength - 1 && !IsValuePlace(next))
                ++next;
            setSelection(std::min(next, IpTextLength - 1), 1);
            if (OnEdited)
                OnEdited();
        }
        event->accept();
        return;
    }
    // Other printable characters are swallowed so they cannot break the form; control keys such as
    // the arrows still reach the line edit.
    if (!typed.isEmpty() && typed.at(0).isPrint()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TIpAddressEdit::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    if (OnActive)
        OnActive(this);
    if (reformatQueued_)
        return;
    // One reformat is queued however many keys are released before the event loop runs it.
    reformatQueued_ = true;
    QTimer::singleShot(0, this, [this] { ReformatNow(); });
}

void TIpAddressEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    lastDigit_ = -1;
    if (OnActive)
        OnActive(this);
    // Deferred so the placement runs after the line edit has set its own caret for the focus
    // change or the click.
    QTimer::singleShot(0, this, [this] { PlaceCaret(); });
}

void TIpAddressEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    CheckIpAddress();
}

void TIpAddressEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (OnActive)
        OnActive(this);
    QTimer::singleShot(0, this, [this] { PlaceCaret(); });
}
