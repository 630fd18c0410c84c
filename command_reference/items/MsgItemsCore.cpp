/*
 * Holds the list rules that need no view: cleaning item names and storing them on the ANSI page,
 * captions, keyword checks, item moves, start-up macro bookkeeping and text enumeration.
 * TBlockFileReader parses a block file one line at a time as a two-state machine. State 0 accepts
 * blank lines or a header "start keyword(number, "name"[, code page])" and appends a record; state
 * 1 collects body lines until the end keyword of its kind. index_ counts finished items, and each
 * header must carry exactly that number. On any refusal, Fail fills Error with the line number,
 * and the line reader's callback stops.
 */
#include "command_reference/items/MsgItemsCore.h"

#include "foundation/Characters.h"
#include "platform/CodePages.h"

#include <algorithm>

namespace {

// Message boxes render mark-up: text from a file is shown as it stands.
QString Plain(const QString &text)
{
    // Escapes the four mark-up characters so that text read from a file appears literally in a
    // message box that renders mark-up.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString TrimLine(const QString &line)
{
    qsizetype a = 0, b = line.size();
    // Every code unit up to 0x20 counts as blank, control characters included.
    while (a < b && line[a].unicode() <= 0x20)
        ++a;
    while (b > a && line[b - 1].unicode() <= 0x20)
        --b;
    return line.mid(a, b - a);
}

// The same, without a copy: the body lines of a whole file pass here.
QStringView TrimmedView(const QString &line)
{
    qsizetype a = 0, b = line.size();
    while (a < b && line[a].unicode() <= 0x20)
        ++a;
    while (b > a && line[b - 1].unicode() <= 0x20)
        --b;
    return QStringView(line).mid(a, b - a);
}

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

void SkipBlanks(const QString &s, qsizetype &p)
{
    while (p < s.size() && IsBlank(s[p]))
        ++p;
}

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

const QString kMacroStart = QStringLiteral("#macro_start");
const QString kMessageStart = QStringLiteral("#message_start");
const QString kMacroEnd = QStringLiteral("#macro_end");
const QString kMessageEnd = QStringLiteral("#message_end");

} // namespace

QString SanitizeName(const QString &name)
{
    QString s = name;
    // A CR LF pair is replaced first so that it yields one blank, not two.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('"'), QLatin1Char(' '));
    if (s.size() > kMaxItemNameLength)
        s.truncate(kMaxItemNameLength);
    return s;
}

QString StripFinalLineBreak(const QString &text)
{
    // Only a CR LF pair is removed; a lone LF or CR stays.
    if (text.size() >= 2 && text.endsWith(QLatin1String("\r\n")))
        return text.left(text.size() - 2);
    return text;
}

QString ItemListCaption(int kind, int count)
{
    // Kind 1 is messages and any other kind is macros. A count of 0 or below leaves the bare
    // caption.
    QString caption = kind == 1 ? QStringLiteral("Message Items") : QStringLiteral("Macro Items");
    if (count == 1)
        caption += QStringLiteral(" (%1 Entry)").arg(count);
    else if (count >= 2)
        caption += QStringLiteral(" (%1 Entries)").arg(count);
    return caption;
}

QByteArray ItemNameBytes(const QString &name)
{
    // The ANSI page is single-byte: 31 characters are 31 bytes.
    const QByteArray bytes = UnicodeToCodePage(name.left(kMaxItemNameLength), GetAnsiCodePage());
    // A field of 31 characters plus a terminator. QByteArray(const char *) reads up to the first
    // zero byte in it.
    char field[32];
    CopyAnsiText(field, bytes.constData(), int(sizeof field));
    return QByteArray(field);
}

QString ItemNameText(const message_qkt52xx_t &record) { return CodePageToUnicode(record.name(), GetAnsiCodePage()); }

// Besides the pages in the table, 0 and 65001 are accepted.
bool IsAcceptedItemCodePage(int codePage) { return codePage == 0 || codePage == 65001 || FindCodePage(codePage); }

QString StartKeyword(int kind) { return kind == 1 ? kMessageStart : kMacroStart; }
QString EndKeyword(int kind) { return kind == 1 ? kMessageEnd : kMacroEnd; }

// ------------------------------------------------------------ the reader

void TBlockFileReader::Reset()
{
    // Empties the items and returns to state 0 with item numbering at 0. Loads call it before and
    // after parsing so that nothing of an earlier file carries over.
    Items.clear();
    Error.clear();
    text_.clear();
    state_ = 0;
    index_ = 0;
    lineIndex_ = 0;
}

QString TBlockFileReader::MissingTerminatorText() const
{
    return QStringLiteral("Unable to load file\fMissing terminating '%1'").arg(EndKeyword(kind_));
}

bool TBlockFileReader::Fail(const QString &message)
{
    // lineIndex_ is 0-based, so line index 4 is reported as "line #5". Fail always returns false
    // so that callers can return it directly.
    Error = QStringLiteral("Unable to load file\fError on line #%1:\n\n").arg(lineIndex_ + 1) + message;
    return false;
}

bool TBlockFileReader::ParseHeader(const QString &line, bool &found, QString &name, int &codePage)
{
    found = false;
    // A header without a code page gets the ANSI page.
    codePage = GetAnsiCodePage();
    const QString t = TrimLine(line);
    // Blank lines between blocks are accepted and skipped.
    if (t.isEmpty())
        return true;
    const QString k = StartKeyword(kind_);
    const QString expecting = QStringLiteral("Expecting '%1(...)', found '%2...'");
    if (!t.startsWith(k))
        return Fail(expecting.arg(k, Plain(t.left(k.size()))));
    qsizetype p = k.size();
    SkipBlanks(t, p);
    if (p >= t.size() || t[p] != QLatin1Char('('))
        return Fail(expecting.arg(k, Plain(t.left(k.size() + 10))));
    ++p;
    SkipBlanks(t, p);
    const QString badNumber = QStringLiteral("Found invalid item number.");
    const qsizetype digits = p;
    while (p < t.size() && IsDigit(t[p]))
        ++p;
    // The number has 1 to 5 digits and must be followed by a blank or a comma. For example, "( 3
    // ," reads 3.
    const qsizetype count = p - digits;
    if (count < 1 || count > 5 || p >= t.size() || !(IsBlank(t[p]) || t[p] == QLatin1Char(',')))
        return Fail(badNumber);
    const int number = t.mid(digits, count).toInt();
    SkipBlanks(t, p);
    // The number must equal index_, the count of items already read, so blocks must be numbered 0,
    // 1, 2 in order. Five digits can reach 99999, so the upper limit is checked separately.
    if (p >= t.size() || t[p] != QLatin1Char(',') || number != index_ || number > kMaxItemNumber)
        return Fail(badNumber);
    ++p;
    SkipBlanks(t, p);
    const QString badName = QStringLiteral("Found invalid item name.");
    if (p >= t.size() || t[p] != QLatin1Char('"'))
        return Fail(badName);
    // The name runs to the next double quote; there is no escape for a quote inside a name.
    const qsizetype close = t.indexOf(QLatin1Char('"'), p + 1);
    if (close < 0)
        return Fail(badName);
    name = t.mid(p + 1, close - p - 1);
    p = close + 1;
    SkipBlanks(t, p);
    const QString badPage = QStringLiteral("Found invalid code page.");
    // An optional code page follows a comma: 1 to 5 digits, blanks, then ')'.
    if (p < t.size() && t[p] == QLatin1Char(',')) {
        ++p;
        SkipBlanks(t, p);
        const qsizetype start = p;
        while (p < t.size() && IsDigit(t[p]))
            ++p;
        const qsizetype n = p - start;
        SkipBlanks(t, p);
        if (n < 1 || n > 5 || p >= t.size() || t[p] != QLatin1Char(')'))
            return Fail(badPage);
        codePage = t.mid(start, n).toInt();
        // A page no table knows would compile every character into "?".
        if (!IsAcceptedItemCodePage(codePage))
            return Fail(badPage);
    } else if (p >= t.size() || t[p] != QLatin1Char(')')) {
        // Neither a comma nor ')' after the name is reported as a bad name.
        return Fail(badName);
    }
    ++p;
    SkipBlanks(t, p);
    // Nothing may follow the closing parenthesis except blanks.
    if (p < t.size())
        return Fail(QStringLiteral("Found extra characters after '%1(...)'.").arg(k));
    // The length is checked in characters, before conversion to the ANSI page.
    if (name.size() > kMaxItemNameLength)
        return Fail(QStringLiteral("Item name '%1' is too long, only %2 characters allowed.")
                        .arg(Plain(name), QString::number(kMaxItemNameLength)));
    found = true;
    return true;
}

bool TBlockFileReader::ParseBody(const QString &line, bool &ended)
{
    ended = false;
    const QStringView t = TrimmedView(line);
    // Every keyword starts with '#': most lines need no comparison at all.
    if (!t.isEmpty() && t[0] == QLatin1Char('#')) {
        const QString &e = kind_ == 1 ? kMessageEnd : kMacroEnd;
        const QString &other = kind_ == 1 ? kMacroEnd : kMessageEnd;
        // The end keyword of this reader's kind ends the block only when it stands alone on the
        // trimmed line.
        if (t.startsWith(e)) {
            if (t == e) {
                ended = true;
                return true;
            }
            return Fail(QStringLiteral("Found extra characters after '%1'").arg(e));
        }
        // The other kind's end keyword and either start keyword are refused. These are prefix
        // checks, so "#macro_start_x" is refused too.
        if (t.startsWith(other))
            return Fail(QStringLiteral("Expecting item text or '%1', but found '%2'").arg(e, other));
        for (const QString *start : {&kMacroStart, &kMessageStart}) {
            if (t.startsWith(*start))
                return Fail(QStringLiteral("Found unexpected '%1(...)'").arg(*start));
        }
    }
    // text_ already holds the earlier lines with their CR LFs; the new line's own CR LF is not
    // counted. For example, 65530 plus a 6-character line gives 65536 and is refused.
    if (text_.size() + line.size() > kMaxItemTextLength)
        return Fail(QStringLiteral("Item text is too long, only %1 characters allowed.").arg(kMaxItemTextLength));
    // The untrimmed line is stored; the trimmed view serves only the keyword checks.
    text_ += line;
    text_ += QLatin1String("\r\n");
    return true;
}

bool TBlockFileReader::ReadLine(const QString &line, int index)
{
    lineIndex_ = index;
    if (state_ == 0) {
        bool found = false;
        QString name;
        int codePage = 0;
        if (!ParseHeader(line, found, name, codePage))
            return false;
        if (found) {
            message_qkt52xx_t record;
            // The record is appended at its header, so while in state 1 Items[index_] is the block
            // being collected.
            record.set_name(ItemNameBytes(name));
            record.set_item_number(uint16_t(index_));
            record.set_code_page(uint16_t(codePage));
            Items.push_back(std::move(record));
            text_.clear();
            state_ = 1;
        }
        return true;
    }
    bool ended = false;
    if (!ParseBody(line, ended))
        return false;
    if (ended) {
        // The collected text moves into the record: no copy of it.
        QString text = std::move(text_);
        // A moved-from QString is reassigned so that the next block starts from a defined empty
        // text.
        text_ = QString();
        // The final CR LF is dropped, so an empty block gives an empty text.
        if (text.size() >= 2 && text.endsWith(QLatin1String("\r\n")))
            text.chop(2);
        Items[size_t(index_)].text = std::move(text);
        ++index_;
        state_ = 0;
    }
    return true;
}

int FindKeywordLine(const QString &text, bool startOnly, QString &keyword)
{
    // Lines are split at LF after CR LF is folded to LF; a lone CR does not start a line.
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = TrimLine(lines[i]);
        for (const QString &k : {kMacroStart, kMessageStart, kMacroEnd, kMessageEnd}) {
            // With startOnly the end keywords are skipped.
            if (startOnly && (k == kMacroEnd || k == kMessageEnd))
                continue;
            if (t.startsWith(k)) {
                keyword = k;
                return int(i);
            }
        }
    }
    return -1;
}

// ------------------------------------------------------------ moving and removing

void ReorderForMove(std::vector<message_qkt52xx_t> &records, std::vector<uint8_t> &collapsed, int from, int to,
                    int *startup, int &caretItem)
{
    // Equal or out-of-range positions leave everything unchanged.
    const int count = int(records.size());
    if (from == to || from < 0 || from >= count || to < 0 || to >= count)
        return;
    // The collapse flags are padded with zeros to the record count so that all three vectors move
    // alike.
    collapsed.resize(size_t(count), 0);
    // Bit 0x01 marks the start-up item and 0x80 the caret item. The marks travel with the move and
    // are read back afterwards. Example with 4 items, startup 3 and a move from 1 to 3: marks
    // [0,0,0,1] become [0,0,1,0], giving startup 2.
    std::vector<uint8_t> marks(size_t(count), 0);
    for (int j = 0; j < count; ++j) {
        if (startup && *startup == j)
            marks[size_t(j)] |= 0x01;
        if (j == caretItem)
            marks[size_t(j)] |= 0x80;
    }
    const auto move = [from, to](auto &v) {
        auto element = std::move(v[size_t(from)]);
        v.erase(v.begin() + from);
        // Erase then insert leaves the element at index to; the items between shift by one toward
        // from.
        v.insert(v.begin() + to, std::move(element));
    };
    move(records);
    move(collapsed);
    move(marks);
    // A caret item outside the list ends as -1. A start-up index outside the list had no mark and
    // keeps its value.
    caretItem = -1;
    for (int j = 0; j < count; ++j) {
        if (marks[size_t(j)] & 0x80)
            caretItem = j;
        if (startup && (marks[size_t(j)] & 0x01))
            *startup = j;
    }
}

int StartupAfterRemoval(int startup, int removed)
{
    if (startup < 0)
        return startup;
    if (removed == startup)
        return -1;
    // Example: startup 5 becomes 4 after item 2 goes, and stays 5 after item 7 goes.
    return removed < startup ? startup - 1 : startup;
}

QString NextItemText(int count, const std::function<QString(int)> &textOf, int &cursor, bool restart, int &index)
{
    if (restart)
        cursor = 0;
    index = cursor;
    // A cursor at or past the end returns one empty text and resets the cursor; this marks the end
    // of a round.
    if (cursor >= count) {
        cursor = 0;
        return QString();
    }
    QString text;
    // Empty texts are skipped. When all the remaining ones are empty, the last of them is returned
    // as empty with the cursor at count, and the end marker follows on the next call.
    while (cursor < count) {
        text = textOf(cursor);
        ++cursor;
        if (!text.isEmpty())
            break;
    }
    // index names the item just read, the one before the advanced cursor.
    index = cursor - 1;
    return text;
}
