// TParamLookup's side of the commands pop-up: completion under the caret,
// the list's typed keys, the parameter editor's value cells, the help that
// follows the selection and the closing that hands the result back.
#include "command_editor/services/ParamEditorView.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "command_reference/vocabulary/ParamPopup.h"
#include "foundation/Characters.h"
#include "foundation/Dump.h"

namespace {

// Kinds 5, 6 and 20 are the parameters that can also be given by name or by file name;
// OpenParamEditor and CompleteAtCaret collect nothing past the first such parameter.
bool NameCapableKind(int kind) { return kind == 5 || kind == 6 || kind == 20; }
// The value kind is the low byte of the row's type; bits 8 to 15 hold the form.
int KindOfRow(const param_desc_t &row) { return int(row.type & 0xFF); }

} // namespace

// A function-local static, so all lookups share one help sink: assigning through the returned
// reference changes it for every page.
std::function<void(const QString &topic, bool bringBack)> &TParamLookup::HelpFunction()
{
    // Without a help viewer the topic is only noted for whoever reads the
    // debug log; the console stays quiet.
    static std::function<void(const QString &, bool)> help = [](const QString &topic, bool) {
        DebugLog(QStringLiteral("Help topic: ") + topic);
    };
    return help;
}

// Kinds 3 to 6, 19 and 20 take two bytes, kind 7 three, kind 8 four; any other kind, including
// unknown ones, counts as one.
int TParamLookup::ParamByteSize(int kind)
{
    switch (kind) {
    case 3: case 4: case 5: case 6: case 19: case 20: return 2;
    case 7: return 3;
    case 8: return 4;
    default: return 1;
    }
}

// Collects the bytes after an optional leading 0xAA introducer up to the first 0 or byte of 0x80
// and above; for example, AA 49 50 00 gives "IP". Without bytes the result is empty.
QString TParamLookup::GetTypedLetters() const
{
    QString letters;
    if (CommandBytes == nullptr)
        return letters;
    size_t i = 0;
    if (!CommandBytes->empty() && (*CommandBytes)[0] == 0xAA)
        i = 1;
    for (; i < CommandBytes->size(); ++i) {
        const uint8_t b = (*CommandBytes)[i];
        if (b == 0 || b >= 0x80)
            break;
        letters += QChar(CodePageCharToUnicode(b, 0));
    }
    return letters;
}

// Clears ResultText so that closing without OK hands back nothing. Returns 0 when there is no
// editor, even if letters were typed.
int TParamLookup::ShowCompletion(const std::vector<uint8_t> *bytes, int textPos, bool fallBack, bool clearKeys)
{
    ResultText.clear();
    CommandBytes = bytes;
    // The pop-up doubles as the list sink unless the caller set another one.
    if (Popup && ListSink == nullptr)
        ListSink = Popup;
    const QString letters = GetTypedLetters();
    if (Memo == nullptr)
        return 0;
    int matched = 0;
    int d = CompleteAtCaret(letters, matched, textPos);
    if (d == 1)
        return 1;
    // back is decided before the fallback, so an overview shown in place of a failed match has no
    // back control.
    const bool back = d != 0 && !letters.isEmpty();
    if (d == 0 && fallBack)
        d = FillCommandList(QString(), false, matched);
    if (d != 0)
        ShowCommandList(textPos, back, GetListCaption(), clearKeys);
    return d;
}

// Letters are matched case-exactly only when there are bytes to match. With one to three rows for
// bytes that begin with the introducer, it tries to open the parameter editor on the entry the
// bytes already choose.
int TParamLookup::CompleteAtCaret(const QString &letters, int &matchedLength, int textPos)
{
    const int count = FillCommandList(letters, CommandBytes != nullptr, matchedLength);
    // An empty or longer list, or bytes that are not a command, opens the editor only when exactly
    // one row matched.
    if (count < 1 || count > 3 || CommandBytes == nullptr || CommandBytes->empty() || (*CommandBytes)[0] != 0xAA) {
        if (count == 1) {
            OpenParamEditor(textPos, 0);
            return 1;
        }
        return count;
    }
    // One command row in every entry: where its name-capable parameter lies
    // in the bytes. The earlier parameters are read as FindCommandRow reads
    // them, so a doubled 0xAA among them does not shift the position.
    bool single = true;
    for (const CommandListEntry &e : Entries)
        single = single && e.table == 0 && e.row == Entries[0].row;
    int64_t formPos = -1;
    int formKind = 0;
    if (single) {
        const int row = Entries[0].row;
        int n = 0;
        // n counts the name's code characters, so reading starts at n + 1, just past the
        // introducer and the name bytes.
        GetCommandName(row, n);
        // ReadParamValue stores what it reads, but here the values only move position forward, so
        // the stores are emptied before and after.
        ScalarCount = 0;
        StringBytes.clear();
        int64_t position = n + 1;
        const QString code = QString::fromUtf16(CommandTable[row].code);
        // Characters without a parameter row, such as the name's letters, are skipped.
        for (qsizetype k = n; k < code.size(); ++k) {
            const int r = FindParamRow(code[k].unicode(), 0);
            if (r < 0)
                continue;
            const int kind = KindOfRow(ParamTable[r]);
            if (NameCapableKind(kind)) {
                formPos = position;
                formKind = kind;
                break;
            }
            ReadParamValue(kind, 0, position);
        }
        ScalarCount = 0;
        StringBytes.clear();
    } else {
        // k is the matched length, so code[k] is the character after the letters. If it is a
        // selector key, it must equal 0x80 plus the byte at k + 1 (index 0 is the introducer). For
        // example, key U+0083 matches byte 3.
        const int k = matchedLength;
        for (size_t j = 0; j < Entries.size(); ++j) {
            const char16_t *code = CommandTable[Entries[j].row].code;
            const QString c = QString::fromUtf16(code);
            if (k < c.size() && c[k].unicode() >= 0x80 && c[k].unicode() <= 0x8F &&
                int64_t(CommandBytes->size()) > k + 1 && (*CommandBytes)[size_t(k + 1)] == c[k].unicode() - 0x80) {
                OpenParamEditor(textPos, int(j));
                return 1;
            }
        }
    }
    if (formPos >= 0) {
        int64_t at = formPos;
        bool ok1 = false, ok2 = false;
        const uint8_t hi = ReadByte(at, ok1);
        const uint8_t lo = ReadByte(at, ok2);
        if (ok1 && ok2) {
            const int v = hi * 256 + lo;
            // The two bytes form a big-endian value: FF FE gives 0xFFFE, so form 1 (by name). FF
            // FF gives form 2 (by file name), except for kind 20, which stays at form 0. Any other
            // value also gives 0.
            const int wanted = v == 0xFFFE ? 1 : (v == 0xFFFF && formKind != 20) ? 2 : 0;
            for (size_t j = 0; j < Entries.size(); ++j) {
                // An entry for the command as a whole (form -1) counts as the plain form.
                const int f = Entries[j].form < 0 ? 0 : Entries[j].form;
                if (f == wanted) {
                    OpenParamEditor(textPos, int(j));
                    return 1;
                }
            }
        }
    }
    // No entry matched the bytes' form: a single row still opens directly.
    if (count == 1) {
        OpenParamEditor(textPos, 0);
        return 1;
    }
    return count;
}

void TParamLookup::GetPopupPosition(int textPos, int &x, int &y)
{
    x = 0;
    y = 0;
    if (Memo == nullptr)
        return;
    // PopupTextPos is kept so that keys typed into the list can reopen it at the same place.
    PopupTextPos = textPos < 0 ? Memo->CaretPosition() : textPos;
    // The editor gives the point below the character.
    const QPoint p = Memo->TextPosToScreen(PopupTextPos);
    // The pop-up is placed 3 pixels left of the point below the character.
    x = p.x() - 3;
    y = p.y();
}

// Reinstalled each time a list or editor opens, so the pop-up reports to this lookup and carries
// the current AutoHelp and row marker.
void TParamLookup::InstallPopupEvents()
{
    if (Popup == nullptr)
        return;
    TParamPopupEvents events;
    events.OnPopupClose = [this] { PopupClosed(); };
    events.OnListKey = [this](char16_t key) { ListKeyPressed(key); };
    // The help page opens beside the pop-up, which keeps the focus: the
    // pop-up closes when another window takes the activation.
    events.OnRowSelected = [this](int row, bool byKeyboard) { ListItemHelpRequested(row, byKeyboard, true); };
    events.OnCommandHelp = [this](const QString &description) { EditorHelpRequested(description, true); };
    events.OnParameterAccept = [this] { RenderCommand(); };
    events.OnStringCellWritten = [this] { StringIsNotation = true; };
    Popup->SetEvents(events);
    Popup->SetAutoNotify(AutoHelp);
    Popup->SetRowMarker(IndentMark, IndentPlaceholder);
}

void TParamLookup::ShowCommandList(int textPos, bool back, const QString &caption, bool clearKeys)
{
    // PopupOpen and the caret indicator are set even without a pop-up to show.
    PopupOpen = true;
    int x = 0, y = 0;
    GetPopupPosition(textPos, x, y);
    if (Memo)
        Memo->SetCaretIndicator(true);
    if (Popup == nullptr)
        return;
    InstallPopupEvents();
    Popup->SetFooterText(caption);
    Popup->ShowList(x, y, back, clearKeys);
}

QString TParamLookup::GetListCaption() const
{
    // Otherwise the caption names the first category whose letter equals Filter's first character.
    // For example, "ip" gives "Match: \iIP, Category: " followed by that row's menu caption. The
    // caption is empty if no category matches.
    if (Filter.isEmpty())
        return QStringLiteral("All categories");
    for (int r = 0; r < CategoryTableRows && CategoryTable[r].letter != nullptr; ++r) {
        if (CategoryTable[r].letter[0] == Filter[0].unicode())
            return QStringLiteral("Match: \\i") + Filter.toUpper() + QStringLiteral(", Category: ") +
                   QString::fromUtf16(CategoryTable[r].menu_caption);
    }
    return QString();
}

void TParamLookup::Refuse(bool dropQueued)
{
    // dropQueued also discards keys typed ahead, so they do not act on a list that did not change.
    if (dropQueued && Popup)
        Popup->ClearKeyQueue();
    if (Beep)
        Beep();
}

void TParamLookup::ListKeyPressed(char16_t key)
{
    if (Popup && ListSink == nullptr)
        ListSink = Popup;
    // The filter length before the key, compared below with the new match length.
    const int n = int(Filter.size());
    QString text;
    // Backspace shortens the filter, printable ASCII is added in upper case, and Enter takes the
    // selected row. Every other key is ignored.
    if (key == 8) {
        if (Filter.isEmpty()) {
            Refuse(true);
            return;
        }
        text = Filter.left(Filter.size() - 1);
    } else if (key >= 33 && key <= 126) {
        text = Filter + QChar(key).toUpper();
    } else if (key == 13) {
        const int selected = Popup ? Popup->GetSelectedRow() : -1;
        // A row the entries do not know is refused, not read past the list.
        if (selected < 0 || selected >= int(Entries.size())) {
            Refuse(false);
            return;
        }
        const CommandListEntry entry = Entries[size_t(selected)];
        if (entry.table == 1) {
            text = QString::fromUtf16(CategoryTable[entry.row].letter);
        } else {
            // No bytes tells the editor the command is new, so no values are read and option lists
            // start on their first option.
            CommandBytes = nullptr;
            OpenParamEditor(PopupTextPos, selected);
            return;
        }
    } else {
        return;
    }
    // Removing the last letter returns to the overview.
    if (text.isEmpty()) {
        ShowCompletion(nullptr, PopupTextPos, true, false);
        return;
    }
    // A refused key leaves the rows and the filter as they were.
    const std::vector<CommandListEntry> entries = Entries;
    const QString filter = Filter;
    const int32_t matchedBefore = MatchedLength;
    int m = 0;
    const int count = FillCommandList(text, false, m);
    if (count == 0) {
        Refuse(true);
        return;
    }
    // For example, with Filter "IP" (n = 2), typing X gives "IPX"; if the match is still two long,
    // the old list is restored and the key refused.
    if (key == 8 || key == 13 || m != n) {
        ShowCommandList(PopupTextPos, true, GetListCaption(), false);
        return;
    }
    // The letter did not lengthen the match: the shown list stays; the rows
    // built for it are dropped.
    Entries = entries;
    Filter = filter;
    MatchedLength = matchedBefore;
    Refuse(false);
}

void TParamLookup::OpenParamEditor(int textPos, int entryIndex)
{
    if (entryIndex < 0 || entryIndex >= int(Entries.size()))
        return;
    // Cleared first so that no cell of a previous command outlives this one.
    for (int i = 0; i < MaxParams; ++i) {
        ParamRows[i] = nullptr;
        ParamValues[i] = nullptr;
    }
    const CommandListEntry entry = Entries[size_t(entryIndex)];
    CommandCursor.current = entry.row;
    int form = entry.form;
    const QString header = FormatCommandRow(CommandCursor, entry.row, -1, form, true, false);
    const QString description = QString::fromUtf16(CommandTable[entry.row].description);
    int x = 0, y = 0;
    GetPopupPosition(textPos, x, y);
    int n = 0;
    CommandName = GetCommandName(entry.row, n);
    // Only forms 1 and 2 pick the by-name or by-file rows; -1, 0 and selector keys read plain
    // values.
    const int paramForm = form >= 1 && form <= 2 ? form : 0;
    int count = 0;
    StringIsNotation = false;
    StringStart = -1;
    ScalarCount = 0;
    StringBytes.clear();
    // Reading starts just past the introducer and the n name bytes; with no bytes, ReadParamValue
    // finds nothing.
    int64_t position = n + 1;
    for (const char16_t *c = CommandTable[entry.row].code; c && *c != 0 && count < MaxParams; ++c) {
        int r = FindParamRow(*c, 0);
        if (r < 0)
            continue;
        const int kind = KindOfRow(ParamTable[r]);
        int readForm = 0;
        if (NameCapableKind(kind) && paramForm > 0) {
            const int formRow = FindParamRow(*c, paramForm);
            if (formRow >= 0) {
                r = formRow;
                readForm = paramForm;
            }
        }
        ParamRows[count] = &ParamTable[r];
        ParamValues[count] = ReadParamValue(kind, readForm, position);
        ++count;
        // Parameters after a name-capable one are not collected.
        if (NameCapableKind(kind))
            break;
    }
    // The collected values live in StringBytes: a cell read from no bytes
    // still needs a place to be written to.
    for (int i = 0; i < count; ++i) {
        // Kind 13 never gets a cell. String-like kinds read from no bytes get StringBytes as their
        // cell; other kinds without a slot stay null.
        if (ParamValues[i] == nullptr && KindOfRow(*ParamRows[i]) != 13) {
            const int kind = KindOfRow(*ParamRows[i]);
            const bool stringLike = kind == 9 || kind == 12 || kind == 15 || kind == 16 || kind == 17 ||
                                    kind == 21 || (NameCapableKind(kind) && paramForm > 0);
            if (stringLike)
                ParamValues[i] = &StringBytes;
        }
    }
    ParamCount = count;
    ResultText.clear();
    PopupOpen = true;
    if (Memo)
        Memo->SetCaretIndicator(true);
    if (Popup == nullptr)
        return;
    InstallPopupEvents();
    Popup->SetFooterText(QString());
    Popup->SetCodePage(CodePage);
    Popup->SetCommandIsNew(CommandBytes == nullptr);
    // The editor writes the cells, so it gets them as a non-const array.
    void *values[MaxParams] = {};
    for (int i = 0; i < count; ++i)
        values[i] = const_cast<void *>(ParamValues[i]);
    Popup->ShowParameterEditor(x, y, header, description, count, ParamRows, values);
}

void TParamLookup::ShowHelpTopic(const QString &topic, bool bringBack)
{
    // Each call restarts the 300 ms window, so a topic requested again and again keeps being held
    // back. LastHelpTopic changes only when a topic is actually shown.
    const bool suppressed = HelpTimer.isActive() && topic == LastHelpTopic;
    HelpTimer.stop();
    HelpTimer.setInterval(300);
    HelpTimer.start();
    if (suppressed)
        return;
    if (HelpFunction())
        HelpFunction()(topic, bringBack);
    LastHelpTopic = topic;
}

void TParamLookup::HelpTimerTick() { HelpTimer.stop(); }

QString TParamLookup::GetListItemHelpKey(int index) const
{
    if (index < 0 || index >= int(Entries.size()))
        return QString();
    const CommandListEntry &e = Entries[size_t(index)];
    // Both tables end with a terminating row; that row and any index outside the list give an
    // empty key.
    if (e.table == 1)
        return e.row >= 0 && e.row < CategoryTableRows - 1 ? QString::fromUtf16(CategoryTable[e.row].title) : QString();
    if (e.table == 0)
        return e.row >= 0 && e.row < CommandTableRows - 1 ? QString::fromUtf16(CommandTable[e.row].description)
                                                            : QString();
    return QString();
}

void TParamLookup::ListItemHelpRequested(int index, bool onlyWhenChanged, bool bringBack)
{
    const QString key = GetListItemHelpKey(index);
    // Keyboard navigation passes onlyWhenChanged, so moving over rows with the same key opens no
    // new help. An explicit request clears LastHelpKey, so the next move shows its key again.
    if (onlyWhenChanged) {
        if (key != LastHelpKey)
            ShowHelpTopic(key, bringBack);
        LastHelpKey = key;
        return;
    }
    LastHelpKey.clear();
    ShowHelpTopic(key, bringBack);
}

void TParamLookup::EditorHelpRequested(const QString &text, bool bringBack)
{
    LastHelpKey.clear();
    ShowHelpTopic(text, bringBack);
}

void TParamLookup::SetAutoHelp(bool on)
{
    AutoHelp = on;
    if (Popup)
        Popup->SetAutoNotify(on);
}

void TParamLookup::PopupClosed()
{
    PopupOpen = false;
    if (Memo) {
        Memo->SetCaretIndicator(false);
        Memo->FocusEditor();
    }
    // ResultText is empty unless OK rendered the command, and an empty text tells the command
    // editor to leave the command.
    if (OnPopupClosed)
        OnPopupClosed(ResultText);
}

bool TParamLookup::ShowPopupItemHelp()
{
    // False when no pop-up is open, so the caller can handle the request itself.
    if (Popup == nullptr || !Popup->IsOpen())
        return false;
    Popup->ShowCurrentItemHelp();
    return true;
}
